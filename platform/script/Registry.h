// What a script can name besides its own declarations: functions, classes with their
// methods and properties, constants and enumerations, variables and objects. Hosts register
// per run into a script's own registry; the standard library is the shared global registry
// below it, built once and never changed, so any number of threads may read it at once.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/script/Lexer.h"
#include "platform/script/Types.h"
#include "platform/script/Value.h"

namespace corvane::script {

struct TParam {
  std::string Name;
  std::string TypeName;  // empty: untyped (a Variant)
  TTypeKind Kind = TTypeKind::Variant;  // of a built-in type; other types pass values as they are
  bool ByRef = false;    // var / out: the host's changes are written back into the script's variable
  bool HasDefault = false;
  TValue Default;
};

enum class TRoutineKind : uint8_t { Procedure, Function, Constructor, Destructor };

// A routine's heading in Pascal form: "function HttpGet(URL: string; var ResultCode: integer;
// Timeout: integer = 5000): Boolean".
struct TSignature {
  TRoutineKind Kind = TRoutineKind::Procedure;
  std::string Name;
  std::vector<TParam> Params;
  std::string ResultType;
  size_t RequiredCount() const;
};

// EScriptCompileError (with the position in the text) for a heading that does not parse.
TSignature ParseSignature(std::string_view Declaration);
// The heading that starts at Tokens[At] (a script's own routine), leaving At after it.
TSignature ParseHeading(const std::vector<TToken>& Tokens, size_t& At);

// Arguments in declaration order, defaults filled in, each converted to its parameter's type.
// A handler may change the elements of var parameters; the interpreter writes them back.
using TArgs = std::span<TValue>;

// A global function: the name in upper case, the arguments.
using TFunctionHandler = std::function<TValue(const std::string& Name, TArgs Args)>;
// A class's constructors and methods: the instance (null for a constructor), the class the
// script named, the method name in upper case, the arguments. A constructor returns the new
// object as TValue::Owned.
using TMethodHandler =
    std::function<TValue(TObject* Instance, const TScriptClass& Class, const std::string& Name, TArgs Args)>;
// Property access; Index holds the indexes of an indexed property (empty otherwise).
using TPropertyGetter = std::function<TValue(TObject& Instance, TArgs Index)>;
using TPropertySetter = std::function<void(TObject& Instance, TArgs Index, const TValue& Value)>;

struct TScriptFunction {
  TSignature Signature;
  std::string UpperName;
  TFunctionHandler Handler;
};

struct TScriptMethod {
  TSignature Signature;
  std::string UpperName;
  TMethodHandler Handler;
};

struct TScriptProperty {
  std::string Name;
  std::string TypeName;
  size_t IndexCount = 0;
  TPropertyGetter Get;
  TPropertySetter Set;  // empty: read-only
};

// Conversions between C++ values and script values, for the typed registration helpers.
template <class T>
TValue ToScriptValue(const T& Value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return TValue(Value);
  } else if constexpr (std::is_enum_v<U>) {
    return TValue(static_cast<int64_t>(Value));
  } else if constexpr (std::is_integral_v<U>) {
    return TValue(static_cast<int64_t>(Value));
  } else if constexpr (std::is_floating_point_v<U>) {
    return TValue(static_cast<double>(Value));
  } else if constexpr (std::is_pointer_v<U>) {
    static_assert(std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<U>>>);
    return TValue::Borrowed(const_cast<TObject*>(static_cast<const TObject*>(Value)), nullptr);
  } else if constexpr (std::is_base_of_v<TObject, U>) {
    return TValue::Borrowed(const_cast<U*>(&Value), nullptr);
  } else {
    return TValue(std::string(Value));
  }
}

[[noreturn]] void InvalidClassTypecast();

template <class T>
T FromScriptValue(const TValue& Value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return Value.AsBoolean();
  } else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) {
    return static_cast<U>(Value.AsInteger());
  } else if constexpr (std::is_floating_point_v<U>) {
    return static_cast<U>(Value.AsDouble());
  } else if constexpr (std::is_pointer_v<U>) {
    TObject* Object = Value.AsObject();
    if (Object == nullptr) return nullptr;
    auto* Result = dynamic_cast<U>(Object);
    if (Result == nullptr) InvalidClassTypecast();
    return Result;
  } else if constexpr (std::is_base_of_v<TObject, U>) {
    static_assert(std::is_lvalue_reference_v<T>, "objects are passed by reference");
    auto* Result = FromScriptValue<std::remove_reference_t<T>*>(Value);
    if (Result == nullptr) InvalidClassTypecast();
    return *Result;
  } else {
    return Value.AsString();
  }
}

template <class G>
struct TGetterTraits;
template <class R, class C>
struct TGetterTraits<R (C::*)() const> {
  using Class = C;
};
template <class R, class C>
struct TGetterTraits<R (C::*)() const noexcept> {
  using Class = C;
};
template <class R, class C>
struct TGetterTraits<R (C::*)()> {
  using Class = C;
};
template <class S>
struct TSetterTraits;
template <class C, class P>
struct TSetterTraits<void (C::*)(P)> {
  using Class = C;
  using Param = P;
};
template <class C, class P>
struct TSetterTraits<void (C::*)(P) noexcept> {
  using Class = C;
  using Param = P;
};

// How a setter's parameter is held while the call runs: texts as std::string (a string_view
// parameter then points at it), objects by reference, the rest by value.
template <class P>
using TArgStorage = std::conditional_t<
    std::is_same_v<std::remove_cvref_t<P>, std::string_view> || std::is_same_v<std::remove_cvref_t<P>, std::string>,
    std::string, std::conditional_t<std::is_base_of_v<TObject, std::remove_cvref_t<P>>, P, std::remove_cvref_t<P>>>;

class TScriptClass {
public:
  TScriptClass(std::string Name, const TScriptClass* Parent, const std::type_info* CppType)
      : FName(std::move(Name)), FParent(Parent), FCppType(CppType) {}
  TScriptClass(const TScriptClass&) = delete;
  TScriptClass& operator=(const TScriptClass&) = delete;

  const std::string& Name() const noexcept { return FName; }
  const TScriptClass* Parent() const noexcept { return FParent; }
  const std::type_info* CppType() const noexcept { return FCppType; }
  bool InheritsFrom(const TScriptClass& Other) const noexcept;

  // "constructor Create", "destructor Destroy", "function SetPassword(const Password: string):
  // boolean". Destructors (and TObject's Free) are the interpreter's own: it destroys objects
  // that the script owns and never calls the handler for them.
  TScriptClass& AddMethod(std::string_view Declaration, TMethodHandler Handler);
  // A property that reads and, unless Set is empty, writes; Type names its declared type.
  TScriptClass& AddProperty(std::string_view Name, std::string_view Type, TPropertyGetter Get,
                            TPropertySetter Set = {});
  // A property with IndexCount indexes ("Strings[I]", "Values['key']"); the default one is
  // also reached by indexing the object itself.
  TScriptClass& AddIndexedProperty(std::string_view Name, size_t IndexCount, std::string_view Type,
                                   TPropertyGetter Get, TPropertySetter Set = {}, bool IsDefault = false);

  // Typed helpers over a C++ class (derived from TObject): a const getter and an optional
  // setter given as member function pointers, or a public field that scripts read and write.
  template <class G>
    requires std::is_member_function_pointer_v<G>
  TScriptClass& AddProperty(std::string_view Name, std::string_view Type, G Get) {
    using C = typename TGetterTraits<G>::Class;
    return AddProperty(Name, Type, [Get](TObject& I, TArgs) { return ToScriptValue((Cast<C>(I).*Get)()); });
  }
  template <class G, class S>
    requires std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>
  TScriptClass& AddProperty(std::string_view Name, std::string_view Type, G Get, S Set) {
    using C = typename TGetterTraits<G>::Class;
    using SC = typename TSetterTraits<S>::Class;
    using P = typename TSetterTraits<S>::Param;
    return AddProperty(
        Name, Type, [Get](TObject& I, TArgs) { return ToScriptValue((Cast<C>(I).*Get)()); },
        [Set](TObject& I, TArgs, const TValue& V) {
          TArgStorage<P> Arg = FromScriptValue<TArgStorage<P>>(V);
          (Cast<SC>(I).*Set)(Arg);
        });
  }
  template <class C, class V>
  TScriptClass& AddField(std::string_view Name, std::string_view Type, V C::*Field) {
    return AddProperty(
        Name, Type, [Field](TObject& I, TArgs) { return ToScriptValue(Cast<C>(I).*Field); },
        [Field](TObject& I, TArgs, const TValue& Value) { Cast<C>(I).*Field = FromScriptValue<V>(Value); });
  }

  // Lookups by upper-case name, in this class and then its ancestors.
  const TScriptMethod* FindMethod(const std::string& UpperName) const;
  const TScriptProperty* FindProperty(const std::string& UpperName) const;
  const TScriptProperty* DefaultProperty() const;

  // The instance as C; "Invalid class typecast" when it is not one.
  template <class C>
  static C& Cast(TObject& Instance) {
    auto* Result = dynamic_cast<C*>(&Instance);
    if (Result == nullptr) InvalidClassTypecast();
    return *Result;
  }

private:
  std::string FName;
  const TScriptClass* FParent;
  const std::type_info* FCppType;
  std::unordered_map<std::string, TScriptMethod> FMethods;
  std::unordered_map<std::string, TScriptProperty> FProperties;
  const TScriptProperty* FDefaultProperty = nullptr;
};

enum class TEntryKind : uint8_t { Function, Class, Constant, Variable, Type };

struct TRegistryEntry {
  TEntryKind Kind = TEntryKind::Constant;
  std::string Name;
  const TScriptFunction* Function = nullptr;
  const TScriptClass* Class = nullptr;
  TTypeInfo Type;  // Variable, Constant, Type
  TValue Value;    // Variable (its first value), Constant
};

class TScriptRegistry {
public:
  explicit TScriptRegistry(const TScriptRegistry* Parent = nullptr) : FParent(Parent) {}
  TScriptRegistry(const TScriptRegistry&) = delete;
  TScriptRegistry& operator=(const TScriptRegistry&) = delete;

  const TScriptRegistry* Parent() const noexcept { return FParent; }

  // A class and its ancestor's name (found here or in a parent registry; empty for none).
  // With a C++ type, objects of exactly that type are shown to scripts as this class.
  TScriptClass& AddClass(std::string_view Name, std::string_view AncestorName,
                         const std::type_info* CppType = nullptr);
  template <class C>
  TScriptClass& AddClass(std::string_view Name, std::string_view AncestorName) {
    return AddClass(Name, AncestorName, &typeid(C));
  }
  // An enumeration type and its members "a, b, c", numbered from 0.
  void AddEnum(std::string_view TypeName, std::string_view Members);
  void AddConst(std::string_view Name, std::string_view Type, TValue Value);
  // A variable that scripts read and write; the host reads it back from the script.
  void AddVariable(std::string_view Name, std::string_view Type, TValue Value);
  // An object the host lends to the script under a name (the class is found from the object's
  // C++ type, else given by ClassName).
  void AddObject(std::string_view Name, TObject* Object, std::string_view ClassName = {});
  // A global function by its Pascal declaration.
  void AddMethod(std::string_view Declaration, TFunctionHandler Handler);
  // Another name for a type ("TColor" = "Integer").
  void AddType(std::string_view Name, std::string_view TypeName);

  // Lookups here, then in the parents. Case-sensitive languages see only names that match
  // exactly as registered.
  const TRegistryEntry* Find(std::string_view Name, bool CaseSensitive) const;
  const TScriptClass* FindClass(std::string_view Name, bool CaseSensitive = false) const;
  // The class registered for an object's exact C++ type.
  const TScriptClass* ClassOf(const TObject& Object) const;
  // A declared type name: built-in, class, enumeration or alias; false when unknown.
  bool ResolveType(std::string_view Name, bool CaseSensitive, TTypeInfo& Type) const;

private:
  TRegistryEntry& Put(std::string_view Name, TEntryKind Kind);

  const TScriptRegistry* FParent;
  std::unordered_map<std::string, TRegistryEntry> FEntries;  // by upper-case name
  std::vector<std::unique_ptr<TScriptClass>> FClasses;
  std::vector<std::unique_ptr<TScriptFunction>> FFunctions;
  std::unordered_map<std::type_index, const TScriptClass*> FClassByType;
};

}  // namespace corvane::script
