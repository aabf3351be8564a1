#include "crypto/framework/builtin/CryptoProvBuiltInSym.h"

#include <gtest/gtest.h>

#include <string>

#include "SymTestSupport.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Streams.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto {
namespace {

using namespace testing;
using Pad = TBuiltInSymmetricCipherPadding;

int32_t AESId(size_t KeyBytes) {
  return KeyBytes == 16 ? ALG_CIPHER_AES128 : KeyBytes == 24 ? ALG_CIPHER_AES192 : ALG_CIPHER_AES256;
}

// SP 800-38A through the engine: the CAVP known-answer and multi-block sets of ECB, CBC and
// CFB-128 (the engine's cmCFB8), both directions, the data cut unevenly for CFB.
TEST(BuiltInSymmetricCrypto, SP800_38A_CAVPFiles) {
  struct Set {
    const char* Folder;
    const char* Prefix;
    Mode M;
  };
  const Set Sets[] = {{"ECB", "ECB", Mode::cmECB}, {"CBC", "CBC", Mode::cmCBC}, {"CFB", "CFB128", Mode::cmCFB8}};
  size_t Checked = 0;
  for (const auto& S : Sets)
    for (const char* Kind : {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"})
      for (const char* Bits : {"128", "192", "256"}) {
        const std::string File = std::string("ciphers/AES/") + S.Folder + "/" + S.Prefix + Kind + Bits + ".rsp";
        for (const auto& R : ReadVectors(File)) {
          SCOPED_TRACE(File + " " + R["count"]);
          const ByteArray Key = R.Bytes("KEY");
          auto E = MakeEngine(AESId(Key.size()), S.M, Key, R.Has("IV") ? R.Bytes("IV") : ByteArray{});
          const std::vector<size_t> Pieces = S.M == Mode::cmCFB8 ? std::vector<size_t>{5, 11, 16, 3} : std::vector<size_t>{};
          if (R.Decrypt)
            EXPECT_EQ(Hex(RunJob(*E.Cipher, false, R.Bytes("CIPHERTEXT"), Pieces)), LowerCase(R["PLAINTEXT"]));
          else
            EXPECT_EQ(Hex(RunJob(*E.Cipher, true, R.Bytes("PLAINTEXT"), Pieces)), LowerCase(R["CIPHERTEXT"]));
          ++Checked;
        }
      }
  EXPECT_GT(Checked, 1000u);
}

// SP 800-38A F.5.1, F.5.3 and F.5.5 (CTR-AES128/192/256), and the RFC 3686 vectors: the
// counter is the whole block as one big-endian number, as RFC 4344 has it for SSH.
TEST(BuiltInSymmetricCrypto, CTRKnownAnswers) {
  const char* Plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
      "f69f2445df4f9b17ad2b417be66c3710";
  const char* Counter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
  struct Case {
    const char* Key;
    const char* Cipher;
  };
  const Case Cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab"
       "1e031dda2fbe03d1792170a0f3009cee"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e941e36b26bd1ebc670d1bd1d665620abf7"
       "4f78a7f6d29809585a97daec58c6b050"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988d"
       "dfc9c58db67aada613c2dd08457941a6"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key);
    auto E = MakeEngine(AESId(Hex(C.Key).size()), Mode::cmCTR, Hex(C.Key), Hex(Counter));
    EXPECT_EQ(Hex(RunJob(*E.Cipher, true, Hex(Plain))), C.Cipher);
    EXPECT_EQ(Hex(RunJob(*E.Cipher, false, Hex(C.Cipher), {7, 1, 30})), Plain);
  }
  for (const char* Bits : {"128", "192", "256"})
    for (const auto& R : ReadVectors(std::string("ciphers/AES/CTR/aes-") + Bits + "-ctr.txt")) {
      auto E = MakeEngine(AESId(R.Bytes("KEY").size()), Mode::cmCTR, R.Bytes("KEY"), R.Bytes("IV"));
      EXPECT_EQ(Hex(RunJob(*E.Cipher, true, R.Bytes("PLAINTEXT"), {13})), LowerCase(R["CIPHERTEXT"]));
    }
}

// The counter carries through every byte and wraps from all-ones to zero (expected values
// from python3-cryptography, data/gen_sym_vectors.py); the little-endian order carries
// from the first byte on.
TEST(BuiltInSymmetricCrypto, CTRCounterCarriesAndWraps) {
  const auto& Wrap = AESCounterWrapKnownAnswer;
  auto E = MakeEngine(ALG_CIPHER_AES128, Mode::cmCTR, Hex(Wrap.Key), Hex(Wrap.IV));
  EXPECT_EQ(Hex(RunJob(*E.Cipher, true, Hex(Wrap.Plain), {10, 10, 20})), Wrap.Cipher);

  // Little-endian: ff ff ff ff 00 .. steps to 00 00 00 00 01 ..; the second keystream block
  // is then E(that counter), which ECB gives independently.
  const ByteArray Key = Hex("000102030405060708090a0b0c0d0e0f");
  auto LE = MakeEngine(ALG_CIPHER_AES128, Mode::cmCTR, Key, Hex("ffffffff000000000000000000000000"));
  LE->SetCTRLittleEndian(true);
  const ByteArray Stream = RunJob(*LE.Cipher, true, ByteArray(32, 0));
  auto ECB = MakeEngine(ALG_CIPHER_AES128, Mode::cmECB, Key);
  EXPECT_EQ(Hex(Stream),
            Hex(RunJob(*ECB.Cipher, true, Hex("ffffffff00000000000000000000000000000000010000000000000000000000"))));
}

// Every classic mode, padded or not, gives the same output however the input is cut.
TEST(BuiltInSymmetricCrypto, UnevenPiecesGiveTheSameOutput) {
  const ByteArray Key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const ByteArray IV = Hex("000102030405060708090a0b0c0d0e0f");
  ByteArray Data(203);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = uint8_t(I * 7 + 1);
  for (Mode M : {Mode::cmECB, Mode::cmCBC, Mode::cmCTR, Mode::cmCFB8})
    for (Pad P : {Pad::cpNone, Pad::cpPKCS5}) {
      const bool Blocky = M == Mode::cmECB || M == Mode::cmCBC;
      const ByteArray Input = Blocky && P == Pad::cpNone ? ByteArray(Data.begin(), Data.begin() + 192) : Data;
      SCOPED_TRACE(int(M) * 10 + int(P));
      auto E = MakeEngine(ALG_CIPHER_AES128, M, Key, IV);
      E->SetPadding(P);
      const ByteArray Whole = RunJob(*E.Cipher, true, Input);
      for (const auto& Pieces : {std::vector<size_t>{1}, {5, 11, 16}, {15, 17, 33, 2}, {64}}) {
        EXPECT_EQ(RunJob(*E.Cipher, true, Input, Pieces), Whole);
        EXPECT_EQ(RunJob(*E.Cipher, false, Whole, Pieces), Input);
      }
    }
}

TEST(BuiltInSymmetricCrypto, CBCBuffersPartialBlocksAndPads) {
  auto E = MakeEngine(ALG_CIPHER_AES128, Mode::cmCBC, ByteArray(16, 1), ByteArray(16, 2));
  E->InitializeEncryption();
  ByteArray In(20, 0x33), Out(64);
  int32_t Size = 0;
  E->EncryptUpdate(In.data(), 20, nullptr, Size);
  EXPECT_EQ(Size, 16);
  Size = 0;
  E->EncryptUpdate(In.data(), 0, nullptr, Size);
  EXPECT_EQ(Size, 0);
  Size = 15;
  EXPECT_THROW(E->EncryptUpdate(In.data(), 20, Out.data(), Size), SymError);
  Size = int32_t(Out.size());
  E->EncryptUpdate(In.data(), 20, Out.data(), Size);
  EXPECT_EQ(Size, 16);
  Size = 64;
  EXPECT_THROW(E->FinalizeEncryption(Out.data(), Size), SymError);  // 4 bytes left, no padding

  // PKCS#5: 20 bytes become two blocks; the last decrypts to 4 data bytes and twelve 0x0C.
  E->SetPadding(Pad::cpPKCS5);
  const ByteArray Cipher = RunJob(*E.Cipher, true, In);
  ASSERT_EQ(Cipher.size(), 32u);
  E->SetPadding(Pad::cpNone);
  const ByteArray Raw = RunJob(*E.Cipher, false, Cipher);
  EXPECT_EQ(Hex(ByteArray(Raw.begin() + 16, Raw.end())), "33333333" + Hex(ByteArray(12, 0x0C)));

  // 32 bytes get a whole block of 0x10; decryption holds the last block back until the end.
  E->SetPadding(Pad::cpPKCS5);
  const ByteArray Long = RunJob(*E.Cipher, true, ByteArray(32, 0x44));
  ASSERT_EQ(Long.size(), 48u);
  E->InitializeDecryption();
  Out.assign(48, 0);
  Size = 48;
  E->DecryptUpdate(Long.data(), 48, Out.data(), Size);
  EXPECT_EQ(Size, 32);
  Size = 48;
  E->FinalizeDecryption(Out.data() + 32, Size);
  EXPECT_EQ(Size, 0);
  EXPECT_EQ(ByteArray(Out.begin(), Out.begin() + 32), ByteArray(32, 0x44));
  EXPECT_EQ(RunJob(*E.Cipher, false, {}), ByteArray{});
}

// The final block's last byte alone decides what is removed; above the block size is refused.
TEST(BuiltInSymmetricCrypto, PKCS5PadByteRules) {
  const ByteArray Key(16, 9);
  struct Case {
    uint8_t Last;
    int Kept;  // -1: refused
  };
  for (const Case C : {Case{0x11, -1}, Case{0x00, 16}, Case{0x05, 11}, Case{0x10, 0}}) {
    SCOPED_TRACE(int(C.Last));
    ByteArray Plain(16, 0xAB);
    Plain[15] = C.Last;
    auto Raw = MakeEngine(ALG_CIPHER_AES128, Mode::cmECB, Key);
    const ByteArray Cipher = RunJob(*Raw.Cipher, true, Plain);
    Raw->SetPadding(Pad::cpPKCS5);
    if (C.Kept < 0) {
      Raw->InitializeDecryption();
      int32_t Size = 16;
      ByteArray Out(16);
      Raw->DecryptUpdate(Cipher.data(), 16, Out.data(), Size);
      EXPECT_THROW(Raw->FinalizeDecryption(Out.data(), Size), SymError);
    } else {
      EXPECT_EQ(RunJob(*Raw.Cipher, false, Cipher), ByteArray(Plain.begin(), Plain.begin() + C.Kept));
    }
  }
  // A partial block left at the end is a padding error in both directions.
  auto E = MakeEngine(ALG_CIPHER_AES128, Mode::cmCBC, Key, ByteArray(16, 0));
  E->SetPadding(Pad::cpPKCS5);
  E->InitializeDecryption();
  ByteArray Out(32);
  int32_t Size = 32;
  E->DecryptUpdate(Out.data(), 20, Out.data(), Size);
  Size = 32;
  EXPECT_THROW(E->FinalizeDecryption(Out.data(), Size), SymError);
}

TEST(BuiltInSymmetricCrypto, KeyAndInitialisationChecks) {
  // CBC, CTR and CFB need an IV when the key is attached; ECB does not.
  for (Mode M : {Mode::cmCBC, Mode::cmCTR, Mode::cmCFB8}) {
    auto Key = MakeKey(ByteArray(16, 1));
    auto Cipher = TBuiltInSymmetricCryptoFactory().CreateInstance(ALG_CIPHER_AES128, M);
    try {
      Cipher->SetKeyMaterial(Key.get());
      ADD_FAILURE() << "accepted a key without IV";
    } catch (const SymError& Error) {
      EXPECT_EQ(Error.Message(), "Required IV not set in key material");
    }
  }
  auto E = MakeEngine(ALG_CIPHER_AES128, Mode::cmECB, ByteArray(16, 1));
  // Updates before initialisation, or after the job ended, are refused.
  ByteArray Buf(16);
  int32_t Size = 16;
  EXPECT_THROW(E->EncryptUpdate(Buf.data(), 16, Buf.data(), Size), SymError);
  RunJob(*E.Cipher, true, Buf);
  EXPECT_THROW(E->EncryptUpdate(Buf.data(), 16, Buf.data(), Size), SymError);
  E->InitializeEncryption();
  EXPECT_THROW(E->DecryptUpdate(Buf.data(), 16, Buf.data(), Size), SymError);
  // The key is read again at initialisation: a value resized since it was attached is refused.
  E.Key->SetValue(ByteArray(5, 1));
  EXPECT_THROW(E->InitializeEncryption(), SymError);
}

// SSH packets are encrypted in place, whole blocks at a time.
TEST(BuiltInSymmetricCrypto, InPlaceWholeBlocks) {
  ByteArray Data(96);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = uint8_t(I);
  for (Mode M : {Mode::cmCBC, Mode::cmCTR, Mode::cmECB, Mode::cmCFB8}) {
    auto E = MakeEngine(ALG_CIPHER_AES128, M, ByteArray(16, 3), ByteArray(16, 4));
    const ByteArray Expected = RunJob(*E.Cipher, true, Data);
    ByteArray Buffer = Data;
    E->InitializeEncryption();
    for (size_t Pos = 0; Pos < Buffer.size(); Pos += 48) {
      int32_t Size = 48;
      E->EncryptUpdate(Buffer.data() + Pos, 48, Buffer.data() + Pos, Size);
    }
    EXPECT_EQ(Buffer, Expected);
    E->InitializeDecryption();
    int32_t Size = int32_t(Buffer.size());
    E->DecryptUpdate(Buffer.data(), Size, Buffer.data(), Size);
    EXPECT_EQ(Buffer, Data) << int(M);
  }
}

// Provider mode codes and engine modes are numbered differently (CFB8/CTR, CCM/GCM).
TEST(BuiltInSymmetricCrypto, ModeConversionTable) {
  struct Row {
    int32_t Provider;
    Mode BuiltIn;
  };
  const Row Rows[] = {{0, Mode::cmDefault}, {1, Mode::cmECB}, {2, Mode::cmCBC}, {3, Mode::cmCFB8},
                      {4, Mode::cmCTR},     {6, Mode::cmCCM}, {7, Mode::cmGCM}};
  for (const auto& R : Rows) {
    EXPECT_EQ(ProviderModeToBuiltInMode(R.Provider), R.BuiltIn) << R.Provider;
    EXPECT_EQ(BuiltInModeToProviderMode(R.BuiltIn), R.Provider) << R.Provider;
  }
  EXPECT_EQ(int(Mode::cmCTR), 3);
  EXPECT_EQ(int(Mode::cmCFB8), 4);
  EXPECT_EQ(int(Mode::cmCCM), 5);
  EXPECT_EQ(int(Mode::cmGCM), 6);
  for (int32_t Unknown : {5, 8, -1}) EXPECT_EQ(ProviderModeToBuiltInMode(Unknown), Mode::cmDefault);
}

TEST(BuiltInSymmetricCrypto, OneShotOperations) {
  auto E = MakeEngine(ALG_CIPHER_AES128, Mode::cmCBC, ByteArray(16, 5), ByteArray(16, 6));
  E->SetPadding(Pad::cpPKCS5);
  ByteArray Plain(100000);
  for (size_t I = 0; I < Plain.size(); ++I) Plain[I] = uint8_t(I * 13);
  const ByteArray Expected = RunJob(*E.Cipher, true, Plain, {4096});

  int32_t Size = 0;
  E->Encrypt(Plain.data(), int32_t(Plain.size()), nullptr, Size);
  EXPECT_EQ(Size, 100000 + 16 - 100000 % 16);
  ByteArray Out(size_t(Size) - 1);
  Size = int32_t(Out.size());
  EXPECT_THROW(E->Encrypt(Plain.data(), int32_t(Plain.size()), Out.data(), Size), SymError);
  Out.resize(Out.size() + 1);
  std::vector<int64_t> Progress;
  E->OnProgress = [&](TBuiltInSymmetricCrypto&, int64_t Total, int64_t Current, bool&) {
    EXPECT_EQ(Total, 100000);
    Progress.push_back(Current);
  };
  Size = int32_t(Out.size());
  E->Encrypt(Plain.data(), int32_t(Plain.size()), Out.data(), Size);
  EXPECT_EQ(Out, Expected);
  EXPECT_EQ(Progress, (std::vector<int64_t>{65536, 100000}));

  ByteArray Back(Out.size());
  Size = int32_t(Back.size());
  E->Decrypt(Out.data(), int32_t(Out.size()), Back.data(), Size);
  EXPECT_EQ(ByteArray(Back.begin(), Back.begin() + Size), Plain);
  EXPECT_THROW(E->Decrypt(Out.data(), 17, Back.data(), Size), SymError);  // not whole blocks

  E->OnProgress = [](TBuiltInSymmetricCrypto&, int64_t, int64_t, bool& Cancel) { Cancel = true; };
  Size = int32_t(Out.size());
  EXPECT_THROW(E->Encrypt(Plain.data(), int32_t(Plain.size()), Out.data(), Size), SymError);
  E->OnProgress = nullptr;

  // The stream forms agree with the buffer forms.
  platform::TMemoryStream In, Cipher, Clear;
  In.Write(Plain.data(), int64_t(Plain.size()));
  In.SetPosition(0);
  E->Encrypt(In, Cipher);
  ByteArray Streamed(size_t(Cipher.Size()));
  Cipher.SetPosition(0);
  Cipher.Read(Streamed.data(), int64_t(Streamed.size()));
  EXPECT_EQ(Streamed, Expected);
  Cipher.SetPosition(0);
  E->Decrypt(Cipher, Clear, 0);
  ByteArray Round(size_t(Clear.Size()));
  Clear.SetPosition(0);
  Clear.Read(Round.data(), int64_t(Round.size()));
  EXPECT_EQ(Round, Plain);

  // Without padding a partial block is refused before anything is done.
  E->SetPadding(Pad::cpNone);
  Size = 64;
  EXPECT_THROW(E->Encrypt(Plain.data(), 20, Out.data(), Size), SymError);
}

}  // namespace
}  // namespace corvane::crypto
