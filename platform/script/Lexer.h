// Tokens of script text. One lexer serves every language; each language gives its rules
// (comments, string literals, hexadecimal numbers, symbols, whether line ends count). The
// registry reads the Pascal declarations that hosts give for functions and methods with the
// Pascal rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

  bool IsSymbol(std::string_view T) const { return Kind == TTokenKind::Symbol && Text == T; }
  bool IsWord(std::string_view UpperWord) const { return Kind == TTokenKind::Identifier && Upper == UpperWord; }
  // A line end, in languages where line ends separate statements.
  bool IsLineEnd() const { return Kind == TTokenKind::Symbol && Text == "\n"; }
};

enum class TStringStyle : uint8_t {
  Pascal,   // 'text' with '' for a quote; #65 and #$41 character codes joined to it
  CFamily,  // "text" or 'text' with backslash escapes
  Basic,    // "text" with "" for a quote
};

enum class THexStyle : uint8_t { Dollar, ZeroX, AmpersandH };  // $FF, 0xFF, &HFF

struct TLexerRules {
  TStringStyle Strings;
  THexStyle Hex;
  std::span<const std::string_view> LineComments;
  std::span<const std::pair<std::string_view, std::string_view>> BlockComments;
  std::span<const std::string_view> Symbols;  // of two or more characters, longest first
  std::string_view SingleSymbols;
  // Line ends are "\n" tokens (one for a run of them), " _" at a line's end joins it to the
  // next, and REM starts a comment.
  bool LineBreaks = false;
};

extern const TLexerRules PascalRules;

// The whole text as tokens, ending with one End token; EScriptCompileError with the position
// of an unterminated string or comment, a bad number or a stray character.
// File is the number that positions carry (TSourcePos::File).
std::vector<TToken> Tokenize(std::string_view Source, const TLexerRules& Rules, int32_t File = 0);
inline std::vector<TToken> TokenizePascal(std::string_view Source, int32_t File = 0) {
  return Tokenize(Source, PascalRules, File);
}

std::string UpperCaseAscii(std::string_view Text);

}  // namespace corvane::script
