/*
 * Parses JScript by filling in the hooks of a shared C-family parser: the base class receives the
 * token rules, and the overrides recognise what is particular to this dialect and build the nodes
 * for it. Names are looked up and declared in the compiler while parsing, so the order of steps
 * inside a hook matters. Top-level var names are declared ahead by a look-ahead scan, and the
 * later parse of the same statement then meets a variable that exists already. Variables are
 * declared with a default TTypeInfo, as are parameters and results.
 */
#include "platform/script/jscript/JScriptParser.h"

#include <array>

#include "platform/script/cfamily/CFamilyParser.h"

namespace corvane::script {

namespace {

constexpr std::string_view LineComments[] = {"//"};
constexpr std::pair<std::string_view, std::string_view> BlockComments[] = {{"/*", "*/"}};
constexpr std::string_view Symbols[] = {"===", "!==", "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++",
                                        "--",  "+=",  "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "<<", ">>"};
constexpr TLexerRules JScriptRules{TStringStyle::CFamily, THexStyle::ZeroX, LineComments, BlockComments, Symbols,
                                   "+-*/%=<>()[]{},;:.?!~&|^"};

// The size has to match the list: with too few words the array would be padded with empty entries
// and still compile. The word import is not in the list, so IsReserved does not refuse it;
// AtInclude looks for it directly.
constexpr std::array<std::string_view, 28> ReservedWords{
    "break", "case", "catch", "continue", "default", "delete", "do", "else", "false", "finally",
    "for", "function", "if", "in", "instanceof", "new", "null", "return", "switch", "this",
    "throw", "true", "try", "typeof", "var", "void", "while", "with"};

class TJScriptParser final : public TCFamilyParser {
public:
  TJScriptParser(TCompiler& Compiler, std::string_view Source, int32_t File = 0)
      : TCFamilyParser(Compiler, Source, JScriptRules, File) {}

private:
  bool AtInclude() const override { return IsWord(Peek(), "import"); }

  // import "File", ...
  std::vector<const TToken*> IncludeDirective() override {
    Next();
    std::vector<const TToken*> Names{&FileName()};
    while (AcceptSymbol(",")) Names.push_back(&FileName());
    EndStatement();
    return Names;
  }

  // Imported text gets a parser object of its own, so reading it does not move this parser's place
  // in the importing source.
  std::unique_ptr<TBlockStmt> IncludedUnit(std::string_view Text, int32_t File) override {
    return TJScriptParser(C, Text, File).Unit();
  }

  // Only identifier tokens can be reserved, and the comparison is exact, so Var with a capital is
  // an ordinary name.
  bool IsReserved(const TToken& T) const override {
    if (T.Kind != TTokenKind::Identifier) return false;
    for (const std::string_view Word : ReservedWords)
      if (T.Text == Word) return true;
    return false;
  }

  bool AtFunction() const override { return IsWord(Peek(), "function"); }

  // function Name(A, B = constant, ...): every parameter and the result are Variants.
  TRoutine& FunctionHeading() override {
    Next();
    const TToken& Name = Identifier();
    ExpectSymbol("(");
    std::vector<TParam> Params;
    if (!AcceptSymbol(")")) {
      do {
        TParam Param;
        const TToken& ParamName = Identifier();
        Param.Name = ParamName.Text;
        if (AcceptSymbol("=")) {
          Param.HasDefault = true;
          Param.Default = ConstantValue();
        } else if (!Params.empty() && Params.back().HasDefault) {
          // Defaults have to be trailing: (A, B = 1) passes, while (A = 1, B) fails at B because
          // the parameter before it has a default.
          Fail("Default value required for parameter '" + Param.Name + "'", ParamName.Pos);
        }
        Params.push_back(std::move(Param));
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
    }
    // Takes the count before Params is moved away in the next statement.
    std::vector<TTypeInfo> Types(Params.size());
    return DeclareRoutine(Name.Text, Name.Pos, std::move(Params), std::move(Types), TTypeInfo(), true);
  }

  bool AtDeclaration() const override { return IsWord(Peek(), "var"); }

  // var A [= X], B [= Y]: a name the function (or the program) has already is the same variable.
  TStmtPtr Declaration() override {
    const TSourcePos Pos = Next().Pos;
    auto List = std::make_unique<TBlockStmt>(Pos);
    do {
      const TToken& Name = Identifier();
      TExprPtr Init = AcceptSymbol("=") ? Expression() : nullptr;
      if (TStmtPtr S = DeclareWithInit(Name, TTypeInfo(), std::move(Init), true)) List->Statements.push_back(std::move(S));
    } while (AcceptSymbol(","));
    // The caller has to accept null, which means that no name produced a statement. A single
    // statement is returned bare, without a block around it.
    if (List->Statements.empty()) return nullptr;
    if (List->Statements.size() == 1) return std::move(List->Statements.front());
    return List;
  }

  // Top-level var names are the program's from its start, so functions may use them.
  void HoistDeclaration(size_t I) override {
    if (!IsWord(Tokens[I], "var")) return;
    LookAhead(I + 1, [this] {
      while (Peek().Kind == TTokenKind::Identifier && !IsReserved(Peek())) {
        const TToken& Name = Next();
        const TSymbol Known = C.Lookup(Name.Text);
        // A name that is already a global variable is left alone, so repeating a var is no
        // duplicate. Any other meaning of the name goes on to DeclareVariable, whose error ends
        // the scan.
        if (!(Known.Kind == TSymbol::TKind::Variable && !Known.Local)) {
          try {
            C.DeclareVariable(Name.Text, TTypeInfo(), Name.Pos);
          } catch (const EScriptCompileError&) {
            return;  // the second pass reports it in its place
          }
        }
        if (!SkipInitializer(Name.Pos.Line)) return;
      }
    });
  }

  // Moves past "= X" up to the "," before the next name; false when the declaration ends.
  bool SkipInitializer(int32_t Line) {
    int Depth = 0;
    for (;;) {
      const TToken& T = Peek();
      // Tested at any depth, since an unclosed bracket would otherwise keep the loop running past
      // the text.
      if (T.Kind == TTokenKind::End) return false;
      const bool Opens = T.IsSymbol("(") || T.IsSymbol("[") || T.IsSymbol("{");
      const bool Closes = T.IsSymbol(")") || T.IsSymbol("]") || T.IsSymbol("}");
      // Commas count only outside brackets: in "A = F(1, 2), B" the one between 1 and 2 is met at
      // depth 1 and skipped, and the one before B returns true.
      if (Depth == 0) {
        if (T.IsSymbol(",")) {
          Next();
          return true;
        }
        // The word in ends the name of a for-in loop, and a closing bracket at depth 0 belongs to
        // whatever surrounds the declaration.
        if (Closes || T.IsSymbol(";") || IsWord(T, "in") || T.Pos.Line > Line) return false;
      }
      Depth += Opens ? 1 : Closes ? -1 : 0;
      Next();
    }
  }

  // catch [(E)] { ... }: one handler for every exception.
  void CatchClauses(TTryExceptStmt& Try) override {
    Next();
    TExceptHandler Handler;
    // Opened before the catch variable is read and closed after the block, so the name is gone
    // afterwards. BlockScopes is false, so the block itself is not relied on for this.
    C.PushScope();
    if (AcceptSymbol("(")) {
      CatchVariable(Handler, Identifier());
      ExpectSymbol(")");
    }
    Handler.Body = Block();
    C.PopScope();
    Try.Handlers.push_back(std::move(Handler));
  }

  bool Literal(const TToken& T, TValue& Value) const override {
    if (IsWord(T, "true") || IsWord(T, "false")) Value = TValue(IsWord(T, "true"));
    else if (IsWord(T, "null")) Value = TValue::Nil();
    else return false;
    return true;
  }

  TBinaryOp DivideOp() const override { return TBinaryOp::Divide; }
  bool BlockScopes() const override { return false; }

  // for ([var] K in X): the keys of a string, an array or a collection.
  TStmtPtr ForInLoop(TSourcePos Pos) override {
    const bool Declares = IsWord(Peek(), "var");
    // With var the word in is two tokens ahead, otherwise one. Nothing is consumed before this
    // test, so on null the caller can read an ordinary for loop from the same token.
    if (!IsWord(Peek(Declares ? 2 : 1), "in")) return nullptr;
    if (Declares) Next();
    const TToken& Name = Identifier();
    // Comes before the lookup, which has to find the new name. There is no initializer, so the
    // returned statement is dropped.
    if (Declares) DeclareWithInit(Name, TTypeInfo(), nullptr, true);
    const TSymbol Symbol = C.Lookup(Name.Text);
    if (Symbol.Kind != TSymbol::TKind::Variable || Symbol.ReadOnly)
      Fail("For loop control variable must be a simple variable", Name.Pos);
    TExprPtr Variable = C.VariableNode(Symbol, Name.Pos);
    ExpectWord("in");
    TExprPtr Collection = Expression();
    ExpectSymbol(")");
    return std::make_unique<TForInStmt>(Pos, std::move(Variable), std::move(Collection), LoopBody(), StringBase);
  }

  // On false no token is consumed and Left is unchanged; on true the old Left has become the
  // operand inside the new node.
  bool RelationalWord(TExprPtr& Left) override {
    const TSourcePos Pos = Peek().Pos;
    if (!AcceptWord("instanceof")) return false;
    const TToken& Name = Identifier();
    const TScriptClass* Class = C.Registry().FindClass(Name.Text, true);
    if (Class == nullptr) Fail("Class expected: '" + Name.Text + "'", Name.Pos);
    Left = std::make_unique<TIsExpr>(Pos, std::move(Left), *Class);
    return true;
  }

  // A line end, "}" or the end of the text ends a statement as ";" does.
  void EndStatement() override {
    if (AcceptSymbol(";") || Peek().IsSymbol("}") || Peek().Kind == TTokenKind::End) return;
    // Compares with the token just consumed, so at least one must have been read. "A = 1" followed
    // by "B = 2" on the next line passes; both on one line fail.
    if (Peek().Pos.Line > Tokens[At - 1].Pos.Line) return;
    Fail("';' expected" + Found(), Peek().Pos);
  }
};

}  // namespace

void CompileJScript(TCompiler& Compiler, std::string_view Source) { TJScriptParser(Compiler, Source).ParseProgram(); }

}  // namespace corvane::script
