// RC4 stream cipher over a caller-owned context; copying the context copies the position
// in the keystream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane::crypto {

struct TRC4Context {
  uint8_t L;  // j
  uint8_t K;  // i
  uint8_t TK[256];
};

// The key schedule for keys of 1 to 32 bytes; others raise EEncryptionError
// "Invalid key size [%d bits]".
void RC4ExpandKey(std::span<const uint8_t> Key, uint8_t (&State)[256]);
void RC4Initialize(TRC4Context& Context, std::span<const uint8_t> Key);

// OutBuffer := InBuffer xor the next Size keystream bytes; the buffers may be the same.
// Always true. Decryption is the same operation.
bool RC4Encrypt(TRC4Context& Context, const void* InBuffer, void* OutBuffer, size_t Size);
bool RC4Decrypt(TRC4Context& Context, const void* InBuffer, void* OutBuffer, size_t Size);

}  // namespace corvane::crypto
