// Arithmetic modulo an odd number in Montgomery form over 64-bit limbs (least significant
// first). A context holds the modulus N, -N^(-1) mod 2^64, R mod N and R^2 mod N for
// R = 2^(64 K); it is made once per modulus and then only read, so threads may share it.
// Everything on values runs in time that depends on the sizes only, except the powers named
// variable-time, which are for public exponents.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "crypto/primitives/Math.h"
#include "crypto/primitives/MontgomeryKernel.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto::montgomery {

// Limbs often hold secrets (exponents, primes, nonces, blinding values): their memory is
// wiped whenever it is freed, also when a vector grows or a temporary goes.
using TLimbs = std::vector<TLimb, platform::TWipingAllocator<TLimb>>;

// Asked before the squaring that brings in exponent bit Bit; false stops the power.
using TPowerPoll = std::function<bool(int Bit)>;

// A modulus the contexts take: odd and above 1, at most MaxLimbs limbs (zero limbs on top
// are allowed here and dropped by the caller).
bool IsMontgomeryModulus(std::span<const TLimb> X);
// N - 2, the exponent that gives inverses modulo a prime N (Fermat); N odd and above 2.
TLimbs FermatExponent(std::span<const TLimb> N);

class TMontgomeryContext {
public:
  // Modulus: odd, above 1, its top limb non-zero, at most MaxLimbs limbs.
  explicit TMontgomeryContext(std::span<const TLimb> Modulus);
  TMontgomeryContext(const TMontgomeryContext&) = delete;
  TMontgomeryContext& operator=(const TMontgomeryContext&) = delete;

  int Limbs() const noexcept { return FK; }
  std::span<const TLimb> Modulus() const noexcept { return FN; }
  int ModulusBits() const noexcept { return FBits; }
  // R mod N: 1 in Montgomery form.
  const TLimb* One() const noexcept { return FOne.data(); }

  // Out := A * B / R mod N, A^2 / R mod N (operands below N; Out may be one of them).
  void Mul(const TLimb* A, const TLimb* B, TLimb* Out) const;
  void Square(const TLimb* A, TLimb* Out) const;
  // Out := A + B mod N, A - B mod N for A, B below N.
  void AddMod(const TLimb* A, const TLimb* B, TLimb* Out) const;
  void SubMod(const TLimb* A, const TLimb* B, TLimb* Out) const;

  // Out := X * R mod N for X of any number of limbs (Montgomery form of X mod N).
  void ToMontgomery(std::span<const TLimb> X, TLimb* Out) const;
  // Out := X / R mod N: the plain value of a Montgomery form.
  void FromMontgomery(const TLimb* X, TLimb* Out) const;

  // Out := Base^Exponent, Montgomery forms in and out, for a secret exponent: all
  // ExponentBits bits (a public bound on its length) are worked through in fixed windows, and
  // every table entry is read for each lookup, so that neither the branches nor the memory
  // addresses depend on the exponent. Poll, when given, is asked before each squaring; a false
  // answer stops the power with a false result and Out unwritten.
  bool PowerConstantTime(const TLimb* Base, std::span<const TLimb> Exponent, int ExponentBits, TLimb* Out,
                         const TPowerPoll& Poll = {}) const;
  // The same for a public exponent: sliding windows over its significant bits.
  void PowerVariableTime(const TLimb* Base, std::span<const TLimb> Exponent, TLimb* Out) const;
  // Out := A^EA * B^EB for public exponents, the squarings shared (Shamir's trick).
  void DualPowerVariableTime(const TLimb* A, std::span<const TLimb> EA, const TLimb* B, std::span<const TLimb> EB,
                             TLimb* Out) const;

private:
  // Out := 2 X mod N.
  void DoubleMod(const TLimb* X, TLimb* Out) const;

  int FK;
  int FBits;
  TLimbs FN;
  TLimb FNInv;
  TLimbs FOne;  // R mod N
  TLimbs FRR;   // R^2 mod N
};

// The context of a public modulus (an RSA n, a DSA p or q) from a small process-wide cache,
// so that repeated operations with one key skip the set-up. Never for secret moduli.
std::shared_ptr<const TMontgomeryContext> PublicContext(std::span<const TLimb> Modulus);

// Conversions. Limbs read from a value are trimmed (no zero limbs on top) unless a count is
// given; a count must hold the value.
TLimbs LimbsFromBytes(std::span<const uint8_t> BigEndian);
TLimbs LimbsFromBytes(std::span<const uint8_t> BigEndian, int Count);
// Exactly Out.size() bytes, big-endian; limbs beyond them must be zero.
void LimbsToBytes(std::span<const TLimb> X, std::span<uint8_t> Out);
TLimbs LimbsFromLInt(const TLInt& X);
// X as a trimmed TLInt of at least one digit, non-negative.
void LimbsToLInt(std::span<const TLimb> X, TLInt& Out);
// The number of significant bits.
int BitLength(std::span<const TLimb> X);
// -1, 0 or 1 for A < B, A = B, A > B (variable time: for public values).
int Compare(std::span<const TLimb> A, std::span<const TLimb> B);
// Out := A * B + C, the plain product, in time that depends on the sizes only; Out has
// A.size() + B.size() limbs and C at most as many.
void MultiplyAdd(std::span<const TLimb> A, std::span<const TLimb> B, std::span<const TLimb> C, std::span<TLimb> Out);

// The constant-time table lookup of the modular power, for the CPU self-check: Out := entry
// Index of Table (Entries entries of K limbs, at most 64 entries), reading every entry. The
// AVX2 form only when cpu::AVX2 is enabled.
void GatherEntry(const TLimb* Table, int Entries, int K, TLimb Index, TLimb* Out);
void GatherEntryAVX2(const TLimb* Table, int Entries, int K, TLimb Index, TLimb* Out);

}  // namespace corvane::crypto::montgomery
