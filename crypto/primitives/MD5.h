// MD5 (RFC 1321) over a caller-owned context, and the 16-byte digest record it shares with MD2.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

// Its bytes in memory order are the digest as RFC 1321 / RFC 1319 print it.
struct TMessageDigest128 {
  uint32_t A, B, C, D;
};

struct TMD5Context {
  int64_t Size;  // bytes fed so far
  uint8_t Buffer[64];
  uint32_t BufSize;
  uint32_t A, B, C, D;
};

void MD5Init(TMD5Context& Context);
void MD5Update(TMD5Context& Context, const void* Buffer, uint32_t Count);
// Leaves the context spent: initialise it again before reuse.
TMessageDigest128 MD5Final(TMD5Context& Context);
TMessageDigest128 MD5Digest(const void* Buffer, uint32_t Count);
TMessageDigest128 MD5DigestOfString(std::span<const uint8_t> Data);

}  // namespace corvane::crypto
