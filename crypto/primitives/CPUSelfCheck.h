// The known-answer checks of the fast paths, one per CPU feature (CPUFeatures.h runs them).
// Internal to the primitives.
#pragma once

#include <cstdint>

namespace corvane::crypto::cpu::selfcheck {

// True when every fast path of Feature (one cpu::TFeature bit) gives the known answers. Calls
// the fast paths directly; only for a feature the processor has.
bool Passes(uint32_t Feature) noexcept;

}  // namespace corvane::crypto::cpu::selfcheck
