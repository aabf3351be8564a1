// Basic big-number arithmetic on TLInt records. Every routine works on local word arrays and
// copies into its result last, so a result record may also be an operand.
#include "crypto/primitives/Math.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "crypto/primitives/MathWords.h"
#include "crypto/primitives/Random.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {

// Implements the arithmetic on TLInt magnitudes with schoolbook word loops, carrying through
// 64-bit intermediates, and treats the sign as a separate flag. Most operations check the operand
// lengths, build the result digits in a stack array and hand them to Store, which checks the
// capacity and sets Length but leaves Sign to the caller. Signed addition and subtraction meet in
// AddSigned, the shifts in two word-shifting helpers, and the multi-word divisions in DivideLInt.
// Results differ in how far they are trimmed, which matters to LIntGreater and LIntEqual because
// they compare Length first.
const char* const SNumberTooLarge = "Number too large";
const char* const SDivisionByZero = "Division by zero";
const char* const SMathOperationCanceled = "Mathematical operation canceled";

namespace {

using mathwords::CompareMagnitudes;

// Room for a full-capacity number and one carry digit.
using TWideDigits = uint32_t[MaxLIntDigits + 2];

// Guards the reads of Digits, since a larger Length would run past the array. A negative Length
// passes, and Used then treats it as empty.
void CheckLength(const TLInt& X) {
  if (X.Length > MaxLIntDigits) throw EMathException(SNumberTooLarge);
}

// Digits in use; a negative Length counts as none.
int Used(const TLInt& X) { return std::max(X.Length, 0); }

void Store(TLInt& X, const uint32_t* Digits, int Count) {
  // Throws before touching X, so a result that does not fit leaves the target record as it was.
  if (Count > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  std::copy(Digits, Digits + Count, X.Digits);
  X.Length = Count;
}

// Keeps one digit even for zero, so Digits[0] must have been written although Count may be 0.
int TrimToOne(const uint32_t* Digits, int Count) {
  return std::max(mathwords::TrimmedLength(Digits, Count), 1);
}

int CompareLInt(const TLInt& A, const TLInt& B) {
  return CompareMagnitudes(A.Digits, Used(A), B.Digits, Used(B));
}

// Result := (-1)^ANegative |A| + (-1)^BNegative |B|. Sums keep the longer operand's Length
// (plus a carry digit) and are negative only when both terms are; differences are trimmed
// and an exact zero is non-negative.
void AddSigned(const TLInt& A, bool ANegative, const TLInt& B, bool BNegative, TLInt& Result) {
  CheckLength(A);
  CheckLength(B);
  TWideDigits Out;
  if (ANegative == BNegative) {
    // With equal lengths A counts as the long one. Missing digits of the shorter operand are read
    // as 0 in the loop.
    const TLInt& Long = Used(A) >= Used(B) ? A : B;
    const TLInt& Short = Used(A) >= Used(B) ? B : A;
    int N = Used(Long);
    uint64_t Carry = 0;
    for (int I = 0; I < N; ++I) {
      const uint64_t S = uint64_t(Long.Digits[I]) + (I < Used(Short) ? Short.Digits[I] : 0) + Carry;
      Out[I] = static_cast<uint32_t>(S);
      Carry = S >> 32;
    }
    // The carry out of two 32-bit digits and a carry is at most 1. At full capacity N becomes 769
    // here, which still fits Out, and Store then throws.
    if (Carry) Out[N++] = 1;
    Store(Result, Out, N);
    Result.Sign = !ANegative;
    return;
  }
  const int Order = CompareLInt(A, B);
  const TLInt& Big = Order >= 0 ? A : B;
  const TLInt& Small = Order >= 0 ? B : A;
  // The sign follows the larger magnitude: for 3 + (-5) B is larger and negative, so the result is
  // -2. Equal magnitudes give +0.
  const bool Negative = Order > 0 ? ANegative : (Order < 0 ? BNegative : false);
  const int N = Used(Big);
  uint32_t Borrow = 0;
  for (int I = 0; I < N; ++I) {
    // Sub needs 64 bits, because 0xFFFFFFFF plus a borrow is 2^32. For a zero digit in Big that
    // stores 0 and borrows again.
    const uint64_t Sub = uint64_t(I < Used(Small) ? Small.Digits[I] : 0) + Borrow;
    Borrow = Big.Digits[I] < Sub;
    Out[I] = static_cast<uint32_t>(Big.Digits[I] - Sub);
  }
  // When both operands have no digits the loop writes nothing, yet TrimToOne will still return 1.
  if (N == 0) Out[0] = 0;
  Store(Result, Out, TrimToOne(Out, N));
  Result.Sign = !Negative;
}

// Out := Digits << Bits over Count + Bits div 32 + 1 words (the top word may be zero).
int ShiftWordsLeft(const uint32_t* Digits, int Count, int Bits, uint32_t* Out) {
  const int Words = Bits / 32;
  const int S = Bits % 32;
  std::fill(Out, Out + Words, 0u);
  uint32_t Spill = 0;
  for (int I = 0; I < Count; ++I) {
    Out[I + Words] = (Digits[I] << S) | Spill;
    // A shift by 32 is undefined for a 32-bit word, hence the case S = 0. Shifting the single
    // digit 0xF0000001 left by 36 gives the words 0, 0x10 and 0xF.
    Spill = S ? Digits[I] >> (32 - S) : 0;
  }
  Out[Count + Words] = Spill;
  return Count + Words + 1;
}

// Out := Digits >> Bits over Count - Bits div 32 words; needs Bits div 32 < Count.
int ShiftWordsRight(const uint32_t* Digits, int Count, int Bits, uint32_t* Out) {
  const int Words = Bits / 32;
  const int S = Bits % 32;
  const int N = Count - Words;
  for (int I = 0; I < N; ++I) {
    // The top word has no higher neighbour to take bits from, and S = 0 must avoid the undefined
    // shift by 32.
    const uint32_t High = (S && I + Words + 1 < Count) ? Digits[I + Words + 1] << (32 - S) : 0;
    Out[I] = (Digits[I + Words] >> S) | High;
  }
  return N;
}

// Quotient and remainder digits of magnitudes with A >= B > 0; lengths returned trimmed.
void DivideLInt(const TLInt& A, const TLInt& B, uint32_t* Quotient, int& QLength, uint32_t* Remainder,
                int& RLength) {
  const int LA = mathwords::TrimmedLength(A.Digits, Used(A));
  const int LB = mathwords::TrimmedLength(B.Digits, Used(B));
  mathwords::DivideWords(A.Digits, LA, B.Digits, LB, Quotient, Remainder);
  // Dividing LA words by LB words gives at most LA - LB + 1 quotient words; A >= B keeps that
  // count positive.
  QLength = TrimToOne(Quotient, LA - LB + 1);
  RLength = TrimToOne(Remainder, LB);
}

// Result := A mod B as a trimmed magnitude, or a copy of A's digits and Length when A < B
// (then true is returned); the Sign is left to the caller.
bool ReduceInto(const TLInt& A, const TLInt& B, TLInt& Result) {
  CheckLength(A);
  CheckLength(B);
  if (LIntIsZero(B)) throw EMathException(SDivisionByZero);
  TWideDigits R;
  int RLength = Used(A);
  const bool Below = CompareLInt(A, B) < 0;
  if (Below) {
    // When A < B the remainder is A itself, and its digits are copied untrimmed.
    std::copy(A.Digits, A.Digits + RLength, R);
  } else {
    TWideDigits Q;
    int QLength = 0;
    DivideLInt(A, B, Q, QLength, R, RLength);
  }
  Store(Result, R, RLength);
  return Below;
}

}  // namespace

void LIntCreate(PLInt& X) { X = std::make_unique<TLInt>(); }

void LIntDestroy(PLInt& X) { X.reset(); }

void LIntCopy(TLInt& Dest, const TLInt& Source) {
  CheckLength(Source);
  if (&Dest == &Source) return;
  // Only the digits in use are copied; whatever Dest holds above its new Length has no meaning.
  std::copy(Source.Digits, Source.Digits + Used(Source), Dest.Digits);
  Dest.Length = Source.Length;
  Dest.Sign = Source.Sign;
}

void LIntSetZero(TLInt& X) {
  X.Length = 1;
  X.Digits[0] = 0;
}

// Exchanges ownership and moves no digits, so a reference to a record stays valid but now belongs
// to the other handle.
void LIntSwap(PLInt& A, PLInt& B) { A.swap(B); }

void LIntTrim(TLInt& X) {
  CheckLength(X);
  X.Length = mathwords::TrimmedLength(X.Digits, Used(X));
}

void LIntRandomWords(TLInt& X, int32_t Count) {
  if (Count > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  Count = std::max(Count, 0);
  // The top digit may come out as 0, so the number can have fewer than 32 * Count bits.
  for (int I = 0; I < Count; ++I) X.Digits[I] = RandomValue(0);
  X.Length = Count;
  X.Sign = true;
}

bool LIntIsZero(const TLInt& X) {
  CheckLength(X);
  return mathwords::TrimmedLength(X.Digits, Used(X)) == 0;
}

bool LIntIsEven(const TLInt& X) { return Used(X) == 0 || (X.Digits[0] & 1) == 0; }

bool LIntGreater(const TLInt& A, const TLInt& B) {
  CheckLength(A);
  CheckLength(B);
  // Length decides before any digit is read, so 5 stored with a zero second digit counts as
  // greater than 7 stored in one digit.
  if (Used(A) != Used(B)) return Used(A) > Used(B);
  return mathwords::CompareWords(A.Digits, B.Digits, Used(A)) > 0;
}

bool LIntEqual(const TLInt& A, const TLInt& B) {
  CheckLength(A);
  CheckLength(B);
  // The lengths must agree as well as the digits, so the same value with an extra zero top digit
  // compares as unequal. A difference in sign is ignored only for zero.
  if (Used(A) != Used(B) || mathwords::CompareWords(A.Digits, B.Digits, Used(A)) != 0) return false;
  return A.Sign == B.Sign || LIntIsZero(A);
}

int32_t LIntBitCount(const TLInt& X) {
  CheckLength(X);
  const int N = mathwords::TrimmedLength(X.Digits, Used(X));
  if (N == 0) return 0;
  // The digits {0, 1} stand for 2^32: one full lower digit gives 32, and the top digit adds 32 -
  // 31 = 1, in total 33.
  return 32 * (N - 1) + (32 - std::countl_zero(X.Digits[N - 1]));
}

int32_t LIntGetBit(const TLInt& X, int32_t N) { return LIntTestBit(X, N - 1) ? 1 : 0; }

bool LIntTestBit(const TLInt& X, int32_t Bit) {
  // Bits above the digits in use read as 0, so the caller needs no range check.
  if (Bit < 0 || Bit / 32 >= Used(X)) return false;
  return (X.Digits[Bit / 32] >> (Bit % 32)) & 1;
}

void LIntAdd(const TLInt& A, const TLInt& B, TLInt& Result) { AddSigned(A, !A.Sign, B, !B.Sign, Result); }

// Subtraction is addition with B's sign flipped: B.Sign is true for non-negative and is passed as
// the negative flag.
void LIntSub(const TLInt& A, const TLInt& B, TLInt& Result) { AddSigned(A, !A.Sign, B, B.Sign, Result); }

// Relies on a default TLInt holding +1; changing that default would change what this and
// LIntDecrement do. The addition is signed, so -1 becomes 0.
void LIntIncrement(TLInt& X) { LIntAdd(X, TLInt{}, X); }

void LIntDecrement(TLInt& X) { LIntSub(X, TLInt{}, X); }

void LIntAddWord(const TLInt& Source, uint32_t W, TLInt& Dest) {
  CheckLength(Source);
  TWideDigits Out;
  int N = Used(Source);
  // W enters as the carry into digit 0, and from the next digit on the carry is 0 or 1. With no
  // digits in Source, a nonzero W becomes the only digit.
  uint64_t Carry = W;
  for (int I = 0; I < N; ++I) {
    const uint64_t S = Source.Digits[I] + Carry;
    Out[I] = static_cast<uint32_t>(S);
    Carry = S >> 32;
  }
  if (Carry) Out[N++] = static_cast<uint32_t>(Carry);
  Store(Dest, Out, N);
}

void LIntSubWord(const TLInt& Source, uint32_t W, TLInt& Dest) {
  CheckLength(Source);
  TWideDigits Out;
  int N = Used(Source);
  // W is the borrow at digit 0, and later borrows are 0 or 1. Taking 1 from {0, 1} gives
  // {0xFFFFFFFF, 0}.
  uint64_t Borrow = W;
  for (int I = 0; I < N; ++I) {
    Out[I] = static_cast<uint32_t>(Source.Digits[I] - Borrow);
    Borrow = Source.Digits[I] < Borrow;
  }
  // Subtracting one word from a trimmed number can empty only its top digit, so one check is
  // enough; a single zero digit stays.
  if (N > 1 && Out[N - 1] == 0) --N;
  Store(Dest, Out, N);
}

void LIntMulWord(const TLInt& A, uint32_t W, TLInt& Result) {
  CheckLength(A);
  TWideDigits Out;
  int N = Used(A);
  uint64_t Carry = 0;
  for (int I = 0; I < N; ++I) {
    // The largest product plus the largest carry still fits in 64 bits, so no carry is lost.
    const uint64_t P = uint64_t(A.Digits[I]) * W + Carry;
    Out[I] = static_cast<uint32_t>(P);
    Carry = P >> 32;
  }
  Out[N++] = static_cast<uint32_t>(Carry);
  Store(Result, Out, TrimToOne(Out, N));
}

void LIntMul(const TLInt& A, const TLInt& B, TLInt& Result) {
  CheckLength(A);
  CheckLength(B);
  const int LA = mathwords::TrimmedLength(A.Digits, Used(A));
  const int LB = mathwords::TrimmedLength(B.Digits, Used(B));
  // Two numbers of LA and LB digits give LA + LB or LA + LB - 1 digits. One digit over capacity is
  // therefore let through here, and Store decides after trimming.
  if (LA + LB > MaxLIntDigits + 1) throw EMathException(SNumberTooLarge);
  uint32_t Out[2 * MaxLIntDigits + 2] = {};
  for (int I = 0; I < LB; ++I) {
    uint64_t Carry = 0;
    const uint64_t Bi = B.Digits[I];
    for (int J = 0; J < LA; ++J) {
      // Product, earlier partial sum and carry add up to at most 2^64 - 1, so P cannot overflow.
      const uint64_t P = Bi * A.Digits[J] + Out[I + J] + Carry;
      Out[I + J] = static_cast<uint32_t>(P);
      Carry = P >> 32;
    }
    Out[I + LA] = static_cast<uint32_t>(Carry);
  }
  // A zero factor makes the product non-negative, whatever the operand signs are.
  const bool Negative = LA != 0 && LB != 0 && A.Sign != B.Sign;
  Store(Result, Out, TrimToOne(Out, LA + LB));
  Result.Sign = !Negative;
}

void LIntDivMod(const TLInt& A, const TLInt& B, TLInt& Quotient, TLInt& Remainder) {
  CheckLength(A);
  CheckLength(B);
  if (LIntIsZero(B)) throw EMathException(SDivisionByZero);
  // The difference in bit lengths bounds the quotient's size. For 2^33 divided by 3 it is 34 - 2 =
  // 32, giving 2 digits, though the quotient 2863311530 fills only the lower one.
  const int QDigits = std::max(LIntBitCount(A) - LIntBitCount(B), 0) / 32 + 1;
  // Has to start as zeros: when A < B no division runs, and the first word is stored as the
  // quotient 0.
  TWideDigits Q = {};
  TWideDigits R;
  int RLength = Used(A);
  const bool Below = CompareLInt(A, B) < 0;
  if (Below) {
    std::copy(A.Digits, A.Digits + RLength, R);
  } else {
    int QLength = 0;
    DivideLInt(A, B, Q, QLength, R, RLength);
  }
  const bool ASign = A.Sign;
  Store(Quotient, Q, QDigits);
  Store(Remainder, R, RLength);
  // A dividend below the divisor comes back unchanged, sign included; a remainder that was really
  // divided out is marked non-negative.
  Remainder.Sign = Below ? ASign : true;
}

void LIntDivModWord(const TLInt& A, uint32_t W, TLInt& Quotient, TLInt& Remainder) {
  CheckLength(A);
  if (W == 0) throw EMathException(SDivisionByZero);
  TWideDigits Q;
  uint64_t R = 0;
  const int N = Used(A);
  for (int I = N - 1; I >= 0; --I) {
    // R is below W, so Cur / W fits in 32 bits. For 2^32 divided by 10 the top step leaves 1, then
    // the lower step gives 429496729 with remainder 6.
    const uint64_t Cur = (R << 32) | A.Digits[I];
    Q[I] = static_cast<uint32_t>(Cur / W);
    R = Cur % W;
  }
  // The quotient is trimmed fully, so it has Length 0 when A is below W, whereas the remainder
  // below takes one digit even for 0.
  Store(Quotient, Q, mathwords::TrimmedLength(Q, N));
  Remainder.Digits[0] = static_cast<uint32_t>(R);
  Remainder.Length = 1;
}

void LIntModWord(const TLInt& A, uint32_t W, uint32_t& R) {
  CheckLength(A);
  if (W == 0) throw EMathException(SDivisionByZero);
  uint64_t Rest = 0;
  for (int I = Used(A) - 1; I >= 0; --I) Rest = ((Rest << 32) | A.Digits[I]) % W;
  R = static_cast<uint32_t>(Rest);
}

void LIntMod(const TLInt& A, const TLInt& B, TLInt& Result) {
  // Read first because Result may be the same record as A. As in LIntDivMod, A's sign survives
  // only when A is below B.
  const bool ASign = A.Sign;
  Result.Sign = ReduceInto(A, B, Result) ? ASign : true;
}

void LIntModBitwise(const TLInt& A, const TLInt& B, TLInt& Result) {
  // Uses the same word division as LIntMod, but leaves Result's Sign alone and trims even an
  // operand that was already below B, keeping at least one digit.
  ReduceInto(A, B, Result);
  if (Result.Length == 0) LIntSetZero(Result);
  else Result.Length = TrimToOne(Result.Digits, Result.Length);
}

void LIntShiftLeft1(TLInt& X) {
  if (X.Length >= MaxLIntDigits) throw EMathException(SNumberTooLarge);
  const int N = Used(X);
  TWideDigits Out;
  ShiftWordsLeft(X.Digits, N, 1, Out);
  // Out[N] holds the bit pushed out of the top digit, and Length grows only when that bit is 1.
  Store(X, Out, Out[N] ? N + 1 : N);
}

void LIntShiftRight1(TLInt& X) {
  if (X.Length >= MaxLIntDigits) throw EMathException(SNumberTooLarge);
  const int N = Used(X);
  if (N == 0) return;
  TWideDigits Out;
  ShiftWordsRight(X.Digits, N, 1, Out);
  // Shifting by one bit can empty at most the top digit of a trimmed number; a single digit is
  // kept even when it turns 0.
  Store(X, Out, (N > 1 && Out[N - 1] == 0) ? N - 1 : N);
}

void LIntShiftLeft(TLInt& X, int32_t Bits) {
  if (Bits <= 0) return;
  // Reserves a digit for the spill word, so a shift that would just fill the capacity is refused
  // even if that word would be 0.
  if (Bits / 32 + X.Length >= MaxLIntDigits) throw EMathException(SNumberTooLarge);
  TWideDigits Out;
  const int N = ShiftWordsLeft(X.Digits, Used(X), Bits, Out);
  Store(X, Out, Out[N - 1] ? N : N - 1);
}

void LIntShiftRight(TLInt& X, int32_t Bits) {
  if (Bits <= 0) return;
  CheckLength(X);
  // Every digit is shifted out. This also keeps the precondition of ShiftWordsRight, which needs
  // fewer whole words than digits.
  if (Bits / 32 >= Used(X)) {
    LIntSetZero(X);
    return;
  }
  TWideDigits Out;
  const int N = ShiftWordsRight(X.Digits, Used(X), Bits, Out);
  Store(X, Out, TrimToOne(Out, N));
}

void LIntShiftLeftWords(TLInt& X, int32_t Count) {
  if (Count <= 0) return;
  if (Count + X.Length > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  const int N = Used(X);
  // Source and target overlap in the same array, so the copy runs from the top digit down; the
  // vacated low digits are cleared afterwards.
  std::copy_backward(X.Digits, X.Digits + N, X.Digits + N + Count);
  std::fill(X.Digits, X.Digits + Count, 0u);
  X.Length = N + Count;
}

void LIntShiftLeftTo(const TLInt& Source, TLInt& Dest, int32_t Bits) {
  Bits = std::max(Bits, 0);
  if (Bits / 32 + Source.Length + 1 > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  TWideDigits Out;
  const int N = ShiftWordsLeft(Source.Digits, Used(Source), Bits, Out);
  // Unlike LIntShiftLeft, this trims all zero top digits, and a shift of 0 still stores a trimmed
  // copy. Dest's Sign is not set.
  Store(Dest, Out, TrimToOne(Out, N));
}

void LIntShiftRightTo(const TLInt& Source, TLInt& Dest, int32_t Bits) {
  if (Source.Length >= MaxLIntDigits) throw EMathException(SNumberTooLarge);
  Bits = std::max(Bits, 0);
  if (Bits / 32 >= Used(Source)) {
    // Zero is written here as Length 0, whereas LIntShiftRight leaves Length 1 with a zero digit.
    Dest.Length = 0;
    return;
  }
  TWideDigits Out;
  const int N = ShiftWordsRight(Source.Digits, Used(Source), Bits, Out);
  Store(Dest, Out, TrimToOne(Out, N));
}

void LIntSetBit(TLInt& X, int32_t Bit, bool Value) {
  if (Bit < 0) return;
  if (Bit / 32 >= MaxLIntDigits) throw EMathException(SNumberTooLarge);
  CheckLength(X);
  const int Index = Bit / 32;
  // Digits above Length may hold old data and must be cleared first. Bit 70 of a one-digit number
  // clears digits 1 and 2, sets Length to 3 and uses mask 1 << 6. Clearing a bit extends the
  // number in the same way.
  if (Used(X) <= Index) {
    std::fill(X.Digits + Used(X), X.Digits + Index + 1, 0u);
    X.Length = Index + 1;
  }
  const uint32_t Mask = 1u << (Bit % 32);
  X.Digits[Index] = Value ? (X.Digits[Index] | Mask) : (X.Digits[Index] & ~Mask);
}

void LIntFromHex(TLInt& X, std::string_view Text) {
  if (Text.empty()) {
    LIntSetZero(X);
    X.Sign = true;
    return;
  }
  const bool Negative = Text.front() == '-';
  if (Negative) Text.remove_prefix(1);
  const size_t Groups = (Text.size() + 7) / 8;
  if (Groups > size_t(MaxLIntDigits)) throw EMathException(SNumberTooLarge);
  TWideDigits Out;
  for (size_t G = 0; G < Groups; ++G) {
    // Groups are cut from the right, so only the last may be short: "123456789" gives 0x23456789
    // as digit 0 and 0x1 as digit 1.
    const size_t End = Text.size() - 8 * G;
    const size_t Begin = End >= 8 ? End - 8 : 0;
    uint32_t Digit = 0;
    for (size_t I = Begin; I < End; ++I) {
      const char C = Text[I];
      uint32_t V;
      if (C >= '0' && C <= '9') V = uint32_t(C - '0');
      else if (C >= 'a' && C <= 'f') V = uint32_t(C - 'a' + 10);
      else if (C >= 'A' && C <= 'F') V = uint32_t(C - 'A' + 10);
      else throw platform::EConvertError(platform::FormatText("Invalid hexadecimal number '%.*s'",
                                                              int(Text.size()), Text.data()));
      Digit = (Digit << 4) | V;
    }
    Out[G] = Digit;
  }
  Store(X, Out, static_cast<int>(Groups));
  X.Sign = !Negative;
}

std::string LIntToHex(const TLInt& X) {
  CheckLength(X);
  // Length 0 gives empty text, which LIntFromHex reads back as zero. A digit of 255 is written as
  // 000000FF, so the text shows how many digits are in use.
  if (X.Length <= 0) return {};
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Text = X.Sign ? "" : "-";
  for (int I = X.Length - 1; I >= 0; --I)
    for (int Shift = 28; Shift >= 0; Shift -= 4) Text += Hex[(X.Digits[I] >> Shift) & 0xF];
  return Text;
}

}  // namespace corvane::crypto
