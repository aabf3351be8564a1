// Big integers as unsigned big-endian byte strings, and DSA signatures as the DER SEQUENCE of
// the two INTEGERs r and s.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/primitives/Math.h"

namespace corvane::crypto {

extern const char* const SOutputBufferTooSmall;  // "Output buffer too small"

// X := the number the bytes encode (most significant first); X's Sign is kept.
void BufferToLInt(TLInt& X, std::span<const uint8_t> Buffer);
void BufferToLInt(TLInt& X, const void* Buffer, int32_t Size);

// Every used digit as 4 bytes, top digit first; Size := Length * 4.
void LIntToBuffer(const TLInt& X, void* Buffer, int32_t& Size);
// Without leading zero bytes; zero writes nothing and sets Size 0.
void LIntToBufferTrimmed(const TLInt& X, void* Buffer, int32_t& Size);

// The contents of the two INTEGERs, as they stand. Bad input, or R / S too small (then RSize
// and SSize receive the lengths needed), gives false.
bool DecodeDSASignature(const void* Blob, int32_t BlobSize, void* R, int32_t& RSize, void* S, int32_t& SSize);

// The DER signature of two big-endian integers. With BlobSize below RSize + SSize + 16, or
// below the exact encoded size, sets BlobSize to that size and returns false.
bool EncodeDSASignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Blob, int32_t& BlobSize);

}  // namespace corvane::crypto
