// Fixed-capacity big integers (TLInt) and their basic arithmetic: creation, comparison, signed
// addition and subtraction, word operations, shifts and bits, multiplication, division,
// remainders and hexadecimal text. Modular power, inverses and primes are in MathModular.h.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace corvane::crypto {

// Capacity of a TLInt in 32-bit digits (24,576 bits).
constexpr int32_t MaxLIntDigits = 768;

// A big integer: Length digits in use, least significant first (Digits[0] holds bits 0..31),
// and a sign (true for non-negative). Zero is Length 0, or Length 1 with a zero digit.
// Digits at and above Length carry no meaning. A new record holds +1.
struct TLInt {
  int32_t Length = 1;
  uint32_t Digits[MaxLIntDigits] = {1};
  bool Sign = true;
};

// The owning handle through which records are created, exchanged and freed.
using PLInt = std::unique_ptr<TLInt>;

// The failures of the big-number routines.
using platform::EBaseError;
CORVANE_DECLARE_EXCEPTION(EMathException, EBaseError);

extern const char* const SNumberTooLarge;         // "Number too large"
extern const char* const SDivisionByZero;         // "Division by zero"
extern const char* const SMathOperationCanceled;  // "Mathematical operation canceled"

// Creation and housekeeping.
void LIntCreate(PLInt& X);   // a new record holding +1
void LIntDestroy(PLInt& X);  // frees the record; an empty handle is ignored
void LIntCopy(TLInt& Dest, const TLInt& Source);
void LIntSetZero(TLInt& X);  // Length 1, digit 0; Sign unchanged
void LIntSwap(PLInt& A, PLInt& B);
void LIntTrim(TLInt& X);     // drops zero top digits; Length may reach 0
void LIntRandomWords(TLInt& X, int32_t Count);  // Count raw random digits, non-negative

// Tests and comparisons; Greater compares magnitudes and expects trimmed operands.
bool LIntIsZero(const TLInt& X);
bool LIntIsEven(const TLInt& X);
bool LIntGreater(const TLInt& A, const TLInt& B);
bool LIntEqual(const TLInt& A, const TLInt& B);
int32_t LIntBitCount(const TLInt& X);
int32_t LIntGetBit(const TLInt& X, int32_t N);      // bit N - 1, N counting from 1
bool LIntTestBit(const TLInt& X, int32_t Bit);      // bit Bit, counting from 0

// Signed addition and subtraction; Result may be A or B.
void LIntAdd(const TLInt& A, const TLInt& B, TLInt& Result);
void LIntSub(const TLInt& A, const TLInt& B, TLInt& Result);
void LIntIncrement(TLInt& X);
void LIntDecrement(TLInt& X);

// Word operations on magnitudes; the result's Sign is left as it was.
void LIntAddWord(const TLInt& Source, uint32_t W, TLInt& Dest);
void LIntSubWord(const TLInt& Source, uint32_t W, TLInt& Dest);  // expects Source >= W
void LIntMulWord(const TLInt& A, uint32_t W, TLInt& Result);

// Multiplication with the sign rule; division and remainders of non-negative operands.
void LIntMul(const TLInt& A, const TLInt& B, TLInt& Result);
// Quotient gets (bits(A) - bits(B)) div 32 + 1 digits, untrimmed, and keeps its Sign.
void LIntDivMod(const TLInt& A, const TLInt& B, TLInt& Quotient, TLInt& Remainder);
void LIntDivModWord(const TLInt& A, uint32_t W, TLInt& Quotient, TLInt& Remainder);
void LIntModWord(const TLInt& A, uint32_t W, uint32_t& R);
void LIntMod(const TLInt& A, const TLInt& B, TLInt& Result);
void LIntModBitwise(const TLInt& A, const TLInt& B, TLInt& Result);

// Shifts and bits of magnitudes.
void LIntShiftLeft1(TLInt& X);
void LIntShiftRight1(TLInt& X);
void LIntShiftLeft(TLInt& X, int32_t Bits);
void LIntShiftRight(TLInt& X, int32_t Bits);
void LIntShiftLeftWords(TLInt& X, int32_t Count);
void LIntShiftLeftTo(const TLInt& Source, TLInt& Dest, int32_t Bits);
void LIntShiftRightTo(const TLInt& Source, TLInt& Dest, int32_t Bits);
// Raises Length to Bit div 32 + 1 when shorter; the digits brought into use are cleared.
void LIntSetBit(TLInt& X, int32_t Bit, bool Value);

// Hexadecimal text: groups of 8 characters from the right, an optional leading "-";
// LIntToHex writes every used digit as 8 upper-case characters.
void LIntFromHex(TLInt& X, std::string_view Text);
std::string LIntToHex(const TLInt& X);

}  // namespace corvane::crypto
