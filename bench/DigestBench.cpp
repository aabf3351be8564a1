// Digest throughput: our SHA-1/SHA-256/SHA-512, MD5 and RIPEMD-160 beside OpenSSL's EVP
// digests.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/primitives/MD5.h"
#include "crypto/primitives/RIPEMD160.h"
#include "crypto/primitives/SHA.h"

namespace {

using namespace corvane::crypto;

// Times complete digests of a constant buffer whose length is the benchmark argument. Run owns the
// buffer, the loop and the byte count, and the callable it is given returns a small part of the
// digest so that the work cannot be optimized away. Our routines are chosen at compile time
// through a template argument, while the OpenSSL ones go through a context made once and reused.
template <typename Fn>
void Run(benchmark::State& State, Fn&& Digest) {
  const std::vector<uint8_t> Data(static_cast<size_t>(State.range(0)), 0x5A);
  for (auto _ : State) benchmark::DoNotOptimize(Digest(Data));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

void OpenSSLDigest(benchmark::State& State, const EVP_MD* Md) {
  // Returning before the context is made leaves nothing to free, and the timing loop is never
  // entered.
  if (Md == nullptr) {
    State.SkipWithError("digest not offered by this OpenSSL");
    return;
  }
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  Run(State, [&](const std::vector<uint8_t>& Data) {
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    // Initializing again resets the context, so each iteration hashes a fresh message without
    // paying for an allocation.
    EVP_DigestInit_ex(Ctx, Md, nullptr);
    EVP_DigestUpdate(Ctx, Data.data(), Data.size());
    EVP_DigestFinal_ex(Ctx, Out, &Len);
    return Out[0];
  });
  EVP_MD_CTX_free(Ctx);
}

// Our one-shot routine for a digest record type, over the whole buffer.
template <auto Digest>
void Ours(benchmark::State& State) {
  // One field of the returned record is enough to keep the digest call alive.
  Run(State, [](const auto& D) { return Digest(D.data(), static_cast<uint32_t>(D.size())).A; });
}

void Ours_SHA1(benchmark::State& S) { Ours<SHA1Digest>(S); }
void Ours_SHA256(benchmark::State& S) { Ours<SHA256Digest>(S); }
void Ours_SHA512(benchmark::State& S) { Ours<SHA512Digest>(S); }
void Ours_MD5(benchmark::State& S) { Ours<MD5Digest>(S); }
void Ours_RIPEMD160(benchmark::State& S) { Ours<RIPEMD160Digest>(S); }
void OpenSSL_SHA1(benchmark::State& S) { OpenSSLDigest(S, EVP_sha1()); }
void OpenSSL_SHA256(benchmark::State& S) { OpenSSLDigest(S, EVP_sha256()); }
void OpenSSL_SHA512(benchmark::State& S) { OpenSSLDigest(S, EVP_sha512()); }
void OpenSSL_MD5(benchmark::State& S) { OpenSSLDigest(S, EVP_md5()); }
void OpenSSL_RIPEMD160(benchmark::State& S) { OpenSSLDigest(S, EVP_ripemd160()); }

}  // namespace

// With 64-byte blocks, a 64-byte message takes two compressions, since padding needs a second
// block, and 16384 bytes take 257.
BENCHMARK(Ours_SHA1)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_SHA1)->Arg(64)->Arg(16384);
BENCHMARK(Ours_SHA256)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_SHA256)->Arg(64)->Arg(16384);
BENCHMARK(Ours_SHA512)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_SHA512)->Arg(64)->Arg(16384);
BENCHMARK(Ours_MD5)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_MD5)->Arg(64)->Arg(16384);
BENCHMARK(Ours_RIPEMD160)->Arg(64)->Arg(16384);
BENCHMARK(OpenSSL_RIPEMD160)->Arg(64)->Arg(16384);
