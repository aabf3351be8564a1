// A provider that serves hashes and MACs through the built-in hash engine, with contexts and
// MAC keys in registries, so the hash facade can be driven end to end (facade, manager,
// provider, context, engine). The tests and the hash benchmark register it with the
// process-wide manager.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "crypto/framework/CryptoProvBuiltInHash.h"
#include "crypto/framework/CryptoProvDefault.h"
#include "crypto/framework/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "tests/crypto/framework/TestProviders.h"

namespace corvane::crypto::test {

class THashTestContext : public TCustomCryptoContext {
public:
  THashTestContext(TCustomCryptoProvider* Provider, std::unique_ptr<TBuiltInHashFunction> Engine)
      : TCustomCryptoContext(Provider), Engine(std::move(Engine)) {}
  int32_t Algorithm() const override { return Engine->Algorithm(); }
  int32_t AlgorithmClass() const override { return ALG_CLASS_HASH; }
  int32_t KeySize() const override { return 0; }
  void SetKeySize(int32_t) override {}
  int32_t BlockSize() const override { return 0; }
  void SetBlockSize(int32_t) override {}
  int32_t DigestSize() const override { return TBuiltInHashFunction::GetDigestSizeBits(Algorithm()); }
  void SetDigestSize(int32_t) override {}
  int32_t Mode() const override { return 0; }
  void SetMode(int32_t) override {}
  int32_t Padding() const override { return 0; }
  void SetPadding(int32_t) override {}
  ByteArray GetContextProp(std::string_view PropID, const ByteArray& Default) override {
    return Engine->GetHashFunctionProp(PropID, Default);
  }
  void SetContextProp(std::string_view PropID, const ByteArray& Value) override {
    Engine->SetHashFunctionProp(PropID, Value);
  }
  TCustomCryptoContext* Clone(const TRDN*) override;
  int64_t EstimateOutputSize(int64_t) override { return DigestSize() / 8; }

  std::unique_ptr<TBuiltInHashFunction> Engine;
};

class THashTestProvider : public TStubProvider {
public:
  using TStubProvider::GetAlgorithmProperty;

  bool IsAlgorithmSupported(int32_t Algorithm, int32_t) override {
    return Algorithm == ALG_MAC_GENERIC || ((IsHashAlgorithmId(Algorithm) || IsMACAlgorithmId(Algorithm)) &&
                                            TBuiltInHashFunction::IsAlgorithmSupported(Algorithm));
  }
  bool IsAlgorithmSupported(TAlgorithmBytes OID, TAlgorithmBytes, int32_t Mode) override {
    return IsAlgorithmSupported(OIDToAlgorithmId(OID, true), Mode);
  }
  bool IsOperationSupported(int32_t Operation, int32_t Algorithm, int32_t Mode, TCustomCryptoKey*,
                            const TRDN*) override {
    return (Operation == OP_HASH || Operation == OP_CREATE_KEY) && IsAlgorithmSupported(Algorithm, Mode);
  }
  bool IsOperationSupported(int32_t Operation, TAlgorithmBytes OID, TAlgorithmBytes, int32_t Mode,
                            TCustomCryptoKey* Key, const TRDN* Params) override {
    return IsOperationSupported(Operation, OIDToAlgorithmId(OID, true), Mode, Key, Params);
  }
  ByteArray GetAlgorithmProperty(int32_t Algorithm, int32_t Mode, std::string_view PropID) override {
    if (PropID != ALGPROP_DIGEST_SIZE || !IsAlgorithmSupported(Algorithm, Mode))
      return TStubProvider::GetAlgorithmProperty(Algorithm, Mode, PropID);
    return IntegerToPropertyBuffer(TBuiltInHashFunction::GetDigestSizeBits(Algorithm));
  }
  ByteArray GetAlgorithmProperty(TAlgorithmBytes OID, TAlgorithmBytes, int32_t Mode,
                                 std::string_view PropID) override {
    return GetAlgorithmProperty(OIDToAlgorithmId(OID, true), Mode, PropID);
  }

  TCustomCryptoKey* CreateKey(int32_t Algorithm, int32_t, const TRDN*) override {
    if (!IsMACAlgorithmId(Algorithm)) throw ECryptoProviderError(platform::FormatText("Unsupported algorithm (%d)", Algorithm));
    return Adopt(FKeys, std::make_unique<TBuiltInMACKey>(this));
  }
  void ReleaseKey(TCustomCryptoKey*& Key) override { Release(FKeys, Key); }
  void DeleteKey(TCustomCryptoKey*& Key) override { Release(FKeys, Key); }

  TCustomCryptoContext* HashInit(int32_t Algorithm, TCustomCryptoKey* Key, const TRDN* Params,
                                 const TProgressFunc&, void*) override {
    if (!IsAlgorithmSupported(Algorithm, 0))
      throw ECryptoProviderError(platform::FormatText("Unsupported algorithm (%d)", Algorithm));
    return Adopt(std::make_unique<THashTestContext>(this, std::make_unique<TBuiltInHashFunction>(Algorithm, Params, Key)));
  }
  TCustomCryptoContext* HashInit(TAlgorithmBytes OID, TAlgorithmBytes, TCustomCryptoKey* Key, const TRDN* Params,
                                 const TProgressFunc& ProgressFunc, void* ProgressData) override {
    return HashInit(OIDToAlgorithmId(OID, true), Key, Params, ProgressFunc, ProgressData);
  }
  void HashUpdate(TCustomCryptoContext* Context, const void* Buffer, int32_t Size, const TRDN*,
                  const TProgressFunc&, void*) override {
    Engine(Context).Update(Buffer, Size);
  }
  ByteArray HashFinal(TCustomCryptoContext* Context, const TRDN*, const TProgressFunc&, void*) override {
    return Engine(Context).Finish();
  }
  void ReleaseCryptoContext(TCustomCryptoContext*& Context) override { Release(FContexts, Context); }

  TCustomCryptoContext* Adopt(std::unique_ptr<THashTestContext> Context) { return Adopt(FContexts, std::move(Context)); }

  size_t LiveContexts() {
    std::lock_guard Guard(FLock);
    return FContexts.size();
  }
  size_t LiveKeys() {
    std::lock_guard Guard(FLock);
    return FKeys.size();
  }

private:
  template <class TBase, class T>
  T* Adopt(std::map<TBase*, std::unique_ptr<TBase>>& Registry, std::unique_ptr<T> Object) {
    T* Result = Object.get();
    std::lock_guard Guard(FLock);
    Registry.emplace(Result, std::move(Object));
    return Result;
  }

  template <class TBase>
  void Release(std::map<TBase*, std::unique_ptr<TBase>>& Registry, TBase*& Object) {
    std::lock_guard Guard(FLock);
    if (Registry.erase(Object) == 0) throw ECryptoProviderError("Invalid context");
    Object = nullptr;
  }

  static TBuiltInHashFunction& Engine(TCustomCryptoContext* Context) {
    auto* Hash = dynamic_cast<THashTestContext*>(Context);
    if (Hash == nullptr) throw ECryptoProviderError("Invalid context");
    return *Hash->Engine;
  }

  std::mutex FLock;
  std::map<TCustomCryptoKey*, std::unique_ptr<TCustomCryptoKey>> FKeys;
  std::map<TCustomCryptoContext*, std::unique_ptr<TCustomCryptoContext>> FContexts;
};

inline TCustomCryptoContext* THashTestContext::Clone(const TRDN*) {
  return static_cast<THashTestProvider*>(CryptoProvider())
      ->Adopt(std::make_unique<THashTestContext>(CryptoProvider(), Engine->Clone()));
}

// The provider registered with the process-wide manager, once; it stays registered (and
// alive) until the process ends.
inline THashTestProvider& RegisteredHashTestProvider() {
  static THashTestProvider* const Provider = [] {
    static const auto Instance = CreateCryptoProvider<THashTestProvider>();
    DefaultCryptoProviderManager().RegisterCryptoProvider(*Instance);
    return Instance.get();
  }();
  return *Provider;
}

}  // namespace corvane::crypto::test
