/*
 * Checks the hash and MAC facade against the engine beneath it and against published test vectors.
 * A facade is made from an algorithm id or OID, with key material for a MAC; it finds a provider
 * through a manager, takes data through Update and ends the message with Finish, after which Reset
 * or Restart begins the next one. Most tests run on a fixture that hooks the object events of the
 * shared built-in provider and fails a test that leaves a context or key alive. That provider and
 * the default manager belong to the whole process, so a test that changes either has to put it
 * back.
 */
#include "crypto/framework/facades/HashFunction.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInEx.h"
#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/crypto/framework/TestProviders.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::BytesToHex;
using platform::HexToBytes;

// Byte values follow Index * 5 + 1 modulo 256, so index 51 gives 0. As 5 is odd, all 256 values
// occur once before the pattern repeats, and a piece that is lost or out of order is likely to
// show in the digest.
ByteArray Pattern(size_t Size) {
  ByteArray Data(Size);
  for (size_t Index = 0; Index < Size; ++Index) Data[Index] = static_cast<uint8_t>(Index * 5 + 1);
  return Data;
}

// Runs the engine directly, with no facade, manager or provider between, and so gives the expected
// value where no published one is used. Key stays null for plain hashes.
ByteArray EngineResult(int32_t Algorithm, const ByteArray& Data, TCustomCryptoKey* Key = nullptr) {
  TBuiltInHashFunction Engine(Algorithm, nullptr, Key);
  Engine.Update(Data);
  return Engine.Finish();
}

// Passes only if Call throws TError, or a type derived from it, with exactly this message. An
// exception of another type is not caught here and reaches the test framework, which reports it as
// a failure.
template <class TError>
void ExpectError(const std::function<void()>& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const TError& Error) {
    EXPECT_EQ(Error.Message(), Message);
  }
}

// The facades below find their provider through the process-wide manager: the built-in
// provider it registers first. Its object events count what each test leaves behind.
class HashFunction : public ::testing::Test {
protected:
  // This is a reference to the shared provider, not a provider of the fixture's own, so whatever a
  // test sets on it stays until it is taken off.
  HashFunction() : Provider(*BuiltInExtendedCryptoProvider()) {}
  void SetUp() override {
    // The handlers capture this fixture object, and each test gets a new one. They must be removed
    // in TearDown, or the provider would later call into a destroyed fixture.
    Provider.OnCreateObject = [this](TCustomCryptoProvider&, TCryptoProviderObject& Obj) { Count(Obj, +1); };
    Provider.OnDestroyObject = [this](TCustomCryptoProvider&, TCryptoProviderObject& Obj) { Count(Obj, -1); };
  }
  void TearDown() override {
    // The test body has returned by now, so its local facades and key materials are gone and have
    // been counted down. Anything but zero is an object that outlived its owner.
    Provider.OnCreateObject = nullptr;
    Provider.OnDestroyObject = nullptr;
    EXPECT_EQ(LiveContexts, 0) << "a facade kept its context";
    EXPECT_EQ(LiveKeys, 0) << "a key material kept its key";
  }
  // Keys are told from the rest by their type, and every object that is not a key counts as a
  // context.
  void Count(TCryptoProviderObject& Obj, int Step) {
    (dynamic_cast<TCustomCryptoKey*>(&Obj) != nullptr ? LiveKeys : LiveContexts) += Step;
  }
  TBuiltInExtendedCryptoProvider& Provider;
  // The counters are signed, so an object destroyed without having been counted on creation shows
  // up as a negative number.
  int LiveContexts = 0;
  int LiveKeys = 0;
};

TEST_F(HashFunction, PlainHashesMatchTheEngine) {
  const ByteArray Data = Pattern(5000);
  for (const int32_t Algorithm : {ALG_HASH_MD5, ALG_HASH_SHA1, ALG_HASH_SHA224, ALG_HASH_SHA256, ALG_HASH_SHA384,
                                  ALG_HASH_SHA512, ALG_HASH_RIPEMD160, ALG_HASH_MD2, ALG_HASH_CRC32, ALG_HASH_SSL3}) {
    const ByteArray Expected = EngineResult(Algorithm, Data);
    EXPECT_EQ(THashFunction::Hash(Algorithm, Data), Expected) << Algorithm;

    THashFunction Hash(Algorithm);
    EXPECT_EQ(Hash.Algorithm(), Algorithm);
    EXPECT_EQ(Hash.CryptoProvider(), &Provider);
    // 5000 bytes make six pieces of 777 and one of 338. As 777 is not a multiple of a block size,
    // the pieces end inside blocks and the context has to carry the rest over.
    for (size_t Position = 0; Position < Data.size(); Position += 777)
      Hash.Update(std::span(Data).subspan(Position, std::min<size_t>(777, Data.size() - Position)));
    EXPECT_EQ(Hash.Finish(), Expected) << Algorithm;
    // Finish, Reset, the same data: the same digest.
    Hash.Reset();
    Hash.Update(Data.data(), static_cast<int32_t>(Data.size()));
    EXPECT_EQ(Hash.Finish(), Expected) << Algorithm;
  }
}

// Known answers through facades made by algorithm id on the default manager (the built-in
// provider): one-shot, streamed in pieces, and through a clone taken mid-stream. Digests of
// "abc" (FIPS 180, RFC 1321, the RIPEMD-160 paper; the CRC-32 register starts at 0 and is
// not complemented); HMAC cases 1, 2 and the block-exceeding key of RFC 2202 and RFC 4231;
// UMAC tags of RFC 4418 (key "abcdefghijklmnop", nonce "bcdefghi").
TEST_F(HashFunction, KnownAnswersThroughTheDefaultManager) {
  struct Case {
    int32_t Algorithm;
    std::string Key;  // hex; empty for a plain hash
    ByteArray Data;
    std::string Expected;
  };
  const ByteArray Abc = BytesOf("abc"), HiThere = BytesOf("Hi There"),
                  Jefe = BytesOf("what do ya want for nothing?"),
                  LongKeyData = BytesOf("Test Using Larger Than Block-Size Key - Hash Key First");
  // 131 bytes are more than the 128-byte block of SHA-384 and SHA-512 as well as the 64-byte block
  // of SHA-224 and SHA-256, so this one key makes all of them hash the key first.
  const std::string LongKey(262, 'a');  // 131 bytes of 0xaa
  const std::string Key1 = [] {
    std::string K;
    for (int I = 0; I < 20; ++I) K += "0b";
    return K;
  }();
  // These are the hex digits of "Jefe".
  const std::string JefeKey = "4a656665";
  const std::string UMACKey = BytesToHex(BytesOf("abcdefghijklmnop"));
  // Keys are hex, so 160 times 'a' is 80 bytes of 0xaa, more than the 64-byte block of MD5 and
  // SHA-1, and 32 digits of Key1 are 16 bytes. The SSL3 value is the MD5 digest followed by the
  // SHA-1 digest of the same data. CRC-32 takes the nine digits "123456789" instead of "abc".
  const std::vector<Case> Cases = {
      {ALG_HASH_MD5, "", Abc, "900150983cd24fb0d6963f7d28e17f72"},
      {ALG_HASH_SHA1, "", Abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {ALG_HASH_SHA224, "", Abc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {ALG_HASH_SHA256, "", Abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {ALG_HASH_SHA384, "", Abc,
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {ALG_HASH_SHA512, "", Abc,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
       "2a9ac94fa54ca49f"},
      {ALG_HASH_RIPEMD160, "", Abc, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {ALG_HASH_CRC32, "", BytesOf("123456789"), "882dfd2d"},
      {ALG_HASH_SSL3, "", Abc, "900150983cd24fb0d6963f7d28e17f72a9993e364706816aba3e25717850c26c9cd0d89d"},
      {ALG_MAC_HMAC_MD5, Key1.substr(0, 32), HiThere, "9294727a3638bb1c13f48ef8158bfc9d"},
      {ALG_MAC_HMAC_MD5, JefeKey, Jefe, "750c783e6ab0b503eaa86e310a5db738"},
      {ALG_MAC_HMAC_MD5, std::string(160, 'a'), LongKeyData, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {ALG_MAC_HMAC_SHA1, Key1, HiThere, "b617318655057264e28bc0b6fb378c8ef146be00"},
      {ALG_MAC_HMAC_SHA1, JefeKey, Jefe, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {ALG_MAC_HMAC_SHA1, std::string(160, 'a'), LongKeyData, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {ALG_MAC_HMAC_SHA224, Key1, HiThere, "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
      {ALG_MAC_HMAC_SHA224, LongKey, LongKeyData, "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e"},
      {ALG_MAC_HMAC_SHA256, Key1, HiThere, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {ALG_MAC_HMAC_SHA256, JefeKey, Jefe, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {ALG_MAC_HMAC_SHA256, LongKey, LongKeyData, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {ALG_MAC_HMAC_SHA384, Key1, HiThere,
       "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
      {ALG_MAC_HMAC_SHA384, LongKey, LongKeyData,
       "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
      {ALG_MAC_HMAC_SHA512, JefeKey, Jefe,
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b"
       "636e070a38bce737"},
      {ALG_MAC_HMAC_SHA512, LongKey, LongKeyData,
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec"
       "8b915a985d786598"},
      {ALG_MAC_HMAC_RIPEMD160, JefeKey, Jefe, "dda6c0213a485a9e24f4742064a7f033b43c4069"},
      {ALG_MAC_UMAC32, UMACKey, ByteArray(3, 'a'), "3b91d102"},
      {ALG_MAC_UMAC64, UMACKey, ByteArray(1024, 'a'), "26bf2f5d60118bd9"},
      {ALG_MAC_UMAC96, UMACKey, ByteArray(32768, 'a'), "7b136bd911e4b734286ef2be"},
      {ALG_MAC_UMAC128, UMACKey, ByteArray(3, 'a'), "185e4fe905cba7bd85e4c2dc3d117d8d"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Algorithm) + " " + C.Expected);
    // The key material is declared before the facades that use it and so is destroyed after them.
    THMACKeyMaterial Key;
    Key.SetKey(HexToBytes(C.Key));
    // The nonce is set for every case, but it matters only to the UMAC ones.
    Key.SetNonce(BytesOf("bcdefghi"));
    // Each call makes a separate facade, so the one-shot, streamed and cloned runs share no
    // context, only the key material.
    const auto Make = [&] {
      return C.Key.empty() ? std::make_unique<THashFunction>(C.Algorithm)
                           : std::make_unique<THashFunction>(C.Algorithm, Key);
    };
    // The static form takes no key, so it can serve only the plain hashes.
    if (C.Key.empty()) {
      EXPECT_EQ(BytesToHex(THashFunction::Hash(C.Algorithm, C.Data)), C.Expected);
    }
    const auto OneShot = Make();
    EXPECT_EQ(OneShot->CryptoProvider(), &Provider);
    OneShot->Update(C.Data);
    EXPECT_EQ(BytesToHex(OneShot->Finish()), C.Expected);
    const auto Streamed = Make();
    // Pieces of 7 bytes never line up with a block except after 7 whole blocks, while "abc" goes
    // in as one short piece.
    for (size_t Pos = 0; Pos < C.Data.size(); Pos += 7)
      Streamed->Update(std::span(C.Data).subspan(Pos, std::min<size_t>(7, C.Data.size() - Pos)));
    // For three bytes Half is 1: the clone is taken after "a", and both facades then get "bc".
    const size_t Half = C.Data.size() / 2;
    const auto Original = Make();
    Original->Update(std::span(C.Data).first(Half));
    const std::unique_ptr<THashFunction> Copy = Original->Clone();
    // The original is finished before the copy is fed its second half, so any state they shared
    // would spoil the copy's digest.
    for (THashFunction* Hash : {Original.get(), Copy.get()}) {
      Hash->Update(std::span(C.Data).subspan(Half));
      EXPECT_EQ(BytesToHex(Hash->Finish()), C.Expected);
    }
    // Streamed was filled before the other facades did their work and is finished after them, so
    // contexts that disturb each other would show here.
    EXPECT_EQ(BytesToHex(Streamed->Finish()), C.Expected);
  }
}

TEST_F(HashFunction, KnownDigests) {
  EXPECT_EQ(BytesToHex(THashFunction::Hash(ALG_HASH_SHA1, BytesOf("abc"))),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Finish without any Update gives the digest of the empty message.
  THashFunction Empty(ALG_HASH_SHA1);
  EXPECT_EQ(BytesToHex(Empty.Finish()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // This OID is SHA-256, so the digest is the one listed for ALG_HASH_SHA256 above.
  THashFunction ByOID(platform::StrToOID("2.16.840.1.101.3.4.2.1"));
  ByOID.Update(BytesOf("abc"));
  EXPECT_EQ(BytesToHex(ByOID.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The packet MAC road: key material made with no provider, a facade on it, Reset per message.
TEST_F(HashFunction, HMACThroughKeyMaterial) {
  THMACKeyMaterial Key;
  EXPECT_EQ(Key.CryptoProvider(), &Provider);
  Key.SetKey(HexToBytes("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"));
  THashFunction Mac(ALG_MAC_HMAC_SHA256, Key);
  Mac.Update(BytesOf("Hi There"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  // Reset drops the message but keeps the key, so the same data gives the same tag.
  Mac.Reset();
  Mac.Update(BytesOf("Hi There"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");

  // A 100-byte key is hashed first (RFC 2104).
  const ByteArray Long = Pattern(100);
  Key.SetKey(Long);
  // The value inside Key has changed since the facade was made. Setting the key again makes the
  // facade take it up and also starts a new message, which is why no Reset is needed after the
  // Finish above.
  Mac.SetKey(&Key);
  const ByteArray Data = Pattern(3000);
  Mac.Update(Data);
  // The reference key is filled directly, so the expected value does not depend on the key
  // material class under test.
  TBuiltInMACKey Reference(nullptr);
  Reference.SetValue(Long);
  EXPECT_EQ(Mac.Finish(), EngineResult(ALG_MAC_HMAC_SHA256, Data, &Reference));
}

// Writing Key resets: what was fed before is discarded.
TEST_F(HashFunction, SettingTheKeyResets) {
  THMACKeyMaterial Key;
  Key.SetKey(BytesOf("Jefe"));
  THashFunction Mac(ALG_MAC_HMAC_SHA1, Key);
  Mac.Update(BytesOf("discarded"));
  // Setting the key material that is already in place still resets.
  Mac.SetKey(&Key);
  Mac.Update(BytesOf("what do ya want for nothing?"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // The facade gives back the same pointer it was handed and not a copy, so the caller has to keep
  // the key material alive.
  EXPECT_EQ(Mac.Key(), &Key);
}

// Restart begins each message in the context it has (HMAC and UMAC keep their keyed state),
// with the answers of a fresh context.
TEST_F(HashFunction, RestartKeepsTheContext) {
  THMACKeyMaterial Key;
  Key.SetKey(BytesOf("abcdefghijklmnop"));
  THashFunction HMAC(ALG_MAC_HMAC_SHA1, Key), UMAC(ALG_MAC_UMAC64, Key);
  int Created = 0;
  // Both facades already have their contexts, so from here on any created object is one that a
  // restart should not have needed. This handler replaces the fixture's counting one and refers to
  // a local variable, so it has to be taken off before the test ends.
  Provider.OnCreateObject = [&](TCustomCryptoProvider&, TCryptoProviderObject&) { ++Created; };
  Key.SetNonce(BytesOf("bcdefghi"));
  for (int Message = 0; Message < 3; ++Message) {
    // In the first round this goes to a fresh context, in the later ones to a context that has
    // just finished. Restart has to discard it in both cases.
    HMAC.Update(BytesOf("discarded at the restart"));
    HMAC.Restart();
    HMAC.Update(BytesOf("what do ya want for nothing?"));
    EXPECT_EQ(HMAC.Finish(), EngineResult(ALG_MAC_HMAC_SHA1, BytesOf("what do ya want for nothing?"), Key.ProviderKey()));
    // Key and nonce are the same in each round, so the tag has to be the same too, which also
    // shows that nothing of the previous message is left.
    UMAC.Restart();
    UMAC.Update(BytesOf("aaa"));
    EXPECT_EQ(BytesToHex(UMAC.Finish()), "44b5cb542f220104");
  }
  EXPECT_EQ(Created, 0);
  // The fixture's handler goes back on so that creations are counted again. The zero above shows
  // that none was missed in between, so the totals in TearDown still balance.
  Provider.OnCreateObject = [this](TCustomCryptoProvider&, TCryptoProviderObject& Obj) { Count(Obj, +1); };
}

// Finishing into a buffer gives the bytes Finish returns, for plain hashes, HMAC and UMAC
// alike, on restarted contexts too; a buffer shorter than the digest is refused.
TEST_F(HashFunction, FinishIntoABufferGivesTheSameBytes) {
  THMACKeyMaterial Key;
  Key.SetKey(BytesOf("abcdefghijklmnop"));
  Key.SetNonce(BytesOf("bcdefghi"));
  const ByteArray Message(3000, 'm');
  for (int32_t Algorithm : {ALG_HASH_SHA256, ALG_MAC_HMAC_SHA512, ALG_MAC_UMAC64}) {
    const auto Make = [&] {
      return Algorithm == ALG_HASH_SHA256 ? std::make_unique<THashFunction>(Algorithm)
                                          : std::make_unique<THashFunction>(Algorithm, Key);
    };
    // Two facades are fed alike because Finish ends a message: one returns its bytes, the other
    // writes them to the buffer.
    const auto Whole = Make(), Into = Make();
    // The first round restarts an unused context, the second one that has already finished a
    // message.
    for (int Round = 0; Round < 2; ++Round) {
      Whole->Restart();
      Into->Restart();
      Whole->Update(Message);
      Into->Update(Message);
      const ByteArray Expected = Whole->Finish();
      // 64 bytes are the size of the longest digest here, SHA-512; UMAC64 fills only 8 of them,
      // and the size Finish returns says how many count.
      uint8_t Out[64] = {};
      ASSERT_EQ(Into->Finish(Out), Expected.size()) << Algorithm;
      EXPECT_EQ(ByteArray(Out, Out + Expected.size()), Expected) << Algorithm;
    }
    // 4 bytes are too few for all three algorithms, whose results take 32, 64 and 8 bytes.
    uint8_t Short[4];
    Into->Restart();
    EXPECT_THROW(Into->Finish(Short), ECryptoProviderError) << Algorithm;
  }
}

// The nonce written after the facade exists is the one Finish uses (RFC 4418 tags).
TEST_F(HashFunction, UMACNonceSetLater) {
  THMACKeyMaterial Key;
  Key.SetKey(BytesOf("abcdefghijklmnop"));
  THashFunction Mac(ALG_MAC_UMAC64, Key);
  Key.SetNonce(BytesOf("bcdefghi"));
  EXPECT_EQ(Key.Nonce(), BytesOf("bcdefghi"));
  Mac.Update(BytesOf("aaa"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "44b5cb542f220104");
  // Reset keeps both key and nonce: the second tag is expected for the same nonce without setting
  // it again.
  Mac.Reset();
  Mac.Update(ByteArray(32768, 'a'));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "27f8ef643b0d118d");
}

TEST_F(HashFunction, CloneContinuesIndependently) {
  THMACKeyMaterial Key;
  Key.SetKey(BytesOf("key"));
  const ByteArray Data = Pattern(2000);
  std::vector<std::unique_ptr<THashFunction>> Originals;
  Originals.push_back(std::make_unique<THashFunction>(ALG_HASH_SHA512));
  Originals.push_back(std::make_unique<THashFunction>(ALG_MAC_HMAC_SHA1, Key));
  for (const auto& Original : Originals) {
    // 700 bytes leave 60 over after whole blocks of 64 as well as of 128, so the clone has to copy
    // a partly filled block and not only the chaining state.
    Original->Update(std::span(Data).first(700));
    const std::unique_ptr<THashFunction> Copy = Original->Clone();
    // The copy refers to the same key material as the original, so that has to outlive both.
    EXPECT_EQ(Copy->Key(), Original->Key());
    EXPECT_EQ(Copy->CryptoProvider(), Original->CryptoProvider());
    Copy->Update(std::span(Data).subspan(700));
    Original->Update(std::span(Data).subspan(700));
    const ByteArray Expected = Original->Finish();
    EXPECT_EQ(Copy->Finish(), Expected);
    // The key is passed for SHA-512 too, where the engine has to leave it unused for the digests
    // to match.
    EXPECT_EQ(Expected, EngineResult(Original->Algorithm(), Data, Key.ProviderKey()));
  }
}

TEST_F(HashFunction, UpdateStreamCounts) {
  platform::TMemoryStream Stream;
  Stream.WriteBytes(BytesOf("xxabc"));
  THashFunction Hash(ALG_HASH_SHA1);
  Stream.SetPosition(2);
  // A count of 0 means from the present position to the end, not from the start: the "xx" in front
  // must stay out of the digest.
  Hash.UpdateStream(Stream, 0);
  EXPECT_EQ(BytesToHex(Hash.Finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  Stream.SetPosition(2);
  Hash.Reset();
  // Only 3 bytes are left for a count of 100, and reading simply stops at the end of the stream.
  Hash.UpdateStream(Stream, 100);
  EXPECT_EQ(BytesToHex(Hash.Finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A stream longer than one read piece.
  const ByteArray Big = Pattern(100000);
  platform::TMemoryStream BigStream;
  BigStream.WriteBytes(Big);
  // Reading starts at the present position, so the stream has to be rewound after it was written.
  BigStream.SetPosition(0);
  Hash.Reset();
  Hash.UpdateStream(BigStream, 0);
  EXPECT_EQ(Hash.Finish(), EngineResult(ALG_HASH_SHA1, Big));
}

TEST_F(HashFunction, ClassQueries) {
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_HASH_SHA256), 256);
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_MAC_UMAC128), 128);
  // This OID is SHA-1, hence 160 bits.
  EXPECT_EQ(THashFunction::GetDigestSizeBits(platform::StrToOID("1.3.14.3.2.26")), 160);
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_HASH_SHA384, &Provider), 384);
  EXPECT_TRUE(THashFunction::IsAlgorithmSupported(ALG_HASH_SHA1));
  EXPECT_TRUE(THashFunction::IsAlgorithmSupported(platform::StrToOID("1.3.14.3.2.26")));
  // No provider of the default manager serves MD4, which is why the next test uses it to provoke
  // the errors.
  EXPECT_FALSE(THashFunction::IsAlgorithmSupported(ALG_HASH_MD4));
}

// What reaches the caller for ids that nothing serves: the manager's error when it searched,
// the provider's when it was given.
TEST_F(HashFunction, UnsupportedAlgorithms) {
  // 28936 is the value of ALG_HASH_MD4 in decimal. A constructor that throws must not leave a
  // context behind either, as TearDown still checks the counts.
  ExpectError<ECryptoProviderManagerError>(
      [] { THashFunction Hash(ALG_HASH_MD4); },
      "Unsupported cryptographic operation. Operation: 7, Algorithm: 28936, Mode: 0.");
  // Hashing is asked of any supported algorithm; a cipher has no digest size.
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_CIPHER_AES128), 0);
  // The same algorithm asked for by OID: the message then names the OID and adds a field for its
  // parameters, which is empty here.
  ExpectError<ECryptoProviderManagerError>(
      [] { THashFunction Hash(platform::StrToOID("1.2.840.113549.2.4")); },
      "Unsupported cryptographic operation. Operation: 7, Algorithm: 1.2.840.113549.2.4, Params: , Mode: 0.");
  ExpectError<ECryptoProviderError>([&] { THashFunction Hash(ALG_HASH_MD4, &Provider); },
                                    "Unsupported algorithm (28936)");
  // A MAC without its key is refused by the provider's context.
  ExpectError<EBuiltInCryptoProviderError>([] { THashFunction Hash(ALG_MAC_HMAC_SHA1); }, "Invalid key material");
}

TEST_F(HashFunction, ContextlessForms) {
  THashFunction Bare(&Provider);
  EXPECT_EQ(Bare.CryptoProvider(), &Provider);
  EXPECT_EQ(Bare.Algorithm(), ALG_UNKNOWN);
  // With no algorithm there is no context to begin again, so this call has to do nothing rather
  // than fail.
  Bare.Reset();
  // With neither a manager nor a provider given, the facade falls back to the default provider of
  // the process-wide manager.
  THashFunction OnDefault(nullptr, nullptr);
  EXPECT_EQ(OnDefault.CryptoProvider(), DefaultCryptoProviderManager().DefaultCryptoProvider());
}

TEST_F(HashFunction, OwnManager) {
  TCustomCryptoProviderManager Manager;
  // A manager with no providers fails even for SHA-1: the search stays in the manager that was
  // given and does not go on to the process-wide one.
  ExpectError<ECryptoProviderManagerError>(
      [&] { THashFunction Hash(ALG_HASH_SHA1, nullptr, &Manager, nullptr); },
      "Unsupported cryptographic operation. Operation: 7, Algorithm: 28929, Mode: 0.");
  // The fixture's handlers sit on the shared provider only, so objects made by this one are not
  // part of its counts.
  const auto Own = CreateCryptoProvider<TBuiltInCryptoProvider>();
  Manager.RegisterCryptoProvider(*Own);
  THMACKeyMaterial Key(&Manager, nullptr);
  EXPECT_EQ(Key.CryptoProvider(), Own.get());
  EXPECT_EQ(Key.CryptoProviderManager(), &Manager);
  Key.SetKey(BytesOf("Jefe"));
  // The facade gets the same manager as the key material, so both end up at Own, the only provider
  // registered there.
  THashFunction Mac(ALG_MAC_HMAC_MD5, Key, &Manager, nullptr);
  Mac.Update(BytesOf("what do ya want for nothing?"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_TRUE(THashFunction::IsAlgorithmSupported(ALG_HASH_MD5, &Manager, nullptr));
}

TEST(DefaultCryptoProviderManager, OneInstanceUnderConcurrentFirstUse) {
  constexpr int Threads = 16;
  // The latch holds each thread until all 16 have arrived, so that they ask for the manager at
  // nearly the same moment.
  std::latch Start(Threads);
  std::vector<TBuiltInCryptoProviderManager*> Seen(Threads);
  {
    // The vector's scope ends before Seen is read: a jthread joins when it is destroyed, so by
    // then all writes are done.
    std::vector<std::jthread> Workers;
    for (int Index = 0; Index < Threads; ++Index)
      Workers.emplace_back([&, Index] {
        Start.arrive_and_wait();
        // Each thread writes only its own element, so no lock is needed.
        Seen[Index] = &DefaultCryptoProviderManager();
      });
  }
  // Two managers made in a race would leave two different pointers in the set.
  EXPECT_EQ(std::set(Seen.begin(), Seen.end()).size(), 1u);
  EXPECT_EQ(Seen[0], &DefaultCryptoProviderManager());
  EXPECT_EQ(Seen[0]->EngineType(), cetDefault);
  test::TStubProvider Any;
  EXPECT_TRUE(Seen[0]->IsProviderAllowed(Any));
}

// A provider class whose shared instance answers nothing.
class TSharedStubProvider : public test::TStubProvider {
public:
  // The function-local static makes one instance on the first call and keeps it for the rest of
  // the process, so each call, on whatever object, returns the same pointer.
  TCustomCryptoProvider* GetDefaultInstance() override {
    static const auto Instance = CreateCryptoProvider<TSharedStubProvider>();
    return Instance.get();
  }
};

TEST_F(HashFunction, SetAsDefaultReachesTheProcessWideManager) {
  TBuiltInCryptoProviderManager& Manager = DefaultCryptoProviderManager();
  TCustomCryptoProvider* Before = Manager.DefaultCryptoProvider();
  // The pointer is dereferenced later to restore the default, so the test must not go on without
  // it.
  ASSERT_NE(Before, nullptr);
  // The base class names the base type, which the present default already is.
  TCustomCryptoProvider::SetAsDefault();
  EXPECT_EQ(Manager.DefaultCryptoProvider(), Before);

  // From here on Count is this number and hides the fixture's method of that name.
  const int32_t Count = Manager.Count();
  SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedStubProvider>());
  // The temporary serves only to make the call; the instance it returns is the static one and
  // outlives it.
  TCustomCryptoProvider* Shared = TSharedStubProvider().GetDefaultInstance();
  EXPECT_EQ(Manager.DefaultCryptoProvider(), Shared);
  // Making the type the default has also registered its shared instance, which the manager did not
  // have before.
  EXPECT_EQ(Manager.Count(), Count + 1);
  // Hashes still find a provider: the default declines, the registered ones are asked.
  EXPECT_EQ(THashFunction(ALG_HASH_SHA1).CryptoProvider(), &Provider);
  // Back to the extended provider through its class.
  TBuiltInExtendedCryptoProvider::SetAsDefault();
  EXPECT_EQ(Manager.DefaultCryptoProvider(), &Provider);
  // The extended provider was registered all along, so making it the default again adds nothing.
  EXPECT_EQ(Manager.Count(), Count + 1);
  // Back to the provider the other tests expect as default (no registration needed).
  Manager.SetDefaultCryptoProvider(*Before);
  // The stub is registered from the first time, so choosing its type again must not enter it
  // twice.
  SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedStubProvider>());
  EXPECT_EQ(Manager.Count(), Count + 1);
  // The default moves away from the stub before the stub is unregistered, so the manager is never
  // left with a default it no longer lists. After both steps it is as the test found it, which
  // later tests rely on.
  Manager.SetDefaultCryptoProvider(*Before);
  Manager.UnregisterCryptoProvider(*Shared);
}

}  // namespace
}  // namespace corvane::crypto
