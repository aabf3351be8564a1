#include "crypto/framework/builtin/CryptoProvBuiltInSymGCM.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

#include "SymTestSupport.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto {
namespace {

using namespace testing;

int32_t AESId(size_t KeyBytes) {
  return KeyBytes == 16 ? ALG_CIPHER_AES128 : KeyBytes == 24 ? ALG_CIPHER_AES192 : ALG_CIPHER_AES256;
}

struct TAEADSettings {
  ByteArray Nonce;
  int32_t TagSize = 16;
  int64_t AssociatedDataSize = 0;  // CCM
  int64_t PayloadSize = 0;         // CCM
};

TEngine MakeAEAD(Mode M, const ByteArray& Key, const TAEADSettings& S) {
  auto E = MakeEngine(AESId(Key.size()), M, Key);
  E->SetNonce(S.Nonce);
  E->SetTagSize(S.TagSize);
  E->SetAssociatedDataSize(S.AssociatedDataSize);
  E->SetPayloadSize(S.PayloadSize);
  return E;
}

// One job: associated data, closing the phase, payload (or ciphertext and tag), final call;
// each fed in Pieces. Nothing when decryption reports a failed check.
std::optional<ByteArray> AEADJob(TBuiltInSymmetricCrypto& C, bool Encrypting, const ByteArray& AAD,
                                 const ByteArray& Data, const std::vector<size_t>& Pieces = {}) {
  Encrypting ? C.InitializeEncryption() : C.InitializeDecryption();
  ByteArray Output;
  const auto Feed = [&](const ByteArray& In) {
    for (size_t Pos = 0, I = 0; Pos < In.size(); ++I) {
      const size_t Count = Pieces.empty() ? In.size() : std::min(Pieces[I % Pieces.size()], In.size() - Pos);
      ByteArray Out(Count + 16);
      int32_t Size = int32_t(Out.size());
      if (Encrypting)
        C.EncryptUpdate(In.data() + Pos, int32_t(Count), Out.data(), Size);
      else
        C.DecryptUpdate(In.data() + Pos, int32_t(Count), Out.data(), Size);
      Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
      Pos += Count;
    }
  };
  Feed(AAD);
  C.SetAssociatedData(false);
  Feed(Data);
  int32_t Size = 0;
  Encrypting ? C.FinalizeEncryption(nullptr, Size) : C.FinalizeDecryption(nullptr, Size);
  ByteArray Out(size_t(Size), 0xEE);
  Encrypting ? C.FinalizeEncryption(Out.data(), Size) : C.FinalizeDecryption(Out.data(), Size);
  if (Size < 0) {
    EXPECT_EQ(Out, ByteArray(Out.size(), 0xEE)) << "plaintext released on a failed check";
    return std::nullopt;
  }
  Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
  return Output;
}

// SP 800-38D: the CAVP GCM sets (nonces of 1 to 128 bytes, tags of 4 to 16 bytes), and
// every decryption marked FAIL must report the failed check.
TEST(BuiltInGCM, CAVPVectors) {
  size_t Passed = 0, Failed = 0;
  for (const char* Bits : {"128", "192", "256"}) {
    for (const auto& R : ReadVectors(std::string("ciphers/AES/GCM/gcmEncryptExtIV") + Bits + ".rsp")) {
      if (!R.Has("count")) continue;
      const ByteArray Tag = R.Bytes("Tag");
      auto E = MakeAEAD(Mode::cmGCM, R.Bytes("Key"), {R.Bytes("IV"), int32_t(Tag.size())});
      const auto Out = AEADJob(*E.Cipher, true, R.Bytes("AAD"), R.Bytes("PT"), {7, 13});
      ASSERT_TRUE(Out);
      EXPECT_EQ(Hex(*Out), LowerCase(R["CT"] + R["Tag"])) << Bits << " " << R["count"];
    }
    for (const auto& R : ReadVectors(std::string("ciphers/AES/GCM/gcmDecrypt") + Bits + ".rsp")) {
      if (!R.Has("count")) continue;
      ByteArray Input = R.Bytes("CT");
      const ByteArray Tag = R.Bytes("Tag");
      Input.insert(Input.end(), Tag.begin(), Tag.end());
      auto E = MakeAEAD(Mode::cmGCM, R.Bytes("Key"), {R.Bytes("IV"), int32_t(Tag.size())});
      const auto Out = AEADJob(*E.Cipher, false, R.Bytes("AAD"), Input, {5});
      if (R.Has("PT")) {
        ASSERT_TRUE(Out) << Bits << " " << R["count"];
        EXPECT_EQ(Hex(*Out), LowerCase(R["PT"]));
        ++Passed;
      } else {
        EXPECT_FALSE(Out) << Bits << " " << R["count"];
        ++Failed;
      }
    }
  }
  EXPECT_GT(Passed, 1000u);
  EXPECT_GT(Failed, 1000u);
}

struct CCMCase {
  std::string Where;
  ByteArray Key, Nonce, AAD, Payload, Cipher;
  int32_t TagSize;
  bool Pass;
};

// The CCM files set lengths in headers and sections ("Alen = 0, Plen = 0, ...") and keys
// and nonces ahead of the records that use them.
std::vector<CCMCase> ReadCCM(const std::string& File) {
  std::vector<CCMCase> Cases;
  std::map<std::string, std::string> Params;
  for (const auto& R : ReadVectors("ciphers/AES/CCM/" + File)) {
    std::stringstream Section(R.Section);
    for (std::string Item; std::getline(Section, Item, ',');) {
      const size_t Eq = Item.find('=');
      if (Eq == std::string::npos) continue;
      std::string Name = LowerCase(Item.substr(0, Eq)), Value = Item.substr(Eq + 1);
      Name.erase(std::remove(Name.begin(), Name.end(), ' '), Name.end());
      Params[Name] = Value;
    }
    for (const auto& [Name, Value] : R.Fields) Params[Name] = Value;
    if (!R.Has("count")) continue;
    const auto Bytes = [&](const char* Name, const char* Length) {
      ByteArray B = platform::HexToBytes(Params.at(Name));
      B.resize(std::stoul(Params.at(Length)));
      return B;
    };
    const ByteArray Payload = Bytes("payload", "plen");
    const ByteArray Cipher = platform::HexToBytes(Params.at("ct"));
    Cases.push_back({File + " " + R["count"], platform::HexToBytes(Params.at("key")), platform::HexToBytes(Params.at("nonce")),
                     Bytes("adata", "alen"), Payload, Cipher, int32_t(Cipher.size() - Payload.size()),
                     !R.Has("result") || R["result"].find("Pass") != std::string::npos});
  }
  return Cases;
}

// SP 800-38C: the CAVP CCM sets (associated-data, nonce, payload and tag lengths, and the
// decryption-verification set with its failing records).
TEST(BuiltInCCM, CAVPVectors) {
  size_t Checked = 0, Rejected = 0;
  for (const char* Set : {"VADT", "VNT", "VPT", "VTT", "DVPT"})
    for (const char* Bits : {"128", "192", "256"})
      for (const auto& C : ReadCCM(std::string(Set) + Bits + ".rsp")) {
        SCOPED_TRACE(C.Where);
        const TAEADSettings S{C.Nonce, C.TagSize, int64_t(C.AAD.size()), int64_t(C.Payload.size())};
        auto E = MakeAEAD(Mode::cmCCM, C.Key, S);
        const auto Back = AEADJob(*E.Cipher, false, C.AAD, C.Cipher, {9});
        if (!C.Pass) {
          EXPECT_FALSE(Back);
          ++Rejected;
          continue;
        }
        ASSERT_TRUE(Back);
        EXPECT_EQ(*Back, C.Payload);
        EXPECT_EQ(AEADJob(*E.Cipher, true, C.AAD, C.Payload, {3, 16}), C.Cipher);
        ++Checked;
      }
  EXPECT_GT(Checked, 1000u);
  EXPECT_GT(Rejected, 100u);
}

// SP 800-38C C.1, and the associated-data length prefix around its 2-byte limit (expected
// values from python3-cryptography's AESCCM).
TEST(BuiltInCCM, ExampleAndLengthEncodings) {
  const ByteArray Key = Hex("404142434445464748494a4b4c4d4e4f");
  auto E = MakeAEAD(Mode::cmCCM, Key, {Hex("10111213141516"), 4, 8, 4});
  EXPECT_EQ(Hex(*AEADJob(*E.Cipher, true, Hex("0001020304050607"), Hex("20212223"))), "7162015b4dac255d");

  for (const auto& [Length, Expected] : {std::pair<size_t, const char*>{65279, "58af43d072d4c5daa1b395b0e7e9fa6ecd4d9a2dc9"},
                                         {65280, "58af43d07299a1840c1bfc1ffa3b91aaa0be1d4f2b"}}) {
    ByteArray AAD(Length);
    for (size_t I = 0; I < Length; ++I) AAD[I] = uint8_t(I * 7);
    ByteArray Nonce(13);
    for (size_t I = 0; I < 13; ++I) Nonce[I] = uint8_t(0xA0 + I);
    ByteArray K(16);
    for (size_t I = 0; I < 16; ++I) K[I] = uint8_t(I);
    auto L = MakeAEAD(Mode::cmCCM, K, {Nonce, 16, int64_t(Length), 5});
    EXPECT_EQ(Hex(*AEADJob(*L.Cipher, true, AAD, Hex("0102030405"), {4000})), Expected);
  }
}

TEST(BuiltInCCM, RefusesBadSettingsAndLengths) {
  const ByteArray Key(16, 7);
  struct Case {
    TAEADSettings S;
    const char* Message;
  };
  const Case Cases[] = {
      {{ByteArray(6, 1), 8, 0, 4}, "Invalid key material"},
      {{ByteArray(14, 1), 8, 0, 4}, "Invalid key material"},
      {{ByteArray(13, 1), 5, 0, 4}, "Invalid property value"},
      {{ByteArray(13, 1), 18, 0, 4}, "Invalid property value"},
      {{ByteArray(13, 1), 8, 0, 70000}, "Invalid input block size"},
  };
  for (const auto& C : Cases) {
    auto E = MakeAEAD(Mode::cmCCM, Key, C.S);
    try {
      E->InitializeEncryption();
      ADD_FAILURE() << C.Message;
    } catch (const EBuiltInCryptoProviderError& Error) {
      EXPECT_EQ(Error.Message(), C.Message);
    }
  }
  // Fewer payload bytes than declared: encryption raises, decryption reports a failed check.
  auto E = MakeAEAD(Mode::cmCCM, Key, {ByteArray(13, 1), 8, 0, 10});
  EXPECT_THROW(AEADJob(*E.Cipher, true, {}, ByteArray(9, 1)), EBuiltInCryptoProviderError);
  auto Full = MakeAEAD(Mode::cmCCM, Key, {ByteArray(13, 1), 8, 0, 9});
  const ByteArray Cipher = *AEADJob(*Full.Cipher, true, {}, ByteArray(9, 1));
  EXPECT_FALSE(AEADJob(*E.Cipher, false, {}, Cipher));
  // One engine serves jobs in turn with the same result as a fresh one.
  EXPECT_EQ(*AEADJob(*Full.Cipher, true, {}, ByteArray(9, 1)), Cipher);
  // CCM needs a 16-byte block.
  auto Triple = MakeEngine(ALG_CIPHER_3DES, Mode::cmCCM, ByteArray(24, 1));
  Triple->SetNonce(ByteArray(12, 0));
  Triple->SetTagSize(8);
  EXPECT_THROW(Triple->InitializeEncryption(), EBuiltInCryptoProviderError);
  auto GCM = MakeEngine(ALG_CIPHER_3DES, Mode::cmGCM, ByteArray(24, 1));
  GCM->SetTagSize(16);
  EXPECT_THROW(GCM->InitializeEncryption(), SymError);
}

TEST(BuiltInGCM, PhaseSplittingAndSizes) {
  const ByteArray Key = Hex("feffe9928665731c6d6a8f9467308308");
  const TAEADSettings S{Hex("cafebabefacedbaddecaf888"), 16};
  ByteArray AAD(20), Plain(60);
  for (size_t I = 0; I < AAD.size(); ++I) AAD[I] = uint8_t(3 * I);
  for (size_t I = 0; I < Plain.size(); ++I) Plain[I] = uint8_t(5 * I);
  auto E = MakeAEAD(Mode::cmGCM, Key, S);
  const ByteArray Whole = *AEADJob(*E.Cipher, true, AAD, Plain);
  EXPECT_EQ(*AEADJob(*E.Cipher, true, AAD, Plain, {7, 13}), Whole);
  EXPECT_EQ(*AEADJob(*E.Cipher, true, AAD, Plain, {1}), Whole);
  EXPECT_EQ(*AEADJob(*E.Cipher, false, AAD, Whole, {16, 3}), Plain);

  // Every altered byte of ciphertext, tag or associated data is a failed check.
  for (size_t I : {size_t(0), size_t(59), size_t(60), Whole.size() - 1}) {
    ByteArray Bad = Whole;
    Bad[I] ^= 1;
    EXPECT_FALSE(AEADJob(*E.Cipher, false, AAD, Bad)) << I;
  }
  ByteArray BadAAD = AAD;
  BadAAD[0] ^= 0x80;
  EXPECT_FALSE(AEADJob(*E.Cipher, false, BadAAD, Whole));
  EXPECT_FALSE(AEADJob(*E.Cipher, false, AAD, ByteArray(Whole.begin(), Whole.begin() + 10)));  // under a tag

  // Never closing the phase: all input is associated data, and only a tag comes out.
  E->InitializeEncryption();
  int32_t Size = 1;
  ByteArray Dummy(1);
  E->EncryptUpdate(Plain.data(), 60, Dummy.data(), Size);
  EXPECT_EQ(Size, 0);
  ByteArray Tag(16);
  Size = 16;
  E->FinalizeEncryption(Tag.data(), Size);
  EXPECT_EQ(Tag, *AEADJob(*E.Cipher, true, Plain, {}));

  // The final size query counts the partial block and the tag.
  E->InitializeEncryption();
  E->SetAssociatedData(false);
  Size = 16;
  ByteArray Out(16);
  E->EncryptUpdate(Plain.data(), 5, Out.data(), Size);
  EXPECT_EQ(Size, 0);
  Size = 0;
  E->FinalizeEncryption(nullptr, Size);
  EXPECT_EQ(Size, 21);
  Size = 20;
  EXPECT_THROW(E->FinalizeEncryption(Out.data(), Size), SymError);

  // The phase only moves forward, and exists only in the authenticated modes.
  EXPECT_THROW(E->SetAssociatedData(true), EBuiltInCryptoProviderError);
  auto CBC = MakeEngine(ALG_CIPHER_AES128, Mode::cmCBC, Key, ByteArray(16, 0));
  EXPECT_THROW(CBC->SetAssociatedData(false), EBuiltInCryptoProviderError);
  // A tag of no bytes would authenticate nothing.
  E->SetTagSize(0);
  EXPECT_THROW(E->InitializeEncryption(), EBuiltInCryptoProviderError);
}

// SP 800-38D asks for a nonce of at least one bit; a one-byte nonce is still taken.
TEST(BuiltInGCM, RefusesAnEmptyNonce) {
  for (const bool Encrypting : {true, false}) {
    auto E = MakeAEAD(Mode::cmGCM, ByteArray(16, 1), {ByteArray{}, 16});
    try {
      Encrypting ? E->InitializeEncryption() : E->InitializeDecryption();
      ADD_FAILURE() << "an empty nonce was taken";
    } catch (const EBuiltInCryptoProviderError& Error) {
      EXPECT_EQ(Error.Message(), "Invalid key material");
    }
  }
  auto One = MakeAEAD(Mode::cmGCM, ByteArray(16, 1), {ByteArray{0x5A}, 16});
  const ByteArray Sealed = *AEADJob(*One.Cipher, true, {}, ByteArray(20, 3));
  EXPECT_EQ(*AEADJob(*One.Cipher, false, {}, Sealed), ByteArray(20, 3));
}

// The one-shot decryption reports a failed check as -1, never as a byte count, and leaves
// the output untouched; the stream form raises.
TEST(BuiltInGCM, OneShotDecryptionFailure) {
  // The one-shots never close the associated-data phase: the input is authenticated only.
  auto E = MakeAEAD(Mode::cmGCM, ByteArray(16, 1), {ByteArray(12, 2), 16});
  const ByteArray Data(40, 0x61);
  ByteArray Sealed(56);
  int32_t Size = int32_t(Sealed.size());
  E->Encrypt(Data.data(), 40, Sealed.data(), Size);
  ASSERT_EQ(Size, 16);
  Sealed.resize(16);
  Sealed.insert(Sealed.begin(), Data.begin(), Data.end());
  ByteArray Out(Sealed.size(), 0xEE);
  Size = int32_t(Out.size());
  E->Decrypt(Sealed.data(), int32_t(Sealed.size()), Out.data(), Size);
  EXPECT_EQ(Size, 0);

  Sealed[3] ^= 4;
  Size = int32_t(Out.size());
  E->Decrypt(Sealed.data(), int32_t(Sealed.size()), Out.data(), Size);
  EXPECT_EQ(Size, -1);
  EXPECT_EQ(Out, ByteArray(Out.size(), 0xEE));

  platform::TMemoryStream In, Clear;
  In.Write(Sealed.data(), int64_t(Sealed.size()));
  In.SetPosition(0);
  EXPECT_THROW(E->Decrypt(In, Clear, 0), SymError);
  EXPECT_EQ(Clear.Size(), 0);
}

TEST(BuiltInGCM, BlockRoutines) {
  // SP 800-38D test case 2: H = E(0) under the zero key, and GHASH over C || lengths.
  const TAEADBlock H = [] {
    TAEADBlock B;
    const ByteArray Bytes = Hex("66e94bd4ef8a2c3b884cfa59ca342b2e");
    std::copy(Bytes.begin(), Bytes.end(), B.begin());
    return B;
  }();
  const ByteArray Data = Hex("0388dace60b6a392f328c2b971b2fe78" "00000000000000000000000000000080");
  TAEADBlock Z{};
  GHASH(Data, H, Z);
  EXPECT_EQ(Hex(ByteArray(Z.begin(), Z.end())), "f38cbb1ad69223dcc3457ae5b6b0f885");
  TAEADBlock Unchanged = Z;
  GHASH(ByteArray(15), H, Unchanged);
  EXPECT_EQ(Unchanged, Z);

  TAEADBlock Counter;
  Counter.fill(0xFF);
  Counter[0] = 0x12;
  TAEADBlock Next;
  GCMIncrement32(Counter, Next);
  EXPECT_EQ(Hex(ByteArray(Next.begin(), Next.end())), "12ffffffffffffffffffffff00000000");
  Counter.fill(0xFF);
  Counter[0] = 1;  // q = 2: only the last two bytes count
  CCMIncrementCounter(Counter, Next);
  EXPECT_EQ(Hex(ByteArray(Next.begin(), Next.end())), "01ffffffffffffffffffffffffff0000");
  EXPECT_EQ(BitLength(0), 0);
  EXPECT_EQ(BitLength(-5), 0);
  EXPECT_EQ(BitLength(65535), 16);
  EXPECT_EQ(BitLength(65536), 17);
}

}  // namespace
}  // namespace corvane::crypto
