// The BasicScript front end: program text to the interpreter's tree.
#pragma once

#include <string_view>

#include "platform/script/Compiler.h"

namespace corvane::script {

// Compiles a whole program into the compiler's program; EScriptCompileError with the position
// of the first error.
void CompileBasic(TCompiler& Compiler, std::string_view Source);

}  // namespace corvane::script
