// Shared by the symmetric engine tests: keys without a provider, and whole jobs run through
// an engine's streaming calls with the input cut into pieces of chosen sizes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "crypto/framework/CryptoProvBuiltInEx.h"
#include "crypto/framework/CryptoProvBuiltInSymFactory.h"
#include "platform/Bytes.h"

namespace corvane::crypto::testing {

using platform::ByteArray;
using Mode = TBuiltInSymmetricCryptoMode;
using SymError = CryptoProvBuiltInSym::ESymmetricCryptoError;

inline ByteArray Hex(std::string_view Text) { return platform::HexToBytes(Text); }
inline std::string Hex(const ByteArray& Bytes) { return platform::BytesToHex(Bytes); }

inline std::unique_ptr<TBuiltInSymmetricCryptoKey> MakeKey(const ByteArray& Value, const ByteArray& IV = {}) {
  auto Key = std::make_unique<TBuiltInSymmetricCryptoKey>(nullptr);
  Key->SetValue(Value);
  Key->SetIV(IV);
  return Key;
}

// An engine made by the extended factory (every built-in class, IDEA included) with its key.
struct TEngine {
  std::unique_ptr<TBuiltInSymmetricCryptoKey> Key;
  TBuiltInSymmetricCryptoPtr Cipher;

  TBuiltInSymmetricCrypto* operator->() const { return Cipher.get(); }
};

inline TEngine MakeEngine(int32_t Alg, Mode M, const ByteArray& Key, const ByteArray& IV = {}) {
  TEngine E{MakeKey(Key, IV), TBuiltInExtendedSymmetricCryptoFactory().CreateInstance(Alg, M)};
  EXPECT_TRUE(E.Cipher) << Alg;
  E.Cipher->SetKeyMaterial(E.Key.get());
  return E;
}

// Initialises, feeds Input in pieces (Pieces cycled; empty: all at once) and finalises.
// Output buffers are exactly as large as each call announces through its size query.
inline ByteArray RunJob(TBuiltInSymmetricCrypto& Cipher, bool Encrypting, const ByteArray& Input,
                     const std::vector<size_t>& Pieces = {}) {
  Encrypting ? Cipher.InitializeEncryption() : Cipher.InitializeDecryption();
  ByteArray Output;
  size_t Pos = 0;
  for (size_t I = 0; Pos < Input.size(); ++I) {
    const size_t Count = Pieces.empty() ? Input.size() : std::min(Pieces[I % Pieces.size()], Input.size() - Pos);
    int32_t Size = 0;
    const auto Update = Encrypting ? &TBuiltInSymmetricCrypto::EncryptUpdate : &TBuiltInSymmetricCrypto::DecryptUpdate;
    (Cipher.*Update)(Input.data() + Pos, int32_t(Count), nullptr, Size);
    ByteArray Out(size_t(std::max(Size, 1)));
    Size = int32_t(Out.size());
    (Cipher.*Update)(Input.data() + Pos, int32_t(Count), Out.data(), Size);
    Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
    Pos += Count;
  }
  int32_t Size = 0;
  Encrypting ? Cipher.FinalizeEncryption(nullptr, Size) : Cipher.FinalizeDecryption(nullptr, Size);
  ByteArray Out(size_t(std::max(Size, 1)));
  Size = int32_t(Out.size());
  Encrypting ? Cipher.FinalizeEncryption(Out.data(), Size) : Cipher.FinalizeDecryption(Out.data(), Size);
  EXPECT_GE(Size, 0) << "authentication failed";
  if (Size > 0) Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
  return Output;
}

}  // namespace corvane::crypto::testing
