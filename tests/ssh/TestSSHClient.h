// A scripted SSH client in memory, for the engine's unit tests and its fuzz target. It feeds
// bytes to a TSSHServer through OnReceive and collects what the engine sends; it can carry a
// Diffie-Hellman key exchange through NEWKEYS with the "none" cipher and a chosen MAC and
// compression, after which packets are still built by hand, so a test can break any part of
// them on purpose.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "crypto/primitives/LIntEncoding.h"
#include "crypto/primitives/MathModular.h"
#include "crypto/primitives/Random.h"
#include "ssh/SSHKeyExchange.h"
#include "ssh/SSHKeyStorage.h"
#include "ssh/SSHServer.h"

namespace corvane::ssh::test {

// The name-lists of a client KEXINIT.
struct TClientAlgorithms {
  std::string Kex = "diffie-hellman-group1-sha1";
  std::string HostKey = "ssh-rsa";
  std::string Cipher = "none";
  std::string Mac = "hmac-sha1";
  std::string Compression = "none";
};

struct TDisconnect {
  uint32_t Reason = 0;
  std::string Description;
};

class TTestSSHClient {
public:
  // HostKeyFile: the path of an unencrypted private key file.
  explicit TTestSSHClient(const std::string& HostKeyFile) {
    HostKey.LoadPrivateKey(HostKeyFile, "");
    Keys.Add(&HostKey);
    Server.SetKeyStorage(&Keys);
    Server.OnSend = [this](TSSHClass&, std::span<const uint8_t> Bytes) { Output.insert(Output.end(), Bytes.begin(), Bytes.end()); };
    Server.OnReceive = [this](TSSHClass&, std::span<uint8_t> Buffer, int32_t& Written) {
      const size_t Count = std::min(Buffer.size(), Input.size() - InputRead);
      std::copy_n(Input.begin() + static_cast<std::ptrdiff_t>(InputRead), Count, Buffer.begin());
      InputRead += Count;
      Written = static_cast<int32_t>(Count);
    };
    Server.OnError = [this](TSSHClass&, int32_t Code) { Errors.push_back(Code); };
    Server.OnCloseConnection = [this](TSSHClass&) { Closed = true; };
  }

  void Open() {
    Server.Open();
    ServerLine = ReadLine();
  }

  // Hands Bytes to the engine and lets it read until it wants no more of them.
  void Feed(std::span<const uint8_t> Bytes) {
    Input.insert(Input.end(), Bytes.begin(), Bytes.end());
    while (InputRead < Input.size() && !Closed) {
      const size_t Before = InputRead;
      Server.DataAvailable();
      if (InputRead == Before) break;
    }
  }
  void Feed(std::string_view Text) { Feed(std::span(reinterpret_cast<const uint8_t*>(Text.data()), Text.size())); }

  // One packet around Payload (compressed when compression runs and Compress is set), padded
  // to 8-byte blocks, with the client's MAC once keys are in place.
  ByteArray BuildPacket(std::span<const uint8_t> Payload, bool Compress = true) {
    ByteArray Body(Payload.begin(), Payload.end());
    if (OutDeflate.Active() && Compress) {
      Body.clear();
      ZlibCompress(OutDeflate, Payload, Body);
    }
    size_t Pad = 8 - (Body.size() + 5) % 8;
    if (Pad < 4) Pad += 8;
    ByteArray Packet(4);
    platform::StoreBE32(Packet.data(), static_cast<uint32_t>(Body.size() + Pad + 1));
    Packet.push_back(static_cast<uint8_t>(Pad));
    Packet.insert(Packet.end(), Body.begin(), Body.end());
    Packet.insert(Packet.end(), Pad, 0);
    if (OutMAC) {
      ByteArray Tag(static_cast<size_t>(OutMAC->Length()));
      OutMAC->Compute(SendSequence, Packet, {}, Tag.data());
      Packet.insert(Packet.end(), Tag.begin(), Tag.end());
    }
    ++SendSequence;
    return Packet;
  }
  void Send(std::span<const uint8_t> Payload) { Feed(BuildPacket(Payload)); }
  // Packets sent so far: the sequence number of the next one.
  uint32_t SentPackets() const noexcept { return SendSequence; }
  // Payload as it is, also while compression runs.
  void SendUncompressed(std::span<const uint8_t> Payload) { Feed(BuildPacket(Payload, false)); }

  // The next whole packet's payload from the engine's output, if there is one.
  std::optional<ByteArray> NextPayload() {
    if (Output.size() - OutputRead < 5) return std::nullopt;
    const uint32_t Length = platform::LoadBE32(Output.data() + OutputRead);
    const size_t MACLength = InMACLength;
    if (Output.size() - OutputRead < 4 + Length + MACLength) return std::nullopt;
    const uint8_t Padding = Output[OutputRead + 4];
    const auto Start = Output.begin() + static_cast<std::ptrdiff_t>(OutputRead + 5);
    ByteArray Payload(Start, Start + static_cast<std::ptrdiff_t>(Length - Padding - 1));
    OutputRead += 4 + Length + MACLength;
    if (InInflate.Active()) {
      ByteArray Plain;
      ZlibDecompress(InInflate, Payload, Plain, 1 << 20);
      Payload = std::move(Plain);
    }
    return Payload;
  }

  // Payloads up to and including the first with message number Code.
  std::optional<ByteArray> PayloadOf(uint8_t Code) {
    while (auto Payload = NextPayload())
      if (!Payload->empty() && (*Payload)[0] == Code) return Payload;
    return std::nullopt;
  }

  // The DISCONNECT the engine sent last, if any.
  std::optional<TDisconnect> Disconnect() {
    auto Payload = PayloadOf(SSH_MSG_DISCONNECT);
    if (!Payload) return std::nullopt;
    TSSHReader Reader(*Payload);
    Reader.ReadByte();
    TDisconnect Result;
    Result.Reason = Reader.ReadUInt32();
    Result.Description = platform::StringOf(Reader.ReadStringView());
    return Result;
  }

  ByteArray KexInit(const TClientAlgorithms& Algorithms) const {
    ByteArray Payload{SSH_MSG_KEXINIT};
    Payload.insert(Payload.end(), 16, 0x5A);
    for (const std::string* List : {&Algorithms.Kex, &Algorithms.HostKey, &Algorithms.Cipher, &Algorithms.Cipher,
                                    &Algorithms.Mac, &Algorithms.Mac, &Algorithms.Compression,
                                    &Algorithms.Compression})
      Append(Payload, EncodeSSHString(*List));
    Append(Payload, EncodeSSHString(std::string_view()));
    Append(Payload, EncodeSSHString(std::string_view()));
    Payload.push_back(0);
    Append(Payload, EncodeSSHUInt32(0));
    return Payload;
  }

  // Identification line and KEXINIT.
  void Start(const TClientAlgorithms& Algorithms = {}) {
    Open();
    Feed(ClientLine + "\r\n");
    ClientKexInit = KexInit(Algorithms);
    Send(ClientKexInit);
    if (auto Payload = PayloadOf(SSH_MSG_KEXINIT)) ServerKexInit = *Payload;
  }

  // The client's half of a fixed-group exchange, through both NEWKEYS; keys then in place for
  // the MAC and compression of Algorithms (cipher "none"). False when the engine refused.
  bool CompleteFixedGroupExchange(const TClientAlgorithms& Algorithms = {}) {
    const bool Group1 = Algorithms.Kex == "diffie-hellman-group1-sha1";
    crypto::pknum::TSecretLInt P, G, Y, E, F, K;
    crypto::LIntFromHex(*P, Group1 ? DHGroup1Prime : DHGroup14Prime);
    crypto::LIntTrim(*P);
    crypto::LIntSetZero(*G);
    G->Digits[0] = 2;
    crypto::RandomLInt(*Y, 32);
    crypto::LIntTrim(*Y);
    crypto::LIntModPower(*G, *Y, *P, *E);
    const auto EBytes = DHBytes(*E);
    ByteArray Init{SSH_MSG_KEXDH_INIT};
    Append(Init, EncodeSSHMPInt(EBytes));
    Send(Init);
    const auto Reply = PayloadOf(SSH_MSG_KEXDH_REPLY);
    if (!Reply) return false;
    TSSHReader Reader(*Reply);
    Reader.ReadByte();
    const ByteArray HostKeyBlob = Reader.ReadString();
    const ByteArray FBytes = Reader.ReadMPInt();
    ReplyHostKeyBlob = HostKeyBlob;
    ReplySignature = Reader.ReadString();
    crypto::BufferToLInt(*F, FBytes);
    crypto::LIntModPower(*F, *Y, *P, *K);
    const ByteArray Secret = EncodeSSHMPInt(DHBytes(*K));
    TSSHExchangeHash Hash(crypto::ALG_HASH_SHA1);
    Hash.AddString(platform::BytesOf(ClientLine)).AddString(platform::BytesOf(ServerLine));
    Hash.AddString(ClientKexInit).AddString(ServerKexInit).AddString(HostKeyBlob);
    Hash.AddMPInt(EBytes).AddMPInt(FBytes).AddRaw(Secret);
    ExchangeHash = Hash.Finish();
    Send(ByteArray{SSH_MSG_NEWKEYS});
    if (!PayloadOf(SSH_MSG_NEWKEYS)) return false;
    const auto Mac = FindSSHAlgorithm(MACAlgorithmNames, Algorithms.Mac).value_or(SSH_MAC_NONE);
    const auto Derive = [&](char Letter) {
      return DeriveSessionKey(crypto::ALG_HASH_SHA1, Secret, ExchangeHash, Letter, ExchangeHash,
                              static_cast<size_t>(MACKeyLengths[Mac]));
    };
    if (Mac != SSH_MAC_NONE) {
      OutMAC = std::make_unique<TSSHPacketMAC>(Mac, Derive('E'), nullptr);
      InMACLength = static_cast<size_t>(MACLengths[Mac]);
    }
    if (Algorithms.Compression == "zlib") {
      ZlibInitCompression(OutDeflate, 6);
      ZlibInitDecompression(InInflate);
    }
    return true;
  }

  TSSHServer Server;
  TSSHKey HostKey;
  TSSHMemoryKeyStorage Keys;
  std::string ClientLine = "SSH-2.0-TestClient_1.0";
  std::string ServerLine;
  ByteArray ClientKexInit, ServerKexInit, ExchangeHash;
  // The host-key blob and the signature of the last KEXDH_REPLY.
  ByteArray ReplyHostKeyBlob, ReplySignature;
  std::vector<int32_t> Errors;
  bool Closed = false;

private:
  static void Append(ByteArray& To, const ByteArray& Field) { To.insert(To.end(), Field.begin(), Field.end()); }

  std::string ReadLine() {
    const auto End = std::search(Output.begin() + static_cast<std::ptrdiff_t>(OutputRead), Output.end(),
                                 std::begin("\r\n"), std::begin("\r\n") + 2);
    std::string Line(Output.begin() + static_cast<std::ptrdiff_t>(OutputRead), End);
    OutputRead = End == Output.end() ? Output.size() : static_cast<size_t>(End - Output.begin()) + 2;
    return Line;
  }

  ByteArray Input, Output;
  size_t InputRead = 0, OutputRead = 0;
  uint32_t SendSequence = 0;
  std::unique_ptr<TSSHPacketMAC> OutMAC;
  size_t InMACLength = 0;
  TZlibContext OutDeflate, InInflate;
};

}  // namespace corvane::ssh::test
