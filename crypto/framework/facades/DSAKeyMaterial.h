// One DSA key (domain values P, Q, G, public Y and, for a private key, X) for the public-key
// facade: the values live in a provider key object of ALG_PK_DSA; this class adds
// generation with a chosen Q size, the DER, PEM and PKCS#8 encodings, direct access to the
// five values and the choice between the ordinary and the strict key check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "crypto/framework/facades/PublicKeyMaterial.h"

namespace corvane::crypto {

enum TDSAKeyFormat : uint8_t { dsaFIPS = 0, dsaX509 = 1 };

class TDSAKeyMaterial final : public TPublicKeyMaterial {
public:
  explicit TDSAKeyMaterial(TCustomCryptoProvider* Prov = nullptr);
  TDSAKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);
  ~TDSAKeyMaterial() override;

  TDSAKeyFormat KeyFormat() const noexcept { return FKeyFormat; }
  int32_t QBits() const;
  // HashAlgorithm and the five values are written also while a generation runs.
  int32_t HashAlgorithm() const;
  void SetHashAlgorithm(int32_t Value);
  // For PEM and PKCS#8 decryption and encryption.
  const std::string& Passphrase() const noexcept { return FPassphrase; }
  void SetPassphrase(const std::string& Value);
  // SaveSecret writes PEM text instead of DER.
  bool PEMEncode() const noexcept { return FPEMEncode; }
  void SetPEMEncode(bool Value);
  bool StrictKeyValidation() const;
  void SetStrictKeyValidation(bool Value);
  platform::ByteArray P() const;
  void SetP(const platform::ByteArray& Value);
  platform::ByteArray Q() const;
  void SetQ(const platform::ByteArray& Value);
  platform::ByteArray G() const;
  void SetG(const platform::ByteArray& Value);
  platform::ByteArray Y() const;
  void SetY(const platform::ByteArray& Value);
  platform::ByteArray X() const;
  void SetX(const platform::ByteArray& Value);

  bool Valid() const override;
  int32_t Bits() const override;
  void Generate(int32_t Bits) override;
  // QBits 0: by the hash setting, else by PBits. Nothing while busy.
  void Generate(int32_t PBits, int32_t QBits);
  // Returns without starting anything while a generation runs.
  void BeginGenerate(int32_t PBits, int32_t QBits);
  using TPublicKeyMaterial::BeginGenerate;
  void Assign(const TKeyMaterial& Source) override;
  // Private keys compare whole; otherwise P, Q, G and Y.
  bool Equals(const TKeyMaterial& Source, bool PublicOnly) const override;
  std::unique_ptr<TKeyMaterial> Clone() const override;

  using TPublicKeyMaterial::LoadPublic;
  using TPublicKeyMaterial::LoadSecret;
  using TPublicKeyMaterial::SavePublic;
  using TPublicKeyMaterial::SaveSecret;
  // One DER INTEGER holding Y; P, Q and G stay as they are.
  void LoadPublic(const void* Buffer, int32_t Size) override;
  // SEQUENCE { 0, p, q, g, y, x } or what the key object also takes (an unencrypted PKCS#8
  // key), as DER or PEM text.
  void LoadSecret(const void* Buffer, int32_t Size) override;
  // One DER INTEGER of Y, a zero byte put in front when its top bit is set.
  void SavePublic(void* Buffer, int32_t& Size) override;
  // The key object's blob, or with store format PKCS#8 a PrivateKeyInfo holding x (encrypted
  // under a non-empty Passphrase); PEMEncode wraps it as "DSA PRIVATE KEY".
  void SaveSecret(void* Buffer, int32_t& Size) override;
  void ClearSecret() override;
  void ClearPublic() override;
  // The DSAKeyValue document (P, Q, G, Y and, for a private key, X).
  void LoadFromXML(const std::string& Str) override;
  std::string SaveToXML(bool IncludePrivateKey) override;
  // Sets P, Q, G and Y and empties X.
  void ImportPublicKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G, int32_t GSize,
                       const void* Y, int32_t YSize);
  // PSize 0 asks for all four sizes; a short size raises "Output buffer is too small".
  void ExportPublicKey(void* P, int32_t& PSize, void* Q, int32_t& QSize, void* G, int32_t& GSize, void* Y,
                       int32_t& YSize);

  static bool EncodePrivateKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G, int32_t GSize,
                               const void* Y, int32_t YSize, const void* X, int32_t XSize, void* OutBuffer,
                               int32_t& OutSize);
  static bool DecodePrivateKey(const void* Blob, int32_t BlobSize, void* P, int32_t& PSize, void* Q, int32_t& QSize,
                               void* G, int32_t& GSize, void* Y, int32_t& YSize, void* X, int32_t& XSize);

protected:
  void InternalGenerate(int32_t Bits) override;
  void InternalGenerateEx(int32_t PBits, int32_t QBits);
  void RunGeneration(int32_t Bits, int32_t QBits) override;

private:
  platform::ByteArray KeyProp(std::string_view PropID) const;

  TDSAKeyFormat FKeyFormat = dsaFIPS;
  std::string FPassphrase;
  bool FPEMEncode = false;
};

}  // namespace corvane::crypto
