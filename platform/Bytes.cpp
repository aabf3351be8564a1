/*
 * Copies bytes between strings and arrays, compares and slices them, converts them to and from
 * hexadecimal text, and wipes buffers. The functions share no state and, apart from the wipe,
 * leave their input untouched.
 */
#include "platform/Bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"

namespace corvane::platform {

ByteArray BytesOf(std::string_view Text) { return ByteArray(Text.begin(), Text.end()); }

std::string StringOf(std::span<const uint8_t> Bytes) {
  return std::string(Bytes.begin(), Bytes.end());
}

bool CompareContent(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  // The sizes are compared first because std::equal reads as many bytes from B as A has.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin());
}

ByteArray CloneArray(std::span<const uint8_t> Source, size_t Start, size_t Count) {
  if (Start >= Source.size()) return {};
  // Subtracting Start, rather than adding it to Count, cannot overflow, so a huge Count simply
  // means "to the end".
  const size_t Take = std::min(Count, Source.size() - Start);
  return ByteArray(Source.begin() + static_cast<std::ptrdiff_t>(Start),
                   Source.begin() + static_cast<std::ptrdiff_t>(Start + Take));
}

std::string BytesToHex(std::span<const uint8_t> Bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Result;
  Result.reserve(Bytes.size() * 2);
  for (uint8_t B : Bytes) {
    Result.push_back(Digits[B >> 4]);
    Result.push_back(Digits[B & 0x0F]);
  }
  return Result;
}

namespace {
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}
}  // namespace

ByteArray HexToBytes(std::string_view Hex) {
  ByteArray Result;
  // The first digit of a pair waits here, -1 meaning none. White space may split a pair: "4 2"
  // gives 0x42. A digit still waiting at the end raises.
  int High = -1;
  for (char C : Hex) {
    if (C == ' ' || C == '\n' || C == '\r' || C == '\t') continue;
    const int V = HexValue(C);
    if (V < 0) throw EConvertError("Invalid hexadecimal text");
    if (High < 0) {
      High = V;
    } else {
      Result.push_back(static_cast<uint8_t>(High << 4 | V));
      High = -1;
    }
  }
  if (High >= 0) throw EConvertError("Invalid hexadecimal text");
  return Result;
}

void SecureZero(void* Buffer, size_t Size) {
  // An empty vector may pass a null pointer, which memset must not get even for zero bytes.
  if (Size == 0) return;
  std::memset(Buffer, 0, Size);
  // Keeps the compiler from treating the store as dead.
  __asm__ __volatile__("" : : "r"(Buffer) : "memory");
}

}  // namespace corvane::platform
