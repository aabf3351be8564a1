// The cipher facade's algorithm classes (RC4 with its keystream skip; AES, RC2 and triple
// DES, which fix an algorithm for the mode-only constructors) and TSymmetricCryptoFactory,
// which turns an algorithm id or OID and a mode into the right facade object once a
// provider is found that supports it.
#pragma once

#include <cstdint>
#include <memory>

#include "crypto/framework/facades/SymmetricCrypto.h"

namespace corvane::crypto {

// The id and OID constructors are the base's; the mode-only ones bind the class's algorithm.
template <int32_t Algorithm>
class TFixedAlgorithmSymmetricCrypto : public TSymmetricCrypto {
 public:
  using TSymmetricCrypto::TSymmetricCrypto;
  explicit TFixedAlgorithmSymmetricCrypto(TMode Mode, TCustomCryptoProvider* CryptoProvider = nullptr)
      : TSymmetricCrypto(Mode, CryptoProvider) {
    FAlgID = Algorithm;
  }
  TFixedAlgorithmSymmetricCrypto(TMode Mode, TCustomCryptoProviderManager* Manager,
                                 TCustomCryptoProvider* CryptoProvider)
      : TSymmetricCrypto(Mode, Manager, CryptoProvider) {
    FAlgID = Algorithm;
  }
};

class TAESSymmetricCrypto final : public TFixedAlgorithmSymmetricCrypto<ALG_CIPHER_AES128> {
 public:
  using TFixedAlgorithmSymmetricCrypto::TFixedAlgorithmSymmetricCrypto;
};

class TRC2SymmetricCrypto final : public TFixedAlgorithmSymmetricCrypto<ALG_CIPHER_RC2> {
 public:
  using TFixedAlgorithmSymmetricCrypto::TFixedAlgorithmSymmetricCrypto;
};

class T3DESSymmetricCrypto final : public TFixedAlgorithmSymmetricCrypto<ALG_CIPHER_3DES> {
 public:
  using TFixedAlgorithmSymmetricCrypto::TFixedAlgorithmSymmetricCrypto;
};

// RC4; the mode-only constructors always end in cmDefault.
class TRC4SymmetricCrypto final : public TFixedAlgorithmSymmetricCrypto<ALG_CIPHER_RC4> {
 public:
  using TFixedAlgorithmSymmetricCrypto::TFixedAlgorithmSymmetricCrypto;
  explicit TRC4SymmetricCrypto(TMode Mode, TCustomCryptoProvider* CryptoProvider = nullptr)
      : TFixedAlgorithmSymmetricCrypto(Mode, CryptoProvider) {
    FMode = TMode::cmDefault;
  }
  TRC4SymmetricCrypto(TMode Mode, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider)
      : TFixedAlgorithmSymmetricCrypto(Mode, Manager, CryptoProvider) {
    FMode = TMode::cmDefault;
  }

  // Keystream bytes discarded after keying, from the next initialisation on (1536 for
  // "arcfour128" and "arcfour256").
  int32_t SkipKeystreamBytes() const noexcept { return FSkipKeystreamBytes; }
  void SetSkipKeystreamBytes(int32_t Value) noexcept { FSkipKeystreamBytes = Value; }

 protected:
  void SetDefaults() override {
    TSymmetricCrypto::SetDefaults();
    FSkipKeystreamBytes = 0;
  }
  int32_t KeystreamBytesToSkip() const override { return FSkipKeystreamBytes; }

 private:
  int32_t FSkipKeystreamBytes = 0;
};

class TSymmetricCryptoFactory {
 public:
  TSymmetricCryptoFactory() = default;
  TSymmetricCryptoFactory(const TSymmetricCryptoFactory&) = delete;
  TSymmetricCryptoFactory& operator=(const TSymmetricCryptoFactory&) = delete;

  TCustomCryptoProvider* CryptoProvider() const noexcept { return FCryptoProvider; }
  void SetCryptoProvider(TCustomCryptoProvider* Value) noexcept { FCryptoProvider = Value; }
  TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FCryptoProviderManager; }
  void SetCryptoProviderManager(TCustomCryptoProviderManager* Value) noexcept { FCryptoProviderManager = Value; }

  // A facade object (TRC4SymmetricCrypto for RC4) on the factory's provider, or else on the
  // one the manager (own, else the process-wide one) finds; its error passes when none is
  // found. Null when the factory's own provider refuses the algorithm.
  std::unique_ptr<TSymmetricCrypto> CreateInstance(int32_t Alg, TSymmetricCryptoMode Mode);
  // By OID the object gets only the factory's own provider and otherwise chooses its
  // provider at each call.
  std::unique_ptr<TSymmetricCrypto> CreateInstance(TAlgorithmBytes OID, TSymmetricCryptoMode Mode);
  // In mode 0: the factory's provider, else the manager (own, else the process-wide one).
  bool IsAlgorithmSupported(int32_t Alg);
  bool IsAlgorithmSupported(TAlgorithmBytes OID);
  // The provider's "default-key-size" and "block-size" in mode 0; always true.
  bool GetDefaultKeyAndBlockLengths(int32_t Alg, int32_t& KeyLen, int32_t& BlockLen);
  bool GetDefaultKeyAndBlockLengths(TAlgorithmBytes OID, int32_t& KeyLen, int32_t& BlockLen);

 private:
  TCustomCryptoProviderManager& Manager() const;

  TCustomCryptoProvider* FCryptoProvider = nullptr;
  TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
};

}  // namespace corvane::crypto
