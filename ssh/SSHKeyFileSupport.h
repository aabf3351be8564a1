// Pieces shared by the key object and its file readers and writers: the public-blob prefixes,
// prefix tests, groups of secret values, calls under the size protocol, unpadded cipher passes over
// key-file data and base64 bodies in lines.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "crypto/framework/facades/SymmetricCrypto.h"
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"

namespace corvane::ssh::keyfiles {

using platform::ByteArray;

// The algorithm-name string that opens an "ssh-rsa" / "ssh-dss" public-key blob.
inline constexpr uint8_t RSABlobPrefix[] = {0, 0, 0, 7, 's', 's', 'h', '-', 'r', 's', 'a'};
inline constexpr uint8_t DSSBlobPrefix[] = {0, 0, 0, 7, 's', 's', 'h', '-', 'd', 's', 's'};

inline bool StartsWith(const uint8_t* Text, int32_t Size, std::span<const uint8_t> Prefix) {
  return Text != nullptr && Size >= static_cast<int32_t>(Prefix.size()) &&
         std::equal(Prefix.begin(), Prefix.end(), Text);
}

inline bool StartsWith(const uint8_t* Text, int32_t Size, std::string_view Prefix) {
  return StartsWith(Text, Size, {reinterpret_cast<const uint8_t*>(Prefix.data()), Prefix.size()});
}

inline bool StartsWith(std::string_view Text, std::string_view Prefix) { return Text.substr(0, Prefix.size()) == Prefix; }

// Several secret values (the numbers of a key, a key and its derivation).
template <size_t Count>
using TSecretValues = std::array<platform::TSecretBytes, Count>;

// Runs a call with Count outputs (a decoder, a generator) under the in/out size protocol: once
// with no buffers for the sizes, which must all be positive, then into buffers of those sizes.
// Call(void* const* Buffers, int32_t* Sizes) returns the callee's answer.
template <size_t Count, class TCall>
bool CallWithSizes(TSecretValues<Count>& Values, TCall&& Call) {
  std::array<void*, Count> Buffers{};
  std::array<int32_t, Count> Sizes{};
  Call(Buffers.data(), Sizes.data());
  for (size_t I = 0; I < Count; ++I) {
    if (Sizes[I] <= 0) return false;
    Values[I].assign(static_cast<size_t>(Sizes[I]), 0);
    Buffers[I] = Values[I].data();
  }
  if (!Call(Buffers.data(), Sizes.data())) return false;
  for (size_t I = 0; I < Count; ++I) Values[I].resize(static_cast<size_t>(std::max(Sizes[I], 0)));
  return true;
}

// The eight numbers of a PKCS#1 RSAPrivateKey as DER INTEGER contents, by these indices.
enum TRSAPrivatePart : size_t { rpN, rpE, rpD, rpP, rpQ, rpDP, rpDQ, rpQInv };
using TRSAPrivateParts = TSecretValues<8>;
// False unless KeyBlob decodes with all eight numbers present.
bool DecodeRSAPrivateParts(std::span<const uint8_t> KeyBlob, TRSAPrivateParts& Parts);

// Whether the primes of a PKCS#1 RSAPrivateKey multiply to its modulus (a key that stores no
// primes has none to disagree). A blob that does not decode answers false. Bit lengths are
// compared before any arithmetic, so primes of any size cost nothing to refuse.
bool RSAPrimesMatchModulus(std::span<const uint8_t> KeyBlob);

// Data encrypted or decrypted in place with the cipher AlgID in Mode, without padding (the
// length must suit the cipher's block size). An empty IV means none (stream ciphers).
// Raises the framework's error when the cipher is unavailable or refuses the data.
void CryptKeyFileData(bool Encrypting, int32_t AlgID, crypto::TSymmetricCryptoMode Mode,
                      std::span<const uint8_t> Key, std::span<const uint8_t> IV, platform::TSecretBytes& Data);

// The base64 text of Data in lines of 64 characters, each followed by LineEnd.
std::string Base64Lines(std::span<const uint8_t> Data, std::string_view LineEnd);

}  // namespace corvane::ssh::keyfiles
