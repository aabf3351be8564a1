/*
 * Turns the token list of a brace language into the compiler's tree by recursive descent,
 * resolving names as it goes. ParseProgram calls Unit, which compiles the includes, lets Hoist
 * declare the functions, then reads the same tokens again to build the function bodies and the
 * main block. Statements call Expression, which goes through Conditional, Logical and Binary to
 * Unary and Primary, from loosest to tightest. Language differences are asked through virtual
 * methods. Scopes in C, LoopDepth and BreakDepth follow the nesting of the text.
 */
#include "platform/script/cfamily/CFamilyParser.h"

#include <array>
#include <utility>

namespace corvane::script {

namespace {

// Rows of Levels with fewer than four operators end in entries with an empty Symbol, which Binary
// skips.
struct TOperator {
  std::string_view Symbol;
  TBinaryOp Op;
};

// The binary operators from the loosest to the tightest level ("/" is the language's).
constexpr std::array<std::array<TOperator, 4>, 8> Levels{{
    {{{"|", TBinaryOp::Or}}},
    {{{"^", TBinaryOp::Xor}}},
    {{{"&", TBinaryOp::And}}},
    {{{"==", TBinaryOp::Equal}, {"!=", TBinaryOp::NotEqual}, {"===", TBinaryOp::StrictEqual}, {"!==", TBinaryOp::StrictNotEqual}}},
    {{{"<", TBinaryOp::Less}, {"<=", TBinaryOp::LessEqual}, {">", TBinaryOp::Greater}, {">=", TBinaryOp::GreaterEqual}}},
    {{{"<<", TBinaryOp::Shl}, {">>", TBinaryOp::Shr}}},
    {{{"+", TBinaryOp::AddOrConcat}, {"-", TBinaryOp::Subtract}}},
    {{{"*", TBinaryOp::Multiply}, {"/", TBinaryOp::Divide}, {"%", TBinaryOp::Remainder}}},
}};
// Row of "<" in Levels, counted from 0: "|" is 0, "==" is 3. It must change when a row is inserted
// above, since Binary asks for RelationalWord here.
constexpr size_t RelationalLevel = 4;

// Divide stands for "/=" in every language; SimpleStatement swaps it for DivideOp().
constexpr std::array<TOperator, 10> CompoundAssignments{{
    {"+=", TBinaryOp::AddOrConcat}, {"-=", TBinaryOp::Subtract}, {"*=", TBinaryOp::Multiply}, {"/=", TBinaryOp::Divide},
    {"%=", TBinaryOp::Remainder}, {"&=", TBinaryOp::And}, {"|=", TBinaryOp::Or}, {"^=", TBinaryOp::Xor},
    {"<<=", TBinaryOp::Shl}, {">>=", TBinaryOp::Shr},
}};

// Tells whether the node's result is a Boolean already. Bitwise operators count as not Boolean,
// which costs no more than an extra Truth node.
bool YieldsBoolean(const TExpr& E) {
  if (const auto* B = dynamic_cast<const TBinaryExpr*>(&E)) {
    switch (B->Op) {
      case TBinaryOp::Equal:
      case TBinaryOp::NotEqual:
      case TBinaryOp::StrictEqual:
      case TBinaryOp::StrictNotEqual:
      case TBinaryOp::Less:
      case TBinaryOp::LessEqual:
      case TBinaryOp::Greater:
      case TBinaryOp::GreaterEqual: return true;
      default: return false;
    }
  }
  if (const auto* L = dynamic_cast<const TLogicalExpr*>(&E)) return L->Truthy;
  if (const auto* U = dynamic_cast<const TUnaryExpr*>(&E)) return U->Op == TUnaryOp::LogicalNot || U->Op == TUnaryOp::Truth;
  if (const auto* K = dynamic_cast<const TConstantExpr*>(&E)) return K->Value.IsBoolean();
  return dynamic_cast<const TIsExpr*>(&E) != nullptr;
}

}  // namespace

TExprPtr TruthOf(TExprPtr Condition) {
  if (YieldsBoolean(*Condition)) return Condition;
  const TSourcePos Pos = Condition->Pos;
  return std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Truth, std::move(Condition));
}

TCFamilyParser::TCFamilyParser(TCompiler& Compiler, std::string_view Source, const TLexerRules& Rules, int32_t File)
    : TParser(Compiler, Tokenize(Source, Rules, File), 0) {}

void TCFamilyParser::ParseProgram() {
  C.Program().Main = Unit();
  // Waits until the whole unit is parsed, because a prototype may come long before its body.
  CheckRoutinesDefined();
}

std::unique_ptr<TBlockStmt> TCFamilyParser::Unit() {
  auto Main = std::make_unique<TBlockStmt>(Peek().Pos);
  while (AtInclude()) {
    for (const TToken* Name : IncludeDirective()) {
      const auto Compile = [this](std::string_view Text, int32_t File) { return IncludedUnit(Text, File); };
      if (TStmtPtr Part = IncludeFile(*Name, Compile)) Main->Statements.push_back(std::move(Part));
    }
  }
  Hoist();
  while (Peek().Kind != TTokenKind::End) {
    if (AtFunction()) FunctionDefinition();
    else if (TStmtPtr S = Statement()) Main->Statements.push_back(std::move(S));
  }
  return Main;
}

// Declares the functions (and what the language hoists besides) before the text is compiled,
// so that calls may come before definitions. A heading that does not parse is left for the
// second pass to report in its place.
void TCFamilyParser::Hoist() {
  int Depth = 0;
  size_t I = At;
  while (Tokens[I].Kind != TTokenKind::End) {
    // 0 means that no heading was parsed; a heading takes tokens, so At is above 0 after one.
    size_t BodyAt = 0;
    if (Depth == 0) {
      LookAhead(I, [&] {
        if (!AtFunction()) return;
        try {
          FunctionHeading();
          BodyAt = At;
        } catch (const EScriptCompileError&) {
        }
      });
    }
    // The body is jumped over whole, so nothing in it is hoisted as a top-level name. A prototype
    // stops at ";" and the scan goes on token by token.
    if (BodyAt != 0 && Tokens[BodyAt].IsSymbol("{")) {
      I = AfterBraces(BodyAt);
      continue;
    }
    if (Tokens[I].IsSymbol("{")) ++Depth;
    else if (Tokens[I].IsSymbol("}")) --Depth;
    // Runs also for tokens inside the braces of plain blocks, and Depth is not passed on, so an
    // override sees those too.
    HoistDeclaration(I);
    ++I;
  }
}

// For "{ { } }" at indexes 0 to 3 the depth goes 1, 2, 1, 0 and the result is 4. Unclosed braces
// give the index of the last token, which has to be End so that Hoist's loop stops.
size_t TCFamilyParser::AfterBraces(size_t Open) const {
  int Depth = 0;
  for (size_t I = Open; Tokens[I].Kind != TTokenKind::End; ++I) {
    if (Tokens[I].IsSymbol("{")) ++Depth;
    else if (Tokens[I].IsSymbol("}") && --Depth == 0) return I + 1;
  }
  return Tokens.size() - 1;
}

void TCFamilyParser::FunctionDefinition() {
  const TSourcePos Pos = Peek().Pos;
  // Hoist has normally read this heading already, so DeclareRoutine must accept the same routine
  // twice. An error that Hoist swallowed is raised now.
  TRoutine& Routine = FunctionHeading();
  if (AcceptSymbol(";")) return;  // a prototype
  if (!Peek().IsSymbol("{")) Fail("'{' expected" + Found(), Peek().Pos);
  OpenRoutine(Routine, Pos, "");
  Routine.Body = Block();
  C.LeaveRoutine();
}

std::unique_ptr<TBlockStmt> TCFamilyParser::Block() {
  const TSourcePos Pos = Peek().Pos;
  ExpectSymbol("{");
  if (BlockScopes()) C.PushScope();
  auto List = std::make_unique<TBlockStmt>(Pos);
  while (!AcceptSymbol("}")) {
    if (Peek().Kind == TTokenKind::End) Fail("'}' expected" + Found(), Peek().Pos);
    if (TStmtPtr S = Statement()) List->Statements.push_back(std::move(S));
  }
  if (BlockScopes()) C.PopScope();
  return List;
}

TStmtPtr TCFamilyParser::Statement() {
  TNest Nest(*this);
  const TToken& T = Peek();
  const TSourcePos Pos = T.Pos;
  // An empty statement is null, and callers have to expect that: blocks drop it, while if and the
  // loops pass it on.
  if (AcceptSymbol(";")) return nullptr;
  if (T.IsSymbol("{")) return Block();
  if (IsWord(T, "if")) return IfStatement();
  if (IsWord(T, "while")) return WhileStatement();
  if (IsWord(T, "do")) return DoStatement();
  if (IsWord(T, "for")) return ForStatement();
  if (IsWord(T, "switch")) return SwitchStatement();
  if (IsWord(T, "break")) return FlowStatement(TFlow::Break);
  if (IsWord(T, "continue")) return FlowStatement(TFlow::Continue);
  if (IsWord(T, "return")) return ReturnStatement();
  if (IsWord(T, "try")) return TryStatement();
  if (IsWord(T, "throw")) {
    Next();
    TExprPtr Value;
    if (!Peek().IsSymbol(";")) Value = Expression();
    EndStatement();
    return std::make_unique<TRaiseStmt>(Pos, std::move(Value));
  }
  if (AtFunction()) Fail("Nested functions are not supported", Pos);
  if (AtInclude()) IncludeNotFirst(Pos);
  TStmtPtr S = OwnStatement();
  if (!S) S = AtDeclaration() ? Declaration() : SimpleStatement();
  EndStatement();
  return S;
}

// Expression stops before "=" and "+=", since no expression level reads them. Assignment is
// therefore a statement, and A = B cannot stand inside a condition.
TStmtPtr TCFamilyParser::SimpleStatement() {
  const TSourcePos Pos = Peek().Pos;
  if (Peek().IsSymbol("++") || Peek().IsSymbol("--")) {
    const bool Decrement = Next().Text == "--";
    TExprPtr Target = Unary();
    if (!Target->IsAssignable()) Fail("Variable required", Pos);
    return MakeCompoundAssignment(Pos, std::move(Target), Decrement ? TBinaryOp::Subtract : TBinaryOp::Add, nullptr);
  }
  TExprPtr Target = Expression();
  // X++ arrives from Unary as an increment expression, its target already checked; the target is
  // taken out, because a statement does not use the old value.
  if (auto* Step = dynamic_cast<TIncrementExpr*>(Target.get())) {
    return MakeCompoundAssignment(Pos, std::move(Step->Target), Step->Decrement ? TBinaryOp::Subtract : TBinaryOp::Add,
                                  nullptr);
  }
  if (AcceptSymbol("=")) {
    if (!Target->IsAssignable()) Fail("Left side cannot be assigned to", Pos);
    return MakeAssignment(Pos, std::move(Target), Expression());
  }
  for (const TOperator& Compound : CompoundAssignments) {
    if (!AcceptSymbol(Compound.Symbol)) continue;
    if (!Target->IsAssignable()) Fail("Left side cannot be assigned to", Pos);
    const TBinaryOp Op = Compound.Op == TBinaryOp::Divide ? DivideOp() : Compound.Op;
    return MakeCompoundAssignment(Pos, std::move(Target), Op, Expression());
  }
  if (!IsCallNode(*Target)) Fail("Statement expected, but expression found", Pos);
  return std::make_unique<TExprStmt>(Pos, std::move(Target));
}

TExprPtr TCFamilyParser::Condition() {
  ExpectSymbol("(");
  TExprPtr Result = TruthOf(Expression());
  ExpectSymbol(")");
  return Result;
}

// The body of a switch inside one loop is parsed with LoopDepth 1 and BreakDepth 2. In a switch
// outside loops they are 0 and 1, so break is accepted and continue refused.
TStmtPtr TCFamilyParser::LoopBody() {
  ++LoopDepth;
  ++BreakDepth;
  TStmtPtr Body = Statement();
  --LoopDepth;
  --BreakDepth;
  return Body;
}

TStmtPtr TCFamilyParser::IfStatement() {
  const TSourcePos Pos = Next().Pos;
  TExprPtr Test = Condition();
  TStmtPtr Then = Statement();
  TStmtPtr Else;
  // The nearest if takes the else: in "if (A) if (B) F(); else G();" the inner call reads it
  // first.
  if (AcceptWord("else")) Else = Statement();
  return std::make_unique<TIfStmt>(Pos, std::move(Test), std::move(Then), std::move(Else));
}

TStmtPtr TCFamilyParser::WhileStatement() {
  const TSourcePos Pos = Next().Pos;
  TExprPtr Test = Condition();
  return std::make_unique<TLoopStmt>(Pos, std::move(Test), LoopBody(), false, true);
}

TStmtPtr TCFamilyParser::DoStatement() {
  const TSourcePos Pos = Next().Pos;
  TStmtPtr Body = LoopBody();
  ExpectWord("while");
  TExprPtr Test = Condition();
  EndStatement();
  return std::make_unique<TLoopStmt>(Pos, std::move(Test), std::move(Body), true, true);
}

TStmtPtr TCFamilyParser::ForStatement() {
  const TSourcePos Pos = Next().Pos;
  ExpectSymbol("(");
  // ForInLoop is asked with the cursor after "(". When it gives null, the cursor must still be
  // there, as the ordinary loop is read from that place.
  if (TStmtPtr Loop = ForInLoop(Pos)) return Loop;
  // One scope around the whole loop keeps the names of Init visible to the test, the step and the
  // body.
  if (BlockScopes()) C.PushScope();
  TStmtPtr Init;
  if (!Peek().IsSymbol(";")) Init = AtDeclaration() ? Declaration() : SimpleStatement();
  ExpectSymbol(";");
  // Stays null in for (;;), without a call of TruthOf, which dereferences its argument.
  TExprPtr Test;
  if (!Peek().IsSymbol(";")) Test = TruthOf(Expression());
  ExpectSymbol(";");
  TStmtPtr Step;
  if (!Peek().IsSymbol(")")) {
    // "I++, J--" gives a block of two statements, while a lone "I++" is unwrapped from its block.
    auto Steps = std::make_unique<TBlockStmt>(Peek().Pos);
    do Steps->Statements.push_back(SimpleStatement());
    while (AcceptSymbol(","));
    Step = Steps->Statements.size() == 1 ? std::move(Steps->Statements.front()) : std::move(Steps);
  }
  ExpectSymbol(")");
  TStmtPtr Body = LoopBody();
  if (BlockScopes()) C.PopScope();
  return std::make_unique<TGeneralForStmt>(Pos, std::move(Init), std::move(Test), std::move(Step), std::move(Body));
}

TStmtPtr TCFamilyParser::SwitchStatement() {
  const TSourcePos Pos = Next().Pos;
  ExpectSymbol("(");
  auto Switch = std::make_unique<TCaseStmt>(Pos, Expression(), true);
  ExpectSymbol(")");
  ExpectSymbol("{");
  if (BlockScopes()) C.PushScope();
  ++BreakDepth;
  bool HasDefault = false;
  // Points to the block that the latest branch owns. It stays valid when Branches grows, because
  // moving a branch moves the owner, not the block.
  TBlockStmt* Current = nullptr;
  while (!AcceptSymbol("}")) {
    const TToken& T = Peek();
    if (IsWord(T, "case") || IsWord(T, "default")) {
      Next();
      TCaseBranch Branch;
      if (IsWord(T, "case")) {
        // "case 1, 2:" makes one branch with two labels; "case 1: case 2:" makes two branches, the
        // first with an empty body to fall through.
        do {
          TSetElement Label;
          Label.Low = Expression();
          Branch.Labels.push_back(std::move(Label));
        } while (AcceptSymbol(","));
      } else if (std::exchange(HasDefault, true)) {
        // std::exchange gives the old value, so the first default passes and the second ends here.
        Fail("Multiple default labels in one switch", T.Pos);
      }
      ExpectSymbol(":");
      auto Body = std::make_unique<TBlockStmt>(Peek().Pos);
      Current = Body.get();
      Branch.Body = std::move(Body);
      Switch->Branches.push_back(std::move(Branch));
      continue;
    }
    if (T.Kind == TTokenKind::End) Fail("'}' expected" + Found(), T.Pos);
    if (Current == nullptr) Fail("'case' expected" + Found(), T.Pos);
    if (TStmtPtr S = Statement()) Current->Statements.push_back(std::move(S));
  }
  --BreakDepth;
  if (BlockScopes()) C.PopScope();
  return Switch;
}

TStmtPtr TCFamilyParser::FlowStatement(TFlow Flow) {
  const TToken& T = Next();
  if (Flow == TFlow::Break && BreakDepth == 0) Fail("break outside of a loop or switch", T.Pos);
  if (Flow == TFlow::Continue && LoopDepth == 0) Fail("continue outside of a loop", T.Pos);
  EndStatement();
  return std::make_unique<TFlowStmt>(T.Pos, Flow);
}

std::unique_ptr<TVariableExpr> TCFamilyParser::ResultNode(TSourcePos Pos) const {
  const TRoutine* Routine = C.CurrentRoutine();
  if (Routine == nullptr || Routine->ResultSlot < 0) return nullptr;
  return std::make_unique<TVariableExpr>(Pos, true, Routine->ResultSlot, Routine->ResultType.Kind);
}

TStmtPtr TCFamilyParser::ReturnStatement() {
  const TSourcePos Pos = Next().Pos;
  const bool Ends = Peek().IsSymbol(";") || Peek().IsSymbol("}") || Peek().Kind == TTokenKind::End ||
                    Peek().Pos.Line > Tokens[At - 1].Pos.Line;
  TExprPtr Value;
  std::unique_ptr<TVariableExpr> Result;
  if (!Ends) {
    Result = ResultNode(Pos);
    if (!Result) Fail("A value cannot be returned here", Peek().Pos);
    Value = Expression();
  }
  EndStatement();
  return std::make_unique<TFlowStmt>(Pos, TFlow::Exit, std::move(Value), std::move(Result));
}

TStmtPtr TCFamilyParser::TryStatement() {
  const TSourcePos Pos = Next().Pos;
  TStmtPtr Body = Block();
  if (IsWord(Peek(), "catch")) {
    auto Try = std::make_unique<TTryExceptStmt>(Pos, std::move(Body));
    CatchClauses(*Try);
    // With both catch and finally, this node becomes the body of the try-finally node, so finally
    // covers the handlers too.
    Body = std::move(Try);
  }
  if (AcceptWord("finally")) return std::make_unique<TTryFinallyStmt>(Pos, std::move(Body), Block());
  if (dynamic_cast<const TTryExceptStmt*>(Body.get()) == nullptr) Fail("'catch' or 'finally' expected" + Found(), Peek().Pos);
  return Body;
}

// The caller must have pushed the handler's scope, as the variable goes into the current one.
// Without a class the variable gets the type of Exception, or a default TTypeInfo if that is not
// registered.
void TCFamilyParser::CatchVariable(TExceptHandler& Handler, const TToken& Name) {
  const TScriptClass* Class = Handler.Class != nullptr ? Handler.Class : C.Registry().FindClass("Exception");
  const TTypeInfo Type = Class != nullptr ? ObjectType(*Class) : TTypeInfo();
  Handler.Variable = C.VariableNode(C.DeclareVariable(Name.Text, Type, Name.Pos), Name.Pos);
}

// Depends on Fold having reduced the expression: -1 counts only if its unary node became a
// constant. A ?: is not folded, so it is refused even between constants.
TValue TCFamilyParser::ConstantValue() {
  const TSourcePos Pos = Peek().Pos;
  const TExprPtr Value = Conditional();
  const auto* Constant = dynamic_cast<const TConstantExpr*>(Value.get());
  if (Constant == nullptr) Fail("Constant expression expected", Pos);
  return Constant->Value;
}

TStmtPtr TCFamilyParser::DeclareWithInit(const TToken& Name, const TTypeInfo& Type, TExprPtr Init, bool Reuse) {
  TSymbol Symbol = C.Lookup(Name.Text);
  // In a function, a global X has Local false while a routine is current, so even with Reuse a new
  // local X is declared. At the top level the same global is found again.
  const bool InFrame = Symbol.Kind == TSymbol::TKind::Variable && !Symbol.ReadOnly &&
                       Symbol.Local == (C.CurrentRoutine() != nullptr);
  if (!(Reuse && InFrame)) Symbol = C.DeclareVariable(Name.Text, Type, Name.Pos);
  if (!Init) return nullptr;
  return MakeAssignment(Name.Pos, C.VariableNode(Symbol, Name.Pos), std::move(Init));
}

// ---- expressions ----

TExprPtr TCFamilyParser::Expression() {
  TNest Nest(*this);
  return Conditional();
}

TExprPtr TCFamilyParser::Conditional() {
  TExprPtr Test = Logical(false);
  const TSourcePos Pos = Peek().Pos;
  if (!AcceptSymbol("?")) return Test;
  TExprPtr Then = Expression();
  ExpectSymbol(":");
  TExprPtr Else = Expression();  // ?: nests to the right; Expression bounds how deep
  return std::make_unique<TConditionalExpr>(Pos, TruthOf(std::move(Test)), std::move(Then), std::move(Else));
}

// Serves both levels: "||" reads its operands with Logical(true), which reads its own with
// Binary(0). A || B && C therefore becomes A || (B && C).
TExprPtr TCFamilyParser::Logical(bool IsAnd) {
  TExprPtr Left = IsAnd ? Binary(0) : Logical(true);
  for (;;) {
    const TSourcePos Pos = Peek().Pos;
    if (!AcceptSymbol(IsAnd ? "&&" : "||")) return Left;
    TExprPtr Right = IsAnd ? Binary(0) : Logical(true);
    Left = FoldLogical(std::make_unique<TLogicalExpr>(Pos, IsAnd, std::move(Left), std::move(Right), true));
  }
}

// Operands are read one level tighter: for 2 + 3 * 4, level 6 gets 3 * 4 from Binary(7) as its
// right side. The loop groups to the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
TExprPtr TCFamilyParser::Binary(size_t Level) {
  if (Level == Levels.size()) return Unary();
  TExprPtr Left = Binary(Level + 1);
  for (;;) {
    const TSourcePos Pos = Peek().Pos;
    // RelationalWord may replace Left with a new node. It must take tokens whenever it returns
    // true, or this loop would not end.
    if (Level == RelationalLevel && RelationalWord(Left)) continue;
    const TOperator* Found = nullptr;
    for (const TOperator& Candidate : Levels[Level])
      if (!Candidate.Symbol.empty() && Peek().IsSymbol(Candidate.Symbol)) Found = &Candidate;
    if (Found == nullptr) return Left;
    Next();
    const TBinaryOp Op = Found->Op == TBinaryOp::Divide ? DivideOp() : Found->Op;
    Left = Fold(std::make_unique<TBinaryExpr>(Pos, Op, std::move(Left), Binary(Level + 1)));
  }
}

// Prefix operators call Unary again and so apply from right to left; -X++ is -(X++), because the
// postfix step is read straight after Primary.
TExprPtr TCFamilyParser::Unary() {
  TNest Nest(*this);
  const TSourcePos Pos = Peek().Pos;
  if (AcceptSymbol("!")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::LogicalNot, Unary()));
  if (AcceptSymbol("~")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Not, Unary()));
  if (AcceptSymbol("-")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Negate, Unary()));
  if (AcceptSymbol("+")) return Fold(std::make_unique<TUnaryExpr>(Pos, TUnaryOp::Plus, Unary()));
  if (Peek().IsSymbol("++") || Peek().IsSymbol("--")) {
    const bool Decrement = Next().Text == "--";
    TExprPtr Target = Unary();
    if (!Target->IsAssignable()) Fail("Variable required", Pos);
    return std::make_unique<TIncrementExpr>(Pos, std::move(Target), Decrement, false);
  }
  TExprPtr Operand = Primary();
  const TSourcePos After = Peek().Pos;
  if (Peek().IsSymbol("++") || Peek().IsSymbol("--")) {
    if (!Operand->IsAssignable()) Fail("Variable required", After);
    const bool Decrement = Next().Text == "--";
    return std::make_unique<TIncrementExpr>(After, std::move(Operand), Decrement, true);
  }
  return Operand;
}

TExprPtr TCFamilyParser::Primary() {
  const TToken& T = Peek();
  const TSourcePos Pos = T.Pos;
  if (TExprPtr E = LiteralOrParenthesised()) return E;
  if (AcceptSymbol("[")) return Postfix(std::make_unique<TArrayExpr>(Pos, Arguments("]")));
  if (AcceptWord("new")) return NewExpression(Pos);
  TValue Value;
  // Must come before the reserved-word test below, since a language may reserve its literal words,
  // as C++Script does with true and NULL.
  if (Literal(T, Value)) {
    Next();
    return std::make_unique<TConstantExpr>(Pos, std::move(Value));
  }
  if (T.Kind != TTokenKind::Identifier || IsReserved(T)) Fail("Expression expected" + Found(), Pos);
  return Designator();
}

TExprPtr TCFamilyParser::NewExpression(TSourcePos Pos) {
  const TToken& Name = Identifier();
  const TScriptClass* Class = C.Registry().FindClass(Name.Text, C.CaseSensitive());
  if (Class == nullptr) Fail("Class expected: '" + Name.Text + "'", Name.Pos);
  return Postfix(NewObject(Pos, *Class, Name.Pos, CallArguments()));
}

}  // namespace corvane::script
