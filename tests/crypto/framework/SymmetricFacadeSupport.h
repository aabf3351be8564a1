// Shared by the cipher facade tests: key material from hex, and one message run through a
// facade's piecewise, one-shot and stream forms.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SymTestSupport.h"
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "platform/Bytes.h"
#include "platform/Streams.h"

namespace corvane::crypto::testing {

using platform::ByteArray;
using FMode = TSymmetricCryptoMode;
using FPad = TSymmetricCipherPadding;
using FacadeError = SymmetricCrypto::ESymmetricCryptoError;

inline std::unique_ptr<TSymmetricKeyMaterial> MakeKeyMaterial(const ByteArray& Key, const ByteArray& IV = {}) {
  auto Material = std::make_unique<TSymmetricKeyMaterial>();
  Material->SetKey(Key);
  Material->SetIV(IV);
  return Material;
}

// Streaming calls over Input cut into Pieces (cycled; empty: all at once); every output
// buffer has a block of room beyond its piece.
inline ByteArray RunPieces(TSymmetricCrypto& Cipher, bool Encrypting, const ByteArray& Input,
                           const std::vector<size_t>& Pieces = {}) {
  Encrypting ? Cipher.InitializeEncryption() : Cipher.InitializeDecryption();
  ByteArray Output;
  size_t Pos = 0;
  for (size_t I = 0; Pos < Input.size(); ++I) {
    const size_t Count = Pieces.empty() ? Input.size() : std::min(Pieces[I % Pieces.size()], Input.size() - Pos);
    ByteArray Out(Count + 16);
    int32_t Size = int32_t(Out.size());
    Encrypting ? Cipher.EncryptUpdate(Input.data() + Pos, int32_t(Count), Out.data(), Size)
               : Cipher.DecryptUpdate(Input.data() + Pos, int32_t(Count), Out.data(), Size);
    Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
    Pos += Count;
  }
  ByteArray Out(Input.size() + 32);
  int32_t Size = int32_t(Out.size());
  Encrypting ? Cipher.FinalizeEncryption(Out.data(), Size) : Cipher.FinalizeDecryption(Out.data(), Size);
  EXPECT_GE(Size, 0) << "authentication failed";
  if (Size > 0) Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
  return Output;
}

// The one-shot form, asked for its size first; the buffer is exactly that size.
inline ByteArray RunOneShot(TSymmetricCrypto& Cipher, bool Encrypting, const ByteArray& Input) {
  int32_t Size = 0;
  const auto Run = [&](void* Out) {
    Encrypting ? Cipher.Encrypt(Input.data(), int32_t(Input.size()), Out, Size)
               : Cipher.Decrypt(Input.data(), int32_t(Input.size()), Out, Size);
  };
  Run(nullptr);
  ByteArray Out(size_t(std::max(Size, 0)));
  if (Size > 0) Run(Out.data());
  EXPECT_GE(Size, 0) << "authentication failed";
  Out.resize(size_t(std::max(Size, 0)));
  return Out;
}

inline ByteArray RunStream(TSymmetricCrypto& Cipher, bool Encrypting, const ByteArray& Input) {
  platform::TMemoryStream In, Out;
  In.WriteBytes(Input);
  In.SetPosition(0);
  Encrypting ? Cipher.Encrypt(In, Out) : Cipher.Decrypt(In, Out, 0);
  return Out.Bytes();
}

// All three forms give Expected (hex).
inline void ExpectEveryForm(TSymmetricCrypto& Cipher, bool Encrypting, const ByteArray& Input,
                            const std::string& Expected, const std::vector<size_t>& Pieces = {}) {
  EXPECT_EQ(platform::BytesToHex(RunPieces(Cipher, Encrypting, Input, Pieces)), Expected) << "piecewise";
  EXPECT_EQ(platform::BytesToHex(RunOneShot(Cipher, Encrypting, Input)), Expected) << "one-shot";
  EXPECT_EQ(platform::BytesToHex(RunStream(Cipher, Encrypting, Input)), Expected) << "stream";
}

// The message of an exception of type E raised by Call; empty (and a failure) otherwise.
template <class E, class F>
std::string MessageOf(F&& Call) {
  try {
    Call();
  } catch (const E& Error) {
    return Error.Message();
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

}  // namespace corvane::crypto::testing
