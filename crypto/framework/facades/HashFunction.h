// The hash facade: THashFunction computes hashes and keyed MACs by algorithm identifier on
// whichever provider serves them (given, or found through a provider manager), and
// THMACKeyMaterial holds the MAC key (and the UMAC nonce) in a provider key.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "crypto/framework/provider/CryptoProvManager.h"
#include "crypto/framework/facades/KeyMaterial.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// The facade's own errors; the built-in hash engine has a pair of the same names
// (CryptoProvBuiltInHash.h). Failures of the manager and the provider pass through as theirs.
namespace hashfunction {
CORVANE_DECLARE_EXCEPTION(EHashFunctionError, EBaseError);
CORVANE_DECLARE_EXCEPTION(EHashFunctionUnsupportedError, EHashFunctionError);
}  // namespace hashfunction

// A MAC key for THashFunction. It owns a provider key made for ALG_MAC_GENERIC (or adopted)
// and releases it through the key's provider; its Key and Nonce read and write that key, so
// a facade already using it sees a new nonce at its next Finish.
class THMACKeyMaterial : public TKeyMaterial {
public:
  // Prov, or else the provider that DefaultCryptoProviderManager finds for key creation.
  explicit THMACKeyMaterial(TCustomCryptoProvider* Prov = nullptr);
  // Adopts Key (released like a key made here); the provider is Prov or else the key's own.
  explicit THMACKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProvider* Prov = nullptr);
  // As above, searching Manager (the process-wide one when null) when Prov is null.
  THMACKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);
  THMACKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);
  ~THMACKeyMaterial() override;

  platform::TSecretBytes Key() const;
  void SetKey(std::span<const uint8_t> Value);
  platform::ByteArray Nonce() const;
  void SetNonce(std::span<const uint8_t> Value);
  TCustomCryptoProvider* CryptoProvider() const noexcept { return FCryptoProvider; }
  TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FCryptoProviderManager; }
  // The provider key that a MAC context is keyed with.
  TCustomCryptoKey* ProviderKey() const noexcept { return FKey; }

private:
  // Makes the provider key on Prov, or on the provider that Manager (the process-wide one
  // when null) finds; returns the manager searched, null when Prov was given.
  TCustomCryptoProviderManager* CreateProviderKey(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);

  // The base's key field stays empty, so the base's answers (not valid, no bits) hold.
  TCustomCryptoKey* FKey = nullptr;
  TCustomCryptoProvider* FCryptoProvider = nullptr;
  TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
};

class THashFunction {
public:
  using TRDN = TRelativeDistinguishedName;

  // Plain hashes: on CryptoProvider, or else on the provider that the manager (the
  // process-wide one when none is given) finds for hashing the algorithm. Parameters go to
  // the provider's context only.
  explicit THashFunction(int32_t Algorithm, TCustomCryptoProvider* CryptoProvider = nullptr);
  THashFunction(int32_t Algorithm, const TRDN* Parameters, TCustomCryptoProvider* CryptoProvider);
  explicit THashFunction(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider = nullptr);
  THashFunction(TAlgorithmBytes OID, const TRDN* Parameters, TCustomCryptoProvider* CryptoProvider);
  THashFunction(int32_t Algorithm, const TRDN* Parameters, TCustomCryptoProviderManager* Manager,
                TCustomCryptoProvider* CryptoProvider);
  THashFunction(TAlgorithmBytes OID, const TRDN* Parameters, TCustomCryptoProviderManager* Manager,
                TCustomCryptoProvider* CryptoProvider);
  // Keyed (MAC) forms: on the key material's provider, or on CryptoProvider when given. Key
  // must outlive the facade.
  THashFunction(int32_t Algorithm, THMACKeyMaterial& Key);
  THashFunction(TAlgorithmBytes OID, THMACKeyMaterial& Key);
  THashFunction(int32_t Algorithm, THMACKeyMaterial& Key, TCustomCryptoProvider& CryptoProvider);
  THashFunction(TAlgorithmBytes OID, THMACKeyMaterial& Key, TCustomCryptoProvider& CryptoProvider);
  // Searches Manager (the process-wide one when null) with the provider key when
  // CryptoProvider is null.
  THashFunction(int32_t Algorithm, THMACKeyMaterial& Key, TCustomCryptoProviderManager* Manager,
                TCustomCryptoProvider* CryptoProvider);
  THashFunction(TAlgorithmBytes OID, THMACKeyMaterial& Key, TCustomCryptoProviderManager* Manager,
                TCustomCryptoProvider* CryptoProvider);
  // Without a context: CryptoProvider, or else the manager's default provider.
  explicit THashFunction(TCustomCryptoProvider* CryptoProvider);
  THashFunction(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);
  ~THashFunction();
  THashFunction(const THashFunction&) = delete;
  THashFunction& operator=(const THashFunction&) = delete;

  // The context's algorithm; ALG_UNKNOWN without a context.
  int32_t Algorithm() const;
  TCustomCryptoProvider* CryptoProvider() const noexcept { return FCryptoProvider; }
  // Takes effect at the next Reset.
  void SetCryptoProvider(TCustomCryptoProvider* Value) noexcept { FCryptoProvider = Value; }
  THMACKeyMaterial* Key() const noexcept { return FKey; }
  // Sets the key material and starts a new message with it.
  void SetKey(THMACKeyMaterial* Value);

  // Starts a new message with the same algorithm and key: the context is given back to its
  // provider and a new one opened on CryptoProvider. Nothing happens without a context.
  void Reset();
  // Starts a new message in the same context when its provider can (no new context, a MAC
  // keeps its keyed state: the transport's per-packet MACs), else as Reset.
  void Restart();
  void Update(const void* Buffer, int32_t Size);
  void Update(std::span<const uint8_t> Data);
  // Count bytes from the stream's position (all that is left when Count is 0 or larger).
  void UpdateStream(platform::TStream& Stream, int64_t Count);
  // The digest or MAC of everything fed since creation or the last Reset.
  platform::ByteArray Finish();
  // The same into Out (at least the digest's size, else an error), giving its length; with
  // the built-in provider nothing is allocated.
  size_t Finish(std::span<uint8_t> Out);
  // A facade on the same provider and key that continues from the same state.
  std::unique_ptr<THashFunction> Clone() const;

  static platform::ByteArray Hash(int32_t Algorithm, const void* Buffer, int32_t Size);
  static platform::ByteArray Hash(int32_t Algorithm, std::span<const uint8_t> Data);
  // Whether an enabled provider of the manager (the process-wide one when null) supports the
  // algorithm; CryptoProvider is not consulted.
  static bool IsAlgorithmSupported(int32_t Algorithm, TCustomCryptoProvider* CryptoProvider = nullptr);
  static bool IsAlgorithmSupported(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider = nullptr);
  static bool IsAlgorithmSupported(int32_t Algorithm, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider);
  static bool IsAlgorithmSupported(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider);
  // The provider's "digest-size" property of the algorithm (0 when it is no 4-byte value); the
  // provider is CryptoProvider or else the one the manager finds for hashing it.
  static int32_t GetDigestSizeBits(int32_t Algorithm, TCustomCryptoProvider* CryptoProvider = nullptr);
  static int32_t GetDigestSizeBits(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider = nullptr);
  static int32_t GetDigestSizeBits(int32_t Algorithm, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider);
  static int32_t GetDigestSizeBits(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider);

private:
  // Gives a context back to the provider that made it, swallowing errors (for destruction).
  struct TContextRelease {
    void operator()(TCustomCryptoContext* Context) const noexcept;
  };
  using TContextPtr = std::unique_ptr<TCustomCryptoContext, TContextRelease>;

  TCustomCryptoKey* ProviderKey() const noexcept { return FKey != nullptr ? FKey->ProviderKey() : nullptr; }
  void OpenContext(int32_t Algorithm, const TRDN* Parameters);
  void OpenContext(TAlgorithmBytes OID, const TRDN* Parameters);

  TCustomCryptoProvider* FCryptoProvider = nullptr;
  TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
  TContextPtr FContext;
  THMACKeyMaterial* FKey = nullptr;
};

}  // namespace corvane::crypto
