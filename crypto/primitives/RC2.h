// RC2 block cipher (RFC 2268) with an effective key length equal to the key's own length.
// Blocks are the engine's two little-endian words: R0..R3 are their low and high halves,
// the block's four little-endian 16-bit words as RFC 2268 reads them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bytes.h"

namespace corvane::crypto {

using TRC2ExpandedKey = uint16_t[64];

// Keys of 1 to 128 bytes; others raise EEncryptionError "Invalid key size [%d bits]".
void RC2ExpandKey(std::span<const uint8_t> Key, TRC2ExpandedKey& ExpandedKey);

void RC2EncryptBlock(uint32_t& B0, uint32_t& B1, const TRC2ExpandedKey& ExpandedKey);
void RC2DecryptBlock(uint32_t& B0, uint32_t& B1, const TRC2ExpandedKey& ExpandedKey);

// RC2-CBC algorithm parameters: SEQUENCE { version INTEGER OPTIONAL, iv OCTET STRING }, with
// the version encoding the effective key bits (160 -> 40, 120 -> 64, 58 -> 128, v >= 256 -> v;
// absent -> 32). Bad parameters give false, never an exception.
bool RC2ReadParameters(std::span<const uint8_t> Params, platform::ByteArray& IV, int32_t& EffectiveBits);
void RC2WriteParameters(const platform::ByteArray& IV, int32_t EffectiveBits, platform::ByteArray& Params);

}  // namespace corvane::crypto
