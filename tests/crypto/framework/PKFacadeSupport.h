// Shared pieces of the public-key material and facade tests: the process-wide default
// provider (with a count of its open contexts), message bytes, and byte-string forms of the
// facade's buffer operations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PKTestSupport.h"
#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/facades/PublicKeyCrypto.h"
#include "crypto/framework/facades/PublicKeyMaterial.h"

namespace corvane::crypto::test {

using platform::ByteArray;

// Contexts made and not yet released by the default provider since the first call.
inline int& OpenContexts() {
  static int Count = 0;
  return Count;
}

inline TCustomCryptoProvider& PKProvider() {
  static TCustomCryptoProvider* const Provider = [] {
    TCustomCryptoProvider* Default = DefaultCryptoProviderManager().DefaultCryptoProvider();
    Default->OnCreateObject = [](TCustomCryptoProvider&, TCryptoProviderObject& Obj) {
      if (dynamic_cast<TCustomCryptoContext*>(&Obj) != nullptr) ++OpenContexts();
    };
    Default->OnDestroyObject = [](TCustomCryptoProvider&, TCryptoProviderObject& Obj) {
      if (dynamic_cast<TCustomCryptoContext*>(&Obj) != nullptr) --OpenContexts();
    };
    return Default;
  }();
  return *Provider;
}

inline ByteArray Msg(const std::string& Text) { return platform::BytesOf(Text); }

// Size query, then the operation into a buffer of that size.
inline ByteArray SignDetachedBytes(TPublicKeyCrypto& Crypto, const ByteArray& In) {
  int32_t Size = 0;
  Crypto.SignDetached(In.data(), static_cast<int32_t>(In.size()), nullptr, Size);
  ByteArray Out(static_cast<size_t>(Size));
  Crypto.SignDetached(In.data(), static_cast<int32_t>(In.size()), Out.data(), Size);
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

inline TPublicKeyVerificationResult VerifyDetachedBytes(TPublicKeyCrypto& Crypto, const ByteArray& In,
                                                        const ByteArray& Sig) {
  return Crypto.VerifyDetached(In.data(), static_cast<int32_t>(In.size()), Sig.data(),
                               static_cast<int32_t>(Sig.size()));
}

inline ByteArray SavedPublic(TPublicKeyMaterial& Key) {
  int32_t Size = 0;
  Key.SavePublic(nullptr, Size);
  ByteArray Out(static_cast<size_t>(Size));
  Key.SavePublic(Out.data(), Size);
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

inline ByteArray SavedSecret(TPublicKeyMaterial& Key) {
  int32_t Size = 0;
  Key.SaveSecret(nullptr, Size);
  ByteArray Out(static_cast<size_t>(Size));
  Key.SaveSecret(Out.data(), Size);
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

inline std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& E) {
    return E.what();
  }
  return {};
}

// The savers' size rule: Size 0 asks and writes nothing, a short non-zero Size raises, the
// size asked for fits.
inline void ExpectSizeRule(const std::function<void(void*, int32_t&)>& Save) {
  int32_t Need = 0;
  uint8_t Untouched = 0xA5;
  Save(&Untouched, Need);
  EXPECT_GT(Need, 1);
  EXPECT_EQ(Untouched, 0xA5);
  int32_t Short = 1;
  EXPECT_EQ(ErrorOf([&] { Save(&Untouched, Short); }), "Output buffer is too small");
  ByteArray Out(static_cast<size_t>(Need));
  int32_t Size = Need;
  Save(Out.data(), Size);
  EXPECT_EQ(Size, Need);
}

}  // namespace corvane::crypto::test
