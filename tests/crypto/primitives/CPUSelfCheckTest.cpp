/*
 * Checks that the processor-specific code paths are verified by known answers before use and that
 * a failing path gives way to another one with the same results. The fixture collects reported
 * lines through a callback, and ResetSelfChecksForTesting starts the checks afresh with a mask of
 * features that are to fail. This state is process-wide, so each test has to leave it reset for
 * the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/primitives/CPUFeatures.h"
#include "crypto/primitives/HMACMultiBuffer.h"
#include "crypto/primitives/SHA.h"

namespace corvane::crypto {
namespace {

// Lives at namespace scope because the reporter is a plain function, which cannot capture a
// fixture member.
std::vector<std::string> Lines;
void Collect(const char* Line) { Lines.emplace_back(Line); }

// Restores fresh self-checks and the standard reporter.
class CPUSelfCheck : public ::testing::Test {
protected:
  void SetUp() override {
    Lines.clear();
    cpu::SetSelfCheckReporter(Collect);
  }
  void TearDown() override {
    // The mask 0 forces no failure. Without this reset, the paths switched off by one test would
    // stay off for later tests in the same process.
    cpu::ResetSelfChecksForTesting(0);
    cpu::SetSelfCheckReporter(nullptr);
  }
};

TEST_F(CPUSelfCheck, EveryFastPathOfThisMachinePassesItsKnownAnswers) {
  cpu::ResetSelfChecksForTesting(0);
  const uint32_t Present = cpu::Enabled();
  // Walks the feature bits from the lowest up: 1, 2, 4 and so on. Bits this processor lacks are
  // skipped, so the test passes on any machine whose own paths work.
  for (uint32_t Feature = 1; Feature < cpu::AllFeatures; Feature <<= 1)
    if (Present & Feature) {
      EXPECT_TRUE(cpu::Has(Feature)) << "feature bit " << Feature;
    }
  EXPECT_EQ(cpu::Enabled(), Present);
  // Lines.front() is evaluated only when the expectation fails, so it is never called on an empty
  // vector.
  EXPECT_TRUE(Lines.empty()) << Lines.front();
}

TEST_F(CPUSelfCheck, AFailingCheckSwitchesItsPathOffWithOneLineAndThePortableRoutinesTakeOver) {
  const uint32_t Vector = cpu::AVX2 | cpu::AVX512 | cpu::MULTIBUFFER;
  if ((cpu::Enabled() & cpu::AVX2) == 0) GTEST_SKIP() << "this processor has no AVX2";
  // Must come before the first digest, so that the checks run with the forced failures in place.
  cpu::ResetSelfChecksForTesting(Vector);
  // SHA-256 of "abc" (FIPS 180-4) and HMAC-SHA-256 of RFC 4231 case 2, asked first on the
  // failing paths.
  const auto Digest = SHA256Digest("abc", 3);
  EXPECT_EQ(platform::BytesToHex(DigestBytes(Digest)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string Key = "Jefe", Message = "what do ya want for nothing?";
  const THMACMultiKey Ready(THMACHash::SHA256, std::span(reinterpret_cast<const uint8_t*>(Key.data()), Key.size()));
  // Each job stores a raw pointer into its element of Values, so Values must not be resized until
  // HMACMany has returned. All 16 jobs use the same key and message and share one expected result.
  std::vector<platform::ByteArray> Values(16, platform::ByteArray(32));
  std::vector<THMACMessage> Jobs;
  for (auto& Value : Values)
    Jobs.push_back({{std::span(reinterpret_cast<const uint8_t*>(Message.data()), Message.size()), {}, {}}, Value.data()});
  HMACMany(Ready, Jobs);
  for (const auto& Value : Values)
    EXPECT_EQ(platform::BytesToHex(Value), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_FALSE(cpu::Has(cpu::AVX2));
  EXPECT_FALSE(cpu::Has(cpu::MULTIBUFFER));
  ASSERT_GE(Lines.size(), 1u);
  // The single digest is requested before the HMAC batch, so the first line reported has to be the
  // one about avx2.
  EXPECT_NE(Lines.front().find("avx2"), std::string::npos) << Lines.front();
  // Asked again: no second line for the same path.
  const size_t After = Lines.size();
  SHA256Digest("abc", 3);
  EXPECT_EQ(Lines.size(), After);
}

}  // namespace
}  // namespace corvane::crypto
