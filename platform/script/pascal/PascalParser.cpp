/*
 * Turns Pascal script text into a program tree in one pass: the text is split into tokens, then
 * recursive descent builds statement and expression nodes directly. Declarations go into the
 * shared TCompiler as they are read, so their order in the script matters. Each used file gets a
 * parser of its own on that same compiler, and its main block is placed ahead of the block of the
 * file that uses it. Starting values of globals go to the program's initializer list, while those
 * of locals become assignments at the head of the routine body.
 */
#include "platform/script/pascal/PascalParser.h"

#include <array>

#include "platform/script/Library.h"
#include "platform/script/Parser.h"

namespace corvane::script {

namespace {

// Handed to TParser as the string base: the first character of a Pascal string has index 1.
constexpr int32_t PascalStringBase = 1;

// Compared with a token's Upper text, so entries must be in capitals. The size must match the
// list: too few words would still compile and leave empty entries. FORWARD, RECORD, PACKED and ON
// are absent, because the parser recognises them by position and they stay usable as names.
constexpr std::array<std::string_view, 41> ReservedWords{
    "AND",  "ARRAY",   "AS",      "BEGIN",  "CASE",  "CLASS", "CONST", "CONSTRUCTOR", "DESTRUCTOR",
    "DIV",  "DO",      "DOWNTO",  "ELSE",   "END",   "EXCEPT", "FINALLY", "FOR",       "FUNCTION",
    "IF",   "IN",      "IS",      "MOD",    "NIL",   "NOT",   "OF",    "OR",          "PROCEDURE",
    "PROGRAM", "RAISE", "REPEAT", "SET",    "SHL",   "SHR",   "THEN",  "TO",          "TRY",
    "TYPE", "UNTIL",   "USES",    "VAR",    "WHILE"};

// One instance reads one token stream. LoopDepth and LocalInits belong to the instance, while
// symbols, routines and the program live in the compiler C and are shared with the parsers of used
// files.
class TPascalParser final : public TParser {
public:
  TPascalParser(TCompiler& Compiler, std::string_view Source, int32_t File = 0)
      : TParser(Compiler, TokenizePascal(Source, File), PascalStringBase) {
    // Inc and Dec are remembered by function pointer, so that Statement can tell the library
    // routines from a script's own routine of the same name. Either pointer stays null if the name
    // is not registered.
    const TRegistryEntry* Inc = GlobalUnit().Find("INC", false);
    const TRegistryEntry* Dec = GlobalUnit().Find("DEC", false);
    IncFunction = Inc != nullptr ? Inc->Function : nullptr;
    DecFunction = Dec != nullptr ? Dec->Function : nullptr;
  }

  // The check for undefined routines has to come last, since a FORWARD heading may get its body
  // anywhere up to the end of the program.
  void ParseProgram() {
    C.Program().Main = Unit(true);
    CheckRoutinesDefined();
  }

private:
  // [program Name;] [uses 'File', ...;] declarations and the main block, which an included
  // file may leave out. What the included files' main blocks do comes first.
  TStmtPtr Unit(bool MainFile) {
    if (AcceptWord("PROGRAM")) {
      Identifier();
      ExpectSymbol(";");
    }
    auto Whole = std::make_unique<TBlockStmt>(Peek().Pos);
    // Used files are compiled before this file's own declarations, so their names already exist
    // when Declarations runs. With "uses 'A', 'B';" the statements run in the order A, B, then
    // this file's block.
    if (AcceptWord("USES")) {
      do {
        const TToken& Name = FileName();
        // The nested parser works on the same C, which is how the file's declarations become
        // visible here. Passing false lets that file end without a main block.
        const auto Compile = [this](std::string_view Text, int32_t File) { return TPascalParser(C, Text, File).Unit(false); };
        if (TStmtPtr Part = IncludeFile(Name, Compile)) Whole->Statements.push_back(std::move(Part));
      } while (AcceptSymbol(","));
      ExpectSymbol(";");
    }
    Declarations();
    // An included file that holds declarations alone ends here, but Whole may still carry blocks
    // from the files it uses itself. The main file must always go on to BEGIN.
    if (!MainFile && Peek().Kind == TTokenKind::End) return Whole;
    const TSourcePos MainPos = Peek().Pos;
    if (!Peek().IsWord("BEGIN")) Fail("'begin' expected", MainPos);
    Whole->Statements.push_back(Block());
    ExpectSymbol(".");
    return Whole;
  }

  // Besides rejecting keywords as names, this ends the VAR, CONST and TYPE sections: their loops
  // go on while the next token is an identifier that is not reserved.
  bool IsReserved(const TToken& T) const override {
    if (T.Kind != TTokenKind::Identifier) return false;
    if (T.Upper == "WITH" || T.Upper == "XOR") return true;
    for (const std::string_view Word : ReservedWords)
      if (T.Upper == Word) return true;
    return false;
  }
  bool ResultByName() const override { return true; }

  // ---- declarations ----
  void Declarations() {
    for (;;) {
      const TToken& T = Peek();
      if (T.IsWord("VAR")) VarSection();
      else if (T.IsWord("CONST")) ConstSection();
      else if (T.IsWord("TYPE")) TypeSection();
      else if (T.IsWord("PROCEDURE") || T.IsWord("FUNCTION")) RoutineDeclaration();
      else if (T.IsWord("USES")) IncludeNotFirst(T.Pos);
      else return;
    }
  }

  void VarSection() {
    Next();
    do {
      std::vector<const TToken*> Names{&Identifier()};
      while (AcceptSymbol(",")) Names.push_back(&Identifier());
      ExpectSymbol(":");
      const TTypeInfo Type = ParseType();
      TExprPtr Init;
      if (AcceptSymbol("=")) {
        // Init is a single expression tree that gets moved into its initializer, so it cannot
        // serve several names: "A, B: Integer = 1" is refused.
        if (Names.size() != 1) Fail("Only one variable can be initialized", Peek().Pos);
        Init = Expression();
      }
      for (const TToken* Name : Names) {
        TSymbol& Symbol = C.DeclareVariable(Name->Text, Type, Name->Pos);
        if (Init) AddInitializer(Symbol, std::move(Init), Name->Pos);
      }
      ExpectSymbol(";");
    } while (Peek().Kind == TTokenKind::Identifier && !IsReserved(Peek()));
  }

  // Locals need their value on every call, so the value becomes an assignment that
  // RoutineDeclaration puts before the body. Globals are recorded by slot in the program instead.
  // The ReadOnly flag is cleared on a copy, which leaves the declared symbol as it was.
  void AddInitializer(const TSymbol& Symbol, TExprPtr Init, TSourcePos Pos) {
    if (Symbol.Local) {
      TSymbol Writable = Symbol;
      Writable.ReadOnly = false;
      LocalInits.push_back(std::make_unique<TAssignStmt>(Pos, C.VariableNode(Writable, Pos), std::move(Init)));
    } else {
      C.Program().Initializers.emplace_back(Symbol.Slot, std::move(Init));
    }
  }

  // const Name [: Type] = constant expression;
  void ConstSection() {
    Next();
    do {
      const TToken& Name = Identifier();
      TTypeInfo Type;
      if (AcceptSymbol(":")) Type = ParseType();
      ExpectSymbol("=");
      const TSourcePos Pos = Peek().Pos;
      TExprPtr Value = Expression();
      // The value must have been reduced to one constant node during parsing. "2 * 8" passes once
      // Fold has made it 16, whereas an expression that reads a variable does not.
      const auto* Constant = dynamic_cast<const TConstantExpr*>(Value.get());
      if (Constant == nullptr) Fail("Constant expression expected", Pos);
      TValue V = Constant->Value;
      // Coerce reports a value that does not suit the type without knowing the place, so the error
      // is raised again through Fail with the position of the expression.
      try {
        Coerce(Type, V);
      } catch (const EScriptError& E) {
        Fail(E.Message(), Pos);
      }
      DeclareConstant(Name, Type, std::move(V));
      ExpectSymbol(";");
    } while (Peek().Kind == TTokenKind::Identifier && !IsReserved(Peek()));
  }

  // Declares the name like a variable and then turns the symbol into a constant that carries its
  // value. Enumeration members come through here as well.
  void DeclareConstant(const TToken& Name, const TTypeInfo& Type, TValue Value) {
    TSymbol& Symbol = C.DeclareVariable(Name.Text, Type, Name.Pos, true);
    Symbol.Kind = TSymbol::TKind::Constant;
    Symbol.Value = std::move(Value);
  }

  // type Name = (A, B, C); Name = [packed] record Field, ...: Type; ... end; Name = Type;
  void TypeSection() {
    Next();
    do {
      const TToken& Name = Identifier();
      ExpectSymbol("=");
      TTypeInfo Type;
      if (AcceptSymbol("(")) {
        Type.Kind = TTypeKind::Integer;
        Type.Name = Name.Text;
        // Members are integer constants numbered from zero: (Red, Green, Blue) declares Red = 0,
        // Green = 1, Blue = 2. They are declared beside the type, not inside it, so they are used
        // without a prefix.
        int64_t Ordinal = 0;
        do DeclareConstant(Identifier(), Type, TValue(Ordinal++));
        while (AcceptSymbol(","));
        ExpectSymbol(")");
      } else {
        Type = ParseType();
        // Records and aliases take the declared name, but an array type keeps the name it already
        // has.
        if (Type.Kind != TTypeKind::Array) Type.Name = Name.Text;
      }
      C.DeclareType(Name.Text, Type, Name.Pos);
      ExpectSymbol(";");
    } while (Peek().Kind == TTokenKind::Identifier && !IsReserved(Peek()));
  }

  // record Field, ...: Type; ... end
  TTypeInfo RecordType() {
    ExpectWord("RECORD");
    auto Record = std::make_shared<TRecordType>();
    while (!AcceptWord("END")) {
      std::vector<const TToken*> Names{&Identifier()};
      while (AcceptSymbol(",")) Names.push_back(&Identifier());
      ExpectSymbol(":");
      const TTypeInfo FieldType = ParseType();
      for (const TToken* Field : Names) {
        // Field names are compared through C.Key, the compiler's own form of a name. Earlier names
        // of the same list are already in Fields, so "A, A: Integer" is caught too.
        if (Record->Find(Field->Text, [this](std::string_view N) { return C.Key(N); }) >= 0)
          Fail("Duplicate field: '" + Field->Text + "'", Field->Pos);
        Record->Fields.push_back(TRecordField{Field->Text, FieldType});
      }
      // The semicolon after the last field may be left out, but between two fields it is required.
      if (!AcceptSymbol(";") && !Peek().IsWord("END")) Fail("';' expected" + Found(), Peek().Pos);
    }
    TTypeInfo Type;
    Type.Kind = TTypeKind::Record;
    Type.Name = "record";
    Type.Record = std::move(Record);
    return Type;
  }

  TTypeInfo ParseType() {
    TNest Nest(*this);
    const TSourcePos Pos = Peek().Pos;
    AcceptWord("PACKED");
    if (Peek().IsWord("RECORD")) return RecordType();
    if (AcceptWord("ARRAY")) {
      std::vector<std::pair<int64_t, int64_t>> Ranges;
      if (AcceptSymbol("[")) {
        do {
          const int64_t Low = ConstInteger();
          ExpectSymbol("..");
          const int64_t High = ConstInteger();
          // Limits one dimension to 1048576 elements: 0..1048575 is accepted and 0..1048576 is
          // not.
          if (High < Low || High - Low >= (int64_t{1} << 20)) Fail("Invalid array bounds", Pos);
          Ranges.emplace_back(Low, High);
        } while (AcceptSymbol(","));
        ExpectSymbol("]");
      }
      ExpectWord("OF");
      TTypeInfo Element = ParseType();
      // Without bounds the array starts at index 0 with a length of -1, which sets it apart from a
      // fixed array, whose length is at least 1.
      if (Ranges.empty()) return ArrayType(-0, -1, std::move(Element));
      // Dimensions are wrapped from the last to the first, so the first index ends up outermost.
      // "array[1..2, 0..4] of T" first becomes 5 elements of T from 0, then 2 of those arrays from
      // 1.
      for (auto R = Ranges.rbegin(); R != Ranges.rend(); ++R)
        Element = ArrayType(R->first, R->second - R->first + 1, std::move(Element));
      return Element;
    }
    if (AcceptWord("SET")) {
      ExpectWord("OF");
      // The element type is parsed to consume its tokens and then dropped; the set type keeps
      // nothing but its name.
      ParseType();
      TTypeInfo Set;
      Set.Name = "set";
      return Set;
    }
    const TToken& Name = Identifier();
    return C.ResolveType(Name.Text, Name.Pos);
  }

  // Reads a SimpleExpression, so signs and arithmetic are allowed in bounds, as in -5 or 2 * 4 -
  // 1, provided the result folds to an integer constant. Comparisons are not part of that grammar
  // level.
  int64_t ConstInteger() {
    const TSourcePos Pos = Peek().Pos;
    TExprPtr Value = SimpleExpression();
    const auto* Constant = dynamic_cast<const TConstantExpr*>(Value.get());
    if (Constant == nullptr || !Constant->Value.IsInteger()) Fail("Constant integer expected", Pos);
    return Constant->Value.Int();
  }

  void RoutineDeclaration() {
    TNest Nest(*this);
    const TSourcePos Pos = Peek().Pos;
    // ParseHeading reads straight from the token list and moves At past the heading, so parsing
    // resumes at the semicolon.
    const TSignature Heading = ParseHeading(Tokens, At);
    ExpectSymbol(";");
    std::vector<TTypeInfo> Types;
    for (const TParam& Param : Heading.Params) Types.push_back(C.ResolveType(Param.TypeName, Pos));
    const bool IsFunction = Heading.Kind == TRoutineKind::Function;
    TTypeInfo Result = IsFunction ? C.ResolveType(Heading.ResultType, Pos) : TTypeInfo();
    TRoutine& Routine = DeclareRoutine(Heading.Name, Pos, Heading.Params, std::move(Types), std::move(Result), IsFunction);
    // A forward heading declares the routine and stops before OpenRoutine, so there is no scope to
    // leave on this path.
    if (AcceptWord("FORWARD")) {
      ExpectSymbol(";");
      return;
    }
    OpenRoutine(Routine, Pos, "Result");
    // The initialised variables of the enclosing routine wait while a nested one is compiled.
    std::vector<TStmtPtr> Enclosing = std::move(LocalInits);
    LocalInits.clear();
    Declarations();
    if (!Peek().IsWord("BEGIN")) Fail("'BEGIN' expected" + Found(), Peek().Pos);
    // The list is taken and the enclosing one put back before the body is parsed. That is possible
    // because a block cannot contain declarations, so nothing more is added for this routine.
    std::vector<TStmtPtr> Inits = std::move(LocalInits);
    LocalInits = std::move(Enclosing);
    TStmtPtr Body = Block();
    // The assignments go ahead of the body in a wrapping block, so "var N: Integer = 5" sets N to
    // 5 again at each call.
    if (!Inits.empty()) {
      auto Whole = std::make_unique<TBlockStmt>(Body->Pos);
      for (auto& Init : Inits) Whole->Statements.push_back(std::move(Init));
      Whole->Statements.push_back(std::move(Body));
      Body = std::move(Whole);
    }
    Routine.Body = std::move(Body);
    C.LeaveRoutine();
    ExpectSymbol(";");
  }

  // ---- statements ----
  TStmtPtr Block() {
    const TSourcePos Pos = Peek().Pos;
    ExpectWord("BEGIN");
    auto Result = StatementList(Pos);
    ExpectWord("END");
    return Result;
  }

  // These words close a statement list without being consumed. The caller checks for the one it
  // needs, so a REPEAT list that meets END fails at ExpectWord("UNTIL").
  static bool EndsList(const TToken& T) {
    return T.Kind == TTokenKind::End || T.IsWord("END") || T.IsWord("UNTIL") || T.IsWord("EXCEPT") ||
           T.IsWord("FINALLY");
  }

  std::unique_ptr<TBlockStmt> StatementList(TSourcePos Pos) {
    auto List = std::make_unique<TBlockStmt>(Pos);
    for (;;) {
      // An empty statement comes back as null and is not stored, which makes "A;; B;" and a
      // semicolon before END valid.
      if (TStmtPtr S = Statement()) List->Statements.push_back(std::move(S));
      if (AcceptSymbol(";")) continue;
      if (EndsList(Peek())) return List;
      Fail("';' expected" + Found(), Peek().Pos);
    }
  }

  TStmtPtr Statement() {
    TNest Nest(*this);
    const TToken& T = Peek();
    const TSourcePos Pos = T.Pos;
    // Null stands for an empty statement. ELSE is included so that "if A then else B" has an empty
    // THEN part, and so that an empty CASE branch can stand before ELSE.
    if (T.IsSymbol(";") || EndsList(T) || T.IsWord("ELSE")) return nullptr;
    if (T.IsWord("BEGIN")) return Block();
    if (T.IsWord("IF")) return IfStatement();
    if (T.IsWord("CASE")) return CaseStatement();
    if (T.IsWord("FOR")) return ForStatement();
    if (T.IsWord("WHILE")) {
      Next();
      TExprPtr Condition = Expression();
      ExpectWord("DO");
      return std::make_unique<TLoopStmt>(Pos, std::move(Condition), LoopBody(), false, true);
    }
    if (T.IsWord("REPEAT")) {
      Next();
      // The body is a statement list, not a single statement, so LoopBody cannot be used. The
      // depth drops again before the condition is read.
      ++LoopDepth;
      TStmtPtr Body = StatementList(Pos);
      --LoopDepth;
      ExpectWord("UNTIL");
      return std::make_unique<TLoopStmt>(Pos, Expression(), std::move(Body), true, false);
    }
    if (T.IsWord("TRY")) return TryStatement();
    if (T.IsWord("RAISE")) {
      Next();
      TExprPtr Value;
      // A bare "raise" leaves Value null. The tokens tested here are those that can follow a
      // statement, so anything else must begin an expression.
      if (!EndsList(Peek()) && !Peek().IsSymbol(";") && !Peek().IsWord("ELSE")) Value = Expression();
      return std::make_unique<TRaiseStmt>(Pos, std::move(Value));
    }
    if (T.IsWord("WITH")) return WithStatement();
    const bool Parenthesized = T.IsSymbol("(");  // (X as TClass).Method
    if (!Parenthesized && (T.Kind != TTokenKind::Identifier || IsReserved(T))) Fail("Statement expected" + Found(), Pos);
    if (!Parenthesized) {
      if (TStmtPtr Flow = FlowStatement()) return Flow;
      const TSymbol Symbol = C.Lookup(T.Text);
      // The null test matters: if Inc is not registered, IncFunction is null, and a function
      // symbol without a Function would otherwise match it.
      if (Symbol.Kind == TSymbol::TKind::Function && Symbol.Function != nullptr &&
          (Symbol.Function == IncFunction || Symbol.Function == DecFunction))
        return IncrementStatement(Symbol.Function == DecFunction);
    }
    TExprPtr Target = Parenthesized ? Factor() : Designator();
    if (AcceptSymbol(":=")) {
      if (!Target->IsAssignable()) Fail("Left side cannot be assigned to", Pos);
      TExprPtr Value = Expression();
      return MakeAssignment(Pos, std::move(Target), std::move(Value));
    }
    // Of the expressions, only a call may stand alone as a statement; "X;" on a plain variable is
    // an error.
    if (!IsCallNode(*Target)) Fail("Statement expected, but expression found", Pos);
    return std::make_unique<TExprStmt>(Pos, std::move(Target));
  }

  // break, continue and exit, unless the script declared something of that name.
  TStmtPtr FlowStatement() {
    const TToken& T = Peek();
    if (!(T.Upper == "BREAK" || T.Upper == "CONTINUE" || T.Upper == "EXIT")) return nullptr;
    if (C.Lookup(T.Text).Kind != TSymbol::TKind::None) return nullptr;
    Next();
    if (T.Upper == "EXIT") {
      if (!AcceptSymbol("(")) return std::make_unique<TFlowStmt>(T.Pos, TFlow::Exit);
      TRoutine* Routine = C.CurrentRoutine();
      // The value is stored in the slot of the function's result, which neither the main block nor
      // a procedure can offer.
      if (Routine == nullptr || Routine->ResultSlot < 0) Fail("Exit with a value outside a function", T.Pos);
      TExprPtr Value = Expression();
      ExpectSymbol(")");
      auto Result = std::make_unique<TVariableExpr>(T.Pos, true, Routine->ResultSlot, Routine->ResultType.Kind);
      return std::make_unique<TFlowStmt>(T.Pos, TFlow::Exit, std::move(Value), std::move(Result));
    }
    if (LoopDepth == 0) Fail(T.Upper + " outside of a loop", T.Pos);
    return std::make_unique<TFlowStmt>(T.Pos, T.Upper == "BREAK" ? TFlow::Break : TFlow::Continue);
  }

  // "Inc(X, 3)" becomes an Add with 3 as Delta, and "Dec(X)" a Subtract with a null Delta. The
  // target is parsed as a designator because it is written to, so "Inc(A + 1)" is refused.
  TStmtPtr IncrementStatement(bool Negate) {
    const TSourcePos Pos = Next().Pos;
    ExpectSymbol("(");
    TExprPtr Target = Designator();
    if (!Target->IsAssignable()) Fail("Variable required", Pos);
    TExprPtr Delta;
    if (AcceptSymbol(",")) Delta = Expression();
    ExpectSymbol(")");
    return std::make_unique<TCompoundAssignStmt>(Pos, std::move(Target), Negate ? TBinaryOp::Subtract : TBinaryOp::Add,
                                                 std::move(Delta));
  }

  TStmtPtr LoopBody() {
    ++LoopDepth;
    TStmtPtr Body = Statement();
    --LoopDepth;
    return Body;
  }

  TStmtPtr IfStatement() {
    const TSourcePos Pos = Next().Pos;
    TExprPtr Condition = Expression();
    ExpectWord("THEN");
    TStmtPtr Then = Statement();
    TStmtPtr Else;
    // The innermost IF sees the ELSE first: in "if A then if B then X else Y", Y belongs to the
    // test of B.
    if (AcceptWord("ELSE")) Else = Statement();
    return std::make_unique<TIfStmt>(Pos, std::move(Condition), std::move(Then), std::move(Else));
  }

  // Shared by CASE branches and set brackets. "1, 3..5" gives one element with Low 1 and no High,
  // and one with Low 3 and High 5. The terminator is not consumed, and meeting it at once gives an
  // empty list, which is valid for a set but refused by CaseStatement.
  std::vector<TSetElement> Labels(std::string_view Terminator) {
    std::vector<TSetElement> Result;
    if (Peek().IsSymbol(Terminator)) return Result;
    do {
      TSetElement Element;
      Element.Low = Expression();
      if (AcceptSymbol("..")) Element.High = Expression();
      Result.push_back(std::move(Element));
    } while (AcceptSymbol(","));
    return Result;
  }

  TStmtPtr CaseStatement() {
    const TSourcePos Pos = Next().Pos;
    auto Case = std::make_unique<TCaseStmt>(Pos, Expression());
    ExpectWord("OF");
    while (!Peek().IsWord("ELSE") && !Peek().IsWord("END")) {
      TCaseBranch Branch;
      Branch.Labels = Labels(":");
      if (Branch.Labels.empty()) Fail("Constant expression expected", Peek().Pos);
      ExpectSymbol(":");
      Branch.Body = Statement();
      Case->Branches.push_back(std::move(Branch));
      // Without a semicolon this was the last branch, and just ELSE or END may follow. The
      // semicolon before either word is optional.
      if (!AcceptSymbol(";")) break;
    }
    if (AcceptWord("ELSE")) Case->Else = StatementList(Peek().Pos);
    ExpectWord("END");
    return Case;
  }

  TStmtPtr ForStatement() {
    const TSourcePos Pos = Next().Pos;
    const TToken& Name = Identifier();
    const TSymbol Symbol = C.Lookup(Name.Text);
    // The control variable must be a writable variable found by its plain name, so constants,
    // fields and array elements cannot be used.
    if (Symbol.Kind != TSymbol::TKind::Variable || Symbol.ReadOnly)
      Fail("For loop control variable must be a simple variable", Name.Pos);
    TExprPtr Variable = C.VariableNode(Symbol, Name.Pos);
    ExpectSymbol(":=");
    TExprPtr From = Expression();
    bool Down = false;
    if (AcceptWord("DOWNTO")) Down = true;
    else ExpectWord("TO");
    TExprPtr To = Expression();
    ExpectWord("DO");
    return std::make_unique<TForStmt>(Pos, std::move(Variable), std::move(From), std::move(To), Down, LoopBody());
  }

  TStmtPtr TryStatement() {
    const TSourcePos Pos = Next().Pos;
    TStmtPtr Body = StatementList(Pos);
    if (AcceptWord("FINALLY")) {
      TStmtPtr Finally = StatementList(Peek().Pos);
      ExpectWord("END");
      return std::make_unique<TTryFinallyStmt>(Pos, std::move(Body), std::move(Finally));
    }
    ExpectWord("EXCEPT");
    auto Try = std::make_unique<TTryExceptStmt>(Pos, std::move(Body));
    // Without ON the whole section becomes one handler with no class set. Otherwise it must
    // consist of ON handlers and an optional ELSE, as plain statements cannot be mixed in.
    if (!Peek().IsWord("ON")) {
      TExceptHandler All;
      All.Body = StatementList(Peek().Pos);
      Try->Handlers.push_back(std::move(All));
    } else {
      while (AcceptWord("ON")) {
        TExceptHandler Handler;
        // Whether the first name is a variable or the class is known only after looking for the
        // colon: "on E: EConvertError do" moves E to VariableName, while "on EConvertError do"
        // keeps it as the class.
        const TToken* Name = &Identifier();
        const TToken* VariableName = nullptr;
        if (AcceptSymbol(":")) {
          VariableName = Name;
          Name = &Identifier();
        }
        Handler.Class = C.Registry().FindClass(Name->Text, C.CaseSensitive());
        if (Handler.Class == nullptr) Fail("Exception class expected: '" + Name->Text + "'", Name->Pos);
        ExpectWord("DO");
        // The scope opens before the variable is declared and closes after the handler body, so a
        // second handler may use the same name with another class.
        C.PushScope();
        if (VariableName != nullptr) {
          Handler.Variable = C.VariableNode(
              C.DeclareVariable(VariableName->Text, ObjectType(*Handler.Class), VariableName->Pos), VariableName->Pos);
        }
        Handler.Body = Statement();
        C.PopScope();
        Try->Handlers.push_back(std::move(Handler));
        if (!AcceptSymbol(";")) break;
      }
      if (AcceptWord("ELSE")) Try->Else = StatementList(Peek().Pos);
    }
    ExpectWord("END");
    return Try;
  }

  // Each object is evaluated once into a hidden variable by an assignment placed before the body.
  // Inside this method, Block and At are locals that hide the method and the token position of the
  // same names.
  TStmtPtr WithStatement() {
    const TSourcePos Pos = Next().Pos;
    auto Block = std::make_unique<TBlockStmt>(Pos);
    size_t Opened = 0;
    do {
      const TSourcePos At = Peek().Pos;
      TExprPtr Object = Expression();
      const TScriptClass* Class = C.StaticClass(*Object);
      if (Class == nullptr) Fail("'with' needs an object of a known class", At);
      std::unique_ptr<TVariableExpr> Hidden = C.HiddenVariable(ObjectType(*Class), At);
      // This has to precede the move of Hidden on the last line of the loop. As it also precedes
      // the next object, "with A, B do" can find B as a member of A.
      C.PushWith(*Hidden, *Class);
      ++Opened;
      Block->Statements.push_back(std::make_unique<TAssignStmt>(At, std::move(Hidden), std::move(Object)));
    } while (AcceptSymbol(","));
    ExpectWord("DO");
    if (TStmtPtr Body = Statement()) Block->Statements.push_back(std::move(Body));
    while (Opened-- > 0) C.PopWith();
    return Block;
  }

  // ---- expressions ----
  TExprPtr Expression() override {
    TNest Nest(*this);
    TExprPtr Left = SimpleExpression();
    for (;;) {
      const TToken& T = Peek();
      const TSourcePos Pos = T.Pos;
      TBinaryOp Op;
      if (T.IsSymbol("=")) Op = TBinaryOp::Equal;
      else if (T.IsSymbol("<>")) Op = TBinaryOp::NotEqual;
      else if (T.IsSymbol("<")) Op = TBinaryOp::Less;
      else if (T.IsSymbol("<=")) Op = TBinaryOp::LessEqual;
      else if (T.IsSymbol(">")) Op = TBinaryOp::Greater;
      else if (T.IsSymbol(">=")) Op = TBinaryOp::GreaterEqual;
      else if (T.IsWord("IN")) {
        Next();
        // A bracketed list is kept as elements and ranges to test directly; any other right side
        // is a set value computed at run time.
        if (AcceptSymbol("[")) {
          std::vector<TSetElement> Elements = Labels("]");
          ExpectSymbol("]");
          Left = std::make_unique<TInSetExpr>(Pos, std::move(Left), std::move(Elements));
        } else {
          Left = std::make_unique<TInValueExpr>(Pos, std::move(Left), SimpleExpression());
        }
        continue;
      } else if (T.IsWord("IS")) {
        Next();
        const TToken& Name = Identifier();
        const TScriptClass* Class = C.Registry().FindClass(Name.Text, C.CaseSensitive());
        if (Class == nullptr) Fail("Class expected: '" + Name.Text + "'", Name.Pos);
        Left = std::make_unique<TIsExpr>(Pos, std::move(Left), *Class);
        continue;
      } else {
        return Left;
      }
      Next();
      Left = Fold(std::make_unique<TBinaryExpr>(Pos, Op, std::move(Left), SimpleExpression()));
    }
  }

  // The middle level. The loop groups to the left, so 10 - 3 - 2 is (10 - 3) - 2 = 5. In "1 + 2 *
  // 3" Term takes 2 * 3 first, giving 7.
  TExprPtr SimpleExpression() {
    TExprPtr Left = Term();
    for (;;) {
      const TToken& T = Peek();
      const TSourcePos Pos = T.Pos;
      if (T.IsSymbol("+") || T.IsSymbol("-") || T.IsWord("XOR")) {
        const TBinaryOp Op = T.IsSymbol("+") ? TBinaryOp::Add : T.IsSymbol("-") ? TBinaryOp::Subtract : TBinaryOp::Xor;
        Next();
        Left = Fold(std::make_unique<TBinaryExpr>(Pos, Op, std::move(Left), Term()));
      } else if (T.IsWord("OR")) {
        Next();
        // AND and OR get a logical node and a folding step of their own; the flag is false for OR
        // and true for AND in Term.
        Left = FoldLogical(std::make_unique<TLogicalExpr>(Pos, false, std::move(Left), Term()));
      } else {
        return Left;
      }
    }
  }

  TExprPtr Term() {
    TExprPtr Left = Factor();
    for (;;) {
      const TToken& T = Peek();
      const TSourcePos Pos = T.Pos;
      TBinaryOp Op;
      if (T.IsSymbol("*")) Op = TBinaryOp::Multiply;
      else if (T.IsSymbol("/")) Op = TBinaryOp::Divide;
      else if (T.IsWord("DIV")) Op = TBinaryOp::IntDivide;
      else if (T.IsWord("MOD")) Op = TBinaryOp::Modulo;
      else if (T.IsWord("SHL")) Op = TBinaryOp::Shl;
      else if (T.IsWord("SHR")) Op = TBinaryOp::Shr;
      else if (T.IsWord("AND")) {
        Next();
        Left = FoldLogical(std::make_unique<TLogicalExpr>(Pos, true, std::move(Left), Factor()));
        continue;
      } else if (T.IsWord("AS")) {
        Next();
        const TToken& Name = Identifier();
        TTypeInfo Type = C.ResolveType(Name.Text, Name.Pos);
        if (Type.Kind != TTypeKind::Object) Fail("Class expected: '" + Name.Text + "'", Name.Pos);
        Left = std::make_unique<TCastExpr>(Pos, std::move(Type), std::move(Left));
        continue;
      } else {
        return Left;
      }
      Next();
      Left = Fold(std::make_unique<TBinaryExpr>(Pos, Op, std::move(Left), Factor()));
    }
  }

  // The tightest level. NOT and the signs apply to one factor, so "not A = B" means (not A) = B,
  // and -2 * 3 negates 2 before multiplying.
  TExprPtr Factor() {
    TNest Nest(*this);
    const TToken& T = Peek();
    const TSourcePos Pos = T.Pos;
    if (TExprPtr E = LiteralOrParenthesised()) return E;
    if (AcceptWord("NOT")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Not, Factor()));
    if (AcceptSymbol("-")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Negate, Factor()));
    if (AcceptSymbol("+")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Plus, Factor()));
    if (AcceptSymbol("[")) {
      std::vector<TSetElement> Elements = Labels("]");
      ExpectSymbol("]");
      return std::make_unique<TSetValueExpr>(Pos, std::move(Elements));
    }
    if (AcceptWord("NIL")) return std::make_unique<TConstantExpr>(Pos, TValue::Nil());
    if (T.Kind != TTokenKind::Identifier || IsReserved(T)) Fail("Expression expected" + Found(), Pos);
    return Designator();
  }

  // Number of loops around the statement being parsed; zero makes BREAK and CONTINUE errors.
  // Routines are declared ahead of a block, never within a loop, so their bodies start at zero.
  int LoopDepth = 0;
  // Pending assignments for initialized locals of the routine whose declarations are being read.
  // RoutineDeclaration sets the list aside while a nested routine is compiled.
  std::vector<TStmtPtr> LocalInits;
  const TScriptFunction* IncFunction = nullptr;
  const TScriptFunction* DecFunction = nullptr;
};

}  // namespace

// The parser exists just for this call; the result stays in the compiler's program.
void CompilePascal(TCompiler& Compiler, std::string_view Source) { TPascalParser(Compiler, Source).ParseProgram(); }

}  // namespace corvane::script
