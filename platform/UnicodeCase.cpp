#include "platform/UnicodeCase.h"

#include <locale.h>
#include <wctype.h>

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

// One character from Text at At, advancing At; a byte that starts no valid sequence on its own.
char32_t Decode(std::string_view Text, size_t& At) {
  const auto Byte = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = Byte(At);
  size_t Length = 0;
  char32_t Code = 0, Minimum = 0;
  if (Lead < 0x80) {
    ++At;
    return Lead;
  }
  if (Lead >= 0xC2 && Lead <= 0xDF) Length = 2, Code = Lead & 0x1F, Minimum = 0x80;
  else if (Lead >= 0xE0 && Lead <= 0xEF) Length = 3, Code = Lead & 0x0F, Minimum = 0x800;
  else if (Lead >= 0xF0 && Lead <= 0xF4) Length = 4, Code = Lead & 0x07, Minimum = 0x10000;
  if (Length == 0 || At + Length > Text.size()) return RawByteBase + Byte(At++);
  for (size_t I = 1; I < Length; ++I) {
    if ((Byte(At + I) & 0xC0) != 0x80) return RawByteBase + Byte(At++);
    Code = (Code << 6) | (Byte(At + I) & 0x3F);
  }
  if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return RawByteBase + Byte(At++);
  At += Length;
  return Code;
}

void Encode(std::string& Out, char32_t Code) {
  if (Code >= RawByteBase) {
    Out += static_cast<char>(Code - RawByteBase);
  } else if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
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
