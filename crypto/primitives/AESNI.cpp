// AES rounds and the classic modes' bulk loops with the x86 AES instructions, compiled for them
// per function so the rest of the build needs no special flags; other processors report the
// path as unavailable.
#include "crypto/primitives/AESNI.h"

#include "crypto/primitives/AESNIRounds.h"
#include "crypto/primitives/CPUFeatures.h"

namespace corvane::crypto {

bool AESNIAvailable() { return cpu::Has(cpu::AESNI); }

#ifdef CORVANE_HAVE_AESNI

namespace {

using namespace aesni;

// Calls Body.template operator()<Nr>() for the schedule's round count.
template <typename TBody>
void ByRounds(int Rounds, TBody&& Body) {
  switch (Rounds) {
    case 10: Body.template operator()<10>(); break;
    case 12: Body.template operator()<12>(); break;
    default: Body.template operator()<14>(); break;
  }
}

// Runs Group<N>(Blocks) over groups of eight, then one of four and single blocks, each group
// with its count known at compile time so its blocks interleave.
template <typename TGroup>
CORVANE_TARGET_AESNI inline void InGroups(size_t Blocks, TGroup&& Group) {
  for (; Blocks >= Lanes; Blocks -= Lanes) Group.template operator()<Lanes>();
  if (Blocks >= 4) {
    Group.template operator()<4>();
    Blocks -= 4;
  }
  for (; Blocks > 0; --Blocks) Group.template operator()<1>();
}

template <int Nr, bool Decrypt>
CORVANE_TARGET_AESNI void ECB(const uint32_t* Schedule, const uint8_t* In, uint8_t* Out, size_t Blocks) {
  const TRoundKeys<Nr> Keys(Schedule);
  InGroups(Blocks, [&]<size_t N>() CORVANE_TARGET_AESNI {
    __m128i B[N];
    for (size_t I = 0; I < N; ++I) B[I] = Load(In + 16 * I);
    if constexpr (Decrypt)
      DecryptBlocks(B, Keys);
    else
      EncryptBlocks(B, Keys);
    for (size_t I = 0; I < N; ++I) Store(Out + 16 * I, B[I]);
    In += 16 * N, Out += 16 * N;
  });
}

template <int Nr>
CORVANE_TARGET_AESNI void EncryptCBC(const uint32_t* Schedule, uint8_t* Vector, const uint8_t* In, uint8_t* Out,
                                     size_t Blocks) {
  const TRoundKeys<Nr> Keys(Schedule);
  __m128i V[1] = {Load(Vector)};
  for (; Blocks > 0; --Blocks, In += 16, Out += 16) {
    V[0] = _mm_xor_si128(V[0], Load(In));
    EncryptBlocks(V, Keys);
    Store(Out, V[0]);
  }
  Store(Vector, V[0]);
}

template <int Nr>
CORVANE_TARGET_AESNI void DecryptCBC(const uint32_t* Schedule, uint8_t* Vector, const uint8_t* In, uint8_t* Out,
                                     size_t Blocks) {
  const TRoundKeys<Nr> Keys(Schedule);
  __m128i Previous = Load(Vector);
  InGroups(Blocks, [&]<size_t N>() CORVANE_TARGET_AESNI {
    // The ciphertext is read before any output is written, so in-place use is safe.
    __m128i C[N];
    __m128i B[N];
    for (size_t I = 0; I < N; ++I) B[I] = C[I] = Load(In + 16 * I);
    DecryptBlocks(B, Keys);
    Store(Out, _mm_xor_si128(B[0], Previous));
    for (size_t I = 1; I < N; ++I) Store(Out + 16 * I, _mm_xor_si128(B[I], C[I - 1]));
    Previous = C[N - 1];
    In += 16 * N, Out += 16 * N;
  });
  Store(Vector, Previous);
}

// N counter blocks from Counter (a number, see Add128/Add32), which then moves past them.
template <size_t N>
CORVANE_TARGET_AESNI inline void NextCounters(__m128i (&B)[N], __m128i& Counter, TCounterStep Step) {
  if (Step == TCounterStep::BigEndian32) {
    for (size_t I = 0; I < N; ++I) B[I] = Add32(Counter, static_cast<uint32_t>(I));
    Counter = Add32(Counter, static_cast<uint32_t>(N));
  } else if (static_cast<uint64_t>(_mm_cvtsi128_si64(Counter)) <= ~uint64_t(0) - N) {
    // No carry into the high half within this group.
    for (size_t I = 0; I < N; ++I) B[I] = _mm_add_epi64(Counter, _mm_set_epi64x(0, static_cast<int64_t>(I)));
    Counter = _mm_add_epi64(Counter, _mm_set_epi64x(0, static_cast<int64_t>(N)));
  } else {
    for (size_t I = 0; I < N; ++I) B[I] = Add128(Counter, I);
    Counter = Add128(Counter, N);
  }
  if (Step != TCounterStep::LittleEndian128)
    for (size_t I = 0; I < N; ++I) B[I] = ByteSwap(B[I]);
}

template <int Nr>
CORVANE_TARGET_AESNI void CTR(const uint32_t* Schedule, uint8_t* CounterBytes, TCounterStep Step, const uint8_t* In,
                              uint8_t* Out, size_t Blocks) {
  const TRoundKeys<Nr> Keys(Schedule);
  const bool BigEndian = Step != TCounterStep::LittleEndian128;
  __m128i Counter = Load(CounterBytes);
  if (BigEndian) Counter = ByteSwap(Counter);
  InGroups(Blocks, [&]<size_t N>() CORVANE_TARGET_AESNI {
    __m128i B[N];
    NextCounters(B, Counter, Step);
    EncryptBlocks(B, Keys);
    for (size_t I = 0; I < N; ++I) Store(Out + 16 * I, _mm_xor_si128(B[I], Load(In + 16 * I)));
    In += 16 * N, Out += 16 * N;
  });
  Store(CounterBytes, BigEndian ? ByteSwap(Counter) : Counter);
}

// One step of the key recurrence: each word xored with all before it in the round key, then
// with the word that AESKEYGENASSIST produced (broadcast by the shuffle Select).
template <int Select>
CORVANE_TARGET_AESNI inline __m128i NextRoundKey(__m128i Previous, __m128i Assist) {
  Previous = _mm_xor_si128(Previous, _mm_slli_si128(Previous, 4));
  Previous = _mm_xor_si128(Previous, _mm_slli_si128(Previous, 4));
  Previous = _mm_xor_si128(Previous, _mm_slli_si128(Previous, 4));
  return _mm_xor_si128(Previous, _mm_shuffle_epi32(Assist, Select));
}

}  // namespace

CORVANE_TARGET_AESNI void AESNIExpandKey128(const uint8_t* Key, uint32_t* Schedule) {
  __m128i K = Load(Key);
  Store(Schedule, K);
  // The round constant must be an immediate operand.
  const auto Step = [&]<int Rcon>() CORVANE_TARGET_AESNI {
    K = NextRoundKey<0xFF>(K, _mm_aeskeygenassist_si128(K, Rcon));
    Schedule += 4;
    Store(Schedule, K);
  };
  Step.template operator()<0x01>(), Step.template operator()<0x02>(), Step.template operator()<0x04>();
  Step.template operator()<0x08>(), Step.template operator()<0x10>(), Step.template operator()<0x20>();
  Step.template operator()<0x40>(), Step.template operator()<0x80>(), Step.template operator()<0x1B>();
  Step.template operator()<0x36>();
}

CORVANE_TARGET_AESNI void AESNIExpandKey256(const uint8_t* Key, uint32_t* Schedule) {
  __m128i Even = Load(Key);
  __m128i Odd = Load(Key + 16);
  Store(Schedule, Even);
  Store(Schedule + 4, Odd);
  // Words 8i..8i+3 take RotWord, SubWord and the constant; 8i+4.. only SubWord. The schedule
  // array runs to word 63, one half-step past what the cipher reads.
  const auto Step = [&]<int Rcon>() CORVANE_TARGET_AESNI {
    Even = NextRoundKey<0xFF>(Even, _mm_aeskeygenassist_si128(Odd, Rcon));
    Odd = NextRoundKey<0xAA>(Odd, _mm_aeskeygenassist_si128(Even, 0));
    Schedule += 8;
    Store(Schedule, Even);
    Store(Schedule + 4, Odd);
  };
  Step.template operator()<0x01>(), Step.template operator()<0x02>(), Step.template operator()<0x04>();
  Step.template operator()<0x08>(), Step.template operator()<0x10>(), Step.template operator()<0x20>();
  Step.template operator()<0x40>();
}

void AESNIEncryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds) {
  auto* Bytes = reinterpret_cast<uint8_t*>(Block);
  ByRounds(Rounds, [&]<int Nr>() { ECB<Nr, false>(Schedule, Bytes, Bytes, 1); });
}

void AESNIDecryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds) {
  auto* Bytes = reinterpret_cast<uint8_t*>(Block);
  ByRounds(Rounds, [&]<int Nr>() { ECB<Nr, true>(Schedule, Bytes, Bytes, 1); });
}

void AESNIEncryptECB(const TAESNIKey& Key, const uint8_t* In, uint8_t* Out, size_t Blocks) {
  ByRounds(Key.Rounds, [&]<int Nr>() { ECB<Nr, false>(Key.Schedule, In, Out, Blocks); });
}

void AESNIDecryptECB(const TAESNIKey& Key, const uint8_t* In, uint8_t* Out, size_t Blocks) {
  ByRounds(Key.Rounds, [&]<int Nr>() { ECB<Nr, true>(Key.Schedule, In, Out, Blocks); });
}

void AESNIEncryptCBC(const TAESNIKey& Key, uint8_t* Vector, const uint8_t* In, uint8_t* Out, size_t Blocks) {
  ByRounds(Key.Rounds, [&]<int Nr>() { EncryptCBC<Nr>(Key.Schedule, Vector, In, Out, Blocks); });
}

void AESNIDecryptCBC(const TAESNIKey& Key, uint8_t* Vector, const uint8_t* In, uint8_t* Out, size_t Blocks) {
  ByRounds(Key.Rounds, [&]<int Nr>() { DecryptCBC<Nr>(Key.Schedule, Vector, In, Out, Blocks); });
}

void AESNIProcessCTR(const TAESNIKey& Key, uint8_t* Counter, TCounterStep Step, const uint8_t* In, uint8_t* Out,
                     size_t Blocks) {
  ByRounds(Key.Rounds, [&]<int Nr>() { CTR<Nr>(Key.Schedule, Counter, Step, In, Out, Blocks); });
}

#else

void AESNIExpandKey128(const uint8_t*, uint32_t*) {}
void AESNIExpandKey256(const uint8_t*, uint32_t*) {}
void AESNIEncryptBlock(uint32_t (&)[4], const uint32_t*, int) {}
void AESNIDecryptBlock(uint32_t (&)[4], const uint32_t*, int) {}
void AESNIEncryptECB(const TAESNIKey&, const uint8_t*, uint8_t*, size_t) {}
void AESNIDecryptECB(const TAESNIKey&, const uint8_t*, uint8_t*, size_t) {}
void AESNIEncryptCBC(const TAESNIKey&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AESNIDecryptCBC(const TAESNIKey&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AESNIProcessCTR(const TAESNIKey&, uint8_t*, TCounterStep, const uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace corvane::crypto
