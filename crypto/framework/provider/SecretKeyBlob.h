// The secret-key blob in which providers exchange a symmetric key and IV with an outside
// engine (the built-in symmetric keys store theirs in the same layout): algorithm id, key
// length, key, IV length, IV, then the SHA-256 of everything before; lengths and id are
// 2 bytes big-endian, so the blob is key + IV + 38 bytes.
#pragma once

#include <cstdint>

#include <span>

#include "platform/SecretBytes.h"

namespace corvane::crypto {

// Size 0 asks for the size needed; a smaller non-zero size raises "Buffer too small".
void EncodeSecretKeyBlob(int32_t Algorithm, std::span<const uint8_t> Key, std::span<const uint8_t> IV, void* Buffer,
                         int32_t& Size);

// Raises ECryptoProviderError "Invalid key material" for a short or damaged blob, a key
// length outside the algorithm's range or an IV length other than 0 or its block size.
// Bytes after the digest are ignored.
void DecodeSecretKeyBlob(const void* Buffer, int32_t Size, int32_t& Algorithm, platform::TSecretBytes& Key,
                         platform::ByteArray& IV);

}  // namespace corvane::crypto
