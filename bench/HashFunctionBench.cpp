// Packet MACs through the built-in engine (one keyed object per connection, reset for each
// packet, as the transport keeps it) beside OpenSSL's HMAC with its keyed context reused the
// same way; the facade road (facade, process-wide manager, provider, context, engine) and a
// facade made for every packet run beside them for the layers' cost.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace {

using namespace corvane::crypto;

const std::vector<uint8_t> MacKey(32, 0x4B);

template <typename Fn>
void Run(benchmark::State& State, Fn&& Mac) {
  const std::vector<uint8_t> Packet(static_cast<size_t>(State.range(0)), 0x5A);
  for (auto _ : State) benchmark::DoNotOptimize(Mac(Packet));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

// One key material and facade for the connection, reset for each packet.
void FacadeReused(benchmark::State& State, int32_t Algorithm) {
  THMACKeyMaterial Key;
  Key.SetKey(MacKey);
  THashFunction Mac(Algorithm, Key);
  Run(State, [&](const std::vector<uint8_t>& Packet) {
    Mac.Reset();
    Mac.Update(Packet);
    return Mac.Finish();
  });
}

// A key material and facade made and freed for every packet.
void FacadePerPacket(benchmark::State& State, int32_t Algorithm) {
  Run(State, [&](const std::vector<uint8_t>& Packet) {
    THMACKeyMaterial Key;
    Key.SetKey(MacKey);
    THashFunction Mac(Algorithm, Key);
    Mac.Update(Packet);
    return Mac.Finish();
  });
}

void Engine(benchmark::State& State, int32_t Algorithm) {
  TBuiltInMACKey Key(nullptr);
  Key.SetValue(MacKey);
  TBuiltInHashFunction Mac(Algorithm, nullptr, &Key);
  Run(State, [&](const std::vector<uint8_t>& Packet) {
    Mac.Reset();
    Mac.Update(Packet);
    return Mac.Finish();
  });
}

void OpenSSL(benchmark::State& State, const char* Digest) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> Mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> Ctx(EVP_MAC_CTX_new(Mac.get()), EVP_MAC_CTX_free);
  const OSSL_PARAM Params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(Digest), 0),
                               OSSL_PARAM_construct_end()};
  EVP_MAC_init(Ctx.get(), MacKey.data(), MacKey.size(), Params);
  Run(State, [&](const std::vector<uint8_t>& Packet) {
    unsigned char Out[EVP_MAX_MD_SIZE];
    size_t Len = 0;
    // No key: the keyed state from the first init is reused.
    EVP_MAC_init(Ctx.get(), nullptr, 0, nullptr);
    EVP_MAC_update(Ctx.get(), Packet.data(), Packet.size());
    EVP_MAC_final(Ctx.get(), Out, &Len, sizeof(Out));
    return Out[0];
  });
}

void Ours_HMAC_SHA1(benchmark::State& S) { Engine(S, ALG_MAC_HMAC_SHA1); }
void Facade_HMAC_SHA1(benchmark::State& S) { FacadeReused(S, ALG_MAC_HMAC_SHA1); }
void FacadePerPacket_HMAC_SHA1(benchmark::State& S) { FacadePerPacket(S, ALG_MAC_HMAC_SHA1); }
void OpenSSL_HMAC_SHA1(benchmark::State& S) { OpenSSL(S, "SHA1"); }
void Ours_HMAC_SHA256(benchmark::State& S) { Engine(S, ALG_MAC_HMAC_SHA256); }
void Facade_HMAC_SHA256(benchmark::State& S) { FacadeReused(S, ALG_MAC_HMAC_SHA256); }
void FacadePerPacket_HMAC_SHA256(benchmark::State& S) { FacadePerPacket(S, ALG_MAC_HMAC_SHA256); }
void OpenSSL_HMAC_SHA256(benchmark::State& S) { OpenSSL(S, "SHA256"); }
void Ours_HMAC_SHA512(benchmark::State& S) { Engine(S, ALG_MAC_HMAC_SHA512); }
void OpenSSL_HMAC_SHA512(benchmark::State& S) { OpenSSL(S, "SHA512"); }

}  // namespace

// 1.5 KiB and 32 KiB packets, and small ones where the per-packet overhead shows.
BENCHMARK(Ours_HMAC_SHA1)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(Facade_HMAC_SHA1)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(FacadePerPacket_HMAC_SHA1)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_HMAC_SHA1)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(Ours_HMAC_SHA256)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(Facade_HMAC_SHA256)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(FacadePerPacket_HMAC_SHA256)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_HMAC_SHA256)->Arg(64)->Arg(1500)->Arg(32768);
BENCHMARK(Ours_HMAC_SHA512)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_HMAC_SHA512)->Arg(1500)->Arg(32768);
