// Number theory over TLInt records: extended binary GCD, Montgomery multiplication, modular
// power, primality tests and prime generation, with a progress callback that can cancel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "crypto/primitives/Math.h"

namespace corvane::crypto {

// Returns true to go on, false to cancel; an empty callback never cancels.
using TMathProgressFunc = std::function<bool(void* Data)>;

// Raised by the prime generators for a size with no primes (below 2 bits).
extern const char* const SInvalidPrimeSize;  // "Invalid prime size"

// The first 2048 primes, 2 .. 17863.
extern const std::array<uint16_t, 2048> PrimeTable;

bool MathOperationCanceled(const TMathProgressFunc& ProgressFunc, void* Data);

// G := gcd(A, B); C := a non-negative coefficient with C * A = G (mod B). C is not reduced
// below B; when G = 1 it is an inverse of A modulo B.
void LIntExtendedGCD(const TLInt& A, const TLInt& B, TLInt& G, TLInt& C);

// Result := A * B * 2^(-32 * Count) mod N, with Length Count. NInv is -N^(-1) mod 2^32;
// A and B are below N (their digits above Length count as zero).
void LIntMontgomeryMul(const TLInt& A, const TLInt& B, const TLInt& N, TLInt& Result, uint32_t NInv,
                       int32_t Count);

// Result := Base^Exponent mod Modulus, trimmed. A cancel without RaiseOnCancel leaves Result
// as it was.
void LIntModPower(const TLInt& Base, const TLInt& Exponent, const TLInt& Modulus, TLInt& Result,
                  const TMathProgressFunc& ProgressFunc = {}, void* Data = nullptr, bool RaiseOnCancel = false);

// One Miller-Rabin round with a random base: false when the base proves X composite.
bool LIntMillerRabinRound(const TLInt& X, const TMathProgressFunc& ProgressFunc = {}, void* Data = nullptr,
                          bool RaiseOnCancel = false);

// Trial division by the primes up to 3671, then 8 Miller-Rabin rounds.
bool LIntIsPrime(const TLInt& X, const TMathProgressFunc& ProgressFunc = {}, void* Data = nullptr,
                 bool RaiseOnCancel = false);

// X := a probable prime of exactly 32 * Words bits (bit 30 of the top digit also set when
// TopTwoBits).
void LIntGeneratePrime(TLInt& X, int32_t Words, bool TopTwoBits, const TMathProgressFunc& ProgressFunc = {},
                       void* Data = nullptr, bool RaiseOnCancel = false);

// X := a probable prime of exactly Bits bits (bit Bits - 2 also set when TopTwoBits).
void LIntGeneratePrimeBits(TLInt& X, int32_t Bits, bool TopTwoBits, const TMathProgressFunc& ProgressFunc = {},
                           void* Data = nullptr, bool RaiseOnCancel = false);

}  // namespace corvane::crypto
