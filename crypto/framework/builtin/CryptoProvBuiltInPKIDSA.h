// The built-in DSA engine: signs and verifies with a built-in DSA key, digesting the data with
// the key's hash unless the input is already the hash; signatures are DER SEQUENCE { r, s }.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKI.h"

namespace corvane::crypto {

class TBuiltInDSAPublicKeyCrypto : public TBuiltInPublicKeyCrypto {
public:
  // The engine for id-dsa, as a context creates it.
  TBuiltInDSAPublicKeyCrypto();
  // id-dsa or id-dsa-with-sha1; raises "Unsupported algorithm (%s)" for another OID.
  explicit TBuiltInDSAPublicKeyCrypto(std::span<const uint8_t> OID);
  // ALG_SIG_DSA or ALG_SIG_DSA_SHA1; raises "Unsupported algorithm (%d)".
  explicit TBuiltInDSAPublicKeyCrypto(int32_t Alg);

  static bool IsAlgorithmSupported(int32_t Alg);
  static bool IsAlgorithmSupported(std::span<const uint8_t> OID);
  static std::string GetName() { return "DSA"; }
  static std::string GetDescription() { return "Implements DSA signing functionality"; }

  // Both pass straight to DSAEncodeSignature / DSADecodeSignature.
  static bool EncodeSignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Sig,
                              int32_t& SigSize);
  static bool DecodeSignature(const void* Sig, int32_t SigSize, void* R, int32_t& RSize, void* S, int32_t& SSize);

  bool SupportsEncryption() const override { return false; }
  bool SupportsSigning() const override { return true; }
  // Only a DSA key ("Bad key material" otherwise).
  void SetKeyMaterial(TCustomCryptoKey* Value) override;
  void Reset() override;
  const platform::ByteArray& OID() const noexcept { return FOID; }

  void SignInit(bool Detached) override;
  void SignUpdate(const void* Buffer, int32_t Size) override;
  void SignFinal(void* Buffer, int32_t& Size) override;
  // A malformed or non-matching signature gives pkvrInvalidSignature, never an exception.
  void VerifyInit(bool Detached, const void* Signature, int32_t SigSize) override;
  void VerifyUpdate(const void* Buffer, int32_t Size) override;
  int32_t VerifyFinal() override;
  using TBuiltInPublicKeyCrypto::EstimateOutputSize;
  // (Q bits div 8) * 2 + 16 for signing; the other directions are unsupported.
  int64_t EstimateOutputSize(const void* InBuffer, int64_t InSize, TBuiltInPublicKeyOperation Operation) override;

private:
  platform::ByteArray KeyProp(std::string_view PropID) const;
  int32_t HashSelection() const;

  platform::ByteArray FOID;
  platform::ByteArray FSignature;
};

}  // namespace corvane::crypto
