// The binary packet protocol of the SSH server (RFC 4253 section 6): cutting the client's
// byte stream into packets, decrypting and checking them, and building, protecting and
// sending the server's packets in place.
//
// Both directions work on bursts. The reader takes whatever the socket holds, decrypts every
// complete packet in it and checks their MACs together before handing the payloads on one by
// one, in order. The sender, inside a send batch, lays the channel-data packets one after
// another in the batch buffer, each followed by room for its MAC; at the end of the batch it
// computes their MACs together, encrypts them in order and hands the whole run to OnSend at
// once. Everything else, and a packet sent outside a batch, goes out at once as before.
#include <algorithm>
#include <cstring>

#include "crypto/primitives/Random.h"
#include "ssh/SSHServer.h"

namespace corvane::ssh {

namespace {

constexpr int32_t PacketHeaderSize = 5;  // packet_length and padding_length
constexpr int32_t MinPadding = 4;
// Packets checked or protected together at most: what the widest vector lanes take at once.
constexpr size_t MaxBurst = 16;
// Room after a batched payload for header, padding, MAC and the growth of compression.
constexpr size_t BatchSlack = 1024;
// The most a read may take: a full burst of the largest channel-data packets clients use.
constexpr size_t MaxReadBuffer = 2 * static_cast<size_t>(SSH_IN_BUFFER_SIZE);

void RunCipher(crypto::TSymmetricCrypto& Crypto, bool Encrypting, uint8_t* Data, int32_t Size) {
  int32_t OutSize = Size;
  if (Encrypting)
    Crypto.EncryptUpdate(Data, Size, Data, OutSize);
  else
    Crypto.DecryptUpdate(Data, Size, Data, OutSize);
  if (OutSize != Size) throw ESSHError("Cipher did not process whole blocks");
}

}  // namespace

// --- receiving ---

void TSSHServer::ReadPackets() {
  // The unfinished packet moves to the front; then whatever the socket holds that fits.
  if (FInPacketStart > 0) {
    std::memmove(FInBuffer.data(), FInBuffer.data() + FInPacketStart, static_cast<size_t>(FInBufferIndex - FInPacketStart));
    FInBufferIndex -= FInPacketStart;
    FInPacketStart = 0;
  }
  const size_t Wanted = static_cast<size_t>(FInBufferIndex) + static_cast<size_t>(FInBufferNeeded);
  if (FInBuffer.size() < Wanted) FInBuffer.resize(Wanted);
  const auto Room = std::span(FInBuffer).subspan(static_cast<size_t>(FInBufferIndex));
  const int32_t Received = DoReceive(Room);
  if (Received <= 0) return;
  FInBufferIndex += Received;
  ProcessPackets();
  // The socket held more than there was room for: a bulk transfer, whose bursts are checked
  // best whole. The buffer grows for the next reads (a connection that only talks stays small).
  if (static_cast<size_t>(Received) == Room.size() && FInBuffer.size() < MaxReadBuffer && FConnectionOpen)
    FInBuffer.resize(std::min(MaxReadBuffer, 2 * FInBuffer.size()));
}

bool TSSHServer::BatchesInput() const noexcept {
  // Compressed payloads hide their message number, and before the first NEWKEYS there is no
  // MAC: there every packet is handed on as soon as it is read.
  return FSSH2State == stEncrypted && FInputMAC && !DecompressesInput();
}

void TSSHServer::ProcessPackets() {
  std::array<TReceivedPacket, MaxBurst> Burst;
  size_t Count = 0;
  while (FConnectionOpen) {
    // A packet handed on (NEWKEYS) may have changed the keys.
    const int32_t MACLength = FSSH2State == stEncrypted && FInputMAC ? FInputMAC->Length() : 0;
    const int32_t Held = FInBufferIndex - FInPacketStart;
    uint8_t* Packet = FInBuffer.data() + FInPacketStart;
    if (FReceiveState == rsRecordHeaderWanted) {
      if (Held < FirstBlockSize()) {
        FInBufferNeeded = FirstBlockSize() - Held;
        break;
      }
      if (!ProcessPacketHeader(Packet)) {
        // The packets before it were sound: they are handed on first.
        DispatchBurst(std::span(Burst).first(Count));
        if (FConnectionOpen) {
          FInBufferNeeded = 0;
          Fail(SSH_ERROR_INVALID_PACKET_SIZE, SSH_ERROR_INVALID_PACKET, "Invalid packet size");
        }
        return;
      }
    }
    const int32_t Whole = static_cast<int32_t>(sizeof(uint32_t) + FInPacketLength) + MACLength;
    if (Held < Whole) {
      FInBufferNeeded = Whole - Held;
      break;
    }
    const int32_t Clear = Whole - MACLength;
    if (FSSH2State == stEncrypted && FInputCrypto && Clear > FInBufferOffset)
      RunCipher(*FInputCrypto, false, Packet + FInBufferOffset, Clear - FInBufferOffset);
    Burst[Count++] = {FInPacketStart, Clear, FPaddingSize};
    FInPacketStart += Whole;
    FReceiveState = rsRecordHeaderWanted;
    // NEWKEYS changes the keys of the packets after it: they wait until it has been handled.
    const bool NewKeys = Clear - FPaddingSize > PacketHeaderSize && Packet[PacketHeaderSize] == SSH_MSG_NEWKEYS;
    if (Count == Burst.size() || NewKeys || !BatchesInput()) {
      DispatchBurst(std::span(Burst).first(Count));
      Count = 0;
    }
  }
  DispatchBurst(std::span(Burst).first(Count));
  if (!FConnectionOpen) FInBufferNeeded = 0;
}

bool TSSHServer::ProcessPacketHeader(uint8_t* Packet) {
  const int32_t FirstBlock = FirstBlockSize();
  if (FSSH2State == stEncrypted && FInputCrypto) RunCipher(*FInputCrypto, false, Packet, FirstBlock);
  FInPacketLength = platform::LoadBE32(Packet);
  FPaddingSize = Packet[4];
  std::copy_n(Packet, PacketHeaderSize, FInBufferHeader.begin());
  FInBufferOffset = FirstBlock;
  const int64_t MACLength = FSSH2State == stEncrypted && FInputMAC ? FInputMAC->Length() : 0;
  const int64_t Needed = int64_t{FInPacketLength} - 1 - (FirstBlock - PacketHeaderSize) + MACLength;
  // The packet fills whole blocks, starts with the block already read, and its padding is
  // at least four bytes and inside the packet (RFC 4253 section 6).
  const bool Framed = (int64_t{FInPacketLength} + 4) % FirstBlock == 0 && FPaddingSize >= MinPadding &&
                      int64_t{FPaddingSize} <= int64_t{FInPacketLength} - 1;
  if (Needed < 0 || Needed >= SSH_IN_BUFFER_SIZE || !Framed) return false;
  FReceiveState = rsRecordWanted;
  return true;
}

void TSSHServer::DispatchBurst(std::span<const TReceivedPacket> Burst) {
  if (Burst.empty()) return;
  size_t Sound = Burst.size();
  if (FSSH2State == stEncrypted && FInputMAC) {
    std::array<TSSHMACPacket, MaxBurst> MACs;
    for (size_t I = 0; I < Burst.size(); ++I) {
      uint8_t* Packet = FInBuffer.data() + Burst[I].Start;
      MACs[I] = {FSSH2ClientSequenceNumber + static_cast<uint32_t>(I),
                 std::span<const uint8_t>(Packet, static_cast<size_t>(Burst[I].Length)),
                 {},
                 Packet + Burst[I].Length};
    }
    Sound = FInputMAC->VerifyMany(std::span(MACs).first(Burst.size()));
  }
  for (size_t I = 0; I < Sound && FConnectionOpen; ++I) {
    const uint8_t* Packet = FInBuffer.data() + Burst[I].Start;
    DispatchPacket(std::span(Packet + PacketHeaderSize,
                             static_cast<size_t>(Burst[I].Length - PacketHeaderSize - Burst[I].Padding)));
  }
  if (Sound < Burst.size() && FConnectionOpen) Fail(SSH_ERROR_MAC_ERROR, SSH_ERROR_INVALID_PACKET, "Invalid MAC");
}

// --- sending ---

TSSHPayloadWriter TSSHServer::BeginMessage(uint8_t MessageNumber) {
  // Anything but channel data goes out at once, after the batched packets before it.
  FlushSendBatch();
  // Not zero-filled: a connection's packets touch only the pages they need.
  if (!FOutBuffer) FOutBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(SSH_OUT_BUFFER_SIZE));
  FMessageStart = FOutBuffer.get();
  TSSHPayloadWriter Writer(std::span(FMessageStart + SSH_OUT_PAYLOAD_OFFSET, static_cast<size_t>(SSH_MAX_PAYLOAD)));
  Writer.WriteByte(MessageNumber);
  return Writer;
}

TSSHPayloadWriter TSSHServer::BeginBatchedMessage(uint8_t MessageNumber, size_t PayloadSize) {
  if (FSendBatchDepth == 0) return BeginMessage(MessageNumber);
  const size_t Room = SSH_OUT_PAYLOAD_OFFSET + PayloadSize + BatchSlack;
  if (FSendBatchBuffer.size() < FSendBatchUsed + Room) FSendBatchBuffer.resize(FSendBatchUsed + Room);
  FMessageStart = FSendBatchBuffer.data() + FSendBatchUsed;
  TSSHPayloadWriter Writer(std::span(FMessageStart + SSH_OUT_PAYLOAD_OFFSET, PayloadSize + BatchSlack / 2));
  Writer.WriteByte(MessageNumber);
  return Writer;
}

void TSSHServer::BeginSendBatch() { ++FSendBatchDepth; }

void TSSHServer::EndSendBatch() {
  if (FSendBatchDepth > 0 && --FSendBatchDepth == 0) FlushSendBatch();
}

void TSSHServer::SendPacket(int32_t PayloadLength) {
  if (!FConnectionOpen) return;
  uint8_t* Out = FMessageStart;
  const bool Batched = Out != FOutBuffer.get();
  const size_t CompressionRoom = Batched ? FSendBatchBuffer.size() - FSendBatchUsed - SSH_OUT_PAYLOAD_OFFSET - BatchSlack / 2
                                         : static_cast<size_t>(SSH_MAX_PAYLOAD);
  FSSH2ServerLastMessage = Out[SSH_OUT_PAYLOAD_OFFSET];
  int32_t Length = PayloadLength;
  if (CompressesOutput()) {
    try {
      CompressPayload(std::span(Out + SSH_OUT_PAYLOAD_OFFSET, CompressionRoom), PayloadLength, Length);
    } catch (const std::exception& Error) {
      // The stream is broken: the DISCONNECT that follows goes out uncompressed.
      FSSH2Params.CompAlgorithmSC = SSH_COMPRESSION_NONE;
      Fail(SSH_ERROR_COMPRESSION_ERROR, SSH_ERROR_COMPRESSION_ERROR, Error.what());
      return;
    }
  }
  const int32_t Block = std::max(8, FSSH2Params.EncSCBlockSize);
  int32_t Padding = Block - (Length + PacketHeaderSize) % Block;
  if (Padding < MinPadding) Padding += Block;
  const int32_t Total = PacketHeaderSize + Length + Padding;
  platform::StoreBE32(Out, static_cast<uint32_t>(Length + Padding + 1));
  Out[4] = static_cast<uint8_t>(Padding);
  uint8_t* PaddingBytes = Out + PacketHeaderSize + Length;
  const bool Encrypted = FSSH2State == stEncrypted;
  if (Encrypted)
    crypto::RandomBytes(PaddingBytes, Padding);
  else
    std::fill_n(PaddingBytes, Padding, 0);
  const int32_t MACLength = Encrypted && FOutputMAC ? FOutputMAC->Length() : 0;
  if (Batched) {
    FSendBatch.push_back({FSendBatchUsed, Total, FSSH2ServerSequenceNumber++});
    FSendBatchUsed += static_cast<size_t>(Total + MACLength);
    if (FSendBatch.size() == MaxBurst) FlushSendBatch();
    return;
  }
  if (MACLength > 0) FOutputMAC->Compute(FSSH2ServerSequenceNumber, std::span(Out, static_cast<size_t>(Total)), {}, Out + Total);
  if (Encrypted && FOutputCrypto) RunCipher(*FOutputCrypto, true, Out, Total);
  ++FSSH2ServerSequenceNumber;
  DoSend(std::span(Out, static_cast<size_t>(Total + MACLength)));
}

void TSSHServer::FlushSendBatch() {
  if (FSendBatch.empty()) return;
  const size_t Used = FSendBatchUsed;
  std::array<TSSHMACPacket, MaxBurst> MACs;
  std::array<std::span<uint8_t>, MaxBurst> Packets;
  const size_t Count = FSendBatch.size();
  for (size_t I = 0; I < Count; ++I) {
    Packets[I] = std::span(FSendBatchBuffer.data() + FSendBatch[I].Offset, static_cast<size_t>(FSendBatch[I].Total));
    MACs[I] = {FSendBatch[I].SequenceNumber, Packets[I], {}, Packets[I].data() + Packets[I].size()};
  }
  // The batch is taken whatever happens next: its sequence numbers are spent.
  FSendBatch.clear();
  FSendBatchUsed = 0;
  if (!FConnectionOpen) return;
  if (FOutputMAC) FOutputMAC->ComputeMany(std::span(MACs).first(Count));
  if (FOutputCrypto)
    for (size_t I = 0; I < Count; ++I)
      RunCipher(*FOutputCrypto, true, Packets[I].data(), static_cast<int32_t>(Packets[I].size()));
  DoSend(std::span(FSendBatchBuffer.data(), Used));
}

}  // namespace corvane::ssh
