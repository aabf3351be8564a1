// Text helpers of the base kit that work on ASCII letters only, as option names, wire names
// and stored identifiers need: case mapping, case-insensitive comparison, and trimming of
// blanks and control characters.
#pragma once

#include <string>
#include <string_view>

namespace corvane::platform {

std::string UpperCaseASCII(std::string_view Text);
std::string LowerCaseASCII(std::string_view Text);
// Equal when the ASCII letters are compared without regard to case.
bool SameTextASCII(std::string_view A, std::string_view B) noexcept;
// Without the characters of code 32 and below at both ends.
std::string_view TrimControls(std::string_view Text) noexcept;

}  // namespace corvane::platform
