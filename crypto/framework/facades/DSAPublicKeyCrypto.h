// The DSA member of the public-key facade: detached signing and verification over DSA key
// material through provider contexts of ALG_PK_DSA, and the conversion between the DER
// signature SEQUENCE { r, s } and its two values. It never encrypts.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/PublicKeyAlgorithmCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

class TDSAPublicKeyCrypto : public TPublicKeyAlgorithmCrypto<TDSAKeyMaterial, ALG_PK_DSA> {
public:
  // By OID: id-dsa (no hash chosen) or dsa-with-sha1 (SHA-1); "Unsupported algorithm: %s".
  TDSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                      TCustomCryptoProvider* CryptoProvider);
  TDSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider);
  // By number: 4, 5 or ALG_PK_DSA; "Unsupported algorithm: %d".
  TDSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);
  TDSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProvider* CryptoProvider);
  // id-dsa with SHA-1.
  explicit TDSAPublicKeyCrypto(TCustomCryptoProvider* CryptoProvider = nullptr);
  TDSAPublicKeyCrypto(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);
  ~TDSAPublicKeyCrypto() override;

  static bool IsAlgorithmSupported(int32_t Alg);
  static bool IsAlgorithmSupported(TAlgorithmBytes OID);
  static std::string GetName() { return "DSA"; }
  static std::string GetDescription() { return "Implements DSA signing functionality"; }

  bool SupportsEncryption() const override { return false; }
  bool SupportsSigning() const override { return true; }

  // DER SEQUENCE { INTEGER r, INTEGER s }; a SigSize below RSize + SSize + 16 receives that
  // need and nothing is written.
  static bool EncodeSignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Sig, int32_t& SigSize);
  // The two INTEGER contents as they stand; short sizes receive both needs.
  static bool DecodeSignature(const void* Sig, int32_t SigSize, void* R, int32_t& RSize, void* S, int32_t& SSize);

protected:
  void WriteContextParams(TRDN& Params) override;
  void SignInit(bool Detached) override;
  void VerifyInit(bool Detached, const void* Signature, int32_t SigSize) override;
  int32_t EstimateOutputSize(const void* InBuffer, int32_t InSize, TPublicKeyOperation Operation) override;

private:
  void InitByOID(TAlgorithmBytes OID);
  void InitByAlg(int32_t Alg);
};

}  // namespace corvane::crypto
