// The RSA member of the public-key facade: encryption, decryption, detached signing and
// verification over RSA key material through provider contexts of ALG_PK_RSA, with the
// scheme (PKCS#1 v1.5, OAEP, PSS or the SSL3 form) and its parameters handed to the provider.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/framework/facades/PublicKeyAlgorithmCrypto.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

// The built-in engine names its types alike (CryptoProvBuiltInPKIRSA.h); write these as
// TRSAPublicKeyCryptoType::rsapktOAEP.
namespace rsapublickeycrypto {
enum TRSAPublicKeyCryptoType : uint8_t { rsapktPKCS1 = 0, rsapktOAEP = 1, rsapktPSS = 2, rsapktSSL3 = 3 };
}  // namespace rsapublickeycrypto
using rsapublickeycrypto::TRSAPublicKeyCryptoType;

class TRSAPublicKeyCrypto : public TPublicKeyAlgorithmCrypto<TRSAKeyMaterial, ALG_PK_RSA> {
public:
  // By OID ("Unsupported algorithm: %s" for one it does not know).
  TRSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                      TCustomCryptoProvider* CryptoProvider);
  TRSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider);
  // By small algorithm number ("Unsupported algorithm: %d").
  TRSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);
  TRSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProvider* CryptoProvider);
  // rsaEncryption.
  explicit TRSAPublicKeyCrypto(TCustomCryptoProvider* CryptoProvider = nullptr);
  TRSAPublicKeyCrypto(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);
  ~TRSAPublicKeyCrypto() override;

  static bool IsAlgorithmSupported(int32_t Alg);
  static bool IsAlgorithmSupported(TAlgorithmBytes OID);
  static std::string GetName() { return "RSA"; }
  static std::string GetDescription() { return "Implements base RSA encrypting and signing functionality"; }

  bool SupportsEncryption() const override { return FSupportsEncryption; }
  bool SupportsSigning() const override { return FSupportsSigning; }

  // Setters do nothing while busy, and also set the property of an open context.
  TRSAPublicKeyCryptoType CryptoType() const noexcept { return FCryptoType; }
  void SetCryptoType(TRSAPublicKeyCryptoType Value);
  bool UseAlgorithmPrefix() const noexcept { return FUseAlgorithmPrefix; }
  void SetUseAlgorithmPrefix(bool Value);
  const platform::ByteArray& HashFuncOID() const noexcept { return FHashFuncOID; }
  void SetHashFuncOID(const platform::ByteArray& Value);
  // Read from an open context when there is one.
  int32_t SaltSize();
  void SetSaltSize(int32_t Value);
  std::string StrLabel();
  void SetStrLabel(const std::string& Value);
  int32_t TrailerField();
  void SetTrailerField(int32_t Value);
  int32_t MGFAlgorithm();
  void SetMGFAlgorithm(int32_t Value);

  // The key that EncKey wraps for the key material's private key, as symmetric key material
  // for EncKeyAlgOID ("Unsupported key material" when the provider makes no cipher key).
  std::unique_ptr<TKeyMaterial> DecryptKey(const void* EncKey, int32_t EncKeySize, TAlgorithmBytes EncKeyAlgOID,
                                           TAlgorithmBytes EncKeyAlgParams) override;

protected:
  void WriteContextParams(TRDN& Params) override;
  void SignInit(bool Detached) override;
  void EncryptInit() override;
  void EncryptUpdate(const void* Buffer, int32_t Size) override;
  void EncryptFinal() override;
  void DecryptInit() override;
  void DecryptUpdate(const void* Buffer, int32_t Size) override;
  void DecryptFinal() override;
  void VerifyInit(bool Detached, const void* Signature, int32_t SigSize) override;
  int32_t EstimateOutputSize(const void* InBuffer, int32_t InSize, TPublicKeyOperation Operation) override;

private:
  void InitByOID(TAlgorithmBytes OID);
  void InitByAlg(int32_t Alg);
  void SetSupports(bool Encryption, bool Signing);
  void SetContextProp(std::string_view PropID, const platform::ByteArray& Value);
  platform::ByteArray ContextProp(std::string_view PropID) const;

  bool FSupportsEncryption = false;
  bool FSupportsSigning = false;
  TRSAPublicKeyCryptoType FCryptoType = TRSAPublicKeyCryptoType::rsapktPKCS1;
  bool FUseAlgorithmPrefix = true;
  platform::ByteArray FHashFuncOID;
  int32_t FSaltSize = 0;
  int32_t FTrailerField = 0;
  int32_t FMGFAlgorithm = 0;
  std::string FStrLabel;
};

}  // namespace corvane::crypto
