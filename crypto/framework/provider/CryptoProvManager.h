// The provider manager: an ordered list of crypto providers with one default, answering
// which provider shall carry out an operation for an algorithm. It does not own the
// providers; whoever destroys a registered provider unregisters it first.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "crypto/framework/provider/CryptoProv.h"
#include "platform/SharedResource.h"

namespace corvane::crypto {

// A provider class as a value: whether a provider is of the class (or derived from it), and
// how to make an instance with no owner.
struct TCryptoProviderClass {
  std::function<bool(const TCustomCryptoProvider&)> IsInstance;
  std::function<TCryptoProviderPtr<TCustomCryptoProvider>()> Create;
};

template <class T>
TCryptoProviderClass CryptoProviderClassOf() {
  return {[](const TCustomCryptoProvider& Provider) {
            if constexpr (std::is_base_of_v<T, TCustomCryptoProvider>)
              return true;
            else
              return dynamic_cast<const T*>(&Provider) != nullptr;
          },
          []() -> TCryptoProviderPtr<TCustomCryptoProvider> {
            if constexpr (std::is_abstract_v<T>)
              throw ECryptoProviderError("Failed to instantiate the type");
            else
              return CreateCryptoProvider<T>();
          }};
}

class TCustomCryptoProviderManager {
public:
  using TRDN = TRelativeDistinguishedName;

  TCustomCryptoProviderManager() = default;
  virtual ~TCustomCryptoProviderManager() = default;
  TCustomCryptoProviderManager(const TCustomCryptoProviderManager&) = delete;
  TCustomCryptoProviderManager& operator=(const TCustomCryptoProviderManager&) = delete;

  int32_t Count();
  TCustomCryptoProvider& CryptoProviders(int32_t Index) { return GetCryptoProvider(Index); }
  TCustomCryptoProvider& GetCryptoProvider(int32_t Index);
  // Null until the first registration or SetDefaultCryptoProvider.
  TCustomCryptoProvider* DefaultCryptoProvider();

  // Appends Prov (also when already listed) and makes it the default when there is none;
  // returns the new entry's index.
  int32_t RegisterCryptoProvider(TCustomCryptoProvider& Prov);
  // Removes Prov's first entry; an unlisted Prov is ignored. The default cannot be removed.
  void UnregisterCryptoProvider(TCustomCryptoProvider& Prov);
  void UnregisterCryptoProvider(int32_t Index);
  // Registers Prov when it is not listed, then makes it the default.
  void SetDefaultCryptoProvider(TCustomCryptoProvider& Prov);
  void SetDefaultCryptoProvider(int32_t Index);
  // Keeps a default of that class; else the first listed provider of it becomes the default;
  // else the class's shared instance is registered and becomes the default.
  void SetDefaultCryptoProviderType(const TCryptoProviderClass& Value);

  // The default provider when it supports the operation (enabled or not), else the first
  // enabled provider in registration order that does; raises ECryptoProviderManagerError
  // "Unsupported cryptographic operation..." when none does.
  TCustomCryptoProvider& GetSuitableProvider(int32_t Operation, int32_t Algorithm, int32_t Mode,
                                             TCustomCryptoKey* Key, const TRDN* Params);
  TCustomCryptoProvider& GetSuitableProvider(int32_t Operation, TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                             int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params);
  // The same choice by algorithm support alone (the error names operation 0).
  TCustomCryptoProvider& GetSuitableProvider(int32_t Algorithm, int32_t Mode);
  TCustomCryptoProvider& GetSuitableProvider(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode);

  // Whether an enabled listed provider supports it (the default is asked only as an entry).
  bool IsOperationSupported(int32_t Operation, int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                            const TRDN* Params);
  bool IsOperationSupported(int32_t Operation, TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                            TCustomCryptoKey* Key, const TRDN* Params);
  bool IsAlgorithmSupported(int32_t Algorithm, int32_t Mode);
  bool IsAlgorithmSupported(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode);
  // The answer of the first enabled provider that supports the algorithm in that mode;
  // empty when none does.
  platform::ByteArray GetAlgorithmProperty(int32_t Algorithm, int32_t Mode, std::string_view PropID);
  platform::ByteArray GetAlgorithmProperty(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                           std::string_view PropID);
  // The answer of the first enabled provider that supports the algorithm in mode 0; 0 when none does.
  int32_t GetAlgorithmClass(int32_t Algorithm);
  int32_t GetAlgorithmClass(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams);

  // Whether a facade may use Prov when its key already names a provider; the base allows all.
  virtual bool IsProviderAllowed(TCustomCryptoProvider& Prov);

  // Hooks at the end of construction and at the start of destruction; empty here.
  virtual void Init() {}
  virtual void Deinit() {}

protected:
  // The registered providers in registration order, guarded by FLock.
  std::vector<TCustomCryptoProvider*> FProviders;
  platform::TSharedResource FLock;

private:
  using TSupports = std::function<bool(TCustomCryptoProvider&)>;
  TCustomCryptoProvider* ChooseProvider(const TSupports& Supports);
  TCustomCryptoProvider* FirstEnabled(const TSupports& Supports);
  size_t CheckedIndex(int32_t Index) const;

  TCustomCryptoProvider* FDefaultProvider = nullptr;
};

// SetDefaultCryptoProviderType of the process-wide manager (DefaultCryptoProviderManager),
// which the first call creates.
void SetDefaultCryptoProviderType(const TCryptoProviderClass& Value);

// Makes a manager and runs its Init on the complete object.
template <class T>
using TCryptoProviderManagerPtr = THookedPtr<T>;

template <class T, class... TArgs>
TCryptoProviderManagerPtr<T> CreateCryptoProviderManager(TArgs&&... Args) {
  auto Manager = std::make_unique<T>(std::forward<TArgs>(Args)...);
  Manager->Init();
  return TCryptoProviderManagerPtr<T>(Manager.release());
}

}  // namespace corvane::crypto
