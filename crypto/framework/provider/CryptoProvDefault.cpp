// The process-wide provider manager and its registration of the system's providers.
#include "crypto/framework/provider/CryptoProvDefault.h"

#include "crypto/framework/builtin/CryptoProvBuiltInEx.h"

namespace corvane::crypto {

void TBuiltInCryptoProviderManager::Init() {
  TCustomCryptoProviderManager::Init();
  RegisterBuiltInCryptoProviders();
  FEngineType = cetDefault;
}

void TBuiltInCryptoProviderManager::Deinit() { TCustomCryptoProviderManager::Deinit(); }

bool TBuiltInCryptoProviderManager::IsProviderAllowed(TCustomCryptoProvider&) { return FEngineType != cetFIPS; }

// Runs inside the manager's first creation, so it must not call DefaultCryptoProviderManager:
// the extended provider's shared instance is made without the manager. Being the first one
// registered, it becomes the default.
void TBuiltInCryptoProviderManager::RegisterBuiltInCryptoProviders() {
  RegisterCryptoProvider(*BuiltInExtendedCryptoProvider());
}

TCustomCryptoProvider* TBuiltInCryptoProviderManager::BuiltInCryptoProvider() {
  platform::TReadLock Guard(FLock);
  for (TCustomCryptoProvider* Provider : FProviders)
    if (Provider->Enabled() && dynamic_cast<TBuiltInCryptoProvider*>(Provider) != nullptr) return Provider;
  return nullptr;
}

void TBuiltInCryptoProviderManager::SetEngineType(TCryptoEngineType Value) {
  if (Value == FEngineType) return;
  if (Value != cetCustom) {
    platform::TWriteLock Guard(FLock);
    for (TCustomCryptoProvider* Provider : FProviders) Provider->SetEnabled(Value == cetDefault);
    if (Value == cetDefault)
      if (TCustomCryptoProvider* BuiltIn = BuiltInCryptoProvider()) SetDefaultCryptoProvider(*BuiltIn);
  }
  FEngineType = Value;
}

TBuiltInCryptoProviderManager& DefaultCryptoProviderManager() {
  static const TCryptoProviderManagerPtr<TBuiltInCryptoProviderManager> Instance =
      CreateCryptoProviderManager<TBuiltInCryptoProviderManager>();
  return *Instance;
}

}  // namespace corvane::crypto
