// MD2 (RFC 1319) over a caller-owned context.
#pragma once

#include <cstdint>

#include "crypto/primitives/MD5.h"

namespace corvane::crypto {

struct TMD2Context {
  int64_t Size;  // bytes fed so far
  uint8_t Checksum[16];
  uint8_t Buffer[16];
  int32_t BufSize;
  uint8_t State[16];
};

void MD2Init(TMD2Context& Context);
// A Count of 0 or below feeds nothing.
void MD2Update(TMD2Context& Context, const void* Buffer, int32_t Count);
// Leaves the context spent: initialise it again before reuse.
TMessageDigest128 MD2Final(TMD2Context& Context);

}  // namespace corvane::crypto
