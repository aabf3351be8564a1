// The binary packet protocol of the SSH server (RFC 4253 section 6): cutting the client's
// byte stream into packets, decrypting and checking them, and building, protecting and
// sending the server's packets in place in the output buffer.
#include "ssh/SSHServer.h"

#include <algorithm>
#include <cstring>

#include "crypto/primitives/Random.h"

namespace corvane::ssh {

namespace {

constexpr int32_t PacketHeaderSize = 5;  // packet_length and padding_length
constexpr int32_t MinPadding = 4;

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

void TSSHServer::ProcessPacketHeader() {
  const int32_t FirstBlock = FInBufferIndex;
  uint8_t* In = FInBuffer.data();
  if (FSSH2State == stEncrypted && FInputCrypto) RunCipher(*FInputCrypto, false, In, FirstBlock);
  const uint32_t PacketLength = platform::LoadBE32(In);
  FPaddingSize = In[4];
  std::copy_n(In, PacketHeaderSize, FInBufferHeader.begin());
  const int32_t Rest = FirstBlock - PacketHeaderSize;
  std::memmove(In, In + PacketHeaderSize, static_cast<size_t>(Rest));
  FInBufferIndex = Rest;
  FInBufferOffset = Rest;

  const int64_t MACLength = FSSH2State == stEncrypted && FInputMAC ? FInputMAC->Length() : 0;
  const int64_t Needed = int64_t{PacketLength} - 1 - Rest + MACLength;
  // The packet fills whole blocks, starts with the block already read, and its padding is
  // at least four bytes and inside the packet (RFC 4253 section 6).
  const bool Framed = (int64_t{PacketLength} + 4) % FirstBlockSize() == 0 && FPaddingSize >= MinPadding &&
                      int64_t{FPaddingSize} <= int64_t{PacketLength} - 1;
  if (Needed < 0 || Needed >= SSH_IN_BUFFER_SIZE || !Framed) {
    FInBufferNeeded = 0;
    Fail(SSH_ERROR_INVALID_PACKET_SIZE, SSH_ERROR_INVALID_PACKET, "Invalid packet size");
    return;
  }
  FReceiveState = rsRecordWanted;
  FInBufferNeeded = static_cast<int32_t>(Needed);
  if (FInBufferNeeded == 0) ProcessPacketBody();
}

void TSSHServer::ProcessPacketBody() {
  const bool Encrypted = FSSH2State == stEncrypted;
  const int32_t MACLength = Encrypted && FInputMAC ? FInputMAC->Length() : 0;
  const int32_t BodyLength = FInBufferIndex - MACLength;
  uint8_t* In = FInBuffer.data();
  if (Encrypted && FInputCrypto && BodyLength > FInBufferOffset)
    RunCipher(*FInputCrypto, false, In + FInBufferOffset, BodyLength - FInBufferOffset);
  const std::span<const uint8_t> Body(In, static_cast<size_t>(BodyLength));
  if (MACLength > 0 &&
      !FInputMAC->Verify(FSSH2ClientSequenceNumber, FInBufferHeader, Body,
                         std::span<const uint8_t>(In + BodyLength, static_cast<size_t>(MACLength)))) {
    Fail(SSH_ERROR_MAC_ERROR, SSH_ERROR_INVALID_PACKET, "Invalid MAC");
    return;
  }
  DispatchPacket(Body.first(static_cast<size_t>(BodyLength - FPaddingSize)));
  if (FConnectionOpen) WaitForNextPacket();
}

void TSSHServer::WaitForNextPacket() {
  FReceiveState = rsRecordHeaderWanted;
  FInBufferIndex = 0;
  FInBufferOffset = 0;
  FInBufferNeeded = FirstBlockSize();
}

// --- sending ---

TSSHPayloadWriter TSSHServer::BeginMessage(uint8_t MessageNumber) {
  TSSHPayloadWriter Writer(std::span(FOutBuffer.data() + SSH_OUT_PAYLOAD_OFFSET, static_cast<size_t>(SSH_MAX_PAYLOAD)));
  Writer.WriteByte(MessageNumber);
  return Writer;
}

void TSSHServer::SendPacket(int32_t PayloadLength) {
  if (!FConnectionOpen) return;
  uint8_t* Out = FOutBuffer.data();
  FSSH2ServerLastMessage = Out[SSH_OUT_PAYLOAD_OFFSET];
  int32_t Length = PayloadLength;
  if (CompressesOutput()) {
    try {
      CompressPayload(std::span(Out + SSH_OUT_PAYLOAD_OFFSET, static_cast<size_t>(SSH_MAX_PAYLOAD)), PayloadLength,
                      Length);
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
  int32_t MACLength = 0;
  if (Encrypted) {
    crypto::RandomBytes(PaddingBytes, Padding);
    if (FOutputMAC) {
      MACLength = FOutputMAC->Length();
      FOutputMAC->Compute(FSSH2ServerSequenceNumber, std::span(Out, static_cast<size_t>(Total)), {}, Out + Total);
    }
    if (FOutputCrypto) RunCipher(*FOutputCrypto, true, Out, Total);
  } else {
    std::fill_n(PaddingBytes, Padding, 0);
  }
  ++FSSH2ServerSequenceNumber;
  DoSend(std::span(Out, static_cast<size_t>(Total + MACLength)));
}

}  // namespace corvane::ssh
