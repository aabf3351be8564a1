// The cipher factory: provider lookup and the choice of facade class.
#include "crypto/framework/facades/SymmetricCryptoFactory.h"

#include <algorithm>

#include "crypto/framework/provider/CryptoProvDefault.h"

namespace corvane::crypto {

// Turns an algorithm id or OID plus a mode into a cipher facade object, and answers support and
// size queries for the same algorithms. A provider set on the factory wins every time; the manager
// is consulted only without one. Both creators convert the mode to the provider's code, settle on
// a provider, check support and then pick the class.
TCustomCryptoProviderManager& TSymmetricCryptoFactory::Manager() const {
  return FCryptoProviderManager != nullptr ? *FCryptoProviderManager : DefaultCryptoProviderManager();
}

std::unique_ptr<TSymmetricCrypto> TSymmetricCryptoFactory::CreateInstance(int32_t Alg, TSymmetricCryptoMode Mode) {
  const int32_t ProviderMode = ModeToProviderMode(Mode);
  TCustomCryptoProviderManager* UsedManager = nullptr;
  TCustomCryptoProvider* Provider = FCryptoProvider;
  // With the factory's own provider UsedManager stays null, so the object gets no manager;
  // otherwise it gets the manager along with the provider found.
  if (Provider == nullptr) {
    UsedManager = &Manager();
    Provider = &UsedManager->GetSuitableProvider(Alg, ProviderMode);
  }
  // Checked here so that refusal gives null; the constructor would raise instead.
  if (!Provider->IsAlgorithmSupported(Alg, ProviderMode)) return nullptr;
  // Only this class can hold a keystream skip; the base always reports 0.
  if (Alg == ALG_CIPHER_RC4) return std::make_unique<TRC4SymmetricCrypto>(Alg, Mode, UsedManager, Provider);
  return std::make_unique<TSymmetricCrypto>(Alg, Mode, UsedManager, Provider);
}

std::unique_ptr<TSymmetricCrypto> TSymmetricCryptoFactory::CreateInstance(TAlgorithmBytes OID,
                                                                          TSymmetricCryptoMode Mode) {
  const int32_t ProviderMode = ModeToProviderMode(Mode);
  TCustomCryptoProvider& Provider =
      FCryptoProvider != nullptr ? *FCryptoProvider : Manager().GetSuitableProvider(OID, {}, ProviderMode);
  if (!Provider.IsAlgorithmSupported(OID, {}, ProviderMode)) return nullptr;
  const platform::ByteArray RC4 = AlgorithmIdToOID(ALG_CIPHER_RC4);
  // The OID is compared byte for byte, length included. Provider served only for the check above:
  // the object receives FCryptoProvider, which may be null.
  if (std::ranges::equal(OID, RC4)) return std::make_unique<TRC4SymmetricCrypto>(OID, Mode, FCryptoProvider);
  return std::make_unique<TSymmetricCrypto>(OID, Mode, FCryptoProvider);
}

bool TSymmetricCryptoFactory::IsAlgorithmSupported(int32_t Alg) {
  // Asks about the default mode only, so true does not promise that CreateInstance succeeds for,
  // say, cmGCM.
  return FCryptoProvider != nullptr ? FCryptoProvider->IsAlgorithmSupported(Alg, SYM_MODE_DEFAULT)
                                    : Manager().IsAlgorithmSupported(Alg, SYM_MODE_DEFAULT);
}

bool TSymmetricCryptoFactory::IsAlgorithmSupported(TAlgorithmBytes OID) {
  return FCryptoProvider != nullptr ? FCryptoProvider->IsAlgorithmSupported(OID, {}, SYM_MODE_DEFAULT)
                                    : Manager().IsAlgorithmSupported(OID, {}, SYM_MODE_DEFAULT);
}

bool TSymmetricCryptoFactory::GetDefaultKeyAndBlockLengths(int32_t Alg, int32_t& KeyLen, int32_t& BlockLen) {
  // The result is constant, so callers must look at the lengths: 0 means the provider gave no
  // answer.
  TSymmetricCrypto::GetDefaultKeyAndBlockLengths(Alg, KeyLen, BlockLen, FCryptoProviderManager, FCryptoProvider);
  return true;
}

bool TSymmetricCryptoFactory::GetDefaultKeyAndBlockLengths(TAlgorithmBytes OID, int32_t& KeyLen, int32_t& BlockLen) {
  TSymmetricCrypto::GetDefaultKeyAndBlockLengths(OID, KeyLen, BlockLen, FCryptoProviderManager, FCryptoProvider);
  return true;
}

}  // namespace corvane::crypto
