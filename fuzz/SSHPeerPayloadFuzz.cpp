// Fuzzes what the transport does with a peer's payload before any handler sees it: inflating
// it on one stream that lives across packets (bounded, never over-reading), and turning its
// text fields into strings through UTF-8, Windows-1252 and a remote character set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ssh/SSHCompression.h"
#include "ssh/SSHRemoteText.h"
#include "ssh/SSHUtils.h"

namespace {

using namespace corvane::ssh;

constexpr size_t PayloadLimit = 263168;

// The first byte splits the data into packets of up to 256 bytes fed to one inflate stream.
void Inflate(std::span<const uint8_t> Data) {
  if (Data.empty()) return;
  const size_t PacketSize = static_cast<size_t>(Data[0]) + 1;
  Data = Data.subspan(1);
  TZlibContext Context;
  ZlibInitDecompression(Context);
  ByteArray Out;
  try {
    while (!Data.empty()) {
      const size_t Count = std::min(PacketSize, Data.size());
      Out.clear();
      ZlibDecompress(Context, Data.first(Count), Out, PayloadLimit);
      if (Out.size() > PayloadLimit) __builtin_trap();
      Data = Data.subspan(Count);
    }
  } catch (const ESSHError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::span<const uint8_t> Input(Data, Size);
  Inflate(Input);
  RemoteBytesToString(Input, true, nullptr);
  RemoteBytesToString(Input, false, nullptr);
  static TSSHRemoteCharset Charset = [] {
    TSSHRemoteCharset C;
    C.SetName("SHIFT_JIS");
    return C;
  }();
  const std::string Text = RemoteBytesToString(Input, false, Charset.ToLocal());
  StringToRemoteBytes(Text, false, Charset.FromLocal());
  return 0;
}
