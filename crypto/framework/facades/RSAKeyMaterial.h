// One RSA key (public, or public and private) for the public-key facade: the numbers live in
// a provider key object of ALG_PK_RSA; this class adds the DER, PEM, PKCS#8 and XML forms, typed
// access to the numbers and to the scheme settings (PSS and OAEP parameters) that travel
// with the key, and the encoders of key blobs. RSAKeyMaterial.cpp names the files of the forms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "crypto/framework/facades/PublicKeyMaterial.h"

namespace corvane::crypto {

class TPKCS8PrivateKey;

// The built-in key names its formats alike (CryptoProvBuiltInPKIKeys.h); write these as
// TRSAKeyFormat::rsaPSS.
namespace rsakeymaterial {
enum TRSAKeyFormat : uint8_t { rsaPKCS1 = 0, rsaOAEP = 1, rsaPSS = 2, rsaX509 = 3 };
}  // namespace rsakeymaterial
using rsakeymaterial::TRSAKeyFormat;

class TRSAKeyMaterial final : public TPublicKeyMaterial {
public:
  explicit TRSAKeyMaterial(TCustomCryptoProvider* Prov = nullptr);
  TRSAKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);
  ~TRSAKeyMaterial() override;

  // Writers of the settings below do nothing while a generation runs.
  TRSAKeyFormat KeyFormat() const noexcept { return FKeyFormat; }
  void SetKeyFormat(TRSAKeyFormat Value);
  // For PEM and PKCS#8 decryption and encryption.
  const std::string& Passphrase() const noexcept { return FPassphrase; }
  void SetPassphrase(const std::string& Value);
  // SavePublic and SaveSecret write PEM text instead of DER.
  bool PEMEncode() const noexcept { return FPEMEncode; }
  void SetPEMEncode(bool Value);
  int32_t HashAlgorithm() const;
  void SetHashAlgorithm(int32_t Value);
  int32_t MGFAlgorithm() const;
  void SetMGFAlgorithm(int32_t Value);
  int32_t SaltSize() const;
  void SetSaltSize(int32_t Value);
  int32_t TrailerField() const;
  void SetTrailerField(int32_t Value);
  // One byte per character.
  std::string StrLabel() const;
  void SetStrLabel(const std::string& Value);
  // Public blobs are bare RSAPublicKey SEQUENCEs instead of SubjectPublicKeyInfo.
  bool RawPublicKey() const;
  void SetRawPublicKey(bool Value);
  platform::ByteArray PublicModulus() const;
  platform::ByteArray PublicExponent() const;
  platform::ByteArray PrivateExponent() const;

  bool Valid() const override;
  int32_t Bits() const override;
  // Source must be RSA material ("Invalid key material type").
  void Assign(const TKeyMaterial& Source) override;
  // Private keys compare whole; otherwise MGF, key format, modulus and exponent.
  bool Equals(const TKeyMaterial& Source, bool PublicOnly) const override;
  std::unique_ptr<TKeyMaterial> Clone() const override;

  using TPublicKeyMaterial::LoadPublic;
  using TPublicKeyMaterial::LoadSecret;
  using TPublicKeyMaterial::SavePublic;
  using TPublicKeyMaterial::SaveSecret;
  // A SubjectPublicKeyInfo, or a bare RSAPublicKey with RawPublicKey; DER or PEM text.
  void LoadPublic(const void* Buffer, int32_t Size) override;
  // From big-endian modulus and exponent (always through SubjectPublicKeyInfo).
  void LoadPublic(const void* Modulus, int32_t ModulusSize, const void* Exponent, int32_t ExponentSize);
  // A PKCS#1 RSAPrivateKey (or its short n, e, d form) or a PKCS#8 key (then the store
  // format, and for PSS and OAEP keys the key format and parameters, follow it); DER or PEM.
  void LoadSecret(const void* Buffer, int32_t Size) override;
  // PEMEncode writes "PUBLIC KEY" text.
  void SavePublic(void* Buffer, int32_t& Size) override;
  // PKCS#1, or PKCS#8 by the store format; PEMEncode writes "RSA PRIVATE KEY" text,
  // encrypted when Passphrase is not empty.
  void SaveSecret(void* Buffer, int32_t& Size) override;
  void ClearSecret() override;
  void ClearPublic() override;
  // The RSAKeyValue document: all eight values when it has them, else n, e and d, or the
  // public pair alone.
  void LoadFromXML(const std::string& Str) override;
  std::string SaveToXML(bool IncludePrivateKey) override;

  // Encoders of key blobs; a missing or short output buffer gives false and the size needed.
  static bool EncodePublicKey(const void* PublicModulus, int32_t PublicModulusSize, const void* PublicExponent,
                              int32_t PublicExponentSize, std::span<const uint8_t> AlgID, void* OutBuffer,
                              int32_t& OutSize, bool InnerValuesOnly);
  // SEQUENCE { 0, n, e, d }.
  static bool EncodePrivateKey(const void* PublicModulus, int32_t PublicModulusSize, const void* PublicExponent,
                               int32_t PublicExponentSize, const void* PrivateExponent, int32_t PrivateExponentSize,
                               void* OutBuffer, int32_t& OutSize);
  // The full RSAPrivateKey from n, e, d, p and q: dP, dQ and qInv are computed, and so is d
  // when DSize is 0.
  static bool EncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D, int32_t DSize,
                               const void* P, int32_t PSize, const void* Q, int32_t QSize, void* OutBuffer,
                               int32_t& OutSize);
  // The full RSAPrivateKey.
  static bool EncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D, int32_t DSize,
                               const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* DP,
                               int32_t DPSize, const void* DQ, int32_t DQSize, const void* QInv, int32_t QInvSize,
                               void* OutBuffer, int32_t& OutSize);
  static bool DecodePrivateKey(const void* Blob, int32_t BlobSize, void* N, int32_t& NSize, void* E, int32_t& ESize,
                               void* D, int32_t& DSize, void* P, int32_t& PSize, void* Q, int32_t& QSize, void* DP,
                               int32_t& DPSize, void* DQ, int32_t& DQSize, void* QInv, int32_t& QInvSize);

  // DER RSASSA-PSS-params (empty for a mask function other than MGF1); SHA-1, salt 20 and
  // trailer 1 are the defaults that stay out.
  static platform::ByteArray WritePSSParams(int32_t HashAlgorithm, int32_t SaltSize, int32_t MGFAlgorithm,
                                            int32_t TrailerField);
  // NULL, or a SEQUENCE of at most three of [0] hash, [1] MGF1 hash, [2] salt, [3] trailer 1,
  // in order. Outputs start at the defaults; on false those read so far keep their values.
  static bool ReadPSSParams(const void* InBuffer, int32_t InBufferSize, int32_t& HashAlgorithm, int32_t& SaltSize,
                            int32_t& MGF, int32_t& MGFHashAlgorithm, int32_t& TrailerField);
  // DER RSAES-OAEP-params; NULL when every field is the default.
  static platform::ByteArray WriteOAEPParams(int32_t HashAlgorithm, int32_t MGFHashAlgorithm,
                                             const std::string& StrLabel);
  static bool ReadOAEPParams(const void* InBuffer, int32_t InBufferSize, int32_t& HashAlgorithm,
                             int32_t& MGFHashAlgorithm, std::string& StrLabel);

protected:
  void InternalGenerate(int32_t Bits) override;

private:
  void ResetFormats();
  platform::ByteArray KeyProp(std::string_view PropID) const;
  void SetKeyPropUnlessBusy(std::string_view PropID, const platform::ByteArray& Value);
  platform::TSecretBytes ExportBlob(bool Secret) const;
  // RSAKeyMaterialPKCS8.cpp: the key and settings of a decoded container; a secret blob
  // wrapped in a container for the key format.
  void LoadPKCS8(const TPKCS8PrivateKey& Container);
  platform::TSecretBytes WrapAsPKCS8(std::span<const uint8_t> Blob) const;

  TRSAKeyFormat FKeyFormat = TRSAKeyFormat::rsaPKCS1;
  std::string FPassphrase;
  bool FPEMEncode = false;
};

}  // namespace corvane::crypto
