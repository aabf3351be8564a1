// The script languages: each is a front end that compiles text into the interpreter's tree,
// with its own rule for the case of names.
#pragma once

#include <string_view>

#include "platform/script/Compiler.h"

namespace corvane::script {

struct TScriptLanguage {
  std::string_view Name;  // "PascalScript", ...
  bool CaseSensitive;
  void (*Compile)(TCompiler& Compiler, std::string_view Source);
};

// The language of that name (compared without regard to case), or null.
const TScriptLanguage* FindLanguage(std::string_view Name);

}  // namespace corvane::script
