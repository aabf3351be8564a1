// Evaluation of object members, class calls, indexing and casts.
#include "platform/script/Calls.h"
#include "platform/script/Tree.h"

namespace corvane::script {

namespace {

// Carries out what a script does to objects and indexed values: reading, writing and calling
// members, indexing, class casts and tests. A member access evaluates its object to a handle,
// takes the class from that handle, finds the member by name and then calls the registered getter,
// setter or method. Casts and tests look instead for the most derived class known. Writing an
// element may change only a temporary copy, so the changed whole is then stored back where it came
// from.
bool IsFree(const std::string& UpperName) { return UpperName == "FREE"; }

// Value must hold a handle, as it is followed without a test. A handle without a class is treated
// as a TObject, if that class is registered.
const TScriptClass& ClassOfHandle(TExecContext& C, const TValue& Value) {
  const TScriptClass* Class = Value.Obj()->Class();
  if (Class == nullptr) Class = C.Registry.FindClass("TObject");
  if (Class == nullptr) throw EScriptRuntimeError("Object has no class", "EScriptError");
  return *Class;
}

// The most derived class known for an object: its registered C++ type, else its handle's class.
const TScriptClass* DynamicClass(TExecContext& C, const TValue& Value) {
  TObject* Instance = Value.AsObject();
  if (Instance == nullptr) return nullptr;
  const TScriptClass* Class = C.Registry.ClassOf(*Instance);
  const TScriptClass* Declared = Value.Obj()->Class();
  // The handle's class wins when the registry knows none or when it is at least as derived. With
  // TControl registered and TButton on the handle the answer is TButton; the other way round it is
  // again TButton, from the registry.
  if (Class == nullptr || (Declared != nullptr && Declared->InheritsFrom(*Class))) return Declared;
  return Class;
}

}  // namespace

// UpperName is built from this->Name because the parameter of the same name has already been moved
// from. This relies on Name being declared before UpperName.
TMemberExpr::TMemberExpr(TSourcePos Pos, TExprPtr Object, std::string Name, bool CaseSensitive, TExprList Args,
                         TMemberArgs ArgStyle, int32_t StringBase)
    : TExpr(Pos),
      Object(std::move(Object)),
      Name(std::move(Name)),
      UpperName(UpperCaseAscii(this->Name)),
      CaseSensitive(CaseSensitive),
      Args(std::move(Args)),
      ArgStyle(ArgStyle),
      StringBase(StringBase) {}

// Remembers the last class and its member, so a call site that keeps meeting one class searches
// once. The cache changes inside a const method without a lock, so one tree must not be evaluated
// by two threads at once. A failed lookup is not remembered.
TMemberExpr::TMember TMemberExpr::Resolve(const TScriptClass& Class) const {
  if (FCachedClass == &Class) return FCached;
  TMember Member;
  Member.Property = Class.FindProperty(UpperName);
  if (Member.Property == nullptr) Member.Method = Class.FindMethod(UpperName);
  const std::string* Declared = Member.Property != nullptr ? &Member.Property->Name
                                : Member.Method != nullptr  ? &Member.Method->Signature.Name
                                                            : nullptr;
  // The search uses the upper-case name, so case-sensitive languages compare the declared spelling
  // afterwards.
  if (Declared == nullptr || (CaseSensitive && *Declared != Name))
    throw EScriptRuntimeError("Unknown member '" + Name + "' of class " + Class.Name(), "EScriptError");
  FCachedClass = &Class;
  FCached = Member;
  return Member;
}

// Holder belongs to the caller and must outlive the returned reference, since it holds the handle
// to the object. Class comes from the handle, not from DynamicClass, so a cast decides which
// members can be found.
TObject& TMemberExpr::Target(TExecContext& C, TValue& Holder, const TScriptClass*& Class) const {
  Holder = Object->Eval(C);
  if (!Holder.IsObject())
    throw EScriptRuntimeError(std::string("Object required before '.") + Name + "', not " + Holder.KindName(),
                              "EScriptError");
  TObject* Instance = Holder.AsObject();
  if (Instance == nullptr) throw EScriptRuntimeError("Access to a nil object ('." + Name + "')", "EAccessViolation");
  Class = &ClassOfHandle(C, Holder);
  return *Instance;
}

TValue TMemberExpr::Eval(TExecContext& C) const {
  if (IsFree(UpperName) && Args.empty()) {
    // Free is the interpreter's: nil, a freed object or a borrowed one are left alone.
    const TValue Holder = Object->Eval(C);
    // A value that is not an object is passed over as well, without an error.
    if (Holder.IsObject() && Holder.Obj()) Holder.Obj()->Free();
    return TValue();
  }
  TValue Holder;
  const TScriptClass* Class = nullptr;
  TObject& Instance = Target(C, Holder, Class);
  const TMember Member = Resolve(*Class);
  if (Member.Property != nullptr) {
    const TScriptProperty& Property = *Member.Property;
    TValue Result;
    if (Property.IndexCount > 0) {
      // The count must match exactly, and it is checked before any index is prepared.
      if (ArgStyle == TMemberArgs::Call || Args.size() != Property.IndexCount)
        throw EScriptRuntimeError("Wrong number of indexes for " + Property.Name, "EScriptError");
      TIndexFrame Indexes(C, Args);
      try {
        Result = Property.Get(Instance, Indexes.Args());
      } catch (...) {
        RethrowAsScriptError();
      }
      C.ResolveClass(Result, Property.TypeName);
      return Result;
    }
    try {
      // A property without indexes is read first, and any indexes then apply to its value: Text[1]
      // reads Text and picks a character from it.
      Result = Property.Get(Instance, {});
    } catch (...) {
      RethrowAsScriptError();
    }
    C.ResolveClass(Result, Property.TypeName);
    if (Args.empty()) return Result;
    if (ArgStyle == TMemberArgs::Call) throw EScriptRuntimeError(Property.Name + " is not a method", "EScriptError");
    TIndexFrame Indexes(C, Args);
    return ReadIndexed(C, Result, Indexes.Args(), StringBase);
  }
  if (ArgStyle == TMemberArgs::Index)
    throw EScriptRuntimeError(Member.Method->Signature.Name + " is not an indexed property", "EScriptError");
  // A destructor frees through the handle, as Free does, and the registered method is not called.
  // Any arguments are left unevaluated.
  if (Member.Method->Signature.Kind == TRoutineKind::Destructor) {
    Holder.Obj()->Free();
    return TValue();
  }
  return CallMethod(C, &Instance, *Class, *Member.Method, Args);
}

void TMemberExpr::Store(TExecContext& C, TValue Value) const {
  TValue Holder;
  const TScriptClass* Class = nullptr;
  TObject& Instance = Target(C, Holder, Class);
  const TMember Member = Resolve(*Class);
  if (Member.Property == nullptr) throw EScriptRuntimeError("Cannot assign to method " + Name, "EScriptError");
  const TScriptProperty& Property = *Member.Property;
  if (ArgStyle == TMemberArgs::Call && !Args.empty())
    throw EScriptRuntimeError(Property.Name + " is not a method", "EScriptError");
  const bool Indexed = !Args.empty();
  // The value is read, changed and written back whole. With StringBase 1 and Text holding 'cat',
  // Text[1] := 'b' makes Current 'bat', and the setter below receives 'bat'.
  if (Property.IndexCount == 0 && Indexed) {
    // Prop[I] := V on a property holding a string, array or object.
    TValue Current;
    try {
      Current = Property.Get(Instance, {});
    } catch (...) {
      RethrowAsScriptError();
    }
    C.ResolveClass(Current, Property.TypeName);
    TIndexFrame Indexes(C, Args);
    // False means that the property itself need not be set. Returning before the setter test lets
    // such a write work on a read-only property too.
    if (!WriteIndexed(C, Current, Indexes.Args(), std::move(Value), StringBase)) return;
    Value = std::move(Current);
  } else if (Property.IndexCount != Args.size()) {
    throw EScriptRuntimeError("Wrong number of indexes for " + Property.Name, "EScriptError");
  }
  if (!Property.Set) throw EScriptRuntimeError("Cannot assign to a read-only property: " + Property.Name, "EScriptError");
  static const TExprList NoIndexes;
  // For a property without indexes, those in Args were used up on its value above, so the setter
  // gets none.
  TIndexFrame Indexes(C, Property.IndexCount > 0 ? Args : NoIndexes);
  try {
    Property.Set(Instance, Indexes.Args(), Value);
  } catch (...) {
    RethrowAsScriptError();
  }
}

// A null instance stands for a call on the class itself, as no object exists yet or none is
// needed.
TValue TClassCallExpr::Eval(TExecContext& C) const { return CallMethod(C, nullptr, Class, Method, Args); }

TValue TIndexExpr::Eval(TExecContext& C) const {
  // A variable is read through a reference to its slot, which spares copying a value just to pick
  // one element.
  if (BaseVariable != nullptr) {
    TIndexFrame Indexes(C, this->Indexes);
    return ReadIndexed(C, BaseVariable->Ref(C), Indexes.Args(), StringBase);
  }
  const TValue Value = Base->Eval(C);
  TIndexFrame Indexes(C, this->Indexes);
  return ReadIndexed(C, Value, Indexes.Args(), StringBase);
}

void TIndexExpr::Store(TExecContext& C, TValue Value) const {
  if (BaseVariable != nullptr) {
    // IsAssignable is true for every index expression, so a read-only variable is caught here. The
    // base version is called for the error it throws, and nothing below it runs.
    if (BaseVariable->ReadOnly) TExpr::Store(C, std::move(Value));
    TIndexFrame Indexes(C, this->Indexes);
    WriteIndexed(C, BaseVariable->Ref(C), Indexes.Args(), std::move(Value), StringBase);
    return;
  }
  // Current may be a copy, as when the base is an element holding a string. For A[1][2] := 'x' the
  // string A[1] is read, changed and stored back through the inner index expression.
  TValue Current = Base->Eval(C);
  bool Changed = false;
  {
    TIndexFrame Indexes(C, this->Indexes);
    Changed = WriteIndexed(C, Current, Indexes.Args(), std::move(Value), StringBase);
  }
  // A base that takes no value, such as a routine's result, raises here if its changed value would
  // have to be stored.
  if (Changed) Base->Store(C, std::move(Current));
}

TValue TCastExpr::Eval(TExecContext& C) const {
  TValue Value = Operand->Eval(C);
  if (Type.Kind != TTypeKind::Object) {
    // Integer('A') is the character's code, as Ord gives it.
    if (Type.Kind == TTypeKind::Integer && Value.IsString() && Value.Str().size() == 1)
      return TValue(int64_t{static_cast<unsigned char>(Value.Str()[0])});
    Coerce(Type, Value);
    return Value;
  }
  // Nil and empty values cast to any class without a check and give nil.
  if (Value.IsEmpty() || (Value.IsObject() && !Value.Obj())) return TValue::Nil();
  const TScriptClass* Class = DynamicClass(C, Value);
  if (Type.Class == nullptr || Class == nullptr || !Class->InheritsFrom(*Type.Class)) InvalidClassTypecast();
  // The result carries the object's most derived class, not the one named in the cast, so later
  // member lookups see everything that class has.
  if (Value.Obj()->Class() == Class) return Value;
  // Seen through the more derived class; the object is still the one the first value holds.
  return TValue::Borrowed(Value.AsObject(), Class);
}

TValue TIsExpr::Eval(TExecContext& C) const {
  const TValue Value = Operand->Eval(C);
  // Nil and freed objects belong to no class. Alive is tested first because DynamicClass goes to
  // the instance itself.
  if (!Value.IsObject() || !Value.Obj() || !Value.Obj()->Alive()) return TValue(false);
  const TScriptClass* Dynamic = DynamicClass(C, Value);
  // This is the same class test as in TCastExpr, so for a living object a true answer means that
  // the cast is accepted as well.
  return TValue(Dynamic != nullptr && Dynamic->InheritsFrom(Class));
}

}  // namespace corvane::script
