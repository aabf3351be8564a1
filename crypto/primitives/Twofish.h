// Twofish block cipher, as its authors defined it for the AES process, with 128-, 192- and 256-bit keys.
// Block and key words are little-endian, as in the Twofish paper, so engine words pass
// through unchanged.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

struct TTwofishExpandedKey {
  uint32_t ExpandedKey[40];  // K0..K3 input whitening, K4..K7 output whitening, K8..K39 rounds
  uint32_t SBoxKey[4];       // the S vector; only the first KeyLen / 64 entries are written
  uint8_t SBox0[256];        // key-dependent S-boxes (h without the MDS step)
  uint8_t SBox1[256];
  uint8_t SBox2[256];
  uint8_t SBox3[256];
  int32_t KeyLen;  // bits
};

// Keys of 16, 24 or 32 bytes. Any other length is zero-padded to the next of these (as the
// Twofish paper allows for short keys) or cut to 32 bytes.
void TwofishExpandKey(std::span<const uint8_t> Key, TTwofishExpandedKey& ExpandedKey);

void TwofishEncryptBlock(const TTwofishExpandedKey& ExpandedKey, uint32_t& B0, uint32_t& B1, uint32_t& B2,
                         uint32_t& B3);
void TwofishDecryptBlock(const TTwofishExpandedKey& ExpandedKey, uint32_t& B0, uint32_t& B1, uint32_t& B2,
                         uint32_t& B3);

}  // namespace corvane::crypto
