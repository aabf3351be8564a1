// Reading and writing SFTP fields: peer bytes are read through the SSH wire cursor; replies and
// records are built by a writer that appends to or fills a byte buffer; "byte text" maps one
// byte to one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "ssh/SSHUtils.h"

namespace corvane::sftp {

using platform::ByteArray;

using ssh::TSSHReader;

// The fields the wire cursor does not name: a signed 64-bit number, and a string bounded only
// by the bytes left (bulk data such as a WRITE's payload, which may exceed the string cap).
inline int64_t ReadInt64(TSSHReader& Reader) { return static_cast<int64_t>(Reader.ReadUInt64()); }
inline std::span<const uint8_t> ReadData(TSSHReader& Reader) { return Reader.ReadBytes(Reader.ReadUInt32()); }

// Writes SSH wire fields into Target from a position on, growing it only when the field does
// not fit; appends when constructed without a position.
class TSftpWriter {
public:
  explicit TSftpWriter(ByteArray& Target) noexcept : FTarget(Target), FPosition(Target.size()) {}
  TSftpWriter(ByteArray& Target, size_t Position) noexcept : FTarget(Target), FPosition(Position) {}

  void WriteByte(uint8_t Value) { *Reserve(1) = Value; }
  void WriteBoolean(bool Value) { WriteByte(Value ? 1 : 0); }
  void WriteUInt16(uint16_t Value);
  void WriteUInt32(uint32_t Value) { platform::StoreBE32(Reserve(4), Value); }
  void WriteUInt64(uint64_t Value) { platform::StoreBE64(Reserve(8), Value); }
  void WriteInt64(int64_t Value) { WriteUInt64(static_cast<uint64_t>(Value)); }
  void WriteBytes(std::span<const uint8_t> Bytes);
  void WriteString(std::span<const uint8_t> Bytes);
  void WriteString(std::string_view Bytes);
  // Writes text as byte text, as a string.
  void WriteByteText(std::string_view Text);

  // Room for Count bytes at the position, to be filled in place; the position moves past it.
  uint8_t* Reserve(size_t Count);
  size_t Position() const noexcept { return FPosition; }
  void SetPosition(size_t Position) noexcept { FPosition = Position; }

private:
  ByteArray& FTarget;
  size_t FPosition;
};

// Byte text: each byte is the character of the same value (U+0000 to U+00FF, as UTF-8 in
// memory), and each character goes out as its low 8 bits.
std::string ByteTextFromBytes(std::span<const uint8_t> Bytes);
ByteArray ByteTextToBytes(std::string_view Text);

}  // namespace corvane::sftp
