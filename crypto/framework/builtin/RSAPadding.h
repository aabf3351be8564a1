// Message-level RSA of PKCS#1 (RFC 8017): v1.5 encryption and signatures, the recovery of a
// v1.5 signature's data, RSAES-OAEP, RSASSA-PSS and MGF1. Private-key routines take the
// PKCS#1 RSAPrivateKey blob (RSA.h); public-key routines take n and e as big-endian bytes.
// Hashes are algorithm identifiers computed through the hash facade.
//
// Outputs follow the in/out size protocol of RSA.h. Ciphertexts and signatures are exactly
// as long as the modulus in octets. Bad input, a wrong padding, an unknown hash or a key too
// small for the scheme gives false; only the big-number layer's exceptions pass through.
#pragma once

#include <cstdint>

#include "platform/Bytes.h"

namespace corvane::crypto {

bool RSAEncryptPKCS1(const void* Data, int32_t DataSize, const void* Modulus, int32_t ModulusSize,
                     const void* Exponent, int32_t ExponentSize, void* OutBuffer, int32_t& OutSize);
bool RSAPrivateDecrypt(const void* InBuffer, int32_t InSize, const void* Blob, int32_t BlobSize, void* OutBuffer,
                       int32_t& OutSize);
// Signs the data as given (a caller wanting a DigestInfo builds it).
bool RSASignPKCS1(const void* Data, int32_t DataSize, const void* Blob, int32_t BlobSize, void* OutBuffer,
                  int32_t& OutSize);
// The data of a v1.5 signature block (00 01, at least eight FF, 00, data).
bool RSADecryptPKCS1(const void* InBuffer, int32_t InSize, const void* Modulus, int32_t ModulusSize,
                     const void* Exponent, int32_t ExponentSize, void* OutBuffer, int32_t& OutSize);

// The MGF1 mask; empty for an unknown hash or a length of 0.
platform::ByteArray RSAMGF1(const void* Seed, int32_t SeedSize, int32_t MaskLength, int32_t HashAlgorithm);

bool RSAEncryptOAEP(const void* Data, int32_t DataSize, const void* Modulus, int32_t ModulusSize,
                    const void* Exponent, int32_t ExponentSize, const void* Label, int32_t LabelSize,
                    int32_t HashAlgorithm, void* OutBuffer, int32_t& OutSize);
bool RSADecryptOAEP(const void* InBuffer, int32_t InSize, const void* Blob, int32_t BlobSize, const void* Label,
                    int32_t LabelSize, int32_t HashAlgorithm, void* OutBuffer, int32_t& OutSize);

// Signs an already computed hash.
bool RSASignPSS(const void* Hash, int32_t HashSize, int32_t HashAlgorithm, int32_t SaltSize, const void* Blob,
                int32_t BlobSize, void* OutBuffer, int32_t& OutSize);
bool RSAVerifyPSS(const void* Hash, int32_t HashSize, int32_t HashAlgorithm, int32_t SaltSize, const void* Modulus,
                  int32_t ModulusSize, const void* Exponent, int32_t ExponentSize, const void* Signature,
                  int32_t SignatureSize);

}  // namespace corvane::crypto
