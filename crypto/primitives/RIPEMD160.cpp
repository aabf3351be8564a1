// RIPEMD-160 compression: two parallel lines of five 16-step rounds. Buffering and padding
// come from HashBlock.h; the context keeps its byte count as two 32-bit halves.
#include "crypto/primitives/RIPEMD160.h"

#include <bit>
#include <cstring>
#include <utility>

#include "crypto/primitives/HashBlock.h"

namespace corvane::crypto {

namespace {

// The four tables are indexed by step number 0 to 79, sixteen entries to a round. At step 16, for
// instance, the left line adds X[7] and rotates by 7, while the right adds X[6] and rotates by 9.
constexpr uint8_t LeftWord[80] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,  10, 6,  15, 3,  12, 0, 9,
    5, 2,  14, 11, 8,  3,  10, 14, 4, 9, 15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0, 8,
    12, 4, 13, 3,  7,  15, 14, 5,  6, 2, 4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr uint8_t RightWord[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3, 7,  0,  13, 5,  10, 14, 15, 8,
    12, 4,  9,  1, 2, 15, 5,  1,  3,  7,  14, 6,  9,  11, 8,  12, 2,  10, 0, 4,  13, 8,  6,  4,  1,  3,  11,
    15, 0,  5,  12, 2, 13, 9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6, 2,  13, 14, 0,  3,  9,  11};
constexpr uint8_t LeftShift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15,
    9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15,
    9,  8,  9,  14, 5,  6,  8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr uint8_t RightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12,
    7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14,
    6,  14, 6,  9,  12, 9,  12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// One constant serves a whole round. Zero falls in the left line's first round and the right
// line's last.
constexpr uint32_t LeftK[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr uint32_t RightK[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};

// The five boolean functions; the left line uses them in order 0..4, the right in 4..0.
template <int N>
constexpr uint32_t F(uint32_t X, uint32_t Y, uint32_t Z) {
  // Only the branch for N is compiled. In case 1 the bits of X choose between Y and Z; in case 3
  // the bits of Z choose between X and Y.
  if constexpr (N == 0) return X ^ Y ^ Z;
  if constexpr (N == 1) return (X & Y) | (~X & Z);
  if constexpr (N == 2) return (X | ~Y) ^ Z;
  if constexpr (N == 3) return (X & Z) | (Y & ~Z);
  if constexpr (N == 4) return X ^ (Y | ~Z);
}

// The five chaining registers of one line; each line works on its own copy until the two are
// combined at the end of the block.
struct Line {
  uint32_t A, B, C, D, E;
};

// One step of both lines; I is the step number, so word indices and shifts are constants.
template <int Round, int I>
inline void StepPair(Line& Left, Line& Right, const uint32_t (&X)[16]) {
  // T is computed from the old registers before the call, so A can be overwritten at once. The
  // assignments run from A through E to B so that each register is read before it is replaced.
  const auto Step = [](Line& L, uint32_t T) {
    L.A = L.E;
    L.E = L.D;
    L.D = std::rotl(L.C, 10);
    L.C = L.B;
    L.B = T;
  };
  // E is added after the rotation, outside the rotl call.
  Step(Left, std::rotl(Left.A + F<Round>(Left.B, Left.C, Left.D) + X[LeftWord[I]] + LeftK[Round], LeftShift[I]) +
                 Left.E);
  // The right line takes the functions in reverse: round 0 uses F<4>, round 4 uses F<0>.
  Step(Right, std::rotl(Right.A + F<4 - Round>(Right.B, Right.C, Right.D) + X[RightWord[I]] + RightK[Round],
                        RightShift[I]) +
                  Right.E);
}

template <int Round>
inline void RoundPair(Line& Left, Line& Right, const uint32_t (&X)[16]) {
  // The comma fold runs its steps strictly left to right, which matters because each step feeds
  // the next. Round 2 expands to steps 32 to 47.
  [&]<int... I>(std::integer_sequence<int, I...>) { (StepPair<Round, 16 * Round + I>(Left, Right, X), ...); }(
      std::make_integer_sequence<int, 16>{});
}

void RIPEMD160Compress(TRMD160Context& Ctx, const uint8_t* Block) {
  uint32_t X[16];
  for (int I = 0; I < 16; ++I) X[I] = platform::LoadLE32(Block + 4 * I);
  Line Left{Ctx.h1, Ctx.h2, Ctx.h3, Ctx.h4, Ctx.h5};
  // Both lines start from the same chaining value and read the same sixteen words, in different
  // orders.
  Line Right = Left;
  [&]<int... R>(std::integer_sequence<int, R...>) {
    (RoundPair<R>(Left, Right, X), ...);
  }(std::make_integer_sequence<int, 5>{});
  // The new h1 waits in T because the old h1 is still needed for h5. Each sum joins three
  // different register positions, and the updates go upwards so that every old value is read
  // before it is overwritten.
  const uint32_t T = Ctx.h2 + Left.C + Right.D;
  Ctx.h2 = Ctx.h3 + Left.D + Right.E;
  Ctx.h3 = Ctx.h4 + Left.E + Right.A;
  Ctx.h4 = Ctx.h5 + Left.A + Right.B;
  Ctx.h5 = Ctx.h1 + Left.B + Right.C;
  Ctx.h1 = T;
}

// Bytes still waiting in the buffer are not included; callers add BufSize for the full length.
int64_t CompletedBytes(const TRMD160Context& Ctx) {
  return static_cast<int64_t>((uint64_t(Ctx.MessageSizeHi) << 32) | Ctx.MessageSizeLo);
}

void RIPEMD160Feed(TRMD160Context& Ctx, const uint8_t* Input, uint32_t Count) {
  // The shared buffering code works with one total, so the context's block count and buffered
  // bytes are joined here and split again below.
  int64_t Size = CompletedBytes(Ctx) + Ctx.BufSize;
  hashblock::Update(Size, Ctx.Buffer, Ctx.BufSize, Input, Count,
                    [&Ctx](const uint8_t* Block) { RIPEMD160Compress(Ctx, Block); });
  // With 60 bytes buffered and 10 more fed, the total is 70, 6 remain in the buffer and 64 is
  // stored as completed.
  const uint64_t Completed = static_cast<uint64_t>(Size) - Ctx.BufSize;
  Ctx.MessageSizeLo = static_cast<uint32_t>(Completed);
  Ctx.MessageSizeHi = static_cast<uint32_t>(Completed >> 32);
}

}  // namespace

// Clearing the whole context also resets the buffer fill and both halves of the byte count.
void RIPEMD160Init(TRMD160Context& Context) {
  std::memset(&Context, 0, sizeof(Context));
  Context.h1 = 0x67452301;
  Context.h2 = 0xEFCDAB89;
  Context.h3 = 0x98BADCFE;
  Context.h4 = 0x10325476;
  Context.h5 = 0xC3D2E1F0;
}

void RIPEMD160Update(TRMD160Context& Context, const void* Buffer, int32_t Count) {
  // This test must precede the cast, which would turn a negative count into a huge unsigned one.
  if (Count <= 0) return;
  RIPEMD160Feed(Context, static_cast<const uint8_t*>(Buffer), static_cast<uint32_t>(Count));
}

TMessageDigest160 RIPEMD160Final(TRMD160Context& Context) {
  // The length passed covers the whole message, buffered tail included.
  hashblock::Finish<64, 8, false>(CompletedBytes(Context) + Context.BufSize, Context.Buffer, Context.BufSize,
                                  [&Context](const uint8_t* Block) { RIPEMD160Compress(Context, Block); });
  uint8_t Out[20];
  const uint32_t H[5] = {Context.h1, Context.h2, Context.h3, Context.h4, Context.h5};
  // The digest is the five chaining words in order, each stored low byte first whatever the host's
  // byte order.
  for (int I = 0; I < 5; ++I) platform::StoreLE32(Out + 4 * I, H[I]);
  TMessageDigest160 Result;
  std::memcpy(&Result, Out, sizeof(Result));
  return Result;
}

// Count goes straight to the feed routine as unsigned, so a single call can take more than the
// 2^31 - 1 bytes RIPEMD160Update's signed count allows.
TMessageDigest160 RIPEMD160Digest(const void* Buffer, uint32_t Count) {
  TRMD160Context Context;
  RIPEMD160Init(Context);
  RIPEMD160Feed(Context, static_cast<const uint8_t*>(Buffer), Count);
  return RIPEMD160Final(Context);
}

}  // namespace corvane::crypto
