// The extension of the built-in provider by IDEA: its cipher class, the cipher factory that
// registers it after the built-in classes, and the provider that uses that factory (the
// default provider of the process-wide manager).
#pragma once

#include "crypto/framework/builtin/CryptoProvBuiltIn.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSymCiphers.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSymFactory.h"
#include "crypto/primitives/IDEA.h"

namespace corvane::crypto {

// IDEA by id only (no OID); 8-byte blocks, 16-byte keys.
class TBuiltInIDEASymmetricCrypto final : public TBuiltInTableCipher<TBuiltInIDEASymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInIDEASymmetricCrypto)

protected:
  // Modes other than ECB and CBC run the cipher forwards only and keep the encryption
  // subkeys for decryption.
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override;
  void EncryptBlock64(uint32_t& B0, uint32_t& B1) override;
  void DecryptBlock64(uint32_t& B0, uint32_t& B1) override { EncryptBlock64(B0, B1); }

private:
  TWiped<TIDEAExpandedKey> FKey;
};

class TBuiltInExtendedSymmetricCryptoFactory : public TBuiltInSymmetricCryptoFactory {
public:
  TBuiltInExtendedSymmetricCryptoFactory() : TBuiltInSymmetricCryptoFactory(TNoRegistration{}) {
    TBuiltInExtendedSymmetricCryptoFactory::RegisterDefaultClasses();
  }

protected:
  void RegisterDefaultClasses() override;
};

class TBuiltInExtendedCryptoProvider : public TBuiltInCryptoProvider {
public:
  static void SetAsDefault();
  // The process-wide extended provider (BuiltInExtendedCryptoProvider), whatever instance
  // this is called on.
  TCustomCryptoProvider* GetDefaultInstance() override;
  std::unique_ptr<TBuiltInSymmetricCryptoFactory> CreateSymmetricCryptoFactory() override;
};

// The process-wide extended provider, made once by the first call (also when the first calls
// come from several threads) without touching any manager; it lives until the process ends.
TBuiltInExtendedCryptoProvider* BuiltInExtendedCryptoProvider();

}  // namespace corvane::crypto
