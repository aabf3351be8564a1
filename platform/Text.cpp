/*
 * Changes case, compares and trims by ASCII rules alone, independent of the locale, so the bytes
 * of other UTF-8 characters pass through unchanged.
 */
#include "platform/Text.h"

#include <algorithm>

namespace corvane::platform {

namespace {

constexpr char Upper(char C) noexcept { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
constexpr char Lower(char C) noexcept { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }
// The unsigned cast keeps bytes above 127 from counting as negative and being trimmed.
constexpr bool IsControlOrBlank(char C) noexcept { return static_cast<unsigned char>(C) <= ' '; }

}  // namespace

std::string UpperCaseASCII(std::string_view Text) {
  std::string Result(Text);
  std::transform(Result.begin(), Result.end(), Result.begin(), Upper);
  return Result;
}

std::string LowerCaseASCII(std::string_view Text) {
  std::string Result(Text);
  std::transform(Result.begin(), Result.end(), Result.begin(), Lower);
  return Result;
}

bool SameTextASCII(std::string_view A, std::string_view B) noexcept {
  // Sizes are compared first because equal reads as many characters from B as A has.
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return Upper(X) == Upper(Y); });
}

// Returns a view into the caller's characters, which must outlive it; text of blanks alone gives
// an empty view.
std::string_view TrimControls(std::string_view Text) noexcept {
  while (!Text.empty() && IsControlOrBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsControlOrBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

}  // namespace corvane::platform
