// The portable Montgomery kernel and the run-time choice between it and the ADX one.
#include "crypto/primitives/MontgomeryKernel.h"

#include <atomic>

#include "crypto/primitives/MathWords.h"

namespace corvane::crypto::montgomery {

namespace {

using TRows = mathwords::TPortableRows<TLimb, mathwords::UInt128>;

void PortableMul(TLimb* Out, const TLimb* A, const TLimb* B, const TLimb* N, TLimb NInv, int K) {
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomeryMulWords<TRows>(A, B, N, NInv, K, Scratch, Out);
}

void PortableSquare(TLimb* Out, const TLimb* A, const TLimb* N, TLimb NInv, int K) {
  TLimb Scratch[2 * MaxLimbs];
  mathwords::MontgomerySquareWords<TRows>(A, N, NInv, K, Scratch, Out);
}

constexpr TMontgomeryKernel Portable = {"portable", PortableMul, PortableSquare};

std::atomic<bool> GForcePortable{false};

}  // namespace

const TMontgomeryKernel& PortableKernel() { return Portable; }

const TMontgomeryKernel& ActiveKernel() {
  static const TMontgomeryKernel* const Chosen = ADXKernel();
  if (Chosen == nullptr || GForcePortable.load(std::memory_order_relaxed)) return Portable;
  return *Chosen;
}

void ForcePortableKernel(bool Force) { GForcePortable.store(Force, std::memory_order_relaxed); }

}  // namespace corvane::crypto::montgomery
