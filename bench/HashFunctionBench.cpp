// Packet MACs through the hash facade (facade, process-wide manager, provider, context,
// built-in engine) beside the engine alone and OpenSSL's HMAC. The facade reaches the
// built-in provider, the process-wide manager's default.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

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

void OpenSSL(benchmark::State& State, const EVP_MD* Md) {
  Run(State, [&](const std::vector<uint8_t>& Packet) {
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    HMAC(Md, MacKey.data(), static_cast<int>(MacKey.size()), Packet.data(), Packet.size(), Out, &Len);
    return Out[0];
  });
}

void Facade_HMAC_SHA1(benchmark::State& S) { FacadeReused(S, ALG_MAC_HMAC_SHA1); }
void FacadePerPacket_HMAC_SHA1(benchmark::State& S) { FacadePerPacket(S, ALG_MAC_HMAC_SHA1); }
void Engine_HMAC_SHA1(benchmark::State& S) { Engine(S, ALG_MAC_HMAC_SHA1); }
void OpenSSL_HMAC_SHA1(benchmark::State& S) { OpenSSL(S, EVP_sha1()); }
void Facade_HMAC_SHA256(benchmark::State& S) { FacadeReused(S, ALG_MAC_HMAC_SHA256); }
void FacadePerPacket_HMAC_SHA256(benchmark::State& S) { FacadePerPacket(S, ALG_MAC_HMAC_SHA256); }
void Engine_HMAC_SHA256(benchmark::State& S) { Engine(S, ALG_MAC_HMAC_SHA256); }
void OpenSSL_HMAC_SHA256(benchmark::State& S) { OpenSSL(S, EVP_sha256()); }

}  // namespace

// 32 KiB bulk packets, and small ones where the per-packet overhead shows.
BENCHMARK(Facade_HMAC_SHA1)->Arg(32768)->Arg(64);
BENCHMARK(FacadePerPacket_HMAC_SHA1)->Arg(32768)->Arg(64);
BENCHMARK(Engine_HMAC_SHA1)->Arg(32768)->Arg(64);
BENCHMARK(OpenSSL_HMAC_SHA1)->Arg(32768)->Arg(64);
BENCHMARK(Facade_HMAC_SHA256)->Arg(32768)->Arg(64);
BENCHMARK(FacadePerPacket_HMAC_SHA256)->Arg(32768)->Arg(64);
BENCHMARK(Engine_HMAC_SHA256)->Arg(32768)->Arg(64);
BENCHMARK(OpenSSL_HMAC_SHA256)->Arg(32768)->Arg(64);
