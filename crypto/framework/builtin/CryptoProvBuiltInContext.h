// The operation context of the built-in provider: one algorithm, one direction and one key
// bound to one engine (a cipher object, a public-key engine or a hash function), with the
// context properties through which facades tune that engine. Only the built-in provider's
// Init calls make one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKI.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKIRSA.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSym.h"

namespace corvane::crypto {

class TBuiltInCryptoProvider;

// Calls Apply(property id, value) for each pair of Params in order; nothing for null.
template <class TApply>
void ForEachParam(const TRelativeDistinguishedName* Params, TApply&& Apply) {
  if (Params == nullptr) return;
  for (size_t Index = 0; Index < Params->Count(); ++Index) {
    const platform::ByteArray& Type = Params->Types(Index);
    Apply(std::string_view(reinterpret_cast<const char*>(Type.data()), Type.size()), Params->Values(Index));
  }
}

enum class TBuiltInCryptoContextType : uint8_t { cctUndefined, cctSymCrypto, cctPKICrypto, cctHash };

enum class TBuiltInCryptoContextOperation : uint8_t {
  ccoUndefined,
  ccoEncrypt,
  ccoDecrypt,
  ccoSign,
  ccoVerify,
  ccoSignDetached,
  ccoVerifyDetached,
  ccoHash,
};

class TBuiltInCryptoContext : public TCustomCryptoContext {
public:
  using TRDN = TRelativeDistinguishedName;

  // The engine is chosen by the algorithm's family and configured with Key and Params.
  // Key is not owned and must outlive the context. Raises EBuiltInCryptoProviderError for an
  // algorithm of no family, a cipher on a provider that is not built-in, a MAC without a
  // built-in MAC key, or a public-key algorithm without a key or with one longer than the
  // provider's limit.
  TBuiltInCryptoContext(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, TCustomCryptoProvider& Prov,
                        const TRDN* Params);
  TBuiltInCryptoContext(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode, TCustomCryptoKey* Key,
                        TCustomCryptoProvider& Prov, const TRDN* Params);
  ~TBuiltInCryptoContext() override;

  TBuiltInCryptoContextType ContextType() const noexcept { return FContextType; }
  TBuiltInCryptoContextOperation Operation() const noexcept { return FOperation; }
  void SetOperation(TBuiltInCryptoContextOperation Value) noexcept { FOperation = Value; }
  // The engine of each kind; null in a context of another kind.
  TBuiltInSymmetricCrypto* SymCrypto() const noexcept { return FSymCrypto.get(); }
  TBuiltInPublicKeyCrypto* PKICrypto() const noexcept { return FPKICrypto.get(); }
  TBuiltInHashFunction* HashFunction() const noexcept { return FHashFunction.get(); }
  // A public-key context's input, collected until Final.
  platform::ByteArray& Spool() noexcept { return FSpool; }
  // Puts Engine in place of this hash context's engine, continuing from Engine's state.
  void ReplaceHashFunction(std::unique_ptr<TBuiltInHashFunction> Engine);

  int32_t Algorithm() const override { return FAlgorithm; }
  int32_t AlgorithmClass() const override;
  int32_t KeySize() const override;
  int32_t BlockSize() const override;
  int32_t DigestSize() const override;
  // A provider mode code (SYM_MODE_*).
  int32_t Mode() const override;
  // A provider padding code (SYM_PADDING_*).
  int32_t Padding() const override;
  void SetPadding(int32_t Value) override;
  // All four raise "Cannot change read-only property".
  void SetKeySize(int32_t Value) override;
  void SetBlockSize(int32_t Value) override;
  void SetDigestSize(int32_t Value) override;
  void SetMode(int32_t Value) override;

  // Unknown keys read as Default and are ignored when written.
  platform::ByteArray GetContextProp(std::string_view PropID, const platform::ByteArray& Default) override;
  void SetContextProp(std::string_view PropID, const platform::ByteArray& Value) override;
  // Hash and MAC contexts only: a new context of the same provider (registered there) that
  // continues from this one's state.
  TCustomCryptoContext* Clone(const TRDN* Params) override;
  int64_t EstimateOutputSize(int64_t InSize) override;

private:
  void CreateEngine(int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params);
  TBuiltInSymmetricCrypto& RequireSymCrypto() const;
  TBuiltInSymmetricCrypto& RequireAEADMode(bool CCMOnly) const;
  TBuiltInPublicKeyCrypto& RequirePKICrypto(const char* Refusal) const;
  // The RSA engine; Refusal for a context that is not a public-key one.
  TBuiltInRSAPublicKeyCrypto& RequireRSA(const char* Refusal) const;
  // Public-key properties; reading gives false for a key it does not know, writing ignores it.
  bool GetPKIProp(std::string_view PropID, platform::ByteArray& Value) const;
  void SetPKIProp(std::string_view PropID, const platform::ByteArray& Value);

  TBuiltInCryptoContextType FContextType = TBuiltInCryptoContextType::cctUndefined;
  std::unique_ptr<TBuiltInHashFunction> FHashFunction;
  std::unique_ptr<TBuiltInSymmetricCrypto> FSymCrypto;
  std::unique_ptr<TBuiltInPublicKeyCrypto> FPKICrypto;
  platform::ByteArray FSpool;
  int32_t FAlgorithm;
  TBuiltInCryptoContextOperation FOperation = TBuiltInCryptoContextOperation::ccoUndefined;
};

}  // namespace corvane::crypto
