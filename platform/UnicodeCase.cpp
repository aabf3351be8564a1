#include "platform/UnicodeCase.h"

#include <locale.h>
#include <wctype.h>

#include "platform/Charset.h"

namespace corvane::platform {

namespace {

// Undecodable bytes become code units above the Unicode range, so they survive and compare
// equal only to the same byte.
constexpr char32_t RawByteBase = 0x110000;

// The UTF-8 character table of the C library, without touching the process's locale.
locale_t UnicodeLocale() {
  static const locale_t Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return Locale;
}

// One character from Text at At, advancing At; a byte that starts no valid sequence stands
// for itself.
char32_t Decode(std::string_view Text, size_t& At) {
  const size_t Start = At;
  const char32_t Code = NextCodePoint(Text, At);
  if (Code != 0xFFFD || Text.substr(Start, 3) == "\xEF\xBF\xBD") return Code;
  At = Start + 1;
  return RawByteBase + static_cast<unsigned char>(Text[Start]);
}

void Encode(std::string& Out, char32_t Code) {
  if (Code >= RawByteBase) Out += static_cast<char>(Code - RawByteBase);
  else AppendUTF8(Out, Code);
}

char32_t Upper(char32_t Code) {
  if (Code < 0x80) return Code >= 'a' && Code <= 'z' ? Code - 32 : Code;
  if (Code >= RawByteBase || UnicodeLocale() == nullptr) return Code;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(Code), UnicodeLocale()));
}

char32_t Lower(char32_t Code) {
  if (Code < 0x80) return Code >= 'A' && Code <= 'Z' ? Code + 32 : Code;
  if (Code >= RawByteBase || UnicodeLocale() == nullptr) return Code;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(Code), UnicodeLocale()));
}

template <class F>
std::string MapCase(std::string_view Text, F Map) {
  std::string Result;
  Result.reserve(Text.size());
  for (size_t At = 0; At < Text.size();) Encode(Result, Map(Decode(Text, At)));
  return Result;
}

}  // namespace

std::string UpperCaseUnicode(std::string_view Text) { return MapCase(Text, Upper); }

std::string LowerCaseUnicode(std::string_view Text) { return MapCase(Text, Lower); }

std::u32string FoldCaseUnicode(std::string_view Text, std::vector<size_t>* Offsets) {
  std::u32string Result;
  Result.reserve(Text.size());
  if (Offsets != nullptr) Offsets->clear();
  for (size_t At = 0; At < Text.size();) {
    if (Offsets != nullptr) Offsets->push_back(At);
    // Through the upper case and back, so that all forms of a letter meet (K, k and the
    // Kelvin sign; σ, ς and Σ).
    Result += Lower(Upper(Decode(Text, At)));
  }
  if (Offsets != nullptr) Offsets->push_back(Text.size());
  return Result;
}

int CompareTextUnicode(std::string_view A, std::string_view B) {
  const int Order = FoldCaseUnicode(A).compare(FoldCaseUnicode(B));
  return Order < 0 ? -1 : (Order > 0 ? 1 : 0);
}

}  // namespace corvane::platform
