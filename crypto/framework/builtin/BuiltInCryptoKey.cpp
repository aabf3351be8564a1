// Shared answers of the built-in key classes.
#include "crypto/framework/builtin/BuiltInCryptoKey.h"

namespace corvane::crypto {

TBuiltInCryptoKey::~TBuiltInCryptoKey() { platform::SecureZero(FValue); }

void TBuiltInCryptoKey::SetValue(std::span<const uint8_t> Value) {
  platform::SecureZero(FValue);
  FValue.assign(Value.begin(), Value.end());
}

void TBuiltInCryptoKey::ChangeAlgorithm(int32_t) {
  throw ECryptoProviderError("The algorithm cannot be changed");
}

void TBuiltInCryptoKey::PrepareForEncryption(bool) {
  throw EBuiltInCryptoProviderError("Unsupported operation");
}

void TBuiltInCryptoKey::PrepareForSigning(bool) { throw EBuiltInCryptoProviderError("Unsupported operation"); }

bool TBuiltInCryptoKey::Equals(TCustomCryptoKey&, bool, const TRelativeDistinguishedName*) {
  throw EBuiltInCryptoProviderError("Method not implemented");
}

}  // namespace corvane::crypto
