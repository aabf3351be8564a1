// What the RSA and DSA facades share: one key material class and one provider algorithm, and
// the provider contexts that their operations open, feed and close alike.
#pragma once

#include <cstdint>

#include "crypto/framework/facades/PublicKeyCrypto.h"

namespace corvane::crypto {

template <class TMaterial, int32_t Algorithm>
class TPublicKeyAlgorithmCrypto : public TPublicKeyCrypto {
public:
  using TPublicKeyCrypto::TPublicKeyCrypto;

  // Only TMaterial ("Bad key material"); ignored while busy.
  void SetKeyMaterial(TPublicKeyMaterial* Value) override {
    if (Busy()) return;
    if (dynamic_cast<TMaterial*>(Value) == nullptr) Fail("Bad key material");
    FKeyMaterial = Value;
  }

  const platform::ByteArray& OID() const noexcept { return FOID; }

protected:
  // The key material with the part asked for, else "Bad key material".
  TMaterial& TypedKey(bool NeedSecret) const {
    auto* Key = dynamic_cast<TMaterial*>(FKeyMaterial);
    if (Key == nullptr || (NeedSecret ? !Key->SecretKey() : !Key->PublicKey())) Fail("Bad key material");
    return *Key;
  }

  // Opens FContext for Operation on the provider chosen with the context parameters;
  // Open(Provider, Params) makes the provider's Init call and returns the context.
  template <class TOpen>
  void OpenContext(TPublicKeyOperation Operation, TOpen&& Open) {
    FSpool.clear();
    TRDN Params;
    WriteContextParams(Params);
    TCustomCryptoProvider& Provider = SelectCryptoProvider(Operation, Algorithm, &Params);
    FContext = Open(Provider, Params);
  }

  void SignUpdate(const void* Buffer, int32_t Size) override {
    ContextUpdate(TContextStep::Sign, FSpool, Buffer, Size);
  }
  void VerifyUpdate(const void* Buffer, int32_t Size) override {
    ContextUpdate(TContextStep::Verify, FSpool, Buffer, Size);
  }
  void SignFinal() override { FinishContext(TContextStep::Sign); }
  TPublicKeyVerificationResult VerifyFinal() override { return FinishContext(TContextStep::Verify); }

  // Closes the context and emits what it gave.
  TPublicKeyVerificationResult FinishContext(TContextStep Step) {
    const TPublicKeyVerificationResult Result = ContextFinal(Step, FSpool);
    WriteOutput(FSpool.data(), static_cast<int32_t>(FSpool.size()));
    return Result;
  }

  platform::ByteArray FOID;
  // What the provider context produced so far.
  platform::ByteArray FSpool;
};

}  // namespace corvane::crypto
