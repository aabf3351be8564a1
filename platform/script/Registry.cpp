/*
 * Keeps what a host makes known to scripts: classes with their methods and properties, functions,
 * constants, variables and types. Put files each of them as an entry under its upper-case name,
 * while FClasses and FFunctions own the class and function objects that entries point to. Find
 * searches this registry and then its parents, and FindClass and ResolveType build on it, so an
 * ancestor class or a variable's type has to be added before it is named. Headings in Pascal form
 * pass through TokenizePascal and TSignatureReader to become a TSignature.
 */
#include "platform/script/Registry.h"

#include "platform/script/Errors.h"
#include "platform/script/Lexer.h"

namespace corvane::script {

namespace {

// Reads one Pascal heading from tokens, up to (not including) the ';' after it.
class TSignatureReader {
public:
  // Tokens must end with an End token, as TokenizePascal's do. At is the caller's own index, moved
  // as tokens are taken, so the caller can carry on right after the heading.
  TSignatureReader(const std::vector<TToken>& Tokens, size_t& At) : FTokens(Tokens), FAt(At) {}

  TSignature Read() {
    TSignature Result;
    const TToken& Head = Take();
    if (Head.IsWord("FUNCTION")) Result.Kind = TRoutineKind::Function;
    else if (Head.IsWord("PROCEDURE")) Result.Kind = TRoutineKind::Procedure;
    else if (Head.IsWord("CONSTRUCTOR")) Result.Kind = TRoutineKind::Constructor;
    else if (Head.IsWord("DESTRUCTOR")) Result.Kind = TRoutineKind::Destructor;
    else Fail("'function', 'procedure', 'constructor' or 'destructor' expected", Head);
    Result.Name = Identifier();
    if (Peek().IsSymbol("(")) {
      Take();
      // Empty parentheses are allowed and mean the same as none.
      if (!Peek().IsSymbol(")")) {
        do ReadGroup(Result.Params);
        while (Accept(";"));
      }
      Expect(")");
    }
    // Only a function has a result type; for the other kinds a ':' is left unread, and ExpectEnd
    // then rejects it.
    if (Result.Kind == TRoutineKind::Function) {
      Expect(":");
      Result.ResultType = Identifier();
    }
    return Result;
  }

  // For a declaration that stands alone: one closing ';' may follow the heading, and then nothing
  // else, so a trailing directive is an error.
  void ExpectEnd() {
    Accept(";");
    if (Peek().Kind != TTokenKind::End) Fail("End of declaration expected", Peek());
  }

private:
  const TToken& Peek() const { return FTokens[FAt]; }
  // Stays on the last token instead of stepping past it, which keeps Peek within the vector
  // however much is taken from a declaration that breaks off early.
  const TToken& Take() { return FTokens[FAt < FTokens.size() - 1 ? FAt++ : FAt]; }
  bool Accept(std::string_view Symbol) {
    if (!Peek().IsSymbol(Symbol)) return false;
    Take();
    return true;
  }
  void Expect(std::string_view Symbol) {
    if (!Accept(Symbol)) Fail("'" + std::string(Symbol) + "' expected", Peek());
  }
  std::string Identifier() {
    if (Peek().Kind != TTokenKind::Identifier) Fail("Identifier expected", Peek());
    return Take().Text;
  }
  [[noreturn]] void Fail(const std::string& Message, const TToken& At) {
    throw EScriptCompileError(Message, At.Pos);
  }

  // [const|var|out] A, B: Type [= default]
  void ReadGroup(std::vector<TParam>& Params) {
    bool ByRef = false;
    // "out" is treated just like "var"; "const" is accepted but leaves the parameter passed by
    // value.
    if (Peek().IsWord("VAR") || Peek().IsWord("OUT")) {
      ByRef = true;
      Take();
    } else if (Peek().IsWord("CONST")) {
      Take();
    }
    // The type and default come after the names, so the group's parameters are added first and
    // completed in the loop at the end. In "A, B: Integer = 5" both A and B become Integer with
    // default 5.
    const size_t First = Params.size();
    do {
      TParam Param;
      Param.Name = Identifier();
      Param.ByRef = ByRef;
      Params.push_back(std::move(Param));
    } while (Accept(","));
    std::string TypeName;
    if (Accept(":")) {
      if (Peek().IsWord("ARRAY")) {  // "array of const" and the like: any value
        Take();
        if (!Peek().IsWord("OF")) Fail("'OF' expected", Peek());
        Take();
      }
      TypeName = Identifier();
    }
    bool HasDefault = false;
    TValue Default;
    if (Accept("=")) {
      HasDefault = true;
      Default = Literal();
    }
    TTypeKind Kind = TTypeKind::Variant;
    // The reader has no registry to look in, so a name that is not built in, such as a class,
    // counts as Variant here; TypeName still holds it as written.
    if (!BuiltinTypeKind(UpperCaseAscii(TypeName), Kind)) Kind = TTypeKind::Variant;
    for (size_t I = First; I < Params.size(); ++I) {
      Params[I].TypeName = TypeName;
      Params[I].Kind = Kind;
      Params[I].HasDefault = HasDefault;
      Params[I].Default = Default;
    }
  }

  // A default must be a single literal. A minus sign is accepted only before a number: with a
  // string or a word, the case breaks out to the error at the end.
  TValue Literal() {
    bool Negative = false;
    if (Accept("-")) Negative = true;
    const TToken& T = Take();
    switch (T.Kind) {
      case TTokenKind::Integer: return TValue(Negative ? -T.IntValue : T.IntValue);
      case TTokenKind::Float: return TValue(Negative ? -T.FloatValue : T.FloatValue);
      case TTokenKind::String:
        if (!Negative) return TValue(T.Text);
        break;
      case TTokenKind::Identifier:
        if (Negative) break;
        if (T.Upper == "TRUE") return TValue(true);
        if (T.Upper == "FALSE") return TValue(false);
        if (T.Upper == "NIL") return TValue::Nil();
        if (T.Upper == "UNASSIGNED") return TValue();
        break;
      default: break;
    }
    Fail("Constant expression expected", T);
  }

  const std::vector<TToken>& FTokens;
  size_t& FAt;
};

}  // namespace

void InvalidClassTypecast() { throw EScriptRuntimeError("Invalid class typecast", "EInvalidCast"); }

// Counts up to the first parameter with a default: "(A, B: Integer; C: Integer = 5)" gives 2.
size_t TSignature::RequiredCount() const {
  size_t Count = 0;
  while (Count < Params.size() && !Params[Count].HasDefault) ++Count;
  return Count;
}

// Leaves At on the token after the heading, usually its ';', and does not check what follows,
// unlike ParseSignature.
TSignature ParseHeading(const std::vector<TToken>& Tokens, size_t& At) { return TSignatureReader(Tokens, At).Read(); }

// Error positions are relative to Declaration, which is tokenized as a text of its own.
TSignature ParseSignature(std::string_view Declaration) {
  const std::vector<TToken> Tokens = TokenizePascal(Declaration);
  size_t At = 0;
  TSignatureReader Reader(Tokens, At);
  TSignature Result = Reader.Read();
  Reader.ExpectEnd();
  return Result;
}

// True for the class itself as well. Classes are compared by address, so two classes registered
// under one name remain different.
bool TScriptClass::InheritsFrom(const TScriptClass& Other) const noexcept {
  for (const TScriptClass* C = this; C != nullptr; C = C->FParent)
    if (C == &Other) return true;
  return false;
}

// A second method with the same name replaces the first, whatever its parameters: there is no
// overloading within a class.
TScriptClass& TScriptClass::AddMethod(std::string_view Declaration, TMethodHandler Handler) {
  TScriptMethod Method;
  Method.Signature = ParseSignature(Declaration);
  Method.UpperName = UpperCaseAscii(Method.Signature.Name);
  Method.Handler = std::move(Handler);
  // Copied because Method, which holds the name, is moved from in the next call.
  const std::string Key = Method.UpperName;
  FMethods.insert_or_assign(Key, std::move(Method));
  return *this;
}

TScriptClass& TScriptClass::AddProperty(std::string_view Name, std::string_view Type, TPropertyGetter Get,
                                        TPropertySetter Set) {
  return AddIndexedProperty(Name, 0, Type, std::move(Get), std::move(Set));
}

TScriptClass& TScriptClass::AddIndexedProperty(std::string_view Name, size_t IndexCount, std::string_view Type,
                                               TPropertyGetter Get, TPropertySetter Set, bool IsDefault) {
  TScriptProperty Property{std::string(Name), std::string(Type), IndexCount, std::move(Get), std::move(Set)};
  auto [It, Inserted] = FProperties.insert_or_assign(UpperCaseAscii(Name), std::move(Property));
  (void)Inserted;
  // Points at the element inside FProperties, so it relies on that element staying in place as
  // further properties are added.
  if (IsDefault) FDefaultProperty = &It->second;
  return *this;
}

// Searches from the class up through its ancestors, so a descendant's method hides an ancestor's
// of the same name. The key must already be in upper case, as the maps store it; FindProperty
// works the same way.
const TScriptMethod* TScriptClass::FindMethod(const std::string& UpperName) const {
  for (const TScriptClass* C = this; C != nullptr; C = C->FParent) {
    const auto Found = C->FMethods.find(UpperName);
    if (Found != C->FMethods.end()) return &Found->second;
  }
  return nullptr;
}

const TScriptProperty* TScriptClass::FindProperty(const std::string& UpperName) const {
  for (const TScriptClass* C = this; C != nullptr; C = C->FParent) {
    const auto Found = C->FProperties.find(UpperName);
    if (Found != C->FProperties.end()) return &Found->second;
  }
  return nullptr;
}

// The nearest class that has a default property decides, so a descendant can set its own in place
// of the inherited one.
const TScriptProperty* TScriptClass::DefaultProperty() const {
  for (const TScriptClass* C = this; C != nullptr; C = C->FParent)
    if (C->FDefaultProperty != nullptr) return C->FDefaultProperty;
  return nullptr;
}

// All kinds of entry share one set of names: adding a name again, even in other letter case or as
// another kind, replaces the entry. It is reset first so that no value, type or pointer of the old
// one remains.
TRegistryEntry& TScriptRegistry::Put(std::string_view Name, TEntryKind Kind) {
  TRegistryEntry& Entry = FEntries[UpperCaseAscii(Name)];
  Entry = TRegistryEntry();
  Entry.Kind = Kind;
  Entry.Name = std::string(Name);
  return Entry;
}

TScriptClass& TScriptRegistry::AddClass(std::string_view Name, std::string_view AncestorName,
                                        const std::type_info* CppType) {
  const TScriptClass* Parent = nullptr;
  if (!AncestorName.empty()) {
    // Looked up before the new class is stored, so an ancestor that is unknown leaves the registry
    // as it was.
    Parent = FindClass(AncestorName);
    if (Parent == nullptr)
      throw EScriptError("Unknown ancestor class '" + std::string(AncestorName) + "' of " + std::string(Name));
  }
  // Each class is allocated on its own, so its address holds while the list grows; entries,
  // descendants and FClassByType keep plain pointers to it. A class replaced under its name stays
  // in the list, and its descendants keep a valid parent.
  FClasses.push_back(std::make_unique<TScriptClass>(std::string(Name), Parent, CppType));
  TScriptClass& Class = *FClasses.back();
  Put(Name, TEntryKind::Class).Class = &Class;
  // If several classes are registered for one C++ type, ClassOf gives the last of them.
  if (CppType != nullptr) FClassByType[std::type_index(*CppType)] = &Class;
  return Class;
}

// Members is a comma-separated list, numbered from 0. The type is entered first because AddConst
// resolves TypeName for each member.
void TScriptRegistry::AddEnum(std::string_view TypeName, std::string_view Members) {
  TRegistryEntry& Type = Put(TypeName, TEntryKind::Type);
  Type.Type.Kind = TTypeKind::Integer;
  Type.Type.Name = std::string(TypeName);
  int64_t Ordinal = 0;
  while (!Members.empty()) {
    const size_t Comma = Members.find(',');
    std::string_view Member = Members.substr(0, Comma);
    Members = Comma == std::string_view::npos ? std::string_view() : Members.substr(Comma + 1);
    while (!Member.empty() && Member.front() == ' ') Member.remove_prefix(1);
    while (!Member.empty() && Member.back() == ' ') Member.remove_suffix(1);
    // An empty item uses up no number: "A, ,B" gives A = 0 and B = 1.
    if (Member.empty()) continue;
    AddConst(Member, TypeName, TValue(Ordinal++));
  }
}

void TScriptRegistry::AddConst(std::string_view Name, std::string_view Type, TValue Value) {
  TRegistryEntry& Entry = Put(Name, TEntryKind::Constant);
  ResolveType(Type, false, Entry.Type);
  Entry.Value = std::move(Value);
}

void TScriptRegistry::AddVariable(std::string_view Name, std::string_view Type, TValue Value) {
  TTypeInfo Info;
  // Resolving and coercing come before Put, so if either throws, an existing entry of that name is
  // untouched.
  if (!ResolveType(Type, false, Info)) throw EScriptError("Unknown type '" + std::string(Type) + "'");
  Coerce(Info, Value);
  TRegistryEntry& Entry = Put(Name, TEntryKind::Variable);
  Entry.Type = std::move(Info);
  Entry.Value = std::move(Value);
}

void TScriptRegistry::AddObject(std::string_view Name, TObject* Object, std::string_view ClassName) {
  // The object's own C++ type decides first, then ClassName, then TObject. A null Object has no
  // type to ask, so it starts at ClassName. Class can still be null when TObject is not
  // registered, which the name below allows for.
  const TScriptClass* Class = Object != nullptr ? ClassOf(*Object) : nullptr;
  if (Class == nullptr && !ClassName.empty()) Class = FindClass(ClassName);
  if (Class == nullptr) Class = FindClass("TObject");
  TRegistryEntry& Entry = Put(Name, TEntryKind::Constant);
  Entry.Type.Kind = TTypeKind::Object;
  Entry.Type.Class = Class;
  Entry.Type.Name = Class != nullptr ? Class->Name() : std::string("TObject");
  Entry.Value = TValue::Borrowed(Object, Class);
}

void TScriptRegistry::AddMethod(std::string_view Declaration, TFunctionHandler Handler) {
  auto Function = std::make_unique<TScriptFunction>();
  Function->Signature = ParseSignature(Declaration);
  Function->UpperName = UpperCaseAscii(Function->Signature.Name);
  Function->Handler = std::move(Handler);
  // The entry holds a plain pointer. Moving the unique_ptr into FFunctions afterwards does not
  // move the function, so the pointer stays good.
  Put(Function->Signature.Name, TEntryKind::Function).Function = Function.get();
  FFunctions.push_back(std::move(Function));
}

// The alias is a copy of the type as it is now, so replacing TypeName later does not change it. An
// alias of a class is a Type entry, which ResolveType accepts but FindClass does not.
void TScriptRegistry::AddType(std::string_view Name, std::string_view TypeName) {
  TTypeInfo Info;
  if (!ResolveType(TypeName, false, Info)) throw EScriptError("Unknown type '" + std::string(TypeName) + "'");
  Info.Name = std::string(Name);
  Put(Name, TEntryKind::Type).Type = std::move(Info);
}

// The nearest registry wins, so a name here hides the same name in a parent. With CaseSensitive,
// an entry spelled differently does not end the search: the parents are still asked for an exact
// match.
const TRegistryEntry* TScriptRegistry::Find(std::string_view Name, bool CaseSensitive) const {
  const std::string Key = UpperCaseAscii(Name);
  for (const TScriptRegistry* R = this; R != nullptr; R = R->FParent) {
    const auto Found = R->FEntries.find(Key);
    if (Found != R->FEntries.end() && (!CaseSensitive || Found->second.Name == Name)) return &Found->second;
  }
  return nullptr;
}

const TScriptClass* TScriptRegistry::FindClass(std::string_view Name, bool CaseSensitive) const {
  const TRegistryEntry* Entry = Find(Name, CaseSensitive);
  return Entry != nullptr && Entry->Kind == TEntryKind::Class ? Entry->Class : nullptr;
}

// Matches the exact type: an object whose C++ class was not registered gives null, even if a base
// class of it was. AddObject has its fallbacks for this case.
const TScriptClass* TScriptRegistry::ClassOf(const TObject& Object) const {
  const std::type_index Type(typeid(Object));
  for (const TScriptRegistry* R = this; R != nullptr; R = R->FParent) {
    const auto Found = R->FClassByType.find(Type);
    if (Found != R->FClassByType.end()) return Found->second;
  }
  return nullptr;
}

// Type is overwritten even when the result is false; it then holds just the name.
bool TScriptRegistry::ResolveType(std::string_view Name, bool CaseSensitive, TTypeInfo& Type) const {
  Type = TTypeInfo();
  Type.Name = std::string(Name);
  if (Name.empty()) return true;  // untyped: a Variant
  TTypeKind Kind;
  // Built-in names come before registered ones and ignore letter case even with CaseSensitive, so
  // an entry of the same name cannot redefine them here.
  if (BuiltinTypeKind(UpperCaseAscii(Name), Kind)) {
    Type.Kind = Kind;
    return true;
  }
  const TRegistryEntry* Entry = Find(Name, CaseSensitive);
  if (Entry == nullptr) return false;
  if (Entry->Kind == TEntryKind::Class) {
    Type.Kind = TTypeKind::Object;
    Type.Class = Entry->Class;
    return true;
  }
  if (Entry->Kind == TEntryKind::Type) {
    // Takes the entry's whole type, including its name as registered, in place of the spelling
    // stored above.
    Type = Entry->Type;
    return true;
  }
  return false;
}

}  // namespace corvane::script
