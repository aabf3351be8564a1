// The one run-time check of the instruction-set extensions that the crypto fast paths use.
// Detected once; the environment variable CORVANE_CPU_DISABLE (names separated by commas:
// "aesni", "pclmul", "shani", "avx2", "adx", "avx512", "multibuffer", or "all") and a test hook
// narrow the set, so every portable fallback can be forced and checked on a machine that has
// the extensions.
//
// The first time a feature is asked for, its fast paths are run on known answers
// (CPUSelfCheck.cpp); a mismatch switches the feature off for the life of the process, with one
// line to the self-check reporter, so a processor or compiler fault can never produce a wrong
// MAC or cipher text: the portable routines take over.
#pragma once

#include <cstdint>

namespace corvane::crypto::cpu {

enum TFeature : uint32_t {
  AESNI = 1u << 0,   // AES instructions with SSSE3 and SSE4.1
  PCLMUL = 1u << 1,  // carry-less multiplication
  SHANI = 1u << 2,   // SHA-1 and SHA-256 instructions with SSSE3 and SSE4.1
  AVX2 = 1u << 3,    // AVX2 with BMI2 (rorx)
  ADX = 1u << 4,     // MULX (BMI2) with ADCX and ADOX
  AVX512 = 1u << 5,  // AVX-512 Foundation with the 256-bit forms (VL)
  MULTIBUFFER = 1u << 6,  // hashing several messages at once in vector lanes (needs AVX2)
  AllFeatures = AESNI | PCLMUL | SHANI | AVX2 | ADX | AVX512 | MULTIBUFFER,
};

// The detected features that are allowed and have not failed their self-check.
uint32_t Enabled() noexcept;

// Features whose self-check has run.
uint32_t Checked() noexcept;

// Runs the self-checks of those Features not checked yet; true when all Features stay enabled.
bool Verify(uint32_t Features) noexcept;

// True when every feature in Features may be used (self-checked on first use).
inline bool Has(uint32_t Features) noexcept {
  if ((Enabled() & Features) != Features) return false;
  return (Checked() & Features) == Features || Verify(Features);
}

// Where the one line about a failed self-check goes; standard error until the program sets one.
using TSelfCheckReporter = void (*)(const char* Line);
void SetSelfCheckReporter(TSelfCheckReporter Reporter) noexcept;

// For tests: forgets every self-check result and makes the checks of Failing fail (as a wrong
// answer would), so they run again at the next Has.
void ResetSelfChecksForTesting(uint32_t Failing) noexcept;

// Allows only the features in Mask (still limited to what the processor has); returns the
// previous mask. For tests: a routine picks its path at each call, so the change is seen at once.
uint32_t RestrictForTesting(uint32_t Mask) noexcept;

}  // namespace corvane::crypto::cpu
