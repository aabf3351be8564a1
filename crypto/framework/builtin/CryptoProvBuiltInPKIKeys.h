// The built-in provider's RSA and DSA keys: the numbers of one key pair (or its public half)
// as big-endian byte strings, the encoded key blobs, and the settings the public-key engines
// read from them through key properties (scheme, hash, MGF, salt and label for RSA; hash and
// validation strictness for DSA). Secret values live in the secret container.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/framework/builtin/BuiltInCryptoKey.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

enum TBuiltInRSACryptoKeyFormat : uint8_t { rsaPKCS1 = 0, rsaOAEP = 1, rsaPSS = 2 };

// What the RSA and DSA keys share: the public and secret flags, the encoded private key (a
// PKCS#1 RSAPrivateKey, or SEQUENCE { 0, p, q, g, y, x }) that is exported as it stands, and
// the answers of a key that lives in memory.
class TBuiltInAsymmetricKey : public TBuiltInCryptoKey {
public:
  using TBuiltInCryptoKey::TBuiltInCryptoKey;

  bool IsPublic() const override { return FPublicKey; }
  bool IsSecret() const override { return FSecretKey; }
  bool IsExportable() const override { return true; }
  bool IsPersistent() const override { return false; }
  TCustomCryptoKeyStorage* KeyStorage() const override { return nullptr; }
  void ClearPublic() override { Reset(); }
  // The private key blob. Size 0 asks for the size; a smaller non-zero Size raises
  // "Buffer too small".
  void ExportSecret(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) override;

protected:
  bool FPublicKey = false;
  bool FSecretKey = false;
  platform::TSecretBytes FKeyBlob;
};

class TBuiltInRSACryptoKey : public TBuiltInAsymmetricKey {
public:
  explicit TBuiltInRSACryptoKey(TCustomCryptoProvider* CryptoProvider);
  ~TBuiltInRSACryptoKey() override;

  // A public key is valid as it is; a private one when its blob passes RSAValidatePrivateKey.
  bool IsValid() override;
  int32_t Bits() const override { return 8 * static_cast<int32_t>(FM.size()); }
  int32_t Algorithm() const override { return ALG_PK_RSA; }

  // Back to an empty key with the default settings; the raw flag and passphrase stay.
  void Reset() override;
  // Raises "Public key is too long" above the provider's MaxPublicKeySize.
  void Generate(int32_t Bits, const TRelativeDistinguishedName* Params, const TProgressFunc& ProgressFunc,
                void* ProgressData) override;
  // A SubjectPublicKeyInfo, or with the "rsa-raw-key" flag a bare RSAPublicKey.
  void ImportPublic(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) override;
  // A PKCS#1 RSAPrivateKey.
  void ImportSecret(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) override;
  // Size 0 asks for the size; a smaller non-zero Size raises "Buffer too small".
  void ExportPublic(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) override;
  TCustomCryptoKey* Clone(const TRelativeDistinguishedName* Params) override;
  TCustomCryptoKey* ClonePublic(const TRelativeDistinguishedName* Params) override;
  void ClearSecret() override;
  platform::ByteArray GetKeyProp(std::string_view PropID, const platform::ByteArray& Default) override;
  void SetKeyProp(std::string_view PropID, const platform::ByteArray& Value) override;
  // Same algorithm, MGF and key format, and equal n, e and d (the private parts take part).
  bool Equals(TCustomCryptoKey& Source, bool PublicOnly, const TRelativeDistinguishedName* Params) override;

  TBuiltInRSACryptoKeyFormat KeyFormat() const noexcept { return FKeyFormat; }

private:
  // Copies everything Clone copies; Secret decides whether d and the private blob come along.
  TBuiltInRSACryptoKey* CopyKey(bool Secret) const;
  // The public blob from n and e in the form Raw names; false when encoding fails.
  bool EncodePublicBlob(bool Raw);

  platform::ByteArray FPublicKeyBlob;
  platform::ByteArray FM;
  platform::ByteArray FE;
  platform::TSecretBytes FD;
  std::string FPassphrase;
  bool FPEMEncode = false;
  platform::ByteArray FStrLabel;
  int32_t FSaltSize = 20;
  int32_t FHashAlgorithm = ALG_HASH_SHA1;
  int32_t FMGFAlgorithm = ALG_MGF1;
  int32_t FTrailerField = 1;
  TBuiltInRSACryptoKeyFormat FKeyFormat = rsaPKCS1;
  bool FRawPublicKey = false;
};

class TBuiltInDSACryptoKey : public TBuiltInAsymmetricKey {
public:
  explicit TBuiltInDSACryptoKey(TCustomCryptoProvider* CryptoProvider);

  // DSAValidateKey, with x when secret and the "dsa-strict" flag.
  bool IsValid() override;
  int32_t Bits() const override { return 8 * static_cast<int32_t>(FP.size()); }
  int32_t Algorithm() const override { return ALG_PK_DSA; }

  void Reset() override;
  // Q's bit length: Params' "dsa-qbits", else the hash setting's, else by Bits. Settings stay.
  void Generate(int32_t Bits, const TRelativeDistinguishedName* Params, const TProgressFunc& ProgressFunc,
                void* ProgressData) override;
  // One DER INTEGER: y (p, q and g come through properties). Nothing else changes.
  void ImportPublic(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) override;
  // SEQUENCE { 0, p, q, g, y, x } or a PrivateKeyInfo naming id-dsa. Settings stay.
  void ImportSecret(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) override;
  void ExportPublic(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) override;
  TCustomCryptoKey* Clone(const TRelativeDistinguishedName* Params) override;
  TCustomCryptoKey* ClonePublic(const TRelativeDistinguishedName* Params) override;
  void ClearSecret() override;
  // Reading "hash-algorithm" while none is set chooses one from Q's length and keeps it.
  platform::ByteArray GetKeyProp(std::string_view PropID, const platform::ByteArray& Default) override;
  void SetKeyProp(std::string_view PropID, const platform::ByteArray& Value) override;
  // Equal p, q, g, x and y (the private parts take part).
  bool Equals(TCustomCryptoKey& Source, bool PublicOnly, const TRelativeDistinguishedName* Params) override;

private:
  void UpdateFlags();

  platform::ByteArray FP;
  platform::ByteArray FQ;
  platform::ByteArray FG;
  platform::ByteArray FY;
  platform::TSecretBytes FX;
  bool FStrictKeyValidation = false;
  int32_t FHashAlgorithm = 0;  // 0: not chosen
};

}  // namespace corvane::crypto
