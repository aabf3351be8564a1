// Shared by the symmetric engine tests: keys without a provider, and whole jobs run through
// an engine's streaming calls with the input cut into pieces of chosen sizes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInEx.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSymFactory.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Bytes.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto::testing {

using platform::ByteArray;
using Mode = TBuiltInSymmetricCryptoMode;
using SymError = CryptoProvBuiltInSym::ESymmetricCryptoError;

// Gives engine tests their keys, engines, job runner and expected results, with binary data
// written as hex. MakeEngine joins a key without a provider to an engine from the extended
// factory, and RunJob takes such an engine through initialise, update and finalise in one
// direction, returning the joined output. The known-answer tables hold only text, so a test
// converts their fields before running a job and compares the result as hex.
inline ByteArray Hex(std::string_view Text) { return platform::HexToBytes(Text); }
inline std::string Hex(const ByteArray& Bytes) { return platform::BytesToHex(Bytes); }

// The null argument is the provider: the key belongs to none, and the caller owns it. An empty IV
// is still passed to SetIV.
inline std::unique_ptr<TBuiltInSymmetricCryptoKey> MakeKey(const ByteArray& Value, const ByteArray& IV = {}) {
  auto Key = std::make_unique<TBuiltInSymmetricCryptoKey>(nullptr);
  Key->SetValue(Value);
  Key->SetIV(IV);
  return Key;
}

// An engine made by the extended factory (every built-in class, IDEA included) with its key.
struct TEngine {
  // Declared before Cipher and so destroyed after it; the engine never outlives the key it was
  // given.
  std::unique_ptr<TBuiltInSymmetricCryptoKey> Key;
  TBuiltInSymmetricCryptoPtr Cipher;

  TBuiltInSymmetricCrypto* operator->() const { return Cipher.get(); }
};

inline TEngine MakeEngine(int32_t Alg, Mode M, const ByteArray& Key, const ByteArray& IV = {}) {
  // The factory is a temporary that ends with this statement, while the engine lives on in E.
  TEngine E{MakeKey(Key, IV), TBuiltInExtendedSymmetricCryptoFactory().CreateInstance(Alg, M)};
  EXPECT_TRUE(E.Cipher) << Alg;
  // The raw pointer stays valid when E is returned or moved, because moving a unique_ptr does not
  // move the key itself.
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
  // Empty input makes no update call and goes straight to finalising. Pieces, if given, needs at
  // least one size above 0, or Pos never advances.
  for (size_t I = 0; Pos < Input.size(); ++I) {
    // With Pieces {17} and 40 bytes of input the calls get 17, 17 and 6 bytes. Without Pieces the
    // whole input goes in one call, as Pos is still 0.
    const size_t Count = Pieces.empty() ? Input.size() : std::min(Pieces[I % Pieces.size()], Input.size() - Pos);
    int32_t Size = 0;
    const auto Update = Encrypting ? &TBuiltInSymmetricCrypto::EncryptUpdate : &TBuiltInSymmetricCrypto::DecryptUpdate;
    (Cipher.*Update)(Input.data() + Pos, int32_t(Count), nullptr, Size);
    // At least one byte, so that data() is not null when the announced size is 0; a null pointer
    // would make the second call another size query.
    ByteArray Out(size_t(std::max(Size, 1)));
    // Size is both input and output: it goes in as the room available and comes back as the bytes
    // written.
    Size = int32_t(Out.size());
    (Cipher.*Update)(Input.data() + Pos, int32_t(Count), Out.data(), Size);
    // Takes only what was written, which may be less than the size announced.
    Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
    Pos += Count;
  }
  int32_t Size = 0;
  // Finalising is called twice as well; this first call, with a null buffer, only asks for the
  // size.
  Encrypting ? Cipher.FinalizeEncryption(nullptr, Size) : Cipher.FinalizeDecryption(nullptr, Size);
  ByteArray Out(size_t(std::max(Size, 1)));
  Size = int32_t(Out.size());
  Encrypting ? Cipher.FinalizeEncryption(Out.data(), Size) : Cipher.FinalizeDecryption(Out.data(), Size);
  // A negative size reports failed authentication. The check does not end the function, so the
  // output of the updates is still returned.
  EXPECT_GE(Size, 0) << "authentication failed";
  // Guards the range below: a negative Size would put its end before its beginning.
  if (Size > 0) Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
  return Output;
}

// CBC and CTR (counter just below a carry, last block partial) of several ciphers: expected
// values from python3-cryptography, data/gen_sym_vectors.py.
struct TCipherKnownAnswer {
  int32_t Alg;
  // All hex. CBC goes with IV and CTR with CounterIV. CBC is as long as Plain, so no padding is
  // added; CTR is shorter, 37 bytes against 40 for 3DES and 77 against 80 for AES-256, so a test
  // has to cut Plain to that length.
  const char *Key, *IV, *Plain, *CBC, *CounterIV, *CTR;
};

inline const std::vector<TCipherKnownAnswer>& CipherKnownAnswers() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The factory test takes entry 5 by index and expects AES-256, so new entries belong at
  // the end. A CounterIV ending in 5efffe counts on to 5effff and then 5f0000, which puts the
  // carry in the third block.
  static const std::vector<TCipherKnownAnswer> Cases = {
    {ALG_CIPHER_3DES, "1f262d343b424950575e656c737a81888f969da4abb2b9c0", "3b424950575e656c",
     "575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d141b222930373e454c535a6168",
     "fb2998bfe2f8d54576508cbc9815b50b369253a98b96abfde43a0bc5a1280cb63ad6bd69cf53fc57", "3b424950575efffe",
     "a03dacb9aa9a69dceee527b3ac5ce1ea1ebb003680c60c63d6a43f8a3588181d0a1ee4cb0a"},
    {ALG_CIPHER_BLOWFISH, "3e454c535a61686f767d848b9299a0a7", "5a61686f767d848b",
     "767d848b9299a0a7aeb5bcc3cad1d8dfe6edf4fb020910171e252c333a41484f565d646b72798087",
     "85d885b03353428884108e2162406074f4bcd7d3edcb2e7bbdbc32c260fec6db440706188868ea50", "5a61686f767dfffe",
     "e58ef0f7d3ed0b58c740dc4159dc6a7cf5dec18bbacf5741270a0a44ff656bcfad64c5ba1d"},
    {ALG_CIPHER_BLOWFISH,
     "5d646b727980878e959ca3aab1b8bfc6cdd4dbe2e9f0f7fe050c131a21282f363d444b525960676e757c838a91989fa6adb4bbc2c9d0d7de",
     "7980878e959ca3aa", "959ca3aab1b8bfc6cdd4dbe2e9f0f7fe050c131a21282f363d444b525960676e757c838a91989fa6",
     "6e6a49dca19eb987e22e68d982ed47c2e63d904047818b231d71fba5630f8b783a1fdfd9535b69c3", "7980878e959cfffe",
     "81b01a5335dc254b77cdd8555683bfc91108f0197e9157ddefbca66009ac0ab5962d3ac509"},
    {ALG_CIPHER_CAST128, "7c838a91989fa6adb4bbc2c9d0d7dee5", "989fa6adb4bbc2c9",
     "b4bbc2c9d0d7dee5ecf3fa01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5",
     "a82b94df283e95942952705b523fb5cc4b10794e6048ea47f58c4da31ff2addb2543531d523ea679", "989fa6adb4bbfffe",
     "4c5729561b2217c30cc5e88e0e88530fa6031740343dce26c0e6efc8b31c9fd5aeb56d6b91"},
    {ALG_CIPHER_IDEA, "9ba2a9b0b7bec5ccd3dae1e8eff6fd04", "b7bec5ccd3dae1e8",
     "d3dae1e8eff6fd040b121920272e353c434a51585f666d747b828990979ea5acb3bac1c8cfd6dde4",
     "52c92c05bd1ba56f2e1511978e650486c73414bdc4164f131ba61f9293825768f852fd322226c96b", "b7bec5ccd3dafffe",
     "d31454118e0966a4068c5bb3c3347a31cf798dccbaa69f5b00a50fe4fbd88629535bb5d488"},
    {ALG_CIPHER_AES256, "bac1c8cfd6dde4ebf2f900070e151c232a31383f464d545b626970777e858c93",
     "d6dde4ebf2f900070e151c232a31383f",
     "f2f900070e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9e0e7eef5fc030a11181f262d343b424950575e656c"
     "737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d141b",
     "da2cc58bd114259b307520703f893112ca012f7b43d12cd600bc399142f5210f5fadfb9ba90f3795a11995b34d2166e0de03df0fec3742"
     "2df9b28fbc7ee0e90bdf7b6fd598d81125cebbeb5671b228ea",
     "d6dde4ebf2f900070e151c232a31fffe",
     "0f8e01b0dcfb2cf358550a7d17d745a6311a8fef30ec3d803a5744abc1db0028394df77718ad607402af319ca9f6c944a5b2c9227047"
     "a34e5b53334b1b502835d10f39fbc145eb709a9dcead84"},
  };
  return Cases;
}

// For jobs with one expected output. An empty IV string stands for a cipher without an IV.
struct TStreamKnownAnswer {
  const char *Key, *IV, *Plain, *Cipher;
};

// RC4 with the first 1536 keystream bytes discarded (RFC 4345); no IV.
inline constexpr TStreamKnownAnswer RC4SkipKnownAnswer{
    "171e252c333a41484f565d646b727980", "",
    "363d444b525960676e757c838a91989fa6adb4bbc2c9d0d7dee5ecf3fa01080f161d242b32394047",
    "00a14093318b709514f4c26f93e8532077d089b03f1c77b8e23bae82bce138667c67ad1c614a1e61"};

// CTR counters that wrap through every bit of the block: AES-128 (16 bytes) and Blowfish
// (8 bytes).
inline constexpr TStreamKnownAnswer AESCounterWrapKnownAnswer{
    "555c636a71787f868d949ba2a9b0b7be", "fffffffffffffffffffffffffffffffe",
    "747b828990979ea5acb3bac1c8cfd6dde4ebf2f900070e151c232a31383f464d545b626970777e858c939aa1a8afb6bd"
    "c4cbd2d9e0e7eef5fc030a11181f262d",
    "ddd651c6ed294b8d26f7cdaa0a85f85b98d0030ca63c365f0f04c79201bf35a9c7292e928b9c225df255c2e92ab43541"
    "e6cb66b58b959bf1e8ec2a350ae9d650"};
// The 29 bytes take four counter values: the one given, all ones, 0 and 1. The wrap comes at the
// third block, and the last block uses only 5 bytes of keystream.
inline constexpr TStreamKnownAnswer BlowfishCounterWrapKnownAnswer{
    "0102030405060708090a0b0c0d0e0f10", "fffffffffffffffe",
    "03080d12171c21262b30353a3f44494e53585d62676c71767b80858a8f",
    "155a626909a27e78d0450c578494436a24b37baee14fad32cb44b46969"};

}  // namespace corvane::crypto::testing
