// IDEA as a built-in cipher class, the extended cipher factory and the extended provider.
#include "crypto/framework/builtin/CryptoProvBuiltInEx.h"

#include "crypto/framework/provider/CryptoProvManager.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

namespace {
constexpr TCipherRow IDEARows[] = {{ALG_CIPHER_IDEA, 16, nullptr, 0, 16}};
}  // namespace

const TCipherClassInfo TBuiltInIDEASymmetricCrypto::Info{IDEARows, ALG_CIPHER_IDEA, 8, false, 8, 16, 16, 1,
                                                         8,        {16, 8},         {16, 8}};

void TBuiltInIDEASymmetricCrypto::ExpandKeyForEncryption() {
  IDEAExpandKey(std::span<const uint8_t>(KeyValue()).first<16>(), FKey.Value);
}

// Only reached for ECB and CBC: the other modes expand for encryption in both directions.
void TBuiltInIDEASymmetricCrypto::ExpandKeyForDecryption() {
  TWiped<TIDEAExpandedKey> Encryption;
  IDEAExpandKey(std::span<const uint8_t>(KeyValue()).first<16>(), Encryption.Value);
  IDEAInvertKey(Encryption.Value, FKey.Value);
}

void TBuiltInIDEASymmetricCrypto::EncryptBlock64(uint32_t& B0, uint32_t& B1) { IDEAProcessBlock(B0, B1, FKey.Value); }

void TBuiltInExtendedSymmetricCryptoFactory::RegisterDefaultClasses() {
  TBuiltInSymmetricCryptoFactory::RegisterDefaultClasses();
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInIDEASymmetricCrypto>());
}

void TBuiltInExtendedCryptoProvider::SetAsDefault() {
  SetDefaultProviderClass(CryptoProviderClassOf<TBuiltInExtendedCryptoProvider>());
}

TCustomCryptoProvider* TBuiltInExtendedCryptoProvider::GetDefaultInstance() { return BuiltInExtendedCryptoProvider(); }

std::unique_ptr<TBuiltInSymmetricCryptoFactory> TBuiltInExtendedCryptoProvider::CreateSymmetricCryptoFactory() {
  return std::make_unique<TBuiltInExtendedSymmetricCryptoFactory>();
}

// Immortal on purpose: facades in other static objects may still release into it at exit.
TBuiltInExtendedCryptoProvider* BuiltInExtendedCryptoProvider() {
  static TBuiltInExtendedCryptoProvider* const Instance =
      CreateCryptoProvider<TBuiltInExtendedCryptoProvider>().release();
  return Instance;
}

}  // namespace corvane::crypto
