// Remote text conversions.
#include "sftp/SftpText.h"

#include "platform/Charset.h"

namespace corvane::sftp {

// Converts names and paths between wire bytes and UTF-8 text; with UseUTF8 set no character
// conversion runs, otherwise each direction goes through the ANSI code page.
std::string RemoteBytesToText(std::span<const uint8_t> Bytes, bool UseUTF8) {
  std::string Text = platform::StringOf(Bytes);
  return UseUTF8 ? Text : platform::AnsiToUTF8(Text);
}

platform::ByteArray TextToRemoteBytes(std::string_view Text, bool UseUTF8) {
  return platform::BytesOf(UseUTF8 ? std::string(Text) : platform::UTF8ToAnsi(Text));
}

}  // namespace corvane::sftp
