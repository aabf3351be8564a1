/*
 * Keeps the names and slots a front end needs while it builds a program tree. Open routines form a
 * stack of frames, each with its own stack of scopes, next to the global scopes; a declaration
 * goes into the current one and takes a slot in the routine or the program if it is a variable.
 * Lookup turns a name into a symbol, and VariableNode turns a variable symbol into a tree node.
 * StaticType and StaticClass work on finished nodes and answer from the slot tables, the nodes and
 * the registry. Enter and leave calls, like push and pop calls, must be paired.
 */
#include "platform/script/Compiler.h"

#include "platform/script/Lexer.h"

namespace corvane::script {

TCompiler::TCompiler(const TScriptRegistry& Registry, bool CaseSensitive, TIncludes* Includes)
    : FRegistry(Registry),
      FCaseSensitive(CaseSensitive),
      FIncludes(Includes != nullptr ? Includes : &FNoIncludes),
      FProgram(std::make_unique<TProgram>()) {
  // This first scope must stay open: CurrentScope and DeclareRoutine take it as given.
  FGlobalScopes.emplace_back();
}

void TCompiler::Fail(const std::string& Message, TSourcePos Pos) { throw EScriptCompileError(Message, Pos); }

std::string TCompiler::Key(std::string_view Name) const {
  return FCaseSensitive ? std::string(Name) : UpperCaseAscii(Name);
}

void TCompiler::EnterRoutine(TRoutine& Routine) {
  // A frame starts with one scope, which holds the parameters and nested routines; PushScope adds
  // block scopes above it.
  FFrames.push_back(TFrame{&Routine, std::vector<TScope>(1)});
  FRoutine = &Routine;
}

void TCompiler::LeaveRoutine() {
  FFrames.pop_back();
  FRoutine = FFrames.empty() ? nullptr : FFrames.back().Routine;
}

int32_t TCompiler::FrameUp(const TRoutine& Routine) const {
  for (size_t I = FFrames.size(); I-- > 0;)
    if (FFrames[I].Routine == &Routine) return static_cast<int32_t>(FFrames.size() - 1 - I);
  return -1;
}

int32_t TCompiler::ParentUp(const TRoutine& Routine) const {
  if (Routine.Level <= 1) return -1;
  // The frame of the routine that encloses the callee. With two frames open, a level 2 callee
  // gives 2 - 1 = 1, the caller's own parent, and a level 3 callee gives 0, the caller itself.
  return static_cast<int32_t>(FFrames.size()) - (Routine.Level - 1);
}

void TCompiler::PushScope() { (FRoutine != nullptr ? FFrames.back().Scopes : FGlobalScopes).emplace_back(); }

void TCompiler::PopScope() { (FRoutine != nullptr ? FFrames.back().Scopes : FGlobalScopes).pop_back(); }

TCompiler::TScope& TCompiler::CurrentScope() {
  return FRoutine != nullptr ? FFrames.back().Scopes.back() : FGlobalScopes.back();
}

const TSymbol* TCompiler::FindDeclared(const std::string& Key, int32_t& Up) const {
  for (size_t F = FFrames.size(); F-- > 0;) {
    for (auto S = FFrames[F].Scopes.rbegin(); S != FFrames[F].Scopes.rend(); ++S) {
      const auto Found = S->find(Key);
      if (Found == S->end()) continue;
      // Up counts frames and not scopes: a block scope shares its routine's frame. Globals,
      // further down, leave it at 0.
      Up = static_cast<int32_t>(FFrames.size() - 1 - F);
      return &Found->second;
    }
  }
  Up = 0;
  for (auto S = FGlobalScopes.rbegin(); S != FGlobalScopes.rend(); ++S) {
    const auto Found = S->find(Key);
    if (Found != S->end()) return &Found->second;
  }
  return nullptr;
}

// Slots are handed out in order and are not given back by PopScope, so same-named variables of two
// blocks get slots of their own. For the program, GlobalTypes and GlobalNames must grow together,
// as one index serves both.
int32_t TCompiler::NewSlot(const TTypeInfo& Type, std::string_view Name) {
  if (FRoutine != nullptr) {
    FRoutine->SlotTypes.push_back(Type);
    return static_cast<int32_t>(FRoutine->SlotTypes.size() - 1);
  }
  FProgram->GlobalTypes.push_back(Type);
  FProgram->GlobalNames.emplace_back(Name);
  return static_cast<int32_t>(FProgram->GlobalTypes.size() - 1);
}

TSymbol& TCompiler::DeclareVariable(std::string_view Name, const TTypeInfo& Type, TSourcePos Pos, bool ReadOnly) {
  TScope& Scope = CurrentScope();
  const std::string K = Key(Name);
  // The current scope alone is checked, so a block may declare a name that an outer scope has and
  // hide it there.
  if (Scope.count(K) != 0) Fail("Identifier redeclared: '" + std::string(Name) + "'", Pos);
  TSymbol& Symbol = Scope[K];
  Symbol.Kind = TSymbol::TKind::Variable;
  Symbol.Local = FRoutine != nullptr;
  Symbol.Slot = NewSlot(Type, Name);
  Symbol.Type = Type;
  Symbol.ReadOnly = ReadOnly;
  return Symbol;
}

std::unique_ptr<TVariableExpr> TCompiler::HiddenVariable(const TTypeInfo& Type, TSourcePos Pos) {
  const int32_t Slot = NewSlot(Type, "");
  return std::make_unique<TVariableExpr>(Pos, FRoutine != nullptr, Slot, Type.Kind);
}

TRoutine& TCompiler::DeclareRoutine(std::string_view Name, TSourcePos Pos) {
  // The outermost scope of the routine or program, so a routine's name outlives the block it was
  // declared in.
  TScope& Scope = FRoutine != nullptr ? FFrames.back().Scopes.front() : FGlobalScopes.front();
  const std::string K = Key(Name);
  const auto Found = Scope.find(K);
  if (Found != Scope.end()) {
    TSymbol& Existing = Found->second;
    // A routine without a body was declared ahead. Handing back the same object lets calls already
    // compiled against it reach the body filled in later.
    if (Existing.Kind == TSymbol::TKind::Routine && !Existing.Routine->Body) return *Existing.Routine;
    Fail("Identifier redeclared: '" + std::string(Name) + "'", Pos);
  }
  // Held by pointer, so its address stays the same as the list grows; symbols and frames keep that
  // address.
  FProgram->Routines.push_back(std::make_unique<TRoutine>());
  TRoutine& Routine = *FProgram->Routines.back();
  Routine.Name = std::string(Name);
  Routine.Pos = Pos;
  Routine.Level = static_cast<int32_t>(FFrames.size()) + 1;
  TSymbol& Symbol = Scope[K];
  Symbol.Kind = TSymbol::TKind::Routine;
  Symbol.Routine = &Routine;
  return Routine;
}

void TCompiler::DeclareType(std::string_view Name, const TTypeInfo& Type, TSourcePos Pos) {
  TScope& Scope = CurrentScope();
  const std::string K = Key(Name);
  if (Scope.count(K) != 0) Fail("Identifier redeclared: '" + std::string(Name) + "'", Pos);
  TSymbol& Symbol = Scope[K];
  Symbol.Kind = TSymbol::TKind::Type;
  Symbol.Type = Type;
}

void TCompiler::PushWith(const TVariableExpr& Variable, const TScriptClass& Class) {
  FWiths.push_back(TWith{Variable.Local, Variable.Slot, &Class});
}

void TCompiler::PopWith() { FWiths.pop_back(); }

// The search order decides what hides what: open with-objects from the innermost, the script's
// declarations, the registry, built-in type names, and last a presumed member of the innermost
// with-object.
TSymbol TCompiler::Lookup(std::string_view Name) {
  TSymbol Result;
  const std::string Upper = UpperCaseAscii(Name);
  for (auto W = FWiths.rbegin(); W != FWiths.rend(); ++W) {
    const TScriptProperty* Property = W->Class->FindProperty(Upper);
    const TScriptMethod* Method = Property == nullptr ? W->Class->FindMethod(Upper) : nullptr;
    const std::string* Declared = Property != nullptr ? &Property->Name
                                  : Method != nullptr  ? &Method->Signature.Name
                                                       : nullptr;
    // Members are looked up by upper-case name, so a case-sensitive script needs the declared
    // spelling compared too: COUNT does not match Count.
    if (Declared != nullptr && (!FCaseSensitive || *Declared == Name)) {
      Result.Kind = TSymbol::TKind::WithMember;
      Result.Class = W->Class;
      Result.WithLocal = W->Local;
      Result.WithSlot = W->Slot;
      return Result;
    }
  }
  int32_t Up = 0;
  if (const TSymbol* Declared = FindDeclared(Key(Name), Up)) {
    Result = *Declared;
    // Depends on where the name is used and not on where it was declared, so it is set in the
    // copy.
    if (Result.Kind == TSymbol::TKind::Variable && Result.Local) Result.Up = Up;
    return Result;
  }
  if (const TRegistryEntry* Entry = FRegistry.Find(Name, FCaseSensitive)) {
    switch (Entry->Kind) {
      case TEntryKind::Function:
        Result.Kind = TSymbol::TKind::Function;
        Result.Function = Entry->Function;
        return Result;
      case TEntryKind::Class:
        Result.Kind = TSymbol::TKind::Class;
        Result.Class = Entry->Class;
        Result.Type.Kind = TTypeKind::Object;
        Result.Type.Class = Entry->Class;
        Result.Type.Name = Entry->Class->Name();
        return Result;
      case TEntryKind::Constant:
        Result.Kind = TSymbol::TKind::Constant;
        Result.Type = Entry->Type;
        Result.Value = Entry->Value;
        return Result;
      case TEntryKind::Type:
        Result.Kind = TSymbol::TKind::Type;
        Result.Type = Entry->Type;
        return Result;
      case TEntryKind::Variable: {
        // A registered variable gets a program slot at its first mention, with a binding that ties
        // the slot to the entry; later mentions find that slot in FBoundSlots, so the script sees
        // one variable.
        auto Bound = FBoundSlots.find(Entry);
        if (Bound == FBoundSlots.end()) {
          FProgram->GlobalTypes.push_back(Entry->Type);
          FProgram->GlobalNames.push_back(Entry->Name);
          const auto Slot = static_cast<int32_t>(FProgram->GlobalTypes.size() - 1);
          FProgram->Bindings.emplace_back(Slot, Entry);
          Bound = FBoundSlots.emplace(Entry, Slot).first;
        }
        Result.Kind = TSymbol::TKind::Variable;
        Result.Local = false;
        Result.Slot = Bound->second;
        Result.Type = Entry->Type;
        return Result;
      }
    }
  }
  TTypeKind Kind;
  if (BuiltinTypeKind(Upper, Kind)) {
    Result.Kind = TSymbol::TKind::Type;
    Result.Type.Kind = Kind;
    Result.Type.Name = std::string(Name);
    return Result;
  }
  // A name found nowhere else, inside a with: a member of the innermost with-object that its
  // declared class does not show (an item of a collection, say); checked when it runs.
  if (!FWiths.empty()) {
    Result.Kind = TSymbol::TKind::WithMember;
    Result.Class = FWiths.back().Class;
    Result.WithLocal = FWiths.back().Local;
    Result.WithSlot = FWiths.back().Slot;
  }
  return Result;
}

std::unique_ptr<TVariableExpr> TCompiler::VariableNode(const TSymbol& Symbol, TSourcePos Pos) const {
  return std::make_unique<TVariableExpr>(Pos, Symbol.Local, Symbol.Slot, Symbol.Type.Kind, Symbol.ReadOnly, Symbol.Up);
}

TTypeInfo TCompiler::ResolveType(std::string_view Name, TSourcePos Pos) const {
  int32_t Up = 0;
  const TSymbol* Declared = FindDeclared(Key(Name), Up);
  // A declaration that is not a type does not end the search; the registry is asked next.
  if (Declared != nullptr && Declared->Kind == TSymbol::TKind::Type) return Declared->Type;
  TTypeInfo Type;
  if (!FRegistry.ResolveType(Name, FCaseSensitive, Type)) Fail("Unknown type: '" + std::string(Name) + "'", Pos);
  return Type;
}

const TTypeInfo& TCompiler::SlotType(const TVariableExpr& Variable) const {
  if (!Variable.Local) return FProgram->GlobalTypes[static_cast<size_t>(Variable.Slot)];
  // With three frames open, Up 1 gives index 3 - 1 - 1 = 1, the middle one. The frame must still
  // be open, which StaticType and StaticClass test first.
  const TRoutine& Routine = *FFrames[FFrames.size() - 1 - static_cast<size_t>(Variable.Up)].Routine;
  return Routine.SlotTypes[static_cast<size_t>(Variable.Slot)];
}

std::optional<TTypeInfo> TCompiler::StaticType(const TExpr& Expr) const {
  if (const auto* Variable = dynamic_cast<const TVariableExpr*>(&Expr)) {
    if (Variable->Local && static_cast<size_t>(Variable->Up) >= FFrames.size()) return std::nullopt;
    return SlotType(*Variable);
  }
  if (const auto* Field = dynamic_cast<const TFieldExpr*>(&Expr)) return Field->FieldType();
  if (const auto* Call = dynamic_cast<const TCallExpr*>(&Expr)) return Call->Routine.ResultType;
  if (const auto* Index = dynamic_cast<const TIndexExpr*>(&Expr)) {
    std::optional<TTypeInfo> Type = StaticType(*Index->Base);
    for (size_t I = 0; I < Index->Indexes.size(); ++I) {
      // Each index strips one array level: two indexes on an array of arrays of integers give the
      // integer type, and a third gives nothing.
      if (!Type || Type->Kind != TTypeKind::Array || !Type->Element) return std::nullopt;
      Type = *Type->Element;
    }
    return Type;
  }
  return std::nullopt;
}

const TScriptClass* TCompiler::StaticClass(const TExpr& Expr) const {
  const auto ClassOfType = [this](const std::string& TypeName) { return FRegistry.FindClass(TypeName); };
  if (const auto* Variable = dynamic_cast<const TVariableExpr*>(&Expr)) {
    if (Variable->Local && static_cast<size_t>(Variable->Up) >= FFrames.size()) return nullptr;
    return SlotType(*Variable).Class;
  }
  if (const auto* Constant = dynamic_cast<const TConstantExpr*>(&Expr))
    return Constant->Value.IsObject() && Constant->Value.Obj() ? Constant->Value.Obj()->Class() : nullptr;
  if (const auto* Call = dynamic_cast<const TClassCallExpr*>(&Expr))
    return Call->Method.Signature.Kind == TRoutineKind::Constructor ? &Call->Class
                                                                     : ClassOfType(Call->Method.Signature.ResultType);
  if (const auto* Native = dynamic_cast<const TNativeCallExpr*>(&Expr))
    return ClassOfType(Native->Function.Signature.ResultType);
  if (const auto* Call = dynamic_cast<const TCallExpr*>(&Expr)) return Call->Routine.ResultType.Class;
  if (const auto* Cast = dynamic_cast<const TCastExpr*>(&Expr)) return Cast->Type.Class;
  if (const auto* Member = dynamic_cast<const TMemberExpr*>(&Expr)) {
    const TScriptClass* Owner = StaticClass(*Member->Object);
    if (Owner == nullptr) return nullptr;
    if (const TScriptProperty* Property = Owner->FindProperty(Member->UpperName)) {
      // Arguments on a property that takes no index cannot belong to the property itself, so its
      // declared class is not taken as the result's.
      if (Property->IndexCount == 0 && !Member->Args.empty()) return nullptr;
      return ClassOfType(Property->TypeName);
    }
    if (const TScriptMethod* Method = Owner->FindMethod(Member->UpperName))
      return ClassOfType(Method->Signature.ResultType);
    return nullptr;
  }
  if (const auto* Index = dynamic_cast<const TIndexExpr*>(&Expr)) {
    const TScriptClass* Owner = StaticClass(*Index->Base);
    // Indexing an object reads its default property, as ReadIndexed does at run time, so that
    // property's type gives the class.
    const TScriptProperty* Property = Owner != nullptr ? Owner->DefaultProperty() : nullptr;
    return Property != nullptr ? ClassOfType(Property->TypeName) : nullptr;
  }
  return nullptr;
}

}  // namespace corvane::script
