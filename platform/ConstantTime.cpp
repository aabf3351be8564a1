// Constant-time equality of byte strings.
#include "platform/ConstantTime.h"

namespace corvane::platform {

bool CTEqual(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  if (A.size() != B.size()) return false;
  uint8_t Difference = 0;
  // Gathers the differences of all byte pairs with no early exit, so the time doesn't show where
  // the first mismatch lies.
  for (size_t I = 0; I < A.size(); ++I) Difference = static_cast<uint8_t>(Difference | (A[I] ^ B[I]));
  return CTMaskZero(CTBarrier(Difference)) != 0;
}

}  // namespace corvane::platform
