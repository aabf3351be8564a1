// MD5 and RIPEMD-160 throughput beside OpenSSL's EVP digests.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/primitives/MD5.h"
#include "crypto/primitives/RIPEMD160.h"

namespace {

using namespace corvane::crypto;

// Times MD5 and RIPEMD-160 over a constant buffer of 64 or 16384 bytes, chosen by the benchmark
// argument. Run holds the loop and the byte count, and both sides pass it a callable that digests
// the whole buffer and returns a small part of the result.
template <typename Fn>
void Run(benchmark::State& State, Fn&& Digest) {
  const std::vector<uint8_t> Data(static_cast<size_t>(State.range(0)), 0x5A);
  for (auto _ : State) benchmark::DoNotOptimize(Digest(Data));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

void OpenSSLDigest(benchmark::State& State, const EVP_MD* Md) {
  // A null digest is reported as skipped, and the return comes before any context exists.
  if (Md == nullptr) {
    State.SkipWithError("digest not offered by this OpenSSL");
    return;
  }
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  Run(State, [&](const std::vector<uint8_t>& Data) {
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    // Restarts the reused context for each message, keeping its allocation out of the loop.
    EVP_DigestInit_ex(Ctx, Md, nullptr);
    EVP_DigestUpdate(Ctx, Data.data(), Data.size());
    EVP_DigestFinal_ex(Ctx, Out, &Len);
    return Out[0];
  });
  EVP_MD_CTX_free(Ctx);
}

void Ours_MD5(benchmark::State& S) {
  // Returning one field keeps the whole call from being optimized away.
  Run(S, [](const auto& D) { return MD5Digest(D.data(), static_cast<uint32_t>(D.size())).A; });
}
void Ours_RIPEMD160(benchmark::State& S) {
  Run(S, [](const auto& D) { return RIPEMD160Digest(D.data(), static_cast<uint32_t>(D.size())).A; });
}
void OpenSSL_MD5(benchmark::State& S) { OpenSSLDigest(S, EVP_md5()); }
void OpenSSL_RIPEMD160(benchmark::State& S) { OpenSSLDigest(S, EVP_ripemd160()); }

}  // namespace

BENCHMARK(Ours_MD5)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_MD5)->Arg(64)->Arg(16384);
BENCHMARK(Ours_RIPEMD160)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_RIPEMD160)->Arg(64)->Arg(16384);
