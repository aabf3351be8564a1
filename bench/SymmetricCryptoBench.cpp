// AES-128 CTR and CBC throughput through the built-in cipher engine and through the cipher
// facade on the process-wide provider (the SSH transport's road), 32 KiB per update, beside
// OpenSSL's EVP over the same buffers.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInSymFactory.h"
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace {

using namespace corvane::crypto;

constexpr size_t BufferBytes = 32768;
const std::vector<uint8_t> Key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                  0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const std::vector<uint8_t> IV(16, 0x42);

void Ours(benchmark::State& State, TBuiltInSymmetricCryptoMode Mode, bool Encrypting) {
  TBuiltInSymmetricCryptoKey KeyObject(nullptr);
  KeyObject.SetValue(Key);
  KeyObject.SetIV(IV);
  auto Cipher = TBuiltInSymmetricCryptoFactory().CreateInstance(ALG_CIPHER_AES128, Mode);
  Cipher->SetKeyMaterial(&KeyObject);
  Encrypting ? Cipher->InitializeEncryption() : Cipher->InitializeDecryption();
  std::vector<uint8_t> Data(BufferBytes, 0x5A);
  for (auto _ : State) {
    int32_t Size = int32_t(Data.size());
    if (Encrypting)
      Cipher->EncryptUpdate(Data.data(), Size, Data.data(), Size);
    else
      Cipher->DecryptUpdate(Data.data(), Size, Data.data(), Size);
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BufferBytes));
}

void Facade(benchmark::State& State, TSymmetricCryptoMode Mode, bool Encrypting) {
  TSymmetricKeyMaterial KeyMaterial;
  KeyMaterial.SetKey(Key);
  KeyMaterial.SetIV(IV);
  TSymmetricCrypto Cipher(ALG_CIPHER_AES128, Mode);
  Cipher.SetKeyMaterial(&KeyMaterial);
  Cipher.SetPadding(TSymmetricCipherPadding::cpNone);
  Encrypting ? Cipher.InitializeEncryption() : Cipher.InitializeDecryption();
  std::vector<uint8_t> Data(BufferBytes, 0x5A);
  for (auto _ : State) {
    int32_t Size = int32_t(Data.size());
    if (Encrypting)
      Cipher.EncryptUpdate(Data.data(), Size, Data.data(), Size);
    else
      Cipher.DecryptUpdate(Data.data(), Size, Data.data(), Size);
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BufferBytes));
}

void OpenSSL(benchmark::State& State, const EVP_CIPHER* Cipher, bool Encrypting) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  EVP_CipherInit_ex(Ctx.get(), Cipher, nullptr, Key.data(), IV.data(), Encrypting ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(Ctx.get(), 0);
  std::vector<uint8_t> Data(BufferBytes, 0x5A);
  for (auto _ : State) {
    int Len = 0;
    EVP_CipherUpdate(Ctx.get(), Data.data(), &Len, Data.data(), int(Data.size()));
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BufferBytes));
}

using Mode = TBuiltInSymmetricCryptoMode;
void Ours_AES128_CTR(benchmark::State& S) { Ours(S, Mode::cmCTR, true); }
void Ours_AES128_CBC_Encrypt(benchmark::State& S) { Ours(S, Mode::cmCBC, true); }
void Ours_AES128_CBC_Decrypt(benchmark::State& S) { Ours(S, Mode::cmCBC, false); }
void Facade_AES128_CTR(benchmark::State& S) { Facade(S, TSymmetricCryptoMode::cmCTR, true); }
void Facade_AES128_CBC_Encrypt(benchmark::State& S) { Facade(S, TSymmetricCryptoMode::cmCBC, true); }
void OpenSSL_AES128_CTR(benchmark::State& S) { OpenSSL(S, EVP_aes_128_ctr(), true); }
void OpenSSL_AES128_CBC_Encrypt(benchmark::State& S) { OpenSSL(S, EVP_aes_128_cbc(), true); }
void OpenSSL_AES128_CBC_Decrypt(benchmark::State& S) { OpenSSL(S, EVP_aes_128_cbc(), false); }

BENCHMARK(Ours_AES128_CTR);
BENCHMARK(Facade_AES128_CTR);
BENCHMARK(OpenSSL_AES128_CTR);
BENCHMARK(Ours_AES128_CBC_Encrypt);
BENCHMARK(Facade_AES128_CBC_Encrypt);
BENCHMARK(OpenSSL_AES128_CBC_Encrypt);
BENCHMARK(Ours_AES128_CBC_Decrypt);
BENCHMARK(OpenSSL_AES128_CBC_Decrypt);

}  // namespace
