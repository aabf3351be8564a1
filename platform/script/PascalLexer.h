// Tokens of Pascal-form text: the PascalScript front end reads scripts with it, and the
// registry reads the Pascal declarations that hosts give for functions and methods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Errors.h"

namespace corvane::script {

enum class TTokenKind : uint8_t { End, Identifier, Integer, Float, String, Symbol };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;   // identifier as written, symbol, or the string's value (UTF-8)
  std::string Upper;  // identifier in upper case (ASCII letters)
  int64_t IntValue = 0;
  double FloatValue = 0;
  TSourcePos Pos;

  bool Is(TTokenKind K, std::string_view T) const { return Kind == K && (K == TTokenKind::Identifier ? Upper : Text) == T; }
  bool IsSymbol(std::string_view T) const { return Kind == TTokenKind::Symbol && Text == T; }
  bool IsWord(std::string_view UpperWord) const { return Kind == TTokenKind::Identifier && Upper == UpperWord; }
};

// The whole text as tokens, ending with one End token; EScriptCompileError with the position
// of an unterminated string or comment, a bad number or a stray character.
std::vector<TToken> TokenizePascal(std::string_view Source);

std::string UpperCaseAscii(std::string_view Text);

}  // namespace corvane::script
