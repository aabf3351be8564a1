// Shared helpers of the SFTP tests: a request builder, a harness that feeds an engine and
// splits what it sends into replies, and reply checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Bytes.h"
#include "sftp/SftpServer.h"
#include "sftp/SftpWire.h"

namespace corvane::sftp::test {

using platform::ByteArray;

// One packet body: the type, the request id (except INIT) and the fields added.
class TPacketBuilder {
public:
  explicit TPacketBuilder(uint8_t Type) { Byte(Type); }
  TPacketBuilder(uint8_t Type, uint32_t Id) {
    Byte(Type);
    UInt32(Id);
  }

  TPacketBuilder& Byte(uint8_t Value) { return Add([&](TSftpWriter& W) { W.WriteByte(Value); }); }
  TPacketBuilder& UInt32(uint32_t Value) { return Add([&](TSftpWriter& W) { W.WriteUInt32(Value); }); }
  TPacketBuilder& UInt64(uint64_t Value) { return Add([&](TSftpWriter& W) { W.WriteUInt64(Value); }); }
  TPacketBuilder& String(std::string_view Value) { return Add([&](TSftpWriter& W) { W.WriteString(Value); }); }
  TPacketBuilder& String(const ByteArray& Value) { return Add([&](TSftpWriter& W) { W.WriteString(Value); }); }
  TPacketBuilder& Raw(const ByteArray& Value) { return Add([&](TSftpWriter& W) { W.WriteBytes(Value); }); }
  TPacketBuilder& Attributes(const TSftpFileAttributes& Value, int32_t Version) {
    return Add([&](TSftpWriter& W) { Value.Encode(W, Version); });
  }

  const ByteArray& Body() const noexcept { return FBody; }
  // The body behind its length field.
  ByteArray Frame() const {
    ByteArray Framed;
    TSftpWriter Writer(Framed);
    Writer.WriteUInt32(static_cast<uint32_t>(FBody.size()));
    Writer.WriteBytes(FBody);
    return Framed;
  }

private:
  template <typename TWrite>
  TPacketBuilder& Add(TWrite&& Write) {
    TSftpWriter Writer(FBody);
    Write(Writer);
    return *this;
  }

  ByteArray FBody;
};

inline ByteArray operator+(ByteArray A, const ByteArray& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

inline ByteArray HandleOf(int32_t Index) { return TSftpHandleTable::HandleToString(Index); }

// One packet the engine sent: its type, the id (0 for VERSION) and the fields after them.
struct TReply {
  uint8_t Type = 0;
  uint32_t Id = 0;
  ByteArray Body;

  TSSHReader Reader() const { return TSSHReader(Body); }
};

// An engine whose input and output are byte strings of the test.
class TEngineHarness {
public:
  TEngineHarness() {
    Server.OnReceive = [this](TSFTPServer&, void* Buffer, int32_t MaxSize, int32_t& Written) {
      const size_t Count = std::min({Pending.size(), static_cast<size_t>(MaxSize), ReceiveLimit});
      if (Count > 0) std::memcpy(Buffer, Pending.data(), Count);
      Pending.erase(Pending.begin(), Pending.begin() + static_cast<ptrdiff_t>(Count));
      Written = static_cast<int32_t>(Count);
    };
    Server.OnSend = [this](TSFTPServer&, const void* Buffer, int32_t Size) {
      const auto* Bytes = static_cast<const uint8_t*>(Buffer);
      Sent.insert(Sent.end(), Bytes, Bytes + Size);
    };
    Server.OnError = [this](TSFTPServer&, int32_t Code, const std::string& Comment) { Errors.emplace_back(Code, Comment); };
    Server.Open();
  }

  // Hands the bytes to the engine and lets it take all of them.
  void Feed(const ByteArray& Bytes) {
    Pending.insert(Pending.end(), Bytes.begin(), Bytes.end());
    for (int Round = 0; Round < 100000 && !Pending.empty(); ++Round) Server.DataAvailable();
  }
  void Feed(const TPacketBuilder& Packet) { Feed(Packet.Frame()); }

  // Every packet sent since the last call.
  std::vector<TReply> TakeReplies() {
    std::vector<TReply> Replies;
    TSSHReader Reader(Sent);
    while (!Reader.AtEnd()) {
      TSSHReader Packet(Reader.ReadBytes(Reader.ReadUInt32()));
      TReply Reply;
      Reply.Type = Packet.ReadByte();
      if (Reply.Type != SSH_FXP_VERSION) Reply.Id = Packet.ReadUInt32();
      const auto Rest = Packet.Rest();
      Reply.Body.assign(Rest.begin(), Rest.end());
      Replies.push_back(std::move(Reply));
    }
    Sent.clear();
    return Replies;
  }

  // Sends one request and returns its one reply.
  TReply Exchange(const TPacketBuilder& Packet) {
    Feed(Packet);
    auto Replies = TakeReplies();
    EXPECT_EQ(Replies.size(), 1u);
    return Replies.empty() ? TReply{} : Replies.front();
  }

  // INIT with Version; returns the VERSION reply.
  TReply Init(uint32_t Version) { return Exchange(TPacketBuilder(SSH_FXP_INIT).UInt32(Version)); }

  TSFTPServer Server;
  ByteArray Pending;
  ByteArray Sent;
  size_t ReceiveLimit = SIZE_MAX;
  std::vector<std::pair<int32_t, std::string>> Errors;
};

// A STATUS reply's code and message.
inline std::pair<uint32_t, std::string> StatusOf(const TReply& Reply) {
  EXPECT_EQ(Reply.Type, SSH_FXP_STATUS);
  if (Reply.Type != SSH_FXP_STATUS) return {UINT32_MAX, ""};
  TSSHReader Reader = Reply.Reader();
  const uint32_t Code = Reader.ReadUInt32();
  std::string Message = platform::StringOf(Reader.ReadStringView());
  Reader.ReadStringView();  // language tag
  EXPECT_TRUE(Reader.AtEnd());
  return {Code, Message};
}

inline std::pair<uint32_t, std::string> Status(uint32_t Code, std::string Message) { return {Code, std::move(Message)}; }

// A HANDLE reply's handle string.
inline ByteArray HandleOf(const TReply& Reply) {
  EXPECT_EQ(Reply.Type, SSH_FXP_HANDLE);
  if (Reply.Type != SSH_FXP_HANDLE) return {};
  TSSHReader Reader = Reply.Reader();
  const auto Handle = Reader.ReadStringView();
  return ByteArray(Handle.begin(), Handle.end());
}

// The names of a NAME reply (and its end-of-list flag in version 6).
struct TNameList {
  std::vector<std::string> Names;
  std::vector<std::string> LongNames;
  bool EndOfList = false;
  bool HasEndOfList = false;
};

inline TNameList NamesOf(const TReply& Reply, int32_t Version) {
  TNameList List;
  EXPECT_EQ(Reply.Type, SSH_FXP_NAME);
  if (Reply.Type != SSH_FXP_NAME) return List;
  TSSHReader Reader = Reply.Reader();
  for (uint32_t Count = Reader.ReadUInt32(); Count > 0; --Count) {
    List.Names.push_back(platform::StringOf(Reader.ReadStringView()));
    if (Version < 4) List.LongNames.push_back(platform::StringOf(Reader.ReadStringView()));
    TSftpFileAttributes Attributes;
    Attributes.Decode(Reader, Version);
  }
  if (Version >= 6 && !Reader.AtEnd()) {
    List.HasEndOfList = true;
    List.EndOfList = Reader.ReadBoolean();
  }
  EXPECT_TRUE(Reader.AtEnd());
  return List;
}

}  // namespace corvane::sftp::test
