// What front ends build a program with: scopes of the main program, routines and blocks;
// declarations that take frame or program slots; and name resolution through the script's
// own declarations, open with-objects and the registry, with the language's case rule.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Includes.h"
#include "platform/script/Registry.h"
#include "platform/script/Tree.h"

namespace corvane::script {

struct TSymbol {
  enum class TKind : uint8_t { None, Variable, Constant, Routine, Function, Class, Type, WithMember };
  TKind Kind = TKind::None;
  // Variable: where it lives (Up: frames out, for a variable of an enclosing routine) and what
  // it holds.
  bool Local = false;
  int32_t Up = 0;
  int32_t Slot = -1;
  bool ReadOnly = false;
  TTypeInfo Type;  // Variable, Type, Constant
  TValue Value;    // Constant
  TRoutine* Routine = nullptr;
  const TScriptFunction* Function = nullptr;
  const TScriptClass* Class = nullptr;  // Class; WithMember: the with-object's class
  // WithMember: the with-object's variable.
  bool WithLocal = false;
  int32_t WithSlot = -1;
};

class TCompiler {
public:
  // Includes: the files the script may include (null: none).
  TCompiler(const TScriptRegistry& Registry, bool CaseSensitive, TIncludes* Includes = nullptr);

  const TScriptRegistry& Registry() const noexcept { return FRegistry; }
  bool CaseSensitive() const noexcept { return FCaseSensitive; }
  // The key a name is declared and found under.
  std::string Key(std::string_view Name) const;
  TProgram& Program() noexcept { return *FProgram; }
  TIncludes& Includes() noexcept { return *FIncludes; }
  std::unique_ptr<TProgram> TakeProgram() { return std::move(FProgram); }

  // A routine's frame; its parameters are declared by the front end after entering. Routines
  // entered while another is open are nested in it and see its names.
  void EnterRoutine(TRoutine& Routine);
  void LeaveRoutine();
  TRoutine* CurrentRoutine() const noexcept { return FRoutine; }
  // How many frames out Routine's frame is from the current one (0: the current routine), or
  // -1 when it is not open.
  int32_t FrameUp(const TRoutine& Routine) const;
  // TCallExpr's ParentUp for a call of Routine from here.
  int32_t ParentUp(const TRoutine& Routine) const;
  // Names declared inside a block (an except handler's variable) end with it.
  void PushScope();
  void PopScope();

  // A variable in the current frame (the routine's or the program's); EScriptCompileError
  // "Identifier redeclared" when the scope has the name already.
  TSymbol& DeclareVariable(std::string_view Name, const TTypeInfo& Type, TSourcePos Pos, bool ReadOnly = false);
  // A slot without a name (with-objects, loop limits).
  std::unique_ptr<TVariableExpr> HiddenVariable(const TTypeInfo& Type, TSourcePos Pos);
  // A routine of the program, or of the routine being compiled, visible from here on.
  TRoutine& DeclareRoutine(std::string_view Name, TSourcePos Pos);
  // A type name of the program, or of the routine being compiled.
  void DeclareType(std::string_view Name, const TTypeInfo& Type, TSourcePos Pos);
  void PushWith(const TVariableExpr& Variable, const TScriptClass& Class);
  void PopWith();

  // Resolves a name; None when unknown.
  TSymbol Lookup(std::string_view Name);
  // A node reading (and, unless read-only, writing) a variable symbol.
  std::unique_ptr<TVariableExpr> VariableNode(const TSymbol& Symbol, TSourcePos Pos) const;
  // A declared type name (the script's own, then the registry's), or EScriptCompileError
  // "Unknown type".
  TTypeInfo ResolveType(std::string_view Name, TSourcePos Pos) const;
  // The declared type of a slot.
  const TTypeInfo& SlotType(const TVariableExpr& Variable) const;
  // The declared type of what an expression gives, where the compiler knows it.
  std::optional<TTypeInfo> StaticType(const TExpr& Expr) const;
  // The class an expression's object has where the compiler can tell, else null.
  const TScriptClass* StaticClass(const TExpr& Expr) const;

  [[noreturn]] static void Fail(const std::string& Message, TSourcePos Pos);

private:
  using TScope = std::map<std::string, TSymbol, std::less<>>;
  struct TFrame {
    TRoutine* Routine;
    std::vector<TScope> Scopes;
  };
  struct TWith {
    bool Local;
    int32_t Slot;
    const TScriptClass* Class;
  };
  int32_t NewSlot(const TTypeInfo& Type, std::string_view Name);
  TScope& CurrentScope();
  // The script's own declaration of a name, innermost first; null when it has none.
  const TSymbol* FindDeclared(const std::string& Key, int32_t& Up) const;

  const TScriptRegistry& FRegistry;
  bool FCaseSensitive;
  TIncludes FNoIncludes{"", {}};
  TIncludes* FIncludes;
  std::unique_ptr<TProgram> FProgram;
  std::vector<TScope> FGlobalScopes;   // the program's names (block scopes above the first)
  std::vector<TFrame> FFrames;         // the routines being compiled, innermost last
  std::vector<TWith> FWiths;
  TRoutine* FRoutine = nullptr;
  std::map<const TRegistryEntry*, int32_t> FBoundSlots;  // registered variables held in slots
};

}  // namespace corvane::script
