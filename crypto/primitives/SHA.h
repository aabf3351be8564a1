// SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512 (FIPS 180-4) over caller-owned contexts.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/Bytes.h"

namespace corvane::crypto {

// Digest records: their bytes in memory order are the digest as FIPS 180-4 prints it.
struct TMessageDigest160 {
  // Final stores each word big-endian, so on a little-endian processor the members are
  // byte-swapped as integers: digest bytes 01 02 03 04 read back as A = 0x04030201.
  uint32_t A, B, C, D, E;
};
struct TMessageDigest224 {
  // Final derives the number of words from the record's size, so an added member would change the
  // digest length.
  uint32_t A, B, C, D, E, F, G;
};
struct TMessageDigest256 {
  uint32_t A, B, C, D, E, F, G, H;
};
struct TMessageDigest384 {
  uint64_t A, B, C, D, E, F;
};
struct TMessageDigest512 {
  uint64_t A, B, C, D, E, F, G, H;
};

// The digest bytes of any digest record.
template <typename TDigest>
platform::ByteArray DigestBytes(const TDigest& Digest) {
  // Members of one type leave no padding, so the size is exactly the digest length, such as 20
  // bytes for SHA-1.
  platform::ByteArray Result(sizeof(TDigest));
  std::memcpy(Result.data(), &Digest, sizeof(TDigest));
  return Result;
}

struct TSHA1Context {
  int64_t Size;
  uint8_t Buffer[64];
  uint32_t LChunk[80];
  uint32_t BufSize;
  uint32_t A, B, C, D, E;
};

// Used for both SHA-224 and SHA-256 without recording which, so Init and Final must come from the
// same function.
struct TSHA256Context {
  int64_t Size;
  uint8_t Buffer[64];
  uint32_t BufSize;
  uint32_t A, B, C, D, E, F, G, H;
};

// Shared in the same way by SHA-384 and SHA-512.
struct TSHA512Context {
  int64_t Size;
  uint8_t Buffer[128];
  uint32_t BufSize;
  uint64_t A, B, C, D, E, F, G, H;
};

// Call Init once, Update for each piece in message order, then Final. How the message is split
// does not affect the digest.
void SHA1Init(TSHA1Context& Context);
void SHA1Update(TSHA1Context& Context, const void* Buffer, uint32_t Size);
TMessageDigest160 SHA1Final(TSHA1Context& Context);
TMessageDigest160 SHA1Digest(const void* Buffer, uint32_t Size);
// Takes a size_t length, so it has no 32-bit limit, unlike SHA1Digest.
TMessageDigest160 SHA1DigestOfString(std::span<const uint8_t> Data);

void SHA224Init(TSHA256Context& Context);
void SHA224Update(TSHA256Context& Context, const void* Buffer, uint32_t Size);
TMessageDigest224 SHA224Final(TSHA256Context& Context);
TMessageDigest224 SHA224Digest(const void* Buffer, uint32_t Size);

void SHA256Init(TSHA256Context& Context);
void SHA256Update(TSHA256Context& Context, const void* Buffer, uint32_t Size);
TMessageDigest256 SHA256Final(TSHA256Context& Context);
TMessageDigest256 SHA256Digest(const void* Buffer, uint32_t Size);

void SHA384Init(TSHA512Context& Context);
void SHA384Update(TSHA512Context& Context, const void* Buffer, uint32_t Size);
TMessageDigest384 SHA384Final(TSHA512Context& Context);
TMessageDigest384 SHA384Digest(const void* Buffer, uint32_t Size);

void SHA512Init(TSHA512Context& Context);
void SHA512Update(TSHA512Context& Context, const void* Buffer, uint32_t Size);
TMessageDigest512 SHA512Final(TSHA512Context& Context);
TMessageDigest512 SHA512Digest(const void* Buffer, uint32_t Size);

}  // namespace corvane::crypto
