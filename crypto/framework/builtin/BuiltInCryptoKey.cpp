// Shared answers of the built-in key classes.
#include "crypto/framework/builtin/BuiltInCryptoKey.h"

namespace corvane::crypto {

// FValue is the key's own copy, so the caller may wipe or free its buffer afterwards.
void TBuiltInCryptoKey::SetValue(std::span<const uint8_t> Value) { FValue = platform::SecretCopy(Value); }

void TBuiltInCryptoKey::ChangeAlgorithm(int32_t) {
  throw ECryptoProviderError("The algorithm cannot be changed");
}

// A key class that supports preparation has to override this.
void TBuiltInCryptoKey::PrepareForEncryption(bool) {
  throw EBuiltInCryptoProviderError("Unsupported operation");
}

void TBuiltInCryptoKey::PrepareForSigning(bool) { throw EBuiltInCryptoProviderError("Unsupported operation"); }

// Throwing instead of returning false keeps "cannot compare" distinct from "not equal".
bool TBuiltInCryptoKey::Equals(TCustomCryptoKey&, bool, const TRelativeDistinguishedName*) {
  throw EBuiltInCryptoProviderError("Method not implemented");
}

}  // namespace corvane::crypto
