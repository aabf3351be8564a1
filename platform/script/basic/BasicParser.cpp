/*
 * Turns BasicScript source into the statement tree and routines of a TCompiler by recursive
 * descent: one method per statement form and one per level of operator precedence. A unit reads
 * its Imports lines, declares the headings of its routines by looking ahead, then parses from the
 * top again for bodies and main statements, so a call may come before the definition. Statement
 * parsers may return null when there is nothing to run, and callers test for that. Block parsers
 * stop in front of the closing word and leave it to the caller to check. Loops, RoutineIsFunction
 * and BareCall carry context down to Exit, Continue and calls written without parentheses.
 */
#include "platform/script/basic/BasicParser.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/script/Parser.h"

namespace corvane::script {

namespace {

constexpr int32_t BasicStringBase = 1;
// Limits the length of one dimension. UpperBound refuses a bound of 1048576 or more, so the
// largest accepted is 1048575, which gives 1048576 elements.
constexpr int64_t MaxArrayLength = int64_t{1} << 20;

constexpr std::string_view LineComments[] = {"'", "//"};
constexpr std::string_view Symbols[] = {"<=", ">=", "<>"};
constexpr TLexerRules BasicRules{TStringStyle::Basic, THexStyle::AmpersandH, LineComments, {}, Symbols,
                                 "+-*/\\=<>()[],:.&", true};

// Words that cannot be names. They are in capitals because IsReserved compares them with a token's
// Upper text. The list also ends bare argument lists: without ELSE in it, "If A Then P Else Q"
// would read Else as an argument of P. Adding a word means raising the array size too.
constexpr std::array<std::string_view, 45> ReservedWords{
    "AND",    "AS",      "BYREF",  "BYVAL", "CALL",   "CASE",    "CATCH",    "CONST", "CONTINUE",
    "DIM",    "DO",      "EACH",   "ELSE",  "ELSEIF", "END",     "EXIT",     "FALSE", "FINALLY",
    "FOR",    "FUNCTION", "IF",    "IN",    "IS",     "LOOP",    "MOD",      "NEW",   "NEXT",
    "NOT",    "NOTHING", "OPTIONAL", "OR",  "RETURN", "SELECT",  "SET",      "STEP",  "SUB",
    "THEN",   "THROW",   "TO",     "TRUE",  "TRY",    "UNTIL",   "WEND",     "WHILE", "XOR"};

// Type names of BasicScript besides the built-in ones.
constexpr std::array<std::pair<std::string_view, TTypeKind>, 3> TypeWords{{
    {"LONG", TTypeKind::Integer},
    {"SHORT", TTypeKind::Integer},
    {"DATE", TTypeKind::Double},
}};

// An imported file gets a parser of its own with fresh tokens and loop state, while the compiler C
// is shared, so declarations from all files meet there.
class TBasicParser final : public TParser {
public:
  TBasicParser(TCompiler& Compiler, std::string_view Source, int32_t File = 0)
      : TParser(Compiler, Tokenize(Source, BasicRules, File), BasicStringBase) {}

  // Run for the outermost source alone; imported files go through Unit. The check for undefined
  // routines has to wait until Unit returns, because hoisting declares routines before their
  // bodies are read.
  void ParseProgram() {
    C.Program().Main = Unit();
    CheckRoutinesDefined();
  }

private:
  // Imports "File", ... lines first, then the text's routines and statements; gives what the
  // main part does (what the imported files' main parts do first).
  std::unique_ptr<TBlockStmt> Unit() {
    auto Main = std::make_unique<TBlockStmt>(Peek().Pos);
    for (SkipSeparators(); AcceptWord("IMPORTS"); SkipSeparators()) {
      do {
        const TToken& Name = FileName();
        const auto Compile = [this](std::string_view Text, int32_t File) { return TBasicParser(C, Text, File).Unit(); };
        // IncludeFile may give null, and then the import adds nothing to the main part. Parts are
        // appended in the order of the Imports lines, ahead of this file's own statements.
        if (TStmtPtr Part = IncludeFile(Name, Compile)) Main->Statements.push_back(std::move(Part));
      } while (AcceptSymbol(","));
      EndOfStatement();
    }
    // Has to follow the imports and precede the statements: Hoist scans from the current token to
    // the end of the text, and the loop below may already meet calls to routines defined further
    // down.
    Hoist();
    for (;;) {
      SkipSeparators();
      if (Peek().Kind == TTokenKind::End) break;
      // Routine definitions are taken here, at the top level of a unit. The same words reaching
      // Statement, as inside a block or another routine, raise the nested routines error.
      if (Peek().IsWord("SUB") || Peek().IsWord("FUNCTION")) RoutineDefinition();
      else if (TStmtPtr S = Statement()) Main->Statements.push_back(std::move(S));
      EndOfStatement();
    }
    return Main;
  }

  // The loops around a statement, innermost last, for Exit and Continue.
  enum class TLoop : uint8_t { For, Do, While };

  bool IsReserved(const TToken& T) const override {
    if (T.Kind != TTokenKind::Identifier) return false;
    for (const std::string_view Word : ReservedWords)
      if (T.Upper == Word) return true;
    return false;
  }
  bool ResultByName() const override { return true; }
  bool ParenthesesIndex() const override { return true; }

  // ---- statement boundaries ----
  static bool IsSeparator(const TToken& T) { return T.IsLineEnd() || T.IsSymbol(":"); }
  void SkipSeparators() {
    while (IsSeparator(Peek())) Next();
  }
  // Reads one separator and leaves further ones to SkipSeparators. The end of the text also ends a
  // statement and is not consumed, so the last line needs no line break.
  void EndOfStatement() {
    if (Peek().Kind == TTokenKind::End) return;
    if (!IsSeparator(Peek())) Fail("End of statement expected" + Found(), Peek().Pos);
    Next();
  }
  void ExpectEnd(std::string_view Word) {
    ExpectWord("END");
    ExpectWord(Word);
  }

  // Statements up to one of the words that end the block (left for the caller to read).
  std::unique_ptr<TBlockStmt> StatementList(std::initializer_list<std::string_view> Enders) {
    // Enders are looked for where a statement could begin, so the same word inside a statement
    // does not end the block. The end of the text returns as well, and the caller's check for its
    // closing word then reports what is missing. A list with "END" stops at whichever End comes
    // next: in a While body, "End If" stops the list and ExpectEnd("WHILE") rejects it.
    auto List = std::make_unique<TBlockStmt>(Peek().Pos);
    for (;;) {
      SkipSeparators();
      const TToken& T = Peek();
      if (T.Kind == TTokenKind::End) return List;
      for (const std::string_view Word : Enders)
        if (T.IsWord(Word)) return List;
      if (TStmtPtr S = Statement()) List->Statements.push_back(std::move(S));
      EndOfStatement();
    }
  }

  // ---- routines ----
  // Declares every Sub and Function first, so calls may come before definitions.
  void Hoist() {
    for (size_t I = At; Tokens[I].Kind != TTokenKind::End; ++I) {
      if (!(Tokens[I].IsWord("SUB") || Tokens[I].IsWord("FUNCTION"))) continue;
      if (I > 0 && !IsSeparator(Tokens[I - 1])) continue;
      LookAhead(I, [this] {
        try {
          RoutineHeading();
        } catch (const EScriptCompileError&) {
          // the second pass reports it in its place
        }
      });
    }
  }

  // Sub Name[(Params)] or Function Name[(Params)] [As Type], with Params of the form
  // [Optional] [ByVal|ByRef] Name[()] [As Type] [= constant].
  TRoutine& RoutineHeading() {
    // Runs twice for a routine: from Hoist, and again from RoutineDefinition with the body
    // following. DeclareRoutine therefore receives the same heading a second time and must accept
    // it.
    const bool IsFunction = Next().IsWord("FUNCTION");
    const TToken& Name = Identifier();
    std::vector<TParam> Params;
    std::vector<TTypeInfo> Types;
    // "()" is consumed by the two tests together and skips the loop, just as a heading without
    // parentheses does.
    if (AcceptSymbol("(") && !AcceptSymbol(")")) {
      do {
        const bool Optional = AcceptWord("OPTIONAL");
        TParam Param;
        Param.ByRef = AcceptWord("BYREF");
        // ByVal changes nothing, since a parameter without ByRef is already passed by value.
        if (!Param.ByRef) AcceptWord("BYVAL");
        const TToken& ParamName = Identifier();
        Param.Name = ParamName.Text;
        TTypeInfo Type;
        if (AcceptSymbol("(")) {
          ExpectSymbol(")");
          Type = ArrayType(0, -1, TTypeInfo());
        }
        if (AcceptWord("AS")) Type = ParseType();
        Param.TypeName = Type.Name;
        // An object parameter gets the kind Variant, while its full type, class included, still
        // reaches DeclareRoutine through Types.
        Param.Kind = Type.Kind == TTypeKind::Object ? TTypeKind::Variant : Type.Kind;
        if (AcceptSymbol("=")) {
          Param.HasDefault = true;
          Param.Default = ConstantValue();
        } else if (Optional || (!Params.empty() && Params.back().HasDefault)) {
          // Once a parameter has a default, those after it need one too: "Sub P(A = 1, B)" fails
          // at B. The word Optional demands a default as well, but a default may be given without
          // it.
          Fail("Default value required for parameter '" + Param.Name + "'", ParamName.Pos);
        }
        Params.push_back(std::move(Param));
        Types.push_back(std::move(Type));
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
    }
    TTypeInfo Result;
    // As is read for a Function alone. A Function without it keeps the default TTypeInfo as its
    // result type.
    if (IsFunction && AcceptWord("AS")) Result = ParseType();
    return DeclareRoutine(Name.Text, Name.Pos, std::move(Params), std::move(Types), std::move(Result), IsFunction);
  }

  // The heading is parsed before OpenRoutine and the body after it, so that statements in the body
  // find this routine through CurrentRoutine, until LeaveRoutine ends it.
  void RoutineDefinition() {
    const TSourcePos Pos = Peek().Pos;
    const bool IsFunction = Peek().IsWord("FUNCTION");
    TRoutine& Routine = RoutineHeading();
    OpenRoutine(Routine, Pos, "");
    // Read by ExitStatement to tell Exit Sub from Exit Function. It keeps its value after the
    // routine ends, which does no harm because ExitStatement first tests that there is a current
    // routine.
    RoutineIsFunction = IsFunction;
    Routine.Body = StatementList({"END"});
    ExpectEnd(IsFunction ? "FUNCTION" : "SUB");
    C.LeaveRoutine();
  }

  // TypeWords go first, so Long, Short and Date mean the built-in kinds here even if a type of
  // that name is registered. Object stands for the class TObject when the registry has it, and
  // otherwise goes to ResolveType like other names.
  TTypeInfo ParseType() {
    const TToken& Name = Identifier();
    for (const auto& [Word, Kind] : TypeWords) {
      if (Name.Upper == Word) {
        TTypeInfo Type;
        Type.Kind = Kind;
        Type.Name = Name.Text;
        return Type;
      }
    }
    if (Name.Upper == "OBJECT") {
      if (const TScriptClass* Root = C.Registry().FindClass("TObject")) return ObjectType(*Root);
    }
    return C.ResolveType(Name.Text, Name.Pos);
  }

  // Parses a full expression and accepts it if folding has left a single constant. "-1" is a
  // Negate node over 1 until Fold reduces it; an expression that still holds a variable is
  // refused.
  TValue ConstantValue() {
    const TSourcePos Pos = Peek().Pos;
    const TExprPtr Value = Expression();
    const auto* Constant = dynamic_cast<const TConstantExpr*>(Value.get());
    if (Constant == nullptr) Fail("Constant expression expected", Pos);
    return Constant->Value;
  }

  // ---- statements ----
  TStmtPtr Statement() {
    TNest Nest(*this);
    const TToken& T = Peek();
    const TSourcePos Pos = T.Pos;
    if (T.IsWord("DIM")) return DimStatement();
    if (T.IsWord("CONST")) return ConstStatement();
    if (T.IsWord("IF")) return IfStatement();
    if (T.IsWord("FOR")) return ForStatement();
    if (T.IsWord("WHILE")) return WhileStatement();
    if (T.IsWord("DO")) return DoStatement();
    if (T.IsWord("SELECT")) return SelectStatement();
    if (T.IsWord("EXIT") || T.IsWord("CONTINUE")) return ExitStatement();
    if (T.IsWord("RETURN")) return ReturnStatement();
    if (T.IsWord("TRY")) return TryStatement();
    if (T.IsWord("THROW")) {
      Next();
      TExprPtr Value;
      // Throw alone leaves the value null. Else is tested because Throw may stand in a one-line
      // If, where Else follows without a separator.
      if (!IsSeparator(Peek()) && Peek().Kind != TTokenKind::End && !Peek().IsWord("ELSE")) Value = Expression();
      return std::make_unique<TRaiseStmt>(Pos, std::move(Value));
    }
    if (T.IsWord("SUB") || T.IsWord("FUNCTION")) Fail("Nested routines are not supported", Pos);
    if (T.IsWord("IMPORTS")) IncludeNotFirst(Pos);
    const bool Call = AcceptWord("CALL");
    const bool Set = !Call && AcceptWord("SET");
    if (Peek().Kind != TTokenKind::Identifier || IsReserved(Peek())) Fail("Statement expected" + Found(), Peek().Pos);
    // Lets the name about to be read take arguments without parentheses, as in "P 1, 2". After Set
    // an assignment must follow, so it stays off there.
    BareCall = !Set;
    TExprPtr Target = Designator();
    BareCall = false;
    // The target is read by Designator, not Expression, because Expression would take "=" as a
    // comparison. In "A = B = 1" the first "=" assigns and the second compares, so A receives the
    // Boolean result of B = 1.
    if (!Call && AcceptSymbol("=")) {
      if (!Target->IsAssignable()) Fail("Left side cannot be assigned to", Pos);
      return MakeAssignment(Pos, std::move(Target), Expression());
    }
    if (Set) Fail("'=' expected" + Found(), Peek().Pos);
    if (!IsCallNode(*Target)) Fail("Statement expected, but expression found", Pos);
    return std::make_unique<TExprStmt>(Pos, std::move(Target));
  }

  // Dim A, B As T, C(N) As T, D As New T, E As T = X: names before an As take its type.
  TStmtPtr DimStatement() {
    const TSourcePos Pos = Next().Pos;
    auto List = std::make_unique<TBlockStmt>(Pos);
    struct TPending {
      // Points at the parser's own token, so the tokens must stay in place while names wait for
      // their type.
      const TToken* Name;
      std::vector<int64_t> Bounds;
      bool Dynamic;
    };
    std::vector<TPending> Pending;
    do {
      TPending Entry{&Identifier(), {}, false};
      if (AcceptSymbol("(")) {
        if (AcceptSymbol(")")) {
          Entry.Dynamic = true;
        } else {
          do Entry.Bounds.push_back(UpperBound());
          while (AcceptSymbol(","));
          ExpectSymbol(")");
        }
      }
      Pending.push_back(std::move(Entry));
      // The continue jumps to the loop's condition, which consumes the comma. In "Dim A, B As
      // Long, C", A waits in Pending until B brings the As; both become Long, and C starts a new
      // group without a type.
      if (Peek().IsSymbol(",")) continue;
      TTypeInfo Type;
      bool New = false;
      if (AcceptWord("AS")) {
        New = AcceptWord("NEW");
        Type = ParseType();
      }
      TExprPtr Init;
      const TSourcePos InitPos = Peek().Pos;
      if (AcceptSymbol("=")) {
        // One initializer can be moved into one variable only, hence the test for a single pending
        // name. As New already supplies a value, so the two exclude each other.
        if (Pending.size() != 1 || New) Fail("Only one variable can be initialized", InitPos);
        Init = Expression();
      }
      for (TPending& Each : Pending) {
        TTypeInfo VariableType = Type;
        if (Each.Dynamic) VariableType = ArrayType(0, -1, Type);
        // Built from the last bound outwards so that the first index selects the outermost array.
        // "Dim M(2, 3)" first makes an array of 4 elements, then one of 3 such arrays, giving
        // indexes 0 to 2 and 0 to 3.
        for (auto B = Each.Bounds.rbegin(); B != Each.Bounds.rend(); ++B)
          VariableType = ArrayType(0, *B + 1, std::move(VariableType));
        const TSymbol& Symbol = C.DeclareVariable(Each.Name->Text, VariableType, Each.Name->Pos);
        // NewOf is called for each name, so "Dim A, B As New T" creates two separate objects.
        TExprPtr Value = New ? NewOf(Type, *Each.Name) : std::move(Init);
        if (Value) List->Statements.push_back(MakeAssignment(Each.Name->Pos, C.VariableNode(Symbol, Each.Name->Pos), std::move(Value)));
      }
      Pending.clear();
    } while (AcceptSymbol(","));
    // Declarations take effect while compiling; without initial values there is nothing left to
    // run.
    if (List->Statements.empty()) return nullptr;
    return List;
  }

  // Dim A(N): indexes 0 to N.
  int64_t UpperBound() {
    // The bound is the highest index, not a count: "Dim A(10)" has 11 elements. It must be an
    // integer constant, so 2.5 is refused, and so is a negative bound.
    const TSourcePos Pos = Peek().Pos;
    const TValue Bound = ConstantValue();
    if (!Bound.IsInteger() || Bound.Int() < 0 || Bound.Int() >= MaxArrayLength) Fail("Invalid array bounds", Pos);
    return Bound.Int();
  }

  // Dim X As New T: a new T for X.
  TExprPtr NewOf(const TTypeInfo& Type, const TToken& Name) {
    if (Type.Kind != TTypeKind::Object || Type.Class == nullptr) Fail("Class expected: '" + Type.Name + "'", Name.Pos);
    return NewObject(Name.Pos, *Type.Class, Name.Pos, {});
  }

  // Const Name [As Type] = constant, ...
  TStmtPtr ConstStatement() {
    Next();
    do {
      const TToken& Name = Identifier();
      TTypeInfo Type;
      if (AcceptWord("AS")) Type = ParseType();
      ExpectSymbol("=");
      const TSourcePos Pos = Peek().Pos;
      TValue Value = ConstantValue();
      // The value is converted to the declared type while compiling, and a failed conversion is
      // reported as a compile error at the value instead of surfacing when the script runs.
      try {
        Coerce(Type, Value);
      } catch (const EScriptError& E) {
        Fail(E.Message(), Pos);
      }
      // The symbol is declared like a variable and then changed in place into a constant. It must
      // be held by reference, or the change would be made to a copy.
      TSymbol& Symbol = C.DeclareVariable(Name.Text, Type, Name.Pos, true);
      Symbol.Kind = TSymbol::TKind::Constant;
      Symbol.Value = std::move(Value);
    } while (AcceptSymbol(","));
    return nullptr;
  }

  // If X Then <line end> ... [ElseIf Y Then ...] [Else ...] End If, or on one line
  // If X Then S1: S2 [Else S3].
  TStmtPtr IfStatement() {
    const TSourcePos Pos = Next().Pos;
    TExprPtr Test = Expression();
    ExpectWord("THEN");
    // A line break after Then selects the block form. A colon is also a separator but keeps the
    // one-line form, which has no End If.
    if (!IsSeparator(Peek()) || Peek().IsSymbol(":")) {
      TStmtPtr Then = InlineStatements();
      TStmtPtr Else;
      // In "If A Then If B Then X Else Y" the inner If reaches this test first, so the Else
      // belongs to B.
      if (AcceptWord("ELSE")) Else = InlineStatements();
      return std::make_unique<TIfStmt>(Pos, std::move(Test), std::move(Then), std::move(Else));
    }
    return IfBlock(Pos, std::move(Test));
  }

  // Each ElseIf becomes an If nested in the Else branch of the one before. The innermost call
  // reads End If, so one End If closes the whole chain. "Else If" in two words starts a separate
  // If inside the Else block and needs an End If of its own.
  TStmtPtr IfBlock(TSourcePos Pos, TExprPtr Test) {
    TNest Nest(*this);
    TStmtPtr Then = StatementList({"ELSEIF", "ELSE", "END"});
    TStmtPtr Else;
    const TSourcePos ElsePos = Peek().Pos;
    if (AcceptWord("ELSEIF")) {
      TExprPtr Next = Expression();
      ExpectWord("THEN");
      return std::make_unique<TIfStmt>(Pos, std::move(Test), std::move(Then), IfBlock(ElsePos, std::move(Next)));
    }
    if (AcceptWord("ELSE")) Else = StatementList({"END"});
    ExpectEnd("IF");
    return std::make_unique<TIfStmt>(Pos, std::move(Test), std::move(Then), std::move(Else));
  }

  // S1: S2: ... up to the line's end or an Else.
  TStmtPtr InlineStatements() {
    auto List = std::make_unique<TBlockStmt>(Peek().Pos);
    for (;;) {
      while (AcceptSymbol(":")) {
      }
      const TToken& T = Peek();
      // The stopping token is left unread: Else for IfStatement, the line end for the
      // EndOfStatement of the enclosing list.
      if (T.IsLineEnd() || T.Kind == TTokenKind::End || T.IsWord("ELSE")) return List;
      if (TStmtPtr S = Statement()) List->Statements.push_back(std::move(S));
      if (!Peek().IsSymbol(":") && !Peek().IsLineEnd() && Peek().Kind != TTokenKind::End && !Peek().IsWord("ELSE"))
        Fail("End of statement expected" + Found(), Peek().Pos);
    }
  }

  // The kind is on the stack just while the body is parsed, so Exit and Continue see the loops
  // around them and the condition after Loop lies outside.
  TStmtPtr LoopBody(TLoop Kind, std::initializer_list<std::string_view> Enders) {
    Loops.push_back(Kind);
    TStmtPtr Body = StatementList(Enders);
    Loops.pop_back();
    return Body;
  }

  // For V = A To B [Step S] ... Next [V]
  TStmtPtr ForStatement() {
    const TSourcePos Pos = Next().Pos;
    const TToken& Name = Identifier();
    const TSymbol Symbol = C.Lookup(Name.Text);
    if (Symbol.Kind != TSymbol::TKind::Variable || Symbol.ReadOnly)
      Fail("For loop control variable must be a simple variable", Name.Pos);
    ExpectSymbol("=");
    TExprPtr From = Expression();
    ExpectWord("TO");
    TExprPtr To = Expression();
    TExprPtr Step = AcceptWord("STEP") ? Expression() : nullptr;
    TStmtPtr Body = LoopBody(TLoop::For, {"NEXT"});
    ExpectWord("NEXT");
    // The name after Next is optional. If given, it must match the loop's variable, compared
    // through the compiler's Key; a reserved word such as Else is left for the caller.
    if (Peek().Kind == TTokenKind::Identifier && !IsReserved(Peek())) {
      const TToken& Closing = Next();
      if (C.Key(Closing.Text) != C.Key(Name.Text)) Fail("'" + Name.Text + "' expected after Next", Closing.Pos);
    }
    return std::make_unique<TForStmt>(Pos, C.VariableNode(Symbol, Name.Pos), std::move(From), std::move(To), false,
                                      std::move(Body), std::move(Step));
  }

  // While X ... Wend (or End While)
  TStmtPtr WhileStatement() {
    const TSourcePos Pos = Next().Pos;
    TExprPtr Test = Expression();
    // Stopping at "END" allows the End While form; ExpectEnd then makes sure the End belongs to
    // this loop.
    TStmtPtr Body = LoopBody(TLoop::While, {"WEND", "END"});
    if (!AcceptWord("WEND")) ExpectEnd("WHILE");
    return std::make_unique<TLoopStmt>(Pos, std::move(Test), std::move(Body), false, true);
  }

  // Do [While|Until X] ... Loop [While|Until X]
  TStmtPtr DoStatement() {
    const TSourcePos Pos = Next().Pos;
    bool TestAfter = false, ContinueWhen = true;
    TExprPtr Test;
    if (Peek().IsWord("WHILE") || Peek().IsWord("UNTIL")) {
      // ContinueWhen is the result of the test that keeps the loop going: true for While, false
      // for Until. "Loop Until N = 3" repeats as long as N = 3 is false.
      ContinueWhen = Next().IsWord("WHILE");
      Test = Expression();
    }
    TStmtPtr Body = LoopBody(TLoop::Do, {"LOOP"});
    ExpectWord("LOOP");
    if (Peek().IsWord("WHILE") || Peek().IsWord("UNTIL")) {
      if (Test) Fail("A Do loop has one condition", Peek().Pos);
      ContinueWhen = Next().IsWord("WHILE");
      Test = Expression();
      TestAfter = true;
    }
    // A Do without a condition tests the constant True with ContinueWhen still true, so it runs
    // until something such as Exit Do leaves it.
    if (!Test) Test = std::make_unique<TConstantExpr>(Pos, TValue(true));
    return std::make_unique<TLoopStmt>(Pos, std::move(Test), std::move(Body), TestAfter, ContinueWhen);
  }

  // Select Case X / Case A, B To C ... / Case Else ... / End Select
  TStmtPtr SelectStatement() {
    const TSourcePos Pos = Next().Pos;
    AcceptWord("CASE");
    auto Select = std::make_unique<TCaseStmt>(Pos, Expression());
    SkipSeparators();
    while (AcceptWord("CASE")) {
      if (AcceptWord("ELSE")) {
        // Case Else has to come last: after its statements nothing but End Select is accepted.
        Select->Else = StatementList({"END"});
        break;
      }
      TCaseBranch Branch;
      do {
        TSetElement Label;
        Label.Low = Expression();
        // High stays null for a single value and is set for a range, so "Case 1, 5 To 9" gives one
        // label of each sort in the same branch.
        if (AcceptWord("TO")) Label.High = Expression();
        Branch.Labels.push_back(std::move(Label));
      } while (AcceptSymbol(","));
      Branch.Body = StatementList({"CASE", "END"});
      Select->Branches.push_back(std::move(Branch));
    }
    ExpectEnd("SELECT");
    return Select;
  }

  // Exit For|Do|While|Sub|Function and Continue For|Do|While.
  TStmtPtr ExitStatement() {
    const TToken& Head = Next();
    const bool Continue = Head.IsWord("CONTINUE");
    const TToken& What = Peek();
    if (!Continue && (What.IsWord("SUB") || What.IsWord("FUNCTION"))) {
      Next();
      // The word must fit the routine being parsed: Exit Sub inside a Function is refused, as are
      // both forms in the main part.
      if (C.CurrentRoutine() == nullptr || RoutineIsFunction != What.IsWord("FUNCTION"))
        Fail("Exit " + What.Text + " outside of a " + What.Text, What.Pos);
      return std::make_unique<TFlowStmt>(Head.Pos, TFlow::Exit);
    }
    TLoop Kind;
    if (What.IsWord("FOR")) Kind = TLoop::For;
    else if (What.IsWord("DO")) Kind = TLoop::Do;
    else if (What.IsWord("WHILE")) Kind = TLoop::While;
    else Fail("'For', 'Do' or 'While' expected after " + Head.Text + Found(), What.Pos);
    Next();
    // This search also guarantees that Loops is not empty before back() is read below.
    if (std::find(Loops.begin(), Loops.end(), Kind) == Loops.end())
      Fail(Head.Text + " " + What.Text + " outside of a " + What.Text + " loop", Head.Pos);
    // A TFlowStmt does not say which loop it means, so a jump can name just the innermost one. For
    // "Exit Do" in a For inside a Do, the search above finds the Do, but the last entry is For and
    // the statement is refused.
    if (Loops.back() != Kind) Fail(Head.Text + " " + What.Text + " must be in the innermost loop", Head.Pos);
    return std::make_unique<TFlowStmt>(Head.Pos, Continue ? TFlow::Continue : TFlow::Break);
  }

  TStmtPtr ReturnStatement() {
    const TSourcePos Pos = Next().Pos;
    if (IsSeparator(Peek()) || Peek().Kind == TTokenKind::End || Peek().IsWord("ELSE"))
      return std::make_unique<TFlowStmt>(Pos, TFlow::Exit);
    const TRoutine* Routine = C.CurrentRoutine();
    // A value needs a routine with a result slot; a negative slot marks one without. A plain
    // Return has already been turned into the same flow as Exit Sub above.
    if (Routine == nullptr || Routine->ResultSlot < 0) Fail("A value cannot be returned here", Peek().Pos);
    auto Result = std::make_unique<TVariableExpr>(Pos, true, Routine->ResultSlot, Routine->ResultType.Kind);
    return std::make_unique<TFlowStmt>(Pos, TFlow::Exit, Expression(), std::move(Result));
  }

  // Try ... [Catch [E [As Class]] ...]... [Finally ...] End Try
  TStmtPtr TryStatement() {
    const TSourcePos Pos = Next().Pos;
    TStmtPtr Body = StatementList({"CATCH", "FINALLY", "END"});
    if (Peek().IsWord("CATCH")) {
      auto Try = std::make_unique<TTryExceptStmt>(Pos, std::move(Body));
      while (AcceptWord("CATCH")) {
        TExceptHandler Handler;
        // Each handler has a scope of its own, so several Catch parts can use the same variable
        // name and it is gone after the handler.
        C.PushScope();
        if (Peek().Kind == TTokenKind::Identifier && !IsReserved(Peek())) {
          const TToken& Name = Next();
          if (AcceptWord("AS")) {
            const TToken& ClassName = Identifier();
            Handler.Class = C.Registry().FindClass(ClassName.Text);
            if (Handler.Class == nullptr) Fail("Exception class expected: '" + ClassName.Text + "'", ClassName.Pos);
          }
          // Without As, Handler.Class stays null and just the variable is typed, as Exception if
          // that class is registered.
          const TScriptClass* Class = Handler.Class != nullptr ? Handler.Class : C.Registry().FindClass("Exception");
          const TTypeInfo Type = Class != nullptr ? ObjectType(*Class) : TTypeInfo();
          Handler.Variable = C.VariableNode(C.DeclareVariable(Name.Text, Type, Name.Pos), Name.Pos);
        }
        Handler.Body = StatementList({"CATCH", "FINALLY", "END"});
        C.PopScope();
        Try->Handlers.push_back(std::move(Handler));
      }
      Body = std::move(Try);
    }
    if (AcceptWord("FINALLY")) {
      TStmtPtr Finally = StatementList({"END"});
      // Finally wraps the statement that already contains the handlers, so it also covers
      // exceptions raised inside a Catch. A Try with neither part yields its plain body.
      Body = std::make_unique<TTryFinallyStmt>(Pos, std::move(Body), std::move(Finally));
    }
    ExpectEnd("TRY");
    return Body;
  }

  // ---- arguments without parentheses: AddToLog "text", L.Add X ----
  bool StartsArgument(const TToken& T) const {
    // Symbols do not start a bare argument, which leaves "=" free for assignment. A first argument
    // with a sign therefore needs parentheses: "P(-1)", not "P -1".
    switch (T.Kind) {
      case TTokenKind::Integer:
      case TTokenKind::Float:
      case TTokenKind::String: return true;
      case TTokenKind::Identifier:
        return !IsReserved(T) || T.IsWord("NEW") || T.IsWord("NOT") || T.IsWord("NOTHING") || T.IsWord("TRUE") ||
               T.IsWord("FALSE");
      default: return false;
    }
  }

  TExprList BareArguments() {
    BareCall = false;
    TExprList Args;
    do Args.push_back(Expression());
    while (AcceptSymbol(","));
    return Args;
  }

  // An opening parenthesis after the name is taken as the start of the complete argument list,
  // before bare arguments are considered.
  TExprList CallArguments() override {
    if (AcceptSymbol("(")) return Arguments(")");
    if (BareCall && StartsArgument(Peek())) return BareArguments();
    return {};
  }

  TExprList MemberArguments(TMemberArgs& Style) override {
    if (Peek().IsSymbol("[")) return TParser::MemberArguments(Style);
    if (AcceptSymbol("(")) {
      // Parentheses serve both calls and indexing in Basic, so the style leaves open which of the
      // two the member means. Without them it is a plain call.
      Style = TMemberArgs::CallOrIndex;
      return Arguments(")");
    }
    Style = TMemberArgs::Call;
    if (BareCall && StartsArgument(Peek())) return BareArguments();
    return {};
  }

  // ---- expressions, loosest first: Or/Xor, And, Not, comparisons, &, + -, Mod, \, * / ----
  TExprPtr Expression() override {
    TNest Nest(*this);
    // Names inside an expression must not take bare arguments; that right belongs to the name that
    // starts a statement.
    BareCall = false;
    TExprPtr Left = AndLevel();
    for (;;) {
      const TSourcePos Pos = Peek().Pos;
      // Or and Xor share one level and group from the left: "A Or B Xor C" is (A Or B) Xor C. The
      // flag of TLogicalExpr is false for Or and true for And.
      if (AcceptWord("OR")) Left = FoldLogical(std::make_unique<TLogicalExpr>(Pos, false, std::move(Left), AndLevel()));
      else if (AcceptWord("XOR")) Left = Fold(std::make_unique<TBinaryExpr>(Pos, TBinaryOp::Xor, std::move(Left), AndLevel()));
      else return Left;
    }
  }

  TExprPtr AndLevel() {
    TExprPtr Left = NotLevel();
    for (;;) {
      const TSourcePos Pos = Peek().Pos;
      if (!AcceptWord("AND")) return Left;
      Left = FoldLogical(std::make_unique<TLogicalExpr>(Pos, true, std::move(Left), NotLevel()));
    }
  }

  // Not binds looser than comparisons, so "Not A = B" means Not (A = B). On integers the operator
  // is bitwise: Not 5 gives -6.
  TExprPtr NotLevel() {
    TNest Nest(*this);
    const TSourcePos Pos = Peek().Pos;
    if (AcceptWord("NOT")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Not, NotLevel()));
    return Comparison();
  }

  // Comparisons group from the left as well: "A < B < C" compares the Boolean result of A < B with
  // C.
  TExprPtr Comparison() {
    static constexpr std::pair<std::string_view, TBinaryOp> Operators[] = {
        {"=", TBinaryOp::Equal},  {"<>", TBinaryOp::NotEqual},     {"<", TBinaryOp::Less},
        {"<=", TBinaryOp::LessEqual}, {">", TBinaryOp::Greater}, {">=", TBinaryOp::GreaterEqual}};
    TExprPtr Left = Concatenation();
    for (;;) {
      const TSourcePos Pos = Peek().Pos;
      const auto* Found = std::find_if(std::begin(Operators), std::end(Operators),
                                       [this](const auto& O) { return Peek().IsSymbol(O.first); });
      TBinaryOp Op;
      if (Found != std::end(Operators)) Op = Found->second;
      else if (Peek().IsWord("IS")) Op = TBinaryOp::Equal;  // X Is Nothing, X Is Y: the same object
      else return Left;
      Next();
      Left = Fold(std::make_unique<TBinaryExpr>(Pos, Op, std::move(Left), Concatenation()));
    }
  }

  // One level of left-associative operators.
  template <class F>
  TExprPtr Level(F Operand, std::initializer_list<std::pair<std::string_view, TBinaryOp>> Operators, bool Words) {
    // Operand parses the next tighter level, and each result becomes the left side of the next
    // operator: 10 - 4 - 3 is (10 - 4) - 3 = 3. Words selects whether the operators are matched as
    // words, as Mod is, or as symbols.
    TExprPtr Left = Operand();
    for (;;) {
      const TSourcePos Pos = Peek().Pos;
      const TBinaryOp* Op = nullptr;
      for (const auto& [Text, Candidate] : Operators)
        if (Words ? Peek().IsWord(Text) : Peek().IsSymbol(Text)) Op = &Candidate;
      if (Op == nullptr) return Left;
      const TBinaryOp Chosen = *Op;
      Next();
      Left = Fold(std::make_unique<TBinaryExpr>(Pos, Chosen, std::move(Left), Operand()));
    }
  }

  // Joining binds looser than adding, so "N" & 1 + 2 adds first and gives "N3".
  TExprPtr Concatenation() {
    return Level([this] { return Additive(); }, {{"&", TBinaryOp::Concat}}, false);
  }
  TExprPtr Additive() {
    return Level([this] { return Modulus(); }, {{"+", TBinaryOp::Add}, {"-", TBinaryOp::Subtract}}, false);
  }
  TExprPtr Modulus() { return Level([this] { return IntegerDivision(); }, {{"MOD", TBinaryOp::Modulo}}, true); }
  TExprPtr IntegerDivision() {
    return Level([this] { return Multiplicative(); }, {{"\\", TBinaryOp::IntDivide}}, false);
  }
  TExprPtr Multiplicative() {
    return Level([this] { return Unary(); }, {{"*", TBinaryOp::Multiply}, {"/", TBinaryOp::Divide}}, false);
  }

  // A sign binds tighter than the binary operators and may follow one, as in 2 * -3; it calls
  // itself for repeated signs.
  TExprPtr Unary() {
    TNest Nest(*this);
    const TSourcePos Pos = Peek().Pos;
    if (AcceptSymbol("-")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Negate, Unary()));
    if (AcceptSymbol("+")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Plus, Unary()));
    return Primary();
  }

  TExprPtr Primary() {
    const TToken& T = Peek();
    const TSourcePos Pos = T.Pos;
    if (TExprPtr E = LiteralOrParenthesised()) return E;
    // True, False, Nothing and New are reserved words, so they have to be tried before the check
    // below that rejects reserved words.
    if (AcceptWord("TRUE")) return std::make_unique<TConstantExpr>(Pos, TValue(true));
    if (AcceptWord("FALSE")) return std::make_unique<TConstantExpr>(Pos, TValue(false));
    if (AcceptWord("NOTHING")) return std::make_unique<TConstantExpr>(Pos, TValue::Nil());
    if (AcceptWord("NEW")) {
      const TToken& Name = Identifier();
      const TScriptClass* Class = C.Registry().FindClass(Name.Text);
      if (Class == nullptr) Fail("Class expected: '" + Name.Text + "'", Name.Pos);
      // Names the base class to pass over the override above, which would also consider bare
      // arguments. Postfix then lets members follow the new object directly.
      return Postfix(NewObject(Pos, *Class, Name.Pos, TParser::CallArguments()));
    }
    if (T.Kind != TTokenKind::Identifier || IsReserved(T)) Fail("Expression expected" + Found(), Pos);
    return Designator();
  }

  // Empty whenever a routine body begins, because routines are defined at the top level only; a
  // jump in a routine therefore cannot refer to a loop outside it.
  std::vector<TLoop> Loops;
  bool RoutineIsFunction = false;
  // At the start of a statement: a call's arguments may follow its name without parentheses.
  bool BareCall = false;
};

}  // namespace

// The parser lives for this one call. What it produces stays in Compiler: the main block in its
// program and the routines declared on the way.
void CompileBasic(TCompiler& Compiler, std::string_view Source) { TBasicParser(Compiler, Source).ParseProgram(); }

}  // namespace corvane::script
