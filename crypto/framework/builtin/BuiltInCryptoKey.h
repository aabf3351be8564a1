// The common base of the built-in provider's key classes (symmetric, MAC, RSA, DSA): the
// cipher mode, IV and raw value that they share, and the answers most of them keep. Also
// the exception of the built-in provider, its keys, contexts and engines.
#pragma once

#include <cstdint>

#include "crypto/framework/provider/CryptoProv.h"

namespace corvane::crypto {

CORVANE_DECLARE_EXCEPTION(EBuiltInCryptoProviderError, ECryptoProviderError);

class TBuiltInCryptoKey : public TCustomCryptoKey {
public:
  using TCustomCryptoKey::TCustomCryptoKey;

  // A provider mode code (SYM_MODE_*), kept as given: the context interprets it.
  int32_t Mode() const override { return FMode; }
  void SetMode(int32_t Value) override { FMode = Value; }
  platform::ByteArray IV() const override { return FIV; }
  void SetIV(std::span<const uint8_t> Value) override { FIV.assign(Value.begin(), Value.end()); }
  platform::TSecretBytes Value() const override { return FValue; }
  void SetValue(std::span<const uint8_t> Value) override;

  void Reset() override {}
  // Raises ECryptoProviderError "The algorithm cannot be changed".
  void ChangeAlgorithm(int32_t Algorithm) override;
  // Both raise "Unsupported operation".
  void PrepareForEncryption(bool MultiUse) override;
  void PrepareForSigning(bool MultiUse) override;
  void CancelPreparation() override {}
  bool AsyncOperationFinished() override { return false; }
  // Raises "Method not implemented".
  bool Equals(TCustomCryptoKey& Key, bool PublicOnly, const TRelativeDistinguishedName* Params) override;
  void Persistentiate() override {}

protected:
  int32_t FMode = SYM_MODE_DEFAULT;
  platform::ByteArray FIV;
  platform::TSecretBytes FValue;
};

}  // namespace corvane::crypto
