// The provider manager: registration, the default, and the choice of a provider.
#include "crypto/framework/provider/CryptoProvManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestProviders.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using namespace test;

// Runs Call and returns the manager error's text, or "no error" if nothing was thrown, which
// matches no expected message. Other exception classes are not caught and fail the test by
// themselves.
std::string ManagerErrorOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const ECryptoProviderManagerError& E) {
    EXPECT_EQ(E.ErrorCode(), 0);
    return E.Message();
  }
  return "no error";
}

const ByteArray AES128OID = AlgorithmIdToOID(ALG_CIPHER_AES128);
const ByteArray SHA1OID = HashAlgorithmIdToOID(ALG_HASH_SHA1);

// Members are destroyed in reverse order, so the three providers go before the manager, often
// while it still lists them. Registration must therefore tolerate a provider that disappears
// first.
struct ManagerFixture : ::testing::Test {
  TCryptoProviderManagerPtr<TCustomCryptoProviderManager> Manager =
      CreateCryptoProviderManager<TCustomCryptoProviderManager>();
  TCryptoProviderPtr<TSupportProvider> A = CreateCryptoProvider<TSupportProvider>();
  TCryptoProviderPtr<TSupportProvider> B = CreateCryptoProvider<TSupportProvider>();
  TCryptoProviderPtr<TSupportProvider> C = CreateCryptoProvider<TSupportProvider>();

  // Takes the list in order and with duplicates, so one comparison checks both.
  std::vector<TCustomCryptoProvider*> Listed() {
    std::vector<TCustomCryptoProvider*> Result;
    for (int32_t Index = 0; Index < Manager->Count(); ++Index) Result.push_back(&Manager->CryptoProviders(Index));
    return Result;
  }
  // The operation is OP_ENCRYPT even for hash ids, since the test providers answer from their
  // Algorithms and OIDs lists. The returned reference becomes a pointer so that identity can be
  // compared.
  TCustomCryptoProvider* Choice(int32_t Algorithm) {
    return &Manager->GetSuitableProvider(OP_ENCRYPT, Algorithm, 0, nullptr, nullptr);
  }
  TCustomCryptoProvider* ChoiceByOID(const ByteArray& OID) {
    return &Manager->GetSuitableProvider(OP_ENCRYPT, OID, {}, 0, nullptr, nullptr);
  }
};

TEST_F(ManagerFixture, RegistrationMakesTheFirstProviderTheDefault) {
  EXPECT_EQ(Manager->DefaultCryptoProvider(), nullptr);
  // Registration returns the new entry's index.
  EXPECT_EQ(Manager->RegisterCryptoProvider(*A), 0);
  EXPECT_EQ(Manager->RegisterCryptoProvider(*B), 1);
  EXPECT_EQ(Manager->DefaultCryptoProvider(), A.get());
  EXPECT_EQ(A->CryptoProviderManager(), Manager.get());
  EXPECT_EQ(B->CryptoProviderManager(), Manager.get());
  EXPECT_EQ(Listed(), (std::vector<TCustomCryptoProvider*>{A.get(), B.get()}));
}

// Default first (enabled or not), then the enabled providers in registration order.
TEST_F(ManagerFixture, ChoosesDefaultFirstThenEnabledProvidersInOrder) {
  for (auto* P : {A.get(), B.get(), C.get()}) Manager->RegisterCryptoProvider(*P);
  // The lists overlap on purpose: AES is shared by A and B, DES and SHA-1 by B and C. Each choice
  // below therefore depends on precedence and not just on who supports the algorithm.
  A->Algorithms = {ALG_CIPHER_AES128};
  B->Algorithms = {ALG_CIPHER_AES128, ALG_CIPHER_DES, ALG_HASH_SHA1};
  C->Algorithms = {ALG_CIPHER_DES, ALG_HASH_SHA1};
  A->OIDs = {AES128OID};
  B->OIDs = {AES128OID, SHA1OID};
  C->OIDs = {SHA1OID};

  EXPECT_EQ(Choice(ALG_CIPHER_AES128), A.get());
  EXPECT_EQ(ChoiceByOID(AES128OID), A.get());
  // The default is asked first even when disabled, so A keeps AES although B is enabled and
  // supports it.
  A->SetEnabled(false);
  EXPECT_EQ(Choice(ALG_CIPHER_AES128), A.get());
  EXPECT_EQ(ChoiceByOID(AES128OID), A.get());
  EXPECT_EQ(&Manager->GetSuitableProvider(ALG_CIPHER_AES128, 0), A.get());
  EXPECT_EQ(Choice(ALG_CIPHER_DES), B.get());
  EXPECT_EQ(ChoiceByOID(SHA1OID), B.get());
  // B is not the default, so disabling it does take it out of the choice, and DES moves on to C.
  B->SetEnabled(false);
  EXPECT_EQ(Choice(ALG_CIPHER_DES), C.get());
  EXPECT_EQ(ChoiceByOID(SHA1OID), C.get());
  EXPECT_EQ(&Manager->GetSuitableProvider(SHA1OID, {}, 0), C.get());
  B->SetEnabled(true);
  Manager->SetDefaultCryptoProvider(*C);
  EXPECT_EQ(Choice(ALG_CIPHER_DES), C.get());
  EXPECT_EQ(Choice(ALG_CIPHER_AES128), B.get());  // the disabled A is no longer the default

  // The support queries give the default no precedence: a disabled default does not count.
  A->SetEnabled(false);
  B->SetEnabled(false);
  // Just C is enabled now. AES is listed by A and B alone, so it counts as unsupported, while
  // SHA-1 below is found in C.
  EXPECT_FALSE(Manager->IsAlgorithmSupported(ALG_CIPHER_AES128, 0));
  EXPECT_FALSE(Manager->IsOperationSupported(OP_ENCRYPT, AES128OID, {}, 0, nullptr, nullptr));
  EXPECT_TRUE(Manager->IsOperationSupported(OP_ENCRYPT, ALG_HASH_SHA1, 0, nullptr, nullptr));
  EXPECT_TRUE(Manager->IsAlgorithmSupported(SHA1OID, {}, 0));
}

TEST_F(ManagerFixture, UnsupportedOperationsRaiseTheExactMessages) {
  Manager->RegisterCryptoProvider(*A);
  Manager->RegisterCryptoProvider(*B);
  B->Algorithms = {ALG_CIPHER_DES};
  // B does support DES, but it is disabled and A is the default, so nobody is left to choose.
  B->SetEnabled(false);
  EXPECT_EQ(ManagerErrorOf([&] { Choice(ALG_CIPHER_DES); }),
            "Unsupported cryptographic operation. Operation: 1, Algorithm: 28674, Mode: 0.");
  // The overload without an operation reports it as 0. The algorithm is printed in decimal: 28674
  // is 0x7002.
  EXPECT_EQ(ManagerErrorOf([&] { Manager->GetSuitableProvider(ALG_CIPHER_DES, 4); }),
            "Unsupported cryptographic operation. Operation: 0, Algorithm: 28674, Mode: 4.");
  // A DER-encoded NULL, the usual parameters field of an algorithm without parameters. Messages
  // show parameters as upper-case hex without separators.
  const ByteArray NullParams = {0x05, 0x00};
  EXPECT_EQ(ManagerErrorOf([&] { Manager->GetSuitableProvider(OP_ENCRYPT, AES128OID, NullParams, 0, nullptr, nullptr); }),
            "Unsupported cryptographic operation. Operation: 1, Algorithm: 2.16.840.1.101.3.4.1.2, Params: 0500, "
            "Mode: 0.");
  EXPECT_EQ(ManagerErrorOf([&] { Manager->GetSuitableProvider(AES128OID, ByteArray{0xab, 0x0c}, 2); }),
            "Unsupported cryptographic operation. Operation: 0, Algorithm: 2.16.840.1.101.3.4.1.2, Params: AB0C, "
            "Mode: 2.");
  // A manager with no providers at all gives the same kind of error, so callers need no special
  // case for it.
  auto Empty = CreateCryptoProviderManager<TCustomCryptoProviderManager>();
  EXPECT_EQ(ManagerErrorOf([&] { Empty->GetSuitableProvider(OP_HASH, ALG_HASH_SHA1, 0, nullptr, nullptr); }),
            "Unsupported cryptographic operation. Operation: 7, Algorithm: 28929, Mode: 0.");
}

TEST_F(ManagerFixture, UnregisteringKeepsTheDefaultAndRemovesFirstEntries) {
  Manager->RegisterCryptoProvider(*A);
  Manager->RegisterCryptoProvider(*B);
  // B is listed twice, which registration allows. The list is A, B, B, C, so index 4 is the first
  // one out of range.
  Manager->RegisterCryptoProvider(*B);
  Manager->RegisterCryptoProvider(*C);
  const auto Before = Listed();
  EXPECT_EQ(ManagerErrorOf([&] { Manager->UnregisterCryptoProvider(*A); }),
            "Cannot unregister the default cryptographic provider");
  EXPECT_EQ(ManagerErrorOf([&] { Manager->UnregisterCryptoProvider(0); }),
            "Cannot unregister the default cryptographic provider");
  EXPECT_EQ(ManagerErrorOf([&] { Manager->UnregisterCryptoProvider(4); }), "List index out of bounds (4)");
  EXPECT_EQ(ManagerErrorOf([&] { Manager->CryptoProviders(-1); }), "List index out of bounds (-1)");
  // None of the refused calls may have changed the list.
  EXPECT_EQ(Listed(), Before);

  // Removes the first entry of B and keeps the second. B's link to the manager is cleared all the
  // same.
  Manager->UnregisterCryptoProvider(*B);
  EXPECT_EQ(Listed(), (std::vector<TCustomCryptoProvider*>{A.get(), B.get(), C.get()}));
  EXPECT_EQ(B->CryptoProviderManager(), nullptr);
  // The list has shrunk to A, B, C, so index 2 is now C.
  Manager->UnregisterCryptoProvider(2);
  EXPECT_EQ(C->CryptoProviderManager(), nullptr);
  auto Unlisted = CreateCryptoProvider<TSupportProvider>();
  // Unregistering a provider that was never listed does nothing and raises no error.
  Manager->UnregisterCryptoProvider(*Unlisted);
  EXPECT_EQ(Listed(), (std::vector<TCustomCryptoProvider*>{A.get(), B.get()}));
}

TEST_F(ManagerFixture, SetDefaultRegistersAnUnlistedProvider) {
  Manager->RegisterCryptoProvider(*A);
  // B is appended, not put in front: being the default is separate from the position in the list.
  Manager->SetDefaultCryptoProvider(*B);
  EXPECT_EQ(Manager->DefaultCryptoProvider(), B.get());
  EXPECT_EQ(Listed(), (std::vector<TCustomCryptoProvider*>{A.get(), B.get()}));
  // A is listed already, so it becomes the default without a second entry.
  Manager->SetDefaultCryptoProvider(*A);
  EXPECT_EQ(Listed().size(), 2u);
  Manager->SetDefaultCryptoProvider(1);
  EXPECT_EQ(Manager->DefaultCryptoProvider(), B.get());
  // A can go now because the default has moved to B.
  Manager->UnregisterCryptoProvider(*A);
  EXPECT_EQ(Listed(), (std::vector<TCustomCryptoProvider*>{B.get()}));
}

// A provider class with one shared instance, as the built-in providers have.
class TSharedProvider : public TSupportProvider {
public:
  // The static local is created on the first call and lives until the process ends. The object the
  // call is made on plays no part, so a temporary will do.
  TCustomCryptoProvider* GetDefaultInstance() override {
    static TCryptoProviderPtr<TSharedProvider> Shared = CreateCryptoProvider<TSharedProvider>();
    return Shared.get();
  }
};

TEST_F(ManagerFixture, SetDefaultCryptoProviderTypeByClass) {
  // No provider listed: the class's shared instance is registered and becomes the default.
  Manager->SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedProvider>());
  TCustomCryptoProvider* Shared = Manager->DefaultCryptoProvider();
  ASSERT_NE(Shared, nullptr);
  EXPECT_EQ(Shared, TSharedProvider().GetDefaultInstance());
  EXPECT_EQ(Manager->Count(), 1);
  // The current default already is of this class, so nothing is added.
  Manager->SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedProvider>());
  EXPECT_EQ(Manager->Count(), 1);

  // Any default satisfies the base class; a listed provider of the class is chosen, enabled or not.
  Manager->RegisterCryptoProvider(*A);
  // Same class as Shared but a separate object, and disabled.
  auto Other = CreateCryptoProvider<TSharedProvider>();
  Other->SetEnabled(false);
  Manager->RegisterCryptoProvider(*Other);
  Manager->SetDefaultCryptoProvider(*A);
  // A satisfies the base class and stays the default.
  Manager->SetDefaultCryptoProviderType(CryptoProviderClassOf<TCustomCryptoProvider>());
  EXPECT_EQ(Manager->DefaultCryptoProvider(), A.get());
  // A is not a TSharedProvider, so the list Shared, A, Other is searched in order and Shared comes
  // first.
  Manager->SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedProvider>());
  EXPECT_EQ(Manager->DefaultCryptoProvider(), Shared);
  EXPECT_EQ(Manager->Count(), 3);
  // The default has to move away first, because the default provider cannot be unregistered.
  Manager->SetDefaultCryptoProvider(*A);
  Manager->UnregisterCryptoProvider(*Shared);
  // Other is now the one listed provider of the class. It is taken even though it is disabled, and
  // the shared instance is not registered again.
  Manager->SetDefaultCryptoProviderType(CryptoProviderClassOf<TSharedProvider>());
  EXPECT_EQ(Manager->DefaultCryptoProvider(), Other.get());
  // Other is local to this test and dies before the manager, so it is taken off the list while it
  // still exists. That again needs another default first.
  Manager->SetDefaultCryptoProvider(*A);
  Manager->UnregisterCryptoProvider(*Other);
}

TEST(CryptoProviderManager, SetDefaultCryptoProviderTypeLeavesAllWhenNoInstanceCanBeMade) {
  auto Manager = CreateCryptoProviderManager<TCustomCryptoProviderManager>();
  // Catches the general provider error, since a failed instantiation is not reported as a manager
  // error.
  const auto Attempt = [&](const TCryptoProviderClass& Class) {
    try {
      Manager->SetDefaultCryptoProviderType(Class);
      return std::string("no error");
    } catch (const ECryptoProviderError& E) {
      return E.Message();
    }
  };
  // With an empty list the manager turns to the class's shared instance. Neither class supplies
  // one, so both calls fail and must leave no default and no entry behind.
  EXPECT_EQ(Attempt(CryptoProviderClassOf<TSupportProvider>()), "Failed to instantiate the type");
  EXPECT_EQ(Attempt(CryptoProviderClassOf<TCustomCryptoProvider>()), "Failed to instantiate the type");
  EXPECT_EQ(Manager->Count(), 0);
  EXPECT_EQ(Manager->DefaultCryptoProvider(), nullptr);
  auto A = CreateCryptoProvider<TSupportProvider>();
  Manager->RegisterCryptoProvider(*A);  // the write lock was released on the error
  EXPECT_EQ(Manager->DefaultCryptoProvider(), A.get());
}

// The answers reveal which call was made: the property value is the low byte of the id, and the
// class differs between the id and OID overloads. The using declaration keeps the inherited OID
// overload of GetAlgorithmProperty visible, which the override here would otherwise hide.
class TPropertyProvider : public TSupportProvider {
public:
  using TSupportProvider::GetAlgorithmProperty;
  ByteArray GetAlgorithmProperty(int32_t Algorithm, int32_t, std::string_view PropID) override {
    if (PropID != ALGPROP_BLOCK_SIZE) throw ECryptoProviderError("no such property");
    return {uint8_t(Algorithm)};
  }
  int32_t GetAlgorithmClass(int32_t) override { return ALG_CLASS_BLOCK; }
  int32_t GetAlgorithmClass(TAlgorithmBytes, TAlgorithmBytes) override { return ALG_CLASS_HASH; }
};

TEST_F(ManagerFixture, AlgorithmPropertiesAndClassesComeFromTheFirstEnabledSupporter) {
  auto P = CreateCryptoProvider<TPropertyProvider>();
  P->Algorithms = {ALG_CIPHER_AES128};
  P->OIDs = {SHA1OID};
  Manager->RegisterCryptoProvider(*A);
  Manager->RegisterCryptoProvider(*P);
  // The AES-128 id is 28677, or 0x7005, so its low byte gives 05. A is the default but supports
  // nothing and is passed over.
  EXPECT_EQ(Manager->GetAlgorithmProperty(ALG_CIPHER_AES128, 0, ALGPROP_BLOCK_SIZE), ByteArray{0x05});
  EXPECT_EQ(Manager->GetAlgorithmClass(ALG_CIPHER_AES128), ALG_CLASS_BLOCK);
  EXPECT_EQ(Manager->GetAlgorithmClass(SHA1OID, {}), ALG_CLASS_HASH);
  // With no supporter these queries return an empty buffer or ALG_CLASS_NONE, unlike
  // GetSuitableProvider, which throws.
  EXPECT_EQ(Manager->GetAlgorithmProperty(ALG_CIPHER_DES, 0, ALGPROP_BLOCK_SIZE), ByteArray{});
  EXPECT_EQ(Manager->GetAlgorithmProperty(AES128OID, {}, 0, ALGPROP_BLOCK_SIZE), ByteArray{});
  EXPECT_EQ(Manager->GetAlgorithmClass(ALG_CIPHER_DES), ALG_CLASS_NONE);
  // A provider's own error passes through, and the lock is free again afterwards.
  EXPECT_THROW(Manager->GetAlgorithmProperty(ALG_CIPHER_AES128, 0, ALGPROP_DIGEST_SIZE), ECryptoProviderError);
  Manager->RegisterCryptoProvider(*B);
  P->SetEnabled(false);
  EXPECT_EQ(Manager->GetAlgorithmClass(ALG_CIPHER_AES128), ALG_CLASS_NONE);
  // Being allowed is separate from being enabled: this manager allows P although it is disabled.
  EXPECT_TRUE(Manager->IsProviderAllowed(*P));
}

// A subclass's Init runs on the complete manager: the usual place to register providers.
class TSelfRegisteringManager : public TCustomCryptoProviderManager {
public:
  explicit TSelfRegisteringManager(TCustomCryptoProvider& Provider) : FProvider(Provider) {}
  // Calls back into the public registration method, so Init must not run with the manager's lock
  // held.
  void Init() override { RegisterCryptoProvider(FProvider); }
  void Deinit() override { ++DeinitCalls; }
  // Static so that the count can still be read after the manager is destroyed.
  static inline int DeinitCalls = 0;

private:
  TCustomCryptoProvider& FProvider;
};

TEST(CryptoProviderManager, InitAndDeinitHooksRun) {
  auto Provider = CreateCryptoProvider<TSupportProvider>();
  // The counter lasts for the whole process, so the test compares the difference; an absolute 1
  // would fail when the test is repeated.
  const int DeinitCallsBefore = TSelfRegisteringManager::DeinitCalls;
  {
    auto Manager = CreateCryptoProviderManager<TSelfRegisteringManager>(*Provider);
    EXPECT_EQ(Manager->DefaultCryptoProvider(), Provider.get());
  }
  EXPECT_EQ(TSelfRegisteringManager::DeinitCalls, DeinitCallsBefore + 1);
}

// Readers choose while a writer registers and unregisters; every answer is a listed provider.
TEST(CryptoProviderManager, ConcurrentChoicesAndChanges) {
  auto Manager = CreateCryptoProviderManager<TCustomCryptoProviderManager>();
  // Both providers are declared outside the threads' block and so outlive every reader.
  auto Default = CreateCryptoProvider<TSupportProvider>();
  auto Extra = CreateCryptoProvider<TSupportProvider>();
  Default->Algorithms = {ALG_CIPHER_AES128};
  Extra->Algorithms = {ALG_CIPHER_DES};
  Manager->RegisterCryptoProvider(*Default);
  // Readers only count mismatches, and the total is checked once after they have ended.
  std::atomic<int> Wrong = 0;
  {
    std::vector<std::jthread> Readers;
    for (int Index = 0; Index < 4; ++Index)
      Readers.emplace_back([&] {
        for (int Round = 0; Round < 2000; ++Round) {
          // Default is registered throughout, so this choice must succeed in every round, whatever
          // the writer is doing.
          if (&Manager->GetSuitableProvider(OP_ENCRYPT, ALG_CIPHER_AES128, 0, nullptr, nullptr) != Default.get())
            ++Wrong;
          try {
            // Extra comes and goes, so finding it and getting a manager error are both right; any
            // other provider is wrong. A different exception would leave the thread and end the
            // process.
            if (&Manager->GetSuitableProvider(ALG_CIPHER_DES, 0) != Extra.get()) ++Wrong;
          } catch (const ECryptoProviderManagerError&) {
          }
        }
      });
    // The writer runs in the test's own thread. Each round leaves the list as it was, so one
    // provider remains at the end.
    for (int Round = 0; Round < 2000; ++Round) {
      Manager->RegisterCryptoProvider(*Extra);
      Manager->UnregisterCryptoProvider(*Extra);
    }
  }
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(Manager->Count(), 1);
}

}  // namespace
}  // namespace corvane::crypto
