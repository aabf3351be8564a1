#include "crypto/framework/HashFunction.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "crypto/framework/CryptoProvBuiltInEx.h"
#include "crypto/framework/CryptoProvDefault.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/crypto/framework/TestProviders.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::BytesToHex;
using platform::HexToBytes;

ByteArray Pattern(size_t Size) {
  ByteArray Data(Size);
  for (size_t Index = 0; Index < Size; ++Index) Data[Index] = static_cast<uint8_t>(Index * 5 + 1);
  return Data;
}

ByteArray EngineResult(int32_t Algorithm, const ByteArray& Data, TCustomCryptoKey* Key = nullptr) {
  TBuiltInHashFunction Engine(Algorithm, nullptr, Key);
  Engine.Update(Data);
  return Engine.Finish();
}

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
  HashFunction() : Provider(*BuiltInExtendedCryptoProvider()) {}
  void SetUp() override {
    Provider.OnCreateObject = [this](TCustomCryptoProvider&, TCryptoProviderObject& Obj) { Count(Obj, +1); };
    Provider.OnDestroyObject = [this](TCustomCryptoProvider&, TCryptoProviderObject& Obj) { Count(Obj, -1); };
  }
  void TearDown() override {
    Provider.OnCreateObject = nullptr;
    Provider.OnDestroyObject = nullptr;
    EXPECT_EQ(LiveContexts, 0) << "a facade kept its context";
    EXPECT_EQ(LiveKeys, 0) << "a key material kept its key";
  }
  void Count(TCryptoProviderObject& Obj, int Step) {
    (dynamic_cast<TCustomCryptoKey*>(&Obj) != nullptr ? LiveKeys : LiveContexts) += Step;
  }
  TBuiltInExtendedCryptoProvider& Provider;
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
    for (size_t Position = 0; Position < Data.size(); Position += 777)
      Hash.Update(std::span(Data).subspan(Position, std::min<size_t>(777, Data.size() - Position)));
    EXPECT_EQ(Hash.Finish(), Expected) << Algorithm;
    // Finish, Reset, the same data: the same digest.
    Hash.Reset();
    Hash.Update(Data.data(), static_cast<int32_t>(Data.size()));
    EXPECT_EQ(Hash.Finish(), Expected) << Algorithm;
  }
}

TEST_F(HashFunction, KnownDigests) {
  EXPECT_EQ(BytesToHex(THashFunction::Hash(ALG_HASH_SHA1, BytesOf("abc"))),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  THashFunction Empty(ALG_HASH_SHA1);
  EXPECT_EQ(BytesToHex(Empty.Finish()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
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
  Mac.Reset();
  Mac.Update(BytesOf("Hi There"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");

  // A 100-byte key is hashed first (RFC 2104).
  const ByteArray Long = Pattern(100);
  Key.SetKey(Long);
  Mac.SetKey(&Key);
  const ByteArray Data = Pattern(3000);
  Mac.Update(Data);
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
  Mac.SetKey(&Key);
  Mac.Update(BytesOf("what do ya want for nothing?"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(Mac.Key(), &Key);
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
    Original->Update(std::span(Data).first(700));
    const std::unique_ptr<THashFunction> Copy = Original->Clone();
    EXPECT_EQ(Copy->Key(), Original->Key());
    EXPECT_EQ(Copy->CryptoProvider(), Original->CryptoProvider());
    Copy->Update(std::span(Data).subspan(700));
    Original->Update(std::span(Data).subspan(700));
    const ByteArray Expected = Original->Finish();
    EXPECT_EQ(Copy->Finish(), Expected);
    EXPECT_EQ(Expected, EngineResult(Original->Algorithm(), Data, Key.ProviderKey()));
  }
}

TEST_F(HashFunction, UpdateStreamCounts) {
  platform::TMemoryStream Stream;
  Stream.WriteBytes(BytesOf("xxabc"));
  THashFunction Hash(ALG_HASH_SHA1);
  Stream.SetPosition(2);
  Hash.UpdateStream(Stream, 0);
  EXPECT_EQ(BytesToHex(Hash.Finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  Stream.SetPosition(2);
  Hash.Reset();
  Hash.UpdateStream(Stream, 100);
  EXPECT_EQ(BytesToHex(Hash.Finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A stream longer than one read piece.
  const ByteArray Big = Pattern(100000);
  platform::TMemoryStream BigStream;
  BigStream.WriteBytes(Big);
  BigStream.SetPosition(0);
  Hash.Reset();
  Hash.UpdateStream(BigStream, 0);
  EXPECT_EQ(Hash.Finish(), EngineResult(ALG_HASH_SHA1, Big));
}

TEST_F(HashFunction, ClassQueries) {
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_HASH_SHA256), 256);
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_MAC_UMAC128), 128);
  EXPECT_EQ(THashFunction::GetDigestSizeBits(platform::StrToOID("1.3.14.3.2.26")), 160);
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_HASH_SHA384, &Provider), 384);
  EXPECT_TRUE(THashFunction::IsAlgorithmSupported(ALG_HASH_SHA1));
  EXPECT_TRUE(THashFunction::IsAlgorithmSupported(platform::StrToOID("1.3.14.3.2.26")));
  EXPECT_FALSE(THashFunction::IsAlgorithmSupported(ALG_HASH_MD4));
}

// What reaches the caller for ids that nothing serves: the manager's error when it searched,
// the provider's when it was given.
TEST_F(HashFunction, UnsupportedAlgorithms) {
  ExpectError<ECryptoProviderManagerError>(
      [] { THashFunction Hash(ALG_HASH_MD4); },
      "Unsupported cryptographic operation. Operation: 7, Algorithm: 28936, Mode: 0.");
  // Hashing is asked of any supported algorithm; a cipher has no digest size.
  EXPECT_EQ(THashFunction::GetDigestSizeBits(ALG_CIPHER_AES128), 0);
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
  Bare.Reset();
  THashFunction OnDefault(nullptr, nullptr);
  EXPECT_EQ(OnDefault.CryptoProvider(), DefaultCryptoProviderManager().DefaultCryptoProvider());
}

TEST_F(HashFunction, OwnManager) {
  TCustomCryptoProviderManager Manager;
  ExpectError<ECryptoProviderManagerError>(
      [&] { THashFunction Hash(ALG_HASH_SHA1, nullptr, &Manager, nullptr); },
      "Unsupported cryptographic operation. Operation: 7, Algorithm: 28929, Mode: 0.");
  const auto Own = CreateCryptoProvider<TBuiltInCryptoProvider>();
  Manager.RegisterCryptoProvider(*Own);
  THMACKeyMaterial Key(&Manager, nullptr);
  EXPECT_EQ(Key.CryptoProvider(), Own.get());
  EXPECT_EQ(Key.CryptoProviderManager(), &Manager);
  Key.SetKey(BytesOf("Jefe"));
  THashFunction Mac(ALG_MAC_HMAC_MD5, Key, &Manager, nullptr);
  Mac.Update(BytesOf("what do ya want for nothing?"));
  EXPECT_EQ(BytesToHex(Mac.Finish()), "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_TRUE(THashFunction::IsAlgorithmSupported(ALG_HASH_MD5, &Manager, nullptr));
}

TEST(DefaultCryptoProviderManager, OneInstanceUnderConcurrentFirstUse) {
  constexpr int Threads = 16;
  std::latch Start(Threads);
  std::vector<TBuiltInCryptoProviderManager*> Seen(Threads);
  {
    std::vector<std::jthread> Workers;
    for (int Index = 0; Index < Threads; ++Index)
      Workers.emplace_back([&, Index] {
        Start.arrive_and_wait();
        Seen[Index] = &DefaultCryptoProviderManager();
      });
  }
  EXPECT_EQ(std::set(Seen.begin(), Seen.end()).size(), 1u);
  EXPECT_EQ(Seen[0], &DefaultCryptoProviderManager());
  EXPECT_EQ(Seen[0]->EngineType(), cetDefault);
  test::TStubProvider Any;
  EXPECT_TRUE(Seen[0]->IsProviderAllowed(Any));
}

// A provider class whose shared instance answers nothing.
class TSharedStubProvider : public test::TStubProvider {
public:
  TCustomCryptoProvider* GetDefaultInstance() override {
    static const auto Instance = CreateCryptoProvider<TSharedStubProvider>();
    return Instance.get();
  }
};

TEST_F(HashFunction, SetAsDefaultReachesTheProcessWideManager) {
  TBuiltInCryptoProviderManager& Manager = DefaultCryptoProviderManager();
  TCustomCryptoProvider* Before = Manager.DefaultCryptoProvider();
  ASSERT_NE(Before, nullptr);
  // The base class names the base type, which the present default already is.
  TCustomCryptoProvider::SetAsDefault();
  EXPECT_EQ(Manager.DefaultCryptoProvider(), Before);

  const int32_t Count = Manager.Count();
  SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedStubProvider>());
  TCustomCryptoProvider* Shared = TSharedStubProvider().GetDefaultInstance();
  EXPECT_EQ(Manager.DefaultCryptoProvider(), Shared);
  EXPECT_EQ(Manager.Count(), Count + 1);
  // Hashes still find a provider: the default declines, the registered ones are asked.
  EXPECT_EQ(THashFunction(ALG_HASH_SHA1).CryptoProvider(), &Provider);
  // Back to the extended provider through its class.
  TBuiltInExtendedCryptoProvider::SetAsDefault();
  EXPECT_EQ(Manager.DefaultCryptoProvider(), &Provider);
  EXPECT_EQ(Manager.Count(), Count + 1);
  // Back to the provider the other tests expect as default (no registration needed).
  Manager.SetDefaultCryptoProvider(*Before);
  SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedStubProvider>());
  EXPECT_EQ(Manager.Count(), Count + 1);
  Manager.SetDefaultCryptoProvider(*Before);
  Manager.UnregisterCryptoProvider(*Shared);
}

}  // namespace
}  // namespace corvane::crypto
