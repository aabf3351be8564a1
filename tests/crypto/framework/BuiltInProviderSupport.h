// Shared by the built-in provider tests: keys made on a provider, whole cipher jobs run
// through its Init / Update / Final calls, and one-shot decryption into a sized buffer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInEx.h"
#include "platform/Bytes.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto::testing {

using platform::ByteArray;

template <class TError>
void ExpectError(const std::function<void()>& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const TError& Error) {
    EXPECT_EQ(Error.Message(), Message);
  }
}

inline TCustomCryptoKey* MakeProviderKey(TCustomCryptoProvider& Prov, int32_t Alg, const ByteArray& Value,
                                         const ByteArray& IV = {}) {
  TCustomCryptoKey* Key = Prov.CreateKey(Alg, 0, nullptr);
  Key->SetValue(Value);
  Key->SetIV(IV);
  return Key;
}

// Feeds Input to a context made by an Init call in pieces (Pieces cycled; empty: all at
// once), each output buffer as large as the size query announces; then Final, and the
// context is released. Nothing when the final call reports a failed authentication.
inline std::optional<ByteArray> ProviderJob(TCustomCryptoProvider& Prov, TCustomCryptoContext* Context,
                                            bool Encrypting, const ByteArray& Input,
                                            const std::vector<size_t>& Pieces = {}) {
  const auto Update = Encrypting ? &TCustomCryptoProvider::EncryptUpdate : &TCustomCryptoProvider::DecryptUpdate;
  const auto Final = Encrypting ? &TCustomCryptoProvider::EncryptFinal : &TCustomCryptoProvider::DecryptFinal;
  ByteArray Output;
  for (size_t Pos = 0, I = 0; Pos < Input.size(); ++I) {
    const size_t Count = Pieces.empty() ? Input.size() : std::min(Pieces[I % Pieces.size()], Input.size() - Pos);
    int32_t Size = 0;
    (Prov.*Update)(Context, Input.data() + Pos, int32_t(Count), nullptr, Size, nullptr, {}, nullptr);
    ByteArray Out(size_t(std::max(Size, 1)));
    Size = int32_t(Out.size());
    (Prov.*Update)(Context, Input.data() + Pos, int32_t(Count), Out.data(), Size, nullptr, {}, nullptr);
    Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
    Pos += Count;
  }
  int32_t Size = 0;
  (Prov.*Final)(Context, nullptr, Size, nullptr, {}, nullptr);
  ByteArray Out(size_t(std::max(Size, 1)));
  Size = int32_t(Out.size());
  (Prov.*Final)(Context, Out.data(), Size, nullptr, {}, nullptr);
  Prov.ReleaseCryptoContext(Context);
  if (Size < 0) return std::nullopt;
  Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
  return Output;
}

// A one-shot call (Encrypt or Decrypt, by id or OID) given as Call(Out, OutSize): asks the
// size, then runs into a buffer of that size. Nothing for a failed authentication.
inline std::optional<ByteArray> OneShot(const std::function<void(void*, int32_t&)>& Call) {
  int32_t Size = 0;
  Call(nullptr, Size);
  ByteArray Out(size_t(std::max(Size, 1)));
  Size = int32_t(Out.size());
  Call(Out.data(), Size);
  if (Size < 0) return std::nullopt;
  Out.resize(size_t(Size));
  return Out;
}

}  // namespace corvane::crypto::testing
