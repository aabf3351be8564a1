// PKCS#1 v1.5, OAEP, PSS and MGF1, interoperating with openssl in both directions.
#include "crypto/framework/builtin/RSAPadding.h"

#include <gtest/gtest.h>

#include <array>

#include "PKTestSupport.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/SHA.h"

namespace corvane::crypto::test {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::HexToBytes;

int32_t Len(const ByteArray& B) { return int32_t(B.size()); }

ByteArray Cat(ByteArray A, const ByteArray& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A key read from a fixture: the blob and its n (without sign byte) and e.
struct TKey {
  ByteArray Blob, N, E;
  explicit TKey(const std::string& Name) : Blob(ReadFixture(Name)), N(300), E(300) {
    ByteArray D(300);
    int32_t NS = 300, ES = 300, DS = 300;
    EXPECT_TRUE(RSADecodePrivateKey(Blob.data(), Len(Blob), N.data(), NS, E.data(), ES, D.data(), DS));
    N.resize(size_t(NS));
    E.resize(size_t(ES));
    const auto Stripped = pknum::StripLeadingZeros(N);
    N.assign(Stripped.begin(), Stripped.end());
  }
};

const ByteArray SHA1Prefix = HexToBytes("3021300906052B0E03021A05000414");
const ByteArray SHA256Prefix = HexToBytes("3031300D060960864801650304020105000420");

ByteArray Sha1(const ByteArray& D) { return DigestBytes(SHA1Digest(D.data(), uint32_t(D.size()))); }
ByteArray Sha256(const ByteArray& D) { return DigestBytes(SHA256Digest(D.data(), uint32_t(D.size()))); }

// Runs one of the routines with the in/out size protocol: size query, then the call.
template <class TCall>
ByteArray Produce(TCall&& Call) {
  int32_t Size = 0;
  if (Call(nullptr, Size)) return {};
  ByteArray Out(static_cast<size_t>(std::max(Size, 1)));
  if (!Call(Out.data(), Size)) return {};
  Out.resize(size_t(Size));
  return Out;
}

ByteArray SignPKCS1(const TKey& K, const ByteArray& Data) {
  return Produce([&](void* Out, int32_t& Size) { return RSASignPKCS1(Data.data(), Len(Data), K.Blob.data(), Len(K.Blob), Out, Size); });
}
ByteArray Recover(const TKey& K, const ByteArray& Sig) {
  return Produce([&](void* Out, int32_t& Size) {
    return RSADecryptPKCS1(Sig.data(), Len(Sig), K.N.data(), Len(K.N), K.E.data(), Len(K.E), Out, Size);
  });
}
ByteArray EncryptPKCS1(const TKey& K, const ByteArray& Data) {
  return Produce([&](void* Out, int32_t& Size) {
    return RSAEncryptPKCS1(Data.data(), Len(Data), K.N.data(), Len(K.N), K.E.data(), Len(K.E), Out, Size);
  });
}
ByteArray DecryptPKCS1(const TKey& K, const ByteArray& C) {
  return Produce([&](void* Out, int32_t& Size) { return RSAPrivateDecrypt(C.data(), Len(C), K.Blob.data(), Len(K.Blob), Out, Size); });
}
ByteArray EncryptOAEP(const TKey& K, const ByteArray& Data, const ByteArray& Label, int32_t Hash) {
  return Produce([&](void* Out, int32_t& Size) {
    return RSAEncryptOAEP(Data.data(), Len(Data), K.N.data(), Len(K.N), K.E.data(), Len(K.E), Label.data(), Len(Label),
                          Hash, Out, Size);
  });
}
ByteArray DecryptOAEP(const TKey& K, const ByteArray& C, const ByteArray& Label, int32_t Hash) {
  return Produce([&](void* Out, int32_t& Size) {
    return RSADecryptOAEP(C.data(), Len(C), K.Blob.data(), Len(K.Blob), Label.data(), Len(Label), Hash, Out, Size);
  });
}
ByteArray SignPSS(const TKey& K, const ByteArray& Hash, int32_t Alg, int32_t Salt) {
  return Produce([&](void* Out, int32_t& Size) {
    return RSASignPSS(Hash.data(), Len(Hash), Alg, Salt, K.Blob.data(), Len(K.Blob), Out, Size);
  });
}
bool VerifyPSS(const TKey& K, const ByteArray& Hash, int32_t Alg, int32_t Salt, const ByteArray& Sig) {
  return RSAVerifyPSS(Hash.data(), Len(Hash), Alg, Salt, K.N.data(), Len(K.N), K.E.data(), Len(K.E), Sig.data(),
                      Len(Sig));
}
// The raw private power of an arbitrary block, to forge malformed signatures.
ByteArray RawPrivate(const TKey& K, const ByteArray& EM) {
  return Produce([&](void* Out, int32_t& Size) { return RSAPrivateOperation(K.Blob.data(), Len(K.Blob), EM.data(), Len(EM), Out, Size); });
}

class RSAPadding : public ::testing::Test {
protected:
  const TKey Key2048{"rsa2048.der"};
  const ByteArray Message = ReadFixture("msg.bin");
};
// The same, for the tests that also ask openssl.
class RSAPaddingInterop : public RSAPadding {};

TEST_F(RSAPadding, OpenSSLSignaturesVerifyHere) {
  EXPECT_EQ(Recover(Key2048, ReadFixture("rsa2048-pkcs1-sha1.sig")), Cat(SHA1Prefix, Sha1(Message)));
  EXPECT_EQ(Recover(Key2048, ReadFixture("rsa2048-pkcs1-sha256.sig")), Cat(SHA256Prefix, Sha256(Message)));
  EXPECT_TRUE(VerifyPSS(Key2048, Sha256(Message), ALG_HASH_SHA256, 32, ReadFixture("rsa2048-pss-sha256.sig")));
  EXPECT_TRUE(VerifyPSS(Key2048, Sha1(Message), ALG_HASH_SHA1, 20, ReadFixture("rsa2048-pss-sha1.sig")));
}

TEST_F(RSAPadding, OpenSSLCiphertextsDecryptHere) {
  EXPECT_EQ(DecryptPKCS1(Key2048, ReadFixture("rsa2048-pkcs1.enc")), Message);
  EXPECT_EQ(DecryptOAEP(Key2048, ReadFixture("rsa2048-oaep-sha1.enc"), {}, ALG_HASH_SHA1), Message);
  EXPECT_EQ(DecryptOAEP(Key2048, ReadFixture("rsa2048-oaep-sha256.enc"), {}, ALG_HASH_SHA256), Message);
  EXPECT_EQ(DecryptOAEP(Key2048, ReadFixture("rsa2048-oaep-sha256-label.enc"), BytesOf("label"), ALG_HASH_SHA256),
            Message);
  EXPECT_TRUE(DecryptOAEP(Key2048, ReadFixture("rsa2048-oaep-sha256-label.enc"), BytesOf("lab3l"), ALG_HASH_SHA256)
                  .empty());
  EXPECT_TRUE(DecryptOAEP(Key2048, ReadFixture("rsa2048-oaep-sha1.enc"), {}, ALG_HASH_SHA256).empty());
}

TEST_F(RSAPaddingInterop, SignaturesMadeHereVerifyWithOpenSSL) {
  CORVANE_REQUIRE_OPENSSL();
  TTempDir Dir;
  const std::string Verify = "pkeyutl -verify -pubin -keyform DER -inkey " + FixturePath("rsa2048-pub.der") +
                             " -rawin -in " + Dir.Write("msg.bin", Message) + " -sigfile ";
  const ByteArray Sig1 = SignPKCS1(Key2048, Cat(SHA1Prefix, Sha1(Message)));
  const ByteArray Sig256 = SignPKCS1(Key2048, Cat(SHA256Prefix, Sha256(Message)));
  ASSERT_EQ(Sig1.size(), 256u);
  EXPECT_TRUE(RunOpenSSL(Verify + Dir.Write("s1", Sig1) + " -digest sha1"));
  EXPECT_TRUE(RunOpenSSL(Verify + Dir.Write("s256", Sig256) + " -digest sha256"));
  EXPECT_FALSE(RunOpenSSL(Verify + Dir.Path("s1") + " -digest sha256"));
  const std::string PSS = " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:";
  EXPECT_TRUE(RunOpenSSL(Verify + Dir.Write("p256", SignPSS(Key2048, Sha256(Message), ALG_HASH_SHA256, 32)) +
                         " -digest sha256" + PSS + "32 -pkeyopt rsa_mgf1_md:sha256"));
  EXPECT_TRUE(RunOpenSSL(Verify + Dir.Write("p1", SignPSS(Key2048, Sha1(Message), ALG_HASH_SHA1, 20)) +
                         " -digest sha1" + PSS + "20"));
}

TEST_F(RSAPaddingInterop, CiphertextsMadeHereDecryptWithOpenSSL) {
  CORVANE_REQUIRE_OPENSSL();
  TTempDir Dir;
  struct TCase {
    ByteArray Cipher;
    std::string Options;
  };
  const TCase Cases[] = {
      {EncryptPKCS1(Key2048, Message), "rsa_padding_mode:pkcs1"},
      {EncryptOAEP(Key2048, Message, {}, ALG_HASH_SHA1), "rsa_padding_mode:oaep"},
      {EncryptOAEP(Key2048, Message, {}, ALG_HASH_SHA256),
       "rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256"},
      {EncryptOAEP(Key2048, Message, BytesOf("label"), ALG_HASH_SHA256),
       "rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256 -pkeyopt "
       "rsa_oaep_label:6c6162656c"},
  };
  for (const TCase& C : Cases) {
    ASSERT_EQ(C.Cipher.size(), 256u) << C.Options;
    ASSERT_TRUE(RunOpenSSL("pkeyutl -decrypt -keyform DER -inkey " + FixturePath("rsa2048.der") + " -in " +
                           Dir.Write("c", C.Cipher) + " -out " + Dir.Path("p") + " -pkeyopt " + C.Options))
        << C.Options;
    EXPECT_EQ(Dir.Read("p"), Message) << C.Options;
  }
}

TEST_F(RSAPadding, RoundTripsForOddSizedModuli) {
  for (const char* Name : {"rsa1000.der", "rsa1024.der", "rsa1032.der", "rsa2047.der"}) {
    const TKey K(Name);
    const size_t Length = K.N.size();
    for (const ByteArray& Data : {ByteArray{}, Message}) {
      const ByteArray C = EncryptPKCS1(K, Data);
      EXPECT_EQ(C.size(), Length) << Name;
      EXPECT_EQ(DecryptPKCS1(K, C), Data) << Name;
      EXPECT_EQ(DecryptOAEP(K, EncryptOAEP(K, Data, BytesOf("L"), ALG_HASH_SHA1), BytesOf("L"), ALG_HASH_SHA1), Data)
          << Name;
      const ByteArray Sig = SignPKCS1(K, Data);
      EXPECT_EQ(Sig.size(), Length) << Name;
      EXPECT_EQ(Recover(K, Sig), Data) << Name;
    }
    const ByteArray Hash = Sha256(Message);
    EXPECT_TRUE(VerifyPSS(K, Hash, ALG_HASH_SHA256, 32, SignPSS(K, Hash, ALG_HASH_SHA256, 32))) << Name;
  }
}

TEST_F(RSAPadding, LengthLimitsAndSizeQueries) {
  const TKey K("rsa1024.der");  // 128-octet modulus
  int32_t Size = 256;
  ByteArray Out(256);
  EXPECT_TRUE(RSAEncryptPKCS1(ByteArray(117).data(), 117, K.N.data(), 128, K.E.data(), Len(K.E), Out.data(), Size));
  Size = 256;
  EXPECT_FALSE(RSAEncryptPKCS1(ByteArray(118).data(), 118, K.N.data(), 128, K.E.data(), Len(K.E), Out.data(), Size));
  EXPECT_EQ(Size, 0);
  Size = 127;
  EXPECT_FALSE(RSAEncryptPKCS1(ByteArray(10).data(), 10, K.N.data(), 128, K.E.data(), Len(K.E), Out.data(), Size));
  EXPECT_EQ(Size, 128);
  EXPECT_EQ(EncryptOAEP(K, ByteArray(86, 7), {}, ALG_HASH_SHA1).size(), 128u);
  EXPECT_TRUE(EncryptOAEP(K, ByteArray(87, 7), {}, ALG_HASH_SHA1).empty());
  EXPECT_TRUE(EncryptOAEP(K, Message, {}, ALG_UNKNOWN).empty());
}

TEST_F(RSAPadding, MalformedSignatureBlocksAreRejected) {
  const TKey K("rsa1024.der");
  const ByteArray Data = HexToBytes("0102030405");
  // 00 Type, padding whose last Tail octets are Fill, the separator (or FF), the data.
  auto Block = [&](uint8_t Type, size_t Tail, uint8_t Fill = 0xFF, bool Separator = true) {
    ByteArray EM{0x00, Type};
    const size_t Pad = 128 - 3 - Data.size();
    for (size_t I = 0; I < Pad; ++I) EM.push_back(I < Pad - Tail ? 0xFF : Fill);
    EM.push_back(Separator ? 0x00 : 0xFF);
    return Cat(EM, Data);
  };
  EXPECT_EQ(Recover(K, RawPrivate(K, Block(0x01, 8))), Data);
  EXPECT_TRUE(Recover(K, RawPrivate(K, Block(0x02, 8))).empty());
  EXPECT_TRUE(Recover(K, RawPrivate(K, Block(0x01, 1, 0xFE))).empty());
  EXPECT_TRUE(Recover(K, RawPrivate(K, Block(0x01, 8, 0xFF, false))).empty());
  // Only seven FF octets before the separator.
  ByteArray Seven{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  Seven.resize(128, 0x42);
  EXPECT_TRUE(Recover(K, RawPrivate(K, Seven)).empty());
  // Signatures not below the modulus, or longer than it.
  EXPECT_TRUE(Recover(K, K.N).empty());
  EXPECT_TRUE(Recover(K, ByteArray(129, 0x01)).empty());
}

TEST_F(RSAPadding, MalformedCiphertextBlocksAreRejected) {
  const TKey K("rsa1024.der");
  const ByteArray Data = HexToBytes("0102030405");
  auto Encrypt = [&](const ByteArray& EM) {
    return Produce([&](void* Out, int32_t& Size) {
      return RSAPublicOperation(K.N.data(), Len(K.N), K.E.data(), Len(K.E), EM.data(), Len(EM), Out, Size);
    });
  };
  auto Mask = [](const ByteArray& Seed, size_t Length) {
    return RSAMGF1(Seed.data(), Len(Seed), int32_t(Length), ALG_HASH_SHA1);
  };
  auto Xor = [](ByteArray A, const ByteArray& B) {
    for (size_t I = 0; I < A.size(); ++I) A[I] ^= B[I];
    return A;
  };
  // OAEP with SHA-1 and an empty label: EM = First || maskedSeed || maskedDB for a given DB.
  auto OAEP = [&](const ByteArray& DB, uint8_t First = 0x00) {
    const ByteArray Seed(20, 0x5A);
    const ByteArray MaskedDB = Xor(DB, Mask(Seed, DB.size()));
    return Encrypt(Cat(Cat(ByteArray{First}, Xor(Seed, Mask(MaskedDB, 20))), MaskedDB));
  };
  const ByteArray LHash = Sha1({});
  auto DB = [&](const ByteArray& Message, size_t Ones = 1) {
    ByteArray Block = LHash;
    Block.resize(128 - 21 - Message.size() - Ones, 0x00);
    Block.insert(Block.end(), Ones, 0x01);
    return Cat(Block, Message);
  };
  EXPECT_EQ(DecryptOAEP(K, OAEP(DB(Data)), {}, ALG_HASH_SHA1), Data);
  EXPECT_EQ(DecryptOAEP(K, OAEP(DB(Data, 2)), {}, ALG_HASH_SHA1), Cat({0x01}, Data));  // the first 01 separates
  const ByteArray Empty = OAEP(DB({}));
  ByteArray Out(128);
  int32_t OutSize = Len(Out);
  EXPECT_TRUE(RSADecryptOAEP(Empty.data(), Len(Empty), K.Blob.data(), Len(K.Blob), nullptr, 0, ALG_HASH_SHA1,
                             Out.data(), OutSize));
  EXPECT_EQ(OutSize, 0);
  EXPECT_TRUE(DecryptOAEP(K, OAEP(DB(Data), 0x01), {}, ALG_HASH_SHA1).empty());
  ByteArray WrongHash = DB(Data), StrayByte = DB(Data), NoSeparator = DB(Data);
  WrongHash[3] ^= 0x10;
  StrayByte[40] = 0x02;
  std::fill(NoSeparator.begin() + 20, NoSeparator.end(), 0x00);
  for (const ByteArray* Bad : {&WrongHash, &StrayByte, &NoSeparator})
    EXPECT_TRUE(DecryptOAEP(K, OAEP(*Bad), {}, ALG_HASH_SHA1).empty());

  // PKCS#1 v1.5 block type 2 (or 1): 00 Type, padding, 00, the data.
  auto PKCS1 = [&](uint8_t First, uint8_t Type, bool Separator) {
    ByteArray EM{First, Type};
    EM.resize(128 - Data.size() - 1, 0x33);
    EM.push_back(Separator ? 0x00 : 0x33);
    return Encrypt(Cat(EM, Data));
  };
  EXPECT_EQ(DecryptPKCS1(K, PKCS1(0x00, 0x02, true)), Data);
  EXPECT_EQ(DecryptPKCS1(K, PKCS1(0x00, 0x01, true)), Data);
  EXPECT_TRUE(DecryptPKCS1(K, PKCS1(0x00, 0x03, true)).empty());
  EXPECT_TRUE(DecryptPKCS1(K, PKCS1(0x01, 0x02, true)).empty());
  EXPECT_TRUE(DecryptPKCS1(K, PKCS1(0x00, 0x02, false)).empty());
}

// RFC 8017 takes a signature of exactly k octets. Leading zeros in front would let one
// signature travel in many encodings, so longer ones are refused; SSH peers may drop the
// leading zeros of a short value, so shorter ones count as left-padded.
TEST_F(RSAPadding, SignaturesLongerThanTheModulusAreRefused) {
  const TKey K("rsa1024.der");
  const ByteArray Data = Cat(SHA1Prefix, Sha1(Message));
  const ByteArray Hash = Sha256(Message);
  const ByteArray PKCS1 = SignPKCS1(K, Data), PSS = SignPSS(K, Hash, ALG_HASH_SHA256, 32);
  ASSERT_EQ(PKCS1.size(), 128u);
  EXPECT_TRUE(Recover(K, Cat({0x00}, PKCS1)).empty());
  EXPECT_FALSE(VerifyPSS(K, Hash, ALG_HASH_SHA256, 32, Cat({0x00}, PSS)));
  EXPECT_TRUE(Recover(K, ByteArray(5000, 0x01)).empty());
  EXPECT_FALSE(VerifyPSS(K, Hash, ALG_HASH_SHA256, 32, ByteArray(5000, 0x01)));

  // A signature whose value starts with a zero octet (about one in 256; v1.5 signing is
  // deterministic, so the search ends at the same place every run) verifies without it.
  for (uint32_t Counter = 0; Counter < 4096; ++Counter) {
    const ByteArray Signed = Cat(Data, {uint8_t(Counter >> 8), uint8_t(Counter)});
    const ByteArray Sig = SignPKCS1(K, Signed);
    if (Sig[0] != 0) continue;
    EXPECT_EQ(Recover(K, ByteArray(Sig.begin() + 1, Sig.end())), Signed);
    return;
  }
  FAIL() << "no signature with a leading zero octet";
}

TEST_F(RSAPadding, PSSRejectsAnyChange) {
  const TKey K("rsa1024.der");
  const ByteArray Hash = Sha256(Message);
  const ByteArray Sig = SignPSS(K, Hash, ALG_HASH_SHA256, 32);
  ASSERT_TRUE(VerifyPSS(K, Hash, ALG_HASH_SHA256, 32, Sig));
  ByteArray BadHash = Hash, BadSig = Sig;
  BadHash[0] ^= 1;
  BadSig[60] ^= 1;
  EXPECT_FALSE(VerifyPSS(K, BadHash, ALG_HASH_SHA256, 32, Sig));
  EXPECT_FALSE(VerifyPSS(K, Hash, ALG_HASH_SHA256, 32, BadSig));
  EXPECT_FALSE(VerifyPSS(K, Hash, ALG_HASH_SHA256, 31, Sig));
  EXPECT_FALSE(VerifyPSS(K, ByteArray(Hash.begin(), Hash.begin() + 20), ALG_HASH_SHA256, 32, Sig));
  EXPECT_FALSE(VerifyPSS(K, Hash, ALG_HASH_SHA256, 32, K.N));
}

TEST_F(RSAPadding, MGF1) {
  EXPECT_TRUE(RSAMGF1("ab", 2, 0, ALG_HASH_SHA1).empty());
  EXPECT_TRUE(RSAMGF1("ab", 2, 10, ALG_UNKNOWN).empty());
  const ByteArray Seed = BytesOf("seed");
  ByteArray Expected = Cat(Sha1(Cat(Seed, HexToBytes("00000000"))), Sha1(Cat(Seed, HexToBytes("00000001"))));
  Expected.resize(25);
  EXPECT_EQ(RSAMGF1(Seed.data(), Len(Seed), 25, ALG_HASH_SHA1), Expected);
}

}  // namespace
}  // namespace corvane::crypto::test
