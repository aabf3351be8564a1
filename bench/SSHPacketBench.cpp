// The transport's hot loop: a burst of sixteen 32 KiB channel-data payloads (what an SFTP
// download has in flight) through the server's outgoing packet path as one send batch
// (padding, MACs together, encryption in place) and back through its incoming reader, which
// takes the whole burst as the socket would hold it (decryption, MACs checked together,
// dispatch), per cipher and MAC pair. OpenSSL's EVP does the same cipher and MAC work on the
// same bytes beside it, packet by packet, as OpenSSH does. OpenSSL has no UMAC: for the
// umac-64 pair its side runs the cipher alone, so that ratio understates ours.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ssh/SSHServer.h"

namespace {

using namespace corvane;
using namespace corvane::ssh;
using platform::ByteArray;

constexpr size_t PayloadSize = 32768;
constexpr size_t Burst = 16;

// An engine keyed directly, as after a key exchange, with the connection protocol open.
class TBenchEngine : public TSSHServer {
public:
  void Install(TSSHEncryptionAlgorithm Cipher, TSSHMacAlgorithm Mac, bool Output) {
    auto Crypto = CreateSymmetricCrypto(Cipher);
    auto Material = std::make_unique<crypto::TSymmetricKeyMaterial>(nullptr, nullptr);
    Material->SetKey(ByteArray(static_cast<size_t>(CipherKeyLengths[Cipher]), 0x42));
    Material->SetIV(ByteArray(static_cast<size_t>(CipherBlockSizes[Cipher]), 0x24));
    Crypto->SetKeyMaterial(Material.get());
    auto MAC = std::make_unique<TSSHPacketMAC>(Mac, ByteArray(static_cast<size_t>(MACKeyLengths[Mac]), 0x33), nullptr);
    if (Output) {
      Crypto->InitializeEncryption();
      FOutputCrypto = std::move(Crypto);
      FOutputKeyMaterial = std::move(Material);
      FOutputMAC = std::move(MAC);
      FSSH2Params.EncSCBlockSize = CipherBlockSizes[Cipher];
    } else {
      Crypto->InitializeDecryption();
      FInputCrypto = std::move(Crypto);
      FInputKeyMaterial = std::move(Material);
      FInputMAC = std::move(MAC);
      FSSH2Params.EncCSBlockSize = CipherBlockSizes[Cipher];
      FServerState = ssIdentificationLineReceived;
      FReceiveState = rsRecordHeaderWanted;
      FInBufferIndex = 0;
      FInBufferNeeded = std::max(8, CipherBlockSizes[Cipher]);
    }
    FSSH2State = stEncrypted;
    FConnectionOpen = true;
    FActiveService = spsConn;
    FSSH2AuthenticationPassed = true;
  }
};

void Ours(benchmark::State& State, TSSHEncryptionAlgorithm Cipher, TSSHMacAlgorithm Mac) {
  TBenchEngine Sender, Receiver;
  Sender.Install(Cipher, Mac, true);
  Receiver.Install(Cipher, Mac, false);
  // The burst leaves in one write, which stays valid until the next: the receiver copies it
  // into its buffer as a read from the socket would, and OpenSSL's side copies nothing.
  std::span<const uint8_t> Wire;
  size_t Read = 0;
  bool Failed = false, Split = false;
  Sender.OnSend = [&](TSSHClass&, std::span<const uint8_t> Bytes) {
    Split = Split || !Wire.empty();
    Wire = Bytes;
  };
  Receiver.OnReceive = [&](TSSHClass&, std::span<uint8_t> Buffer, int32_t& Written) {
    const size_t Count = std::min(Buffer.size(), Wire.size() - Read);
    std::memcpy(Buffer.data(), Wire.data() + Read, Count);
    Read += Count;
    Written = static_cast<int32_t>(Count);
  };
  Receiver.OnError = [&](TSSHClass&, int32_t) { Failed = true; };
  const ByteArray Payload(PayloadSize, 0x5A);
  for (auto _ : State) {
    Wire = {};
    Read = 0;
    Sender.SendBatched([&] {
      for (size_t I = 0; I < Burst; ++I) Sender.SendTunnelData(0, Payload);
    });
    while (Read < Wire.size() && !Failed) Receiver.DataAvailable();
  }
  if (Failed) State.SkipWithError("the receiver refused a packet");
  if (Split) State.SkipWithError("the burst left in more than one write");
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Burst * PayloadSize));
}

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using TMacCtx = std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)>;

// One direction of OpenSSL: a cipher context and an HMAC context kept for the life of the keys.
struct TOpenSSLDirection {
  TCipherCtx Cipher{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
  TMacCtx Mac{nullptr, EVP_MAC_CTX_free};
  size_t MacLength = 0;

  TOpenSSLDirection(const EVP_CIPHER* Algorithm, const char* Digest, bool Encrypting) {
    const ByteArray Key(64, 0x42), IV(16, 0x24), MacKey(64, 0x33);
    EVP_CipherInit_ex(Cipher.get(), Algorithm, nullptr, Key.data(), IV.data(), Encrypting ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(Cipher.get(), 0);
    if (Digest == nullptr) return;
    EVP_MAC* HMAC = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    Mac.reset(EVP_MAC_CTX_new(HMAC));
    EVP_MAC_free(HMAC);
    OSSL_PARAM Params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(Digest), 0),
                           OSSL_PARAM_construct_end()};
    EVP_MAC_init(Mac.get(), MacKey.data(), std::string_view(Digest) == "SHA512" ? 64 : 32, Params);
    MacLength = EVP_MAC_CTX_get_mac_size(Mac.get());
  }

  void MacOver(uint32_t Sequence, const uint8_t* Packet, size_t Size, uint8_t* Out) {
    if (!Mac) return;
    uint8_t Number[4];
    platform::StoreBE32(Number, Sequence);
    EVP_MAC_init(Mac.get(), nullptr, 0, nullptr);
    EVP_MAC_update(Mac.get(), Number, 4);
    EVP_MAC_update(Mac.get(), Packet, Size);
    size_t Length = 0;
    EVP_MAC_final(Mac.get(), Out, &Length, 64);
  }
};

void OpenSSL(benchmark::State& State, const EVP_CIPHER* Cipher, const char* Digest) {
  TOpenSSLDirection Out(Cipher, Digest, true), In(Cipher, Digest, false);
  // The packet as the transport frames it: header, payload with its channel-data fields, padding.
  const size_t Packet = (5 + 9 + PayloadSize + 4 + 15) / 16 * 16;
  std::vector<uint8_t> Data(Packet, 0x5A), Tag(64), Check(64);
  uint32_t Sequence = 0;
  for (auto _ : State) {
    for (size_t I = 0; I < Burst; ++I) {
      int Length = 0;
      Out.MacOver(Sequence, Data.data(), Data.size(), Tag.data());
      EVP_CipherUpdate(Out.Cipher.get(), Data.data(), &Length, Data.data(), static_cast<int>(Data.size()));
      EVP_CipherUpdate(In.Cipher.get(), Data.data(), &Length, Data.data(), static_cast<int>(Data.size()));
      In.MacOver(Sequence, Data.data(), Data.size(), Check.data());
      benchmark::DoNotOptimize(std::memcmp(Tag.data(), Check.data(), Out.MacLength));
      ++Sequence;
    }
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Burst * PayloadSize));
}

constexpr TSSHEncryptionAlgorithm AES128CBC = 7, AES128CTR = 16, AES256CTR = 18;
constexpr TSSHMacAlgorithm HMACSHA1 = 0, UMAC64 = 11, HMACSHA256 = 14, HMACSHA512 = 15;

BENCHMARK_CAPTURE(Ours, SSHPacket_aes128_ctr_hmac_sha2_256, AES128CTR, HMACSHA256)->Name("Ours_SSHPacket_aes128-ctr_hmac-sha2-256");
BENCHMARK_CAPTURE(OpenSSL, SSHPacket_aes128_ctr_hmac_sha2_256, EVP_aes_128_ctr(), "SHA256")->Name("OpenSSL_SSHPacket_aes128-ctr_hmac-sha2-256");
BENCHMARK_CAPTURE(Ours, SSHPacket_aes256_ctr_hmac_sha2_512, AES256CTR, HMACSHA512)->Name("Ours_SSHPacket_aes256-ctr_hmac-sha2-512");
BENCHMARK_CAPTURE(OpenSSL, SSHPacket_aes256_ctr_hmac_sha2_512, EVP_aes_256_ctr(), "SHA512")->Name("OpenSSL_SSHPacket_aes256-ctr_hmac-sha2-512");
BENCHMARK_CAPTURE(Ours, SSHPacket_aes128_cbc_hmac_sha1, AES128CBC, HMACSHA1)->Name("Ours_SSHPacket_aes128-cbc_hmac-sha1");
BENCHMARK_CAPTURE(OpenSSL, SSHPacket_aes128_cbc_hmac_sha1, EVP_aes_128_cbc(), "SHA1")->Name("OpenSSL_SSHPacket_aes128-cbc_hmac-sha1");
BENCHMARK_CAPTURE(Ours, SSHPacket_aes128_ctr_umac_64, AES128CTR, UMAC64)->Name("Ours_SSHPacket_aes128-ctr_umac-64");
BENCHMARK_CAPTURE(OpenSSL, SSHPacket_aes128_ctr_umac_64, EVP_aes_128_ctr(), nullptr)->Name("OpenSSL_SSHPacket_aes128-ctr_umac-64");

}  // namespace
