// The registry that makes public-key facades for an algorithm identifier or OID, and key
// material for an algorithm or from encoded key bytes (tried as RSA, then as DSA).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypto/framework/facades/PublicKeyCrypto.h"
#include "crypto/framework/facades/PublicKeyMaterial.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// A facade class: its class-level support checks and its constructors.
struct TPublicKeyCryptoClass {
  std::string Name;
  std::function<bool(int32_t Alg)> IsAlgorithmSupportedAlg;
  std::function<bool(TAlgorithmBytes OID)> IsAlgorithmSupportedOID;
  std::function<std::unique_ptr<TPublicKeyCrypto>(int32_t Alg, TCustomCryptoProviderManager*, TCustomCryptoProvider*)>
      CreateAlg;
  std::function<std::unique_ptr<TPublicKeyCrypto>(TAlgorithmBytes OID, TCustomCryptoProviderManager*,
                                                  TCustomCryptoProvider*)>
      CreateOID;
};

// The class entry of a facade type T with the usual static members and constructors.
template <class T>
TPublicKeyCryptoClass PublicKeyCryptoClassOf() {
  return {T::GetName(),
          [](int32_t Alg) { return T::IsAlgorithmSupported(Alg); },
          [](TAlgorithmBytes OID) { return T::IsAlgorithmSupported(OID); },
          [](int32_t Alg, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Provider) {
            return std::unique_ptr<TPublicKeyCrypto>(std::make_unique<T>(Alg, Manager, Provider));
          },
          [](TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Provider) {
            return std::unique_ptr<TPublicKeyCrypto>(std::make_unique<T>(OID, Manager, Provider));
          }};
}

class TPublicKeyCryptoFactory {
public:
  // Both register the RSA and then the DSA facade. Provider and manager are not owned.
  explicit TPublicKeyCryptoFactory(TCustomCryptoProvider* CryptoProvider);
  TPublicKeyCryptoFactory(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);

  // Appended; later entries are asked after earlier ones.
  void RegisterClass(TPublicKeyCryptoClass Cls);
  // The first registered class that supports the algorithm makes the facade; null for none.
  std::unique_ptr<TPublicKeyCrypto> CreateInstance(TAlgorithmBytes OID) const;
  std::unique_ptr<TPublicKeyCrypto> CreateInstance(int32_t Alg) const;
  bool IsAlgorithmSupported(TAlgorithmBytes OID) const;
  bool IsAlgorithmSupported(int32_t Alg) const;
  const TPublicKeyCryptoClass& GetRegisteredClass(int32_t Index) const;
  const TPublicKeyCryptoClass& RegisteredClasses(int32_t Index) const { return GetRegisteredClass(Index); }
  int32_t RegisteredClassCount() const noexcept { return static_cast<int32_t>(FRegisteredClasses.size()); }

  // Key bytes loaded as an RSA secret or public key, else as a DSA one, on the process-wide
  // default provider; null when neither loads. Never raises for bad bytes.
  std::unique_ptr<TPublicKeyMaterial> CreateKeyInstance(const void* Buffer, int32_t Size,
                                                        const std::string& Password) const;
  // Count 0 reads to the stream's end. More than MaxKeyInstanceSize bytes give null
  // without reading: no key file comes near it.
  static constexpr int32_t MaxKeyInstanceSize = 1 << 20;
  std::unique_ptr<TPublicKeyMaterial> CreateKeyInstance(platform::TStream& Stream, const std::string& Password,
                                                        int32_t Count) const;
  // Empty material for a public-key or signature algorithm; null for others.
  std::unique_ptr<TPublicKeyMaterial> CreateKeyInstance(int32_t Alg) const;

private:
  std::vector<TPublicKeyCryptoClass> FRegisteredClasses;
  TCustomCryptoProvider* FCryptoProvider = nullptr;
  TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
};

}  // namespace corvane::crypto
