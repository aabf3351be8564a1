// Modular power (constant-time Montgomery power over 64-bit limbs), extended GCD,
// Miller-Rabin and Fermat prime search.
#include "crypto/primitives/MathModular.h"

#include <algorithm>
#include <vector>

#include "crypto/primitives/MathWords.h"
#include "crypto/primitives/Montgomery.h"
#include "crypto/primitives/Random.h"

namespace corvane::crypto {

namespace {

// A sieve keeps the compile-time evaluation within every compiler's step limit.
constexpr std::array<uint16_t, 2048> MakePrimeTable() {
  constexpr uint32_t Limit = 17864;  // just above the 2048th prime, 17863
  std::array<bool, Limit> Composite{};
  std::array<uint16_t, 2048> Table{};
  size_t Count = 0;
  for (uint32_t Candidate = 2; Candidate < Limit && Count < Table.size(); ++Candidate) {
    if (Composite[Candidate]) continue;
    Table[Count++] = static_cast<uint16_t>(Candidate);
    // Starting at the square is enough, because a smaller multiple has a smaller prime factor that
    // already marked it: for 5 the first new one is 25, as 10, 15 and 20 fell to 2 and 3. The
    // largest square, 17863^2, still fits 32 bits.
    for (uint32_t Multiple = Candidate * Candidate; Multiple < Limit; Multiple += Candidate) Composite[Multiple] = true;
  }
  return Table;
}

constexpr int TrialDivisionPrimes = 512;     // 2 .. 3671
constexpr int GeneratorSievePrimes = 300;    // 3 .. 1993
constexpr int MillerRabinRounds = 8;
constexpr int PrimeBitsRounds = 5;
constexpr int PrimeBitsCandidates = 10000;

PLInt NewLInt(uint32_t Value) {
  PLInt X = std::make_unique<TLInt>();
  X->Digits[0] = Value;
  return X;
}

int Trimmed(const TLInt& X) { return mathwords::TrimmedLength(X.Digits, std::max(X.Length, 0)); }

// Value comparison that ignores untrimmed zero digits and signs.
bool SameValue(const TLInt& A, const TLInt& B) {
  return mathwords::CompareMagnitudes(A.Digits, std::max(A.Length, 0), B.Digits, std::max(B.Length, 0)) == 0;
}

bool IsOne(const TLInt& X) { return Trimmed(X) == 1 && X.Digits[0] == 1; }

void CheckOperand(const TLInt& X) {
  if (X.Length > MaxLIntDigits) throw EMathException(SNumberTooLarge);
}

// Polls the callback: false when the caller must stop quietly, raises when asked to.
bool GoOn(const TMathProgressFunc& ProgressFunc, void* Data, bool RaiseOnCancel) {
  if (!MathOperationCanceled(ProgressFunc, Data)) return true;
  if (RaiseOnCancel) throw EMathException(SMathOperationCanceled);
  return false;
}

// Odd modulus: the constant-time Montgomery power. Its squarings run over every bit of the
// exponent's digits, so that their number says nothing about the exponent; the callback is
// polled before the squarings of the bits below the top one, once each.
bool ModPowerOdd(const TLInt& Base, const TLInt& Exponent, const TLInt& Modulus, TLInt& Result,
                 const TMathProgressFunc& ProgressFunc, void* Data, bool RaiseOnCancel) {
  using namespace montgomery;
  // The context throws unless the modulus is odd and at least 2 bits long, so LIntModPower settles
  // modulus 1 and sends even ones elsewhere before coming here.
  const TMontgomeryContext Context(LimbsFromLInt(Modulus));
  const size_t K = size_t(Context.Limbs());
  TLimbs B = LimbsFromLInt(Base), E = LimbsFromLInt(Exponent), X(K), Power(K);
  Context.ToMontgomery(B, X.data());
  TPowerPoll Poll;
  if (ProgressFunc) {
    const int TopBit = LIntBitCount(Exponent) - 1;
    Poll = [&, TopBit](int Bit) { return Bit >= TopBit || GoOn(ProgressFunc, Data, RaiseOnCancel); };
  }
  // The bit count comes from Length, leading zero bits included, so exponents 3 and 65537 held in
  // one digit both run as 32 bits. On a cancel Power is not filled and Result stays as it was.
  const bool Done = Context.PowerConstantTime(X.data(), E, 32 * std::max(Exponent.Length, 1), Power.data(), Poll);
  if (Done) {
    Context.FromMontgomery(Power.data(), Power.data());
    LimbsToLInt(Power, Result);
  }
  return Done;
}

// Even modulus (no Montgomery form): square and multiply with full reductions.
bool ModPowerEven(const TLInt& Base, const TLInt& Exponent, const TLInt& Modulus, TLInt& Result,
                  const TMathProgressFunc& ProgressFunc, void* Data, bool RaiseOnCancel) {
  PLInt B = NewLInt(0);
  PLInt Acc = NewLInt(0);
  PLInt Product = NewLInt(0);
  LIntModBitwise(Base, Modulus, *B);
  LIntCopy(*Acc, *B);
  // Acc starts as Base and so already covers the top bit. For exponent 5, binary 101, bit 1
  // squares to Base^2, then bit 0 squares to Base^4 and multiplies to Base^5. The exponent must
  // not be zero, which LIntModPower handles beforehand.
  for (int Bit = LIntBitCount(Exponent) - 2; Bit >= 0; --Bit) {
    if (!GoOn(ProgressFunc, Data, RaiseOnCancel)) return false;
    LIntMul(*Acc, *Acc, *Product);
    LIntModBitwise(*Product, Modulus, *Acc);
    if (LIntTestBit(Exponent, Bit)) {
      LIntMul(*Acc, *B, *Product);
      LIntModBitwise(*Product, Modulus, *Acc);
    }
  }
  LIntCopy(Result, *Acc);
  Result.Sign = true;
  return true;
}

// Candidate search state: residues of X modulo PrimeTable[1 .. Count].
class TSieve {
public:
  TSieve(const TLInt& X, int Count) : FResidues(size_t(Count)) {
    // Index I + 1 skips the prime 2, since both generators pass odd candidates; Count can
    // therefore be at most 2047.
    for (int I = 0; I < Count; ++I) LIntModWord(X, PrimeTable[size_t(I) + 1], FResidues[size_t(I)]);
    // Table primes fit 16 bits, so only a candidate of that size can equal one; zero stands for a
    // larger X. Composite needs the value to let 7 through although its residue modulo 7 is 0.
    FSmall = LIntBitCount(X) <= 16 ? X.Digits[0] : 0;
  }

  // Divisible by a sieving prime other than itself.
  bool Composite() const {
    for (size_t I = 0; I < FResidues.size(); ++I)
      if (FResidues[I] == 0 && FSmall != PrimeTable[I + 1]) return true;
    return false;
  }

  // Stepping the residues spares a long division per prime for each new candidate. A residue is
  // below its prime and the primes start at 3, so residue + 2 is less than twice the prime and one
  // subtraction suffices: modulo 3, 2 becomes 4 and then 1.
  void AddTwo(TLInt& X) {
    LIntAddWord(X, 2, X);
    for (size_t I = 0; I < FResidues.size(); ++I) {
      FResidues[I] += 2;
      if (FResidues[I] >= PrimeTable[I + 1]) FResidues[I] -= PrimeTable[I + 1];
    }
    FSmall = FSmall != 0 && LIntBitCount(X) <= 16 ? X.Digits[0] : 0;
  }

private:
  std::vector<uint32_t> FResidues;
  uint32_t FSmall = 0;
};

// A Fermat test to the bases 3, 5, 7, 11 and 13.
bool PassesFermat(const TLInt& X, const TMathProgressFunc& ProgressFunc, void* Data) {
  PLInt XMinus1 = NewLInt(0);
  PLInt Base = NewLInt(0);
  PLInt Power = NewLInt(0);
  LIntSubWord(X, 1, *XMinus1);
  for (int I = 1; I <= 5; ++I) {
    Base->Digits[0] = PrimeTable[size_t(I)];
    // Raising on a cancel matters here: a quiet return would leave Power from the previous base,
    // and its 1 would count as a pass.
    LIntModPower(*Base, *XMinus1, X, *Power, ProgressFunc, Data, true);
    if (!IsOne(*Power)) return false;
  }
  return true;
}

}  // namespace

const char* const SInvalidPrimeSize = "Invalid prime size";

constexpr std::array<uint16_t, 2048> PrimeTable = MakePrimeTable();
static_assert(PrimeTable[0] == 2 && PrimeTable[300] == 1993 && PrimeTable[511] == 3671 && PrimeTable[2047] == 17863);

bool MathOperationCanceled(const TMathProgressFunc& ProgressFunc, void* Data) {
  return ProgressFunc && !ProgressFunc(Data);
}

// Works on copies of the magnitudes with halvings, additions and subtractions, holding U = Ca * X
// + Cb * Y and V = Cc * X + Cd * Y throughout. For A = 3 and B = 7 it ends with V = 1 and Cd = -2;
// adding 7 gives C = 5, and 5 * 3 = 15 = 1 (mod 7).
void LIntExtendedGCD(const TLInt& A, const TLInt& B, TLInt& G, TLInt& C) {
  CheckOperand(A);
  CheckOperand(B);
  if (LIntIsZero(A) || LIntIsZero(B)) throw EMathException(SDivisionByZero);
  PLInt X = NewLInt(0), Y = NewLInt(0), U = NewLInt(0), V = NewLInt(0);
  PLInt Ca = NewLInt(1), Cb = NewLInt(0), Cc = NewLInt(0), Cd = NewLInt(1);
  PLInt ModulusB = NewLInt(0);
  LIntCopy(*ModulusB, B);
  ModulusB->Length = std::max(Trimmed(B), 1);
  ModulusB->Sign = true;
  LIntCopy(*X, *ModulusB);
  LIntCopy(*Y, A);
  Y->Length = std::max(Trimmed(A), 1);
  Y->Sign = true;

  int Shift = 0;
  // Common factors of two move into Shift and return in G. Afterwards X or Y is odd, which Halve
  // needs to make its coefficients even.
  while (LIntIsEven(*X) && LIntIsEven(*Y)) {
    LIntShiftRight(*X, 1);
    LIntShiftRight(*Y, 1);
    ++Shift;
  }
  LIntCopy(*U, *X);
  LIntCopy(*V, *Y);

  // Keeps W = P * X + Q * Y while halving W.
  auto Halve = [&](TLInt& W, TLInt& P, TLInt& Q) {
    while (LIntIsEven(W)) {
      LIntShiftRight(W, 1);
      // W was even and X or Y is odd, so adding Y to P and taking X from Q makes both coefficients
      // even, while P * X + Q * Y stays unchanged.
      if (!LIntIsEven(P) || !LIntIsEven(Q)) {
        LIntAdd(P, *Y, P);
        LIntSub(Q, *X, Q);
      }
      LIntShiftRight(P, 1);
      LIntShiftRight(Q, 1);
    }
  };
  do {
    Halve(*U, *Ca, *Cb);
    Halve(*V, *Cc, *Cd);
    // Both values are odd here, so their difference is even and the next round can halve it. Equal
    // values take this branch, so U is the one that reaches zero and V is left with the gcd of X
    // and Y.
    if (!LIntGreater(*V, *U)) {
      LIntSub(*U, *V, *U);
      LIntSub(*Ca, *Cc, *Ca);
      LIntSub(*Cb, *Cd, *Cb);
    } else {
      LIntSub(*V, *U, *V);
      LIntSub(*Cc, *Ca, *Cc);
      LIntSub(*Cd, *Cb, *Cd);
    }
  } while (!LIntIsZero(*U));

  // Cd * Y = V (mod X); scaling by 2^Shift turns this into Cd * A = G (mod B). That is why a
  // negative Cd is lifted by the full B and not by the shifted X.
  LIntShiftLeftTo(*V, G, Shift);
  G.Sign = true;
  while (!Cd->Sign && !LIntIsZero(*Cd)) LIntAdd(*Cd, *ModulusB, *Cd);
  LIntCopy(C, *Cd);
  C.Sign = true;
}

void LIntMontgomeryMul(const TLInt& A, const TLInt& B, const TLInt& N, TLInt& Result, uint32_t NInv,
                       int32_t Count) {
  CheckOperand(A);
  CheckOperand(B);
  CheckOperand(N);
  if (Count >= MaxLIntDigits) throw EMathException(SNumberTooLarge);
  if (LIntIsZero(N)) throw EMathException(SDivisionByZero);
  if (Count <= 0) {
    Result.Length = 0;
    return;
  }
  // Operands as Count words each; digits above a Length count as zero.
  auto Words = [Count](const TLInt& X) {
    // The copies decouple the operands from Result, which may then be the same record as one of
    // them. Digits from Count upwards are dropped.
    std::vector<uint32_t> Out(size_t(Count), 0);
    std::copy_n(X.Digits, std::min(std::max(X.Length, 0), Count), Out.begin());
    return Out;
  };
  const std::vector<uint32_t> WA = Words(A), WB = Words(B), WN = Words(N);
  std::vector<uint32_t> Scratch(2 * size_t(Count));
  mathwords::MontgomeryMulWords<mathwords::TPortableRows<uint32_t, uint64_t>>(WA.data(), WB.data(), WN.data(), NInv,
                                                                              Count, Scratch.data(), Result.Digits);
  Result.Length = Count;
}

void LIntModPower(const TLInt& Base, const TLInt& Exponent, const TLInt& Modulus, TLInt& Result,
                  const TMathProgressFunc& ProgressFunc, void* Data, bool RaiseOnCancel) {
  CheckOperand(Base);
  CheckOperand(Exponent);
  CheckOperand(Modulus);
  if (LIntIsZero(Modulus)) throw EMathException(SDivisionByZero);
  const bool ModulusOne = IsOne(Modulus);
  if (LIntIsZero(Exponent) || ModulusOne) {  // 1 mod Modulus, or anything mod 1
    Result.Length = 1;
    Result.Digits[0] = ModulusOne ? 0 : 1;
    Result.Sign = true;
    return;
  }
  // A separate output lets Result share a record with an operand and leaves it untouched after a
  // quiet cancel.
  PLInt Out = NewLInt(0);
  const bool Done = LIntIsEven(Modulus) ? ModPowerEven(Base, Exponent, Modulus, *Out, ProgressFunc, Data, RaiseOnCancel)
                                        : ModPowerOdd(Base, Exponent, Modulus, *Out, ProgressFunc, Data, RaiseOnCancel);
  if (Done) LIntCopy(Result, *Out);
}

// Writes X - 1 as 2^S * M with M odd and looks for 1 at Base^M, or X - 1 there or among its next S
// - 1 squares. For X = 13, S is 2 and M is 3: base 2 gives 8, whose square 64 leaves 12, so the
// round passes. For X = 15, S is 1 and M is 7: base 2 gives 8, no squaring remains, and X is
// composite.
bool LIntMillerRabinRound(const TLInt& X, const TMathProgressFunc& ProgressFunc, void* Data, bool RaiseOnCancel) {
  CheckOperand(X);
  const int Digits = Trimmed(X);
  if (Digits == 0 || (Digits == 1 && X.Digits[0] < 3)) return Digits == 1 && X.Digits[0] == 2;
  if (LIntIsEven(X)) return false;

  PLInt XMinus1 = NewLInt(0), M = NewLInt(0), Base = NewLInt(0), Z = NewLInt(0), Square = NewLInt(0);
  LIntSubWord(X, 1, *XMinus1);
  int S = 0;
  while (!LIntTestBit(*XMinus1, S)) ++S;
  LIntShiftRightTo(*XMinus1, *M, S);

  if (Digits == 1) {
    const uint32_t C = RandomValue(X.Digits[0] - 1);
    Base->Digits[0] = X.Digits[0] - 1 - C;
  } else {
    // One digit fewer than X keeps the base below X without a reduction.
    LIntRandomWords(*Base, Digits - 1);
  }
  try {
    LIntModPower(*Base, *M, X, *Z, ProgressFunc, Data, true);
  } catch (const EMathException&) {
    // Any EMathException from the power is reported as a cancel. Without RaiseOnCancel it becomes
    // false, so a false result alone does not prove X composite when a callback is in use.
    if (RaiseOnCancel) throw EMathException(SMathOperationCanceled);
    return false;
  }
  if (IsOne(*Z) || SameValue(*Z, *XMinus1)) return true;
  for (int I = 1; I < S; ++I) {
    LIntMul(*Z, *Z, *Square);
    LIntMod(*Square, X, *Z);
    if (SameValue(*Z, *XMinus1)) return true;
  }
  return false;
}

bool LIntIsPrime(const TLInt& X, const TMathProgressFunc& ProgressFunc, void* Data, bool RaiseOnCancel) {
  CheckOperand(X);
  if (LIntBitCount(X) < 2) return false;  // 0 and 1
  for (int I = 0; I < TrialDivisionPrimes; ++I) {
    uint32_t R = 0;
    LIntModWord(X, PrimeTable[size_t(I)], R);
    // A table prime that divides X leaves X prime only if the two are equal: 3 passes, 9 does not.
    if (R == 0) return Trimmed(X) == 1 && X.Digits[0] == PrimeTable[size_t(I)];
  }
  try {
    for (int Round = 0; Round < MillerRabinRounds; ++Round)
      if (!LIntMillerRabinRound(X, ProgressFunc, Data, true)) return false;
  } catch (const EMathException&) {
    if (RaiseOnCancel) throw EMathException(SMathOperationCanceled);
    return false;
  }
  return true;
}

void LIntGeneratePrime(TLInt& X, int32_t Words, bool TopTwoBits, const TMathProgressFunc& ProgressFunc, void* Data,
                       bool RaiseOnCancel) {
  if (Words < 1) throw EMathException(SInvalidPrimeSize);
  if (Words >= MaxLIntDigits) throw EMathException(SNumberTooLarge);
  RandomLInt(X, 4 * Words);
  LIntSetBit(X, 0, true);
  LIntSetBit(X, 32 * Words - 1, true);
  // With both bits set X is at least 3/4 of 2^(32 * Words), so the product of two such numbers is
  // at least 9/16 of 2^(64 * Words) and has the full 64 * Words bits.
  if (TopTwoBits) LIntSetBit(X, 32 * Words - 2, true);

  // The residues are taken from X here, so its forced bits must be set before this, and later
  // changes must go through AddTwo.
  TSieve Sieve(X, GeneratorSievePrimes);
  for (;;) {
    if (!Sieve.Composite()) {
      try {
        if (PassesFermat(X, ProgressFunc, Data)) return;
      } catch (const EMathException&) {
        if (RaiseOnCancel) throw EMathException(SMathOperationCanceled);
        // X keeps the candidate whose test was cut short, so after a quiet cancel it must not be
        // taken for a prime.
        return;
      }
    }
    Sieve.AddTwo(X);
  }
}

void LIntGeneratePrimeBits(TLInt& X, int32_t Bits, bool TopTwoBits, const TMathProgressFunc& ProgressFunc,
                           void* Data, bool RaiseOnCancel) {
  CheckOperand(X);
  if (Bits < 2) throw EMathException(SInvalidPrimeSize);
  if (Bits > 32 * MaxLIntDigits) throw EMathException(SNumberTooLarge);
  for (;;) {
    RandomLInt(X, (Bits + 7) / 8);  // (Bits + 31) / 32 digits
    // For Bits = 20 the draw is 3 bytes, and the mask 0xFFFFF drops the 4 surplus bits. A multiple
    // of 32 has no surplus, and the mask would then be 0 and clear the whole top digit.
    if (Bits % 32 != 0) X.Digits[X.Length - 1] &= (1u << (Bits % 32)) - 1;
    LIntSetBit(X, 0, true);
    LIntSetBit(X, Bits - 1, true);
    if (TopTwoBits) LIntSetBit(X, Bits - 2, true);

    TSieve Sieve(X, int(PrimeTable.size()) - 1);
    // A candidate that outgrows Bits bits ends this draw.
    for (int Candidate = 0; Candidate < PrimeBitsCandidates && LIntBitCount(X) == Bits; ++Candidate) {
      if (!GoOn(ProgressFunc, Data, RaiseOnCancel)) return;
      if (!Sieve.Composite()) {
        int Passed = 0;
        try {
          while (Passed < PrimeBitsRounds && LIntMillerRabinRound(X, ProgressFunc, Data, true)) ++Passed;
        } catch (const EMathException&) {
          if (RaiseOnCancel) throw EMathException(SMathOperationCanceled);
          return;
        }
        // Fewer passes mean that a round returned false, so the search moves on to X + 2.
        if (Passed == PrimeBitsRounds) return;
      }
      Sieve.AddTwo(X);
    }
  }
}

}  // namespace corvane::crypto
