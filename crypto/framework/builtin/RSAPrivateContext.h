// One RSA private key prepared for repeated use: the Montgomery contexts of n, p and q, the
// exponents as limbs, and a blinding pair that each operation advances by squaring instead of
// computing a new inverse. The private powers run in constant time. Prepared keys are kept
// in a small process-wide cache, so that a server signing with its host key again and again
// pays for the set-up once.
#pragma once

#include <memory>
#include <mutex>
#include <span>

#include "crypto/framework/builtin/RSA.h"
#include "crypto/primitives/Montgomery.h"

namespace corvane::crypto::rsa {

class TRSAPrivateContext {
public:
  // Key holds n and d, and for the CRT p, q, dP, dQ and qInv; e, when present, turns on
  // blinding and the check of each result.
  explicit TRSAPrivateContext(const TRSAPrivateKey& Key);
  TRSAPrivateContext(const TRSAPrivateContext&) = delete;
  TRSAPrivateContext& operator=(const TRSAPrivateContext&) = delete;

  // Output := Input^d mod n as exactly Output.size() bytes; false when the input is not below
  // n, the key cannot be used, or the result does not survive the check with e.
  bool Power(std::span<const uint8_t> Input, std::span<uint8_t> Output);

private:
  using TLimbs = montgomery::TLimbs;

  // X^(exponent) mod n through the CRT halves (the exponents reduced modulo p - 1, q - 1).
  void CRTPower(const TLimbs& X, const TLimbs& ExponentP, const TLimbs& ExponentQ, TLimbs& Out) const;
  // X^d mod n, through the CRT when the key has it.
  void PrivatePower(const TLimbs& X, TLimbs& Out) const;
  // A fresh blinding pair: r^e and r^(-1), both in Montgomery form modulo n.
  void NewBlinding();
  // The next blinding pair, squared for the next operation.
  void TakeBlinding(TLimbs& Blind, TLimbs& Unblind);

  bool FUsable = false;
  bool FCRT = false;
  std::shared_ptr<const montgomery::TMontgomeryContext> FN;
  std::unique_ptr<montgomery::TMontgomeryContext> FP, FQ;
  TLimbs FE, FD, FDP, FDQ, FQLimbs, FQInv;

  std::mutex FBlindingLock;
  TLimbs FBlind, FUnblind;
  uint32_t FBlindingGeneration = 0;
};

// The prepared context of Key, from the cache or made now.
std::shared_ptr<TRSAPrivateContext> PrivateContextOf(const TRSAPrivateKey& Key);

}  // namespace corvane::crypto::rsa
