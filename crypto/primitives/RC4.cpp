// RC4 key schedule and keystream.
#include "crypto/primitives/RC4.h"

#include <cstring>
#include <utility>

#include "platform/Bytes.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {

void RC4ExpandKey(std::span<const uint8_t> Key, uint8_t (&State)[256]) {
  const size_t T = Key.size();
  if (T < 1 || T > 32)
    throw platform::EEncryptionError(platform::FormatText("Invalid key size [%d bits]", int(8 * T)));
  for (int I = 0; I < 256; ++I) State[I] = uint8_t(I);
  uint8_t J = 0;
  size_t KeyIndex = 0;
#pragma GCC unroll 8
  for (int I = 0; I < 256; ++I) {
    J = uint8_t(J + State[I] + Key[KeyIndex]);
    KeyIndex = KeyIndex + 1 == T ? 0 : KeyIndex + 1;
    std::swap(State[I], State[J]);
  }
}

void RC4Initialize(TRC4Context& Context, std::span<const uint8_t> Key) {
  RC4ExpandKey(Key, Context.TK);
  Context.L = 0;
  Context.K = 0;
}

bool RC4Encrypt(TRC4Context& Context, const void* InBuffer, void* OutBuffer, size_t Size) {
  const auto* In = static_cast<const uint8_t*>(InBuffer);
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  // A local copy of the state: the output stores cannot alias it, so the compiler keeps the
  // values it has just read instead of reloading them after every byte.
  uint8_t S[256];
  std::memcpy(S, Context.TK, sizeof(S));
  uint8_t I = Context.K, J = Context.L;
  for (size_t N = 0; N < Size; ++N) {
    I = uint8_t(I + 1);
    const uint8_t SI = S[I];
    J = uint8_t(J + SI);
    const uint8_t SJ = S[J];
    S[I] = SJ;
    S[J] = SI;
    Out[N] = In[N] ^ S[uint8_t(SI + SJ)];
  }
  std::memcpy(Context.TK, S, sizeof(S));
  platform::SecureZero(S, sizeof(S));
  Context.K = I;
  Context.L = J;
  return true;
}

bool RC4Decrypt(TRC4Context& Context, const void* InBuffer, void* OutBuffer, size_t Size) {
  return RC4Encrypt(Context, InBuffer, OutBuffer, Size);
}

}  // namespace corvane::crypto
