// CAST-128 block cipher (RFC 2144) with 128-bit keys and 16 rounds. Blocks are the
// engine's two little-endian words; the routines read the bytes big-endian, as the RFC does.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

// Km1..Km16 in words 0..15, Kr1..Kr16 (reduced to five bits) in words 16..31.
using TCAST128ExpandedKey = uint32_t[32];

void CAST128ExpandKey(std::span<const uint8_t, 16> Key, TCAST128ExpandedKey& ExpandedKey);

void CAST128EncryptBlock(uint32_t& Half1, uint32_t& Half2, const TCAST128ExpandedKey& ExpandedKey);
void CAST128DecryptBlock(uint32_t& Half1, uint32_t& Half2, const TCAST128ExpandedKey& ExpandedKey);

}  // namespace corvane::crypto
