// Drives an Init/Update/Final hash with the message cut into pieces of the given sizes
// (cycling through them), so tests can compare piecewise and one-call digests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/primitives/SHA.h"
#include "platform/Bytes.h"

namespace corvane::crypto::testing {

template <typename TContext, typename InitFn, typename UpdateFn, typename FinalFn>
std::string DigestInPieces(const platform::ByteArray& Message, const std::vector<size_t>& Sizes, InitFn Init,
                           UpdateFn Update, FinalFn Final) {
  TContext Context;
  Init(Context);
  size_t Pos = 0;
  for (size_t I = 0; Pos < Message.size(); ++I) {
    const size_t N = std::min(Sizes[I % Sizes.size()], Message.size() - Pos);
    Update(Context, Message.data() + Pos, N);
    Pos += N;
  }
  return platform::BytesToHex(DigestBytes(Final(Context)));
}

inline platform::ByteArray Pattern(size_t N) {
  platform::ByteArray M(N);
  for (size_t I = 0; I < N; ++I) M[I] = static_cast<uint8_t>(I * 7 + 3);
  return M;
}

}  // namespace corvane::crypto::testing
