// Reading a stream's bytes into a hash in bounded pieces: the built-in hash engine and the
// hash facade read streams the same way.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Streams.h"

namespace corvane::crypto {

constexpr int64_t StreamPieceSize = 32768;

// Hands Consume(Pointer, Size) the bytes from the stream's position: Count bytes, or what is
// left when that is less, or all that is left when Count is 0. Stops early at a read that
// returns nothing.
template <class TConsume>
void ReadStreamInPieces(platform::TStream& Stream, int64_t Count, TConsume&& Consume) {
  const int64_t Left = Stream.Size() - Stream.Position();
  int64_t Remaining = Count != 0 ? std::min(Count, Left) : Left;
  uint8_t Piece[StreamPieceSize];
  while (Remaining > 0) {
    const int64_t Read = Stream.Read(Piece, std::min(Remaining, StreamPieceSize));
    if (Read <= 0) break;
    Consume(static_cast<const void*>(Piece), static_cast<int32_t>(Read));
    Remaining -= Read;
  }
}

}  // namespace corvane::crypto
