// Digest throughput: our SHA-1/SHA-256/SHA-512 beside OpenSSL's EVP digests.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/primitives/SHA.h"

namespace {

using namespace corvane::crypto;

template <typename Fn>
void Run(benchmark::State& State, Fn&& Digest) {
  const std::vector<uint8_t> Data(static_cast<size_t>(State.range(0)), 0x5A);
  for (auto _ : State) benchmark::DoNotOptimize(Digest(Data));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

void OpenSSLDigest(benchmark::State& State, const EVP_MD* Md) {
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  Run(State, [&](const std::vector<uint8_t>& Data) {
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    EVP_DigestInit_ex(Ctx, Md, nullptr);
    EVP_DigestUpdate(Ctx, Data.data(), Data.size());
    EVP_DigestFinal_ex(Ctx, Out, &Len);
    return Out[0];
  });
  EVP_MD_CTX_free(Ctx);
}

void Ours_SHA1(benchmark::State& S) {
  Run(S, [](const auto& D) { return SHA1Digest(D.data(), static_cast<uint32_t>(D.size())).A; });
}
void Ours_SHA256(benchmark::State& S) {
  Run(S, [](const auto& D) { return SHA256Digest(D.data(), static_cast<uint32_t>(D.size())).A; });
}
void Ours_SHA512(benchmark::State& S) {
  Run(S, [](const auto& D) { return SHA512Digest(D.data(), static_cast<uint32_t>(D.size())).A; });
}
void OpenSSL_SHA1(benchmark::State& S) { OpenSSLDigest(S, EVP_sha1()); }
void OpenSSL_SHA256(benchmark::State& S) { OpenSSLDigest(S, EVP_sha256()); }
void OpenSSL_SHA512(benchmark::State& S) { OpenSSLDigest(S, EVP_sha512()); }

}  // namespace

BENCHMARK(Ours_SHA1)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_SHA1)->Arg(64)->Arg(16384);
BENCHMARK(Ours_SHA256)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_SHA256)->Arg(64)->Arg(16384);
BENCHMARK(Ours_SHA512)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_SHA512)->Arg(64)->Arg(16384);
