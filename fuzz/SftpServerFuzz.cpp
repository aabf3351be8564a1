// Fuzzes the SFTP engine's packet input. The first byte picks the protocol version that an INIT
// negotiates (so every version's decoders are reached), the second how many bytes each read
// delivers, the third the versions the engine accepts (bit n: version n; 0 for all), and the
// fourth the engine's other settings (bits below). The rest is the client's byte stream, served
// by the in-memory file system. Whatever the bytes, the engine answers or drops them without
// fault, and closing it releases every file and listing the requests opened.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sftp/SftpServer.h"
#include "tests/sftp/SftpMemoryFiles.h"

using namespace corvane::sftp;

namespace {

// The fourth byte.
constexpr uint8_t UTF8OnVersion3 = 1;
constexpr uint8_t FilenameCharset = 2;  // offered in version 6, so translation control is taken
constexpr uint8_t RemoteCharset = 4;    // names pass a character-set converter
constexpr uint8_t NoVendorID = 8;       // the owner keeps the vendor record back
constexpr uint8_t LineFeedOnly = 16;    // the "newline" extension carries LF

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 4) return 0;
  const uint8_t Version = Data[0] % 8;
  const size_t Chunk = 1 + Data[1] * 97u;
  const uint8_t Versions = Data[2] & 0x7F;
  const uint8_t Settings = Data[3];
  std::span<const uint8_t> Input(Data + 4, Size - 4);

  TSFTPServer Server;
  test::TMemoryFileSystem Files;
  Files.Files["/f"] = corvane::platform::ByteArray(70000, 0x42);
  Files.Directories.insert("/d");
  Files.Attach(Server);
  if (Versions != 0) Server.SetVersions(TSftpVersions::FromMask(Versions));
  Server.SetUseUTF8OnSFTP3((Settings & UTF8OnVersion3) != 0);
  if (Settings & FilenameCharset) Server.SetFilenameCharset("ISO-8859-1");
  if (Settings & RemoteCharset) Server.SetRemoteCharset("ISO-8859-1");
  if (Settings & NoVendorID) Server.OnSendVendorID = [](TSFTPServer&, TSftpVendorIDExtension&, bool& Send) { Send = false; };
  if (Settings & LineFeedOnly) Server.SetNewLineConvention({'\n'});
  const uint8_t Init[] = {0, 0, 0, 5, SSH_FXP_INIT, 0, 0, 0, Version};
  std::span<const uint8_t> Pending(Init);
  Server.OnReceive = [&](TSFTPServer&, void* Buffer, int32_t MaxSize, int32_t& Written) {
    if (Pending.empty()) std::swap(Pending, Input);
    const size_t Count = std::min({Pending.size(), static_cast<size_t>(MaxSize), Chunk});
    if (Count > 0) std::memcpy(Buffer, Pending.data(), Count);
    Pending = Pending.subspan(Count);
    Written = static_cast<int32_t>(Count);
  };
  Server.OnSend = [](TSFTPServer&, const void*, int32_t Size) {
    if (Size < 5 || Size > TSFTPServer::BufferSize) std::abort();
  };
  Server.Open();
  while (!Pending.empty() || !Input.empty()) Server.DataAvailable();
  Server.Close();
  if (Files.OpenObjects() != 0) std::abort();
  return 0;
}
