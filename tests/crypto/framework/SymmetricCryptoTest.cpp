// The cipher facade end to end: facade -> process-wide manager -> built-in provider ->
// context -> engine, against the engine-level known answers.
#include <gtest/gtest.h>

#include "SymmetricFacadeSupport.h"
#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "crypto/framework/facades/SymmetricCryptoFactory.h"
#include "platform/OID.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto {
namespace {

using namespace testing;
using platform::ByteArray;

// Every cipher of the engine table, CBC and CTR, both directions, in every form; with
// PKCS#5 the CBC output is the same blocks and one block of padding more.
TEST(SymmetricCryptoFacade, EngineKnownAnswersInEveryForm) {
  // A table entry that fails is named in the output by its key, since the trace is set afresh on
  // each pass.
  for (const auto& C : CipherKnownAnswers()) {
    SCOPED_TRACE(C.Key);
    const ByteArray Plain = Hex(C.Plain);
    // The test keeps ownership of the key material and gives the facade a raw pointer, so the
    // owner is declared ahead of the ciphers that use it and is destroyed after them.
    auto CBCKey = MakeKeyMaterial(Hex(C.Key), Hex(C.IV));
    TSymmetricCrypto CBC(C.Alg, FMode::cmCBC);
    CBC.SetKeyMaterial(CBCKey.get());
    CBC.SetPadding(FPad::cpNone);
    // Pieces of 3 and 13 bytes leave a block unfinished and then complete it, so input has to be
    // carried from one update to the next. Decryption below cuts at 8 and 5, and its cut points
    // drift against the block boundaries instead.
    ExpectEveryForm(CBC, true, Plain, C.CBC, {3, 13});
    ExpectEveryForm(CBC, false, Hex(C.CBC), C.Plain, {8, 5});
    // A fresh object, because this one keeps its initial padding, which is PKCS#5, while the first
    // was switched to cpNone.
    TSymmetricCrypto Padding(C.Alg, FMode::cmCBC);
    Padding.SetKeyMaterial(CBCKey.get());
    const ByteArray Padded = RunOneShot(Padding, true, Plain);
    // The plaintext is whole blocks, so the padding is a full block. This stops the test on a
    // mismatch because the next line slices Padded at Plain.size().
    ASSERT_EQ(Padded.size(), Plain.size() + size_t(Padding.BlockSize()));
    EXPECT_EQ(Hex(ByteArray(Padded.begin(), Padded.begin() + ptrdiff_t(Plain.size()))), C.CBC);
    ExpectEveryForm(Padding, false, Padded, C.Plain, {7});

    // Dropping 3 bytes makes the message end inside a block. CTR must then return exactly that
    // many bytes, although this cipher's padding is never set to cpNone.
    const ByteArray Short(Plain.begin(), Plain.end() - 3);
    auto CTRKey = MakeKeyMaterial(Hex(C.Key), Hex(C.CounterIV));
    TSymmetricCrypto CTR(C.Alg, FMode::cmCTR);
    CTR.SetKeyMaterial(CTRKey.get());
    ExpectEveryForm(CTR, true, Short, C.CTR, {5});
    ExpectEveryForm(CTR, false, Hex(C.CTR), Hex(Short), {1, 9});
  }
}

// Every cipher id through the factory's objects, in each of its classic modes: the facade
// gives in every form what the engine gives on its own (whose known answers the engine
// tests hold), and decrypts it back.
TEST(SymmetricCryptoFacade, EveryCipherInEveryModeMatchesTheEngine) {
  const int32_t Ciphers[] = {ALG_CIPHER_AES128,     ALG_CIPHER_AES192,  ALG_CIPHER_AES256,   ALG_CIPHER_DES,
                             ALG_CIPHER_3DES,       ALG_CIPHER_RC2,     ALG_CIPHER_BLOWFISH, ALG_CIPHER_TWOFISH128,
                             ALG_CIPHER_TWOFISH256, ALG_CIPHER_CAST128, ALG_CIPHER_IDEA,     ALG_CIPHER_SERPENT128,
                             ALG_CIPHER_SERPENT256, ALG_CIPHER_RC4,     ALG_CIPHER_IDENTITY};
  // 96 is a multiple of both 8 and 16, so ECB and CBC accept the data without padding for either
  // block size.
  ByteArray Data(96);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = uint8_t(I * 11 + 3);
  TSymmetricCryptoFactory Factory;
  size_t Runs = 0;
  for (const int32_t Alg : Ciphers) {
    SCOPED_TRACE(Alg);
    int32_t KeyLen = 0, BlockLen = 0;
    Factory.GetDefaultKeyAndBlockLengths(Alg, KeyLen, BlockLen);
    // A cipher that reports no default key length gets 16 bytes, so that there is still a key to
    // set.
    const ByteArray KeyBytes(size_t(KeyLen > 0 ? KeyLen : 16), 0x5C);
    const bool Stream = DefaultCryptoProviderManager().GetAlgorithmClass(Alg) == ALG_CLASS_STREAM;
    ByteArray IV(size_t(Stream ? 0 : BlockLen));
    // For a 16-byte block the IV ends in 0xFF, so the first step of the CTR counter already
    // carries: fe ff becomes ff 00.
    for (size_t I = 0; I < IV.size(); ++I) IV[I] = uint8_t(0xF0 + I);
    auto Key = MakeKeyMaterial(KeyBytes, IV);
    const std::vector<FMode> Modes = Stream
                                         ? std::vector<FMode>{FMode::cmDefault}
                                         : std::vector<FMode>{FMode::cmECB, FMode::cmCBC, FMode::cmCFB8, FMode::cmCTR};
    for (const FMode M : Modes) {
      SCOPED_TRACE(int(M));
      const auto Cipher = Factory.CreateInstance(Alg, M);
      ASSERT_TRUE(Cipher);
      Cipher->SetKeyMaterial(Key.get());
      Cipher->SetPadding(FPad::cpNone);
      // The mode goes through both conversions, facade to provider and provider to built-in,
      // before the engine sees it. The engine gets the raw key and IV, so its result does not
      // depend on the facade's key material.
      auto Engine = MakeEngine(Alg, ProviderModeToBuiltInMode(ModeToProviderMode(M)), KeyBytes, IV);
      const ByteArray Expected = RunJob(*Engine.Cipher, true, Data);
      // The 96 bytes go in as 17, 8, 17, 8, 17, 8, 17 and 4. The first piece runs one byte past a
      // 16-byte block, and the last is shorter than its turn in the cycle.
      ExpectEveryForm(*Cipher, true, Data, Hex(Expected), {17, 8});
      ExpectEveryForm(*Cipher, false, Expected, Hex(Data), {5});
      ++Runs;
    }
  }
  // Thirteen block ciphers in four modes and two stream ids in one give 13 * 4 + 2 = 54. Adding a
  // cipher or a mode changes this number; it also catches an id that lands in the other class and
  // so gets the other list of modes.
  EXPECT_EQ(Runs, 54u);
}

// RC4 made by the factory, with the 1536 keystream bytes of "arcfour128" skipped, and
// without a skip (RFC 6229, 40-bit key, offset 0).
TEST(SymmetricCryptoFacade, RC4WithAndWithoutSkippedKeystream) {
  const auto& Known = RC4SkipKnownAnswer;
  auto Key = MakeKeyMaterial(Hex(Known.Key));
  auto Cipher = TSymmetricCryptoFactory().CreateInstance(ALG_CIPHER_RC4, FMode::cmDefault);
  // The skip setting is reached through the RC4 class. The cast to a reference throws if the
  // factory returned another type, which fails the test here.
  auto& RC4 = dynamic_cast<TRC4SymmetricCrypto&>(*Cipher);
  RC4.SetKeyMaterial(Key.get());
  // The skip has to apply anew at the start of each run: the three forms use this one object in
  // turn, and a keystream that simply ran on would give the second form a different result.
  RC4.SetSkipKeystreamBytes(1536);
  ExpectEveryForm(RC4, true, Hex(Known.Plain), Known.Cipher, {7});
  ExpectEveryForm(RC4, false, Hex(Known.Cipher), Known.Plain, {1});
  EXPECT_TRUE(RC4.IsStreamCipher());

  // The same object is used again with another skip and another key, so nothing of the earlier
  // setup may linger in the next run.
  RC4.SetSkipKeystreamBytes(0);
  auto Short = MakeKeyMaterial(Hex("0102030405"));
  RC4.SetKeyMaterial(Short.get());
  // Encrypting zeros returns the keystream itself, so the expected value can be compared directly
  // with published keystream bytes.
  ExpectEveryForm(RC4, true, ByteArray(16, 0), "b2396305f03dc027ccc3524a0a1118a8", {3});
}

// SP 800-38A F.5 (CTR-AES) and the counter wrapping through all 128 and all 64 bits.
TEST(SymmetricCryptoFacade, CTRKnownAnswersAndCounterWrap) {
  auto Key = MakeKeyMaterial(Hex("2b7e151628aed2a6abf7158809cf4f3c"), Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
  TSymmetricCrypto AES(ALG_CIPHER_AES128, FMode::cmCTR);
  AES.SetKeyMaterial(Key.get());
  // The 64 bytes go in as 7, 1, 30, 7, 1 and 18, so keystream left over from a block must be kept
  // between updates. The output is 64 bytes as well, with no padding added.
  ExpectEveryForm(AES, true,
                  Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
                      "f69f2445df4f9b17ad2b417be66c3710"),
                  "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab"
                  "1e031dda2fbe03d1792170a0f3009cee",
                  {7, 1, 30});
  const struct {
    int32_t Alg;
    // A reference, so the table refers to the shared known answers and does not copy them.
    const TStreamKnownAnswer& Known;
  } Wraps[] = {{ALG_CIPHER_AES128, AESCounterWrapKnownAnswer}, {ALG_CIPHER_BLOWFISH, BlowfishCounterWrapKnownAnswer}};
  for (const auto& W : Wraps) {
    SCOPED_TRACE(W.Alg);
    auto WrapKey = MakeKeyMaterial(Hex(W.Known.Key), Hex(W.Known.IV));
    TSymmetricCrypto CTR(W.Alg, FMode::cmCTR);
    CTR.SetKeyMaterial(WrapKey.get());
    // The first two cuts, at bytes 10 and 20, fall inside a block for both the 16-byte and the
    // 8-byte cipher.
    ExpectEveryForm(CTR, true, Hex(W.Known.Plain), W.Known.Cipher, {10, 10, 20});
  }

  // Little-endian counting, set before the context is made: ff ff ff ff 00.. steps to
  // 00 00 00 00 01.., whose encryption ECB gives independently.
  auto LEKey = MakeKeyMaterial(Hex("000102030405060708090a0b0c0d0e0f"), Hex("ffffffff000000000000000000000000"));
  TSymmetricCrypto LE(ALG_CIPHER_AES128, FMode::cmCTR);
  LE.SetKeyMaterial(LEKey.get());
  LE.SetCTRLittleEndian(true);
  // Two blocks of zeros give the bare keystream, which is the encryption of the first counter
  // followed by that of the second.
  const ByteArray Stream = RunOneShot(LE, true, ByteArray(32, 0));
  EXPECT_TRUE(LE.CTRLittleEndian());
  TSymmetricCrypto ECB(ALG_CIPHER_AES128, FMode::cmECB);
  ECB.SetKeyMaterial(LEKey.get());
  // Without this, ECB would append a padding block and return 48 bytes against the 32 of the
  // keystream.
  ECB.SetPadding(FPad::cpNone);
  // The second block tells the byte orders apart: counting from the other end would have given ff
  // ff ff ff 00.. with 01 in the last byte.
  EXPECT_EQ(Stream, RunOneShot(ECB, true, Hex("ffffffff00000000000000000000000000000000010000000000000000000000")));
}

// cmCFB8 is the provider's mode 3: CFB over the whole block (CFB-128 for AES), SP 800-38A
// CAVP sets, the data cut unevenly.
TEST(SymmetricCryptoFacade, CFB8IsFullBlockCFB) {
  // Counts the records, so that vector files yielding few or none fail the test instead of passing
  // it with empty loops.
  size_t Checked = 0;
  for (const char* Bits : {"128", "192", "256"})
    for (const auto& R : ReadVectors(std::string("ciphers/AES/CFB/CFB128MMT") + Bits + ".rsp")) {
      SCOPED_TRACE(std::string(Bits) + " " + R["count"]);
      const ByteArray KeyBytes = R.Bytes("KEY");
      // The key length alone picks the cipher id: 16 bytes for AES-128, 24 for AES-192 and
      // anything else for AES-256.
      const int32_t Alg = KeyBytes.size() == 16   ? ALG_CIPHER_AES128
                          : KeyBytes.size() == 24 ? ALG_CIPHER_AES192
                                                  : ALG_CIPHER_AES256;
      auto Key = MakeKeyMaterial(KeyBytes, R.Bytes("IV"));
      TSymmetricCrypto CFB(Alg, FMode::cmCFB8);
      CFB.SetKeyMaterial(Key.get());
      // Each record is run only in the direction it was written for. Its hex is lowered because
      // the helper compares text, and its own hex is lower case. The cuts end inside a block,
      // complete it, pass a whole block, then leave 3 bytes over.
      if (R.Decrypt)
        ExpectEveryForm(CFB, false, R.Bytes("CIPHERTEXT"), LowerCase(R["PLAINTEXT"]), {5, 11, 16, 3});
      else
        ExpectEveryForm(CFB, true, R.Bytes("PLAINTEXT"), LowerCase(R["CIPHERTEXT"]), {5, 11, 16, 3});
      ++Checked;
    }
  EXPECT_GT(Checked, 50u);
}

// Size questions and answers of the one-shot forms.
TEST(SymmetricCryptoFacade, OneShotSizes) {
  auto Key = MakeKeyMaterial(ByteArray(16, 1), ByteArray(16, 2));
  TSymmetricCrypto CBC(ALG_CIPHER_AES128, FMode::cmCBC);
  CBC.SetKeyMaterial(Key.get());
  const ByteArray Block(16, 0x61);
  // The filler shows whether a call wrote anything: a size question must leave all 48 bytes as
  // they are.
  ByteArray Out(48, 0xEE);
  int32_t Size = 0;
  // In the one-shot form a size of 0 is a question even with a real buffer. The answer is 32: 16
  // bytes of data and a full block of PKCS#5 padding.
  CBC.Encrypt(Block.data(), 16, Out.data(), Size);
  EXPECT_EQ(Size, 32);
  EXPECT_EQ(Out, ByteArray(48, 0xEE));
  // One byte less than needed. A size other than 0 is taken as a capacity, so this is an error and
  // not another question.
  Size = 31;
  EXPECT_EQ(MessageOf<FacadeError>([&] { CBC.Encrypt(Block.data(), 16, Out.data(), Size); }),
            "Output buffer too small");
  // Size goes in as the capacity and comes back as the length written, 48 and then 32, so it must
  // be set again before each call.
  Size = 48;
  CBC.Encrypt(Block.data(), 16, Out.data(), Size);
  EXPECT_EQ(Size, 32);
  const ByteArray Cipher(Out.begin(), Out.begin() + 32);
  // Decryption asks for the whole input and reports the unpadded length.
  Size = 0;
  CBC.Decrypt(Cipher.data(), 32, nullptr, Size);
  EXPECT_EQ(Size, 32);
  ByteArray Plain(32);
  // The 32 from the question serves as the capacity here, although only 16 bytes of plaintext come
  // back.
  CBC.Decrypt(Cipher.data(), 32, Plain.data(), Size);
  EXPECT_EQ(Size, 16);
  EXPECT_EQ(ByteArray(Plain.begin(), Plain.begin() + 16), Block);
  CBC.SetPadding(FPad::cpNone);
  Size = 0;
  CBC.Encrypt(Block.data(), 16, nullptr, Size);
  EXPECT_EQ(Size, 16);

  // Stream ciphers, CTR and CFB8 need exactly the input's size whatever the padding.
  auto RC4Key = MakeKeyMaterial(ByteArray(16, 3));
  TSymmetricCrypto RC4(ALG_CIPHER_RC4, FMode::cmDefault);
  TSymmetricCrypto CTR(ALG_CIPHER_AES128, FMode::cmCTR);
  TSymmetricCrypto CFB(ALG_CIPHER_AES128, FMode::cmCFB8);
  // RC4 gets key material without an IV, while the two AES ciphers share the key that has one.
  RC4.SetKeyMaterial(RC4Key.get());
  for (TSymmetricCrypto* Cipher : {&RC4, &CTR, &CFB}) {
    if (Cipher != &RC4) Cipher->SetKeyMaterial(Key.get());
    for (FPad P : {FPad::cpNone, FPad::cpPKCS5}) {
      Cipher->SetPadding(P);
      Size = 0;
      Cipher->Encrypt(Block.data(), 13, nullptr, Size);
      EXPECT_EQ(Size, 13);
      // Size still holds the 13 just answered, so this call runs with exactly the capacity the
      // question asked for.
      Cipher->Encrypt(Block.data(), 13, Out.data(), Size);
      EXPECT_EQ(Size, 13);
    }
  }

  // Nothing to output is no question: the work is done (here: refused for want of a key).
  TSymmetricCrypto NoKey(ALG_CIPHER_AES128, FMode::cmCTR);
  Size = 0;
  EXPECT_EQ(MessageOf<FacadeError>([&] { NoKey.Encrypt(Block.data(), 0, nullptr, Size); }), "Key material is not set");
  Size = 0;
  // With a key the same empty call goes through and reports 0 bytes.
  RC4.Encrypt(Block.data(), 0, nullptr, Size);
  EXPECT_EQ(Size, 0);
}

// The SSH transport's use: cpNone, whole blocks, one update per packet returning exactly
// its input size, in place.
TEST(SymmetricCryptoFacade, WholeBlockUpdatesInPlace) {
  auto Key = MakeKeyMaterial(ByteArray(16, 3), ByteArray(16, 4));
  ByteArray Data(96);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = uint8_t(I);
  for (FMode M : {FMode::cmCBC, FMode::cmCTR}) {
    TSymmetricCrypto Cipher(ALG_CIPHER_AES128, M);
    Cipher.SetKeyMaterial(Key.get());
    Cipher.SetPadding(FPad::cpNone);
    // The one-shot run and the updates below share one object, so InitializeEncryption has to
    // start again from the IV for the two results to agree.
    const ByteArray Expected = RunOneShot(Cipher, true, Data);
    ByteArray Buffer = Data;
    Cipher.InitializeEncryption();
    // Two updates of three blocks each. The second must continue from the first, with the CBC
    // chaining value or the CTR counter, or the last 48 bytes would differ.
    for (size_t Pos = 0; Pos < Buffer.size(); Pos += 48) {
      int32_t Size = 48;
      // Input and output are the same memory, so each block's input must be used before its output
      // replaces it. No finalize follows, as whole blocks without padding leave nothing held back.
      Cipher.EncryptUpdate(Buffer.data() + Pos, 48, Buffer.data() + Pos, Size);
      EXPECT_EQ(Size, 48);
    }
    EXPECT_EQ(Buffer, Expected);
  }
}

// A real buffer with a capacity of 0 is a capacity: input that gives nothing is consumed,
// output that does not fit is refused; a null buffer asks the provider for the size.
TEST(SymmetricCryptoFacade, ZeroCapacityNeverDropsInput) {
  auto Key = MakeKeyMaterial(ByteArray(16, 5), ByteArray(16, 6));
  ByteArray Data(32);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = uint8_t(3 * I);
  TSymmetricCrypto CBC(ALG_CIPHER_AES128, FMode::cmCBC);
  CBC.SetKeyMaterial(Key.get());
  CBC.SetPadding(FPad::cpNone);
  const ByteArray Expected = RunOneShot(CBC, true, Data);

  CBC.InitializeEncryption();
  ByteArray Out(32);
  int32_t Size = 0;
  CBC.EncryptUpdate(Data.data(), 5, nullptr, Size);
  EXPECT_EQ(Size, 1);  // the provider's answer for "nothing": no work done
  Size = 0;
  // The 5 bytes are taken in and held, since they do not fill a block and so need no output room.
  CBC.EncryptUpdate(Data.data(), 5, Out.data(), Size);
  EXPECT_EQ(Size, 0);
  Size = 0;
  // The 5 held bytes and these 27 make two whole blocks, 32 bytes of output, which a capacity of 0
  // cannot take.
  EXPECT_EQ(MessageOf<FacadeError>([&] { CBC.EncryptUpdate(Data.data() + 5, 27, Out.data(), Size); }),
            "Output buffer too small");
  Size = 32;
  // The same 27 bytes again. They give the full 32 only if the refused call consumed nothing and
  // kept the 5 bytes held before it.
  CBC.EncryptUpdate(Data.data() + 5, 27, Out.data(), Size);
  EXPECT_EQ(Size, 32);
  Size = 0;
  // The pointer is one past the end of the buffer but not null, so it counts as a real buffer of
  // capacity 0, which is enough because no bytes are left.
  CBC.FinalizeEncryption(Out.data() + 32, Size);
  EXPECT_EQ(Size, 0);
  EXPECT_EQ(Out, Expected);

  TSymmetricCrypto CTR(ALG_CIPHER_AES128, FMode::cmCTR);
  CTR.SetKeyMaterial(Key.get());
  CTR.InitializeEncryption();
  Size = 0;
  // CTR gives a byte out for each byte in, so even 5 bytes need room here, where CBC could hold
  // them back.
  EXPECT_EQ(MessageOf<FacadeError>([&] { CTR.EncryptUpdate(Data.data(), 5, Out.data(), Size); }),
            "Output buffer too small");
  Size = 0;
  CTR.EncryptUpdate(Data.data(), 0, Out.data(), Size);
  EXPECT_EQ(Size, 0);
}

// While decrypting with PKCS#5, an update cannot know whether a complete block is the last one and
// carries padding. It therefore keeps the block back, and the finalize call removes the padding:
// 11 bytes of text and 5 of padding make the single block here.
TEST(SymmetricCryptoFacade, PKCS5DecryptionHoldsTheLastBlock) {
  auto Key = MakeKeyMaterial(ByteArray(16, 7), ByteArray(16, 8));
  TSymmetricCrypto CBC(ALG_CIPHER_AES128, FMode::cmCBC);
  CBC.SetKeyMaterial(Key.get());
  const ByteArray Plain = platform::BytesOf("eleven byte");
  const ByteArray Cipher = RunOneShot(CBC, true, Plain);
  ASSERT_EQ(Cipher.size(), 16u);
  CBC.InitializeDecryption();
  ByteArray Out(16);
  int32_t Size = 16;
  CBC.DecryptUpdate(Cipher.data(), 16, Out.data(), Size);
  EXPECT_EQ(Size, 0);
  // The update set Size to 0, so the capacity has to be given again before the finalize call.
  Size = 16;
  CBC.FinalizeDecryption(Out.data(), Size);
  ASSERT_EQ(Size, 11);
  EXPECT_EQ(ByteArray(Out.begin(), Out.begin() + 11), Plain);
  // A damaged pad byte is the provider's padding error.
  ByteArray Bad = Cipher;
  // The bit is flipped in the ciphertext, so the whole AES block decrypts to unrelated bytes.
  // Whether these happen to end in valid padding depends on the key, IV and text; with other
  // values, check that this still throws.
  Bad[15] ^= 0x80;
  EXPECT_THROW(RunOneShot(CBC, false, Bad), EBaseError);
}

// Settings read from the object before a context exists and from the context after; a
// setting changed on a live context is not kept for the next one.
TEST(SymmetricCryptoFacade, SettingsBeforeAndDuringAContext) {
  auto Key = MakeKeyMaterial(ByteArray(32, 1), ByteArray(16, 2));
  TSymmetricCrypto Cipher(ALG_CIPHER_AES256, FMode::cmCTR);
  EXPECT_EQ(Cipher.AlgID(), ALG_CIPHER_AES256);
  EXPECT_EQ(Cipher.Mode(), FMode::cmCTR);
  EXPECT_EQ(Cipher.Padding(), FPad::cpPKCS5);
  EXPECT_EQ(Cipher.BlockSize(), 16);
  EXPECT_EQ(Cipher.KeySize(), 32);
  EXPECT_FALSE(Cipher.IsStreamCipher());
  EXPECT_FALSE(Cipher.AssociatedData());
  EXPECT_EQ(Cipher.TagSize(), 16);
  // The settings above can be read without a key, but a context cannot be made without one.
  EXPECT_EQ(MessageOf<FacadeError>([&] { Cipher.InitializeEncryption(); }), "Key material is not set");

  Cipher.SetKeyMaterial(Key.get());
  Cipher.InitializeEncryption();
  EXPECT_EQ(Cipher.Mode(), FMode::cmCTR);
  EXPECT_EQ(Cipher.KeySize(), 32);
  // These two calls reach the live context, and the getters below read the values back from it.
  Cipher.SetPadding(FPad::cpNone);
  Cipher.SetCTRLittleEndian(true);
  EXPECT_EQ(Cipher.Padding(), FPad::cpNone);
  EXPECT_TRUE(Cipher.CTRLittleEndian());
  // A new context is built from the object's own settings, so the padding and counter order return
  // to what they were before the first one.
  Cipher.InitializeEncryption();
  EXPECT_EQ(Cipher.Padding(), FPad::cpPKCS5);
  EXPECT_FALSE(Cipher.CTRLittleEndian());
}

// Construction itself refuses an unknown algorithm. The message shows an id in decimal, 0x7099 as
// 28825, and an OID in parentheses.
TEST(SymmetricCryptoFacade, CreationRefusals) {
  EXPECT_EQ(MessageOf<FacadeError>([] { TSymmetricCrypto(0x7099, FMode::cmCBC); }), "Unsupported algorithm 28825");
  EXPECT_EQ(MessageOf<FacadeError>([] { TSymmetricCrypto(platform::StrToOID("1.2.3.4"), FMode::cmCBC); }),
            "Unsupported algorithm (1.2.3.4)");
  // By OID: the object has no id, and the algorithm comes from the OID.
  TSymmetricCrypto ByOID(platform::StrToOID("2.16.840.1.101.3.4.1.2"), FMode::cmCBC);
  EXPECT_EQ(ByOID.AlgID(), ALG_UNKNOWN);
  EXPECT_EQ(ByOID.KeySize(), 16);
  // Entry 5 of the table has to be an AES-256 one, because the cipher below is chosen by the
  // AES-256-CBC OID. Reordering the table breaks this test.
  auto Key = MakeKeyMaterial(Hex(CipherKnownAnswers()[5].Key), Hex(CipherKnownAnswers()[5].IV));
  TSymmetricCrypto AES256(platform::StrToOID("2.16.840.1.101.3.4.1.42"), FMode::cmCBC);
  AES256.SetKeyMaterial(Key.get());
  AES256.SetPadding(FPad::cpNone);
  EXPECT_EQ(Hex(RunOneShot(AES256, true, Hex(CipherKnownAnswers()[5].Plain))), CipherKnownAnswers()[5].CBC);
  // Updates without a context are the provider's to refuse.
  ByteArray Buffer(16);
  int32_t Size = 16;
  // The one-shot run above leaves no context open, so this update has nothing to continue.
  EXPECT_THROW(AES256.EncryptUpdate(Buffer.data(), 16, Buffer.data(), Size), EBaseError);
}

// Pins the exact sequence of progress reports, which differs between the one-shot and stream
// forms, and shows that a handler can stop the work through its last argument.
TEST(SymmetricCryptoFacade, ProgressAndCancel) {
  auto Key = MakeKeyMaterial(ByteArray(16, 9), ByteArray(16, 1));
  TSymmetricCrypto Cipher(ALG_CIPHER_AES128, FMode::cmCTR);
  Cipher.SetKeyMaterial(Key.get());
  std::vector<std::pair<int64_t, int64_t>> Reports;
  Cipher.OnProgress = [&](TSymmetricCrypto& Sender, int64_t Total, int64_t Current, bool&) {
    EXPECT_EQ(&Sender, &Cipher);
    Reports.emplace_back(Total, Current);
  };
  const ByteArray Data(70000, 0x11);
  RunOneShot(Cipher, true, Data);
  // The one-shot form reports after each part of at most 65536 bytes, with no report at 0.
  // RunOneShot calls the cipher twice, so the single pair of reports also shows that the size
  // question reports nothing.
  EXPECT_EQ(Reports, (std::vector<std::pair<int64_t, int64_t>>{{70000, 65536}, {70000, 70000}}));
  Reports.clear();
  RunStream(Cipher, true, ByteArray(20000, 0x22));
  // The stream form reports once before reading, then after each part of at most 16384 bytes, and
  // once more at the end, which is why 20000 appears twice.
  EXPECT_EQ(Reports,
            (std::vector<std::pair<int64_t, int64_t>>{{20000, 0}, {20000, 16384}, {20000, 20000}, {20000, 20000}}));

  // Cancelling at the first report of a stream stops before anything is read.
  Cipher.OnProgress = [](TSymmetricCrypto&, int64_t, int64_t, bool& Cancel) { Cancel = true; };
  platform::TMemoryStream In, Out;
  In.WriteBytes(Data);
  // Writing leaves the position at the end, so the stream is rewound; the check on the position
  // below then means that nothing was read.
  In.SetPosition(0);
  EXPECT_EQ(MessageOf<FacadeError>([&] { Cipher.Encrypt(In, Out); }), "Interrupted by user");
  EXPECT_EQ(In.Position(), 0);
  EXPECT_EQ(Out.Size(), 0);
}

// A decrypt count limits how much of the stream belongs to the message, so a caller can go on
// reading whatever follows it.
TEST(SymmetricCryptoFacade, StreamDecryptCountsAndStopsAtItsCount) {
  auto Key = MakeKeyMaterial(ByteArray(16, 4), ByteArray(16, 5));
  TSymmetricCrypto Cipher(ALG_CIPHER_AES128, FMode::cmCBC);
  Cipher.SetKeyMaterial(Key.get());
  const ByteArray Plain(40000, 0x5C);
  ByteArray Cipher1 = RunStream(Cipher, true, Plain);
  // 40000 is 2500 whole blocks, so the padding adds a full block of 16.
  ASSERT_EQ(Cipher1.size(), 40016u);
  platform::TMemoryStream In, Out;
  In.WriteBytes(Cipher1);
  In.WriteBytes(ByteArray(7, 0xAA));  // bytes after the message stay unread
  In.SetPosition(0);
  // Reading on to the end would take in 40023 bytes, which is not a whole number of blocks.
  // RunStream passes 0 here instead and has the whole stream decrypted.
  Cipher.Decrypt(In, Out, int32_t(Cipher1.size()));
  EXPECT_EQ(Out.Bytes(), Plain);
  EXPECT_EQ(In.Position(), int64_t(Cipher1.size()));
}

// GCM (test case 4 of the GCM paper) and CCM (SP 800-38C example 1) through the
// one-shot AEAD forms; a damaged tag gives -1 and no plaintext.
TEST(SymmetricCryptoFacade, AEADKnownAnswersAndTagFailures) {
  auto GCMKey = MakeKeyMaterial(Hex("feffe9928665731c6d6a8f9467308308"));
  TSymmetricCrypto GCM(ALG_CIPHER_AES128, FMode::cmGCM);
  GCM.SetKeyMaterial(GCMKey.get());
  // The nonce is set on the cipher, not in the key material, which is made without an IV.
  GCM.SetNonce(Hex("cafebabefacedbaddecaf888"));
  const ByteArray AData = Hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const ByteArray Plain = Hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
      "ba637b39");
  int32_t Size = 0;
  GCM.EncryptAEAD(AData.data(), int32_t(AData.size()), Plain.data(), int32_t(Plain.size()), nullptr, Size);
  // The sealed form is the ciphertext followed by the 16-byte tag, so it is that much longer than
  // the plaintext.
  ASSERT_EQ(Size, int32_t(Plain.size()) + 16);
  ByteArray Sealed(size_t(Size), 0);
  GCM.EncryptAEAD(AData.data(), int32_t(AData.size()), Plain.data(), int32_t(Plain.size()), Sealed.data(), Size);
  EXPECT_EQ(
      Hex(Sealed),
      "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0a"
      "ac973d58e0915bc94fbc3221a5db94fae95ae7121a47");
  // Returns the plaintext length, or -1 when the tag does not match; the size of Out is the
  // capacity offered.
  const auto Open = [&](const ByteArray& In, ByteArray& Out) {
    int32_t OutSize = int32_t(Out.size());
    GCM.DecryptAEAD(AData.data(), int32_t(AData.size()), In.data(), int32_t(In.size()), Out.data(), OutSize);
    return OutSize;
  };
  ByteArray Opened(Plain.size());
  ASSERT_EQ(Open(Sealed, Opened), int32_t(Plain.size()));
  EXPECT_EQ(Opened, Plain);
  Sealed.back() ^= 1;
  // The buffer still holds the plaintext of the successful call, so it is cleared to let the check
  // below show that a failed one leaves none behind.
  Opened.assign(Plain.size(), 0);
  EXPECT_EQ(Open(Sealed, Opened), -1);
  EXPECT_EQ(Opened, ByteArray(Plain.size(), 0));

  // A message of only a tag needs no output, so asking is already checking: a forged one
  // still reports -1.
  TSymmetricCrypto Empty(ALG_CIPHER_AES128, FMode::cmGCM);
  Empty.SetKeyMaterial(GCMKey.get());
  Empty.SetNonce(Hex("cafebabefacedbaddecaf888"));
  ByteArray Tag = Hex("3247184b3c4f69a44dbcd22887bbb418");
  Size = 0;
  // The 16 input bytes are all tag, so the plaintext is empty and a Size of 0 means that the tag
  // was accepted.
  Empty.DecryptAEAD(nullptr, 0, Tag.data(), 16, nullptr, Size);
  EXPECT_EQ(Size, 0);
  Tag[0] ^= 1;
  Size = 0;
  Empty.DecryptAEAD(nullptr, 0, Tag.data(), 16, nullptr, Size);
  EXPECT_EQ(Size, -1);

  auto CCMKey = MakeKeyMaterial(Hex("404142434445464748494a4b4c4d4e4f"));
  TSymmetricCrypto CCM(ALG_CIPHER_AES128, FMode::cmCCM);
  CCM.SetKeyMaterial(CCMKey.get());
  CCM.SetNonce(Hex("10111213141516"));
  // With 4-byte tags the 4 bytes of plaintext seal to 8, the size of CCMOut. A 16-byte tag would
  // need 20.
  CCM.SetTagSize(4);
  const ByteArray CCMData = Hex("0001020304050607");
  const ByteArray CCMPlain = Hex("20212223");
  ByteArray CCMOut(8);
  Size = 8;
  CCM.EncryptAEAD(CCMData.data(), 8, CCMPlain.data(), 4, CCMOut.data(), Size);
  ASSERT_EQ(Size, 8);
  EXPECT_EQ(Hex(CCMOut), "7162015b4dac255d");
  ByteArray Back(4);
  Size = 4;
  CCM.DecryptAEAD(CCMData.data(), 8, CCMOut.data(), 8, Back.data(), Size);
  ASSERT_EQ(Size, 4);
  EXPECT_EQ(Back, CCMPlain);
  // This time a ciphertext byte is damaged and the tag is left alone; the tag covers the
  // ciphertext's message too, so the result is again -1, reported through Size and not as an
  // exception.
  CCMOut[0] ^= 1;
  Size = 4;
  CCM.DecryptAEAD(CCMData.data(), 8, CCMOut.data(), 8, Back.data(), Size);
  EXPECT_EQ(Size, -1);

  TSymmetricCrypto CBC(ALG_CIPHER_AES128, FMode::cmCBC);
  Size = 0;
  // No key was set either, yet the message is about the mode, so the mode is checked before the
  // key.
  EXPECT_EQ(MessageOf<FacadeError>([&] { CBC.EncryptAEAD(nullptr, 0, Plain.data(), 4, nullptr, Size); }),
            "Invalid cipher mode of operation");
}

// The static forms take key and IV as bytes and need no cipher object. Entry 0 of the table must
// have an 8-byte block, as the expected padding is 8 bytes.
TEST(SymmetricCryptoFacade, ClassLevelOperations) {
  const auto& C = CipherKnownAnswers()[0];
  const ByteArray Plain = Hex(C.Plain);
  const ByteArray Sealed =
      TSymmetricCrypto::Encrypt(C.Alg, Hex(C.Key), Hex(C.IV), FMode::cmCBC, Plain.data(), int32_t(Plain.size()));
  ASSERT_EQ(Sealed.size(), Plain.size() + 8);  // PKCS#5
  EXPECT_EQ(Hex(ByteArray(Sealed.begin(), Sealed.begin() + ptrdiff_t(Plain.size()))), C.CBC);
  EXPECT_EQ(
      TSymmetricCrypto::Decrypt(C.Alg, Hex(C.Key), Hex(C.IV), FMode::cmCBC, Sealed.data(), int32_t(Sealed.size())),
      Plain);

  EXPECT_TRUE(TSymmetricCrypto::IsAlgorithmSupported(ALG_CIPHER_IDEA));
  EXPECT_TRUE(TSymmetricCrypto::IsAlgorithmSupported(platform::StrToOID("1.2.840.113549.3.7")));
  EXPECT_FALSE(TSymmetricCrypto::IsAlgorithmSupported(0x7099));
  // Neither -1 is a valid length, so a call that left the values alone would show. The later OID
  // query starts from 32 and 16 and must replace both.
  int32_t KeyLen = -1, BlockLen = -1;
  TSymmetricCrypto::GetDefaultKeyAndBlockLengths(ALG_CIPHER_AES256, KeyLen, BlockLen);
  EXPECT_EQ(KeyLen, 32);
  EXPECT_EQ(BlockLen, 16);
  TSymmetricCrypto::GetDefaultKeyAndBlockLengths(platform::StrToOID("1.2.840.113549.3.7"), KeyLen, BlockLen);
  EXPECT_EQ(KeyLen, 24);
  EXPECT_EQ(BlockLen, 8);
}

// The facade's modes and paddings against the provider's codes; the orders differ.
TEST(SymmetricCryptoFacade, ModeAndPaddingConversionTables) {
  const struct {
    FMode Facade;
    int32_t Provider;
  } Modes[] = {{FMode::cmDefault, 0}, {FMode::cmECB, 1}, {FMode::cmCBC, 2}, {FMode::cmCFB8, 3},
               {FMode::cmCTR, 4},     {FMode::cmCCM, 6}, {FMode::cmGCM, 7}};
  for (const auto& M : Modes) {
    EXPECT_EQ(ModeToProviderMode(M.Facade), M.Provider);
    EXPECT_EQ(ProviderModeToMode(M.Provider), M.Facade);
  }
  // The numeric values show why a cast cannot replace the conversion: cmCTR is 3, and 3 is the
  // provider's code for CFB.
  EXPECT_EQ(int(FMode::cmCTR), 3);
  EXPECT_EQ(int(FMode::cmGCM), 5);
  // Codes without a facade mode fall back to cmDefault: the gap at 5, the first value past the
  // table, and a negative one.
  for (int32_t Other : {5, 8, -1}) EXPECT_EQ(ProviderModeToMode(Other), FMode::cmDefault);
  EXPECT_EQ(PaddingToProviderPadding(FPad::cpNone), SYM_PADDING_NONE);
  EXPECT_EQ(PaddingToProviderPadding(FPad::cpPKCS5), SYM_PADDING_PKCS5);
  EXPECT_EQ(ProviderPaddingToPadding(1), FPad::cpPKCS5);
  // Only 1 means PKCS#5; other codes, known or not, become cpNone without an error.
  for (int32_t Other : {0, 2, -1}) EXPECT_EQ(ProviderPaddingToPadding(Other), FPad::cpNone);
}

}  // namespace
}  // namespace corvane::crypto
