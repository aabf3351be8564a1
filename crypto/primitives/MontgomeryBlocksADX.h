// Montgomery products and squares on BMI2/ADX processors for moduli of whole blocks of eight
// limbs (512, 1024, 2048, 4096 bits...): eight rows of a product are worked at once with the
// eight words of T they share held in registers, so that each limb product costs one MULX and
// two additions and T goes through memory once per eight rows. Internal to the ADX kernel,
// which calls these only where the processor has the instructions.
#pragma once

#include "crypto/primitives/MontgomeryKernel.h"

namespace corvane::crypto::montgomery::blocks {

// True for the sizes these routines take: K a non-zero multiple of eight.
constexpr bool Fits(int K) { return K > 0 && K % 8 == 0; }

// Out := A * B / R mod N and A^2 / R mod N, for K that Fits (same contract as the kernel:
// operands below N, Out may be one of them, time depending on K only).
void Mul(TLimb* Out, const TLimb* A, const TLimb* B, const TLimb* N, TLimb NInv, int K);
void Square(TLimb* Out, const TLimb* A, const TLimb* N, TLimb NInv, int K);

}  // namespace corvane::crypto::montgomery::blocks
