// AES-128 throughput through the block interface: single blocks and a counter-mode loop of
// block calls (AES-NI when present, and the table-driven routines), beside OpenSSL's EVP. The
// engine's bulk modes are measured in SymmetricCryptoBench.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "crypto/primitives/AES.h"

namespace {

using namespace corvane::crypto;

// Times AES-128 on 16-byte blocks handled as four 32-bit words. Our two routines share one
// schedule, expanded from the same key bytes that OpenSSL receives. SingleBlocks and CounterLoop
// are templates over an in-place encrypt function, so thin wrappers are enough to put the
// dispatching routine and the table routine through identical loops. The OpenSSL side makes one
// update call per iteration over 16 or CTRBytes bytes.
constexpr size_t CTRBytes = 16384;

TAESExpandedKey128 BenchKey() {
  const uint8_t Key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                           0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  TAESExpandedKey128 Schedule;
  AESExpandKey128(Key, Schedule);
  return Schedule;
}

// Block routine under test: encrypts four words in place.
template <typename EncryptFn>
void SingleBlocks(benchmark::State& State, EncryptFn Encrypt) {
  // B is not reset between iterations: each call encrypts the previous result, so the calls form a
  // dependent chain and cannot overlap.
  uint32_t B[4] = {1, 2, 3, 4};
  for (auto _ : State) {
    Encrypt(B);
    benchmark::DoNotOptimize(B);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * 16);
}

// Counter mode as the transport does it: encrypt the counter, xor into the data, step it.
template <typename EncryptFn>
void CounterLoop(benchmark::State& State, EncryptFn Encrypt) {
  std::vector<uint8_t> Data(CTRBytes, 0x5A);
  uint32_t Counter[4] = {0, 0, 0, 0};
  for (auto _ : State) {
    // There is no tail handling, so the buffer length must be a multiple of 16; 16384 bytes give
    // 1024 block calls per iteration.
    for (size_t Pos = 0; Pos < Data.size(); Pos += 16) {
      // Encrypt overwrites its argument, so it gets a copy and the counter itself survives to be
      // stepped.
      uint32_t Stream[4] = {Counter[0], Counter[1], Counter[2], Counter[3]};
      Encrypt(Stream);
      uint32_t Words[4];
      std::memcpy(Words, Data.data() + Pos, 16);
      for (int I = 0; I < 4; ++I) Words[I] ^= Stream[I];
      std::memcpy(Data.data() + Pos, Words, 16);
      ++Counter[3];
    }
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(CTRBytes));
}

// Built during static initialization, which keeps key expansion out of the timed loops.
const TAESExpandedKey128 Schedule = BenchKey();

void Ours(uint32_t (&B)[4]) { AESEncryptBlock128(B[0], B[1], B[2], B[3], Schedule); }
// AES-128 has 10 rounds, and the count must match the schedule's key size.
void OursTables(uint32_t (&B)[4]) { aesportable::EncryptBlock(B, Schedule.data(), 10); }

void Ours_AES128_Block(benchmark::State& S) { SingleBlocks(S, Ours); }
void Ours_AES128_Block_Tables(benchmark::State& S) { SingleBlocks(S, OursTables); }
void Ours_AES128_CTRBlockLoop(benchmark::State& S) { CounterLoop(S, Ours); }
void Ours_AES128_CTRBlockLoop_Tables(benchmark::State& S) { CounterLoop(S, OursTables); }

void OpenSSLRun(benchmark::State& State, const EVP_CIPHER* Cipher, size_t Bytes) {
  const uint8_t Key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                           0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  const uint8_t IV[16] = {};
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(Ctx, Cipher, nullptr, Key, IV);
  // The input is whole blocks and the final call is never made, so no padding is wanted.
  EVP_CIPHER_CTX_set_padding(Ctx, 0);
  std::vector<uint8_t> Data(Bytes, 0x5A);
  for (auto _ : State) {
    int Len = 0;
    EVP_EncryptUpdate(Ctx, Data.data(), &Len, Data.data(), int(Data.size()));
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
  EVP_CIPHER_CTX_free(Ctx);
}

void OpenSSL_AES128_Block(benchmark::State& S) { OpenSSLRun(S, EVP_aes_128_ecb(), 16); }
// The whole buffer goes in with one call, so OpenSSL may work on several blocks at once, while
// CounterLoop asks for one at a time.
void OpenSSL_AES128_CTRBlockLoop(benchmark::State& S) { OpenSSLRun(S, EVP_aes_128_ctr(), CTRBytes); }

}  // namespace

BENCHMARK(Ours_AES128_Block);
BENCHMARK(Ours_AES128_Block_Tables);
BENCHMARK(OpenSSL_AES128_Block);
BENCHMARK(Ours_AES128_CTRBlockLoop);
BENCHMARK(Ours_AES128_CTRBlockLoop_Tables);
BENCHMARK(OpenSSL_AES128_CTRBlockLoop);
