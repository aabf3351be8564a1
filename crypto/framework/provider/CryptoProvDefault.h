// The process-wide provider manager: every facade and key material that is given neither a
// provider nor a manager finds its provider here. The system's own providers are registered
// when the manager is first used.
#pragma once

#include "crypto/framework/provider/CryptoProvManager.h"

namespace corvane::crypto {

// Which engines serve the process: the built-in ones (the default), FIPS mode, or a custom
// arrangement left as configured.
enum TCryptoEngineType : int32_t {
  cetDefault = 0,
  cetFIPS = 1,
  cetCustom = 2,
};

class TBuiltInCryptoProviderManager : public TCustomCryptoProviderManager {
public:
  TCryptoEngineType EngineType() const noexcept { return FEngineType; }
  // cetDefault enables every registered provider and makes BuiltInCryptoProvider the
  // default; cetFIPS disables them all, as this system has no FIPS provider; cetCustom
  // changes no provider. A configuration step for a time when no searches run.
  void SetEngineType(TCryptoEngineType Value);
  // The first enabled registered provider that is a built-in provider; null when none is.
  TCustomCryptoProvider* BuiltInCryptoProvider();

  void Init() override;
  void Deinit() override;
  // Every provider under cetDefault and cetCustom; none under cetFIPS, as this system has no
  // FIPS provider.
  bool IsProviderAllowed(TCustomCryptoProvider& Prov) override;

private:
  // Registers the system's own providers; the first one registered becomes the default.
  void RegisterBuiltInCryptoProviders();

  TCryptoEngineType FEngineType = cetDefault;
};

// The process-wide manager, created (and its providers registered) by the first call, once
// also when the first calls come from several threads; it lives until the process ends.
TBuiltInCryptoProviderManager& DefaultCryptoProviderManager();

}  // namespace corvane::crypto
