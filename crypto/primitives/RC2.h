// RC2 block cipher (RFC 2268) with an effective key length equal to the key's own length.
// Blocks are the engine's two little-endian words: R0..R3 are their low and high halves,
// the block's four little-endian 16-bit words as RFC 2268 reads them.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

using TRC2ExpandedKey = uint16_t[64];

// Keys of 1 to 128 bytes; others raise EEncryptionError "Invalid key size [%d bits]".
void RC2ExpandKey(std::span<const uint8_t> Key, TRC2ExpandedKey& ExpandedKey);

void RC2EncryptBlock(uint32_t& B0, uint32_t& B1, const TRC2ExpandedKey& ExpandedKey);
void RC2DecryptBlock(uint32_t& B0, uint32_t& B1, const TRC2ExpandedKey& ExpandedKey);

}  // namespace corvane::crypto
