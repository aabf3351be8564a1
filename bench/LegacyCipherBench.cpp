// Block and stream throughput of Blowfish, Twofish, Serpent, DES, triple DES, RC2, RC4,
// CAST-128 and IDEA (ECB over 16 KiB, words loaded as the engine loads them), beside
// OpenSSL's EVP ciphers where it has one (Twofish and Serpent have none).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <vector>

#include "crypto/primitives/Blowfish.h"
#include "crypto/primitives/CAST128.h"
#include "crypto/primitives/DES.h"
#include "crypto/primitives/IDEA.h"
#include "crypto/primitives/RC2.h"
#include "crypto/primitives/RC4.h"
#include "crypto/primitives/Serpent.h"
#include "crypto/primitives/Twofish.h"
#include "platform/Bytes.h"

namespace {

using namespace corvane::crypto;
using corvane::platform::LoadLE32;
using corvane::platform::StoreLE32;

// Times older ciphers over a 16 KiB buffer, with key setup done before the loop starts. RunBlocks
// feeds our block routines one block at a time and writes the result back, so the next iteration
// encrypts the previous output. OpenSSLCipher looks a cipher up by name and encrypts the buffer in
// one call into a separate output. RC4 has no blocks and so has its own loop. The keys are slices
// of one shared array, which gives both sides the same key bytes.
constexpr size_t DataSize = 16384;
// The bytes all differ, so the three 8-byte slices used for triple DES are distinct keys; equal
// neighbours would reduce it to single DES.
const std::array<uint8_t, 32> Key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Words is the block size in 32-bit words: 2 for 8-byte blocks, 4 for 16-byte ones. DataSize must
// divide evenly by 4 * Words, as it does here with 2048 or 1024 blocks.
template <size_t Words, typename TRoutine>
void RunBlocks(benchmark::State& State, TRoutine&& Routine) {
  std::vector<uint8_t> Data(DataSize, 0x5A);
  for (auto _ : State) {
    for (size_t Pos = 0; Pos < Data.size(); Pos += 4 * Words) {
      std::array<uint32_t, Words> W;
      for (size_t I = 0; I < Words; ++I) W[I] = LoadLE32(&Data[Pos + 4 * I]);
      // Unpacks the array into separate reference arguments, so the routine's in-place changes
      // land in W and are then stored.
      std::apply([&](auto&... Word) { Routine(Word...); }, W);
      for (size_t I = 0; I < Words; ++I) StoreLE32(&Data[Pos + 4 * I], W[I]);
    }
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(DataSize));
}

void OpenSSLCipher(benchmark::State& State, const char* Name, int KeyLength) {
  // Static, so the providers are loaded once per process and stay loaded for later benchmarks.
  static OSSL_PROVIDER* Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading a provider explicitly stops OpenSSL from loading the default one by itself, so it has
  // to be named here for the ciphers that live there, such as triple DES.
  static OSSL_PROVIDER* Default = OSSL_PROVIDER_load(nullptr, "default");
  (void)Legacy;
  (void)Default;
  EVP_CIPHER* Cipher = EVP_CIPHER_fetch(nullptr, Name, nullptr);
  // Nothing else has been allocated at this point, so the early return has nothing to release.
  if (!Cipher) {
    State.SkipWithError("cipher not available");
    return;
  }
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  // Initialization takes two steps because the key length has to be set after the cipher is chosen
  // but before the key is read; a variable-length cipher would otherwise use its default length.
  EVP_EncryptInit_ex(Ctx, Cipher, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_set_key_length(Ctx, KeyLength);
  EVP_EncryptInit_ex(Ctx, nullptr, nullptr, Key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(Ctx, 0);
  // The spare 32 bytes leave room beyond the input length, as an update call may in general write
  // up to a block more than it was given.
  std::vector<uint8_t> Data(DataSize, 0x5A), Out(DataSize + 32);
  for (auto _ : State) {
    int Len = 0;
    EVP_EncryptUpdate(Ctx, Out.data(), &Len, Data.data(), int(Data.size()));
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(DataSize));
  // The fetched cipher is an owned reference, so it is released along with the context.
  EVP_CIPHER_CTX_free(Ctx);
  EVP_CIPHER_free(Cipher);
}

void Ours_Blowfish(benchmark::State& S) {
  TBlowfishContext C;
  BlowfishExpandKey(C, std::span(Key).first(16));
  RunBlocks<2>(S, [&](uint32_t& B0, uint32_t& B1) { BlowfishEncryptBlock(C, B0, B1); });
}
void Ours_Twofish(benchmark::State& S) {
  TTwofishExpandedKey K;
  TwofishExpandKey(std::span(Key).first(16), K);
  RunBlocks<4>(S, [&](uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D) { TwofishEncryptBlock(K, A, B, C, D); });
}
void Ours_Serpent(benchmark::State& S) {
  TSerpentExpandedKey K;
  SerpentExpandKey(std::span(Key).first(16), K);
  RunBlocks<4>(S, [&](uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D) { SerpentEncryptBlock(A, B, C, D, K); });
}
void Ours_DES(benchmark::State& S) {
  TDESExpandedKey K;
  DESExpandKeyForEncryption(std::span(Key).first<8>(), K);
  // The block routine has no direction argument; the schedule decides whether it encrypts or
  // decrypts.
  RunBlocks<2>(S, [&](uint32_t& B0, uint32_t& B1) { DESProcessBlock(B0, B1, K); });
}
void Ours_TripleDES(benchmark::State& S) {
  TDESExpandedKey K1, K2, K3;
  DESExpandKeyForEncryption(std::span(Key).subspan<0, 8>(), K1);
  // The middle key is expanded for decryption, giving the encrypt-decrypt-encrypt order of
  // DES-EDE3. The slices cover bytes 0-7, 8-15 and 16-23, the same 24 bytes OpenSSL takes as one
  // key.
  DESExpandKeyForDecryption(std::span(Key).subspan<8, 8>(), K2);
  DESExpandKeyForEncryption(std::span(Key).subspan<16, 8>(), K3);
  RunBlocks<2>(S, [&](uint32_t& B0, uint32_t& B1) { TripleDESProcessBlock(B0, B1, K1, K2, K3); });
}
void Ours_RC2(benchmark::State& S) {
  TRC2ExpandedKey K;
  RC2ExpandKey(std::span(Key).first(16), K);
  RunBlocks<2>(S, [&](uint32_t& B0, uint32_t& B1) { RC2EncryptBlock(B0, B1, K); });
}
void Ours_CAST128(benchmark::State& S) {
  TCAST128ExpandedKey K;
  CAST128ExpandKey(std::span(Key).first<16>(), K);
  RunBlocks<2>(S, [&](uint32_t& B0, uint32_t& B1) { CAST128EncryptBlock(B0, B1, K); });
}
void Ours_IDEA(benchmark::State& S) {
  TIDEAExpandedKey K;
  IDEAExpandKey(std::span(Key).first<16>(), K);
  RunBlocks<2>(S, [&](uint32_t& B0, uint32_t& B1) { IDEAProcessBlock(B0, B1, K); });
}
void Ours_RC4(benchmark::State& S) {
  TRC4Context C;
  RC4Initialize(C, std::span(Key).first(16));
  std::vector<uint8_t> Data(DataSize, 0x5A);
  for (auto _ : S) {
    // Encrypts in place, and the cipher state runs on from one iteration to the next, so key setup
    // is not part of the measured time.
    RC4Encrypt(C, Data.data(), Data.data(), Data.size());
    benchmark::DoNotOptimize(Data.data());
  }
  S.SetBytesProcessed(int64_t(S.iterations()) * int64_t(DataSize));
}

// The last argument is the key length in bytes and has to match the slice our side expands, or the
// two would run with different keys.
void OpenSSL_Blowfish(benchmark::State& S) { OpenSSLCipher(S, "BF-ECB", 16); }
void OpenSSL_DES(benchmark::State& S) { OpenSSLCipher(S, "DES-ECB", 8); }
void OpenSSL_TripleDES(benchmark::State& S) { OpenSSLCipher(S, "DES-EDE3-ECB", 24); }
void OpenSSL_RC2(benchmark::State& S) { OpenSSLCipher(S, "RC2-ECB", 16); }
// CAST5 is another name for CAST-128.
void OpenSSL_CAST128(benchmark::State& S) { OpenSSLCipher(S, "CAST5-ECB", 16); }
void OpenSSL_IDEA(benchmark::State& S) { OpenSSLCipher(S, "IDEA-ECB", 16); }
void OpenSSL_RC4(benchmark::State& S) { OpenSSLCipher(S, "RC4", 16); }

}  // namespace

BENCHMARK(Ours_Blowfish);
BENCHMARK(OpenSSL_Blowfish);
BENCHMARK(Ours_Twofish);
BENCHMARK(Ours_Serpent);
BENCHMARK(Ours_DES);
BENCHMARK(OpenSSL_DES);
BENCHMARK(Ours_TripleDES);
BENCHMARK(OpenSSL_TripleDES);
BENCHMARK(Ours_RC2);
BENCHMARK(OpenSSL_RC2);
BENCHMARK(Ours_CAST128);
BENCHMARK(OpenSSL_CAST128);
BENCHMARK(Ours_IDEA);
BENCHMARK(OpenSSL_IDEA);
BENCHMARK(Ours_RC4);
BENCHMARK(OpenSSL_RC4);
