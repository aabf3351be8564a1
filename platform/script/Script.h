// One script run as a host drives it: the text and its language, the names the host
// registers for this run (before the standard library), compile, execute, the error with its
// position, a stop flag that any thread may raise, and the variables read back afterwards.
// Every TScript has its own state; many threads may run their own scripts at once.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "platform/script/Errors.h"
#include "platform/script/Registry.h"
#include "platform/script/Runtime.h"
#include "platform/script/Value.h"

namespace corvane::script {

struct TProgram;

class TScript {
public:
  TScript();
  ~TScript();
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // Forgets the text, the registrations, the compiled program, the error and the stop flag.
  void Clear();

  // The script's text, one line per entry.
  platform::TStringList& Lines() noexcept { return FLines; }
  // "PascalScript" (the default), "JScript", "BasicScript" or "C++Script".
  const std::string& SyntaxType() const noexcept { return FSyntaxType; }
  void SetSyntaxType(std::string_view Name) { FSyntaxType = std::string(Name); }
  // The file the text came from: the script's include directives are resolved against its
  // folder. Included files must lie in one of Folders (or below); with none, a script includes
  // nothing.
  void SetFileName(std::string_view Path) { FFileName = std::string(Path); }
  void SetIncludeFolders(std::vector<std::string> Folders) { FIncludeFolders = std::move(Folders); }

  // The names of this run; lookups fall through to the standard library (GlobalUnit).
  TScriptRegistry& Registry() noexcept { return *FRegistry; }
  void AddEnum(std::string_view TypeName, std::string_view Members) { FRegistry->AddEnum(TypeName, Members); }
  void AddConst(std::string_view Name, std::string_view Type, TValue Value) {
    FRegistry->AddConst(Name, Type, std::move(Value));
  }
  void AddVariable(std::string_view Name, std::string_view Type, TValue Value) {
    FRegistry->AddVariable(Name, Type, std::move(Value));
  }
  TScriptClass& AddClass(std::string_view Name, std::string_view AncestorName, const std::type_info* CppType = nullptr) {
    return FRegistry->AddClass(Name, AncestorName, CppType);
  }
  template <class C>
  TScriptClass& AddClass(std::string_view Name, std::string_view AncestorName) {
    return FRegistry->AddClass<C>(Name, AncestorName);
  }
  void AddObject(std::string_view Name, TObject* Object, std::string_view ClassName = {}) {
    FRegistry->AddObject(Name, Object, ClassName);
  }
  void AddMethod(std::string_view Declaration, TFunctionHandler Handler) {
    FRegistry->AddMethod(Declaration, std::move(Handler));
  }

  void SetLimits(TRunLimits Limits) noexcept { FLimits = Limits; }
  const TRunLimits& Limits() const noexcept { return FLimits; }

  // False on a syntax or declaration error (ErrorMsg, ErrorPos) or an unknown language.
  bool Compile();
  // Compiles first when needed. Raises what ends the run: EScriptCompileError, an uncaught
  // EScriptRuntimeError, EScriptAbort (stopped, step or recursion bound); ErrorMsg and
  // ErrorPos describe it too.
  void Execute();
  // Asks a running script to stop at its next loop step or call (any thread).
  void Terminate() noexcept { FTerminated.store(true, std::memory_order_relaxed); }

  const std::string& ErrorMsg() const noexcept { return FErrorMsg; }
  // "line:column" of the error, "file:line:column" in an included file (its path relative to
  // the script's folder), empty when it has none.
  std::string ErrorPos() const;
  const TSourcePos& ErrorPosition() const noexcept { return FErrorPos; }

  // A global variable of the script, or a registered variable, as the last run left it
  // (as registered before a run); empty when there is none of that name.
  TValue Variable(std::string_view Name) const;

private:
  void SetError(const EScriptError& Error);

  platform::TStringList FLines;
  std::string FSyntaxType = "PascalScript";
  std::string FFileName;
  std::vector<std::string> FIncludeFolders;
  std::vector<std::string> FIncludedNames;  // of the last compile, for positions in them
  std::unique_ptr<TScriptRegistry> FRegistry;
  std::unique_ptr<TProgram> FProgram;
  bool FCaseSensitive = false;
  std::vector<TValue> FGlobals;
  TRunLimits FLimits;
  std::atomic<bool> FTerminated{false};
  std::string FErrorMsg;
  TSourcePos FErrorPos;
};

}  // namespace corvane::script
