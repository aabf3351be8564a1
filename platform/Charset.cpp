/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, going through single code points.
 * NextCodePoint reads them from UTF-8 and AppendUTF8 writes them, while one table serves both
 * directions of Windows-1252. Malformed input raises no error: it becomes U+FFFD, which the
 * Windows-1252 conversions then substitute or, in the exact form, refuse.
 */
#include "platform/Charset.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvane::platform {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five undefined ones map to the C1 controls, as
// Windows' own conversion does.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of a code point; nothing for one without a byte there.
std::optional<char> AnsiByte(char32_t Cp) {
  // ASCII and 0xA0..0xFF have the same values in both sets; only 0x80..0x9F needs the table.
  // U+2122 stands at index 25, so its byte is 0x99.
  if (Cp < 0x80 || (Cp >= 0xA0 && Cp <= 0xFF)) return static_cast<char>(Cp);
  const auto High = std::find(Cp1252High.begin(), Cp1252High.end(), Cp);
  if (High == Cp1252High.end()) return std::nullopt;
  return static_cast<char>(0x80 + (High - Cp1252High.begin()));
}

}  // namespace

// Pos must be below Text.size(), as the lead byte is read unchecked. Each call moves Pos on by at
// least one, so the callers' loops end even on malformed text.
char32_t NextCodePoint(std::string_view Text, size_t& Pos) {
  const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Text[I]); };
  const uint8_t Lead = Byte(Pos++);
  if (Lead < 0x80) return Lead;
  int Extra;
  char32_t Cp;
  char32_t Min;
  // The lead byte's high bits tell how many continuation bytes follow. Min is the smallest code
  // point that needs this length, used below to refuse overlong forms such as C0 80.
  if ((Lead & 0xE0) == 0xC0) {
    Extra = 1, Cp = Lead & 0x1F, Min = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Extra = 2, Cp = Lead & 0x0F, Min = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Extra = 3, Cp = Lead & 0x07, Min = 0x10000;
  } else {
    return Replacement;
  }
  for (int I = 0; I < Extra; ++I) {
    // The byte that breaks the sequence is not consumed, so E2 41 gives U+FFFD and then "A".
    if (Pos >= Text.size() || (Byte(Pos) & 0xC0) != 0x80) return Replacement;
    Cp = (Cp << 6) | (Byte(Pos++) & 0x3F);
  }
  if (Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return Replacement;
  return Cp;
}

// Cp is not checked, so callers must pass a valid code point. U+20AC takes the three-byte branch
// and gives E2 82 AC.
void AppendUTF8(std::string& Out, char32_t Cp) {
  if (Cp < 0x80) {
    Out.push_back(static_cast<char>(Cp));
  } else if (Cp < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (Cp >> 6)));
    Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
  } else if (Cp < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (Cp >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (Cp >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((Cp >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
  }
}

std::u16string UTF8ToUTF16(std::string_view Text) {
  std::u16string Result;
  Result.reserve(Text.size());
  for (size_t Pos = 0; Pos < Text.size();) {
    const char32_t Cp = NextCodePoint(Text, Pos);
    if (Cp >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      Result.push_back(static_cast<char16_t>(0xD800 + ((Cp - 0x10000) >> 10)));
      Result.push_back(static_cast<char16_t>(0xDC00 + ((Cp - 0x10000) & 0x3FF)));
    } else {
      Result.push_back(static_cast<char16_t>(Cp));
    }
  }
  return Result;
}

std::string UTF16ToUTF8(std::u16string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    char32_t Cp = Text[I];
    if (Cp >= 0xD800 && Cp <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] <= 0xDFFF) {
      Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
      ++I;
    } else if (Cp >= 0xD800 && Cp <= 0xDFFF) {
      // Half a surrogate pair on its own has no valid UTF-8 form.
      Cp = Replacement;
    }
    AppendUTF8(Result, Cp);
  }
  return Result;
}

std::string UTF8ToAnsi(std::string_view Text) {
  return UTF8ToAnsi(Text, [](char32_t) { return std::string(1, '?'); });
}

// Substitute is also called with U+FFFD for malformed input, and its text may have any length.
std::string UTF8ToAnsi(std::string_view Text, std::string (*Substitute)(char32_t)) {
  std::string Result;
  Result.reserve(Text.size());
  for (size_t Pos = 0; Pos < Text.size();) {
    const char32_t Cp = NextCodePoint(Text, Pos);
    if (const auto Byte = AnsiByte(Cp))
      Result.push_back(*Byte);
    else
      Result += Substitute(Cp);
  }
  return Result;
}

std::optional<std::string> UTF8ToAnsiExact(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (size_t Pos = 0; Pos < Text.size();) {
    // A malformed sequence decodes as U+FFFD, which has no Windows-1252 byte either.
    const auto Byte = AnsiByte(NextCodePoint(Text, Pos));
    if (!Byte) return std::nullopt;
    Result.push_back(*Byte);
  }
  return Result;
}

std::string AnsiToUTF8(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (char C : Text) {
    // Where char is signed, bytes from 0x80 up would be negative and miss the table without this
    // cast.
    const auto B = static_cast<uint8_t>(C);
    AppendUTF8(Result, B >= 0x80 && B < 0xA0 ? Cp1252High[B - 0x80] : char32_t{B});
  }
  return Result;
}

}  // namespace corvane::platform
