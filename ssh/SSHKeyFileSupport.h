// Small pieces shared by the PuTTY and SSH1 key-file readers and writers: one unpadded cipher
// pass over key-file data, the eight numbers of a stored RSA private key, and wiping of secret
// buffers on every way out of a scope.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "crypto/framework/SymmetricCrypto.h"
#include "platform/Bytes.h"

namespace corvane::ssh {

using platform::ByteArray;

// Data encrypted or decrypted in place with the cipher AlgID in Mode, without padding (the
// length must suit the cipher's block size). An empty IV means none (stream ciphers).
// Raises the framework's error when the cipher is unavailable or refuses the data.
void CryptKeyFileData(bool Encrypting, int32_t AlgID, crypto::TSymmetricCryptoMode Mode,
                      std::span<const uint8_t> Key, std::span<const uint8_t> IV, ByteArray& Data);

// The eight numbers of a PKCS#1 RSAPrivateKey as DER INTEGER contents; the secret ones are
// zeroed with the object.
struct TRSAPrivateParts {
  ByteArray N, E, D, P, Q, DP, DQ, QInv;
  TRSAPrivateParts() = default;
  TRSAPrivateParts(const TRSAPrivateParts&) = delete;
  TRSAPrivateParts& operator=(const TRSAPrivateParts&) = delete;
  ~TRSAPrivateParts();
};
// False unless KeyBlob decodes with all eight numbers present.
bool DecodeRSAPrivateParts(const ByteArray& KeyBlob, TRSAPrivateParts& Parts);

// Zeroes the listed buffers when the scope ends.
class TWipeOnExit {
public:
  TWipeOnExit(std::initializer_list<ByteArray*> Buffers) : FBuffers(Buffers) {}
  ~TWipeOnExit() {
    for (ByteArray* Buffer : FBuffers) platform::SecureZero(*Buffer);
  }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
  std::vector<ByteArray*> FBuffers;
};

}  // namespace corvane::ssh
