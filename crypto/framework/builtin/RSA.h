// RSA keys and raw operations: key generation, the DER forms of private keys (PKCS#1
// RSAPrivateKey) and public keys (RSAPublicKey, SubjectPublicKeyInfo), the private key check,
// and the public and private powers. Stateless; every number is a big-endian byte string.
//
// Output buffers take an in/out size: on entry the room, on return the bytes written; when
// the room is too small the size receives the need and the routine returns false.
// Bad input gives false; only the big-number layer's exceptions (numbers above its capacity)
// pass through.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/primitives/MathModular.h"
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

bool RSAGenerate(int32_t Bits, void* Modulus, int32_t& ModulusSize, void* PublicExponent,
                 int32_t& PublicExponentSize, void* PrivateExponent, int32_t& PrivateExponentSize,
                 void* PrivateKeyBlob, int32_t& PrivateKeyBlobSize, const TMathProgressFunc& ProgressFunc = {},
                 void* Data = nullptr);

// n, e and d of a private key blob of 4 to 9 INTEGERs (version 0 first), contents as stored.
bool RSADecodePrivateKey(const void* Blob, int32_t BlobSize, void* Modulus, int32_t& ModulusSize,
                         void* PublicExponent, int32_t& PublicExponentSize, void* PrivateExponent,
                         int32_t& PrivateExponentSize);
// All eight values of a full blob.
bool RSADecodePrivateKeyEx(const void* Blob, int32_t BlobSize, void* N, int32_t& NSize, void* E, int32_t& ESize,
                           void* D, int32_t& DSize, void* P, int32_t& PSize, void* Q, int32_t& QSize, void* DP,
                           int32_t& DPSize, void* DQ, int32_t& DQSize, void* QInv, int32_t& QInvSize);
bool RSAEncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D, int32_t DSize,
                         const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* DP, int32_t DPSize,
                         const void* DQ, int32_t DQSize, const void* QInv, int32_t QInvSize, void* OutBuffer,
                         int32_t& OutSize);
// SEQUENCE { 0, n, e, d }.
bool RSAEncodePrivateKeyShort(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D,
                              int32_t DSize, void* OutBuffer, int32_t& OutSize);

// Raw: RSAPublicKey; otherwise a SubjectPublicKeyInfo naming rsaEncryption, whose OID
// content goes to AlgID.
bool RSADecodePublicKey(const void* Blob, int32_t BlobSize, void* Modulus, int32_t& ModulusSize, void* Exponent,
                        int32_t& ExponentSize, platform::ByteArray& AlgID, bool Raw);
// AlgID: the OID content of the SubjectPublicKeyInfo's algorithm (parameters NULL).
bool RSAEncodePublicKey(const void* Modulus, int32_t ModulusSize, const void* Exponent, int32_t ExponentSize,
                        std::span<const uint8_t> AlgID, void* OutBuffer, int32_t& OutSize, bool Raw);

// p and q prime, p * q = n, e * d = 1 modulo lcm(p - 1, q - 1) (so also for d modulo phi).
bool RSAValidatePrivateKey(const void* Blob, int32_t BlobSize);

// Input ^ Exponent mod Modulus as exactly the modulus's length in octets; the input must be
// below the modulus.
bool RSAPublicOperation(const void* Modulus, int32_t ModulusSize, const void* Exponent, int32_t ExponentSize,
                        const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
// Input ^ d mod n through the CRT values of a full blob, as exactly the modulus's length.
bool RSAPrivateOperation(const void* Blob, int32_t BlobSize, const void* InBuffer, int32_t InSize,
                         void* OutBuffer, int32_t& OutSize);
// Input ^ d mod n without the CRT values, as exactly the modulus's length.
bool RSAPrivateExponentOperation(const void* InBuffer, int32_t InSize, const void* Modulus, int32_t ModulusSize,
                                 const void* PublicExponent, int32_t PublicExponentSize,
                                 const void* PrivateExponent, int32_t PrivateExponentSize, void* OutBuffer,
                                 int32_t& OutSize);

namespace rsa {

using Bytes = std::span<const uint8_t>;

// The numbers of a private key as stored in a blob, in the secret container. P, Q, DP, DQ
// and QInv are empty for a key without CRT values.
struct TRSAPrivateKey {
  platform::TSecretBytes N, E, D, P, Q, DP, DQ, QInv;
  TRSAPrivateKey() = default;
  TRSAPrivateKey(const TRSAPrivateKey&) = delete;
  TRSAPrivateKey& operator=(const TRSAPrivateKey&) = delete;
  bool HasCRT() const;
};

// How strictly a private key blob is read.
enum class TBlobForm {
  Any,         // 4 to 9 INTEGERs, version 0
  Full,        // 9 INTEGERs, version 0
  FullNoCheck  // one SEQUENCE of 9 INTEGERs, version not examined
};
bool LoadPrivateKey(Bytes Blob, TBlobForm Form, TRSAPrivateKey& Key);

// The octet length of the modulus (its bit length rounded up).
size_t ModulusLength(Bytes Modulus);
// Input ^ e mod n as ModulusLength(n) octets; false when the input is not below n.
bool PublicPower(Bytes Modulus, Bytes Exponent, Bytes Input, platform::ByteArray& Output);
// Input ^ d mod n as ModulusLength(n) octets, blinded, with the CRT when the key has its
// values, and checked against the public exponent when there is one; false when the input
// is not below n or the check fails.
bool PrivatePower(const TRSAPrivateKey& Key, Bytes Input, platform::ByteArray& Output);

}  // namespace rsa

}  // namespace corvane::crypto
