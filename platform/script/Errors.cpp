/*
 * Builds the text of a source position, and keeps the object a script raised behind a shared
 * pointer, so that copies of a run-time error refer to one and the same object.
 */
#include "platform/script/Errors.h"

#include "platform/script/Value.h"

namespace corvane::script {

std::string TSourcePos::Text() const {
  return Known() ? std::to_string(Line) + ":" + std::to_string(Column) : std::string();
}

EScriptRuntimeError::EScriptRuntimeError(std::string Message, std::string ClassName, TSourcePos Pos)
    : EScriptError(std::move(Message), Pos), FClassName(std::move(ClassName)) {}

EScriptRuntimeError::~EScriptRuntimeError() = default;

void EScriptRuntimeError::SetExceptionObject(TValue Object) {
  FObject = std::make_shared<TValue>(std::move(Object));
}

}  // namespace corvane::script
