// UMAC tag throughput over packet-sized messages, one object per key as the transport keeps it.
// OpenSSL offers no UMAC, so HMAC-SHA-256 from OpenSSL runs beside it for scale.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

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
BENCHMARK(OpenSSL_HMAC_SHA256)->Arg(1024)->Arg(32768);
