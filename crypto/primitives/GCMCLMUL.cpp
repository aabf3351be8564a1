// GHASH with PCLMULQDQ in the bit-reflected form: blocks are byte-reversed into the registers,
// products of 256 bits are summed unreduced over up to eight blocks (multiplication by H
// distributes over xor), then shifted by one bit and reduced modulo x^128 + x^7 + x^2 + x + 1 once.
#include "crypto/primitives/GCMCLMUL.h"

#include "crypto/primitives/AESNIRounds.h"
#include "crypto/primitives/CPUFeatures.h"

namespace corvane::crypto {

bool GCMCLMULAvailable() { return cpu::Has(cpu::AESNI | cpu::PCLMUL); }

#ifdef CORVANE_HAVE_AESNI

namespace {

using namespace aesni;

// An unreduced product: low, middle (the two cross terms) and high 128-bit parts.
struct TWide {
  __m128i Lo, Mid, Hi;
};

CORVANE_TARGET_AESNI_CLMUL inline void MulAdd(TWide& Sum, __m128i A, __m128i B) {
  Sum.Lo = _mm_xor_si128(Sum.Lo, _mm_clmulepi64_si128(A, B, 0x00));
  Sum.Hi = _mm_xor_si128(Sum.Hi, _mm_clmulepi64_si128(A, B, 0x11));
  Sum.Mid = _mm_xor_si128(Sum.Mid, _mm_xor_si128(_mm_clmulepi64_si128(A, B, 0x01), _mm_clmulepi64_si128(A, B, 0x10)));
}

CORVANE_TARGET_AESNI_CLMUL inline __m128i Reduce(const TWide& P) {
  __m128i Lo = _mm_xor_si128(P.Lo, _mm_slli_si128(P.Mid, 8));
  __m128i Hi = _mm_xor_si128(P.Hi, _mm_srli_si128(P.Mid, 8));
  // The reflected operands leave the 255-bit product one bit short: shift it left by one.
  __m128i LoCarry = _mm_srli_epi32(Lo, 31);
  __m128i HiCarry = _mm_srli_epi32(Hi, 31);
  Lo = _mm_slli_epi32(Lo, 1);
  Hi = _mm_slli_epi32(Hi, 1);
  const __m128i Across = _mm_srli_si128(LoCarry, 12);
  HiCarry = _mm_slli_si128(HiCarry, 4);
  LoCarry = _mm_slli_si128(LoCarry, 4);
  Lo = _mm_or_si128(Lo, LoCarry);
  Hi = _mm_or_si128(_mm_or_si128(Hi, HiCarry), Across);
  // Fold the low half into the high one with the reflected polynomial.
  __m128i T = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(Lo, 31), _mm_slli_epi32(Lo, 30)), _mm_slli_epi32(Lo, 25));
  const __m128i TOut = _mm_srli_si128(T, 4);
  Lo = _mm_xor_si128(Lo, _mm_slli_si128(T, 12));
  __m128i U = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(Lo, 1), _mm_srli_epi32(Lo, 2)), _mm_srli_epi32(Lo, 7));
  U = _mm_xor_si128(U, TOut);
  Lo = _mm_xor_si128(Lo, U);
  return _mm_xor_si128(Hi, Lo);
}

CORVANE_TARGET_AESNI_CLMUL inline __m128i Multiply(__m128i A, __m128i B) {
  TWide P{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  MulAdd(P, A, B);
  return Reduce(P);
}

// Y := (Y xor X[0]) * H^N xor X[1] * H^(N-1) ... xor X[N-1] * H, for N <= 8 byte-reversed blocks.
CORVANE_TARGET_AESNI_CLMUL inline __m128i Absorb(const __m128i* H, __m128i Y, const __m128i* X, size_t N) {
  TWide P{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  MulAdd(P, _mm_xor_si128(Y, X[0]), H[N - 1]);
  for (size_t I = 1; I < N; ++I) MulAdd(P, X[I], H[N - 1 - I]);
  return Reduce(P);
}

// N blocks: keystream from the counter, Out := In xor keystream, and the ciphertext
// (byte-reversed for GHASH) into C.
template <int Nr, bool Decrypt, size_t N>
CORVANE_TARGET_AESNI_CLMUL inline void CTRGroup(const TRoundKeys<Nr>& Keys, __m128i& Counter, const uint8_t* In,
                                                uint8_t* Out, __m128i (&C)[N]) {
  __m128i B[N];
  for (size_t I = 0; I < N; ++I) B[I] = ByteSwap(Add32(Counter, static_cast<uint32_t>(I)));
  Counter = Add32(Counter, static_cast<uint32_t>(N));
  if constexpr (Decrypt)
    for (size_t I = 0; I < N; ++I) C[I] = ByteSwap(Load(In + 16 * I));
  EncryptBlocks(B, Keys);
  for (size_t I = 0; I < N; ++I) {
    const __m128i Text = _mm_xor_si128(B[I], Load(In + 16 * I));
    if constexpr (!Decrypt) C[I] = ByteSwap(Text);
    Store(Out + 16 * I, Text);
  }
}

// One group of eight with the GHASH of the group before stitched into its AES rounds: after
// round R comes the product of the previous group's block R - 1, so the AES and the carry-less
// multiplier work side by side instead of one after the other. Returns the new Y; C receives
// this group's ciphertext, byte-reversed for the next group's GHASH.
template <int Nr, bool Decrypt>
CORVANE_TARGET_AESNI_CLMUL inline __m128i StitchedGroup(const TRoundKeys<Nr>& Keys, const __m128i (&H)[8],
                                                        __m128i Y, const __m128i (&Previous)[Lanes],
                                                        __m128i& Counter, const uint8_t* In, uint8_t* Out,
                                                        __m128i (&C)[Lanes]) {
  __m128i B[Lanes];
  for (size_t I = 0; I < Lanes; ++I) B[I] = _mm_xor_si128(ByteSwap(Add32(Counter, static_cast<uint32_t>(I))), Keys.K[0]);
  Counter = Add32(Counter, static_cast<uint32_t>(Lanes));
  TWide P{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
#pragma GCC unroll 14
  for (int R = 1; R < Nr; ++R) {
#pragma GCC unroll 8
    for (size_t I = 0; I < Lanes; ++I) B[I] = _mm_aesenc_si128(B[I], Keys.K[R]);
    if (R <= static_cast<int>(Lanes)) {
      const size_t J = static_cast<size_t>(R - 1);
      MulAdd(P, J == 0 ? _mm_xor_si128(Y, Previous[0]) : Previous[J], H[Lanes - 1 - J]);
    }
  }
  for (size_t I = 0; I < Lanes; ++I) B[I] = _mm_aesenclast_si128(B[I], Keys.K[Nr]);
  for (size_t I = 0; I < Lanes; ++I) {
    const __m128i Input = Load(In + 16 * I);
    const __m128i Text = _mm_xor_si128(B[I], Input);
    C[I] = ByteSwap(Decrypt ? Input : Text);
    Store(Out + 16 * I, Text);
  }
  return Reduce(P);
}

// Whole groups of eight are pipelined: GHASH of one group's ciphertext runs inside the AES
// rounds of the next.
template <int Nr, bool Decrypt>
CORVANE_TARGET_AESNI_CLMUL void GCM(const uint32_t* Schedule, const TGHASHPowers& Powers, uint8_t* YBytes,
                                    uint8_t* CounterBytes, const uint8_t* In, uint8_t* Out, size_t Blocks) {
  const TRoundKeys<Nr> Keys(Schedule);
  __m128i H[8];
  for (int I = 0; I < 8; ++I) H[I] = Load(Powers.Power[I]);
  __m128i Y = ByteSwap(Load(YBytes));
  __m128i Counter = ByteSwap(Load(CounterBytes));
  if (Blocks >= Lanes) {
    __m128i Pending[Lanes];
    CTRGroup<Nr, Decrypt>(Keys, Counter, In, Out, Pending);
    In += 16 * Lanes, Out += 16 * Lanes, Blocks -= Lanes;
    for (; Blocks >= Lanes; In += 16 * Lanes, Out += 16 * Lanes, Blocks -= Lanes) {
      __m128i C[Lanes];
      Y = StitchedGroup<Nr, Decrypt>(Keys, H, Y, Pending, Counter, In, Out, C);
      for (size_t I = 0; I < Lanes; ++I) Pending[I] = C[I];
    }
    Y = Absorb(H, Y, Pending, Lanes);
  }
  if (Blocks >= 4) {
    __m128i C[4];
    CTRGroup<Nr, Decrypt>(Keys, Counter, In, Out, C);
    Y = Absorb(H, Y, C, 4);
    In += 64, Out += 64, Blocks -= 4;
  }
  for (; Blocks > 0; In += 16, Out += 16, --Blocks) {
    __m128i C[1];
    CTRGroup<Nr, Decrypt>(Keys, Counter, In, Out, C);
    Y = Absorb(H, Y, C, 1);
  }
  Store(YBytes, ByteSwap(Y));
  Store(CounterBytes, ByteSwap(Counter));
}

template <typename TBody>
void ByRounds(int Rounds, TBody&& Body) {
  switch (Rounds) {
    case 10: Body.template operator()<10>(); break;
    case 12: Body.template operator()<12>(); break;
    default: Body.template operator()<14>(); break;
  }
}

}  // namespace

CORVANE_TARGET_AESNI_CLMUL void GHASHCLMULPrepare(const uint8_t* HBytes, TGHASHPowers& Powers) {
  const __m128i H = ByteSwap(Load(HBytes));
  __m128i Power = H;
  for (int I = 0; I < 8; ++I) {
    Store(Powers.Power[I], Power);
    Power = Multiply(Power, H);
  }
}

CORVANE_TARGET_AESNI_CLMUL void GHASHCLMUL(const TGHASHPowers& Powers, uint8_t* YBytes, const uint8_t* Data,
                                           size_t Blocks) {
  __m128i H[8];
  for (int I = 0; I < 8; ++I) H[I] = Load(Powers.Power[I]);
  __m128i Y = ByteSwap(Load(YBytes));
  for (; Blocks > 0;) {
    const size_t N = Blocks < Lanes ? Blocks : Lanes;
    __m128i X[Lanes];
    for (size_t I = 0; I < N; ++I) X[I] = ByteSwap(Load(Data + 16 * I));
    Y = Absorb(H, Y, X, N);
    Data += 16 * N, Blocks -= N;
  }
  Store(YBytes, ByteSwap(Y));
}

void AESNIGCMEncrypt(const TAESNIKey& Key, const TGHASHPowers& Powers, uint8_t* Y, uint8_t* Counter,
                     const uint8_t* In, uint8_t* Out, size_t Blocks) {
  ByRounds(Key.Rounds, [&]<int Nr>() { GCM<Nr, false>(Key.Schedule, Powers, Y, Counter, In, Out, Blocks); });
}

void AESNIGCMDecrypt(const TAESNIKey& Key, const TGHASHPowers& Powers, uint8_t* Y, uint8_t* Counter,
                     const uint8_t* In, uint8_t* Out, size_t Blocks) {
  ByRounds(Key.Rounds, [&]<int Nr>() { GCM<Nr, true>(Key.Schedule, Powers, Y, Counter, In, Out, Blocks); });
}

#else

void GHASHCLMULPrepare(const uint8_t*, TGHASHPowers&) {}
void GHASHCLMUL(const TGHASHPowers&, uint8_t*, const uint8_t*, size_t) {}
void AESNIGCMEncrypt(const TAESNIKey&, const TGHASHPowers&, uint8_t*, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AESNIGCMDecrypt(const TAESNIKey&, const TGHASHPowers&, uint8_t*, uint8_t*, const uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace corvane::crypto
