// Fuzzes the SFTP engine's packet input: the first byte picks the protocol version that an INIT
// negotiates (so every version's decoders are reached), the second how many bytes each read
// delivers, and the rest is the client's byte stream, served by the in-memory file system.
// Whatever the bytes, the engine answers or drops them without fault, and closing it releases
// every file and listing the requests opened.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sftp/SftpServer.h"
#include "tests/sftp/SftpMemoryFiles.h"

using namespace corvane::sftp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const uint8_t Version = Data[0] % 8;
  const size_t Chunk = 1 + Data[1] * 97u;
  std::span<const uint8_t> Input(Data + 2, Size - 2);

  TSFTPServer Server;
  test::TMemoryFileSystem Files;
  Files.Files["/f"] = corvane::platform::ByteArray(70000, 0x42);
  Files.Directories.insert("/d");
  Files.Attach(Server);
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
