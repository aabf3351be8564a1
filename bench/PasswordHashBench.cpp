// The cost of one password verification at login: our stored argon2id hash beside libargon2's
// own verification with the same parameters, OpenSSL's PBKDF2-HMAC-SHA256 at the iteration count
// of current guidance (600,000) for scale, and the salted MD5 of earlier versions.
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "core/Helpers.h"
#include "core/PasswordHash.h"

namespace {

using namespace corvane::core;

constexpr char Password[] = "correct horse battery staple";
constexpr int PBKDF2Iterations = 600000;

void Ours_VerifyPassword(benchmark::State& State) {
  const std::string Stored = HashPassword(Password);
  for (auto _ : State) benchmark::DoNotOptimize(VerifyPassword("", Stored, Password));
}
BENCHMARK(Ours_VerifyPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

void Libargon2_Verify(benchmark::State& State) {
  const std::string Stored = HashPassword(Password);
  for (auto _ : State)
    benchmark::DoNotOptimize(argon2id_verify(Stored.c_str(), Password, sizeof(Password) - 1) == ARGON2_OK);
}
BENCHMARK(Libargon2_Verify)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenSSL_PBKDF2_SHA256(benchmark::State& State) {
  const unsigned char Salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char Out[32];
  for (auto _ : State) {
    PKCS5_PBKDF2_HMAC(Password, sizeof(Password) - 1, Salt, sizeof(Salt), PBKDF2Iterations, EVP_sha256(), sizeof(Out),
                      Out);
    benchmark::DoNotOptimize(Out[0]);
  }
}
BENCHMARK(OpenSSL_PBKDF2_SHA256)->Unit(benchmark::kMillisecond)->UseRealTime();

void Ours_LegacySaltedMD5(benchmark::State& State) {
  const std::string Stored = LegacySaltedPasswordHash("0A1B2C3D", Password).value();
  for (auto _ : State) benchmark::DoNotOptimize(VerifyPassword("0A1B2C3D", Stored, Password));
}
BENCHMARK(Ours_LegacySaltedMD5)->Unit(benchmark::kMicrosecond);

}  // namespace
