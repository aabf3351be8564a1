/*
 * Runs a session's event scripts one after another and logs how each run went. RunScripts holds
 * the session's script lock for a whole event and hands over to RunAll, which looks up the handler
 * paths and gives each one to RunScript. There a new form loads, compiles and executes the file,
 * and exceptions derived from std::exception become log lines, so the next script still gets its
 * turn. Terminate may come from another thread: it shares an atomic flag and the pointer to the
 * executing script with RunScript.
 */
#include "scripting/ScriptHost.h"

#include <chrono>

#include "core/CVDBSchema.h"
#include "core/CoreLog.h"
#include "platform/Exceptions.h"
#include "scripting/ScriptFDM.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

constexpr uint32_t StandardDepth = 0;
constexpr uint32_t DebugDepth = 2;
constexpr uint32_t ScriptRunCode = 600;
constexpr uint32_t ScriptMissingCode = 601;
constexpr uint32_t ScriptFailedCode = 602;
constexpr uint32_t ScriptErrorCode = 603;
constexpr uint32_t EnterCode = 901;
constexpr uint32_t LeaveCode = 902;

// Lines of a session's scripts go to the live monitor as well.
void Log(uint32_t Depth, uint32_t Code, const std::string& Text) {
  core::CoreLog(Depth, core::CurrentThreadID(), Code, Text, true);
}

void LogEngineError(const script::TScript& Script) {
  Log(StandardDepth, ScriptErrorCode, "scripting engine error: " + Script.ErrorMsg() + " [" + Script.ErrorPos() + "]");
}

// Publishes the script that runs now, so that Terminate can reach it.
class TRunningScript {
public:
  TRunningScript(std::mutex& Lock, script::TScript*& Slot, script::TScript& Script) : FLock(Lock), FSlot(Slot) {
    const std::lock_guard Guard(FLock);
    FSlot = &Script;
  }
  TRunningScript(const TRunningScript&) = delete;
  TRunningScript& operator=(const TRunningScript&) = delete;
  // Runs on an exception as well, and before the form that owns the script is destroyed. Under the
  // shared lock, Terminate therefore finds either a live script or null.
  ~TRunningScript() {
    const std::lock_guard Guard(FLock);
    FSlot = nullptr;
  }

private:
  std::mutex& FLock;
  script::TScript*& FSlot;
};

}  // namespace

bool TScriptHost::MayRun() const { return !FTerminated.load() && (!SessionUsable || SessionUsable()); }

void TScriptHost::Terminate() noexcept {
  // The flag is set before the slot is read. A script that is published too late to be found here
  // sees the flag in RunScript instead.
  FTerminated.store(true);
  const std::lock_guard Guard(FRunningLock);
  if (FRunning != nullptr) FRunning->Terminate();
}

void TScriptHost::RunScripts(const std::string& AUserID, core::TEventHandlerType Event, const std::string& ObjectName) {
  // RunScript takes this lock again on the same thread, so ScriptLock must be recursive.
  const std::lock_guard Turn(FSession.ScriptLock());
  Log(DebugDepth, EnterCode, "+RunScripts");
  RunAll(AUserID, Event, ObjectName);
  Log(DebugDepth, LeaveCode, "-RunScripts");
}

void TScriptHost::RunAll(const std::string& AUserID, core::TEventHandlerType Event, const std::string& ObjectName) {
  std::vector<std::string> Paths;
  if (!AUserID.empty() && FDatabase.GetScripts(AUserID, Event, Paths)) {
    for (const std::string& Path : Paths) RunScript(Path, ObjectName);
  }
  // Emptied so that the account's scripts cannot run a second time among the global ones.
  Paths.clear();
  if (FDatabase.GetScripts(std::string(core::GlobalID), Event, Paths)) {
    for (const std::string& Path : Paths) RunScript(Path, ObjectName);
  }
}

bool TScriptHost::RunScript(const std::string& Path, const std::string& ObjectName) {
  const std::lock_guard Turn(FSession.ScriptLock());
  // Asked anew for each script, so a session that ends in the middle of the list skips the rest.
  if (!MayRun()) return false;
  Log(DebugDepth, EnterCode, "+RunScript " + Path);
  // Lives outside the try block, because the handler below still reads the script's error text.
  TScriptFDM Form;
  if (!FileExists(Path)) {
    Log(StandardDepth, ScriptMissingCode, "script file not found: " + Path);
    return false;
  }
  script::TScript& Script = Form.fsScript;
  bool Ran = false;
  try {
    Form.LoadFile(Path);
    Form.RegisterNames(FSession, ObjectName);
    Form.AddFunctions();
    if (Script.Compile()) {
      const TRunningScript Running(FRunningLock, FRunning, Script);
      // Closes the gap between MayRun and the publication above: a Terminate in that time found an
      // empty slot and stopped nothing.
      if (FTerminated.load()) Script.Terminate();
      const auto Start = std::chrono::steady_clock::now();
      Script.Execute();
      const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
      Log(StandardDepth, ScriptRunCode, "script run: " + Path + platform::FormatText(" [sec: %.4f]", Elapsed.count()));
      Ran = true;
    } else {
      Log(StandardDepth, ScriptFailedCode, "could not compile script " + Path);
      if (!Script.ErrorMsg().empty()) LogEngineError(Script);
    }
  } catch (const std::exception& Error) {
    Log(StandardDepth, ScriptFailedCode, "run-time error in script " + Path);
    if (!Script.ErrorMsg().empty()) {
      LogEngineError(Script);
    } else {
      Log(StandardDepth, ScriptErrorCode, std::string("exception: ") + Error.what());
    }
  }
  Log(DebugDepth, LeaveCode, "-RunScript " + Path);
  return Ran;
}

}  // namespace corvane::scripting
