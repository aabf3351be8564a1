/*
 * Checks the process-wide provider manager and the shared provider instances it works with. Unlike
 * tests that build their own manager, these all act on the same global objects, so each must leave
 * the default provider and the engine type as it found them. Pointers are compared throughout,
 * because the point is that every route leads to the same instance.
 */
#include "crypto/framework/provider/CryptoProvDefault.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInEx.h"
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {
namespace {

// What the process-wide manager holds when first used: the extended built-in provider, first
// and default.
TEST(DefaultProviderRegistration, ExtendedProviderFirstAndDefault) {
  TBuiltInCryptoProviderManager& Manager = DefaultCryptoProviderManager();
  TBuiltInExtendedCryptoProvider* Extended = BuiltInExtendedCryptoProvider();
  // Stops the test if the list is empty, since index 0 is read next.
  ASSERT_GE(Manager.Count(), 1);
  EXPECT_EQ(&Manager.GetCryptoProvider(0), Extended);
  EXPECT_EQ(Manager.DefaultCryptoProvider(), Extended);
  EXPECT_EQ(Manager.BuiltInCryptoProvider(), Extended);
  EXPECT_EQ(Extended->CryptoProviderManager(), &Manager);
  EXPECT_EQ(Manager.EngineType(), cetDefault);
  EXPECT_EQ(Extended->GetDefaultInstance(), Extended);

  // IDEA is served by the default provider, not by the plain built-in one.
  EXPECT_TRUE(Manager.IsAlgorithmSupported(ALG_CIPHER_IDEA, 0));
  EXPECT_EQ(&Manager.GetSuitableProvider(ALG_CIPHER_IDEA, SYM_MODE_CTR), Extended);
  EXPECT_EQ(PropertyBufferToInteger(Manager.GetAlgorithmProperty(ALG_CIPHER_IDEA, 0, ALGPROP_BLOCK_SIZE), 0), 8);
  EXPECT_EQ(PropertyBufferToInteger(Manager.GetAlgorithmProperty(ALG_CIPHER_IDEA, 0, ALGPROP_DEFAULT_KEY_SIZE), 0), 16);
  // The temporary serves just to reach the virtual call. The instance returned is the shared one
  // of its class and outlives it.
  TCustomCryptoProvider* Plain = TBuiltInCryptoProvider().GetDefaultInstance();
  EXPECT_NE(Plain, Extended);
  EXPECT_FALSE(Plain->IsAlgorithmSupported(ALG_CIPHER_IDEA, 0));

  // A facade made without a provider computes on it.
  THashFunction Hash(ALG_HASH_SHA1);
  EXPECT_EQ(Hash.CryptoProvider(), Extended);

  // Already the default: nothing changes.
  const int32_t Count = Manager.Count();
  TBuiltInExtendedCryptoProvider::SetAsDefault();
  // Naming the plain class neither replaces the extended provider nor adds another entry.
  TBuiltInCryptoProvider::SetAsDefault();
  EXPECT_EQ(Manager.DefaultCryptoProvider(), Extended);
  EXPECT_EQ(Manager.Count(), Count);
}

TEST(DefaultProviderRegistration, SharedInstancesUnderConcurrentFirstUse) {
  constexpr int Threads = 16;
  // The latch holds all 16 threads until the last has arrived, so their calls overlap as closely
  // as possible.
  std::latch Start(Threads);
  // Sized in advance, so each thread writes its own slot and no lock is needed.
  std::vector<TCustomCryptoProvider*> Plain(Threads), Extended(Threads);
  {
    // Leaving this block joins the threads, so all slots are filled before they are read below.
    std::vector<std::jthread> Workers;
    for (int Index = 0; Index < Threads; ++Index)
      Workers.emplace_back([&, Index] {
        Start.arrive_and_wait();
        Plain[Index] = TBuiltInCryptoProvider().GetDefaultInstance();
        Extended[Index] = BuiltInExtendedCryptoProvider();
      });
  }
  // One distinct pointer among 16 means that no thread got a second instance.
  EXPECT_EQ(std::set(Plain.begin(), Plain.end()).size(), 1u);
  EXPECT_EQ(std::set(Extended.begin(), Extended.end()).size(), 1u);
  EXPECT_EQ(Extended[0], &DefaultCryptoProviderManager().GetCryptoProvider(0));
}

TEST(DefaultProviderRegistration, EngineTypeSwitch) {
  TBuiltInCryptoProviderManager& Manager = DefaultCryptoProviderManager();
  TCustomCryptoProvider* Extended = BuiltInExtendedCryptoProvider();
  // Sets a known starting point, whatever type was in force before.
  Manager.SetEngineType(cetDefault);
  EXPECT_EQ(Manager.EngineType(), cetDefault);
  Manager.SetEngineType(cetCustom);
  EXPECT_EQ(Manager.EngineType(), cetCustom);
  EXPECT_TRUE(Extended->Enabled());
  // No FIPS provider here: every provider is disabled and none is a built-in one to find.
  Manager.SetEngineType(cetFIPS);
  EXPECT_FALSE(Extended->Enabled());
  EXPECT_EQ(Manager.BuiltInCryptoProvider(), nullptr);
  EXPECT_FALSE(Manager.IsProviderAllowed(*Extended));
  // Switching back enables the providers again. Without it, later tests in the same process would
  // find every provider of the shared manager disabled.
  Manager.SetEngineType(cetDefault);
  EXPECT_TRUE(Extended->Enabled());
  EXPECT_EQ(Manager.DefaultCryptoProvider(), Extended);
  EXPECT_EQ(Manager.BuiltInCryptoProvider(), Extended);
}

}  // namespace
}  // namespace corvane::crypto
