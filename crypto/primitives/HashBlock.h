// The buffering, padding and length counting that the Merkle-Damgard hashes (SHA-1, SHA-2,
// MD5, RIPEMD-160) share. Each hash keeps its own context record and supplies only its
// compression function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Bytes.h"

namespace corvane::crypto::hashblock {

// Feeds Count bytes: completes a buffered partial block, hands all whole blocks that follow
// to Compress(Blocks, Number) at once, straight from the caller's buffer, and keeps the tail.
template <size_t L, typename CompressFn>
void UpdateBlocks(int64_t& Size, uint8_t (&Buffer)[L], uint32_t& BufSize, const uint8_t* Input, uint32_t Count,
                  CompressFn&& Compress) {
  if (Count == 0) return;
  Size += static_cast<int64_t>(Count);
  if (BufSize > 0) {
    const uint32_t Room = static_cast<uint32_t>(L) - BufSize;
    if (Count < Room) {
      std::memcpy(Buffer + BufSize, Input, Count);
      BufSize += Count;
      return;
    }
    std::memcpy(Buffer + BufSize, Input, Room);
    Compress(Buffer, size_t(1));
    BufSize = 0;
    Input += Room;
    Count -= Room;
  }
  const size_t Whole = Count / L;
  if (Whole > 0) Compress(Input, Whole);
  Input += Whole * L;
  Count -= static_cast<uint32_t>(Whole * L);
  if (Count > 0) std::memcpy(Buffer, Input, Count);
  BufSize = Count;
}

// The same, one block per Compress(Block) call.
template <size_t L, typename CompressFn>
void Update(int64_t& Size, uint8_t (&Buffer)[L], uint32_t& BufSize, const uint8_t* Input, uint32_t Count,
            CompressFn&& Compress) {
  UpdateBlocks(Size, Buffer, BufSize, Input, Count, [&Compress](const uint8_t* Blocks, size_t Number) {
    for (size_t I = 0; I < Number; ++I) Compress(Blocks + I * L);
  });
}

// Appends 0x80, zeros and the bit length (LengthBytes wide, big- or little-endian) after the
// buffered bytes and compresses the one or two final blocks.
template <size_t L, size_t LengthBytes, bool BigEndian, typename CompressFn>
void Finish(int64_t Size, const uint8_t (&Buffer)[L], uint32_t BufSize, CompressFn&& Compress) {
  uint8_t Work[2 * L] = {};
  std::memcpy(Work, Buffer, BufSize);
  Work[BufSize] = 0x80;
  const bool TwoBlocks = BufSize >= L - LengthBytes;
  uint8_t* LengthField = Work + (TwoBlocks ? 2 * L : L) - LengthBytes;
  const uint64_t Bits = static_cast<uint64_t>(Size) << 3;
  const uint64_t HighBits = static_cast<uint64_t>(Size) >> 61;
  if constexpr (BigEndian) {
    if constexpr (LengthBytes == 16) {
      platform::StoreBE64(LengthField, HighBits);
      platform::StoreBE64(LengthField + 8, Bits);
    } else {
      platform::StoreBE64(LengthField, Bits);
    }
  } else {
    static_assert(LengthBytes == 8, "little-endian length fields are 64-bit");
    for (size_t I = 0; I < 8; ++I) LengthField[I] = static_cast<uint8_t>(Bits >> (8 * I));
  }
  Compress(Work);
  if (TwoBlocks) Compress(Work + L);
  platform::SecureZero(Work, sizeof(Work));
}

}  // namespace corvane::crypto::hashblock
