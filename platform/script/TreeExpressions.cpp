// Evaluation of operators, sets and calls.
#include "platform/script/Tree.h"

#include "platform/script/Calls.h"

namespace corvane::script {

// Computes the value of operators, fields, sets and calls by walking down the tree: a node
// evaluates its operands through Eval, then combines them. Assignment runs the other way through
// Store, and the default here raises an error for expressions that take no value. Variables live
// in the slots that the TExecContext points at, so a script call works by swapping Locals and
// Outer to a new frame and back. Integer pairs take short paths here, and what those do not settle
// goes to BinaryOperation.
void TExpr::Store(TExecContext&, TValue) const {
  throw EScriptRuntimeError("Left side cannot be assigned to", "EScriptError");
}

// Counts the leading parameters without a default and stops at the first that has one. For (A, B =
// 1, C) the result is 1, although C has no default.
size_t TRoutine::RequiredCount() const {
  size_t Count = 0;
  while (Count < Params.size() && !Params[Count].HasDefault) ++Count;
  return Count;
}

void TVariableExpr::Store(TExecContext& C, TValue Value) const {
  // The conversion comes before the slot is touched, so a failed one leaves the old value. A
  // Variant takes any kind, but a record sits behind a shared array, so it goes through
  // CopyIfRecord first. ReadOnly is not tested here; IsAssignable reports it.
  if (Kind != TTypeKind::Variant) Coerce(Kind, Value);
  else CopyIfRecord(Value);
  Ref(C) = std::move(Value);
}

TValue TFieldExpr::Eval(TExecContext& C) const {
  const TValue Value = Record->Eval(C);
  if (Value.IsArray() && Value.Arr()->IsRecord && static_cast<size_t>(Index) < Value.Arr()->Items.size())
    return Value.Arr()->Items[static_cast<size_t>(Index)];
  // Reading does not make the record: the default goes to the reader and the holder stays empty.
  if (Value.IsEmpty()) return DefaultValue(FieldType());
  throw EScriptRuntimeError(std::string("Record required, not ") + Value.KindName(), "EScriptError");
}

void TFieldExpr::Store(TExecContext& C, TValue Value) const {
  // Converting first means that a value of the wrong kind raises before the record is evaluated or
  // made.
  Coerce(FieldType(), Value);
  TValue Holder = Record->Eval(C);
  const bool Made = Holder.IsEmpty();
  if (Made) {
    TTypeInfo Whole;
    Whole.Kind = TTypeKind::Record;
    Whole.Record = Type;
    Holder = DefaultValue(Whole);
  }
  if (!Holder.IsArray() || !Holder.Arr()->IsRecord || static_cast<size_t>(Index) >= Holder.Arr()->Items.size())
    throw EScriptRuntimeError(std::string("Record required, not ") + Holder.KindName(), "EScriptError");
  RefuseCircularArray(*Holder.Arr(), Value);
  Holder.Arr()->Items[static_cast<size_t>(Index)] = std::move(Value);
  // An existing record is shared with its holder, so the write above already shows there. A record
  // made here is known only to Holder and would be lost without this store.
  if (Made) Record->Store(C, std::move(Holder));
}

TValue TBinaryExpr::Eval(TExecContext& C) const {
  TValue L = Left->Eval(C);
  TValue R = Right->Eval(C);
  if (L.IsInteger() && R.IsInteger()) {
    const int64_t A = L.Int(), B = R.Int();
    // Signed overflow is undefined in C++, so sums, differences and products are formed unsigned
    // and wrap: the largest int64 plus 1 gives the smallest.
    const auto UA = static_cast<uint64_t>(A), UB = static_cast<uint64_t>(B);
    switch (Op) {
      case TBinaryOp::Add:
      case TBinaryOp::AddOrConcat: return TValue(static_cast<int64_t>(UA + UB));
      case TBinaryOp::Subtract: return TValue(static_cast<int64_t>(UA - UB));
      case TBinaryOp::Multiply: return TValue(static_cast<int64_t>(UA * UB));
      case TBinaryOp::Equal:
      case TBinaryOp::StrictEqual: return TValue(A == B);
      case TBinaryOp::NotEqual:
      case TBinaryOp::StrictNotEqual: return TValue(A != B);
      case TBinaryOp::Less: return TValue(A < B);
      case TBinaryOp::LessEqual: return TValue(A <= B);
      case TBinaryOp::Greater: return TValue(A > B);
      case TBinaryOp::GreaterEqual: return TValue(A >= B);
      case TBinaryOp::IntDivide:
      case TBinaryOp::Quotient:
        // Only a positive divisor is handled here. Zero and negative ones go on to
        // BinaryOperation, which keeps the smallest int64 divided by -1, an overflow, out of this
        // path. C++ truncates toward zero: -7 and 2 give -3 here and -1 for the remainder below.
        if (B > 0) return TValue(A / B);
        break;
      case TBinaryOp::Modulo:
      case TBinaryOp::Remainder:
        if (B > 0) return TValue(A % B);
        break;
      default: break;
    }
  } else if ((Op == TBinaryOp::Add || Op == TBinaryOp::AddOrConcat || Op == TBinaryOp::Concat) && L.IsString() &&
             R.IsString()) {
    // The combined length is checked before the left string grows.
    CheckStringLength(L.Str().size() + R.Str().size());
    L.Str() += R.Str();
    return L;
  }
  return BinaryOperation(Op, L, R);
}

TValue TLogicalExpr::Eval(TExecContext& C) const {
  if (Truthy) {
    const bool L = IsTruthy(Left->Eval(C));
    // The left side decides when it differs from IsAnd: false for "and", true for "or". The right
    // side is then not evaluated.
    return TValue(L != IsAnd ? L : IsTruthy(Right->Eval(C)));
  }
  TValue L = Left->Eval(C);
  if (L.IsBoolean()) {
    if (L.Bool() != IsAnd) return L;  // false and ..., true or ...
    TValue R = Right->Eval(C);
    if (R.IsBoolean()) return R;
    // A Boolean that did not decide, next to a right operand that is not a Boolean, is combined by
    // the general operator.
    return BinaryOperation(IsAnd ? TBinaryOp::And : TBinaryOp::Or, L, R);
  }
  return BinaryOperation(IsAnd ? TBinaryOp::And : TBinaryOp::Or, L, Right->Eval(C));
}

TValue TConditionalExpr::Eval(TExecContext& C) const {
  return ConditionHolds(Condition->Eval(C)) ? Then->Eval(C) : Else->Eval(C);
}

TValue TIncrementExpr::Eval(TExecContext& C) const {
  TValue Old = Target->Eval(C);
  // Adding -1ULL, which is 2^64 - 1, wraps to a subtraction of one: 5 becomes 4. Other kinds use
  // the general operator with an integer 1.
  TValue New = Old.IsInteger() ? TValue(static_cast<int64_t>(static_cast<uint64_t>(Old.Int()) + (Decrement ? -1ULL : 1ULL)))
                               : BinaryOperation(Decrement ? TBinaryOp::Subtract : TBinaryOp::Add, Old, TValue(int64_t{1}));
  Target->Store(C, New);
  // The prefix form gives the value as computed, before any conversion that Store makes for the
  // target's kind.
  return Postfix ? Old : New;
}

TValue TArrayExpr::Eval(TExecContext& C) const {
  TValue Result = TValue::NewArray(0, static_cast<int64_t>(Items.size()));
  TValueArray& Array = Result.AsArray();
  for (size_t I = 0; I < Items.size(); ++I) Array.Items[I] = Items[I]->Eval(C);
  return Result;
}

namespace {

// Elements are evaluated from the left until one matches, and a range's High only when Value has
// reached Low. For 4 in [1, 3..5], 1 fails, then 4 >= 3 and 4 <= 5 hold.
bool InElements(TExecContext& C, const TValue& Value, const std::vector<TSetElement>& Elements) {
  for (const TSetElement& E : Elements) {
    if (!E.High) {
      if (ValuesEqual(Value, E.Low->Eval(C))) return true;
    } else if (CompareValues(Value, E.Low->Eval(C)) >= 0 && CompareValues(Value, E.High->Eval(C)) <= 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

TValue TInSetExpr::Eval(TExecContext& C) const { return TValue(InElements(C, Value->Eval(C), Elements)); }

TValue TInValueExpr::Eval(TExecContext& C) const {
  const TValue V = Value->Eval(C);
  const TValue S = Set->Eval(C);
  if (!S.IsArray()) throw EScriptRuntimeError("Set expected", "EVariantError");
  for (const TValue& Item : S.Arr()->Items)
    if (ValuesEqual(V, Item)) return TValue(true);
  return TValue(false);
}

TValue TSetValueExpr::Eval(TExecContext& C) const {
  constexpr size_t MaxMembers = 256;
  auto Set = std::make_shared<TValueArray>();
  // The limit counts entries, not distinct values, since duplicates are kept: [1, 1..2] holds 1,
  // 1, 2.
  const auto Add = [&](TValue V) {
    if (Set->Items.size() >= MaxMembers) throw EScriptRuntimeError("Set too large", "ERangeError");
    Set->Items.push_back(std::move(V));
  };
  for (const TSetElement& E : Elements) {
    TValue Low = E.Low->Eval(C);
    if (!E.High) {
      Add(std::move(Low));
      continue;
    }
    const TValue High = E.High->Eval(C);
    // Two strings of one byte each span character codes, so 'a'..'c' runs from 97 to 99 and adds
    // three strings. Any other pair is read as integers.
    const bool Chars = Low.IsString() && High.IsString() && Low.Str().size() == 1 && High.Str().size() == 1;
    const int64_t From = Chars ? static_cast<unsigned char>(Low.Str()[0]) : Low.AsInteger();
    const int64_t To = Chars ? static_cast<unsigned char>(High.Str()[0]) : High.AsInteger();
    // Refuses a wide range before the loop adds anything: 0..256 has 257 members. A reversed range
    // such as 5..3 passes and adds none.
    if (To >= From && To - From >= static_cast<int64_t>(MaxMembers))
      throw EScriptRuntimeError("Set too large", "ERangeError");
    for (int64_t I = From; I <= To; ++I)
      Add(Chars ? TValue(std::string(1, static_cast<char>(I))) : TValue(I));
  }
  return TValue(std::move(Set));
}

TValue TCallExpr::Eval(TExecContext& C) const {
  C.EnterCall();
  TValue* const CallerLocals = C.Locals;
  const TFrameLink* const CallerOuter = C.Outer;
  // Restores the caller's frame and ends the call even when an argument or the body throws. It is
  // built after EnterCall, so a throw from there does not reach LeaveCall.
  struct TCallGuard {
    TExecContext& C;
    TValue* CallerLocals;
    const TFrameLink* CallerOuter;
    ~TCallGuard() {
      C.Locals = CallerLocals;
      C.Outer = CallerOuter;
      C.LeaveCall();
    }
  } Guard{C, CallerLocals, CallerOuter};
  // Lives on this C++ stack frame, so a callee declared inside the caller can point to it for as
  // long as the body runs.
  const TFrameLink CallerLink{CallerLocals, CallerOuter};
  const TFrameLink* const CalleeOuter = ParentUp < 0 ? nullptr : ParentUp == 0 ? &CallerLink : C.OuterFrame(ParentUp);
  const size_t Size = Routine.SlotTypes.size();
  // Frames of up to 8 slots need no allocation; a ninth slot moves the whole frame to the heap.
  TValue Small[8];
  std::unique_ptr<TValue[]> Large;
  TValue* Frame = Small;
  if (Size > std::size(Small)) {
    Large = std::make_unique<TValue[]>(Size);
    Frame = Large.get();
  }
  const size_t ParamCount = Routine.Params.size();
  for (size_t I = 0; I < ParamCount; ++I) {
    // C.Locals is still the caller's here, so arguments read the caller's variables. A missing
    // argument takes the parameter's default, and both are converted to the parameter's type.
    // There must be no more arguments than parameters, as the loop after the body indexes Params
    // by argument.
    Frame[I] = I < Args.size() ? Args[I]->Eval(C) : Routine.Params[I].Default;
    Coerce(Routine.ParamTypes[I], Frame[I]);
  }
  for (size_t I = ParamCount; I < Size; ++I) Frame[I] = DefaultValue(Routine.SlotTypes[I]);
  C.Locals = Frame;
  C.Outer = CalleeOuter;
  // The returned flow is dropped: an exit in the body ends this routine and goes no further.
  Routine.Body->Exec(C);
  // The caller's frame must be back before the by-reference stores below, since their targets are
  // the caller's variables. The guard would do it too late.
  C.Locals = CallerLocals;
  C.Outer = CallerOuter;
  for (size_t I = 0; I < Args.size(); ++I)
    if (Routine.Params[I].ByRef && Args[I]->IsAssignable()) Args[I]->Store(C, std::move(Frame[I]));
  return Routine.ResultSlot >= 0 ? std::move(Frame[Routine.ResultSlot]) : TValue();
}

TValue TNativeCallExpr::Eval(TExecContext& C) const {
  const TSignature& Signature = Function.Signature;
  TArgumentFrame Frame(C, Signature, Args);
  TValue Result;
  // Only the handler's own errors are translated; those from preparing arguments or writing them
  // back pass through as they are.
  try {
    Result = Function.Handler(Function.UpperName, Frame.Args());
  } catch (...) {
    RethrowAsScriptError();
  }
  Frame.WriteBack();
  C.ResolveClass(Result, Signature.ResultType);
  return Result;
}

}  // namespace corvane::script
