// A minimal provider for the public-key facade tests: RSA and DSA keys and contexts made
// directly from the built-in keys and engines, following the interface's size conventions
// (an Update or Final call without a buffer only asks for the size).
#pragma once

#include <cstring>
#include <memory>

#include "crypto/framework/CryptoProvBuiltInPKIDSA.h"
#include "crypto/framework/CryptoProvBuiltInPKIKeys.h"
#include "crypto/framework/CryptoProvBuiltInPKIRSA.h"
#include "crypto/framework/ProviderPropertyValues.h"
#include "TestProviders.h"

namespace corvane::crypto::test {

// An engine whose collected output the context can take.
template <class TEngine>
class TOpenEngine : public TEngine {
public:
  ByteArray TakeOutput() {
    // A moved-from buffer is valid but has no specified content, so the clear is what guarantees
    // that a second take brings back nothing from the first.
    ByteArray Out = std::move(this->FOutput);
    this->FOutput.clear();
    return Out;
  }
};

// The state of one operation: an engine that does the work and the cached result of its Final
// step. FEngine owns the engine through its base type, and exactly one of FRSA and FDSA points at
// the same object to reach the setters of its own type. A null FRSA therefore means DSA throughout
// the class.
class TPKTestContext : public TCustomCryptoContext {
public:
  // Whatever is not ALG_PK_RSA gets a DSA engine, so other algorithms have to be turned away
  // before a context is made.
  TPKTestContext(TCustomCryptoProvider* Provider, int32_t Algorithm, TCustomCryptoKey* Key, const TRDN* Params)
      : TCustomCryptoContext(Provider), FAlgorithm(Algorithm) {
    if (Algorithm == ALG_PK_RSA) {
      auto Engine = std::make_unique<TOpenEngine<TBuiltInRSAPublicKeyCrypto>>();
      // The typed pointer must be taken before the move below empties Engine.
      FRSA = Engine.get();
      FEngine = std::move(Engine);
    } else {
      auto Engine = std::make_unique<TOpenEngine<TBuiltInDSAPublicKeyCrypto>>();
      FDSA = Engine.get();
      FEngine = std::move(Engine);
    }
    FEngine->SetKeyMaterial(Key);
    // Null Params means no properties. Entries apply in list order, and the order counts because
    // the hash algorithm and the scheme both choose the crypto type: a hash algorithm followed by
    // the scheme pss ends as rsapktPSS.
    for (size_t I = 0; Params != nullptr && I < Params->Count(); ++I)
      SetContextProp(platform::StringOf(Params->Types(I)), Params->Values(I));
  }

  TBuiltInPublicKeyCrypto& Engine() { return *FEngine; }

  int32_t Algorithm() const override { return FAlgorithm; }
  int32_t AlgorithmClass() const override { return ALG_CLASS_PUBLICKEY; }
  int32_t KeySize() const override { return 0; }
  void SetKeySize(int32_t) override {}
  int32_t BlockSize() const override { return 0; }
  void SetBlockSize(int32_t) override {}
  int32_t DigestSize() const override { return 0; }
  void SetDigestSize(int32_t) override {}
  int32_t Mode() const override { return 0; }
  void SetMode(int32_t) override {}
  int32_t Padding() const override { return 0; }
  void SetPadding(int32_t) override {}
  TCustomCryptoContext* Clone(const TRDN*) override { NotUsed(); }
  int64_t EstimateOutputSize(int64_t InSize) override {
    return FEngine->EstimateOutputSize(InSize, TBuiltInPublicKeyOperation::pkoSignDetached);
  }

  // Answers from the engine's current settings and gives Default for the rest, which includes the
  // hash algorithm of a DSA context.
  ByteArray GetContextProp(std::string_view PropID, const ByteArray& Default) override {
    if (PropID == CTXPROP_INPUT_IS_HASH) return BooleanToPropertyBuffer(FEngine->InputIsHash());
    if (PropID == CTXPROP_HASH_ALGORITHM && FRSA != nullptr) return HashAlgorithmIdToOID(FRSA->HashAlgorithm());
    return Default;
  }

  void SetContextProp(std::string_view PropID, const ByteArray& Value) override {
    // A value other than a single 00 or 01 byte decodes to the default passed here, so a malformed
    // one means that the input is not a hash.
    if (PropID == CTXPROP_INPUT_IS_HASH) FEngine->SetInputIsHash(PropertyBufferToBoolean(Value, false));
    // What follows exists for RSA only; a DSA context ignores it without an error.
    if (FRSA == nullptr) return;
    if (PropID == CTXPROP_USE_ALGORITHM_PREFIX) FRSA->SetUseAlgorithmPrefix(PropertyBufferToBoolean(Value, true));
    if (PropID == CTXPROP_HASH_FUNC_OID) FRSA->SetHashFuncOID(Value);
    if (PropID == CTXPROP_HASH_ALGORITHM) {
      // The text ssl-hash takes the place of an OID. It selects rsapktSSL3 and leaves the engine's
      // hash algorithm as it was, since there is no OID to convert.
      const bool SSL3 = platform::StringOf(Value) == "ssl-hash";
      FRSA->SetCryptoType(SSL3 ? rsapktSSL3 : rsapktPKCS1);
      if (!SSL3) FRSA->SetHashAlgorithm(HashOIDToAlgorithmId(Value));
    }
    if (PropID == CTXPROP_ALG_SCHEME) {
      const std::string Scheme = platform::StringOf(Value);
      // A scheme other than oaep or pss selects rsapktPKCS1 and raises nothing.
      FRSA->SetCryptoType(Scheme == "oaep" ? rsapktOAEP : Scheme == "pss" ? rsapktPSS : rsapktPKCS1);
    }
    if (PropID == CTXPROP_SALT_SIZE) FRSA->SetSaltSize(PropertyBufferToInteger(Value, 0));
    if (PropID == CTXPROP_TRAILER_FIELD) FRSA->SetTrailerField(PropertyBufferToInteger(Value, 0));
    if (PropID == CTXPROP_MGF_ALGORITHM) FRSA->SetMGFAlgorithm(OIDToAlgorithmId(Value, false));
  }

  // Computes once, then hands the result out under the size rule.
  void HandOut(void* Buffer, int32_t& Size, const std::function<ByteArray()>& Compute) {
    // The engine's Final step may run only once, yet a caller normally comes twice, for the size
    // and then for the bytes. If Compute throws, FComputed stays false and nothing is cached.
    if (!FComputed) {
      FResult = Compute();
      FComputed = true;
    }
    if (Buffer == nullptr) {
      // At least 1 is reported even for an empty result, so that a buffer of the reported size has
      // a non-null pointer; a null one would count as another size query. An empty plaintext is
      // thus announced as 1 and then delivered with Size 0.
      Size = std::max<int32_t>(1, static_cast<int32_t>(FResult.size()));
      return;
    }
    // The result stays cached after this error, so the caller can come again with a larger buffer.
    if (Size < static_cast<int32_t>(FResult.size())) throw ECryptoProviderError("Buffer too small");
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!FResult.empty()) std::memcpy(Buffer, FResult.data(), FResult.size());
    Size = static_cast<int32_t>(FResult.size());
  }

  ByteArray TakeOutput() { return FRSA != nullptr ? FRSA->TakeOutput() : FDSA->TakeOutput(); }

  // Kept beside the cached output because HandOut carries bytes only. It holds pkvrFailure until
  // the engine's VerifyFinal has returned.
  int32_t VerifyResult = pkvrFailure;

private:
  int32_t FAlgorithm;
  std::unique_ptr<TBuiltInPublicKeyCrypto> FEngine;
  TOpenEngine<TBuiltInRSAPublicKeyCrypto>* FRSA = nullptr;
  TOpenEngine<TBuiltInDSAPublicKeyCrypto>* FDSA = nullptr;
  // A flag of its own is needed because an empty FResult is also a valid result.
  bool FComputed = false;
  ByteArray FResult;
};

// An Init call makes a context and starts its engine, Update calls feed it, Final hands out the
// result, and ReleaseCryptoContext deletes it. New keys and contexts leave as raw pointers that
// the caller has to give back through the release methods.
class TPKTestProvider : public TStubProvider {
public:
  using TStubProvider::IsOperationSupported;

  // The algorithm alone decides. This is the gate for CreateKey and the context constructor, which
  // both treat everything that is not RSA as DSA.
  bool IsOperationSupported(int32_t, int32_t Algorithm, int32_t, TCustomCryptoKey*, const TRDN*) override {
    return Algorithm == ALG_PK_RSA || Algorithm == ALG_PK_DSA;
  }
  TCustomCryptoKey* CreateKey(int32_t Algorithm, int32_t, const TRDN*) override {
    if (Algorithm == ALG_PK_RSA) return Made(std::make_unique<TBuiltInRSACryptoKey>(this));
    return Made(std::make_unique<TBuiltInDSACryptoKey>(this));
  }
  TCustomCryptoKey* CloneKey(TCustomCryptoKey* Key) override { return Key->Clone(nullptr); }
  // Takes the pointer by reference to null the caller's copy, so it cannot dangle once Owned
  // deletes the key at the end of the scope.
  void ReleaseKey(TCustomCryptoKey*& Key) override {
    std::unique_ptr<TCustomCryptoKey> Owned(Key);
    Key = nullptr;
  }

  TCustomCryptoContext* EncryptInit(int32_t Algorithm, int32_t, TCustomCryptoKey* Key, const TRDN* Params,
                                    const TProgressFunc&, void*) override {
    return Started(Open(Algorithm, Key, Params), [&](TBuiltInPublicKeyCrypto& E) { E.EncryptInit(); });
  }
  TCustomCryptoContext* DecryptInit(int32_t Algorithm, int32_t, TCustomCryptoKey* Key, const TRDN* Params,
                                    const TProgressFunc&, void*) override {
    return Started(Open(Algorithm, Key, Params), [&](TBuiltInPublicKeyCrypto& E) { E.DecryptInit(); });
  }
  TCustomCryptoContext* SignInit(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached, const TRDN* Params,
                                 const TProgressFunc&, void*) override {
    return Started(Open(Algorithm, Key, Params), [&](TBuiltInPublicKeyCrypto& E) { E.SignInit(Detached); });
  }
  TCustomCryptoContext* VerifyInit(int32_t Algorithm, TCustomCryptoKey* Key, const void* Sig, int32_t SigSize,
                                   const TRDN* Params, const TProgressFunc&, void*) override {
    return Started(Open(Algorithm, Key, Params), [&](TBuiltInPublicKeyCrypto& E) { E.VerifyInit(true, Sig, SigSize); });
  }
  void EncryptUpdate(TCustomCryptoContext* C, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                     const TRDN*, const TProgressFunc&, void*) override {
    Feed(C, Out, OutSize, [&](TBuiltInPublicKeyCrypto& E) { E.EncryptUpdate(In, InSize); });
  }
  void DecryptUpdate(TCustomCryptoContext* C, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                     const TRDN*, const TProgressFunc&, void*) override {
    Feed(C, Out, OutSize, [&](TBuiltInPublicKeyCrypto& E) { E.DecryptUpdate(In, InSize); });
  }
  void SignUpdate(TCustomCryptoContext* C, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                  const TRDN*, const TProgressFunc&, void*) override {
    Feed(C, Out, OutSize, [&](TBuiltInPublicKeyCrypto& E) { E.SignUpdate(In, InSize); });
  }
  void VerifyUpdate(TCustomCryptoContext* C, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                    const TRDN*, const TProgressFunc&, void*) override {
    Feed(C, Out, OutSize, [&](TBuiltInPublicKeyCrypto& E) { E.VerifyUpdate(In, InSize); });
  }
  void EncryptFinal(TCustomCryptoContext* C, void* Buffer, int32_t& Size, const TRDN*, const TProgressFunc&,
                    void*) override {
    // The updates report no output, so the whole ciphertext leaves the engine here in one piece.
    auto& Context = Ctx(C);
    Context.HandOut(Buffer, Size, [&] {
      Context.Engine().EncryptFinal();
      return Context.TakeOutput();
    });
  }
  void DecryptFinal(TCustomCryptoContext* C, void* Buffer, int32_t& Size, const TRDN*, const TProgressFunc&,
                    void*) override {
    auto& Context = Ctx(C);
    Context.HandOut(Buffer, Size, [&] {
      Context.Engine().DecryptFinal();
      return Context.TakeOutput();
    });
  }
  void SignFinal(TCustomCryptoContext* C, void* Buffer, int32_t& Size, const TRDN*, const TProgressFunc&,
                 void*) override {
    // Signing goes around HandOut: the engine receives Buffer and Size itself and applies its own
    // size handling, with no result cached in the context.
    Ctx(C).Engine().SignFinal(Buffer, Size);
  }
  int32_t VerifyFinal(TCustomCryptoContext* C, void* Buffer, int32_t& Size, const TRDN*, const TProgressFunc&,
                      void*) override {
    auto& Context = Ctx(C);
    Context.HandOut(Buffer, Size, [&] {
      Context.VerifyResult = Context.Engine().VerifyFinal();
      return Context.TakeOutput();
    });
    // A size query already runs the verification, but its answer is pkvrFailure so that it cannot
    // pass for a verdict. The verdict comes with the call that brings a buffer.
    return Buffer == nullptr ? pkvrFailure : Context.VerifyResult;
  }
  void ReleaseCryptoContext(TCustomCryptoContext*& Context) override {
    std::unique_ptr<TCustomCryptoContext> Owned(Context);
    Context = nullptr;
    --OpenContexts;
  }

  // Contexts started and not yet released; a test that gave everything back finds 0 here.
  int OpenContexts = 0;

private:
  template <class TKey>
  TCustomCryptoKey* Made(std::unique_ptr<TKey> Key) {
    return Key.release();
  }
  std::unique_ptr<TPKTestContext> Open(int32_t Algorithm, TCustomCryptoKey* Key, const TRDN* Params) {
    return std::make_unique<TPKTestContext>(this, Algorithm, Key, Params);
  }
  template <class TStep>
  TCustomCryptoContext* Started(std::unique_ptr<TPKTestContext> Context, TStep Step) {
    // The unique_ptr still owns the context during this step. If the engine refuses the key or a
    // parameter by throwing, the context is deleted and the count stays unchanged.
    Step(Context->Engine());
    ++OpenContexts;
    return Context.release();
  }
  // The cast is unchecked, so C must be a context that this provider started.
  static TPKTestContext& Ctx(TCustomCryptoContext* C) { return *static_cast<TPKTestContext*>(C); }
  template <class TStep>
  static void Feed(TCustomCryptoContext* C, void* Out, int32_t& OutSize, TStep Step) {
    // A size query must not reach the engine, or the same input would be fed twice. It answers 1
    // so that the caller brings a real buffer; the second call feeds the data and reports 0 bytes
    // written.
    if (Out == nullptr) {
      OutSize = 1;
      return;
    }
    Step(Ctx(C).Engine());
    OutSize = 0;
  }
};

}  // namespace corvane::crypto::test
