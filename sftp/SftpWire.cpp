// SFTP field writer and byte text.
#include "sftp/SftpWire.h"

#include <cstring>

#include "platform/Charset.h"

namespace corvane::sftp {

// Places SFTP fields in the target buffer and converts byte text. The write methods obtain their
// room from Reserve, which moves the position; its pointer holds only until the buffer next grows,
// so a field must be filled before the next one is reserved.
uint8_t* TSftpWriter::Reserve(size_t Count) {
  if (FPosition + Count > FTarget.size()) FTarget.resize(FPosition + Count);
  uint8_t* Field = FTarget.data() + FPosition;
  FPosition += Count;
  return Field;
}

void TSftpWriter::WriteUInt16(uint16_t Value) {
  uint8_t* P = Reserve(2);
  P[0] = static_cast<uint8_t>(Value >> 8);
  P[1] = static_cast<uint8_t>(Value);
}

void TSftpWriter::WriteBytes(std::span<const uint8_t> Bytes) {
  if (!Bytes.empty()) std::memcpy(Reserve(Bytes.size()), Bytes.data(), Bytes.size());
}

void TSftpWriter::WriteString(std::span<const uint8_t> Bytes) {
  // The length goes out for an empty string too, as four zero bytes.
  WriteUInt32(static_cast<uint32_t>(Bytes.size()));
  WriteBytes(Bytes);
}

void TSftpWriter::WriteString(std::string_view Bytes) {
  WriteString(std::span(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()));
}

void TSftpWriter::WriteByteText(std::string_view Text) { WriteString(ByteTextToBytes(Text)); }

std::string ByteTextFromBytes(std::span<const uint8_t> Bytes) {
  std::string Text;
  Text.reserve(Bytes.size());
  for (uint8_t Byte : Bytes) {
    if (Byte < 0x80) {
      Text.push_back(static_cast<char>(Byte));
    } else {
      // Two UTF-8 bytes carry the value: 0xE9 becomes 0xC3 0xA9.
      Text.push_back(static_cast<char>(0xC0 | (Byte >> 6)));
      Text.push_back(static_cast<char>(0x80 | (Byte & 0x3F)));
    }
  }
  return Text;
}

ByteArray ByteTextToBytes(std::string_view Text) {
  bool Ascii = true;
  for (char C : Text) Ascii = Ascii && static_cast<uint8_t>(C) < 0x80;
  if (Ascii) return platform::BytesOf(Text);
  ByteArray Bytes;
  Bytes.reserve(Text.size());
  // The cast keeps the low 8 bits of each UTF-16 unit, so U+0141 goes out as 0x41.
  for (char16_t Unit : platform::UTF8ToUTF16(Text)) Bytes.push_back(static_cast<uint8_t>(Unit));
  return Bytes;
}

}  // namespace corvane::sftp
