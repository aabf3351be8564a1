/*
 * Carries values between script expressions and host handlers, and reads or writes indexed values.
 * A frame notes the argument stack's height, pushes its values above it and cuts the stack back to
 * that height when it goes, so frames must end in the reverse order of their making. CallMethod
 * builds such a frame, runs the handler on it, writes var parameters back and then resolves the
 * result's class. The indexed functions choose by the kind of the base: string, array or object.
 */
#include "platform/script/Calls.h"

namespace corvane::script {

TArgumentFrame::TArgumentFrame(TExecContext& C, const TSignature& Signature, const TExprList& Args)
    : FContext(C), FSignature(Signature), FExprs(Args), FBase(C.ArgStack.size()), FCount(Signature.Params.size()) {
  if (Args.size() < Signature.RequiredCount())
    throw EScriptRuntimeError("Not enough actual parameters for " + Signature.Name, "EScriptError");
  if (Args.size() > FCount) throw EScriptRuntimeError("Too many actual parameters for " + Signature.Name, "EScriptError");
  // A constructor that throws gets no destructor call, so the values pushed so far are removed
  // here.
  try {
    for (const TExprPtr& Arg : Args) {
      // Evaluated into a local first: the expression may itself push frames on the same stack, and
      // each must be gone before this value lands at FBase plus its position.
      TValue Value = Arg->Eval(C);
      C.ArgStack.push_back(std::move(Value));
    }
    for (size_t I = Args.size(); I < FCount; ++I) C.ArgStack.push_back(Signature.Params[I].Default);
    for (size_t I = 0; I < FCount; ++I) Coerce(Signature.Params[I].Kind, C.ArgStack[FBase + I]);
  } catch (...) {
    C.ArgStack.resize(FBase);
    throw;
  }
}

void TArgumentFrame::WriteBack() {
  // Take the values off the stack first: a store may evaluate expressions that use it.
  std::vector<std::pair<size_t, TValue>> Written;
  for (size_t I = 0; I < FExprs.size(); ++I)
    if (FSignature.Params[I].ByRef && FExprs[I]->IsAssignable())
      Written.emplace_back(I, std::move(FContext.ArgStack[FBase + I]));
  // Nothing is left above FBase from here on, so Args() must not be used after WriteBack.
  FContext.ArgStack.resize(FBase);
  for (auto& [Index, Value] : Written) FExprs[Index]->Store(FContext, std::move(Value));
}

TIndexFrame::TIndexFrame(TExecContext& C, const TExprList& Indexes) : FContext(C), FBase(C.ArgStack.size()) {
  try {
    for (const TExprPtr& Index : Indexes) {
      TValue Value = Index->Eval(C);
      C.ArgStack.push_back(std::move(Value));
    }
  } catch (...) {
    C.ArgStack.resize(FBase);
    throw;
  }
}

namespace {

[[noreturn]] void RangeError(int64_t Index) {
  throw EScriptRuntimeError("Index out of bounds (" + std::to_string(Index) + ")", "ERangeError");
}

size_t CharIndex(const std::string& Text, TArgs Indexes, int32_t StringBase) {
  if (Indexes.size() != 1) throw EScriptRuntimeError("A string takes one index", "EScriptError");
  const int64_t Index = Indexes[0].AsInteger();
  // With StringBase 1, index 1 is offset 0, and a three-byte text takes 1 to 3; positions count
  // bytes, not characters.
  const int64_t Offset = Index - StringBase;
  if (Offset < 0 || Offset >= static_cast<int64_t>(Text.size())) RangeError(Index);
  return static_cast<size_t>(Offset);
}

const TScriptProperty& DefaultPropertyOf(const TValue& Base, TArgs Indexes) {
  const TScriptClass* Class = Base.Obj() ? Base.Obj()->Class() : nullptr;
  const TScriptProperty* Property = Class != nullptr ? Class->DefaultProperty() : nullptr;
  if (Property == nullptr)
    throw EScriptRuntimeError("Class " + (Class != nullptr ? Class->Name() : std::string("TObject")) +
                                  " has no default property",
                              "EScriptError");
  if (Property->IndexCount != Indexes.size())
    throw EScriptRuntimeError("Wrong number of indexes for " + Property->Name, "EScriptError");
  return *Property;
}

TObject& LivingObject(const TValue& Value) {
  TObject* Instance = Value.AsObject();
  if (Instance == nullptr) throw EScriptRuntimeError("Access to a nil object", "EAccessViolation");
  return *Instance;
}

[[noreturn]] void NotIndexable(const TValue& Value) {
  throw EScriptRuntimeError(std::string("Array type required, not ") + Value.KindName(), "EScriptError");
}

}  // namespace

TValue ReadIndexed(TExecContext& C, const TValue& Base, TArgs Indexes, int32_t StringBase) {
  if (Base.IsString()) return TValue(std::string(1, Base.Str()[CharIndex(Base.Str(), Indexes, StringBase)]));
  if (Base.IsArray()) {
    const TValue* Current = &Base;
    for (const TValue& Index : Indexes) {
      if (!Current->IsArray()) NotIndexable(*Current);
      // Each index goes one level deeper: [2, 3] gives element 3 of element 2.
      Current = &Current->Arr()->At(Index.AsInteger());
    }
    return *Current;
  }
  if (Base.IsObject()) {
    // Checked before the property lookup, so that a nil object is reported as such and not as a
    // class without a default property.
    TObject& Instance = LivingObject(Base);
    const TScriptProperty& Property = DefaultPropertyOf(Base, Indexes);
    TValue Result;
    try {
      Result = Property.Get(Instance, Indexes);
    } catch (...) {
      RethrowAsScriptError();
    }
    C.ResolveClass(Result, Property.TypeName);
    return Result;
  }
  NotIndexable(Base);
}

bool WriteIndexed(TExecContext&, TValue& Base, TArgs Indexes, TValue Value, int32_t StringBase) {
  if (Base.IsString()) {
    const size_t At = CharIndex(Base.Str(), Indexes, StringBase);
    // The new text may have another length: with base 1, putting "XY" at index 2 of "abc" gives
    // "aXYc", and an empty text removes the character.
    const std::string Text = Value.AsString();
    CheckStringLength(Base.Str().size() + Text.size());
    Base.Str().replace(At, 1, Text);
    return true;
  }
  if (Base.IsArray()) {
    TValue* Current = &Base;
    const TValueArray* Owner = nullptr;
    for (const TValue& Index : Indexes) {
      if (!Current->IsArray()) NotIndexable(*Current);
      // The array that will hold the value directly: the innermost one, not Base's own, when there
      // are several indexes.
      Owner = Current->Arr().get();
      Current = &Current->Arr()->At(Index.AsInteger());
    }
    CopyIfRecord(Value);
    if (Owner != nullptr) RefuseCircularArray(*Owner, Value);
    *Current = std::move(Value);
    return false;
  }
  if (Base.IsObject()) {
    TObject& Instance = LivingObject(Base);
    const TScriptProperty& Property = DefaultPropertyOf(Base, Indexes);
    if (!Property.Set) throw EScriptRuntimeError("Cannot assign to a read-only property", "EScriptError");
    try {
      Property.Set(Instance, Indexes, Value);
    } catch (...) {
      RethrowAsScriptError();
    }
    return false;
  }
  NotIndexable(Base);
}

TValue CallMethod(TExecContext& C, TObject* Instance, const TScriptClass& Class, const TScriptMethod& Method,
                  const TExprList& Args) {
  TArgumentFrame Frame(C, Method.Signature, Args);
  TValue Result;
  try {
    Result = Method.Handler(Instance, Class, Method.UpperName, Frame.Args());
  } catch (...) {
    RethrowAsScriptError();
  }
  // Reached only when the handler returned, so a call that raises stores nothing into its var
  // arguments.
  Frame.WriteBack();
  // A constructor's result is resolved by the class passed in, not by its declared result type.
  C.ResolveClass(Result, Method.Signature.Kind == TRoutineKind::Constructor ? Class.Name()
                                                                              : Method.Signature.ResultType);
  return Result;
}

}  // namespace corvane::script
