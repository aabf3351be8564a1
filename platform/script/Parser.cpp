/*
 * Builds expression, assignment and routine nodes from a token list, as common ground for the
 * parsers of the script languages. Designator resolves a name through the compiler and passes its
 * node to Postfix, which wraps it in field, member and index nodes as long as such parts follow;
 * arguments lead back into Expression. Scopes and slots belong to the compiler C, while the parser
 * keeps its place in the tokens and the nesting count. DeclareRoutine settles a heading and its
 * result slot before OpenRoutine enters the routine, and CheckRoutinesDefined makes sense only
 * after the last body.
 */
#include "platform/script/Parser.h"

namespace corvane::script {

namespace {

// The 201st level fails with a script error, which bounds the recursion of the parser itself.
constexpr int MaxNesting = 200;

bool Appends(TBinaryOp Op) { return Op == TBinaryOp::Add || Op == TBinaryOp::AddOrConcat || Op == TBinaryOp::Concat; }

// The string (or Variant) variable that Target is, for in-place appends; else null.
TVariableExpr* AppendTarget(TExpr& Target) {
  auto* Variable = dynamic_cast<TVariableExpr*>(&Target);
  // Variables of other kinds are turned away, since + on a number is arithmetic and no append.
  if (Variable == nullptr || !(Variable->Kind == TTypeKind::String || Variable->Kind == TTypeKind::Variant)) return nullptr;
  return Variable;
}

}  // namespace

TParser::TParser(TCompiler& Compiler, std::vector<TToken> Tokens, int32_t StringBase)
    : C(Compiler), Tokens(std::move(Tokens)), StringBase(StringBase) {}

const TToken& TParser::Next() {
  const TToken& T = Tokens[At];
  // Stops at the last token, the End token, so reading past the end yields End again and Peek
  // stays in range. This relies on a list that is not empty.
  if (At < Tokens.size() - 1) ++At;
  return T;
}

// Word has to be in the language's own spelling where case counts, and in upper case where it does
// not.
bool TParser::IsWord(const TToken& T, std::string_view Word) const {
  if (T.Kind != TTokenKind::Identifier) return false;
  return C.CaseSensitive() ? T.Text == Word : T.Upper == Word;
}

bool TParser::AcceptWord(std::string_view Word) {
  if (!IsWord(Peek(), Word)) return false;
  Next();
  return true;
}

void TParser::ExpectWord(std::string_view Word) {
  if (!AcceptWord(Word)) Fail("'" + std::string(Word) + "' expected" + Found(), Peek().Pos);
}

bool TParser::AcceptSymbol(std::string_view Symbol) {
  if (!Peek().IsSymbol(Symbol)) return false;
  Next();
  return true;
}

void TParser::ExpectSymbol(std::string_view Symbol) {
  if (!AcceptSymbol(Symbol)) Fail("'" + std::string(Symbol) + "' expected" + Found(), Peek().Pos);
}

// Starts with a blank and "but", because callers append it to a message ending in "expected". It
// describes the next token, so it has to be called before that token is consumed.
std::string TParser::Found() const {
  const TToken& T = Peek();
  switch (T.Kind) {
    case TTokenKind::End: return " but end of file found";
    case TTokenKind::Identifier: return " but identifier '" + T.Text + "' found";
    case TTokenKind::Symbol: return T.IsLineEnd() ? " but end of line found" : " but '" + T.Text + "' found";
    default: return " but constant found";
  }
}

const TToken& TParser::Identifier() {
  // Reserved words arrive as Identifier tokens too, so the kind alone does not tell a usable name.
  if (Peek().Kind != TTokenKind::Identifier || IsReserved(Peek())) Fail("Identifier expected" + Found(), Peek().Pos);
  return Next();
}

const TToken& TParser::FileName() {
  if (Peek().Kind != TTokenKind::String) Fail("File name expected" + Found(), Peek().Pos);
  return Next();
}

TParser::TNest::TNest(TParser& P) : P(P) {
  if (++P.Nesting > MaxNesting) {
    // A constructor that throws gets no destructor call, so the count is put back by hand.
    --P.Nesting;
    Fail("Nesting too deep", P.Peek().Pos);
  }
}

TExprPtr TParser::Designator() {
  const TToken& Name = Identifier();
  const TSourcePos Pos = Name.Pos;
  // The kind of symbol decides how the tokens behind the name are read: as arguments, as a cast or
  // as plain postfix parts.
  const TSymbol Symbol = C.Lookup(Name.Text);
  switch (Symbol.Kind) {
    case TSymbol::TKind::None: Fail("Undeclared identifier: '" + Name.Text + "'", Pos);
    case TSymbol::TKind::Variable: return Postfix(C.VariableNode(Symbol, Pos));
    case TSymbol::TKind::Constant: return Postfix(std::make_unique<TConstantExpr>(Pos, Symbol.Value));
    case TSymbol::TKind::Routine: {
      TRoutine& Routine = *Symbol.Routine;
      // Inside a function (or a routine nested in it), its name without arguments is its result.
      const int32_t Up = C.FrameUp(Routine);
      // An opening parenthesis makes the name a call again: inside F, F(N - 1) recurses while a
      // bare F is the result so far. ResultSlot is negative for a procedure, whose bare name is
      // therefore a call.
      if (ResultByName() && Up >= 0 && Routine.ResultSlot >= 0 && !Peek().IsSymbol("("))
        return Postfix(std::make_unique<TVariableExpr>(Pos, true, Routine.ResultSlot, Routine.ResultType.Kind, false, Up));
      TExprList Args = CallArguments();
      CheckArguments(Routine.Params, Routine.RequiredCount(), Args, Routine.Name, Pos);
      return Postfix(std::make_unique<TCallExpr>(Pos, Routine, std::move(Args), C.ParentUp(Routine)));
    }
    case TSymbol::TKind::Function: {
      const TScriptFunction& Function = *Symbol.Function;
      TExprList Args = CallArguments();
      CheckArguments(Function.Signature.Params, Function.Signature.RequiredCount(), Args, Function.Signature.Name, Pos);
      return Postfix(std::make_unique<TNativeCallExpr>(Pos, Function, std::move(Args)));
    }
    case TSymbol::TKind::Class:
      // A class name followed by a dot is a constructor call, as in TList.Create. Without the dot
      // it is read like any type name, as a cast with one operand in parentheses.
      if (AcceptSymbol(".")) {
        const TToken& Method = Identifier();
        return Postfix(ConstructorCall(Pos, *Symbol.Class, Method, CallArguments()));
      }
      [[fallthrough]];
    case TSymbol::TKind::Type: {
      ExpectSymbol("(");
      TExprPtr Operand = Expression();
      ExpectSymbol(")");
      return Postfix(std::make_unique<TCastExpr>(Pos, Symbol.Type, std::move(Operand)));
    }
    // The name is a member of an object that an enclosing with statement holds in a slot, so that
    // slot is read first and the name is then looked up on the object.
    case TSymbol::TKind::WithMember: {
      auto Object = std::make_unique<TVariableExpr>(Pos, Symbol.WithLocal, Symbol.WithSlot, TTypeKind::Object);
      return Postfix(Member(Pos, std::move(Object), Name.Text));
    }
  }
  Fail("Expression expected", Pos);
}

// Returns null and consumes nothing when the next token starts neither a literal nor a
// parenthesis, so the caller can try other forms.
TExprPtr TParser::LiteralOrParenthesised() {
  const TToken& T = Peek();
  const TSourcePos Pos = T.Pos;
  switch (T.Kind) {
    case TTokenKind::Integer: Next(); return std::make_unique<TConstantExpr>(Pos, TValue(T.IntValue));
    case TTokenKind::Float: Next(); return std::make_unique<TConstantExpr>(Pos, TValue(T.FloatValue));
    // Strings, unlike numbers, may be followed by an index or a member, hence Postfix.
    case TTokenKind::String: Next(); return Postfix(std::make_unique<TConstantExpr>(Pos, TValue(T.Text)));
    case TTokenKind::End: Fail("Expression expected but end of file found", Pos);
    default: break;
  }
  if (!AcceptSymbol("(")) return nullptr;
  TExprPtr Inner = Expression();
  ExpectSymbol(")");
  return Postfix(std::move(Inner));
}

// Each round wraps the node built so far, so the leftmost part ends up innermost. For a record R,
// R.F[2] becomes an index node around a field node; for an object O, Member takes the [2] itself
// and one member node results.
TExprPtr TParser::Postfix(TExprPtr E) {
  for (;;) {
    const TSourcePos Pos = Peek().Pos;
    if (AcceptSymbol(".")) {
      // Does not go through Identifier(), so a reserved word is accepted as a member name after a
      // dot.
      if (Peek().Kind != TTokenKind::Identifier) Fail("Identifier expected" + Found(), Peek().Pos);
      const TToken& Name = Next();
      // A record's fields are known here, so the name becomes an index and a wrong one is a
      // compile error. Other values keep the name in the member node.
      if (const std::optional<TTypeInfo> Type = C.StaticType(*E); Type && Type->Kind == TTypeKind::Record) {
        const int32_t Index = Type->Record->Find(Name.Text, [this](std::string_view N) { return C.Key(N); });
        if (Index < 0) Fail("Unknown field '" + Name.Text + "' of " + Type->Name, Name.Pos);
        E = std::make_unique<TFieldExpr>(Pos, std::move(E), Type->Record, Index);
        continue;
      }
      E = Member(Pos, std::move(E), Name.Text);
      continue;
    }
    const bool Bracket = Peek().IsSymbol("[");
    // Where ParenthesesIndex() holds, A(1) on a value is an index just like A[1].
    if (!Bracket && !(ParenthesesIndex() && Peek().IsSymbol("("))) return E;
    Next();
    TExprList Indexes = Arguments(Bracket ? "]" : ")");
    if (Indexes.empty()) Fail("Index expected", Pos);
    E = std::make_unique<TIndexExpr>(Pos, std::move(E), std::move(Indexes), StringBase);
  }
}

TExprList TParser::CallArguments() { return AcceptSymbol("(") ? Arguments(")") : TExprList(); }

// Style tells the caller which bracket was used. O.Name and O.Name() both give Call with an empty
// list and cannot be told apart later, while empty square brackets are an error.
TExprList TParser::MemberArguments(TMemberArgs& Style) {
  Style = TMemberArgs::Call;
  if (AcceptSymbol("(")) return Arguments(")");
  const TSourcePos Pos = Peek().Pos;
  if (!AcceptSymbol("[")) return {};
  Style = TMemberArgs::Index;
  TExprList Args = Arguments("]");
  if (Args.empty()) Fail("Index expected", Pos);
  return Args;
}

TExprPtr TParser::Member(TSourcePos Pos, TExprPtr Object, const std::string& Name) {
  TMemberArgs Style = TMemberArgs::Call;
  TExprList Args = MemberArguments(Style);
  return std::make_unique<TMemberExpr>(Pos, std::move(Object), Name, C.CaseSensitive(), std::move(Args), Style,
                                       StringBase);
}

// Expects the opening bracket to be consumed already and consumes the closing one itself. An empty
// list is fine here; callers that need an index check for it.
TExprList TParser::Arguments(std::string_view Close) {
  TExprList Args;
  if (AcceptSymbol(Close)) return Args;
  do Args.push_back(Expression());
  while (AcceptSymbol(","));
  ExpectSymbol(Close);
  return Args;
}

void TParser::CheckArguments(const std::vector<TParam>& Params, size_t Required, const TExprList& Args,
                             const std::string& Name, TSourcePos Pos) const {
  if (Args.size() < Required) Fail("Not enough actual parameters for " + Name, Pos);
  // Also keeps Params[I] within range in the loop below.
  if (Args.size() > Params.size()) Fail("Too many actual parameters for " + Name, Pos);
  // A by-reference parameter writes back to its argument, so a constant or a sum cannot stand
  // there.
  for (size_t I = 0; I < Args.size(); ++I)
    if (Params[I].ByRef && !Args[I]->IsAssignable()) Fail("Variable required", Args[I]->Pos);
}

// The lookup uses the upper-case name, so where case counts the exact spelling is compared
// afterwards. A method that exists but is no constructor gives the same error as a missing one.
TExprPtr TParser::ConstructorCall(TSourcePos Pos, const TScriptClass& Class, const TToken& Name, TExprList Args) {
  const TScriptMethod* Method = Class.FindMethod(Name.Upper);
  if (Method == nullptr || Method->Signature.Kind != TRoutineKind::Constructor ||
      (C.CaseSensitive() && Method->Signature.Name != Name.Text))
    Fail("Constructor expected: '" + Class.Name() + "." + Name.Text + "'", Name.Pos);
  return std::make_unique<TClassCallExpr>(Pos, Class, *Method, std::move(Args));
}

// Serves languages that create objects without naming a constructor. Both spellings of the made-up
// token are needed: ConstructorCall looks up Upper and may compare Text.
TExprPtr TParser::NewObject(TSourcePos Pos, const TScriptClass& Class, TSourcePos NamePos, TExprList Args) {
  TToken Create;
  Create.Kind = TTokenKind::Identifier;
  Create.Text = "Create";
  Create.Upper = "CREATE";
  Create.Pos = NamePos;
  return ConstructorCall(Pos, Class, Create, std::move(Args));
}

// A member node counts even without arguments, because O.Run and O.Run() build the same node.
bool TParser::IsCallNode(const TExpr& E) {
  return dynamic_cast<const TCallExpr*>(&E) != nullptr || dynamic_cast<const TNativeCallExpr*>(&E) != nullptr ||
         dynamic_cast<const TMemberExpr*>(&E) != nullptr || dynamic_cast<const TClassCallExpr*>(&E) != nullptr;
}

// Looks one level deep, so operands have to be folded before their parent: with 2 * 3 already
// turned into 6, 1 + 6 becomes 7. (A + 1) + 2 stays as it is, because its left side is no
// constant. When the operation throws, Node is still untouched and is returned whole.
TExprPtr TParser::Fold(TExprPtr Node) {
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

TExprPtr TParser::FoldLogical(std::unique_ptr<TLogicalExpr> Node) {
  const auto* L = dynamic_cast<const TConstantExpr*>(Node->Left.get());
  const auto* R = dynamic_cast<const TConstantExpr*>(Node->Right.get());
  // Both sides must be constant; a constant left side that would settle the result alone does not
  // fold the node.
  if (L == nullptr || R == nullptr) return Node;
  // Truthy nodes always fold to a Boolean and cannot fail. The others go through BinaryOperation,
  // which may refuse the operands; the node is then kept for the run.
  if (Node->Truthy) {
    const bool A = IsTruthy(L->Value), B = IsTruthy(R->Value);
    return std::make_unique<TConstantExpr>(Node->Pos, TValue(Node->IsAnd ? A && B : A || B));
  }
  try {
    return std::make_unique<TConstantExpr>(
        Node->Pos, BinaryOperation(Node->IsAnd ? TBinaryOp::And : TBinaryOp::Or, L->Value, R->Value));
  } catch (const EScriptError&) {
    return Node;
  }
}

TStmtPtr TParser::MakeAssignment(TSourcePos Pos, TExprPtr Target, TExprPtr Value) {
  TVariableExpr* Variable = AppendTarget(*Target);
  auto* Sum = dynamic_cast<TBinaryExpr*>(Value.get());
  // Only the top of the tree is examined: in (S + A) + B the left operand is itself a sum, so this
  // stays a plain assignment.
  if (Variable != nullptr && Sum != nullptr && Appends(Sum->Op)) {
    const auto* Left = dynamic_cast<const TVariableExpr*>(Sum->Left.get());
    if (Left != nullptr && Left->Local == Variable->Local && Left->Slot == Variable->Slot) {
      // Variable points to the node Target owns. Releasing it first leaves the new pointer as sole
      // owner; otherwise the node would be deleted twice.
      Target.release();
      return std::make_unique<TAppendStmt>(Pos, std::unique_ptr<TVariableExpr>(Variable), std::move(Sum->Right), Sum->Op);
    }
  }
  return std::make_unique<TAssignStmt>(Pos, std::move(Target), std::move(Value));
}

TStmtPtr TParser::MakeCompoundAssignment(TSourcePos Pos, TExprPtr Target, TBinaryOp Op, TExprPtr Value) {
  // A null Value leaves nothing to append and goes to the general compound statement.
  if (TVariableExpr* Variable = AppendTarget(*Target); Variable != nullptr && Value && Appends(Op)) {
    Target.release();
    return std::make_unique<TAppendStmt>(Pos, std::unique_ptr<TVariableExpr>(Variable), std::move(Value), Op);
  }
  return std::make_unique<TCompoundAssignStmt>(Pos, std::move(Target), Op, std::move(Value));
}

TRoutine& TParser::DeclareRoutine(const std::string& Name, TSourcePos Pos, std::vector<TParam> Params,
                                  std::vector<TTypeInfo> ParamTypes, TTypeInfo ResultType, bool IsFunction) {
  TRoutine& Routine = C.DeclareRoutine(Name, Pos);
  // A heading seen before, such as a forward declaration, has to agree with this one. Parameter
  // names are not compared, and those of the later heading replace the earlier ones.
  if (Routine.HasHeading) {
    bool Same = Routine.Params.size() == Params.size() && (Routine.ResultSlot >= 0) == IsFunction &&
                Routine.ResultType.Kind == ResultType.Kind;
    // Same is tested first, so lists of different length are never indexed.
    for (size_t I = 0; Same && I < Params.size(); ++I)
      Same = Routine.Params[I].ByRef == Params[I].ByRef && Routine.ParamTypes[I].Kind == ParamTypes[I].Kind;
    if (!Same) Fail("Declaration of '" + Name + "' differs from previous declaration", Pos);
  }
  Routine.Params = std::move(Params);
  Routine.ParamTypes = std::move(ParamTypes);
  Routine.ResultType = std::move(ResultType);
  // Parameters take the first slots and the result the next: a function with two parameters has
  // them in 0 and 1 and its result in 2. The count comes from Routine.Params, since Params has
  // been moved from.
  Routine.ResultSlot = IsFunction ? static_cast<int32_t>(Routine.Params.size()) : -1;
  Routine.HasHeading = true;
  return Routine;
}

void TParser::OpenRoutine(TRoutine& Routine, TSourcePos Pos, std::string_view ResultName) {
  C.EnterRoutine(Routine);
  Routine.SlotTypes.clear();
  // Parameters before the result, in the order on which DeclareRoutine based ResultSlot; a
  // variable declared in between would shift the result.
  for (size_t I = 0; I < Routine.Params.size(); ++I) C.DeclareVariable(Routine.Params[I].Name, Routine.ParamTypes[I], Pos);
  if (Routine.ResultSlot < 0) return;
  // Without a name the result still needs its slot, so it is declared where the script cannot
  // refer to it.
  if (ResultName.empty()) C.HiddenVariable(Routine.ResultType, Pos);
  else C.DeclareVariable(ResultName, Routine.ResultType, Pos);
}

// A routine known only by its heading has no Body until its definition is parsed, so an earlier
// call would reject valid forward declarations.
void TParser::CheckRoutinesDefined() const {
  for (const auto& Routine : C.Program().Routines)
    if (!Routine->Body) Fail("Unsatisfied forward declaration: '" + Routine->Name + "'", Routine->Pos);
}

TTypeInfo TParser::ObjectType(const TScriptClass& Class) {
  TTypeInfo Type;
  Type.Kind = TTypeKind::Object;
  // Keeps a plain pointer, so the class must outlive the type.
  Type.Class = &Class;
  Type.Name = Class.Name();
  return Type;
}

TTypeInfo TParser::ArrayType(int64_t Low, int64_t Count, TTypeInfo Element) {
  TTypeInfo Type;
  Type.Kind = TTypeKind::Array;
  Type.Name = "array";
  Type.Low = Low;
  Type.Count = Count;
  // Copies of the array type share this one element type, which is const so that none can change
  // it for the others. An array of arrays is built by passing the inner array type as Element.
  Type.Element = std::make_shared<const TTypeInfo>(std::move(Element));
  return Type;
}

}  // namespace corvane::script
