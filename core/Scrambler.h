// The reversible form in which the mail server's password is stored: its UTF-8 bytes run
// through a keyed byte transformation and written as upper-case hex, two digits per byte.
// It keeps the password out of plain sight, nothing more; the key is a setting so that an
// installation can choose its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::core {

std::string ScrambleString(std::string_view Text, uint16_t Key);
// Lower-case hex reads like upper case and a last odd digit is ignored; text that is not hex
// gives empty text.
std::string UnscrambleString(std::string_view Stored, uint16_t Key);

// The key every program uses for the stored mail password: $CORVANE_MAIL_KEY (a number from 0
// to 65535, decimal or "0x" hex) when set to one, else the default.
inline constexpr uint16_t DefaultMailPasswordKey = 0x5A3C;
uint16_t MailPasswordKey();

}  // namespace corvane::core
