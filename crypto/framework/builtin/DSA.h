// The DSA algorithm as stateless routines over big-endian byte buffers: domain-parameter and
// key generation (a legacy 160-bit-Q variant and the FIPS 186-3 style one with SHA-2), signing,
// verification, key validation, and the DER forms of private keys and signatures.
//
// Output buffers take an in/out size: on entry the room, on return the bytes written; when
// the room is too small the size receives the need and the routine returns false.
#pragma once

#include <cstdint>

#include "crypto/primitives/MathModular.h"

namespace corvane::crypto {

// P of Bits bits, Q of 160 bits from a 25-byte SHA-1 seed, and the private key blob
// SEQUENCE { 0, p, q, g, y, x }.
bool DSAGenerate(int32_t Bits, void* P, int32_t& PSize, void* Q, int32_t& QSize, void* G, int32_t& GSize, void* Y,
                 int32_t& YSize, void* X, int32_t& XSize, void* Blob, int32_t& BlobSize,
                 const TMathProgressFunc& ProgressFunc = {}, void* Data = nullptr);
// P of PBits bits (a multiple of 32), Q of QBits bits (160 to 512, a multiple of 8), with the
// hash that fits QBits. False, sizes untouched, for other bit lengths.
bool DSAGenerateEx(int32_t PBits, int32_t QBits, void* P, int32_t& PSize, void* Q, int32_t& QSize, void* G,
                   int32_t& GSize, void* Y, int32_t& YSize, void* X, int32_t& XSize,
                   const TMathProgressFunc& ProgressFunc = {}, void* Data = nullptr);

// r and s, each as long as Q; a hash longer than Q is cut to Q's byte length from the left.
bool DSASign(const void* Hash, int32_t HashSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
             const void* G, int32_t GSize, const void* X, int32_t XSize, void* R, int32_t& RSize, void* S,
             int32_t& SSize);
bool DSAVerify(const void* Hash, int32_t HashSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
               const void* G, int32_t GSize, const void* Y, int32_t YSize, const void* R, int32_t RSize,
               const void* S, int32_t SSize);

// Strict also tests p and q for primality and the orders of g and y; Secret also checks x.
bool DSAValidateKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G, int32_t GSize,
                    const void* Y, int32_t YSize, const void* X, int32_t XSize, bool Secret, bool Strict);

// SEQUENCE { 0, p, q, g, y, x }.
bool DSAEncodePrivateKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G, int32_t GSize,
                         const void* Y, int32_t YSize, const void* X, int32_t XSize, void* Blob,
                         int32_t& BlobSize);
// Reads SEQUENCE { 0, p, q, g, y, x } or a PrivateKeyInfo naming id-dsa (y is then computed).
// Values come without a leading sign byte. When neither form matches, every size becomes 0.
bool DSADecodePrivateKey(const void* Blob, int32_t BlobSize, void* P, int32_t& PSize, void* Q, int32_t& QSize,
                         void* G, int32_t& GSize, void* Y, int32_t& YSize, void* X, int32_t& XSize);

bool DSAEncodeSignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Blob, int32_t& BlobSize);
bool DSADecodeSignature(const void* Blob, int32_t BlobSize, void* R, int32_t& RSize, void* S, int32_t& SSize);

}  // namespace corvane::crypto
