// The state of one run: variables of the running routine and of the program, the argument
// stack of host calls, the bounds on steps and recursion, and the host's stop flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MemoryBudget.h"
#include "platform/script/Errors.h"
#include "platform/script/Registry.h"
#include "platform/script/Value.h"

namespace corvane::script {

// The object of a script exception (Exception and its descendants).
class TScriptException : public TObject {
public:
  explicit TScriptException(std::string Message = {}) : Message(std::move(Message)) {}
  std::string Message;
};

struct TRunLimits {
  uint64_t MaxSteps = 100'000'000;  // statements in loops and routine calls
  int32_t MaxDepth = 1000;          // nested routine calls
  size_t MaxStringLength = size_t{1} << 26;  // bytes of one string
  size_t MaxMemory = size_t{256} << 20;      // heap bytes the run holds at once
};

// The frame of the routine that a nested routine is declared in, and that routine's own link.
struct TFrameLink {
  TValue* Locals;
  const TFrameLink* Outer;
};

class TExecContext {
public:
  TExecContext(const TScriptRegistry& Registry, const std::atomic<bool>& Terminated, TRunLimits Limits);
  ~TExecContext();
  TExecContext(const TExecContext&) = delete;
  TExecContext& operator=(const TExecContext&) = delete;

  TValue* Globals = nullptr;
  TValue* Locals = nullptr;
  const TFrameLink* Outer = nullptr;  // of a nested routine while it runs; null otherwise
  // The frame Up levels out from the running routine's (1: the routine it is declared in).
  const TFrameLink* OuterFrame(int32_t Up) const noexcept {
    const TFrameLink* Link = Outer;
    while (--Up > 0) Link = Link->Outer;
    return Link;
  }
  std::vector<TValue> ArgStack;
  // Errors whose except block is running, innermost last (what a bare "raise" raises again).
  std::vector<EScriptRuntimeError> Handling;
  const TScriptRegistry& Registry;

  // Counts a step; ends the run when the step or memory bound is passed or the host asked to
  // stop.
  void Tick() {
    if (++FSteps > FLimits.MaxSteps || FTerminated.load(std::memory_order_relaxed) || FMemory.Exceeded()) StopRun();
  }
  // Around every routine call: the recursion bound and the native stack's room.
  void EnterCall();
  void LeaveCall() noexcept { --FDepth; }
  uint64_t Steps() const noexcept { return FSteps; }

  // Gives an object value without a class (as hosts return them) the class registered for its
  // C++ type, else the class of the declared type name, else TObject.
  void ResolveClass(TValue& Value, const std::string& DeclaredType) const;

  // An error that the script sees as an exception object of its class.
  TValue ExceptionObject(const EScriptRuntimeError& Error) const;

private:
  [[noreturn]] void StopRun() const;

  const std::atomic<bool>& FTerminated;
  TRunLimits FLimits;
  uint64_t FSteps = 0;
  int32_t FDepth = 0;
  uintptr_t FStackLimit = 0;  // lowest native stack address a call may reach
  size_t FOuterMaxStringLength;
  platform::TMemoryBudget FMemory;  // counts everything allocated on the thread while it runs
};

// What a failed allocation ends in: past the run's memory bound, the end of the run (as the
// step bound); otherwise an EOutOfMemory the script may catch.
[[noreturn]] void OutOfMemory(TSourcePos Pos = {});

// Turns the exception being handled (from a host handler or the platform) into a script
// run-time error, keeping script errors as they are. Call only inside a catch block.
[[noreturn]] void RethrowAsScriptError();

}  // namespace corvane::script
