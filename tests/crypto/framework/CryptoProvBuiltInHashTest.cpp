/*
 * Checks the hash object that computes digests, HMACs and UMAC tags through the same Reset, Update
 * and Finish calls, and the MAC key object it works with. Known answers go through ExpectAllWays,
 * which feeds one object in a single call, in pieces with a clone, and from a stream. A keyed hash
 * keeps using the caller's key object: it looks at the key again at Finish, and HMAC may replace
 * an overlong value inside it. Several tests therefore change the key between calls and check what
 * follows. The rest covers unsupported ids, stream positions and the key's export, copy and reset
 * rules.
 */
#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"


#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltIn.h"
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/crypto/framework/TestProviders.h"
#include "tests/crypto/primitives/VectorFile.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using cryptoprovbuiltinhash::EHashFunctionError;
using cryptoprovbuiltinhash::EHashFunctionUnsupportedError;
using platform::ByteArray;
using platform::BytesOf;
using platform::BytesToHex;
using platform::HexToBytes;

// The facade's pair of the same names is a separate family.
static_assert(!std::is_base_of_v<hashfunction::EHashFunctionError, EHashFunctionError>);
static_assert(!std::is_base_of_v<EHashFunctionError, hashfunction::EHashFunctionError>);
// Code that catches ECryptoProviderError also gets the unsupported-algorithm error.
static_assert(std::is_base_of_v<ECryptoProviderError, EHashFunctionUnsupportedError>);

// Makes the bytes 3, 10, 17 and so on, wrapping from 255 at index 36 to 6 at index 37. The
// 1000-byte answers below were computed over just this sequence, so a change to the formula makes
// them useless.
ByteArray Pattern(size_t Size) {
  ByteArray Data(Size);
  for (size_t Index = 0; Index < Size; ++Index) Data[Index] = static_cast<uint8_t>(Index * 7 + 3);
  return Data;
}

// Hashes Data in a single update. The Reset in front drops whatever the object was fed before, so
// the helper can be called on a used object and repeatedly.
std::string OneShot(TBuiltInHashFunction& Hash, const ByteArray& Data) {
  Hash.Reset();
  Hash.Update(Data.data(), static_cast<int32_t>(Data.size()));
  return BytesToHex(Hash.Finish());
}

// Fed in uneven pieces; a clone taken after the first third finishes the rest on its own.
// Returns the original's result and checks that the clone agrees.
std::string Streamed(TBuiltInHashFunction& Hash, const ByteArray& Data) {
  Hash.Reset();
  const size_t Third = Data.size() / 3;
  size_t Position = 0;
  // Pieces grow as 1, 3, 7, 15 and so on, the last one cut to fit. For 1000 bytes the third is
  // 333: seven pieces make 247, and the eighth is cut from 255 to 86.
  for (size_t Piece = 1; Position < Third; Piece = Piece * 2 + 1) {
    const size_t Size = std::min(Piece, Third - Position);
    Hash.Update(std::span(Data).subspan(Position, Size));
    Position += Size;
  }
  // Taken in the middle of a message, so the clone has to carry over the running state and any
  // incomplete block.
  const std::unique_ptr<TBuiltInHashFunction> Copy = Hash.Clone();
  const std::span<const uint8_t> Rest = std::span(Data).subspan(Position);
  Copy->Update(Rest);
  Hash.Update(Rest);
  const std::string Result = BytesToHex(Hash.Finish());
  // The clone finishes after the original has, so state shared between the two would show here.
  EXPECT_EQ(BytesToHex(Copy->Finish()), Result) << "clone of algorithm " << Hash.Algorithm();
  return Result;
}

// Runs Data through the one object in three ways and expects the same hex digest from each. For a
// MAC this also checks that the key still serves after earlier messages.
void ExpectAllWays(TBuiltInHashFunction& Hash, const ByteArray& Data, const std::string& Expected) {
  EXPECT_EQ(OneShot(Hash, Data), Expected) << "one-shot, algorithm " << Hash.Algorithm() << ", " << Data.size();
  EXPECT_EQ(Streamed(Hash, Data), Expected) << "streamed, algorithm " << Hash.Algorithm() << ", " << Data.size();
  platform::TMemoryStream Stream;
  Stream.WriteBytes(Data);
  // Writing has left the position at the end, so it goes back to the start; the count of 0 below
  // then takes in all of the data.
  Stream.SetPosition(0);
  Hash.Reset();
  Hash.Update(Stream, 0);
  EXPECT_EQ(BytesToHex(Hash.Finish()), Expected) << "from a stream, algorithm " << Hash.Algorithm();
}

// Digests of "abc" and of the 1000-byte pattern, from Python's hashlib (MD2: RFC 1319; the
// CRC-32 register, which starts at 0 and is never complemented: a table-driven Python loop).
TEST(BuiltInHashFunction, HashesKnownAnswers) {
  struct Case {
    int32_t Algorithm;
    std::string Abc, Pattern;
  };
  // An empty Pattern means there is no outside answer for the long input, as with MD2. The SSL3
  // digest is the MD5 digest followed by the SHA-1 one, as the rows above show.
  const std::vector<Case> Cases = {
      {ALG_HASH_MD5, "900150983cd24fb0d6963f7d28e17f72", "10046f077f2082ac19676b8079f1cb1a"},
      {ALG_HASH_SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d", "4231a8a50a10fa9758db8ec71fdef855b751048a"},
      {ALG_HASH_SHA224, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
       "23729dacbd480285c5c68439e2fe22ca5611a63cd6c14d2ec5ae2c85"},
      {ALG_HASH_SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
      {ALG_HASH_SHA384,
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
       "94c38db521ca733b8904c2d14b6e82d33dcfcc26e1318c579dbee1fc2f472019034e792263b9d46e90e700de2f6e7e91"},
      {ALG_HASH_SHA512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
       "0e2a9ac94fa54ca49f",
       "00e36fccf193e59697a92b5ab24666ce6326d7fa16bf10832d0991ddc591112e9dfa6a636950ed9c4d67344a760654c2ff7785e1d60094"
       "d651038735b5dccabd"},
      {ALG_HASH_RIPEMD160, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", "462fa67a8f19c1df2d98cff47379ba31d681b572"},
      {ALG_HASH_MD2, "da853b0d3f88d99b30283a69e6ded6bb", ""},
      {ALG_HASH_CRC32, "d09865ca", "c63db711"},
      {ALG_HASH_SSL3, "900150983cd24fb0d6963f7d28e17f72a9993e364706816aba3e25717850c26c9cd0d89d",
       "10046f077f2082ac19676b8079f1cb1a4231a8a50a10fa9758db8ec71fdef855b751048a"},
  };
  for (const Case& C : Cases) {
    TBuiltInHashFunction Hash(C.Algorithm);
    ExpectAllWays(Hash, BytesOf("abc"), C.Abc);
    if (!C.Pattern.empty()) ExpectAllWays(Hash, Pattern(1000), C.Pattern);
    // A hex digit stands for 4 bits: the 40 digits of SHA-1 give 160, the 72 of the SSL3 pair give
    // 288.
    EXPECT_EQ(static_cast<int32_t>(C.Abc.size()) * 4, TBuiltInHashFunction::GetDigestSizeBits(C.Algorithm));
  }
  // MD2 over many blocks: the streamed forms agree with the one-shot one.
  TBuiltInHashFunction MD2(ALG_HASH_MD2);
  // The expected value is computed on the same object before the helper starts, which does no harm
  // because each way begins with a Reset.
  ExpectAllWays(MD2, Pattern(1000), OneShot(MD2, Pattern(1000)));
}

TEST(BuiltInHashFunction, CRC32IsTheRawRegister) {
  TBuiltInHashFunction Crc(ALG_HASH_CRC32);
  // The common CRC-32, which starts from all ones and is complemented at the end, gives cbf43926
  // for this text. The two must not be mixed up.
  EXPECT_EQ(OneShot(Crc, BytesOf("123456789")), "882dfd2d");
  // With a start value of 0 and no final complement, no input leaves the register at 0.
  EXPECT_EQ(OneShot(Crc, {}), "00000000");
}

TEST(BuiltInHashFunction, CreatedByHashOID) {
  // The OID of SHA-256; the one below is that of SHA-1, hence 160 bits.
  TBuiltInHashFunction Hash(platform::StrToOID("2.16.840.1.101.3.4.2.1"));
  EXPECT_EQ(Hash.Algorithm(), ALG_HASH_SHA256);
  EXPECT_EQ(TBuiltInHashFunction::GetDigestSizeBits(platform::StrToOID("1.3.14.3.2.26")), 160);
}

// Passes when Call throws TError, or a type derived from it, with exactly this message. Another
// exception type isn't caught here and fails the whole test.
template <class TError>
void ExpectError(const std::function<void()>& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const TError& Error) {
    EXPECT_EQ(Error.Message(), Message);
  }
}

TEST(BuiltInHashFunction, RefusesWhatItDoesNotCompute) {
  // MD4, the generic MAC id, the unknown id and the two GOST ids of the digest-size table.
  for (const int32_t Algorithm : {ALG_HASH_MD4, ALG_MAC_GENERIC, ALG_UNKNOWN, 0x710C, 0x7314, ALG_CIPHER_AES128}) {
    // The query and the constructor have to agree: an id reported as unsupported must also be
    // refused on creation.
    EXPECT_FALSE(TBuiltInHashFunction::IsAlgorithmSupported(Algorithm)) << Algorithm;
    ExpectError<EHashFunctionUnsupportedError>([&] { TBuiltInHashFunction Hash(Algorithm); },
                                               platform::FormatText("Unsupported algorithm (%d)", Algorithm));
  }
  // Only hash OIDs are understood: HMAC-SHA1's OID is the unknown algorithm.
  const ByteArray HMACOID = platform::StrToOID("1.2.840.113549.2.7");
  EXPECT_FALSE(TBuiltInHashFunction::IsAlgorithmSupported(HMACOID));
  // The constructor turns the OID into an id first, so the message carries the number of the
  // unknown algorithm.
  ExpectError<EHashFunctionUnsupportedError>([&] { TBuiltInHashFunction Hash(HMACOID); },
                                             "Unsupported algorithm (32767)");
  ExpectError<EHashFunctionUnsupportedError>([] { TBuiltInHashFunction::GetDigestSizeBits(ALG_HASH_MD4); },
                                             "Unsupported algorithm (28936)");
  // The digest-size query by OID puts the OID itself into its message, unlike the constructor
  // above.
  ExpectError<EHashFunctionUnsupportedError>(
      [&] { TBuiltInHashFunction::GetDigestSizeBits(HMACOID); }, "Unsupported algorithm (1.2.840.113549.2.7)");
}

TEST(BuiltInHashFunction, MACsNeedAMACKey) {
  // The keys are given this object's address, so it is declared before them and destroyed after
  // them.
  test::TStubProvider Provider;
  test::TTestKey OtherKey(&Provider);
  for (const int32_t Algorithm : {ALG_MAC_HMAC_SHA1, ALG_MAC_UMAC64}) {
    // No key at all and a key of another class are refused with the same message, already in the
    // constructor.
    ExpectError<EHashFunctionError>([&] { TBuiltInHashFunction Hash(Algorithm); }, "Invalid key material");
    ExpectError<EHashFunctionError>([&] { TBuiltInHashFunction Hash(Algorithm, nullptr, &OtherKey); },
                                    "Invalid key material");
  }
}

// Pairs a vector file in the HMAC folder with the algorithm its tags were made with.
struct THMACFile {
  const char* Name;
  int32_t Algorithm;
};

// RFC 2202 (MD5, SHA-1), RFC 2286 (RIPEMD-160) and RFC 4231 (SHA-2) cases, full-length MACs.
TEST(BuiltInHashFunction, HMACVectors) {
  const THMACFile Files[] = {
      {"rfc-2202-md5.txt", ALG_MAC_HMAC_MD5},          {"rfc-2202-sha1.txt", ALG_MAC_HMAC_SHA1},
      {"rfc-2286-ripemd160.txt", ALG_MAC_HMAC_RIPEMD160}, {"rfc-4231-sha224.txt", ALG_MAC_HMAC_SHA224},
      {"rfc-4231-sha256.txt", ALG_MAC_HMAC_SHA256},    {"rfc-4231-sha384.txt", ALG_MAC_HMAC_SHA384},
      {"rfc-4231-sha512.txt", ALG_MAC_HMAC_SHA512},
  };
  test::TStubProvider Provider;
  for (const THMACFile& File : Files) {
    const auto Records = testing::ReadVectors(std::string("HMAC/") + File.Name);
    for (const auto& Record : Records) {
      // Each record gets a key object of its own, since the hash may write a shortened value into
      // it.
      TBuiltInMACKey Key(&Provider);
      Key.SetValue(HexToBytes(Record["Key"]));
      TBuiltInHashFunction Mac(File.Algorithm, nullptr, &Key);
      // For an overlong key the later resets find the digest in place of the original value. It
      // fits into the block and isn't hashed a second time, so all three ways agree.
      ExpectAllWays(Mac, HexToBytes(Record["Msg"]), Record["MD"]);
    }
  }
}

// A key longer than the block is hashed first, and the key object keeps the digest; a key
// of up to a block is used as it is.
TEST(BuiltInHashFunction, HMACKeysLongerThanTheBlockAreShortenedInTheKey) {
  test::TStubProvider Provider;
  // 80 bytes lie between the two block sizes used here, 64 for SHA-1 and 128 for SHA-512, so the
  // same value is too long for one and fits the other.
  const ByteArray Long(80, 0xAA);
  TBuiltInMACKey Key(&Provider);
  Key.SetValue(Long);
  TBuiltInHashFunction Sha1(ALG_MAC_HMAC_SHA1, nullptr, &Key);
  // Nothing has been hashed yet, so the constructor has already shortened the key.
  EXPECT_EQ(BytesToHex(Key.Value()), "4ca0ef38f1794b28a8f8ee110ee79d48ce13be25");  // SHA-1 of the key
  // RFC 2202 case 6.
  EXPECT_EQ(OneShot(Sha1, BytesOf("Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");

  // Set again because the key now holds the 20-byte digest.
  Key.SetValue(Long);
  TBuiltInHashFunction Sha512(ALG_MAC_HMAC_SHA512, nullptr, &Key);
  EXPECT_EQ(Key.Value(), Long);
  // Exactly one SHA-1 block, the greatest length that has to stay as it is.
  const ByteArray Block(64, 0x0B);
  Key.SetValue(Block);
  TBuiltInHashFunction Sha1Block(ALG_MAC_HMAC_SHA1, nullptr, &Key);
  EXPECT_EQ(Key.Value(), Block);
}

// Finish reads the key again for the outer pad; a key made longer than the block since Reset
// is shortened there too rather than read past the pad (expected value from Python).
TEST(BuiltInHashFunction, HMACKeyLengthenedBeforeFinish) {
  test::TStubProvider Provider;
  TBuiltInMACKey Key(&Provider);
  Key.SetValue(ByteArray(20, 'k'));
  TBuiltInHashFunction Mac(ALG_MAC_HMAC_SHA1, nullptr, &Key);
  // A new object takes data at once, without a Reset. The inner pad therefore comes from the
  // 20-byte key.
  Mac.Update(BytesOf("data"));
  Key.SetValue(ByteArray(200, 1));
  // The result mixes two keys: the inner hash was begun with the old one, and the outer hash uses
  // the SHA-1 digest of the 200 new bytes.
  EXPECT_EQ(BytesToHex(Mac.Finish()), "abb912e79d4ebe1665f8f84f567c740b5cd6a31e");
  EXPECT_EQ(Key.Value().size(), 20u);
}

// RFC 4418 tags (key "abcdefghijklmnop", nonce "bcdefghi"); the 128-bit column matches an
// independent implementation that reproduces the RFC's three.
TEST(BuiltInHashFunction, UMACTags) {
  struct Case {
    size_t Size;
    std::string Tags[4];
  };
  // The columns follow the order of Algorithms below: tags of 32, 64, 96 and 128 bits over Size
  // letters "a". In each row the 128-bit tag begins with the 96-bit one, while the shorter tags
  // are not prefixes of the longer.
  const Case Cases[] = {
      {0, {"113145fb", "6e155fad26900be1", "32fedb100c79ad58f07ff764", "32fedb100c79ad58f07ff7643cc60465"}},
      {3, {"3b91d102", "44b5cb542f220104", "185e4fe905cba7bd85e4c2dc", "185e4fe905cba7bd85e4c2dc3d117d8d"}},
      {1024, {"599b350b", "26bf2f5d60118bd9", "7a54abe04af82d60fb298c3c", "7a54abe04af82d60fb298c3cbd195bcb"}},
      {32768, {"58dcf532", "27f8ef643b0d118d", "7b136bd911e4b734286ef2be", "7b136bd911e4b734286ef2be501f2c3c"}},
  };
  test::TStubProvider Provider;
  TBuiltInMACKey Key(&Provider);
  Key.SetValue(BytesOf("abcdefghijklmnop"));
  // The key's IV serves as the UMAC nonce. It stays the same for every tag here because the
  // table's answers belong to this one nonce.
  Key.SetIV(BytesOf("bcdefghi"));
  const int32_t Algorithms[] = {ALG_MAC_UMAC32, ALG_MAC_UMAC64, ALG_MAC_UMAC96, ALG_MAC_UMAC128};
  for (const Case& C : Cases)
    for (int Index = 0; Index < 4; ++Index) {
      TBuiltInHashFunction Mac(Algorithms[Index], nullptr, &Key);
      ExpectAllWays(Mac, ByteArray(C.Size, 'a'), C.Tags[Index]);
    }
}

// The nonce is read at Finish, so one set after creation counts.
TEST(BuiltInHashFunction, UMACReadsTheNonceAtFinish) {
  test::TStubProvider Provider;
  TBuiltInMACKey Key(&Provider);
  Key.SetValue(BytesOf("abcdefghijklmnop"));
  // Created while the key has no nonce yet, which must not be refused.
  TBuiltInHashFunction Mac(ALG_MAC_UMAC32, nullptr, &Key);
  Key.SetIV(BytesOf("bcdefghi"));
  Mac.Update(BytesOf("aaa"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "3b91d102");
  // The last letters, 0x69 and 0x6a, differ in their low two bits alone. With 32-bit tags UMAC
  // uses these bits to pick a quarter of one encrypted block, here quarter 1 and quarter 2, so a
  // pad kept from the first nonce can't be reused as it stands.
  Key.SetIV(BytesOf("bcdefghj"));
  EXPECT_NE(OneShot(Mac, BytesOf("aaa")), "3b91d102");
  // Finish doesn't advance the nonce, so the same message gives the same tag until the caller sets
  // another.
  EXPECT_EQ(OneShot(Mac, BytesOf("aaa")), OneShot(Mac, BytesOf("aaa")));
}

// Finishing, resetting and feeding the same data again gives the same result.
TEST(BuiltInHashFunction, ResetStartsOver) {
  test::TStubProvider Provider;
  TBuiltInMACKey Key(&Provider);
  Key.SetValue(BytesOf("key"));
  for (const int32_t Algorithm : {ALG_HASH_SHA256, ALG_HASH_CRC32, ALG_MAC_HMAC_SHA256}) {
    // The plain hashes are handed the key too and are expected to work all the same.
    TBuiltInHashFunction Hash(Algorithm, nullptr, &Key);
    // Left unfinished on purpose: if Reset kept these bytes, the first of the two results below
    // would differ from the second.
    Hash.Update(BytesOf("discarded"));
    EXPECT_EQ(OneShot(Hash, BytesOf("data")), OneShot(Hash, BytesOf("data"))) << Algorithm;
  }
}

// The keyed states kept between messages follow the key: a value changed between messages
// gives what a fresh object with that value gives, and changing back gives the first result.
TEST(BuiltInHashFunction, MACsFollowAKeyChangedBetweenMessages) {
  test::TStubProvider Provider;
  for (const int32_t Algorithm : {ALG_MAC_HMAC_SHA1, ALG_MAC_HMAC_SHA512, ALG_MAC_UMAC64}) {
    TBuiltInMACKey Key(&Provider);
    // Both key texts are 16 bytes long, the length UMAC with AES-128 needs. Equal lengths also
    // mean that a changed key can't be told by its size; the value itself has to be compared.
    Key.SetValue(BytesOf("first key 16byte"));
    Key.SetIV(ByteArray(8, 1));
    TBuiltInHashFunction Mac(Algorithm, nullptr, &Key);
    const std::string First = OneShot(Mac, BytesOf("packet"));
    Key.SetValue(BytesOf("second key 16byt"));
    const std::string Second = OneShot(Mac, BytesOf("packet"));
    // Has no state from an earlier key, so it gives the reference for the second value.
    TBuiltInHashFunction Fresh(Algorithm, nullptr, &Key);
    EXPECT_EQ(Second, OneShot(Fresh, BytesOf("packet"))) << Algorithm;
    // Without this check, a MAC that ignored the key altogether would pass.
    EXPECT_NE(Second, First) << Algorithm;
    // Going back must rebuild the first state and not stay with the second.
    Key.SetValue(BytesOf("first key 16byte"));
    EXPECT_EQ(OneShot(Mac, BytesOf("packet")), First) << Algorithm;
  }
}

TEST(BuiltInHashFunction, StreamCounts) {
  platform::TMemoryStream Stream;
  Stream.WriteBytes(BytesOf("xxabcdef"));
  TBuiltInHashFunction Hash(ALG_HASH_SHA1);
  const std::string Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
  Stream.SetPosition(2);
  Hash.Update(Stream, 3);
  EXPECT_EQ(BytesToHex(Hash.Finish()), Abc);
  // Started at 2 and read 3 bytes: the stream is left right behind them, ready for whoever reads
  // on.
  EXPECT_EQ(Stream.Position(), 5);
  // More than is left: only what is left.
  Stream.SetPosition(5);
  // After Finish the object needs a Reset before the next message. Of the 1000 bytes asked for,
  // the 3 that remain are hashed without an error.
  Hash.Reset();
  Hash.Update(Stream, 1000);
  EXPECT_EQ(BytesToHex(Hash.Finish()), "589c22335a381f122d129225f5c0ba3056ed5811");  // SHA-1 of "def"
}

TEST(BuiltInHashFunction, PropertiesAreIgnored) {
  TBuiltInHashFunction Hash(ALG_HASH_SHA1);
  Hash.SetHashFunctionProp("anything", BytesOf("value"));
  // The value set above isn't kept, so the caller's default comes back.
  EXPECT_EQ(Hash.GetHashFunctionProp("anything", BytesOf("default")), BytesOf("default"));
}

TEST(BuiltInMACKey, Answers) {
  test::TStubProvider Provider;
  TBuiltInMACKey Key(&Provider);
  EXPECT_TRUE(Key.IsPublic());
  EXPECT_FALSE(Key.IsSecret());
  EXPECT_TRUE(Key.IsExportable());
  EXPECT_TRUE(Key.IsValid());
  EXPECT_EQ(Key.Algorithm(), 0);
  // Accepted without an error but without effect: the mode stays 0.
  Key.SetMode(2);
  EXPECT_EQ(Key.Mode(), 0);

  // The size is given in bits and rounded up to whole bytes: 1 bit makes 1 byte, 160 bits make 20.
  Key.Generate(1, nullptr, {}, nullptr);
  EXPECT_EQ(Key.Value().size(), 1u);
  Key.Generate(160, nullptr, {}, nullptr);
  EXPECT_EQ(Key.Value().size(), 20u);
  EXPECT_EQ(Key.Bits(), 160);

  const ByteArray Raw = BytesOf("0123456789");
  // Replaces the generated value; the nonce is a separate field and is set on its own.
  Key.ImportPublic(Raw.data(), static_cast<int32_t>(Raw.size()), nullptr);
  Key.SetIV(BytesOf("nonce"));
  int32_t Size = 0;
  // A null buffer asks for the size alone, which comes back in Size.
  Key.ExportPublic(nullptr, Size, nullptr);
  EXPECT_EQ(Size, 10);
  ByteArray Out(9);
  Size = 9;
  // One byte short of the 10 needed, which raises an error instead of cutting the value.
  ExpectError<EBuiltInCryptoProviderError>([&] { Key.ExportPublic(Out.data(), Size, nullptr); }, "Buffer too small");
  Out.resize(12);
  // Size goes in as the room in the buffer and comes back as the bytes written, so 12 turns into
  // 10 and the last two bytes of Out don't count.
  Size = 12;
  Key.ExportPublic(Out.data(), Size, nullptr);
  EXPECT_EQ(Size, 10);
  EXPECT_EQ(ByteArray(Out.begin(), Out.begin() + 10), Raw);
  Size = 5;
  Key.ExportSecret(Out.data(), Size, nullptr);
  // Exporting the secret part yields no bytes and no error, in keeping with IsSecret being false.
  EXPECT_EQ(Size, 0);

  // Only the built-in provider can register (and free) a copy.
  ExpectError<EBuiltInCryptoProviderError>([&] { Key.Clone(nullptr); }, "Unsupported crypto provider");
  const auto BuiltIn = CreateCryptoProvider<TBuiltInCryptoProvider>();
  // A key made by the built-in provider itself, with the same value and nonce as Key, so that its
  // copy can be compared with Key.
  TCustomCryptoKey* Registered = BuiltIn->CreateKey(ALG_MAC_GENERIC, 0, nullptr);
  Registered->SetValue(Raw);
  Registered->SetIV(BytesOf("nonce"));
  TCustomCryptoKey* Copy = BuiltIn->CloneKey(Registered);
  EXPECT_EQ(Copy->CryptoProvider(), BuiltIn.get());
  // Equal although the two belong to different providers: the contents decide.
  EXPECT_TRUE(Key.Equals(*Copy, false, nullptr));
  Copy->SetIV(BytesOf("other"));
  // The value is still the same, so the nonce is part of the comparison.
  EXPECT_FALSE(Key.Equals(*Copy, false, nullptr));
  BuiltIn->ReleaseKey(Copy);
  // ReleaseKey also clears the caller's pointer, so the freed copy can't be reached through it.
  EXPECT_EQ(Copy, nullptr);

  Key.Reset();
  EXPECT_TRUE(Key.Value().empty());
  // Reset drops the value but leaves the nonce, so a key that is filled again goes on with the old
  // nonce until a new one is set.
  EXPECT_EQ(Key.IV(), BytesOf("nonce"));
}

}  // namespace
}  // namespace corvane::crypto
