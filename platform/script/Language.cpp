/*
 * Finds a language by name in a constant table that ties each name to its case rule and compile
 * function. Both names are upper-cased to compare them, and the pointer returned stays valid
 * because the table is static.
 */
#include "platform/script/Language.h"

#include <array>

#include "platform/script/Lexer.h"
#include "platform/script/basic/BasicParser.h"
#include "platform/script/cppscript/CppScriptParser.h"
#include "platform/script/jscript/JScriptParser.h"
#include "platform/script/pascal/PascalParser.h"

namespace corvane::script {

const TScriptLanguage* FindLanguage(std::string_view Name) {
  static constexpr std::array<TScriptLanguage, 4> Languages{{
      {"PascalScript", false, &CompilePascal},
      {"JScript", true, &CompileJScript},
      {"BasicScript", false, &CompileBasic},
      {"C++Script", true, &CompileCppScript},
  }};
  const std::string Upper = UpperCaseAscii(Name);
  for (const TScriptLanguage& Language : Languages)
    if (UpperCaseAscii(Language.Name) == Upper) return &Language;
  return nullptr;
}

}  // namespace corvane::script
