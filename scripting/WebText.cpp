// Text for the web: URL parameter encoding and the decoding of HTML character references.
#include <cstdint>
#include <optional>

#include "platform/Charset.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

constexpr std::string_view Reserved = "\"#%&+/:;<=>?@[\\]^_`{|}~";

// Control characters, the space and every byte from 127 up are escaped besides the reserved ones.
bool NeedsEscape(unsigned char Byte) {
  return Byte <= 32 || Byte >= 127 || Reserved.find(static_cast<char>(Byte)) != std::string_view::npos;
}

// Returns -1 for a character that is no digit in Base: "a" is worth 10, which base 16 accepts and
// base 10 refuses.
int DigitValue(char C, int Base) {
  int Value = -1;
  if (C >= '0' && C <= '9') Value = C - '0';
  if (C >= 'a' && C <= 'f') Value = C - 'a' + 10;
  if (C >= 'A' && C <= 'F') Value = C - 'A' + 10;
  return Value < Base ? Value : -1;
}

// An integer as StrToInt reads it: an optional sign, then decimal digits, or hexadecimal ones
// after "$", "x" or "0x"; nothing when the text is not one or leaves the 32-bit range.
std::optional<int64_t> ParseInteger(std::string_view Text) {
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  int Base = 10;
  if (!Text.empty() && (Text[0] == '$' || Text[0] == 'x' || Text[0] == 'X')) {
    Base = 16;
    Text.remove_prefix(1);
  } else if (Text.size() > 1 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    Text.remove_prefix(2);
  }
  // A lone sign or prefix, such as "-" or "$", is not a number.
  if (Text.empty()) return std::nullopt;
  int64_t Value = 0;
  for (const char C : Text) {
    const int Digit = DigitValue(C, Base);
    if (Digit < 0) return std::nullopt;
    Value = Value * Base + Digit;
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (Value > INT64_C(0xFFFFFFFF)) return std::nullopt;
  }
  return Negative ? -Value : Value;
}

// Appends Code as one to four UTF-8 bytes; what cannot be encoded becomes U+FFFD. Code 0x20AC, for
// example, takes the three-byte branch and gives E2 82 AC.
void AppendCodePoint(std::string& Out, int64_t Code) {
  // Surrogates, negative numbers and numbers past the last code point have no UTF-8 form.
  if (Code < 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
  const auto C = static_cast<uint32_t>(Code);
  if (C < 0x80) {
    Out.push_back(static_cast<char>(C));
  } else if (C < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (C >> 6)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else if (C < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (C >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (C >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  }
}

struct TNamedReference {
  std::string_view Text;
  char Character;
};
// Matched with case and with the semicolon, so "&AMP;" is not in the table. A non-breaking space
// turns into an ordinary one.
constexpr TNamedReference NamedReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&nbsp;", ' '}, {"&quot;", '"'},
};

}  // namespace

// Escapes the bytes of the ANSI form, not those of the UTF-8 text, so a character with a single
// ANSI byte gives one escape. "a b&c" becomes "a%20b%26c".
std::string HttpEnc(std::string_view Param) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Result;
  for (const char C : platform::UTF8ToAnsi(Param)) {
    const auto Byte = static_cast<unsigned char>(C);
    if (!NeedsEscape(Byte)) {
      Result.push_back(C);
      continue;
    }
    Result.push_back('%');
    Result.push_back(Digits[Byte >> 4]);
    Result.push_back(Digits[Byte & 0x0F]);
  }
  return Result;
}

// Goes through the text once and never reads its own output again, so "&amp;lt;" yields "&lt;" and
// not "<".
std::string HTMLDecode(std::string_view AStr) {
  std::string Result;
  size_t I = 0;
  while (I < AStr.size()) {
    if (AStr[I] != '&') {
      Result.push_back(AStr[I++]);
      continue;
    }
    const char Next = I + 1 < AStr.size() ? AStr[I + 1] : '\0';
    // An ampersand at the end, or before a character outside this set, ends the decoding, and the
    // text decoded so far is the result.
    if (std::string_view("aglnq#").find(Next) == std::string_view::npos || Next == '\0') return Result;
    const std::string_view Rest = AStr.substr(I);
    bool Decoded = false;
    for (const TNamedReference& Named : NamedReferences) {
      if (Rest.starts_with(Named.Text)) {
        Result.push_back(Named.Character);
        I += Named.Text.size();
        Decoded = true;
        break;
      }
    }
    if (!Decoded && Next == '#') {
      const size_t Semicolon = AStr.find(';', I + 2);
      // Without a semicolon the number extends to the end of the text, so a final "&#65" still
      // gives "A".
      const size_t End = Semicolon == std::string_view::npos ? AStr.size() : Semicolon;
      // "&#65;" and "&#x41;" both give 65, hence "A". If the number does not parse, only the
      // ampersand is copied below and the scan goes on right after it.
      if (const std::optional<int64_t> Code = ParseInteger(AStr.substr(I + 2, End - I - 2))) {
        AppendCodePoint(Result, *Code);
        I = Semicolon == std::string_view::npos ? AStr.size() : Semicolon + 1;
        Decoded = true;
      }
    }
    if (!Decoded) Result.push_back(AStr[I++]);  // not a reference this decoder knows: kept as text
  }
  return Result;
}

}  // namespace corvane::scripting
