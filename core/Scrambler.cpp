/*
 * Turns text into hex and back by XORing each byte with the high half of a 16-bit key that moves
 * on after every byte. Both directions must start from the same key, which MailPasswordKey takes
 * from the environment or the default.
 */
#include "core/Scrambler.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "core/CoreLog.h"
#include "platform/Charset.h"

namespace corvane::core {

namespace {

// Each output byte feeds the key of the next, so equal bytes scramble differently.
constexpr uint16_t C1 = 52845;
constexpr uint16_t C2 = 22719;

uint16_t NextKey(uint16_t Key, uint8_t Scrambled) {
  return static_cast<uint16_t>((Scrambled + Key) * C1 + C2);
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

std::string ScrambleString(std::string_view Text, uint16_t Key) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Stored;
  Stored.reserve(Text.size() * 2);
  for (const char C : Text) {
    // With key 0x5A3C, "A" (0x41) is XORed with 0x5A and gives 0x1B, stored as "1B".
    const auto Scrambled = static_cast<uint8_t>(static_cast<uint8_t>(C) ^ (Key >> 8));
    Key = NextKey(Key, Scrambled);
    Stored += Digits[Scrambled >> 4];
    Stored += Digits[Scrambled & 0x0F];
  }
  return Stored;
}

std::string UnscrambleString(std::string_view Stored, uint16_t Key) {
  std::string Bytes;
  Bytes.reserve(Stored.size() / 2);
  for (size_t I = 0; I + 1 < Stored.size(); I += 2) {
    const int High = HexValue(Stored[I]);
    const int Low = HexValue(Stored[I + 1]);
    if (High < 0 || Low < 0) return {};
    const auto Scrambled = static_cast<uint8_t>(High << 4 | Low);
    Bytes += static_cast<char>(Scrambled ^ (Key >> 8));
    // The key moves on with the stored byte, as it did when scrambling; feeding the decoded byte
    // would garble everything after the first.
    Key = NextKey(Key, Scrambled);
  }
  // Bytes made with another key need not be UTF-8; keep the result well-formed.
  return platform::UTF16ToUTF8(platform::UTF8ToUTF16(Bytes));
}

uint16_t MailPasswordKey() {
  const char* Value = std::getenv("CORVANE_MAIL_KEY");
  if (Value == nullptr || *Value == '\0') return DefaultMailPasswordKey;
  const std::string_view Text(Value);
  const bool Hex = Text.starts_with("0x") || Text.starts_with("0X");
  const std::string_view Digits = Hex ? Text.substr(2) : Text;
  uint32_t Key = 0;
  // The prefix is cut off first because from_chars does not accept it: "0x5A3C" gives 23100. The
  // whole text must be used up, so "12a" is refused, and the 32-bit result lets 70000 parse and
  // then fail the range check.
  const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Key, Hex ? 16 : 10);
  if (Digits.empty() || Error != std::errc() || End != Digits.data() + Digits.size() || Key > 0xFFFF) {
    CoreLog(0, 999, "CORVANE_MAIL_KEY is not a number from 0 to 65535; the default key is used");
    return DefaultMailPasswordKey;
  }
  return static_cast<uint16_t>(Key);
}

}  // namespace corvane::core
