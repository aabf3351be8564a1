/*
 * Supplies the typed declarations, function headings, catch clauses and literal words of C++Script
 * to the shared C-family parser. The base class drives: it asks AtInclude, AtFunction or
 * AtDeclaration at the cursor, then calls the method that reads the construct. Telling a type from
 * another name rests on the compiler's symbols, so a class or type name has to be known before the
 * text uses it. Included files get a parser of their own on the same compiler.
 */
#include "platform/script/cppscript/CppScriptParser.h"

#include <array>

#include "platform/script/cfamily/CFamilyParser.h"

namespace corvane::script {

namespace {

constexpr std::string_view LineComments[] = {"//"};
constexpr std::pair<std::string_view, std::string_view> BlockComments[] = {{"/*", "*/"}};
// "===" and "!==" are not listed, so the strict operators in the shared Levels table are not read
// as single symbols here.
constexpr std::string_view Symbols[] = {"<<=", ">>=", "...", "==", "!=", "<=", ">=", "&&", "||", "++", "--",
                                        "+=",  "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "<<", ">>"};
constexpr TLexerRules CppRules{TStringStyle::CFamily, THexStyle::ZeroX, LineComments, BlockComments, Symbols,
                               "+-*/%=<>()[]{},;:.?!~&|^#"};

constexpr std::array<std::pair<std::string_view, TTypeKind>, 9> TypeWords{{
    {"int", TTypeKind::Integer},
    {"long", TTypeKind::Integer},
    {"short", TTypeKind::Integer},
    {"float", TTypeKind::Double},
    {"double", TTypeKind::Double},
    {"bool", TTypeKind::Boolean},
    {"char", TTypeKind::String},
    {"string", TTypeKind::String},
    {"variant", TTypeKind::Variant},
}};

constexpr std::array<std::string_view, 22> ReservedWords{
    "break", "case", "catch", "const", "continue", "default", "delete", "do", "else", "false", "finally",
    "for", "if", "new", "NULL", "nullptr", "return", "switch", "throw", "true", "try", "void"};

// Largest length of one dimension, 1048576; ArrayDimensions tests each length on its own.
constexpr int64_t MaxArrayLength = int64_t{1} << 20;

class TCppScriptParser final : public TCFamilyParser {
public:
  TCppScriptParser(TCompiler& Compiler, std::string_view Source, int32_t File = 0)
      : TCFamilyParser(Compiler, Source, CppRules, File) {}

private:
  bool AtInclude() const override { return Peek().IsSymbol("#"); }

  // #include "File"
  std::vector<const TToken*> IncludeDirective() override {
    Next();
    ExpectWord("include");
    return {&FileName()};
  }

  std::unique_ptr<TBlockStmt> IncludedUnit(std::string_view Text, int32_t File) override {
    // Calls Unit and not ParseProgram, so the included text does not replace the program's Main,
    // and the check for undefined routines waits for the outer text.
    return TCppScriptParser(C, Text, File).Unit();
  }

  static const std::pair<std::string_view, TTypeKind>* TypeWord(const TToken& T) {
    if (T.Kind != TTokenKind::Identifier) return nullptr;
    for (const auto& Word : TypeWords)
      if (T.Text == Word.first) return &Word;
    return nullptr;
  }

  bool IsReserved(const TToken& T) const override {
    if (T.Kind != TTokenKind::Identifier) return false;
    if (TypeWord(T) != nullptr) return true;
    for (const std::string_view Word : ReservedWords)
      if (T.Text == Word) return true;
    return false;
  }

  // A type at Peek(Ahead): a type word, or a class or type name.
  bool TypeAt(size_t Ahead) const {
    const TToken& T = Peek(Ahead);
    if (TypeWord(T) != nullptr) return true;
    if (T.Kind != TTokenKind::Identifier || IsReserved(T)) return false;
    // The symbol's kind decides, so with a variable X the text "X * Y" is not taken for a pointer
    // declaration.
    const TSymbol::TKind Kind = C.Lookup(T.Text).Kind;
    return Kind == TSymbol::TKind::Class || Kind == TSymbol::TKind::Type;
  }

  bool NameAt(size_t Ahead) const { return Peek(Ahead).Kind == TTokenKind::Identifier && !IsReserved(Peek(Ahead)); }

  TTypeInfo ParseType() {
    const TToken& T = Next();
    TTypeInfo Type;
    if (const auto* Word = TypeWord(T)) {
      Type.Kind = Word->second;
      Type.Name = T.Text;
    } else {
      const TSymbol Symbol = C.Lookup(T.Text);
      if (Symbol.Kind == TSymbol::TKind::Class) Type = ObjectType(*Symbol.Class);
      else if (Symbol.Kind == TSymbol::TKind::Type) Type = Symbol.Type;
      else Fail("Unknown type: '" + T.Text + "'", T.Pos);
    }
    AcceptSymbol("*");  // objects are references either way
    return Type;
  }

  // Type [*|&] Name (
  bool AtFunction() const override {
    // In "TFont *Make(" the type is at 0, "*" at 1, the name at 2 and "(" at 3. A type, a name and
    // "(" are read as a heading, so parentheses cannot give a variable its first value.
    if (!IsWord(Peek(), "void") && !TypeAt(0)) return false;
    size_t Ahead = 1;
    if (Peek(Ahead).IsSymbol("*") || Peek(Ahead).IsSymbol("&")) ++Ahead;
    return NameAt(Ahead) && Peek(Ahead + 1).IsSymbol("(");
  }

  // Type Name(Type A, Type &B, Type C = constant): & makes a var parameter.
  TRoutine& FunctionHeading() override {
    TTypeInfo Result;
    const bool Void = AcceptWord("void");
    if (!Void) Result = ParseType();
    AcceptSymbol("&");
    const TToken& Name = Identifier();
    ExpectSymbol("(");
    std::vector<TParam> Params;
    std::vector<TTypeInfo> Types;
    // Skips the void of "F(void)", so that the next test finds ")" and the parameter list stays
    // empty.
    if (IsWord(Peek(), "void") && Peek(1).IsSymbol(")")) Next();
    if (!AcceptSymbol(")")) {
      do {
        AcceptWord("const");
        if (!TypeAt(0)) Fail("Type expected" + Found(), Peek().Pos);
        TTypeInfo Type = ParseType();
        TParam Param;
        Param.ByRef = AcceptSymbol("&");
        const TToken& ParamName = Identifier();
        Param.Name = ParamName.Text;
        Param.TypeName = Type.Name;
        // An object parameter is passed as a Variant; its class is kept in Types, which must stay
        // index for index in step with Params.
        Param.Kind = Type.Kind == TTypeKind::Object ? TTypeKind::Variant : Type.Kind;
        // After a parameter with a default, the later ones need one too: "int A = 1, int B" fails
        // at B.
        if (AcceptSymbol("=")) {
          Param.HasDefault = true;
          Param.Default = ConstantValue();
        } else if (!Params.empty() && Params.back().HasDefault) {
          Fail("Default value required for parameter '" + Param.Name + "'", ParamName.Pos);
        }
        Params.push_back(std::move(Param));
        Types.push_back(std::move(Type));
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
    }
    return DeclareRoutine(Name.Text, Name.Pos, std::move(Params), std::move(Types), std::move(Result), !Void);
  }

  bool AtDeclaration() const override {
    // A class name followed by anything else, such as ".", is no declaration and goes on to
    // SimpleStatement as an expression.
    return IsWord(Peek(), "const") || (TypeAt(0) && (NameAt(1) || Peek(1).IsSymbol("*")));
  }

  // [const] Type [*]Name[[N]...] [= X], ...: a declaration inside a loop starts from the
  // type's first value at every pass, as C's automatic variables do.
  TStmtPtr Declaration() override {
    const TSourcePos Pos = Peek().Pos;
    const bool Constant = AcceptWord("const");
    const TTypeInfo Type = ParseType();
    auto List = std::make_unique<TBlockStmt>(Pos);
    do {
      // ParseType has taken the star before the first name; this one is for later names, as in
      // "TFont *A, *B".
      AcceptSymbol("*");
      const TToken& Name = Identifier();
      TTypeInfo VariableType = ArrayDimensions(Type);
      // Parsed before the name is declared, so an X inside its own initial value means an earlier
      // X.
      TExprPtr Init = AcceptSymbol("=") ? Expression() : nullptr;
      if (Constant) {
        DeclareConstant(Name, VariableType, std::move(Init));
        // In a do loop, continue goes to the condition, so the comma before the next constant is
        // still read.
        continue;
      }
      if (!Init && LoopDepth > 0 && VariableType.Kind != TTypeKind::Array)
        Init = std::make_unique<TConstantExpr>(Name.Pos, DefaultValue(VariableType));
      if (TStmtPtr S = DeclareWithInit(Name, VariableType, std::move(Init), false)) List->Statements.push_back(std::move(S));
    } while (AcceptSymbol(","));
    if (List->Statements.empty()) return nullptr;
    if (List->Statements.size() == 1) return std::move(List->Statements.front());
    return List;
  }

  // Name[N][M]: arrays indexed from 0.
  TTypeInfo ArrayDimensions(const TTypeInfo& Element) {
    std::vector<int64_t> Lengths;
    while (Peek().IsSymbol("[")) {
      const TSourcePos Pos = Next().Pos;
      const TValue Length = ConstantValue();
      if (!Length.IsInteger() || Length.Int() <= 0 || Length.Int() > MaxArrayLength) Fail("Invalid array bounds", Pos);
      Lengths.push_back(Length.Int());
      ExpectSymbol("]");
    }
    TTypeInfo Type = Element;
    // Built from the last length to the first: for A[2][3], an array of 3 elements comes first,
    // then an array of 2 of those.
    for (auto L = Lengths.rbegin(); L != Lengths.rend(); ++L) Type = ArrayType(0, *L, std::move(Type));
    return Type;
  }

  void DeclareConstant(const TToken& Name, const TTypeInfo& Type, TExprPtr Init) {
    const auto* Constant = dynamic_cast<const TConstantExpr*>(Init.get());
    // Init is null when "=" was left out; the cast then gives null too, and the error is placed at
    // the next token.
    if (Constant == nullptr) Fail("Constant expression expected", Init ? Init->Pos : Peek().Pos);
    TValue Value = Constant->Value;
    try {
      // Converts Value in place to the declared type. A failure is raised again through Fail, to
      // give it the position of the initial value.
      Coerce(Type, Value);
    } catch (const EScriptError& E) {
      Fail(E.Message(), Init->Pos);
    }
    TSymbol& Symbol = C.DeclareVariable(Name.Text, Type, Name.Pos, true);
    Symbol.Kind = TSymbol::TKind::Constant;
    Symbol.Value = std::move(Value);
  }

  // catch (Class [&]E), catch (E), catch (Class), catch (...), catch: in order, the first
  // whose class the exception is runs.
  void CatchClauses(TTryExceptStmt& Try) override {
    while (IsWord(Peek(), "catch")) {
      Next();
      TExceptHandler Handler;
      C.PushScope();
      if (AcceptSymbol("(")) {
        if (!AcceptSymbol("...")) {
          AcceptWord("const");
          // In "catch (E)" where E is no class, the token stays unread and becomes the variable
          // below, with Handler.Class null. In "catch (EFoo &E)" the class is taken here, then "&"
          // is skipped and E is declared.
          if (Peek().Kind == TTokenKind::Identifier) Handler.Class = C.Registry().FindClass(Peek().Text, true);
          if (Handler.Class != nullptr) Next();
          if (!AcceptSymbol("&")) AcceptSymbol("*");
          if (NameAt(0)) CatchVariable(Handler, Next());
          else if (Handler.Class == nullptr) Fail("Exception class expected" + Found(), Peek().Pos);
        }
        ExpectSymbol(")");
      }
      Handler.Body = Block();
      C.PopScope();
      Try.Handlers.push_back(std::move(Handler));
    }
  }

  bool Literal(const TToken& T, TValue& Value) const override {
    if (IsWord(T, "true") || IsWord(T, "false")) Value = TValue(IsWord(T, "true"));
    else if (IsWord(T, "NULL") || IsWord(T, "nullptr")) Value = TValue::Nil();
    else return false;
    return true;
  }

  // Used for "/" and "/=" alike, whatever the operands are.
  TBinaryOp DivideOp() const override { return TBinaryOp::Quotient; }
  bool BlockScopes() const override { return true; }

  TStmtPtr OwnStatement() override {
    const TSourcePos Pos = Peek().Pos;
    if (!AcceptWord("delete")) return nullptr;
    // The closing ";" is left to Statement, which calls EndStatement after an own statement.
    return std::make_unique<TFreeStmt>(Pos, Expression());
  }
};

}  // namespace

void CompileCppScript(TCompiler& Compiler, std::string_view Source) { TCppScriptParser(Compiler, Source).ParseProgram(); }

}  // namespace corvane::script
