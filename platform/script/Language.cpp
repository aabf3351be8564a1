#include "platform/script/Language.h"

#include <array>

#include "platform/script/Lexer.h"
#include "platform/script/pascal/PascalParser.h"

namespace corvane::script {

const TScriptLanguage* FindLanguage(std::string_view Name) {
  static constexpr std::array<TScriptLanguage, 1> Languages{{
      {"PascalScript", false, &CompilePascal},
  }};
  const std::string Upper = UpperCaseAscii(Name);
  for (const TScriptLanguage& Language : Languages)
    if (UpperCaseAscii(Language.Name) == Upper) return &Language;
  return nullptr;
}

}  // namespace corvane::script
