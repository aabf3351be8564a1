// Detection of the extensions through the compiler's cpuid helpers, which also check that the
// operating system saves the wide registers.
#include "crypto/primitives/CPUFeatures.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "crypto/primitives/CPUSelfCheck.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace corvane::crypto::cpu {

namespace {

// Works out which instruction-set extensions may be used and tests each on first use. The detected
// set, less the names in the environment variable, is fixed at the first Enabled() call; two
// atomic masks, one set by tests and one filled by failed checks, then narrow it at every call.
// Has() takes no lock while its features are already checked, and otherwise enters Verify(), which
// runs the missing checks one at a time under CheckMutex.
uint32_t Detect() noexcept {
  uint32_t Found = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const bool Base = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  if (Base && __builtin_cpu_supports("aes")) Found |= AESNI;
  if (__builtin_cpu_supports("pclmul")) Found |= PCLMUL;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) Found |= AVX2;
  unsigned A = 0, B = 0, C = 0, D = 0;
  if (Base && __get_cpuid_count(7, 0, &A, &B, &C, &D) && (B & (1u << 29))) Found |= SHANI;
  if (__get_cpuid_count(7, 0, &A, &B, &C, &D) && (B & (1u << 8)) && (B & (1u << 19))) Found |= ADX;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) Found |= AVX512;
  if (Found & AVX2) Found |= MULTIBUFFER;
#endif
  return Found;
}

constexpr struct {
  std::string_view Name;
  uint32_t Feature;
} Names[] = {{"aesni", AESNI}, {"pclmul", PCLMUL}, {"shani", SHANI},           {"avx2", AVX2},
             {"adx", ADX},     {"avx512", AVX512}, {"multibuffer", MULTIBUFFER}, {"all", AllFeatures}};

// Features named in CORVANE_CPU_DISABLE.
uint32_t DisabledByEnvironment() noexcept {
  const char* Value = std::getenv("CORVANE_CPU_DISABLE");
  if (Value == nullptr) return 0;
  uint32_t Disabled = 0;
  std::string_view Rest(Value);
  // Takes one name per pass: "aesni,avx2" gives "aesni" and leaves "avx2", which then leaves
  // nothing. The match is exact, so an unknown name, or one with a space or capital letter,
  // disables nothing.
  while (!Rest.empty()) {
    const size_t Comma = Rest.find(',');
    const std::string_view Name = Rest.substr(0, Comma);
    for (const auto& Entry : Names)
      if (Entry.Name == Name) Disabled |= Entry.Feature;
    Rest = Comma == std::string_view::npos ? std::string_view() : Rest.substr(Comma + 1);
  }
  return Disabled;
}

std::atomic<uint32_t> Allowed{AllFeatures};
// Self-checks: those run, those failed, and those a test makes fail.
std::atomic<uint32_t> CheckedFeatures{0};
std::atomic<uint32_t> FailedFeatures{0};
std::atomic<uint32_t> FailingForTesting{0};
std::atomic<TSelfCheckReporter> Reporter{nullptr};
std::mutex CheckMutex;
// Set while this thread runs self-checks: the fast paths they call ask Has() for their own
// feature, which must not start the checks again.
thread_local bool InSelfCheck = false;

void Report(uint32_t Feature) noexcept {
  std::string_view Name = "unknown";
  for (const auto& Entry : Names)
    if (Entry.Feature == Feature) Name = Entry.Name;
  const std::string Line = "CPU self-check failed for " + std::string(Name) +
                           ": its fast paths gave a wrong answer and are switched off; the portable routines take over";
  // Verify() still holds CheckMutex here, so a reporter must not call anything that locks it. Line
  // is local, so the text must be copied if it is needed after the call.
  if (const auto Out = Reporter.load())
    Out(Line.c_str());
  else
    std::fprintf(stderr, "%s\n", Line.c_str());
}

}  // namespace

uint32_t Enabled() noexcept {
  // The static is initialised once, even with several threads, so later changes to the environment
  // variable have no effect.
  static const uint32_t Detected = Detect() & ~DisabledByEnvironment();
  return Detected & Allowed.load(std::memory_order_relaxed) & ~FailedFeatures.load(std::memory_order_acquire);
}

// During a self-check every feature counts as checked for this thread, so Has() in a fast path
// cannot enter Verify() and lock CheckMutex a second time.
uint32_t Checked() noexcept { return InSelfCheck ? AllFeatures : CheckedFeatures.load(std::memory_order_acquire); }

bool Verify(uint32_t Features) noexcept {
  {
    std::lock_guard Lock(CheckMutex);
    InSelfCheck = true;
    // CheckedFeatures is read after locking, so features that another thread checked during the
    // wait are skipped. Rest &= Rest - 1 clears the bit just handled.
    for (uint32_t Rest = Features & ~CheckedFeatures.load(); Rest != 0; Rest &= Rest - 1) {
      // Isolates the lowest set bit: a Rest of binary 1010 gives 0010, then 1000 on the next pass.
      const uint32_t Feature = Rest & (~Rest + 1);
      if ((FailingForTesting.load() & Feature) != 0 || !selfcheck::Passes(Feature)) {
        FailedFeatures.fetch_or(Feature, std::memory_order_release);
        Report(Feature);
      }
      CheckedFeatures.fetch_or(Feature, std::memory_order_release);
    }
    InSelfCheck = false;
  }
  return (Enabled() & Features) == Features;
}

void SetSelfCheckReporter(TSelfCheckReporter Value) noexcept { Reporter.store(Value); }

void ResetSelfChecksForTesting(uint32_t Failing) noexcept {
  // The lock keeps a reset from falling in the middle of a running Verify().
  std::lock_guard Lock(CheckMutex);
  FailingForTesting.store(Failing);
  FailedFeatures.store(0);
  CheckedFeatures.store(0);
}

uint32_t RestrictForTesting(uint32_t Mask) noexcept { return Allowed.exchange(Mask, std::memory_order_relaxed); }

}  // namespace corvane::crypto::cpu
