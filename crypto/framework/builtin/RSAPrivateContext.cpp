// Prepared RSA private keys: constant-time CRT powers, blinding by squaring, and the cache.
#include "crypto/framework/builtin/RSAPrivateContext.h"

#include <algorithm>
#include <vector>

#include "crypto/primitives/Random.h"
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto::rsa {

namespace {

using namespace montgomery;

constexpr size_t PrivateContextCacheSize = 8;
constexpr int BlindingAttempts = 4;
// Extra random bytes beyond the modulus, so that r mod n is close to uniform.
constexpr size_t BlindingExtraBytes = 8;

// The bytes that tell keys apart in the cache: every value with its length in front.
platform::TSecretBytes CacheKey(const TRSAPrivateKey& Key) {
  platform::TSecretBytes Id;
  for (const platform::TSecretBytes* Value : {&Key.N, &Key.E, &Key.D, &Key.P, &Key.Q, &Key.DP, &Key.DQ, &Key.QInv}) {
    uint8_t Length[4];
    platform::StoreBE32(Length, static_cast<uint32_t>(Value->size()));
    Id.insert(Id.end(), Length, Length + 4);
    Id.insert(Id.end(), Value->begin(), Value->end());
  }
  return Id;
}

}  // namespace

TRSAPrivateContext::TRSAPrivateContext(const TRSAPrivateKey& Key) {
  const TLimbs N = LimbsFromBytes(Key.N);
  if (!IsMontgomeryModulus(N)) return;
  FN = PublicContext(N);
  FE = LimbsFromBytes(Key.E);
  if (Key.HasCRT()) {
    TLimbs P = LimbsFromBytes(Key.P), Q = LimbsFromBytes(Key.Q);
    // The CRT needs primes whose product can hold n; anything else is not this key's.
    if (IsMontgomeryModulus(P) && IsMontgomeryModulus(Q) && P.size() + Q.size() >= N.size()) {
      FP = std::make_unique<TMontgomeryContext>(P);
      FQ = std::make_unique<TMontgomeryContext>(Q);
      FDP = LimbsFromBytes(Key.DP);
      FDQ = LimbsFromBytes(Key.DQ);
      const TLimbs QInv = LimbsFromBytes(Key.QInv);
      FQInv.resize(P.size());
      FP->ToMontgomery(QInv, FQInv.data());  // reduced below p once, here
      FP->FromMontgomery(FQInv.data(), FQInv.data());
      FQLimbs = std::move(Q);
      FCRT = true;
    }
  }
  if (!FCRT) FD = LimbsFromBytes(Key.D);
  FUsable = FCRT || !FD.empty();
}

void TRSAPrivateContext::CRTPower(const TLimbs& X, const TLimbs& ExponentP, const TLimbs& ExponentQ,
                                  TLimbs& Out) const {
  // m1 = x^a mod p, m2 = x^b mod q, h = (m1 - m2) qInv mod p, x^e mod n = m2 + h q. The
  // exponents are worked through to the length of their prime, or their own when longer.
  const size_t KP = static_cast<size_t>(FP->Limbs()), KQ = static_cast<size_t>(FQ->Limbs());
  TLimbs XP(KP), M1(KP), XQ(KQ), M2(KQ), M2P(KP), H(KP);
  FP->ToMontgomery(X, XP.data());
  FP->PowerConstantTime(XP.data(), ExponentP, std::max(FP->ModulusBits(), BitLength(ExponentP)), M1.data());
  FQ->ToMontgomery(X, XQ.data());
  FQ->PowerConstantTime(XQ.data(), ExponentQ, std::max(FQ->ModulusBits(), BitLength(ExponentQ)), M2.data());
  FQ->FromMontgomery(M2.data(), M2.data());
  FP->ToMontgomery(M2, M2P.data());
  FP->SubMod(M1.data(), M2P.data(), H.data());  // (m1 - m2) R mod p
  FP->Mul(H.data(), FQInv.data(), H.data());     // (m1 - m2) qInv mod p
  TLimbs Sum(KP + KQ);
  MultiplyAdd(H, FQLimbs, M2, Sum);
  Out.assign(Sum.begin(), Sum.begin() + FN->Limbs());  // below n
}

void TRSAPrivateContext::PrivatePower(const TLimbs& X, TLimbs& Out) const {
  if (FCRT) {
    CRTPower(X, FDP, FDQ, Out);
    return;
  }
  Out.assign(static_cast<size_t>(FN->Limbs()), 0);
  TLimbs XM(Out.size());
  FN->ToMontgomery(X, XM.data());
  FN->PowerConstantTime(XM.data(), FD, std::max(FN->ModulusBits(), BitLength(FD)), Out.data());
  FN->FromMontgomery(Out.data(), Out.data());
}

void TRSAPrivateContext::NewBlinding() {
  // r random below n; r^e for the input, r^(-1) for the result. The inverse comes from a
  // constant-time power: r^(p-2), r^(q-2) by the CRT, or r^(e d - 2) mod n without it.
  const size_t K = static_cast<size_t>(FN->Limbs());
  const size_t Bytes = 8 * K + BlindingExtraBytes;
  TLimbs R(K), RM(K), Blind(K), Inverse(K), InverseM(K), Check(K);
  platform::TSecretBytes Draw(Bytes);
  FBlind.clear();
  FUnblind.clear();
  for (int Attempt = 0; Attempt < BlindingAttempts; ++Attempt) {
    RandomBytes(Draw.data(), static_cast<int32_t>(Draw.size()));
    FN->ToMontgomery(LimbsFromBytes(Draw, static_cast<int>((Bytes + 7) / 8)), RM.data());
    FN->FromMontgomery(RM.data(), R.data());
    if (BitLength(R) < 2) continue;
    FN->PowerVariableTime(RM.data(), FE, Blind.data());
    if (FCRT) {
      const TLimbs PMinusTwo = FermatExponent(FP->Modulus());
      const TLimbs QMinusTwo = FermatExponent(FQLimbs);
      CRTPower(R, PMinusTwo, QMinusTwo, Inverse);
      FN->ToMontgomery(Inverse, InverseM.data());
    } else {
      // r^(e d) = r for every r, so r^(e d - 2) = r^(-1).
      TLimbs ED(FE.size() + FD.size());
      MultiplyAdd(FE, FD, {}, ED);
      const TLimbs Exponent = FermatExponent(ED);
      FN->PowerConstantTime(RM.data(), Exponent, BitLength(FE) + std::max(FN->ModulusBits(), BitLength(FD)),
                            InverseM.data());
    }
    FN->Mul(RM.data(), InverseM.data(), Check.data());  // r r^(-1) R = R
    if (std::ranges::equal(Check, std::span(FN->One(), K))) {
      FBlind = Blind;
      FUnblind = InverseM;
      break;
    }
  }
  FBlindingGeneration = RandomForkGeneration();
}

void TRSAPrivateContext::TakeBlinding(TLimbs& Blind, TLimbs& Unblind) {
  std::lock_guard Guard(FBlindingLock);
  // A forked child draws its own pair: it must not share its parent's.
  if (FBlind.empty() || FBlindingGeneration != RandomForkGeneration()) NewBlinding();
  Blind = FBlind;
  Unblind = FUnblind;
  if (FBlind.empty()) return;
  FN->Square(FBlind.data(), FBlind.data());
  FN->Square(FUnblind.data(), FUnblind.data());
}

bool TRSAPrivateContext::Power(std::span<const uint8_t> Input, std::span<uint8_t> Output) {
  if (!FUsable) return false;
  const size_t K = static_cast<size_t>(FN->Limbs());
  TLimbs X = LimbsFromBytes(Input);
  if (Compare(X, FN->Modulus()) >= 0) return false;
  X.resize(K, 0);
  TLimbs Result;
  if (FE.empty()) {
    PrivatePower(X, Result);
  } else {
    // The power runs on x r^e, so its timing says nothing about x; r^(-1) takes r away.
    TLimbs Blind, Unblind, Blinded(K), Check(K);
    TakeBlinding(Blind, Unblind);
    if (Blind.empty()) return false;
    FN->Mul(X.data(), Blind.data(), Blinded.data());
    PrivatePower(Blinded, Result);
    FN->Mul(Result.data(), Unblind.data(), Result.data());
    // A wrong CRT value or a computing fault would otherwise hand out a result that reveals
    // the factors of n.
    FN->ToMontgomery(Result, Check.data());
    FN->PowerVariableTime(Check.data(), FE, Check.data());
    FN->FromMontgomery(Check.data(), Check.data());
    if (!std::ranges::equal(Check, X)) return false;
  }
  LimbsToBytes(Result, Output);
  return true;
}

std::shared_ptr<TRSAPrivateContext> PrivateContextOf(const TRSAPrivateKey& Key) {
  struct TEntry {
    platform::TSecretBytes Id;
    std::shared_ptr<TRSAPrivateContext> Context;
  };
  static std::mutex Lock;
  static std::vector<TEntry> Recent;  // most recently used first

  platform::TSecretBytes Id = CacheKey(Key);
  auto Find = [&] {
    return std::find_if(Recent.begin(), Recent.end(), [&](const TEntry& E) { return E.Id == Id; });
  };
  {
    std::lock_guard Guard(Lock);
    if (auto Hit = Find(); Hit != Recent.end()) {
      std::rotate(Recent.begin(), Hit, Hit + 1);
      return Recent.front().Context;
    }
  }
  auto Context = std::make_shared<TRSAPrivateContext>(Key);
  std::lock_guard Guard(Lock);
  if (Find() == Recent.end()) {
    if (Recent.size() == PrivateContextCacheSize) Recent.pop_back();
    Recent.insert(Recent.begin(), TEntry{std::move(Id), Context});
  }
  return Context;
}

}  // namespace corvane::crypto::rsa
