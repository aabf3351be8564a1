// UMAC tag throughput over packet-sized messages: the bare routine (one object per key, as
// the transport keeps it) and the built-in hash engine around it (reset, update and finish per
// packet with the key's nonce), which should cost little more. OpenSSL offers no UMAC, so its
// HMAC-SHA-256 runs beside them for scale.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/UMAC.h"

namespace {

using namespace corvane::crypto;
using corvane::platform::ByteArray;

void Ours_UMAC(benchmark::State& State) {
  TUMAC Mac(ByteArray(16, 0x11), static_cast<int32_t>(State.range(1)));
  const ByteArray Data(static_cast<size_t>(State.range(0)), 0x5A);
  ByteArray Nonce(8, 0), Tag;
  for (auto _ : State) {
    ++Nonce[7];
    Mac.Update(Data.data(), static_cast<int32_t>(Data.size()));
    Mac.Final(Nonce, Tag);
    benchmark::DoNotOptimize(Tag.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

// UMAC-64 as a transport packet MAC: the sequence number as nonce, one engine per key.
void UMAC64(benchmark::State& State, bool ThroughEngine) {
  const ByteArray Data(static_cast<size_t>(State.range(0)), 0x5A);
  ByteArray Nonce(8, 0), Tag;
  TBuiltInMACKey Key(nullptr);
  Key.SetValue(ByteArray(16, 0x11));
  TBuiltInHashFunction Engine(ALG_MAC_UMAC64, nullptr, &Key);
  TUMAC Bare(ByteArray(16, 0x11), 8);
  for (auto _ : State) {
    ++Nonce[7];
    if (ThroughEngine) {
      Key.SetIV(Nonce);
      Engine.Reset();
      Engine.Update(Data.data(), static_cast<int32_t>(Data.size()));
      benchmark::DoNotOptimize(Engine.Finish());
    } else {
      Bare.Update(Data.data(), static_cast<int32_t>(Data.size()));
      Bare.Final(Nonce, Tag);
      benchmark::DoNotOptimize(Tag.data());
    }
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

void Ours_UMAC64_Bare(benchmark::State& S) { UMAC64(S, false); }
void Ours_UMAC64_Engine(benchmark::State& S) { UMAC64(S, true); }

void OpenSSL_HMAC_SHA256(benchmark::State& State) {
  const ByteArray Key(32, 0x11), Data(static_cast<size_t>(State.range(0)), 0x5A);
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  for (auto _ : State) {
    HMAC(EVP_sha256(), Key.data(), int(Key.size()), Data.data(), Data.size(), Out, &Len);
    benchmark::DoNotOptimize(Out);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

}  // namespace

BENCHMARK(Ours_UMAC)->Args({1024, 8})->Args({32768, 8})->Args({1024, 16})->Args({32768, 16});
BENCHMARK(Ours_UMAC64_Bare)->Arg(1500);
BENCHMARK(Ours_UMAC64_Engine)->Arg(1500);
BENCHMARK(OpenSSL_HMAC_SHA256)->Arg(1024)->Arg(32768);
