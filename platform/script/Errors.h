// What the interpreter raises: compile errors and run-time errors carry the line and column
// (1-based) where they arose; run-time errors also name the script exception class that
// "on E: ClassName do" handlers match, and hold the exception object a script raised.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Exceptions.h"

namespace corvane::script {

struct TSourcePos {
  int32_t Line = 0;
  int32_t Column = 0;
  int32_t File = 0;  // 0: the script's own text; N: the N-th file it included
  bool Known() const noexcept { return Line > 0; }
  // "line:column", empty when unknown (TScript::ErrorPos names an included file).
  std::string Text() const;
};

class EScriptError : public platform::EBaseError {
public:
  EScriptError(std::string Message, TSourcePos Pos = {}) : EBaseError(std::move(Message)), FPos(Pos) {}
  const TSourcePos& Pos() const noexcept { return FPos; }
  void SetPos(TSourcePos Pos) noexcept { FPos = Pos; }

private:
  TSourcePos FPos;
};

// Syntax and declaration errors found while compiling.
CORVANE_DECLARE_EXCEPTION(EScriptCompileError, EScriptError);

class TValue;

// An error while running that the script's own try/except may catch.
class EScriptRuntimeError : public EScriptError {
public:
  explicit EScriptRuntimeError(std::string Message, std::string ClassName = "Exception",
                               TSourcePos Pos = {});
  EScriptRuntimeError(const EScriptRuntimeError&) = default;
  ~EScriptRuntimeError() override;
  const std::string& ClassName() const noexcept { return FClassName; }
  // The object of a script's raise, or empty when the interpreter or the host raised.
  const std::shared_ptr<TValue>& ExceptionObject() const noexcept { return FObject; }
  void SetExceptionObject(TValue Object);

private:
  std::string FClassName;
  std::shared_ptr<TValue> FObject;
};

// Ends a run and passes every try/except of the script: the host's cancel, the step bound,
// the recursion bound.
CORVANE_DECLARE_EXCEPTION(EScriptAbort, EScriptError);

}  // namespace corvane::script
