// Symmetric key material: the key and IV of a cipher facade (SymmetricCrypto.h), held in a
// provider key object made for the generic symmetric algorithm, with random generation and
// the stored form (the provider's secret-key export: id, key, IV and a SHA-256 check value).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "crypto/framework/provider/CryptoProvManager.h"
#include "crypto/framework/facades/KeyMaterial.h"
#include "platform/Streams.h"

namespace corvane::crypto {

class TSymmetricKeyMaterial : public TKeyMaterial {
 public:
  // A new key object for ALG_CIPHER_GENERIC on Prov, or else on the provider that the
  // manager (Manager, else the process-wide one) finds for that id.
  explicit TSymmetricKeyMaterial(TCustomCryptoProvider* Prov = nullptr);
  TSymmetricKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);
  // Adopts Key: it is released through its own provider with this object. Prov null means
  // the key's provider.
  explicit TSymmetricKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProvider* Prov = nullptr);
  TSymmetricKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);
  ~TSymmetricKeyMaterial() override;

  // The provider key object (the base's Key() is hidden by the key bytes below).
  TCustomCryptoKey* ProviderKey() const noexcept { return FKey; }
  TCustomCryptoProvider* CryptoProvider() const noexcept { return FProvider; }
  TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FProviderManager; }

  platform::TSecretBytes Key() const { return FKey->Value(); }
  void SetKey(std::span<const uint8_t> Value) { FKey->SetValue(Value); }
  platform::ByteArray IV() const { return FKey->IV(); }
  void SetIV(std::span<const uint8_t> Value) { FKey->SetIV(Value); }
  // The key object's algorithm; writing rebinds the key object (its ChangeAlgorithm).
  void SetAlgorithm(int32_t Value) { FKey->ChangeAlgorithm(Value); }

  // True even for an empty key: the provider judges a key when a cipher is keyed with it.
  bool Valid() const override { return true; }
  int32_t Bits() const override { return FKey->Bits(); }
  // A random key of Bits bits (the key object's generation).
  void Generate(int32_t Bits) override;
  // A random IV of Bits / 8 bytes; Bits must be a non-negative multiple of 8.
  void GenerateIV(int32_t Bits);
  // Key := Bits/8 (rounded up) bytes of PBKDF2-HMAC-SHA1 over the UTF-8 password; the salt is
  // empty, the UTF-8 text or the bytes given; 2048 iterations unless given.
  void DeriveKey(int32_t Bits, const std::string& Password);
  void DeriveKey(int32_t Bits, const std::string& Password, const std::string& Salt);
  void DeriveKey(int32_t Bits, const std::string& Password, const platform::ByteArray& Salt);
  void DeriveKey(int32_t Bits, const std::string& Password, const platform::ByteArray& Salt, int32_t Iterations);

  // The stored form. Save with Size 0 only reports the size; a short non-zero Size raises
  // the provider's "Buffer too small". Load raises the provider's "Invalid key material"
  // for a form that fails its checks.
  void Save(void* Buffer, int32_t& Size);
  void Load(const void* Buffer, int32_t Size);
  void Save(platform::TStream& Stream) override;
  // Reads exactly one stored form from the stream's position; Count bounds the bytes
  // available (0: the rest of the stream).
  void Load(platform::TStream& Stream, int32_t Count) override;

 private:
  void CreateProviderKey(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);

  TCustomCryptoProvider* FProvider = nullptr;
  TCustomCryptoProviderManager* FProviderManager = nullptr;
};

}  // namespace corvane::crypto
