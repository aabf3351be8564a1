// The text tests that the old file formats use: ASCII letters compared without regard to case,
// and blanks (spaces and control characters).
#pragma once

#include <algorithm>
#include <string_view>

namespace corvane::importer {

constexpr bool IsBlankChar(char C) noexcept { return static_cast<unsigned char>(C) <= ' '; }

// Nothing but spaces and control characters (the empty text included).
constexpr bool IsBlank(std::string_view Text) noexcept { return std::all_of(Text.begin(), Text.end(), IsBlankChar); }

constexpr std::string_view TrimBlanks(std::string_view Text) noexcept {
  while (!Text.empty() && IsBlankChar(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlankChar(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Equal when the letters A to Z are compared without regard to case.
constexpr bool SameTextASCII(std::string_view A, std::string_view B) noexcept {
  constexpr auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [&](char X, char Y) { return Upper(X) == Upper(Y); });
}

}  // namespace corvane::importer
