// Montgomery contexts, their constant-time and variable-time powers, the cache of public
// moduli and the conversions between limbs, bytes and TLInt records.
#include "crypto/primitives/Montgomery.h"

#include <algorithm>
#include <bit>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "crypto/primitives/CPUFeatures.h"
#include "crypto/primitives/MathWords.h"
#include "platform/Bytes.h"
#include "platform/ConstantTime.h"

namespace corvane::crypto::montgomery {

namespace {

using platform::CTMaskEqual;

const char* const SInvalidModulus = "Invalid Montgomery modulus";

constexpr size_t PublicContextCacheSize = 16;

// The window for a secret exponent of Bits bits: each window costs one product and one
// lookup that reads the whole table of 2^W entries.
constexpr int MaxConstantTimeWindow = 6;

int ConstantTimeWindow(int Bits) {
  if (Bits > 937) return MaxConstantTimeWindow;
  if (Bits > 306) return 5;
  if (Bits > 89) return 4;
  if (Bits > 22) return 3;
  return 1;
}

// The window for a public exponent: the table holds the 2^(W-1) odd powers.
int SlidingWindow(int Bits) {
  if (Bits > 671) return 6;
  if (Bits > 239) return 5;
  if (Bits > 79) return 4;
  if (Bits > 24) return 3;
  return 1;
}

bool TestBit(std::span<const TLimb> X, int Bit) {
  const size_t Limb = static_cast<size_t>(Bit / 64);
  return Limb < X.size() && ((X[Limb] >> (Bit % 64)) & 1) != 0;
}

// Bits Pos .. Pos + Width - 1 of X (bits beyond X read as zero); the positions are public.
TLimb WindowAt(std::span<const TLimb> X, int Pos, int Width) {
  const size_t Limb = static_cast<size_t>(Pos / 64);
  const int Shift = Pos % 64;
  TLimb Value = Limb < X.size() ? X[Limb] >> Shift : 0;
  if (Shift + Width > 64 && Limb + 1 < X.size()) Value |= X[Limb + 1] << (64 - Shift);
  return Value & ((TLimb(1) << Width) - 1);
}

// The masks that pick entry Index of a table: all ones for it, zero for the others.
void EntryMasks(int Entries, TLimb Index, TLimb* Masks) {
  for (int E = 0; E < Entries; ++E) Masks[E] = CTMaskEqual(static_cast<TLimb>(E), Index);
}

// Out[J ..) := limbs J .. K - 1 of the entry that Masks picks, reading every entry.
void GatherRest(const TLimb* Table, int Entries, int K, const TLimb* Masks, int J, TLimb* Out) {
  for (; J < K; ++J) {
    TLimb Acc = 0;
    for (int E = 0; E < Entries; ++E) Acc |= Table[static_cast<size_t>(E) * static_cast<size_t>(K) + J] & Masks[E];
    Out[J] = Acc;
  }
}

// Out := entry Index of Table, reading every entry: eight limbs at a time, gathered in
// registers across all entries, then the limbs left over.
void Gather(const TLimb* Table, int Entries, int K, TLimb Index, TLimb* Out) {
  TLimb Masks[1 << MaxConstantTimeWindow];
  EntryMasks(Entries, Index, Masks);
  constexpr int Lanes = 8;
  int J = 0;
  for (; J + Lanes <= K; J += Lanes) {
    TLimb Acc[Lanes] = {};
    for (int E = 0; E < Entries; ++E) {
      const TLimb* Entry = Table + static_cast<size_t>(E) * static_cast<size_t>(K) + J;
      for (int L = 0; L < Lanes; ++L) Acc[L] |= Entry[L] & Masks[E];
    }
    std::copy(Acc, Acc + Lanes, Out + J);
  }
  GatherRest(Table, Entries, K, Masks, J, Out);
}

#if defined(__x86_64__)
// The same with AVX2 registers.
__attribute__((target("avx2"))) void GatherAVX2(const TLimb* Table, int Entries, int K, TLimb Index, TLimb* Out) {
  TLimb Masks[1 << MaxConstantTimeWindow];
  EntryMasks(Entries, Index, Masks);
  int J = 0;
  for (; J + 8 <= K; J += 8) {
    __m256i Low = _mm256_setzero_si256(), High = _mm256_setzero_si256();
    for (int E = 0; E < Entries; ++E) {
      const TLimb* Entry = Table + static_cast<size_t>(E) * static_cast<size_t>(K) + J;
      const __m256i Mask = _mm256_set1_epi64x(static_cast<long long>(Masks[E]));
      Low = _mm256_or_si256(Low, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Entry)), Mask));
      High = _mm256_or_si256(High, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Entry + 4)), Mask));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + J), Low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + J + 4), High);
  }
  GatherRest(Table, Entries, K, Masks, J, Out);
}
#endif

// The gather for this processor (chosen per power, so a narrowed CPU check is seen at once).
using TGather = void (*)(const TLimb* Table, int Entries, int K, TLimb Index, TLimb* Out);
TGather ActiveGather() {
#if defined(__x86_64__)
  if (cpu::Has(cpu::AVX2)) return GatherAVX2;
#endif
  return Gather;
}

// The positions where the windows of a sliding-window decomposition of X end at their
// lowest set bit, with the windows' (odd) values; zero elsewhere.
std::vector<uint8_t> SlidingDigits(std::span<const TLimb> X, int Bits, int Width) {
  std::vector<uint8_t> Digits(static_cast<size_t>(Bits), 0);
  for (int Top = Bits - 1; Top >= 0;) {
    if (!TestBit(X, Top)) {
      --Top;
      continue;
    }
    int Low = std::max(Top - Width + 1, 0);
    while (!TestBit(X, Low)) ++Low;
    Digits[static_cast<size_t>(Low)] = static_cast<uint8_t>(WindowAt(X, Low, Top - Low + 1));
    Top = Low - 1;
  }
  return Digits;
}

}  // namespace

bool IsMontgomeryModulus(std::span<const TLimb> X) {
  const int Limbs = mathwords::TrimmedLength(X.data(), static_cast<int>(X.size()));
  return Limbs > 0 && Limbs <= MaxLimbs && (X[0] & 1) != 0 && BitLength(X) >= 2;
}

TLimbs FermatExponent(std::span<const TLimb> N) {
  TLimbs X(N.begin(), N.end());
  TLimb Borrow = 2;
  for (TLimb& Limb : X) {
    const TLimb Before = Limb;
    Limb -= Borrow;
    Borrow = Before < Borrow;
  }
  return X;
}

TMontgomeryContext::TMontgomeryContext(std::span<const TLimb> Modulus)
    : FK(static_cast<int>(Modulus.size())), FBits(BitLength(Modulus)), FN(Modulus.begin(), Modulus.end()) {
  if (FK == 0 || FK > MaxLimbs || Modulus.back() == 0 || (Modulus[0] & 1) == 0 || FBits < 2)
    throw EMathException(SInvalidModulus);
  FNInv = mathwords::NegativeInverse<TLimb>(FN[0]);
  FOne.assign(static_cast<size_t>(FK), 0);
  FRR.assign(static_cast<size_t>(FK), 0);
  // R mod N: 2^(bits - 1) is below N; doublings take it to 2^(64 K).
  FOne[static_cast<size_t>((FBits - 1) / 64)] = TLimb(1) << ((FBits - 1) % 64);
  for (int I = FBits - 1; I < 64 * FK; ++I) DoubleMod(FOne.data(), FOne.data());
  // R^2 mod N: with 64 K = S 2^J, S odd, S doublings of R give 2^S in Montgomery form, and J
  // Montgomery squarings take that to 2^(64 K) = R in Montgomery form, which is R^2 mod N.
  int S = 64 * FK;
  int J = 0;
  while (S % 2 == 0) {
    S /= 2;
    ++J;
  }
  FRR = FOne;
  for (int I = 0; I < S; ++I) DoubleMod(FRR.data(), FRR.data());
  for (int I = 0; I < J; ++I) Square(FRR.data(), FRR.data());
}

void TMontgomeryContext::Mul(const TLimb* A, const TLimb* B, TLimb* Out) const {
  ActiveKernel().Mul(Out, A, B, FN.data(), FNInv, FK);
}

void TMontgomeryContext::Square(const TLimb* A, TLimb* Out) const {
  ActiveKernel().Square(Out, A, FN.data(), FNInv, FK);
}

void TMontgomeryContext::DoubleMod(const TLimb* X, TLimb* Out) const {
  TLimb Doubled[MaxLimbs];
  TLimb Carry = 0;
  for (int J = 0; J < FK; ++J) {
    Doubled[J] = (X[J] << 1) | Carry;
    Carry = X[J] >> 63;
  }
  mathwords::SubtractModulusIfAbove(Doubled, Carry, FN.data(), FK, Out);
}

void TMontgomeryContext::AddMod(const TLimb* A, const TLimb* B, TLimb* Out) const {
  TLimb Sum[MaxLimbs];
  TLimb Carry = 0;
  for (int J = 0; J < FK; ++J) {
    const mathwords::UInt128 S = static_cast<mathwords::UInt128>(A[J]) + B[J] + Carry;
    Sum[J] = static_cast<TLimb>(S);
    Carry = static_cast<TLimb>(S >> 64);
  }
  mathwords::SubtractModulusIfAbove(Sum, Carry, FN.data(), FK, Out);
}

void TMontgomeryContext::SubMod(const TLimb* A, const TLimb* B, TLimb* Out) const {
  TLimb Borrow = 0;
  for (int J = 0; J < FK; ++J) {
    const TLimb D = A[J] - B[J];
    const TLimb D2 = D - Borrow;
    Borrow = static_cast<TLimb>((A[J] < B[J]) | (D < Borrow));
    Out[J] = D2;
  }
  const TLimb AddBack = TLimb(0) - Borrow;
  TLimb Carry = 0;
  for (int J = 0; J < FK; ++J) {
    const mathwords::UInt128 S = static_cast<mathwords::UInt128>(Out[J]) + (FN[static_cast<size_t>(J)] & AddBack) + Carry;
    Out[J] = static_cast<TLimb>(S);
    Carry = static_cast<TLimb>(S >> 64);
  }
}

void TMontgomeryContext::ToMontgomery(std::span<const TLimb> X, TLimb* Out) const {
  // Horner's rule over chunks of K limbs from the top: Z := Z R + x, kept as Z R mod N. A
  // chunk x below R times R^2 mod N is below N R, which the reduction allows.
  const size_t K = static_cast<size_t>(FK);
  const size_t Chunks = std::max<size_t>((X.size() + K - 1) / K, 1);
  TLimb Chunk[MaxLimbs];
  TLimb Term[MaxLimbs];
  for (size_t C = Chunks; C-- > 0;) {
    const size_t Begin = std::min(C * K, X.size());
    const size_t End = std::min(Begin + K, X.size());
    std::fill(std::copy(X.begin() + static_cast<ptrdiff_t>(Begin), X.begin() + static_cast<ptrdiff_t>(End), Chunk),
              Chunk + K, TLimb(0));
    Mul(Chunk, FRR.data(), Term);
    if (C + 1 == Chunks) {
      std::copy(Term, Term + K, Out);
    } else {
      Mul(Out, FRR.data(), Out);
      AddMod(Out, Term, Out);
    }
  }
  platform::SecureZero(Chunk, sizeof Chunk);
  platform::SecureZero(Term, sizeof Term);
}

void TMontgomeryContext::FromMontgomery(const TLimb* X, TLimb* Out) const {
  TLimb Unit[MaxLimbs] = {1};
  Mul(X, Unit, Out);
}

bool TMontgomeryContext::PowerConstantTime(const TLimb* Base, std::span<const TLimb> Exponent, int ExponentBits,
                                           TLimb* Out, const TPowerPoll& Poll) const {
  const int W = ConstantTimeWindow(ExponentBits);
  const int Entries = 1 << W;
  const size_t K = static_cast<size_t>(FK);
  // Entry i is Base^i; even entries are squares, which cost less than products.
  TLimbs Table(static_cast<size_t>(Entries) * K);
  std::copy(FOne.begin(), FOne.end(), Table.begin());
  std::copy(Base, Base + K, Table.begin() + static_cast<ptrdiff_t>(K));
  for (int I = 2; I < Entries; ++I) {
    TLimb* Entry = &Table[static_cast<size_t>(I) * K];
    if (I % 2 == 0)
      Square(&Table[static_cast<size_t>(I / 2) * K], Entry);
    else
      Mul(Entry - K, Base, Entry);
  }

  const int Windows = std::max((ExponentBits + W - 1) / W, 1);
  TLimbs Acc(K), Picked(K);
  const TGather GatherEntry = ActiveGather();
  GatherEntry(Table.data(), Entries, FK, WindowAt(Exponent, (Windows - 1) * W, W), Acc.data());
  bool Finished = true;
  for (int Window = Windows - 2; Window >= 0 && Finished; --Window) {
    for (int Bit = Window * W + W - 1; Bit >= Window * W; --Bit) {
      if (Poll && !Poll(Bit)) {
        Finished = false;
        break;
      }
      Square(Acc.data(), Acc.data());
    }
    if (!Finished) break;
    GatherEntry(Table.data(), Entries, FK, WindowAt(Exponent, Window * W, W), Picked.data());
    Mul(Acc.data(), Picked.data(), Acc.data());
  }
  if (Finished) std::copy(Acc.begin(), Acc.end(), Out);
  return Finished;
}

void TMontgomeryContext::PowerVariableTime(const TLimb* Base, std::span<const TLimb> Exponent, TLimb* Out) const {
  DualPowerVariableTime(Base, Exponent, FOne.data(), {}, Out);
}

void TMontgomeryContext::DualPowerVariableTime(const TLimb* A, std::span<const TLimb> EA, const TLimb* B,
                                               std::span<const TLimb> EB, TLimb* Out) const {
  const size_t K = static_cast<size_t>(FK);
  const int Bits = std::max(BitLength(EA), BitLength(EB));
  if (Bits == 0) {
    std::copy(FOne.begin(), FOne.end(), Out);
    return;
  }
  const int W = SlidingWindow(Bits);
  const size_t Odd = size_t(1) << (W - 1);
  // The odd powers X^1, X^3, .. X^(2^W - 1) of each base with an exponent, and where each of
  // its windows ends.
  struct TBase {
    TLimbs Powers;
    std::vector<uint8_t> Digits;
  };
  std::vector<TBase> Bases;
  for (const auto& [X, E] : {std::pair(A, EA), std::pair(B, EB)}) {
    if (BitLength(E) == 0) continue;
    TBase& Base = Bases.emplace_back(TBase{TLimbs(Odd * K), SlidingDigits(E, Bits, W)});
    std::copy(X, X + K, Base.Powers.begin());
    if (Odd > 1) {
      TLimbs Squared(K);
      Square(X, Squared.data());
      for (size_t I = 1; I < Odd; ++I) Mul(&Base.Powers[(I - 1) * K], Squared.data(), &Base.Powers[I * K]);
    }
  }

  TLimbs Acc(K);
  bool Started = false;
  for (int Bit = Bits - 1; Bit >= 0; --Bit) {
    if (Started) Square(Acc.data(), Acc.data());
    for (const TBase& Base : Bases) {
      const uint8_t Digit = Base.Digits[static_cast<size_t>(Bit)];
      if (Digit == 0) continue;
      const TLimb* Power = &Base.Powers[(Digit >> 1) * K];
      if (Started)
        Mul(Acc.data(), Power, Acc.data());
      else
        std::copy(Power, Power + K, Acc.begin());
      Started = true;
    }
  }
  std::copy(Acc.begin(), Acc.end(), Out);
}

std::shared_ptr<const TMontgomeryContext> PublicContext(std::span<const TLimb> Modulus) {
  struct TEntry {
    TLimbs Modulus;
    std::shared_ptr<const TMontgomeryContext> Context;
  };
  static std::mutex Lock;
  static std::vector<TEntry> Recent;  // most recently used first

  Modulus = Modulus.first(static_cast<size_t>(mathwords::TrimmedLength(Modulus.data(), int(Modulus.size()))));
  auto Find = [&] {
    return std::find_if(Recent.begin(), Recent.end(),
                        [&](const TEntry& E) { return std::ranges::equal(E.Modulus, Modulus); });
  };
  {
    std::lock_guard Guard(Lock);
    if (auto Hit = Find(); Hit != Recent.end()) {
      std::rotate(Recent.begin(), Hit, Hit + 1);
      return Recent.front().Context;
    }
  }
  auto Context = std::make_shared<const TMontgomeryContext>(Modulus);
  std::lock_guard Guard(Lock);
  if (Find() == Recent.end()) {
    if (Recent.size() == PublicContextCacheSize) Recent.pop_back();
    Recent.insert(Recent.begin(), TEntry{TLimbs(Modulus.begin(), Modulus.end()), Context});
  }
  return Context;
}

TLimbs LimbsFromBytes(std::span<const uint8_t> BigEndian) {
  size_t First = 0;
  while (First < BigEndian.size() && BigEndian[First] == 0) ++First;
  const size_t Significant = BigEndian.size() - First;
  return LimbsFromBytes(BigEndian, static_cast<int>((Significant + 7) / 8));
}

TLimbs LimbsFromBytes(std::span<const uint8_t> BigEndian, int Count) {
  TLimbs X(static_cast<size_t>(Count), 0);
  for (size_t I = 0; I < BigEndian.size(); ++I) {
    const uint8_t Byte = BigEndian[BigEndian.size() - 1 - I];
    if (I / 8 < X.size()) X[I / 8] |= TLimb(Byte) << (8 * (I % 8));
    else if (Byte != 0) throw EMathException(SNumberTooLarge);
  }
  return X;
}

void LimbsToBytes(std::span<const TLimb> X, std::span<uint8_t> Out) {
  for (size_t I = 0; I < Out.size(); ++I)
    Out[Out.size() - 1 - I] = I / 8 < X.size() ? static_cast<uint8_t>(X[I / 8] >> (8 * (I % 8))) : 0;
}

TLimbs LimbsFromLInt(const TLInt& X) {
  const int Digits = mathwords::TrimmedLength(X.Digits, std::clamp(X.Length, 0, MaxLIntDigits));
  TLimbs Out(static_cast<size_t>((Digits + 1) / 2), 0);
  for (int I = 0; I < Digits; ++I) Out[static_cast<size_t>(I / 2)] |= TLimb(X.Digits[I]) << (32 * (I % 2));
  return Out;
}

void LimbsToLInt(std::span<const TLimb> X, TLInt& Out) {
  const int Limbs = mathwords::TrimmedLength(X.data(), static_cast<int>(X.size()));
  if (2 * Limbs > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  for (int I = 0; I < 2 * Limbs; ++I) Out.Digits[I] = static_cast<uint32_t>(X[static_cast<size_t>(I / 2)] >> (32 * (I % 2)));
  Out.Length = std::max(mathwords::TrimmedLength(Out.Digits, 2 * Limbs), 1);
  if (Limbs == 0) Out.Digits[0] = 0;
  Out.Sign = true;
}

int BitLength(std::span<const TLimb> X) {
  const int Limbs = mathwords::TrimmedLength(X.data(), static_cast<int>(X.size()));
  return Limbs == 0 ? 0 : 64 * Limbs - std::countl_zero(X[static_cast<size_t>(Limbs - 1)]);
}

int Compare(std::span<const TLimb> A, std::span<const TLimb> B) {
  const int LA = mathwords::TrimmedLength(A.data(), static_cast<int>(A.size()));
  const int LB = mathwords::TrimmedLength(B.data(), static_cast<int>(B.size()));
  if (LA != LB) return LA > LB ? 1 : -1;
  return mathwords::CompareWords(A.data(), B.data(), LA);
}

void MultiplyAdd(std::span<const TLimb> A, std::span<const TLimb> B, std::span<const TLimb> C, std::span<TLimb> Out) {
  using TRows = mathwords::TPortableRows<TLimb, mathwords::UInt128>;
  std::fill(std::copy(C.begin(), C.end(), Out.begin()), Out.end(), TLimb(0));
  const int LB = static_cast<int>(B.size());
  for (size_t I = 0; I < A.size(); ++I) {
    // The carry runs through every limb above, whatever the values, and always finds room.
    TLimb Carry = TRows::MulAddRow(&Out[I], B.data(), LB, A[I]);
    for (size_t J = I + B.size(); J < Out.size(); ++J) {
      Out[J] += Carry;
      Carry = Out[J] < Carry;
    }
  }
}

void GatherEntry(const TLimb* Table, int Entries, int K, TLimb Index, TLimb* Out) {
  Gather(Table, Entries, K, Index, Out);
}

void GatherEntryAVX2(const TLimb* Table, int Entries, int K, TLimb Index, TLimb* Out) {
#if defined(__x86_64__)
  GatherAVX2(Table, Entries, K, Index, Out);
#else
  Gather(Table, Entries, K, Index, Out);
#endif
}

}  // namespace corvane::crypto::montgomery
