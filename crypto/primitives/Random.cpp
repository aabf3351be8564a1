// RC4-state random generator and the process-wide instance. The global generator is keyed
// from the operating system's generator as well as from clock readings, so that its output
// cannot be reconstructed from the time the process started.
#include "crypto/primitives/Random.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "crypto/primitives/SHA.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {

namespace {

// The key schedule consumes at most this many seed bytes (4 key bytes per seed byte).
constexpr int32_t SeedBytesPerSchedule = 64;

constexpr std::string_view StartupStirText = "Corvane-Random";  // any fixed 14 ASCII characters
static_assert(StartupStirText.size() == 14);

void StoreTickAndTime(uint8_t* Out, uint32_t Tick, platform::TDateTime Time) {
  platform::StoreLE32(Out, Tick);
  std::memcpy(Out + 4, &Time, sizeof Time);
}

void ReadOSRandom(uint8_t* Buffer, size_t Count) {
  while (Count > 0) {
    const ssize_t Got = getrandom(Buffer, Count, 0);
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw platform::EBaseError("Cannot read random bytes from the operating system");
    }
    Buffer += Got;
    Count -= static_cast<size_t>(Got);
  }
}

// 16 rounds of SHA-1 over clock readings and Text, each digest mixed into Generator.
void StirWithText(TRandom& Generator, std::string_view Text) {
  uint8_t Digest[20];
  std::memset(Digest, 0x3F, sizeof Digest);
  std::vector<uint8_t> Piece(14 + Text.size());
  std::memcpy(Piece.data() + 14, Text.data(), Text.size());
  for (int Round = 0; Round < 16; ++Round) {
    const uint32_t T = platform::GetTickCount();
    StoreTickAndTime(Piece.data(), T, platform::Now());
    Piece[12] = static_cast<uint8_t>((T >> 24) ^ (T & 0xFF));
    Piece[13] = static_cast<uint8_t>(((T >> 16) & 0xFF) ^ ((T >> 8) & 0xFF));
    TSHA1Context Context;
    SHA1Init(Context);
    SHA1Update(Context, Digest, sizeof Digest);
    for (int I = 0; I < 1024; ++I) SHA1Update(Context, Piece.data(), static_cast<uint32_t>(Piece.size()));
    const TMessageDigest160 D = SHA1Final(Context);
    std::memcpy(Digest, &D, sizeof Digest);
    Generator.Seed(Digest, sizeof Digest);
  }
  platform::SecureZero(Digest, sizeof Digest);
}

// The tick count and the date-time, read once, four times over (48 bytes), then fresh bytes
// from the operating system.
void SeedFromClock(TRandom& Generator) {
  uint8_t Block[48];
  const uint32_t T = platform::GetTickCount();
  const platform::TDateTime N = platform::Now();
  for (int I = 0; I < 4; ++I) StoreTickAndTime(Block + 12 * I, T, N);
  Generator.Seed(Block, sizeof Block);
  RandomSeedFromOS(Generator, 32);
}

std::atomic<uint32_t> GForkGeneration{0};

void CountFork() { GForkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct TGlobalRandom {
  std::mutex Lock;
  TRandom Generator;
  uint32_t ForkGeneration;

  TGlobalRandom() : ForkGeneration(RandomForkGeneration()) {
    RandomSeedFromOS(Generator, SeedBytesPerSchedule);
    StirWithText(Generator, StartupStirText);
    SeedFromClock(Generator);
    // The lock is held across fork, so that a child never inherits it taken by a thread
    // that does not exist there.
    pthread_atfork(LockGlobal, UnlockGlobal, UnlockGlobal);
  }

  static void LockGlobal();
  static void UnlockGlobal();
};

// Created on the first draw, so no static initialiser can reach an unkeyed generator.
TGlobalRandom& Global() {
  static TGlobalRandom Instance;
  return Instance;
}

void TGlobalRandom::LockGlobal() { Global().Lock.lock(); }
void TGlobalRandom::UnlockGlobal() { Global().Lock.unlock(); }

// The generator, under its lock, reseeded from the operating system in a forked child
// before it gives out anything: the child must not repeat its parent's stream.
TRandom& Generator(TGlobalRandom& G) {
  const uint32_t Now = RandomForkGeneration();
  if (G.ForkGeneration != Now) {
    RandomSeedFromOS(G.Generator, SeedBytesPerSchedule);
    G.ForkGeneration = Now;
  }
  return G.Generator;
}

}  // namespace

TRandom::TRandom() : TRandom(platform::GetTickCount()) {}

TRandom::TRandom(uint32_t TimeSeed) {
  uint8_t Bytes[4];
  platform::StoreLE32(Bytes, TimeSeed);
  Randomize(Bytes, 4);
}

void TRandom::KeySchedule(std::span<const uint8_t> Seed) {
  // Each seed byte yields four key bytes (itself shifted right by 0..3); short seeds repeat.
  uint8_t K[256] = {};
  if (!Seed.empty())
    for (size_t I = 0; I < 256; ++I) K[I] = static_cast<uint8_t>(Seed[(I / 4) % Seed.size()] >> (I % 4));
  uint8_t J = 0;
  for (int I = 0; I < 256; ++I) {
    J = static_cast<uint8_t>(J + S[I] + K[I]);
    std::swap(S[I], S[J]);
  }
  CI = 0;
  CJ = 0;
  platform::SecureZero(K, sizeof K);
}

void TRandom::Randomize(std::span<const uint8_t> Seed) {
  for (int I = 0; I < 256; ++I) S[I] = static_cast<uint8_t>(I);
  KeySchedule(Seed);
}

void TRandom::Randomize(const void* Buffer, int32_t Count) {
  Randomize(std::span(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(std::max(Count, 0))));
}

void TRandom::Randomize(platform::TStream& Stream, int32_t Count) {
  int64_t N;
  if (Count != 0) {
    N = std::clamp<int64_t>(Stream.Size() - Stream.Position(), 0, std::max(Count, 0));
  } else {
    Stream.SetPosition(0);
    N = Stream.Size();
  }
  platform::ByteArray Bytes(static_cast<size_t>(N));
  Stream.ReadBuffer(Bytes.data(), N);
  Randomize(Bytes);
  platform::SecureZero(Bytes);
}

void TRandom::Seed(const void* Buffer, int32_t Count) {
  if (Count <= 0) return;
  KeySchedule(std::span(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Count)));
}

void TRandom::Generate(void* Buffer, int32_t Count) {
  auto* Out = static_cast<uint8_t*>(Buffer);
  for (int32_t N = 0; N < Count; ++N) {
    CI = (CI + 1) & 0xFF;
    CJ = (CJ + S[CI]) & 0xFF;
    std::swap(S[CI], S[CJ]);
    Out[N] = S[(S[CI] + S[CJ]) & 0xFF];
  }
}

platform::ByteArray TRandom::Generate(int32_t Count) {
  platform::ByteArray Result(static_cast<size_t>(std::max(Count, 0)));
  Generate(Result.data(), Count);
  return Result;
}

void TRandom::Generate(platform::TStream& Stream, int32_t Count) {
  const platform::ByteArray Bytes = Generate(Count);
  Stream.WriteBytes(Bytes);
}

void RandomSeedFromOS(TRandom& Generator, int32_t Count) {
  uint8_t Bytes[SeedBytesPerSchedule];
  while (Count > 0) {
    const int32_t N = std::min(Count, SeedBytesPerSchedule);
    ReadOSRandom(Bytes, static_cast<size_t>(N));
    Generator.Seed(Bytes, N);
    Count -= N;
  }
  platform::SecureZero(Bytes, sizeof Bytes);
}

void RandomBytes(void* Buffer, int32_t Count) {
  TGlobalRandom& G = Global();
  std::lock_guard Guard(G.Lock);
  Generator(G).Generate(Buffer, Count);
}

uint32_t RandomValue(uint32_t Limit) {
  uint8_t Bytes[4];
  RandomBytes(Bytes, 4);
  const uint32_t Value = platform::LoadLE32(Bytes);
  return Limit != 0 ? Value % Limit : Value;
}

void RandomLInt(TLInt& X, int32_t ByteCount) {
  ByteCount = std::max(ByteCount, 0);
  X.Length = ByteCount / 4 + 1;
  if (X.Length > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  for (int K = 0; K < X.Length - 1; ++K) {
    uint32_t Digit = 0;
    for (int B = 0; B < 4; ++B) Digit |= RandomValue(256) << (8 * B);
    X.Digits[K] = Digit;
  }
  uint32_t& Top = X.Digits[X.Length - 1];
  Top = 0;
  for (int K = 0; K < ByteCount % 4; ++K) Top |= RandomValue(256) << (8 * K);
  if (ByteCount % 4 == 0) --X.Length;
}

void RandomAddSeed(const void* Buffer, int32_t Count) {
  TGlobalRandom& G = Global();
  std::lock_guard Guard(G.Lock);
  Generator(G).Seed(Buffer, Count);
}

void RandomSeedFromClock() {
  TGlobalRandom& G = Global();
  std::lock_guard Guard(G.Lock);
  SeedFromClock(Generator(G));
}

void RandomStirWithText(std::string_view Text) {
  TGlobalRandom& G = Global();
  std::lock_guard Guard(G.Lock);
  StirWithText(Generator(G), Text);
}

uint32_t RandomForkGeneration() {
  static const bool Watching = pthread_atfork(nullptr, nullptr, CountFork) == 0;
  (void)Watching;
  return GForkGeneration.load(std::memory_order_relaxed);
}

uint32_t HighResolutionTicks() { return static_cast<uint32_t>(platform::HighResolutionCounter()); }

}  // namespace corvane::crypto
