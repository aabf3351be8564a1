// The built-in RSA engine: encrypts, decrypts, signs and verifies with a built-in RSA key
// under PKCS#1 v1.5 (with or without a DigestInfo, or over a bare SSL3-style digest), OAEP or
// PSS, digesting the data itself unless the input is already the hash.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKI.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

enum TBuiltInRSAPublicKeyCryptoType : uint8_t {
  rsapktPKCS1 = 0,
  rsapktOAEP = 1,  // encryption only
  rsapktPSS = 2,   // signatures only
  rsapktSSL3 = 3,  // PKCS#1 v1.5 over the digest as given, never a DigestInfo
};

class TBuiltInRSAPublicKeyCrypto : public TBuiltInPublicKeyCrypto {
public:
  // The engine for rsaEncryption, as a context creates it.
  TBuiltInRSAPublicKeyCrypto();
  // By algorithm OID (content octets); raises "Unsupported algorithm (%s)" for an unknown one.
  explicit TBuiltInRSAPublicKeyCrypto(std::span<const uint8_t> OID);
  // By small algorithm number (ALG_SIG_*); raises "Unsupported algorithm (%d)".
  explicit TBuiltInRSAPublicKeyCrypto(int32_t Alg);
  ~TBuiltInRSAPublicKeyCrypto() override;

  static bool IsAlgorithmSupported(int32_t Alg);
  static bool IsAlgorithmSupported(std::span<const uint8_t> OID);
  static std::string GetName() { return "RSA"; }
  static std::string GetDescription() { return "Implements base RSA encrypting and signing functionality"; }

  bool SupportsEncryption() const override { return FSupportsEncryption; }
  bool SupportsSigning() const override { return FSupportsSigning; }
  // Only an RSA key ("Bad key material" otherwise).
  void SetKeyMaterial(TCustomCryptoKey* Value) override;
  // Back to PKCS#1 with a DigestInfo and no PSS overrides; the OID and hash stay.
  void Reset() override;

  TBuiltInRSAPublicKeyCryptoType CryptoType() const noexcept { return FCryptoType; }
  // Also sets the supported directions and the engine's OID.
  void SetCryptoType(TBuiltInRSAPublicKeyCryptoType Value);
  bool UseAlgorithmPrefix() const noexcept { return FUseAlgorithmPrefix; }
  void SetUseAlgorithmPrefix(bool Value) noexcept { FUseAlgorithmPrefix = Value; }
  const platform::ByteArray& HashFuncOID() const noexcept { return FHashFuncOID; }
  void SetHashFuncOID(const platform::ByteArray& Value) { FHashFuncOID = Value; }
  // ALG_UNKNOWN: not set.
  int32_t HashAlgorithm() const noexcept { return FHashAlgorithm; }
  void SetHashAlgorithm(int32_t Value) noexcept { FHashAlgorithm = Value; }
  // 0: take it from the key.
  int32_t SaltSize() const noexcept { return FSaltSize; }
  void SetSaltSize(int32_t Value) noexcept { FSaltSize = Value; }
  int32_t MGFAlgorithm() const noexcept { return FMGFAlgorithm; }
  void SetMGFAlgorithm(int32_t Value) noexcept { FMGFAlgorithm = Value; }
  int32_t TrailerField() const noexcept { return FTrailerField; }
  void SetTrailerField(int32_t Value) noexcept { FTrailerField = Value; }
  const platform::ByteArray& OID() const noexcept { return FOID; }

  void SignInit(bool Detached) override;
  void SignUpdate(const void* Buffer, int32_t Size) override;
  void SignFinal(void* Buffer, int32_t& Size) override;
  void EncryptInit() override;
  void EncryptUpdate(const void* Buffer, int32_t Size) override;
  void EncryptFinal() override;
  void DecryptInit() override;
  void DecryptUpdate(const void* Buffer, int32_t Size) override;
  void DecryptFinal() override;
  // Every refusal of a PKCS#1 signature's bytes raises ECryptoProviderInvalidSignatureError:
  // "Invalid signature" when the public key cannot open it, "Bad signature formatting" when
  // the recovered data is not a DER DigestInfo, "Hash algorithm mismatch (%d)" when it names
  // another hash than the one set, "Unsupported algorithm (%d)" for a hash that cannot be
  // computed here.
  void VerifyInit(bool Detached, const void* Signature, int32_t SigSize) override;
  void VerifyUpdate(const void* Buffer, int32_t Size) override;
  int32_t VerifyFinal() override;
  using TBuiltInPublicKeyCrypto::EstimateOutputSize;
  int64_t EstimateOutputSize(const void* InBuffer, int64_t InSize, TBuiltInPublicKeyOperation Operation) override;

private:
  struct TPSSParameters {
    int32_t Hash, Salt;
  };

  void CheckSigning() const;
  void CheckEncryption() const;
  // The key's "key-format", checked against what the scheme accepts.
  void CheckKeyFormat() const;
  platform::ByteArray KeyProp(std::string_view PropID, const platform::ByteArray& Default = {}) const;
  platform::TSecretBytes SecretBlob() const;
  int32_t HashSelection() const;
  platform::ByteArray HashOID() const;
  // The hash and salt of PSS; raises for a trailer other than 1 or a mask function other
  // than MGF1. When the key gives no MGF or trailer, Defaults says whether MGF1 and 1 apply.
  TPSSParameters PSSParameters(bool Defaults) const;
  void RecoverDigestInfo(const platform::ByteArray& Data);

  platform::ByteArray FOID;
  bool FSupportsEncryption = true;
  bool FSupportsSigning = true;
  TBuiltInRSAPublicKeyCryptoType FCryptoType = rsapktPKCS1;
  bool FUseAlgorithmPrefix = true;
  platform::ByteArray FSignature;
  platform::ByteArray FHashFuncOID;
  int32_t FHashAlgorithm = ALG_UNKNOWN;
  int32_t FMGFAlgorithm = 0;
  int32_t FSaltSize = 0;
  int32_t FTrailerField = 0;
};

}  // namespace corvane::crypto
