// The process-wide provider manager and its registration of the system's providers.
#include "crypto/framework/CryptoProvDefault.h"

namespace corvane::crypto {

void TBuiltInCryptoProviderManager::Init() {
  TCustomCryptoProviderManager::Init();
  RegisterBuiltInCryptoProviders();
  FEngineType = cetDefault;
}

void TBuiltInCryptoProviderManager::Deinit() { TCustomCryptoProviderManager::Deinit(); }

bool TBuiltInCryptoProviderManager::IsProviderAllowed(TCustomCryptoProvider&) { return FEngineType != cetFIPS; }

// Runs inside the manager's first creation, so it must not call DefaultCryptoProviderManager.
// No provider of the system's own is built yet: until one is, the manager serves whatever
// providers its users register.
void TBuiltInCryptoProviderManager::RegisterBuiltInCryptoProviders() {}

TBuiltInCryptoProviderManager& DefaultCryptoProviderManager() {
  static const TCryptoProviderManagerPtr<TBuiltInCryptoProviderManager> Instance =
      CreateCryptoProviderManager<TBuiltInCryptoProviderManager>();
  return *Instance;
}

}  // namespace corvane::crypto
