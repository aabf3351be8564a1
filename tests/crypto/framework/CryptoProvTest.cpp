// The provider base: construction hooks, default answers, lifetime events and the one-shot
// operations over Init, Update and Final.
#include "crypto/framework/provider/CryptoProv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestProviders.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using namespace test;

template <class TError = ECryptoProviderError>
std::string ErrorOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const TError& E) {
    EXPECT_EQ(E.ErrorCode(), 0);
    return E.Message();
  }
  return "no error";
}

class TLimitOptions : public TCustomCryptoProviderOptions {
public:
  TLimitOptions() { Init(); }
  void Init() override {
    TCustomCryptoProviderOptions::Init();
    Extra = 5;
  }
  int Extra = 0;
};

// Records what its hooks saw.
class THookProvider : public TStubProvider {
public:
  explicit THookProvider(std::vector<std::string>& Log) : FLog(Log) {}
  std::unique_ptr<TCustomCryptoProviderOptions> CreateOptions() override { return std::make_unique<TLimitOptions>(); }
  void Init() override {
    FLog.push_back("Init " + std::to_string(Options().MaxPublicKeySize()) + (Enabled() ? " enabled" : ""));
  }
  void Deinit() override { FLog.push_back("Deinit " + std::to_string(Options().MaxPublicKeySize())); }

private:
  std::vector<std::string>& FLog;
};

TEST(CryptoProvider, ConstructionRunsHooksOnTheCompleteObject) {
  std::vector<std::string> Log;
  {
    auto Provider = CreateCryptoProvider<THookProvider>(Log);
    EXPECT_TRUE(Provider->Enabled());
    EXPECT_EQ(Provider->Options().MaxPublicKeySize(), 8192);
    EXPECT_EQ(dynamic_cast<TLimitOptions&>(Provider->Options()).Extra, 5);
    EXPECT_EQ(Provider->CryptoProviderManager(), nullptr);
  }
  TCustomCryptoProviderOptions Given;
  Given.SetMaxPublicKeySize(1024);
  {
    // The given options are copied before Init runs.
    auto Provider = CreateCryptoProviderWithOptions<THookProvider>(Given, Log);
    EXPECT_EQ(Provider->Options().MaxPublicKeySize(), 1024);
    EXPECT_NE(&Provider->Options(), &Given);
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"Init 8192 enabled", "Deinit 8192", "Init 1024 enabled", "Deinit 1024"}));
}

TEST(CryptoProvider, BaseAnswers) {
  auto Provider = CreateCryptoProvider<TStubProvider>();
  const ByteArray AES128 = AlgorithmIdToOID(ALG_CIPHER_AES128);
  EXPECT_FALSE(Provider->IsAlgorithmSupported(ALG_CIPHER_AES128, 0));
  EXPECT_FALSE(Provider->IsAlgorithmSupported(AES128, {}, 0));
  EXPECT_FALSE(Provider->IsOperationSupported(OP_ENCRYPT, ALG_CIPHER_AES128, 0, nullptr, nullptr));
  EXPECT_FALSE(Provider->IsOperationSupported(OP_ENCRYPT, AES128, {}, 0, nullptr, nullptr));
  EXPECT_EQ(ErrorOf([&] { Provider->GetAlgorithmProperty(ALG_CIPHER_AES128, 0, ALGPROP_BLOCK_SIZE); }),
            "Unsupported algorithm (28677)");
  EXPECT_EQ(ErrorOf([&] { Provider->GetAlgorithmProperty(AES128, {}, 0, ALGPROP_BLOCK_SIZE); }),
            "Unsupported algorithm (2.16.840.1.101.3.4.1.2)");
  EXPECT_EQ(ErrorOf([&] { Provider->GetProviderProp(PROVPROP_DLL_PATH, {}); }),
            "Unsupported property (dll-path@corvane)");
  EXPECT_EQ(ErrorOf([&] { Provider->SetProviderProp(PROVPROP_DLL_PATH, {1}); }),
            "Unsupported property (dll-path@corvane)");
  EXPECT_EQ(ErrorOf([&] { Provider->GetDefaultInstance(); }), "Failed to instantiate the type");
  EXPECT_EQ(ErrorOf([&] { Provider->Clone(); }), "Failed to instantiate the type");

  TTestKey Key(Provider.get());
  EXPECT_EQ(Key.CryptoProvider(), Provider.get());
  EXPECT_EQ(ErrorOf([&] { Key.TCustomCryptoKey::Equals(Key, false, nullptr); }), "Unsupported operation");
}

TEST(CryptoProvider, LifetimeEventsNameProviderAndObject) {
  auto Provider = CreateCryptoProvider<TTestProvider>();
  std::vector<std::pair<std::string, TCryptoProviderObject*>> Events;
  Provider->OnCreateObject = [&](TCustomCryptoProvider& Sender, TCryptoProviderObject& Obj) {
    EXPECT_EQ(&Sender, Provider.get());
    Events.emplace_back("create", &Obj);
  };
  Provider->OnDestroyObject = [&](TCustomCryptoProvider&, TCryptoProviderObject& Obj) {
    Events.emplace_back("destroy", &Obj);
  };
  TCustomCryptoContext* Context = Provider->HashInit(ALG_HASH_SHA1, nullptr, nullptr, {}, nullptr);
  TCryptoProviderObject* Made = Context;
  Provider->ReleaseCryptoContext(Context);
  EXPECT_EQ(Context, nullptr);
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_EQ(Events[0], std::make_pair(std::string("create"), Made));
  EXPECT_EQ(Events[1], std::make_pair(std::string("destroy"), Made));
}

const ByteArray Data = {1, 2, 3, 4, 5};
const ByteArray Encrypted = {1 ^ 0x5A, 2 ^ 0x5A, 3 ^ 0x5A, 4 ^ 0x5A, 5 ^ 0x5A, 0xEE, 0xFF};
const ByteArray Reversed = {5, 4, 3, 2, 1};

TEST(CryptoProviderOneShot, EncryptAsksForTheSizeThenWritesUpdateAndFinal) {
  auto Provider = CreateCryptoProvider<TTestProvider>();
  const ByteArray OID = AlgorithmIdToOID(ALG_CIPHER_AES128);
  TRelativeDistinguishedName Params;
  bool ProgressCalled = false;
  const TProgressFunc Progress = [&](int64_t, int64_t, void*, bool&) { ProgressCalled = true; };
  using TEncrypt = std::function<void(void*, int32_t&)>;
  const std::pair<const char*, TEncrypt> Forms[] = {
      {"by id",
       [&](void* Out, int32_t& Size) {
         Provider->Encrypt(ALG_CIPHER_AES128, 0, nullptr, Data.data(), 5, Out, Size, &Params, Progress, nullptr);
       }},
      {"by OID",
       [&](void* Out, int32_t& Size) {
         Provider->Encrypt(OID, {}, 0, nullptr, Data.data(), 5, Out, Size, &Params, Progress, nullptr);
       }},
      {"sign",
       [&](void* Out, int32_t& Size) {
         Provider->Sign(ALG_PK_RSA, nullptr, false, Data.data(), 5, Out, Size, &Params, Progress, nullptr);
       }},
  };
  for (const auto& [Name, Encrypt] : Forms) {
    Provider->UpdateCalls = Provider->FinalCalls = 0;
    Provider->SeenParams.clear();
    int32_t Size = 0;
    Encrypt(nullptr, Size);
    EXPECT_EQ(Size, 7) << Name;  // the context's estimate
    EXPECT_EQ(Provider->UpdateCalls + Provider->FinalCalls, 0) << Name;

    ByteArray Out(Size + 3, 0);
    Size = int32_t(Out.size());
    Encrypt(Out.data(), Size);
    EXPECT_EQ(Size, 7) << Name;
    EXPECT_EQ(ByteArray(Out.begin(), Out.begin() + Size), Encrypted) << Name;
    EXPECT_TRUE(Provider->Contexts.empty()) << Name;
    EXPECT_EQ(Provider->SeenParams, std::vector<const TRelativeDistinguishedName*>(4, &Params)) << Name;
  }
  EXPECT_FALSE(Provider->SawProgressFunc);
  EXPECT_FALSE(ProgressCalled);
  EXPECT_EQ(Provider->Encrypt(ALG_CIPHER_AES128, 0, nullptr, Data), Encrypted);
  EXPECT_EQ(Provider->Sign(ALG_PK_RSA, nullptr, true, Data), Encrypted);
}

TEST(CryptoProviderOneShot, VerifySizeQueryReportsFailure) {
  auto Provider = CreateCryptoProvider<TTestProvider>();
  int32_t Size = 0;
  EXPECT_EQ(Provider->Verify(ALG_PK_RSA, nullptr, Data.data(), 5, nullptr, Size, nullptr, {}, nullptr), pkvrFailure);
  EXPECT_EQ(Size, 7);
  EXPECT_EQ(Provider->UpdateCalls, 0);
  EXPECT_TRUE(Provider->Contexts.empty());
}

TEST(CryptoProviderOneShot, VerifyDetachedFeedsTheDataOnceAndReturnsTheLastVerdict) {
  auto Provider = CreateCryptoProvider<TTestProvider>();
  const ByteArray OID = AlgorithmIdToOID(ALG_PK_RSA);
  for (const ByteArray& Signature : {Reversed, Data}) {
    const int32_t Expected = Signature == Reversed ? pkvrSuccess : pkvrInvalidSignature;
    Provider->UpdateCalls = Provider->FinalCalls = 0;
    EXPECT_EQ(Provider->VerifyDetached(ALG_PK_RSA, nullptr, Data.data(), 5, Signature.data(), 5, nullptr, {},
                                       nullptr),
              Expected);
    EXPECT_EQ(Provider->VerifyDetached(OID, {}, nullptr, Data.data(), 5, Signature.data(), 5, nullptr, {}, nullptr),
              Expected);
    EXPECT_EQ(Provider->VerifyDetached(ALG_PK_RSA, nullptr, Data, Signature), Expected);
    EXPECT_EQ(Provider->UpdateCalls, 3);
    EXPECT_EQ(Provider->FinalCalls, 3);
  }
  EXPECT_TRUE(Provider->Contexts.empty());
}

TEST(CryptoProviderOneShot, HashFeedsAndFinishes) {
  auto Provider = CreateCryptoProvider<TTestProvider>();
  EXPECT_EQ(Provider->Hash(ALG_HASH_SHA1, nullptr, Data.data(), 5, nullptr, {}, nullptr), Reversed);
  EXPECT_EQ(Provider->Hash(ALG_HASH_SHA1, nullptr, Data), Reversed);
  EXPECT_TRUE(Provider->Contexts.empty());
}

// Whatever step raises, its own error reaches the caller and no context stays alive.
TEST(CryptoProviderOneShot, ReleasesTheContextWhenAStepRaises) {
  const std::pair<TFailAt, const char*> Failures[] = {
      {TFailAt::Update, "injected failure"},
      {TFailAt::Final, "injected failure"},
      {TFailAt::UpdateAndRelease, "injected failure"},
  };
  using TCall = std::function<void(TTestProvider&)>;
  const std::pair<const char*, TCall> Calls[] = {
      {"encrypt",
       [](TTestProvider& P) {
         ByteArray Out(16);
         int32_t Size = 16;
         P.Encrypt(ALG_CIPHER_AES128, 0, nullptr, Data.data(), 5, Out.data(), Size, nullptr, {}, nullptr);
       }},
      {"sign", [](TTestProvider& P) { P.Sign(ALG_PK_RSA, nullptr, true, Data); }},
      {"verify",
       [](TTestProvider& P) {
         ByteArray Out(16);
         int32_t Size = 16;
         P.Verify(ALG_PK_RSA, nullptr, Data.data(), 5, Out.data(), Size, nullptr, {}, nullptr);
       }},
      {"verify detached", [](TTestProvider& P) { P.VerifyDetached(ALG_PK_RSA, nullptr, Data, Reversed); }},
      {"hash", [](TTestProvider& P) { P.Hash(ALG_HASH_SHA1, nullptr, Data); }},
  };
  for (const auto& [Fail, Message] : Failures) {
    for (const auto& [Name, Call] : Calls) {
      auto Provider = CreateCryptoProvider<TTestProvider>();
      Provider->Fail = Fail;
      EXPECT_EQ(ErrorOf([&] { Call(*Provider); }), Message) << Name;
      EXPECT_TRUE(Provider->Contexts.empty()) << Name;
    }
  }
  auto Provider = CreateCryptoProvider<TTestProvider>();
  Provider->Fail = TFailAt::Init;
  EXPECT_EQ(ErrorOf([&] { Provider->Hash(ALG_HASH_SHA1, nullptr, Data); }), "injected failure");
  EXPECT_TRUE(Provider->Contexts.empty());
}

// A provider that reads a zero capacity as a size query reports more than it wrote; the
// one-shot must not place the final block, or report a count, beyond the buffer.
TEST(CryptoProviderOneShot, RefusesOutputCountsBeyondTheCapacity) {
  auto Provider = CreateCryptoProvider<TTestProvider>();
  Provider->ZeroCapacityIsQuery = true;
  ByteArray Out(5);
  for (int32_t Capacity : {0, 5}) {
    int32_t Size = Capacity;
    EXPECT_EQ(ErrorOf([&] {
                Provider->Encrypt(ALG_CIPHER_AES128, 0, nullptr, Data.data(), 5, Out.data(), Size, nullptr, {},
                                  nullptr);
              }),
              "Buffer too small")
        << Capacity;
    EXPECT_TRUE(Provider->Contexts.empty());
  }
}

}  // namespace
}  // namespace corvane::crypto
