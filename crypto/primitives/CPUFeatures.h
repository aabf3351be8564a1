// The one run-time check of the instruction-set extensions that the crypto fast paths use.
// Detected once; the environment variable CORVANE_CPU_DISABLE (names separated by commas:
// "aesni", "pclmul", "shani", "avx2", "adx", or "all") and a test hook narrow the set, so every
// portable fallback can be forced and checked on a machine that has the extensions.
#pragma once

#include <cstdint>

namespace corvane::crypto::cpu {

enum TFeature : uint32_t {
  AESNI = 1u << 0,   // AES instructions with SSSE3 and SSE4.1
  PCLMUL = 1u << 1,  // carry-less multiplication
  SHANI = 1u << 2,   // SHA-1 and SHA-256 instructions with SSSE3 and SSE4.1
  AVX2 = 1u << 3,    // AVX2 with BMI2 (rorx)
  ADX = 1u << 4,     // MULX (BMI2) with ADCX and ADOX
  AllFeatures = AESNI | PCLMUL | SHANI | AVX2 | ADX,
};

// The detected features that are allowed.
uint32_t Enabled() noexcept;

// True when every feature in Features may be used.
inline bool Has(uint32_t Features) noexcept { return (Enabled() & Features) == Features; }

// Allows only the features in Mask (still limited to what the processor has); returns the
// previous mask. For tests: a routine picks its path at each call, so the change is seen at once.
uint32_t RestrictForTesting(uint32_t Mask) noexcept;

}  // namespace corvane::crypto::cpu
