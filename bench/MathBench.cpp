// Modular exponentiation: our LIntModPower beside OpenSSL's BN_mod_exp on the same operands
// (full-size base, exponent and odd modulus of 2048 and 4096 bits).
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <memory>
#include <vector>

#include "crypto/primitives/LIntEncoding.h"
#include "crypto/primitives/MathModular.h"
#include "crypto/primitives/Random.h"

namespace {

using namespace corvane::crypto;

// Times modular exponentiation on random big-endian operands whose size in bits is the benchmark
// argument. MakeOperands draws and shapes the bytes, then each benchmark converts them to its
// library's number type before the loop, so only the exponentiation is timed.
struct Operands {
  std::vector<uint8_t> Base, Exponent, Modulus;
};

Operands MakeOperands(int Bits) {
  Operands O;
  for (auto* V : {&O.Base, &O.Exponent, &O.Modulus}) {
    V->resize(static_cast<size_t>(Bits / 8));
    RandomBytes(V->data(), static_cast<int32_t>(V->size()));
    // The first byte is the most significant, so this makes each value exactly Bits long: 256
    // bytes for 2048 bits.
    V->front() |= 0x80;
  }
  // An odd modulus lets OpenSSL use Montgomery multiplication.
  O.Modulus.back() |= 1;
  O.Base.front() &= 0x7F;  // below the modulus
  // The modulus now starts at 0xC0 or above and the base at 0x7F or below, so the base is smaller
  // without a comparison.
  O.Modulus.front() |= 0xC0;
  return O;
}

void Ours_ModExp(benchmark::State& State) {
  const Operands O = MakeOperands(static_cast<int>(State.range(0)));
  auto Base = std::make_unique<TLInt>(), Exponent = std::make_unique<TLInt>(), Modulus = std::make_unique<TLInt>(),
       Result = std::make_unique<TLInt>();
  BufferToLInt(*Base, O.Base);
  BufferToLInt(*Exponent, O.Exponent);
  BufferToLInt(*Modulus, O.Modulus);
  for (auto _ : State) {
    LIntModPower(*Base, *Exponent, *Modulus, *Result);
    benchmark::DoNotOptimize(Result->Digits[0]);
  }
}

void OpenSSL_ModExp(benchmark::State& State) {
  const Operands O = MakeOperands(static_cast<int>(State.range(0)));
  // The context holds scratch numbers that are reused across iterations.
  BN_CTX* Ctx = BN_CTX_new();
  BIGNUM* Base = BN_bin2bn(O.Base.data(), static_cast<int>(O.Base.size()), nullptr);
  BIGNUM* Exponent = BN_bin2bn(O.Exponent.data(), static_cast<int>(O.Exponent.size()), nullptr);
  BIGNUM* Modulus = BN_bin2bn(O.Modulus.data(), static_cast<int>(O.Modulus.size()), nullptr);
  BIGNUM* Result = BN_new();
  for (auto _ : State) {
    BN_mod_exp(Result, Base, Exponent, Modulus, Ctx);
    benchmark::DoNotOptimize(Result);
  }
  BN_free(Result);
  BN_free(Modulus);
  BN_free(Exponent);
  BN_free(Base);
  BN_CTX_free(Ctx);
}

}  // namespace

BENCHMARK(Ours_ModExp)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSL_ModExp)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
