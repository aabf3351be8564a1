/*
 * Keeps a script run within its bounds and turns C++ failures into script errors. A TExecContext
 * installs the run's string limit and its destructor puts the previous one back, so nested
 * contexts must end in reverse order. Calls enter through EnterCall, which also counts a step; a
 * passed bound ends in StopRun, and a failed allocation in OutOfMemory.
 */
#include "platform/script/Runtime.h"

#include <pthread.h>

#include <new>

namespace corvane::script {

namespace {

// Room kept free below the deepest call, for the handlers and library code a call may run.
constexpr uintptr_t StackReserve = 256 * 1024;

uintptr_t ReadStackLimit() {
  pthread_attr_t Attributes;
  if (pthread_getattr_np(pthread_self(), &Attributes) != 0) return 0;
  void* Base = nullptr;
  size_t Size = 0;
  const int Result = pthread_attr_getstack(&Attributes, &Base, &Size);
  pthread_attr_destroy(&Attributes);
  if (Result != 0 || Size <= StackReserve) return 0;
  return reinterpret_cast<uintptr_t>(Base) + StackReserve;
}

// The main thread's stack is found by reading the process's memory map: each thread asks once.
uintptr_t CurrentStackLimit() {
  thread_local const uintptr_t Limit = ReadStackLimit();
  return Limit;
}

}  // namespace

TExecContext::TExecContext(const TScriptRegistry& Registry, const std::atomic<bool>& Terminated,
                           TRunLimits Limits)
    : Registry(Registry),
      FTerminated(Terminated),
      FLimits(Limits),
      FStackLimit(CurrentStackLimit()),
      FOuterMaxStringLength(MaxStringLengthOfRun()),
      FMemory(Limits.MaxMemory) {
  // Must follow the initializer that saves the outer limit, or the destructor would restore this
  // run's own.
  SetMaxStringLengthOfRun(Limits.MaxStringLength);
}

TExecContext::~TExecContext() { SetMaxStringLengthOfRun(FOuterMaxStringLength); }

void TExecContext::StopRun() const {
  if (FTerminated.load(std::memory_order_relaxed)) throw EScriptAbort("Script terminated");
  if (FMemory.Exceeded()) OutOfMemory();
  throw EScriptAbort("Step limit exceeded");
}

void OutOfMemory(TSourcePos Pos) {
  const platform::TMemoryBudget* Budget = platform::TMemoryBudget::Current();
  if (Budget != nullptr && Budget->Exceeded()) throw EScriptAbort("Memory limit exceeded", Pos);
  throw EScriptRuntimeError("Out of memory", "EOutOfMemory", Pos);
}

void TExecContext::EnterCall() {
  Tick();
  const char Marker = 0;
  // Marker's address shows how far the native stack has grown. With MaxDepth 1000, the 1001st
  // nested call throws before FDepth is raised, so LeaveCall belongs only to an EnterCall that
  // returned.
  if (FDepth >= FLimits.MaxDepth || reinterpret_cast<uintptr_t>(&Marker) < FStackLimit)
    throw EScriptAbort("Stack overflow: calls nested too deeply");
  ++FDepth;
}

void TExecContext::ResolveClass(TValue& Value, const std::string& DeclaredType) const {
  if (!Value.IsObject() || !Value.Obj() || Value.Obj()->Class() != nullptr) return;
  const TObject* Instance = Value.Obj()->Instance();
  const TScriptClass* Class = Instance != nullptr ? Registry.ClassOf(*Instance) : nullptr;
  // The declared class wins when it is the more derived one (classes that share a C++ type).
  const TScriptClass* Declared = DeclaredType.empty() ? nullptr : Registry.FindClass(DeclaredType);
  // When the C++ type is registered as a base class and the declared class descends from it, the
  // object gets the declared class.
  if (Declared != nullptr && (Class == nullptr || Declared->InheritsFrom(*Class))) Class = Declared;
  if (Class == nullptr) Class = Registry.FindClass("TObject");
  Value.Obj()->SetClass(Class);
}

TValue TExecContext::ExceptionObject(const EScriptRuntimeError& Error) const {
  // An error that already carries its object keeps it, so handlers see the same instance again.
  if (Error.ExceptionObject()) return *Error.ExceptionObject();
  const TScriptClass* Class = Registry.FindClass(Error.ClassName());
  if (Class == nullptr) Class = Registry.FindClass("Exception");
  return TValue::Owned(std::make_unique<TScriptException>(Error.Message()), Class);
}

void RethrowAsScriptError() {
  try {
    throw;
  } catch (const EScriptError&) {
    throw;
  } catch (const platform::EConvertError& E) {
    throw EScriptRuntimeError(E.Message(), "EConvertError");
  } catch (const platform::EListError& E) {
    throw EScriptRuntimeError(E.Message(), "EListError");
  } catch (const platform::EFOpenError& E) {
    throw EScriptRuntimeError(E.Message(), "EFOpenError");
  } catch (const platform::EReadError& E) {
    throw EScriptRuntimeError(E.Message(), "EReadError");
  } catch (const platform::EWriteError& E) {
    throw EScriptRuntimeError(E.Message(), "EWriteError");
  } catch (const platform::EStreamError& E) {
    throw EScriptRuntimeError(E.Message(), "EStreamError");
  } catch (const std::bad_alloc&) {
    // Stands before std::exception, the base of std::bad_alloc; otherwise running past the memory
    // bound would become an error the script can catch.
    OutOfMemory();
  } catch (const std::exception& E) {
    throw EScriptRuntimeError(E.what(), "Exception");
  } catch (...) {
    throw EScriptRuntimeError("Unknown exception", "Exception");
  }
}

}  // namespace corvane::script
