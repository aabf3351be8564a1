// Runs a computation once on the fast paths this machine has and once with every CPU
// extension switched off, so each fast path is checked against its portable routine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "crypto/primitives/CPUFeatures.h"
#include "platform/Bytes.h"

namespace corvane::crypto::testing {

// Allows only Mask while in scope.
class TCPURestriction {
public:
  explicit TCPURestriction(uint32_t Mask) : FPrevious(cpu::RestrictForTesting(Mask)) {}
  ~TCPURestriction() { cpu::RestrictForTesting(FPrevious); }
  TCPURestriction(const TCPURestriction&) = delete;
  TCPURestriction& operator=(const TCPURestriction&) = delete;

private:
  uint32_t FPrevious;
};

// Compute() with the given features, then with none; both results must agree. Returns the
// fast one.
template <typename TCompute>
auto SameOnEveryPath(uint32_t Features, TCompute&& Compute) {
  auto Fast = [&] {
    TCPURestriction Only(Features);
    return Compute();
  }();
  auto Portable = [&] {
    TCPURestriction None(0);
    return Compute();
  }();
  EXPECT_EQ(platform::BytesToHex(Fast), platform::BytesToHex(Portable));
  return Fast;
}

inline platform::ByteArray RandomBytes(std::mt19937& Rng, size_t Size) {
  platform::ByteArray Bytes(Size);
  for (auto& B : Bytes) B = static_cast<uint8_t>(Rng());
  return Bytes;
}

}  // namespace corvane::crypto::testing
