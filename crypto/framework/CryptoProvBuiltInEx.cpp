// IDEA as a built-in cipher class, and the extended cipher factory.
#include "crypto/framework/CryptoProvBuiltInEx.h"

#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

namespace {
constexpr TCipherRow IDEARows[] = {{ALG_CIPHER_IDEA, 16, nullptr, 0, 16}};
}  // namespace

const TCipherClassInfo TBuiltInIDEASymmetricCrypto::Info{IDEARows, ALG_CIPHER_IDEA, 8, false, 8, 16, 16, 1,
                                                         8,        {16, 8},         {16, 8}};

void TBuiltInIDEASymmetricCrypto::ExpandKeyForEncryption() { IDEAExpandKey(KeyValue().Bytes().first<16>(), FKey.Value); }

// Only reached for ECB and CBC: the other modes expand for encryption in both directions.
void TBuiltInIDEASymmetricCrypto::ExpandKeyForDecryption() {
  TWiped<TIDEAExpandedKey> Encryption;
  IDEAExpandKey(KeyValue().Bytes().first<16>(), Encryption.Value);
  IDEAInvertKey(Encryption.Value, FKey.Value);
}

void TBuiltInIDEASymmetricCrypto::EncryptBlock64(uint32_t& B0, uint32_t& B1) { IDEAProcessBlock(B0, B1, FKey.Value); }

void TBuiltInExtendedSymmetricCryptoFactory::RegisterDefaultClasses() {
  TBuiltInSymmetricCryptoFactory::RegisterDefaultClasses();
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInIDEASymmetricCrypto>());
}

}  // namespace corvane::crypto
