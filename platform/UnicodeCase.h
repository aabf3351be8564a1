// Letter case of Unicode text in UTF-8, for the platform's "ANSI" case functions: every
// character maps to one character (simple case mapping, as the Windows functions scripts were
// written against do, so 'ß' stays 'ß' and a text keeps its number of characters). Bytes that
// are not valid UTF-8 are kept as they are and match only themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

std::string UpperCaseUnicode(std::string_view Text);
std::string LowerCaseUnicode(std::string_view Text);

// The text's characters with case differences removed, for comparing and searching without
// regard to case. Offsets, when given, receives the byte offset of each character in Text and
// Text's size at the end.
std::u32string FoldCaseUnicode(std::string_view Text, std::vector<size_t>* Offsets = nullptr);

// -1, 0 or 1: the case-folded texts in code point order.
int CompareTextUnicode(std::string_view A, std::string_view B);

}  // namespace corvane::platform
