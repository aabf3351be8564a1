// Detection of the extensions through the compiler's cpuid helpers, which also check that the
// operating system saves the wide registers.
#include "crypto/primitives/CPUFeatures.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace corvane::crypto::cpu {

namespace {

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
#endif
  return Found;
}

// Features named in CORVANE_CPU_DISABLE.
uint32_t DisabledByEnvironment() noexcept {
  const char* Value = std::getenv("CORVANE_CPU_DISABLE");
  if (Value == nullptr) return 0;
  constexpr struct {
    std::string_view Name;
    uint32_t Feature;
  } Names[] = {{"aesni", AESNI}, {"pclmul", PCLMUL}, {"shani", SHANI},
                 {"avx2", AVX2},   {"adx", ADX},       {"all", AllFeatures}};
  uint32_t Disabled = 0;
  std::string_view Rest(Value);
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

}  // namespace

uint32_t Enabled() noexcept {
  static const uint32_t Detected = Detect() & ~DisabledByEnvironment();
  return Detected & Allowed.load(std::memory_order_relaxed);
}

uint32_t RestrictForTesting(uint32_t Mask) noexcept { return Allowed.exchange(Mask, std::memory_order_relaxed); }

}  // namespace corvane::crypto::cpu
