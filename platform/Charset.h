// Text conversions at the boundaries where a format needs UTF-16 or the "ANSI code page"
// (Windows-1252 here, so stored hashes and old files stay compatible).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// One code point of UTF-8 text at Pos, advancing Pos past it; a malformed sequence gives U+FFFD.
char32_t NextCodePoint(std::string_view Text, size_t& Pos);
void AppendUTF8(std::string& Out, char32_t CodePoint);

// Malformed UTF-8 or UTF-16 input becomes U+FFFD; nothing is read past the input.
std::u16string UTF8ToUTF16(std::string_view Text);
std::string UTF16ToUTF8(std::u16string_view Text);

// Characters without a Windows-1252 form become '?'.
std::string UTF8ToAnsi(std::string_view Text);
// As above, but a character without a Windows-1252 form becomes Substitute(its code point).
std::string UTF8ToAnsi(std::string_view Text, std::string (*Substitute)(char32_t));
// The Windows-1252 form of Text when it has one that loses nothing: nothing for malformed
// UTF-8 or a character without a Windows-1252 byte.
std::optional<std::string> UTF8ToAnsiExact(std::string_view Text);
std::string AnsiToUTF8(std::string_view Text);

}  // namespace corvane::platform
