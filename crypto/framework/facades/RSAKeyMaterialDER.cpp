// RSA key material: the DER blobs (PKCS#1 RSAPrivateKey, RSAPublicKey, SubjectPublicKeyInfo)
// and the key built from its numbers.
#include "crypto/framework/facades/RSAKeyMaterial.h"

#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/MathModular.h"

namespace corvane::crypto {

using platform::ByteArray;

// Turns RSA numbers into DER blobs and back, mostly by handing them to the built-in RSA encoders
// and decoder. Loading a public key from its numbers builds a SubjectPublicKeyInfo and passes it
// to the blob overload of LoadPublic, so both routes share one import and one reset of the
// formats. The real arithmetic is in the EncodePrivateKey overload that takes p and q and derives
// the remaining values. Encoders are called twice, first without a buffer for the size and then to
// write.
void TRSAKeyMaterial::LoadPublic(const void* Modulus, int32_t ModulusSize, const void* Exponent, int32_t ExponentSize) {
  const ByteArray AlgID = PublicKeyAlgorithmIdToOID(ALG_SIG_RSA);
  int32_t Size = 0;
  // The result is ignored because a missing buffer gives false anyway; only Size matters here.
  RSAEncodePublicKey(Modulus, ModulusSize, Exponent, ExponentSize, AlgID, nullptr, Size, false);
  ByteArray Blob(static_cast<size_t>(Size));
  // Size still 0 means the encoder could not work with these numbers, so there is nothing to
  // allocate or import.
  if (Size == 0 || !RSAEncodePublicKey(Modulus, ModulusSize, Exponent, ExponentSize, AlgID, Blob.data(), Size, false))
    Fail("Invalid public key");
  LoadPublic(Blob.data(), Size);
}

bool TRSAKeyMaterial::EncodePublicKey(const void* PublicModulus, int32_t PublicModulusSize, const void* PublicExponent,
                                      int32_t PublicExponentSize, std::span<const uint8_t> AlgID, void* OutBuffer,
                                      int32_t& OutSize, bool InnerValuesOnly) {
  return RSAEncodePublicKey(PublicModulus, PublicModulusSize, PublicExponent, PublicExponentSize, AlgID, OutBuffer,
                            OutSize, InnerValuesOnly);
}

bool TRSAKeyMaterial::EncodePrivateKey(const void* PublicModulus, int32_t PublicModulusSize, const void* PublicExponent,
                                       int32_t PublicExponentSize, const void* PrivateExponent,
                                       int32_t PrivateExponentSize, void* OutBuffer, int32_t& OutSize) {
  return RSAEncodePrivateKeyShort(PublicModulus, PublicModulusSize, PublicExponent, PublicExponentSize, PrivateExponent,
                                  PrivateExponentSize, OutBuffer, OutSize);
}

// Derives what the full key needs from the primes. With p = 11, q = 3, e = 3 and no d: Phi = 10 *
// 2 = 20, d = 7 because 3 * 7 = 21 leaves 1, dP = 7 mod 10 = 7, dQ = 7 mod 2 = 1, and qInv = 4
// because 3 * 4 = 12 leaves 1 modulo 11. A call for the size does all of this arithmetic too.
bool TRSAKeyMaterial::EncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D,
                                       int32_t DSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
                                       void* OutBuffer, int32_t& OutSize) {
  using pknum::BytesAt;
  using pknum::TSecretLInt;
  try {
    const TSecretLInt PNum(BytesAt(P, PSize)), QNum(BytesAt(Q, QSize));
    // Turns away 0 and 1, for which p - 1 or q - 1 would be no usable modulus below.
    if (LIntBitCount(*PNum) < 2 || LIntBitCount(*QNum) < 2) return false;
    const TSecretLInt PMinus1, QMinus1, Phi, G, DNum, DP, DQ, QInv, Coefficient;
    LIntSubWord(*PNum, 1, *PMinus1);
    LIntSubWord(*QNum, 1, *QMinus1);
    if (DSize > 0) {
      LIntCopy(*DNum, *TSecretLInt(BytesAt(D, DSize)));
    } else {
      LIntMul(*PMinus1, *QMinus1, *Phi);
      LIntExtendedGCD(*pknum::ToLInt(BytesAt(E, ESize)), *Phi, *G, *Coefficient);
      // A bit count of 1 means the divisor is exactly 1. Otherwise e shares a factor with Phi and
      // has no inverse, so no d exists.
      if (LIntBitCount(*G) != 1) return false;
      // The coefficient is an inverse of e only up to multiples of Phi; the reduction picks the
      // one below Phi, for instance 7 rather than -13 for Phi = 20.
      LIntMod(*Coefficient, *Phi, *DNum);
    }
    // The inverse of q modulo p needs coprime values, so equal primes fail at the next test.
    LIntExtendedGCD(*QNum, *PNum, *G, *Coefficient);
    if (LIntBitCount(*G) != 1) return false;
    LIntMod(*Coefficient, *PNum, *QInv);
    LIntMod(*DNum, *PMinus1, *DP);
    LIntMod(*DNum, *QMinus1, *DQ);
    // The encoder takes raw pointers, so these buffers have to stay alive until it returns.
    const TSecretBytes Values[] = {
        platform::TakeSecret(pknum::ToDigitBytes(*DNum)), platform::TakeSecret(pknum::ToDigitBytes(*DP)),
        platform::TakeSecret(pknum::ToDigitBytes(*DQ)), platform::TakeSecret(pknum::ToDigitBytes(*QInv))};
    const auto Size = [](const TSecretBytes& Value) { return static_cast<int32_t>(Value.size()); };
    return RSAEncodePrivateKey(N, NSize, E, ESize, Values[0].data(), Size(Values[0]), P, PSize, Q, QSize,
                               Values[1].data(), Size(Values[1]), Values[2].data(), Size(Values[2]), Values[3].data(),
                               Size(Values[3]), OutBuffer, OutSize);
  } catch (const EMathException&) {
    // Arithmetic errors count as unusable numbers and are reported like the early returns above,
    // which leave OutSize untouched.
    return false;
  }
}

bool TRSAKeyMaterial::EncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D,
                                       int32_t DSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
                                       const void* DP, int32_t DPSize, const void* DQ, int32_t DQSize, const void* QInv,
                                       int32_t QInvSize, void* OutBuffer, int32_t& OutSize) {
  return RSAEncodePrivateKey(N, NSize, E, ESize, D, DSize, P, PSize, Q, QSize, DP, DPSize, DQ, DQSize, QInv, QInvSize,
                             OutBuffer, OutSize);
}

// Each size goes in as the room in its buffer and comes out as the length of the value; SaveToXML
// first calls this with null buffers to learn the lengths.
bool TRSAKeyMaterial::DecodePrivateKey(const void* Blob, int32_t BlobSize, void* N, int32_t& NSize, void* E,
                                       int32_t& ESize, void* D, int32_t& DSize, void* P, int32_t& PSize, void* Q,
                                       int32_t& QSize, void* DP, int32_t& DPSize, void* DQ, int32_t& DQSize, void* QInv,
                                       int32_t& QInvSize) {
  return RSADecodePrivateKeyEx(Blob, BlobSize, N, NSize, E, ESize, D, DSize, P, PSize, Q, QSize, DP, DPSize, DQ, DQSize,
                               QInv, QInvSize);
}

}  // namespace corvane::crypto
