// Every built-in cipher and mode through the built-in provider's contexts: the engine's
// known answers by id and by OID, streamed and one-shot, and provider output equal to the
// engine's for each cipher in each mode.
#include <gtest/gtest.h>

#include <string>

#include "BuiltInProviderSupport.h"
#include "SymTestSupport.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto {
namespace {

using namespace testing;

// Fixture that gives each test a provider of its own, since gtest builds a new fixture object per
// test. Keys and contexts made through P belong to that provider, and ExpectEveryWay drives it
// through both its streamed and its one-shot calls.
class BuiltInProviderCiphers : public ::testing::Test {
protected:
  TCryptoProviderPtr<TBuiltInExtendedCryptoProvider> Prov = CreateCryptoProvider<TBuiltInExtendedCryptoProvider>();
  // Bound to the object Prov owns, so it has to stay declared after Prov: members are initialised
  // in the order of their declaration.
  TBuiltInExtendedCryptoProvider& P = *Prov;

  // Streamed by id, streamed by OID (when the cipher has one), one-shot by id and by OID: all
  // must give Expected.
  void ExpectEveryWay(int32_t Alg, int32_t Mode, TCustomCryptoKey* Key, bool Encrypting, const ByteArray& In,
                      const std::string& Expected, const TRelativeDistinguishedName* Params = nullptr) {
    // Names the algorithm and mode in each failure below, which the many callers in loops would
    // otherwise leave open.
    SCOPED_TRACE(std::to_string(Alg) + (Encrypting ? " encrypt mode " : " decrypt mode ") + std::to_string(Mode));
    const auto Init = [&] {
      return Encrypting ? P.EncryptInit(Alg, Mode, Key, Params, {}, nullptr)
                        : P.DecryptInit(Alg, Mode, Key, Params, {}, nullptr);
    };
    // Updates of 5, 16 and 3 bytes end at offsets 5, 21 and 24, so blocks are split across calls
    // and the context has to hold back incomplete ones.
    const auto Streamed = ProviderJob(P, Init(), Encrypting, In, {5, 16, 3});
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's loop
    // goes on with its next case.
    ASSERT_TRUE(Streamed);
    EXPECT_EQ(Hex(*Streamed), Expected);
    // OneShot runs this lambda twice, first with a null buffer to learn the size and then for the
    // output, so the call has to be repeatable with the same key and parameters.
    const auto ById = OneShot([&](void* Out, int32_t& Size) {
      Encrypting ? P.Encrypt(Alg, Mode, Key, In.data(), int32_t(In.size()), Out, Size, Params, {}, nullptr)
                 : P.Decrypt(Alg, Mode, Key, In.data(), int32_t(In.size()), Out, Size, Params, {}, nullptr);
    });
    ASSERT_TRUE(ById);
    EXPECT_EQ(Hex(*ById), Expected);
    const ByteArray OID = AlgorithmIdToOID(Alg);
    // Without an OID there is nothing more to compare; such a cipher is checked by id alone.
    if (OID.empty()) return;
    // No pieces are given here, so the whole input goes through a single update, unlike the
    // streamed run by id.
    const auto ByOIDStreamed = ProviderJob(
        P,
        Encrypting ? P.EncryptInit(OID, {}, Mode, Key, Params, {}, nullptr)
                   : P.DecryptInit(OID, {}, Mode, Key, Params, {}, nullptr),
        Encrypting, In);
    ASSERT_TRUE(ByOIDStreamed);
    EXPECT_EQ(Hex(*ByOIDStreamed), Expected);
    const auto ByOID = OneShot([&](void* Out, int32_t& Size) {
      Encrypting ? P.Encrypt(OID, {}, Mode, Key, In.data(), int32_t(In.size()), Out, Size, Params, {}, nullptr)
                 : P.Decrypt(OID, {}, Mode, Key, In.data(), int32_t(In.size()), Out, Size, Params, {}, nullptr);
    });
    ASSERT_TRUE(ByOID);
    EXPECT_EQ(Hex(*ByOID), Expected);
  }
};

TEST_F(BuiltInProviderCiphers, CBCAndCTRKnownAnswers) {
  for (const auto& C : CipherKnownAnswers()) {
    const ByteArray Plain = Hex(C.Plain);
    // One key object serves the three checks below, and each expects the answer for the original
    // IV. A job that moved the IV inside the key forward would spoil the next one.
    TCustomCryptoKey* CBC = MakeProviderKey(P, C.Alg, Hex(C.Key), Hex(C.IV));
    ExpectEveryWay(C.Alg, SYM_MODE_CBC, CBC, true, Plain, C.CBC);
    ExpectEveryWay(C.Alg, SYM_MODE_CBC, CBC, false, Hex(C.CBC), C.Plain);
    // Block ciphers run CBC by default.
    ExpectEveryWay(C.Alg, SYM_MODE_DEFAULT, CBC, true, Plain, C.CBC);
    // Dropping three bytes leaves an incomplete last block. Counter mode gives as many bytes as it
    // gets, so no padding is involved, and C.CTR is the answer for this shortened text.
    const ByteArray Short(Plain.begin(), Plain.end() - 3);
    TCustomCryptoKey* CTR = MakeProviderKey(P, C.Alg, Hex(C.Key), Hex(C.CounterIV));
    ExpectEveryWay(C.Alg, SYM_MODE_CTR, CTR, true, Short, C.CTR);
    ExpectEveryWay(C.Alg, SYM_MODE_CTR, CTR, false, Hex(C.CTR), Hex(Short));
  }
}

// SP 800-38A through the provider: the CAVP sets of ECB, CBC and CFB-128 (mode code 3), and
// the CTR files.
TEST_F(BuiltInProviderCiphers, AESCAVPFiles) {
  struct Set {
    const char* Folder;
    const char* Prefix;
    int32_t Mode;
  };
  // SYM_MODE_CFB8 is paired with the CFB128 files: despite its name, the mode is expected to feed
  // back whole 128-bit blocks.
  const Set Sets[] = {{"ECB", "ECB", SYM_MODE_ECB}, {"CBC", "CBC", SYM_MODE_CBC}, {"CFB", "CFB128", SYM_MODE_CFB8}};
  // Picks the id by the key length in bytes: 16, 24, and whatever else is left counts as AES-256.
  const auto AESId = [](size_t Bytes) {
    return Bytes == 16 ? ALG_CIPHER_AES128 : Bytes == 24 ? ALG_CIPHER_AES192 : ALG_CIPHER_AES256;
  };
  size_t Checked = 0;
  for (const auto& S : Sets)
    for (const char* Kind : {"GFSbox", "VarTxt", "MMT"})
      for (const char* Bits : {"128", "192", "256"}) {
        // For example, the folder CFB, prefix CFB128, kind MMT and 192 bits give
        // ciphers/AES/CFB/CFB128MMT192.rsp.
        const std::string File = std::string("ciphers/AES/") + S.Folder + "/" + S.Prefix + Kind + Bits + ".rsp";
        for (const auto& R : ReadVectors(File)) {
          SCOPED_TRACE(File + " " + R["count"]);
          const ByteArray Key = R.Bytes("KEY");
          // Records without an IV, as ECB has no use for one, get an empty array.
          TCustomCryptoKey* K = MakeProviderKey(P, AESId(Key.size()), Key, R.Has("IV") ? R.Bytes("IV") : ByteArray{});
          // A record holds both texts, and its direction decides which is the input and which the
          // expected output.
          const bool Encrypting = !R.Decrypt;
          const auto Out = ProviderJob(
              P,
              Encrypting ? P.EncryptInit(AESId(Key.size()), S.Mode, K, nullptr, {}, nullptr)
                         : P.DecryptInit(AESId(Key.size()), S.Mode, K, nullptr, {}, nullptr),
              Encrypting, R.Bytes(Encrypting ? "PLAINTEXT" : "CIPHERTEXT"), {7, 16});
          ASSERT_TRUE(Out);
          // Hex writes lower case, so the text from the file is brought to the same form before
          // comparing.
          EXPECT_EQ(Hex(*Out), LowerCase(R[Encrypting ? "CIPHERTEXT" : "PLAINTEXT"]));
          // ProviderJob has already released the context that worked with this key, so the key can
          // go back to the provider now.
          P.ReleaseKey(K);
          ++Checked;
        }
      }
  for (const char* Bits : {"128", "192", "256"})
    for (const auto& R : ReadVectors(std::string("ciphers/AES/CTR/aes-") + Bits + "-ctr.txt")) {
      TCustomCryptoKey* K = MakeProviderKey(P, AESId(R.Bytes("KEY").size()), R.Bytes("KEY"), R.Bytes("IV"));
      // The key reports the id it was created with, which saves working it out from the length
      // again.
      ExpectEveryWay(K->Algorithm(), SYM_MODE_CTR, K, true, R.Bytes("PLAINTEXT"), LowerCase(R["CIPHERTEXT"]));
      ++Checked;
    }
  // Keeps the test from passing with hardly any records read, as the loops alone would do if the
  // files came back empty.
  EXPECT_GT(Checked, 500u);
}

// GCM and CCM with their settings as context properties: the nonce and tag size in the Init
// parameters, the associated data fed while its phase is open, then closed through the
// "aead-associated-data" property.
TEST_F(BuiltInProviderCiphers, AuthenticatedModesThroughContextProperties) {
  // Runs one authenticated job in the order the modes need: Init with nonce and tag size, the
  // associated data in one update, the end of that phase, then the payload in pieces of 9 bytes.
  // ProviderJob finishes and releases the context; a failed authentication comes back as nullopt.
  const auto Job = [&](int32_t Alg, int32_t Mode, TCustomCryptoKey* Key, bool Encrypting,
                       const TRelativeDistinguishedName& Params, const ByteArray& AAD, const ByteArray& Data) {
    TCustomCryptoContext* Context = Encrypting ? P.EncryptInit(Alg, Mode, Key, &Params, {}, nullptr)
                                               : P.DecryptInit(Alg, Mode, Key, &Params, {}, nullptr);
    if (!AAD.empty()) {
      ByteArray Scratch(AAD.size() + 16);
      // Size goes in as the room in Scratch and must come back as 0, because associated data is
      // authenticated but yields no output.
      int32_t Size = int32_t(Scratch.size());
      if (Encrypting)
        P.EncryptUpdate(Context, AAD.data(), int32_t(AAD.size()), Scratch.data(), Size, nullptr, {}, nullptr);
      else
        P.DecryptUpdate(Context, AAD.data(), int32_t(AAD.size()), Scratch.data(), Size, nullptr, {}, nullptr);
      EXPECT_EQ(Size, 0);
    }
    // Stands outside the condition, so the phase is closed for empty associated data as well; what
    // ProviderJob feeds from here on is payload.
    Context->SetContextProp(CTXPROP_AEAD_ASSOCIATED_DATA, BooleanToPropertyBuffer(false));
    return ProviderJob(P, Context, Encrypting, Data, {9});
  };
  size_t Checked = 0, Rejected = 0;
  for (const auto& R : ReadVectors("ciphers/AES/GCM/gcmEncryptExtIV128.rsp")) {
    // Records without a count are left out of the job and of Checked.
    if (!R.Has("count")) continue;
    TCustomCryptoKey* Key = MakeProviderKey(P, ALG_CIPHER_AES128, R.Bytes("Key"));
    TRelativeDistinguishedName Params;
    Params.Add(CTXPROP_AEAD_NONCE, R.Bytes("IV"));
    // The tag size is given in bytes, taken from the length of the tag in the record.
    Params.Add(CTXPROP_AEAD_TAG_SIZE, IntegerToPropertyBuffer(int32_t(R.Bytes("Tag").size())));
    const auto Sealed = Job(ALG_CIPHER_AES128, SYM_MODE_GCM, Key, true, Params, R.Bytes("AAD"), R.Bytes("PT"));
    ASSERT_TRUE(Sealed);
    // The tag follows the ciphertext in the output, and decryption takes the two back in the same
    // joined form.
    EXPECT_EQ(Hex(*Sealed), LowerCase(R["CT"] + R["Tag"])) << R["count"];
    const auto Opened = Job(ALG_CIPHER_AES128, SYM_MODE_GCM, Key, false, Params, R.Bytes("AAD"), *Sealed);
    ASSERT_TRUE(Opened);
    EXPECT_EQ(Hex(*Opened), LowerCase(R["PT"]));
    // An empty result has no last byte to alter.
    if (!Sealed->empty()) {
      ByteArray Forged = *Sealed;
      // The last byte belongs to the tag, so one flipped bit leaves the ciphertext as it was and
      // must still make the whole job fail.
      Forged.back() ^= 1;
      // Tests for nullopt, not for an empty text: a record with an empty plaintext opens to an
      // empty array, which counts as success.
      EXPECT_FALSE(Job(ALG_CIPHER_AES128, SYM_MODE_GCM, Key, false, Params, R.Bytes("AAD"), Forged));
      ++Rejected;
    }
    P.ReleaseKey(Key);
    ++Checked;
  }
  EXPECT_GT(Checked, 1000u);
  EXPECT_GT(Rejected, 1000u);

  // SP 800-38C C.1, with the lengths as properties too.
  TCustomCryptoKey* Key = MakeProviderKey(P, ALG_CIPHER_AES128, Hex("404142434445464748494a4b4c4d4e4f"));
  TRelativeDistinguishedName Params;
  Params.Add(CTXPROP_AEAD_NONCE, Hex("10111213141516"));
  Params.Add(CTXPROP_AEAD_TAG_SIZE, IntegerToPropertyBuffer(4));
  // CCM works the lengths into its first block, so they have to be known before any data: 8 bytes
  // of associated data and 4 of payload. The result is 8 bytes long, 4 of ciphertext and 4 of tag.
  Params.Add(CTXPROP_CCM_A_SIZE, IntegerToPropertyBuffer(8));
  Params.Add(CTXPROP_CCM_PAYLOAD_SIZE, IntegerToPropertyBuffer(4));
  const auto Sealed = Job(ALG_CIPHER_AES128, SYM_MODE_CCM, Key, true, Params, Hex("0001020304050607"), Hex("20212223"));
  ASSERT_TRUE(Sealed);
  EXPECT_EQ(Hex(*Sealed), "7162015b4dac255d");
  // The same parameters serve for opening. The payload size stays 4 although 8 bytes are fed,
  // since it doesn't count the tag.
  const auto Opened = Job(ALG_CIPHER_AES128, SYM_MODE_CCM, Key, false, Params, Hex("0001020304050607"), *Sealed);
  ASSERT_TRUE(Opened);
  EXPECT_EQ(Hex(*Opened), "20212223");

  // One-shot CCM without associated data: the size asked first makes room for the tag.
  TRelativeDistinguishedName OneShotParams;
  OneShotParams.Add(CTXPROP_AEAD_NONCE, Hex("10111213141516"));
  OneShotParams.Add(CTXPROP_AEAD_TAG_SIZE, IntegerToPropertyBuffer(16));
  OneShotParams.Add(CTXPROP_CCM_PAYLOAD_SIZE, IntegerToPropertyBuffer(32));
  const ByteArray Plain(32, 0x3C);
  const ByteArray Whole = P.Encrypt(ALG_CIPHER_AES128, SYM_MODE_CCM, Key, Plain, &OneShotParams);
  // The one-shot call never touches the associated-data property, while Job closes that phase
  // explicitly; both have to arrive at the same bytes, 32 of ciphertext and 16 of tag.
  EXPECT_EQ(Whole, *Job(ALG_CIPHER_AES128, SYM_MODE_CCM, Key, true, OneShotParams, {}, Plain));
  EXPECT_EQ(Whole.size(), 48u);
  const auto Back = OneShot([&](void* Out, int32_t& Size) {
    P.Decrypt(ALG_CIPHER_AES128, SYM_MODE_CCM, Key, Whole.data(), int32_t(Whole.size()), Out, Size, &OneShotParams,
              {}, nullptr);
  });
  ASSERT_TRUE(Back);
  EXPECT_EQ(*Back, Plain);
}

// Each cipher in each of its classic modes: the provider gives what the engine gives on its
// own (the engine tests hold the known answers), and decrypts it back. The authenticated
// modes have their own test above.
TEST_F(BuiltInProviderCiphers, EveryCipherInEveryModeMatchesTheEngine) {
  const int32_t Ciphers[] = {ALG_CIPHER_AES128,   ALG_CIPHER_AES192,      ALG_CIPHER_AES256,  ALG_CIPHER_DES,
                             ALG_CIPHER_3DES,     ALG_CIPHER_RC2,         ALG_CIPHER_BLOWFISH, ALG_CIPHER_TWOFISH,
                             ALG_CIPHER_TWOFISH128, ALG_CIPHER_TWOFISH256, ALG_CIPHER_CAST128, ALG_CIPHER_IDEA,
                             ALG_CIPHER_SERPENT,  ALG_CIPHER_SERPENT128,  ALG_CIPHER_SERPENT256, ALG_CIPHER_RC4,
                             ALG_CIPHER_IDENTITY};
  // 96 bytes are 6 blocks of 16 or 12 blocks of 8, so ECB and CBC come out even without padding.
  // The values wrap at 256, first at index 23, where 23 * 11 + 3 gives 0.
  ByteArray Data(96);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = uint8_t(I * 11 + 3);
  size_t Runs = 0;
  for (const int32_t Alg : Ciphers) {
    SCOPED_TRACE(Alg);
    ASSERT_TRUE(P.IsAlgorithmSupported(Alg, 0));
    // The fallback of -1 marks a property that gives no number.
    const int32_t Block = PropertyBufferToInteger(P.GetAlgorithmProperty(Alg, 0, ALGPROP_BLOCK_SIZE), -1);
    const int32_t KeyLen = PropertyBufferToInteger(P.GetAlgorithmProperty(Alg, 0, ALGPROP_DEFAULT_KEY_SIZE), -1);
    // A cipher that reports no positive default key size gets 16 bytes.
    const ByteArray KeyBytes(size_t(KeyLen > 0 ? KeyLen : 16), 0x5C);
    const bool Stream = P.GetAlgorithmClass(Alg) == ALG_CLASS_STREAM;
    // A stream cipher gets no IV; the others get one as long as their block.
    ByteArray IV(size_t(Stream ? 0 : Block));
    // With a 16-byte block the last byte is 0xFF, so a counter whose lowest byte stands there
    // carries over at its first step.
    for (size_t I = 0; I < IV.size(); ++I) IV[I] = uint8_t(0xF0 + I);
    std::vector<int32_t> Modes = {SYM_MODE_DEFAULT};
    // The block modes don't apply to stream ciphers, which run in their default mode alone.
    if (!Stream) Modes = {SYM_MODE_ECB, SYM_MODE_CBC, SYM_MODE_CFB8, SYM_MODE_CTR};
    for (const int32_t Mode : Modes) {
      SCOPED_TRACE(Mode);
      TCustomCryptoKey* Key = MakeProviderKey(P, Alg, KeyBytes, IV);
      // The engine is set up directly with the same key and IV. Its mode codes are its own, so the
      // provider's code is translated first.
      auto Engine = MakeEngine(Alg, ProviderModeToBuiltInMode(Mode), KeyBytes, IV);
      // The expected bytes come from the engine, so this test shows that the provider hands over
      // algorithm, mode, key and IV unchanged, not that the cipher itself is right.
      const ByteArray Expected = RunJob(*Engine.Cipher, true, Data);
      ExpectEveryWay(Alg, Mode, Key, true, Data, Hex(Expected));
      ExpectEveryWay(Alg, Mode, Key, false, Expected, Hex(Data));
      ++Runs;
    }
  }
  // Of the 17 ciphers, 15 run in four modes and two in one: 15 * 4 + 2 = 62. A cipher added to the
  // list, or one whose class changes, alters this number.
  EXPECT_EQ(Runs, 62u);
}

// PKCS#5 padding chosen through the "padding-type" property, in the parameters or later.
TEST_F(BuiltInProviderCiphers, PaddingThroughProperties) {
  TCustomCryptoKey* Key = MakeProviderKey(P, ALG_CIPHER_AES128, ByteArray(16, 1), ByteArray(16, 2));
  TRelativeDistinguishedName Params;
  Params.Add(CTXPROP_PADDING_TYPE, platform::BytesOf("pkcs#5"));
  const ByteArray Plain(37, 0xAB);
  const auto Sealed = ProviderJob(P, P.EncryptInit(ALG_CIPHER_AES128, SYM_MODE_CBC, Key, &Params, {}, nullptr), true,
                                  Plain, {10});
  ASSERT_TRUE(Sealed);
  // 37 bytes leave 5 in the third block, so 11 bytes of padding fill it up to 48.
  EXPECT_EQ(Sealed->size(), 48u);
  // Started without parameters, so the context has no padding at first. The property is set before
  // any data is fed, and the 11 padding bytes must then be gone from the opened text.
  TCustomCryptoContext* Context = P.DecryptInit(ALG_CIPHER_AES128, SYM_MODE_CBC, Key, nullptr, {}, nullptr);
  EXPECT_EQ(Context->Padding(), SYM_PADDING_NONE);
  Context->SetContextProp(CTXPROP_PADDING_TYPE, platform::BytesOf("pkcs#5"));
  EXPECT_EQ(Context->Padding(), SYM_PADDING_PKCS5);
  const auto Opened = ProviderJob(P, Context, false, *Sealed, {17});
  ASSERT_TRUE(Opened);
  EXPECT_EQ(*Opened, Plain);
}

}  // namespace
}  // namespace corvane::crypto
