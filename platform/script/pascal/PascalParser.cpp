#include "platform/script/pascal/PascalParser.h"

#include <array>

#include "platform/script/Library.h"
#include "platform/script/PascalLexer.h"

namespace corvane::script {

namespace {

constexpr int32_t PascalStringBase = 1;
constexpr int MaxNesting = 200;

constexpr std::array<std::string_view, 41> ReservedWords{
    "AND",  "ARRAY",   "AS",      "BEGIN",  "CASE",  "CLASS", "CONST", "CONSTRUCTOR", "DESTRUCTOR",
    "DIV",  "DO",      "DOWNTO",  "ELSE",   "END",   "EXCEPT", "FINALLY", "FOR",       "FUNCTION",
    "IF",   "IN",      "IS",      "MOD",    "NIL",   "NOT",   "OF",    "OR",          "PROCEDURE",
    "PROGRAM", "RAISE", "REPEAT", "SET",    "SHL",   "SHR",   "THEN",  "TO",          "TRY",
    "TYPE", "UNTIL",   "USES",    "VAR",    "WHILE"};

bool IsReserved(const TToken& T) {
  if (T.Kind != TTokenKind::Identifier) return false;
  if (T.Upper == "WITH" || T.Upper == "XOR") return true;
  for (const std::string_view Word : ReservedWords)
    if (T.Upper == Word) return true;
  return false;
}

bool IsCallNode(const TExpr& E) {
  return dynamic_cast<const TCallExpr*>(&E) != nullptr || dynamic_cast<const TNativeCallExpr*>(&E) != nullptr ||
         dynamic_cast<const TMemberExpr*>(&E) != nullptr || dynamic_cast<const TClassCallExpr*>(&E) != nullptr;
}

class TPascalParser {
public:
  TPascalParser(TCompiler& Compiler, std::string_view Source) : C(Compiler), Tokens(TokenizePascal(Source)) {
    const TRegistryEntry* Inc = GlobalUnit().Find("INC", false);
    const TRegistryEntry* Dec = GlobalUnit().Find("DEC", false);
    IncFunction = Inc != nullptr ? Inc->Function : nullptr;
    DecFunction = Dec != nullptr ? Dec->Function : nullptr;
  }

  void ParseProgram() {
    if (AcceptWord("PROGRAM")) {
      Identifier();
      ExpectSymbol(";");
    }
    if (Peek().IsWord("USES")) Fail("'uses' is not supported", Peek().Pos);
    Declarations();
    const TSourcePos MainPos = Peek().Pos;
    if (!Peek().IsWord("BEGIN")) Fail("'begin' expected", MainPos);
    C.Program().Main = Block();
    ExpectSymbol(".");
    for (const auto& Routine : C.Program().Routines)
      if (!Routine->Body) Fail("Unsatisfied forward declaration: '" + Routine->Name + "'", Routine->Pos);
  }

private:
  // ---- tokens ----
  const TToken& Peek(size_t Ahead = 0) const { return Tokens[std::min(At + Ahead, Tokens.size() - 1)]; }
  const TToken& Next() {
    const TToken& T = Tokens[At];
    if (At < Tokens.size() - 1) ++At;
    return T;
  }
  bool AcceptSymbol(std::string_view S) {
    if (!Peek().IsSymbol(S)) return false;
    Next();
    return true;
  }
  bool AcceptWord(std::string_view W) {
    if (!Peek().IsWord(W)) return false;
    Next();
    return true;
  }
  void ExpectSymbol(std::string_view S) {
    if (!AcceptSymbol(S)) Fail("'" + std::string(S) + "' expected" + Found(), Peek().Pos);
  }
  void ExpectWord(std::string_view W) {
    if (!AcceptWord(W)) Fail("'" + UpperCaseAscii(W) + "' expected" + Found(), Peek().Pos);
  }
  std::string Found() const {
    const TToken& T = Peek();
    switch (T.Kind) {
      case TTokenKind::End: return " but end of file found";
      case TTokenKind::Identifier: return " but identifier '" + T.Text + "' found";
      case TTokenKind::Symbol: return " but '" + T.Text + "' found";
      default: return " but constant found";
    }
  }
  const TToken& Identifier() {
    if (Peek().Kind != TTokenKind::Identifier || IsReserved(Peek())) Fail("Identifier expected" + Found(), Peek().Pos);
    return Next();
  }
  [[noreturn]] static void Fail(const std::string& Message, TSourcePos Pos) { TCompiler::Fail(Message, Pos); }

  struct TNest {
    explicit TNest(TPascalParser& P) : P(P) {
      if (++P.Nesting > MaxNesting) Fail("Nesting too deep", P.Peek().Pos);
    }
    ~TNest() { --P.Nesting; }
    TPascalParser& P;
  };

  // ---- declarations ----
  void Declarations() {
    for (;;) {
      const TToken& T = Peek();
      if (T.IsWord("VAR")) VarSection();
      else if (T.IsWord("CONST")) ConstSection();
      else if (T.IsWord("PROCEDURE") || T.IsWord("FUNCTION")) {
        if (C.CurrentRoutine() != nullptr) Fail("Nested routines are not supported", T.Pos);
        RoutineDeclaration();
      } else if (T.IsWord("TYPE")) Fail("Type declarations are not supported", T.Pos);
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
      const auto* Constant = dynamic_cast<const TConstantExpr*>(Value.get());
      if (Constant == nullptr) Fail("Constant expression expected", Pos);
      TValue V = Constant->Value;
      try {
        Coerce(Type, V);
      } catch (const EScriptError& E) {
        Fail(E.Message(), Pos);
      }
      TSymbol& Symbol = C.DeclareVariable(Name.Text, Type, Name.Pos, true);
      Symbol.Kind = TSymbol::TKind::Constant;
      Symbol.Value = std::move(V);
      ExpectSymbol(";");
    } while (Peek().Kind == TTokenKind::Identifier && !IsReserved(Peek()));
  }

  TTypeInfo ParseType() {
    const TSourcePos Pos = Peek().Pos;
    if (AcceptWord("ARRAY")) {
      std::vector<std::pair<int64_t, int64_t>> Ranges;
      if (AcceptSymbol("[")) {
        do {
          const int64_t Low = ConstInteger();
          ExpectSymbol("..");
          const int64_t High = ConstInteger();
          if (High < Low || High - Low >= (int64_t{1} << 20)) Fail("Invalid array bounds", Pos);
          Ranges.emplace_back(Low, High);
        } while (AcceptSymbol(","));
        ExpectSymbol("]");
      }
      ExpectWord("OF");
      TTypeInfo Element = ParseType();
      if (Ranges.empty()) return ArrayType(-0, -1, std::move(Element));
      for (auto R = Ranges.rbegin(); R != Ranges.rend(); ++R)
        Element = ArrayType(R->first, R->second - R->first + 1, std::move(Element));
      return Element;
    }
    if (AcceptWord("SET")) {
      ExpectWord("OF");
      ParseType();
      TTypeInfo Set;
      Set.Name = "set";
      return Set;
    }
    const TToken& Name = Identifier();
    return C.ResolveType(Name.Text, Name.Pos);
  }

  static TTypeInfo ArrayType(int64_t Low, int64_t Count, TTypeInfo Element) {
    TTypeInfo Type;
    Type.Kind = TTypeKind::Array;
    Type.Name = "array";
    Type.Low = Low;
    Type.Count = Count;
    Type.Element = std::make_shared<const TTypeInfo>(std::move(Element));
    return Type;
  }

  int64_t ConstInteger() {
    const TSourcePos Pos = Peek().Pos;
    TExprPtr Value = SimpleExpression();
    const auto* Constant = dynamic_cast<const TConstantExpr*>(Value.get());
    if (Constant == nullptr || !Constant->Value.IsInteger()) Fail("Constant integer expected", Pos);
    return Constant->Value.Int();
  }

  void RoutineDeclaration() {
    const TSourcePos Pos = Peek().Pos;
    const TSignature Heading = ParseHeading(Tokens, At);
    ExpectSymbol(";");
    TRoutine& Routine = C.DeclareRoutine(Heading.Name, Pos);
    Routine.Params = Heading.Params;
    Routine.ParamTypes.clear();
    for (const TParam& Param : Routine.Params) Routine.ParamTypes.push_back(C.ResolveType(Param.TypeName, Pos));
    const bool IsFunction = Heading.Kind == TRoutineKind::Function;
    Routine.ResultType = IsFunction ? C.ResolveType(Heading.ResultType, Pos) : TTypeInfo();
    // The result follows the parameters in the frame.
    Routine.ResultSlot = IsFunction ? static_cast<int32_t>(Routine.Params.size()) : -1;
    if (AcceptWord("FORWARD")) {
      ExpectSymbol(";");
      return;
    }
    C.EnterRoutine(Routine);
    Routine.SlotTypes.clear();
    for (size_t I = 0; I < Routine.Params.size(); ++I)
      C.DeclareVariable(Routine.Params[I].Name, Routine.ParamTypes[I], Pos);
    if (IsFunction) C.DeclareVariable("Result", Routine.ResultType, Pos);
    LocalInits.clear();
    Declarations();
    if (!Peek().IsWord("BEGIN")) Fail("'BEGIN' expected" + Found(), Peek().Pos);
    std::vector<TStmtPtr> Inits = std::move(LocalInits);
    TStmtPtr Body = Block();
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

  static bool EndsList(const TToken& T) {
    return T.Kind == TTokenKind::End || T.IsWord("END") || T.IsWord("UNTIL") || T.IsWord("EXCEPT") ||
           T.IsWord("FINALLY");
  }

  std::unique_ptr<TBlockStmt> StatementList(TSourcePos Pos) {
    auto List = std::make_unique<TBlockStmt>(Pos);
    for (;;) {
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
      if (!EndsList(Peek()) && !Peek().IsSymbol(";") && !Peek().IsWord("ELSE")) Value = Expression();
      return std::make_unique<TRaiseStmt>(Pos, std::move(Value));
    }
    if (T.IsWord("WITH")) return WithStatement();
    const bool Parenthesized = T.IsSymbol("(");  // (X as TClass).Method
    if (!Parenthesized && (T.Kind != TTokenKind::Identifier || IsReserved(T))) Fail("Statement expected" + Found(), Pos);
    if (!Parenthesized) {
      if (TStmtPtr Flow = FlowStatement()) return Flow;
      const TSymbol Symbol = C.Lookup(T.Text);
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
    if (!IsCallNode(*Target)) Fail("Statement expected, but expression found", Pos);
    return std::make_unique<TExprStmt>(Pos, std::move(Target));
  }

  static TStmtPtr MakeAssignment(TSourcePos Pos, TExprPtr Target, TExprPtr Value) {
    auto* Variable = dynamic_cast<TVariableExpr*>(Target.get());
    auto* Sum = dynamic_cast<TBinaryExpr*>(Value.get());
    if (Variable != nullptr && Sum != nullptr && Sum->Op == TBinaryOp::Add &&
        (Variable->Kind == TTypeKind::String || Variable->Kind == TTypeKind::Variant)) {
      const auto* Left = dynamic_cast<const TVariableExpr*>(Sum->Left.get());
      if (Left != nullptr && Left->Local == Variable->Local && Left->Slot == Variable->Slot) {
        Target.release();
        return std::make_unique<TAppendStmt>(Pos, std::unique_ptr<TVariableExpr>(Variable), std::move(Sum->Right));
      }
    }
    return std::make_unique<TAssignStmt>(Pos, std::move(Target), std::move(Value));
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
      if (Routine == nullptr || Routine->ResultSlot < 0) Fail("Exit with a value outside a function", T.Pos);
      TExprPtr Value = Expression();
      ExpectSymbol(")");
      auto Result = std::make_unique<TVariableExpr>(T.Pos, true, Routine->ResultSlot, Routine->ResultType.Kind);
      return std::make_unique<TFlowStmt>(T.Pos, TFlow::Exit, std::move(Value), std::move(Result));
    }
    if (LoopDepth == 0) Fail(T.Upper + " outside of a loop", T.Pos);
    return std::make_unique<TFlowStmt>(T.Pos, T.Upper == "BREAK" ? TFlow::Break : TFlow::Continue);
  }

  TStmtPtr IncrementStatement(bool Negate) {
    const TSourcePos Pos = Next().Pos;
    ExpectSymbol("(");
    TExprPtr Target = Designator();
    if (!Target->IsAssignable()) Fail("Variable required", Pos);
    TExprPtr Delta;
    if (AcceptSymbol(",")) Delta = Expression();
    ExpectSymbol(")");
    return std::make_unique<TIncrementStmt>(Pos, std::move(Target), std::move(Delta), Negate);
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
    if (AcceptWord("ELSE")) Else = Statement();
    return std::make_unique<TIfStmt>(Pos, std::move(Condition), std::move(Then), std::move(Else));
  }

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
    if (!Peek().IsWord("ON")) {
      TExceptHandler All;
      All.Body = StatementList(Peek().Pos);
      Try->Handlers.push_back(std::move(All));
    } else {
      while (AcceptWord("ON")) {
        TExceptHandler Handler;
        const TToken* Name = &Identifier();
        const TToken* VariableName = nullptr;
        if (AcceptSymbol(":")) {
          VariableName = Name;
          Name = &Identifier();
        }
        Handler.Class = C.Registry().FindClass(Name->Text, C.CaseSensitive());
        if (Handler.Class == nullptr) Fail("Exception class expected: '" + Name->Text + "'", Name->Pos);
        ExpectWord("DO");
        C.PushScope();
        if (VariableName != nullptr) {
          TTypeInfo Type;
          Type.Kind = TTypeKind::Object;
          Type.Class = Handler.Class;
          Type.Name = Handler.Class->Name();
          Handler.Variable = C.VariableNode(C.DeclareVariable(VariableName->Text, Type, VariableName->Pos), VariableName->Pos);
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

  TStmtPtr WithStatement() {
    const TSourcePos Pos = Next().Pos;
    auto Block = std::make_unique<TBlockStmt>(Pos);
    size_t Opened = 0;
    do {
      const TSourcePos At = Peek().Pos;
      TExprPtr Object = Expression();
      const TScriptClass* Class = C.StaticClass(*Object);
      if (Class == nullptr) Fail("'with' needs an object of a known class", At);
      TTypeInfo Type;
      Type.Kind = TTypeKind::Object;
      Type.Class = Class;
      Type.Name = Class->Name();
      std::unique_ptr<TVariableExpr> Hidden = C.HiddenVariable(Type, At);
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
  static TExprPtr Fold(TExprPtr Node) {
    const auto Constant = [](const TExprPtr& E) { return dynamic_cast<const TConstantExpr*>(E.get()); };
    try {
      if (auto* B = dynamic_cast<TBinaryExpr*>(Node.get()); B != nullptr && Constant(B->Left) && Constant(B->Right))
        return std::make_unique<TConstantExpr>(B->Pos, BinaryOperation(B->Op, Constant(B->Left)->Value, Constant(B->Right)->Value));
      if (auto* U = dynamic_cast<TUnaryExpr*>(Node.get()); U != nullptr && Constant(U->Operand))
        return std::make_unique<TConstantExpr>(U->Pos, UnaryOperation(U->Op, Constant(U->Operand)->Value));
    } catch (const EScriptError&) {
      // left for the run, which reports it where it happens
    }
    return Node;
  }

  TExprPtr Expression() {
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
        Left = FoldLogical(std::make_unique<TLogicalExpr>(Pos, false, std::move(Left), Term()));
      } else {
        return Left;
      }
    }
  }

  static TExprPtr FoldLogical(std::unique_ptr<TLogicalExpr> Node) {
    const auto* L = dynamic_cast<const TConstantExpr*>(Node->Left.get());
    const auto* R = dynamic_cast<const TConstantExpr*>(Node->Right.get());
    if (L == nullptr || R == nullptr) return Node;
    try {
      return std::make_unique<TConstantExpr>(
          Node->Pos, BinaryOperation(Node->IsAnd ? TBinaryOp::And : TBinaryOp::Or, L->Value, R->Value));
    } catch (const EScriptError&) {
      return Node;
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

  TExprPtr Factor() {
    TNest Nest(*this);
    const TToken& T = Peek();
    const TSourcePos Pos = T.Pos;
    switch (T.Kind) {
      case TTokenKind::Integer: Next(); return std::make_unique<TConstantExpr>(Pos, TValue(T.IntValue));
      case TTokenKind::Float: Next(); return std::make_unique<TConstantExpr>(Pos, TValue(T.FloatValue));
      case TTokenKind::String: Next(); return Postfix(std::make_unique<TConstantExpr>(Pos, TValue(T.Text)));
      case TTokenKind::End: Fail("Expression expected but end of file found", Pos);
      default: break;
    }
    if (AcceptSymbol("(")) {
      TExprPtr Inner = Expression();
      ExpectSymbol(")");
      return Postfix(std::move(Inner));
    }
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

  TExprList Arguments(std::string_view Close) {
    TExprList Args;
    if (AcceptSymbol(Close)) return Args;
    do Args.push_back(Expression());
    while (AcceptSymbol(","));
    ExpectSymbol(Close);
    return Args;
  }

  // Checks a call's argument count and that var parameters get variables.
  void CheckArguments(const std::vector<TParam>& Params, size_t Required, const TExprList& Args,
                      const std::string& Name, TSourcePos Pos) {
    if (Args.size() < Required) Fail("Not enough actual parameters for " + Name, Pos);
    if (Args.size() > Params.size()) Fail("Too many actual parameters for " + Name, Pos);
    for (size_t I = 0; I < Args.size(); ++I)
      if (Params[I].ByRef && !Args[I]->IsAssignable()) Fail("Variable required", Args[I]->Pos);
  }

  TExprPtr Designator() {
    const TToken& Name = Identifier();
    const TSourcePos Pos = Name.Pos;
    const TSymbol Symbol = C.Lookup(Name.Text);
    switch (Symbol.Kind) {
      case TSymbol::TKind::None: Fail("Undeclared identifier: '" + Name.Text + "'", Pos);
      case TSymbol::TKind::Variable: return Postfix(C.VariableNode(Symbol, Pos));
      case TSymbol::TKind::Constant: return Postfix(std::make_unique<TConstantExpr>(Pos, Symbol.Value));
      case TSymbol::TKind::Routine: {
        TRoutine& Routine = *Symbol.Routine;
        if (&Routine == C.CurrentRoutine() && Routine.ResultSlot >= 0 && !Peek().IsSymbol("("))
          return Postfix(std::make_unique<TVariableExpr>(Pos, true, Routine.ResultSlot, Routine.ResultType.Kind));
        TExprList Args = AcceptSymbol("(") ? Arguments(")") : TExprList();
        CheckArguments(Routine.Params, Routine.RequiredCount(), Args, Routine.Name, Pos);
        return Postfix(std::make_unique<TCallExpr>(Pos, Routine, std::move(Args)));
      }
      case TSymbol::TKind::Function: {
        const TScriptFunction& Function = *Symbol.Function;
        TExprList Args = AcceptSymbol("(") ? Arguments(")") : TExprList();
        CheckArguments(Function.Signature.Params, Function.Signature.RequiredCount(), Args, Function.Signature.Name, Pos);
        return Postfix(std::make_unique<TNativeCallExpr>(Pos, Function, std::move(Args)));
      }
      case TSymbol::TKind::Class:
        if (AcceptSymbol(".")) {
          const TToken& Member = Identifier();
          const TScriptMethod* Method = Symbol.Class->FindMethod(Member.Upper);
          if (Method == nullptr || Method->Signature.Kind != TRoutineKind::Constructor)
            Fail("Constructor expected: '" + Symbol.Class->Name() + "." + Member.Text + "'", Member.Pos);
          TExprList Args = AcceptSymbol("(") ? Arguments(")") : TExprList();
          return Postfix(std::make_unique<TClassCallExpr>(Pos, *Symbol.Class, *Method, std::move(Args)));
        }
        [[fallthrough]];
      case TSymbol::TKind::Type: {
        ExpectSymbol("(");
        TExprPtr Operand = Expression();
        ExpectSymbol(")");
        return Postfix(std::make_unique<TCastExpr>(Pos, Symbol.Type, std::move(Operand)));
      }
      case TSymbol::TKind::WithMember: {
        auto Object = std::make_unique<TVariableExpr>(Pos, Symbol.WithLocal, Symbol.WithSlot, TTypeKind::Object);
        return Postfix(Member(Pos, std::move(Object), Name.Text));
      }
    }
    Fail("Expression expected", Pos);
  }

  // Name, Name(Args) or Name[Indexes] on an object.
  TExprPtr Member(TSourcePos Pos, TExprPtr Object, const std::string& Name) {
    TExprList Args;
    bool Bracketed = false;
    if (AcceptSymbol("(")) {
      Args = Arguments(")");
    } else if (AcceptSymbol("[")) {
      Args = Arguments("]");
      if (Args.empty()) Fail("Index expected", Pos);
      Bracketed = true;
    }
    return std::make_unique<TMemberExpr>(Pos, std::move(Object), Name, C.CaseSensitive(), std::move(Args), Bracketed,
                                         PascalStringBase);
  }

  TExprPtr Postfix(TExprPtr E) {
    for (;;) {
      const TSourcePos Pos = Peek().Pos;
      if (AcceptSymbol(".")) {
        if (Peek().Kind != TTokenKind::Identifier) Fail("Identifier expected" + Found(), Peek().Pos);
        const std::string Name = Next().Text;
        E = Member(Pos, std::move(E), Name);
      } else if (AcceptSymbol("[")) {
        TExprList Indexes = Arguments("]");
        if (Indexes.empty()) Fail("Index expected", Pos);
        E = std::make_unique<TIndexExpr>(Pos, std::move(E), std::move(Indexes), PascalStringBase);
      } else {
        return E;
      }
    }
  }

  TCompiler& C;
  std::vector<TToken> Tokens;
  size_t At = 0;
  int Nesting = 0;
  int LoopDepth = 0;
  std::vector<TStmtPtr> LocalInits;
  const TScriptFunction* IncFunction = nullptr;
  const TScriptFunction* DecFunction = nullptr;
};

}  // namespace

void CompilePascal(TCompiler& Compiler, std::string_view Source) { TPascalParser(Compiler, Source).ParseProgram(); }

}  // namespace corvane::script
