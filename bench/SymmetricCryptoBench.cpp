// AES throughput through the built-in cipher engine and through the cipher facade on the
// process-wide provider (the SSH transport's road), per 1.5 KiB and 32 KiB packet, beside
// OpenSSL's EVP over the same buffers. GCM runs one whole message per iteration (new nonce,
// payload, tag), as a protocol would.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInSymFactory.h"
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace {

using namespace corvane::crypto;

// Long enough for the larger key size. KeyOf copies the first 16 or all 32 bytes, and EVP reads
// only as many as its cipher's key length, so both sides run under the same key.
const std::vector<uint8_t> Key(32, 0x2b);
// One AES block: the first counter block in CTR, the first chaining block in CBC. The GCM runs use
// a 12-byte nonce of their own instead.
const std::vector<uint8_t> IV(16, 0x42);

// Block modes take whole blocks: a 1500-byte packet is measured as its 1488 whole-block bytes.
size_t PacketBytes(const benchmark::State& State) { return static_cast<size_t>(State.range(0)) / 16 * 16; }

// Any algorithm other than ALG_CIPHER_AES256 gets 16 bytes, so another key size needs its own case
// here.
std::vector<uint8_t> KeyOf(int32_t Algorithm) {
  return std::vector<uint8_t>(Key.begin(), Key.begin() + (Algorithm == ALG_CIPHER_AES256 ? 32 : 16));
}

// Key setup and initialization stay outside the timed loop, which holds updates only. The data is
// processed in place: each iteration takes the previous one's output as its input, and the cipher
// is not initialized again in between.
void Ours(benchmark::State& State, int32_t Algorithm, TBuiltInSymmetricCryptoMode Mode, bool Encrypting) {
  TBuiltInSymmetricCryptoKey KeyObject(nullptr);
  KeyObject.SetValue(KeyOf(Algorithm));
  KeyObject.SetIV(IV);
  auto Cipher = TBuiltInSymmetricCryptoFactory().CreateInstance(Algorithm, Mode);
  Cipher->SetKeyMaterial(&KeyObject);
  Encrypting ? Cipher->InitializeEncryption() : Cipher->InitializeDecryption();
  std::vector<uint8_t> Data(PacketBytes(State), 0x5A);
  for (auto _ : State) {
    // Set anew for each packet, because the same variable is also passed as the output size and a
    // value left there must not become the next input length.
    int32_t Size = int32_t(Data.size());
    if (Encrypting)
      Cipher->EncryptUpdate(Data.data(), Size, Data.data(), Size);
    else
      Cipher->DecryptUpdate(Data.data(), Size, Data.data(), Size);
    benchmark::DoNotOptimize(Data.data());
  }
  // Counts the bytes really processed: for the argument 1500 that is 1500 / 16 = 93 blocks, or
  // 1488 bytes.
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Data.size()));
}

// The same loop as Ours, but with AES-128 fixed and the key, mode and padding set through the
// facade's own types.
void Facade(benchmark::State& State, TSymmetricCryptoMode Mode, bool Encrypting) {
  TSymmetricKeyMaterial KeyMaterial;
  KeyMaterial.SetKey(KeyOf(ALG_CIPHER_AES128));
  KeyMaterial.SetIV(IV);
  TSymmetricCrypto Cipher(ALG_CIPHER_AES128, Mode);
  Cipher.SetKeyMaterial(&KeyMaterial);
  // The packets are whole blocks and no finalizing call follows, so there is nothing to pad.
  Cipher.SetPadding(TSymmetricCipherPadding::cpNone);
  Encrypting ? Cipher.InitializeEncryption() : Cipher.InitializeDecryption();
  std::vector<uint8_t> Data(PacketBytes(State), 0x5A);
  for (auto _ : State) {
    int32_t Size = int32_t(Data.size());
    if (Encrypting)
      Cipher.EncryptUpdate(Data.data(), Size, Data.data(), Size);
    else
      Cipher.DecryptUpdate(Data.data(), Size, Data.data(), Size);
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Data.size()));
}

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void OpenSSL(benchmark::State& State, const EVP_CIPHER* Cipher, bool Encrypting) {
  TCipherCtx Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The last argument picks the direction, 1 to encrypt and 0 to decrypt, so one function serves
  // both.
  EVP_CipherInit_ex(Ctx.get(), Cipher, nullptr, Key.data(), IV.data(), Encrypting ? 1 : 0);
  // With padding on, EVP holds back the last decrypted block: the first 1488-byte CBC update would
  // return 1472 bytes, and later output would no longer line up with the input in the shared
  // buffer. It comes after the init call, which sets up the context for the cipher.
  EVP_CIPHER_CTX_set_padding(Ctx.get(), 0);
  std::vector<uint8_t> Data(PacketBytes(State), 0x5A);
  for (auto _ : State) {
    int Len = 0;
    EVP_CipherUpdate(Ctx.get(), Data.data(), &Len, Data.data(), int(Data.size()));
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Data.size()));
}

// The key is set once, while nonce, initialization, payload and tag are repeated per message and
// so are part of the measured time. GCM needs no whole blocks, so the full 1500 bytes are used.
void Ours_GCM(benchmark::State& State) {
  TBuiltInSymmetricCryptoKey KeyObject(nullptr);
  KeyObject.SetValue(KeyOf(ALG_CIPHER_AES128));
  auto Cipher = TBuiltInSymmetricCryptoFactory().CreateInstance(ALG_CIPHER_AES128, TBuiltInSymmetricCryptoMode::cmGCM);
  Cipher->SetKeyMaterial(&KeyObject);
  Cipher->SetTagSize(16);
  std::vector<uint8_t> Nonce(12, 0x17), Data(static_cast<size_t>(State.range(0)), 0x5A), Tag(32);
  for (auto _ : State) {
    // Moves before first use, so the first message runs with 0x18 in the last byte. That byte
    // wraps from 0xFF to 0x00 without a carry.
    ++Nonce[11];
    Cipher->SetNonce(Nonce);
    Cipher->InitializeEncryption();
    Cipher->SetAssociatedData(false);
    int32_t Size = int32_t(Data.size());
    Cipher->EncryptUpdate(Data.data(), Size, Data.data(), Size);
    // Hands in the buffer's 32 bytes as the room available, again for each message, since the call
    // may change the variable.
    int32_t TagSize = int32_t(Tag.size());
    Cipher->FinalizeEncryption(Tag.data(), TagSize);
    benchmark::DoNotOptimize(Tag.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

void OpenSSL_GCM(benchmark::State& State) {
  TCipherCtx Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Sets cipher and key but no nonce, which leaves the key expansion outside the loop. GCM's
  // default nonce length is 12 bytes, the size used here.
  EVP_EncryptInit_ex(Ctx.get(), EVP_aes_128_gcm(), nullptr, Key.data(), nullptr);
  std::vector<uint8_t> Nonce(12, 0x17), Data(static_cast<size_t>(State.range(0)), 0x5A), Tag(32);
  for (auto _ : State) {
    ++Nonce[11];
    // Null for cipher and key keeps those already in the context; only the nonce changes and a new
    // message begins.
    EVP_EncryptInit_ex(Ctx.get(), nullptr, nullptr, nullptr, Nonce.data());
    int Len = 0;
    EVP_EncryptUpdate(Ctx.get(), Data.data(), &Len, Data.data(), int(Data.size()));
    // Must precede reading the tag, which it computes. In GCM it writes no payload bytes, so Tag
    // merely serves as a valid output pointer.
    EVP_EncryptFinal_ex(Ctx.get(), Tag.data(), &Len);
    EVP_CIPHER_CTX_ctrl(Ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, Tag.data());
    benchmark::DoNotOptimize(Tag.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

using Mode = TBuiltInSymmetricCryptoMode;
// The benchmark macro registers a function that takes only the state and reports it under its
// name, so each wrapper fixes one algorithm, mode and direction.
void Ours_AES128_CTR(benchmark::State& S) { Ours(S, ALG_CIPHER_AES128, Mode::cmCTR, true); }
void Ours_AES256_CTR(benchmark::State& S) { Ours(S, ALG_CIPHER_AES256, Mode::cmCTR, true); }
void Ours_AES128_CBC_Encrypt(benchmark::State& S) { Ours(S, ALG_CIPHER_AES128, Mode::cmCBC, true); }
void Ours_AES128_CBC_Decrypt(benchmark::State& S) { Ours(S, ALG_CIPHER_AES128, Mode::cmCBC, false); }
void Ours_AES128_GCM(benchmark::State& S) { Ours_GCM(S); }
void Facade_AES128_CTR(benchmark::State& S) { Facade(S, TSymmetricCryptoMode::cmCTR, true); }
void Facade_AES128_CBC_Encrypt(benchmark::State& S) { Facade(S, TSymmetricCryptoMode::cmCBC, true); }
void OpenSSL_AES128_CTR(benchmark::State& S) { OpenSSL(S, EVP_aes_128_ctr(), true); }
void OpenSSL_AES256_CTR(benchmark::State& S) { OpenSSL(S, EVP_aes_256_ctr(), true); }
void OpenSSL_AES128_CBC_Encrypt(benchmark::State& S) { OpenSSL(S, EVP_aes_128_cbc(), true); }
void OpenSSL_AES128_CBC_Decrypt(benchmark::State& S) { OpenSSL(S, EVP_aes_128_cbc(), false); }
void OpenSSL_AES128_GCM(benchmark::State& S) { OpenSSL_GCM(S); }

BENCHMARK(Ours_AES128_CTR)->Arg(1500)->Arg(32768);
BENCHMARK(Facade_AES128_CTR)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_AES128_CTR)->Arg(1500)->Arg(32768);
BENCHMARK(Ours_AES256_CTR)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_AES256_CTR)->Arg(1500)->Arg(32768);
// CBC encryption needs each block's result before the next can start, while decryption can work on
// several blocks at once, so the two directions can differ widely in speed.
BENCHMARK(Ours_AES128_CBC_Encrypt)->Arg(1500)->Arg(32768);
BENCHMARK(Facade_AES128_CBC_Encrypt)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_AES128_CBC_Encrypt)->Arg(1500)->Arg(32768);
BENCHMARK(Ours_AES128_CBC_Decrypt)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_AES128_CBC_Decrypt)->Arg(1500)->Arg(32768);
BENCHMARK(Ours_AES128_GCM)->Arg(1500)->Arg(32768);
BENCHMARK(OpenSSL_AES128_GCM)->Arg(1500)->Arg(32768);

}  // namespace
