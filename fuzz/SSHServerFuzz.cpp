// Fuzzes the SSH server transport with raw client bytes. The first byte picks the stage the
// bytes arrive in: right after the client's identification line (identification, KEXINIT and
// the key-exchange messages in clear), or after a completed key exchange with the "none"
// cipher, MAC and compression, where the same framing reaches the service, authentication and
// connection dispatch. The second byte sets how many bytes each read delivers. Whatever the
// bytes, the engine must answer, refuse or end the connection without fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tests/ssh/TestSSHClient.h"

using namespace corvane::ssh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const bool AfterKeys = (Data[0] & 1) != 0;
  const size_t Chunk = 1 + Data[1] * 61u;
  std::span<const uint8_t> Input(Data + 2, Size - 2);

  test::TTestSSHClient Client(CORVANE_SOURCE_DIR "/tests/ssh/data/rsa-pem");
  if (AfterKeys) {
    test::TClientAlgorithms Algorithms;
    Algorithms.Mac = "none";
    Client.Start(Algorithms);
    if (!Client.CompleteFixedGroupExchange(Algorithms)) std::abort();
  } else {
    Client.Open();
    Client.Feed(Client.ClientLine + "\r\n");
  }
  while (!Input.empty() && !Client.Closed) {
    const auto Piece = Input.first(std::min(Input.size(), Chunk));
    Client.Feed(Piece);
    Input = Input.subspan(Piece.size());
  }
  return 0;
}
