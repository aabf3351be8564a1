// The random generator: TRandom, an RC4-state byte generator, and the process-wide instance
// behind RandomBytes / RandomValue / RandomLInt that every part of the system draws from.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "crypto/primitives/Math.h"
#include "platform/Bytes.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// Not synchronised: an owner other than the process-wide generator guards its own instance.
class TRandom {
public:
  TRandom();                                // keyed with the tick count
  explicit TRandom(uint32_t TimeSeed);      // keyed with TimeSeed's 4 little-endian bytes

  // Reset and key the state (full key schedule).
  void Randomize(std::span<const uint8_t> Seed);
  void Randomize(const void* Buffer, int32_t Count);
  // Count <> 0: up to Count bytes from the stream's position; Count = 0: the whole stream.
  void Randomize(platform::TStream& Stream, int32_t Count);

  // Mix bytes into the current state (key schedule without reset); no bytes, no change.
  void Seed(const void* Buffer, int32_t Count);

  void Generate(void* Buffer, int32_t Count);
  platform::ByteArray Generate(int32_t Count);
  void Generate(platform::TStream& Stream, int32_t Count);

private:
  void KeySchedule(std::span<const uint8_t> Seed);

  uint8_t S[256];
  int32_t CI = 0;
  int32_t CJ = 0;
};

// Mixes Count bytes from the operating system's generator into Generator. Raises
// EBaseError when the system cannot supply them.
void RandomSeedFromOS(TRandom& Generator, int32_t Count = 64);

// The process-wide generator, created on first use under its own lock.
void RandomBytes(void* Buffer, int32_t Count);
uint32_t RandomValue(uint32_t Limit);  // a 32-bit draw, reduced modulo Limit when Limit <> 0
void RandomLInt(TLInt& X, int32_t ByteCount);  // ByteCount random bytes; X's Sign is kept
void RandomAddSeed(const void* Buffer, int32_t Count);
void RandomSeedFromClock();
void RandomStirWithText(std::string_view Text);

// A count of the forks this process came through: a generator or a random value kept by its
// owner is reseeded or drawn anew when the count has moved since, so that a forked child
// never repeats what its parent draws. The process-wide generator does this itself.
uint32_t RandomForkGeneration();

// The low 32 bits of the high-resolution counter.
uint32_t HighResolutionTicks();

}  // namespace corvane::crypto
