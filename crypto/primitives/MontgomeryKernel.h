// The Montgomery kernels over 64-bit limbs (least significant first): the product and the
// square of numbers below an odd modulus N, divided by R = 2^(64 K) modulo N. The portable
// kernel is plain C++; where the processor has the BMI2 and ADX instructions a kernel built
// on them is chosen by the run-time CPU check. Both take time that depends on K only.
#pragma once

#include <cstdint>

namespace corvane::crypto::montgomery {

using TLimb = uint64_t;

// The widest modulus: 768 32-bit digits.
constexpr int MaxLimbs = 384;

struct TMontgomeryKernel {
  const char* Name;
  // Out := A * B / R mod N (A, B below N; Out may be an operand). NInv is -N^(-1) mod 2^64.
  void (*Mul)(TLimb* Out, const TLimb* A, const TLimb* B, const TLimb* N, TLimb NInv, int K);
  // Out := A^2 / R mod N.
  void (*Square)(TLimb* Out, const TLimb* A, const TLimb* N, TLimb NInv, int K);
};

const TMontgomeryKernel& PortableKernel();
// The kernel built on MULX, ADCX and ADOX; null when the processor lacks them or the run-time
// CPU check (cpu::ADX in CPUFeatures.h, which tests and CORVANE_CPU_DISABLE can narrow)
// forbids them.
const TMontgomeryKernel* ADXKernel();

// The kernel the arithmetic uses: the ADX one where allowed, else the portable one. Chosen at
// each call, so a narrowed CPU check takes effect at once.
const TMontgomeryKernel& ActiveKernel();

}  // namespace corvane::crypto::montgomery
