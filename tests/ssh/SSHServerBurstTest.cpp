// Bursts on the packet path: a send batch leaves as one write whose packets decode, under the
// single-packet cipher and MAC, to what was sent, in order and with consecutive sequence numbers;
// a reader fed the bytes in any cut hands on every payload in order, and one bad MAC in the
// middle of a burst lets the packets before it through and ends the connection at it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ssh/SSHServer.h"
#include "ssh/SSHServerTunnelConnection.h"

namespace corvane::ssh {
namespace {

using platform::ByteArray;

constexpr TSSHEncryptionAlgorithm AES128CBC = 7, AES128CTR = 16, CipherNone = SSH_CIPHER_NONE;
constexpr TSSHMacAlgorithm HMACSHA1 = 0, HMACSHA1_96 = 1, UMAC64 = 11, HMACSHA256 = 14, HMACSHA512 = 15;

struct TPair {
  TSSHEncryptionAlgorithm Cipher;
  TSSHMacAlgorithm Mac;
};
constexpr TPair Pairs[] = {{AES128CTR, HMACSHA256}, {AES128CBC, HMACSHA1}, {AES128CTR, HMACSHA512},
                           {AES128CTR, HMACSHA1_96}, {AES128CTR, UMAC64},  {CipherNone, HMACSHA256}};

// An engine keyed directly, as after a key exchange, with the connection protocol open.
class TKeyedEngine : public TSSHServer {
public:
  using TSSHServer::AttachChannel;
  using TSSHServer::BeginMessage;
  using TSSHServer::SendPacket;

  TKeyedEngine(TPair Pair, uint32_t Sequence) {
    const auto Crypto = [&](bool Output) {
      auto Cipher = CreateSymmetricCrypto(Pair.Cipher);
      if (!Cipher) return Cipher;
      auto Material = std::make_unique<crypto::TSymmetricKeyMaterial>(nullptr, nullptr);
      Material->SetKey(ByteArray(static_cast<size_t>(CipherKeyLengths[Pair.Cipher]), 0x42));
      Material->SetIV(ByteArray(static_cast<size_t>(CipherBlockSizes[Pair.Cipher]), 0x24));
      Cipher->SetKeyMaterial(Material.get());
      if (Output) {
        Cipher->InitializeEncryption();
        FOutputKeyMaterial = std::move(Material);
      } else {
        Cipher->InitializeDecryption();
        FInputKeyMaterial = std::move(Material);
      }
      return Cipher;
    };
    FOutputCrypto = Crypto(true);
    FInputCrypto = Crypto(false);
    const ByteArray MacKey(static_cast<size_t>(MACKeyLengths[Pair.Mac]), 0x33);
    FOutputMAC = std::make_unique<TSSHPacketMAC>(Pair.Mac, MacKey, nullptr);
    FInputMAC = std::make_unique<TSSHPacketMAC>(Pair.Mac, MacKey, nullptr);
    FSSH2Params.EncSCBlockSize = FSSH2Params.EncCSBlockSize = CipherBlockSizes[Pair.Cipher];
    FServerState = ssIdentificationLineReceived;
    FReceiveState = rsRecordHeaderWanted;
    FInBufferNeeded = std::max(8, CipherBlockSizes[Pair.Cipher]);
    FSSH2State = stEncrypted;
    FConnectionOpen = true;
    FActiveService = spsConn;
    FSSH2AuthenticationPassed = true;
    FSSH2ServerSequenceNumber = FSSH2ClientSequenceNumber = Sequence;
  }

  void SendIgnore(const ByteArray& Data) {
    auto Writer = BeginMessage(SSH_MSG_IGNORE);
    Writer.WriteString(Data);
    SendPacket(Writer.Length());
  }
};

ByteArray RandomData(std::mt19937& Rng, size_t Size) {
  ByteArray Data(Size);
  for (auto& B : Data) B = static_cast<uint8_t>(Rng());
  return Data;
}

// Reads the packets of Wire with a second engine's keys, one packet at a time with the
// single-packet MAC check; returns the payloads.
std::vector<ByteArray> Decode(TPair Pair, uint32_t Sequence, const ByteArray& Wire) {
  auto Cipher = TKeyedEngine(Pair, 0).CreateSymmetricCrypto(Pair.Cipher);
  crypto::TSymmetricKeyMaterial Material(nullptr, nullptr);
  if (Cipher) {
    Material.SetKey(ByteArray(static_cast<size_t>(CipherKeyLengths[Pair.Cipher]), 0x42));
    Material.SetIV(ByteArray(static_cast<size_t>(CipherBlockSizes[Pair.Cipher]), 0x24));
    Cipher->SetKeyMaterial(&Material);
    Cipher->InitializeDecryption();
  }
  TSSHPacketMAC Mac(Pair.Mac, ByteArray(static_cast<size_t>(MACKeyLengths[Pair.Mac]), 0x33), nullptr);
  const size_t Block = static_cast<size_t>(std::max(8, CipherBlockSizes[Pair.Cipher]));
  std::vector<ByteArray> Payloads;
  ByteArray Bytes = Wire;
  for (size_t At = 0; At < Bytes.size();) {
    const auto Decrypt = [&](size_t From, size_t Count) {
      if (!Cipher) return;
      int32_t Out = static_cast<int32_t>(Count);
      Cipher->DecryptUpdate(Bytes.data() + From, static_cast<int32_t>(Count), Bytes.data() + From, Out);
    };
    Decrypt(At, Block);
    const size_t Length = platform::LoadBE32(Bytes.data() + At);
    EXPECT_EQ((Length + 4) % Block, 0u);
    Decrypt(At + Block, Length + 4 - Block);
    const std::span<const uint8_t> Packet(Bytes.data() + At, Length + 4);
    EXPECT_TRUE(Mac.Verify(Sequence++, Packet, {}, std::span<const uint8_t>(Bytes).subspan(At + 4 + Length, static_cast<size_t>(Mac.Length()))))
        << "packet " << Payloads.size();
    Payloads.emplace_back(Packet.begin() + 5, Packet.end() - Packet[4]);
    At += 4 + Length + static_cast<size_t>(Mac.Length());
  }
  return Payloads;
}

TEST(SSHServerBurst, ABatchLeavesInOneWriteAndDecodesPacketByPacket) {
  std::mt19937 Rng(11);
  for (const auto Pair : Pairs) {
    SCOPED_TRACE("cipher " + std::to_string(Pair.Cipher) + ", mac " + std::to_string(Pair.Mac));
    // Near the wrap of the sequence number, which the burst crosses.
    const uint32_t Start = 0xFFFFFFF0u;
    TKeyedEngine Sender(Pair, Start);
    std::vector<ByteArray> Writes;
    Sender.OnSend = [&](TSSHClass&, std::span<const uint8_t> Bytes) { Writes.emplace_back(Bytes.begin(), Bytes.end()); };
    std::vector<ByteArray> Sent;
    Sender.SendBatched([&] {
      for (int I = 0; I < 40; ++I) {
        Sent.push_back(RandomData(Rng, 1 + Rng() % 40000));
        Sender.SendTunnelData(7, Sent.back());
        // Anything but channel data goes out at once, after the packets before it.
        if (I == 20) Sender.SendWindowAdjust(7, 1234);
      }
    });
    // Full batches of sixteen, the window adjust alone, then the rest.
    ASSERT_EQ(Writes.size(), 5u);
    ByteArray Wire;
    for (const auto& Write : Writes) Wire.insert(Wire.end(), Write.begin(), Write.end());
    const auto Payloads = Decode(Pair, Start, Wire);
    ASSERT_EQ(Payloads.size(), 41u);
    for (size_t I = 0, Data = 0; I < Payloads.size(); ++I) {
      if (I == 21) {
        EXPECT_EQ(Payloads[I][0], SSH_MSG_CHANNEL_WINDOW_ADJUST);
        continue;
      }
      ASSERT_EQ(Payloads[I][0], SSH_MSG_CHANNEL_DATA);
      EXPECT_EQ(ByteArray(Payloads[I].begin() + 9, Payloads[I].end()), Sent[Data++]) << "packet " << I;
    }
  }
}

TEST(SSHServerBurst, AChannelSendsSeveralRepliesAsOneBurst) {
  const TPair Pair{AES128CTR, HMACSHA256};
  TKeyedEngine Sender(Pair, 0);
  auto Channel = std::make_shared<TSSHServerTunnelConnection>();
  Sender.AttachChannel(Channel);
  Channel->SetRemoteChannel(3);
  Channel->SetWindowSize(1 << 24);
  Channel->SetMaxPacketSize(SSH_SERVER_CHANNEL_MAX_PACKET);
  std::vector<ByteArray> Writes;
  Sender.OnSend = [&](TSSHClass&, std::span<const uint8_t> Bytes) { Writes.emplace_back(Bytes.begin(), Bytes.end()); };
  std::mt19937 Rng(3);
  std::vector<ByteArray> Replies;
  // Five replies of two packets each (a full one and the rest).
  Channel->SendBatched([&] {
    for (int I = 0; I < 5; ++I) {
      Replies.push_back(RandomData(Rng, SSH_SERVER_CHANNEL_MAX_PACKET + 13));
      Channel->SendData(Replies.back());
    }
  });
  ASSERT_EQ(Writes.size(), 1u);
  const auto Payloads = Decode(Pair, 0, Writes.front());
  ASSERT_EQ(Payloads.size(), 10u);
  ByteArray Joined, Expected;
  for (const auto& Payload : Payloads) Joined.insert(Joined.end(), Payload.begin() + 9, Payload.end());
  for (const auto& Reply : Replies) Expected.insert(Expected.end(), Reply.begin(), Reply.end());
  EXPECT_EQ(Joined, Expected);
}

// Sends IGNORE messages (some of them in one batch-sized run) and feeds the bytes to a reader in
// pieces of random sizes.
struct TBurstRun {
  std::vector<ByteArray> Sent, Received;
  std::vector<int32_t> Errors;
  ByteArray Wire;
  std::vector<size_t> Ends;  // where each packet ends on the wire

  TBurstRun(TPair Pair, std::mt19937& Rng, size_t Count) {
    TKeyedEngine Sender(Pair, 100);
    Sender.OnSend = [&](TSSHClass&, std::span<const uint8_t> Bytes) {
      Wire.insert(Wire.end(), Bytes.begin(), Bytes.end());
      Ends.push_back(Wire.size());
    };
    for (size_t I = 0; I < Count; ++I) {
      Sent.push_back(RandomData(Rng, Rng() % 3 == 0 ? Rng() % 70000 : Rng() % 200));
      Sender.SendIgnore(Sent.back());
    }
  }

  void Feed(TPair Pair, std::mt19937& Rng) {
    TKeyedEngine Reader(Pair, 100);
    size_t Read = 0;
    Reader.OnReceive = [&](TSSHClass&, std::span<uint8_t> Buffer, int32_t& Written) {
      const size_t Count = std::min({Buffer.size(), Wire.size() - Read, size_t(1) + Rng() % 300000});
      std::copy_n(Wire.begin() + static_cast<std::ptrdiff_t>(Read), Count, Buffer.begin());
      Read += Count;
      Written = static_cast<int32_t>(Count);
    };
    Reader.OnSpecialMessageReceived = [&](TSSHServer&, int32_t, std::span<const uint8_t> Payload) {
      Received.emplace_back(Payload.begin() + 5, Payload.end());
    };
    Reader.OnError = [&](TSSHClass&, int32_t Code) { Errors.push_back(Code); };
    while (Read < Wire.size() && Errors.empty()) Reader.DataAvailable();
  }
};

TEST(SSHServerBurst, TheReaderHandsOnEveryPayloadInOrderWhateverTheCuts) {
  std::mt19937 Rng(5);
  for (const auto Pair : Pairs) {
    SCOPED_TRACE("cipher " + std::to_string(Pair.Cipher) + ", mac " + std::to_string(Pair.Mac));
    TBurstRun Run(Pair, Rng, 60);
    Run.Feed(Pair, Rng);
    EXPECT_TRUE(Run.Errors.empty());
    EXPECT_EQ(Run.Received, Run.Sent);
  }
}

TEST(SSHServerBurst, ABadMACInsideABurstEndsItThere) {
  std::mt19937 Rng(9);
  for (const auto Pair : Pairs) {
    SCOPED_TRACE("cipher " + std::to_string(Pair.Cipher) + ", mac " + std::to_string(Pair.Mac));
    TBurstRun Run(Pair, Rng, 12);
    // The last MAC byte of packet 6.
    Run.Wire[Run.Ends[6] - 1] ^= 0x80;
    Run.Feed(Pair, Rng);
    EXPECT_EQ(Run.Errors, std::vector<int32_t>{SSH_ERROR_MAC_ERROR});
    ASSERT_EQ(Run.Received.size(), 6u);
    EXPECT_TRUE(std::equal(Run.Received.begin(), Run.Received.end(), Run.Sent.begin()));
  }
}

}  // namespace
}  // namespace corvane::ssh
