// The portable Montgomery kernel and the run-time choice between it and the ADX one.
#include "crypto/primitives/MontgomeryKernel.h"

#include "crypto/primitives/MathWords.h"

namespace corvane::crypto::montgomery {

namespace {

using TRows = mathwords::TPortableRows<TLimb, mathwords::UInt128>;

// K must stay within MaxLimbs: the scratch array is a fixed 768 limbs (6 KB) on the stack, two for
// each limb of the widest modulus.
void PortableMul(TLimb* Out, const TLimb* A, const TLimb* B, const TLimb* N, TLimb NInv, int K) {
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomeryMulWords<TRows>(A, B, N, NInv, K, Scratch, Out);
}

void PortableSquare(TLimb* Out, const TLimb* A, const TLimb* N, TLimb NInv, int K) {
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomerySquareWords<TRows>(A, N, NInv, K, Scratch, Out);
}

constexpr TMontgomeryKernel Portable = {"portable", PortableMul, PortableSquare};

}  // namespace

const TMontgomeryKernel& PortableKernel() { return Portable; }

const TMontgomeryKernel& ActiveKernel() {
  const TMontgomeryKernel* Fast = ADXKernel();
  // Both candidates are constants with static storage, so a reference handed out earlier stays
  // valid even if a later call picks the other.
  return Fast != nullptr ? *Fast : Portable;
}

}  // namespace corvane::crypto::montgomery
