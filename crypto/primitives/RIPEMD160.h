// RIPEMD-160 (Dobbertin, Bosselaers, Preneel) over a caller-owned context.
#pragma once

#include <cstdint>

#include "crypto/primitives/SHA.h"

namespace corvane::crypto {

// The partial block: 64 bytes, read by the compression as 16 little-endian words.
using TRMD160Buffer = uint8_t[64];

struct TRMD160Context {
  TRMD160Buffer Buffer;
  uint32_t BufSize;
  uint32_t h1, h2, h3, h4, h5;
  uint32_t MessageSizeLo, MessageSizeHi;  // bytes in completed blocks
};

void RIPEMD160Init(TRMD160Context& Context);
// A Count of 0 or below feeds nothing.
void RIPEMD160Update(TRMD160Context& Context, const void* Buffer, int32_t Count);
// Leaves the context spent: initialise it again before reuse.
TMessageDigest160 RIPEMD160Final(TRMD160Context& Context);
TMessageDigest160 RIPEMD160Digest(const void* Buffer, uint32_t Count);

}  // namespace corvane::crypto
