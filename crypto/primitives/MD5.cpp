// MD5 compression (RFC 1321); buffering and padding come from HashBlock.h.
#include "crypto/primitives/MD5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "crypto/primitives/HashBlock.h"

namespace corvane::crypto {

namespace {

// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr std::array<uint32_t, 64> T = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Message word used by step I: X[I], X[5I+1], X[3I+5], X[7I] (mod 16) in rounds 1 to 4.
constexpr std::array<uint8_t, 64> Index = [] {
  std::array<uint8_t, 64> R{};
  for (int I = 0; I < 16; ++I) {
    // The multipliers 1, 5, 3 and 7 are odd, so each round visits all 16 words exactly once. Round
    // 2 starts with words 1, 6, 11, 0 and round 3 with 5, 8, 11, 14.
    R[I] = static_cast<uint8_t>(I);
    R[16 + I] = static_cast<uint8_t>((5 * I + 1) & 15);
    R[32 + I] = static_cast<uint8_t>((3 * I + 5) & 15);
    R[48 + I] = static_cast<uint8_t>((7 * I) & 15);
  }
  return R;
}();

// Rotation counts, one row per round; the column is the step number modulo 4.
constexpr int Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// One round of 16 steps with its auxiliary function; the four registers rotate roles each step.
template <int Round, typename Fn>
inline void MD5Round(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, const uint32_t (&X)[16], Fn F) {
  constexpr int First = 16 * Round;
  // W is the register being replaced, and P, Q, R are the other three in role order. The additions
  // wrap modulo 2^32, as MD5 requires.
  const auto Step = [&](uint32_t& W, uint32_t P, uint32_t Q, uint32_t R, int I, int S) {
    W = P + std::rotl(W + F(P, Q, R) + X[Index[I]] + T[I], S);
  };
  // Four steps bring the registers back to their starting roles, so no values need to be moved.
  // Each step reads the register written just before it, which makes the order of the calls part
  // of the algorithm.
  for (int I = First; I < First + 16; I += 4) {
    Step(A, B, C, D, I, Shift[Round][0]);
    Step(D, A, B, C, I + 1, Shift[Round][1]);
    Step(C, D, A, B, I + 2, Shift[Round][2]);
    Step(B, C, D, A, I + 3, Shift[Round][3]);
  }
}

void MD5Compress(TMD5Context& Ctx, const uint8_t* Block) {
  uint32_t X[16];
  // MD5 reads its words least significant byte first, so the bytes 01 00 00 00 give the value 1 on
  // any host.
  for (int I = 0; I < 16; ++I) X[I] = platform::LoadLE32(Block + 4 * I);
  uint32_t A = Ctx.A, B = Ctx.B, C = Ctx.C, D = Ctx.D;
  // The first two rounds select bits: here P chooses between Q and R, and in the next round R
  // chooses between P and Q.
  MD5Round<0>(A, B, C, D, X, [](uint32_t P, uint32_t Q, uint32_t R) { return (P & Q) | (~P & R); });
  MD5Round<1>(A, B, C, D, X, [](uint32_t P, uint32_t Q, uint32_t R) { return (R & P) | (~R & Q); });
  MD5Round<2>(A, B, C, D, X, [](uint32_t P, uint32_t Q, uint32_t R) { return P ^ Q ^ R; });
  MD5Round<3>(A, B, C, D, X, [](uint32_t P, uint32_t Q, uint32_t R) { return Q ^ (P | ~R); });
  // Adding the previous chaining value keeps the compression from being undone by running the
  // steps backwards.
  Ctx.A += A;
  Ctx.B += B;
  Ctx.C += C;
  Ctx.D += D;
}

}  // namespace

void MD5Init(TMD5Context& Context) {
  Context.Size = 0;
  std::memset(Context.Buffer, 0, sizeof(Context.Buffer));
  Context.BufSize = 0;
  // The starting values that RFC 1321 fixes; changing one changes every digest.
  Context.A = 0x67452301;
  Context.B = 0xEFCDAB89;
  Context.C = 0x98BADCFE;
  Context.D = 0x10325476;
}

void MD5Update(TMD5Context& Context, const void* Buffer, uint32_t Count) {
  // The lambda lets the shared buffering code run this compression on a block, while the byte
  // count and the partly filled buffer stay in the context between calls.
  hashblock::Update(Context.Size, Context.Buffer, Context.BufSize, static_cast<const uint8_t*>(Buffer),
                    Count, [&](const uint8_t* Block) { MD5Compress(Context, Block); });
}

TMessageDigest128 MD5Final(TMD5Context& Context) {
  // Padding goes through the same compression and changes A to D, so the registers may be read
  // only after this call.
  hashblock::Finish<64, 8, false>(Context.Size, Context.Buffer, Context.BufSize,
                                  [&](const uint8_t* Block) { MD5Compress(Context, Block); });
  uint8_t Out[16];
  const uint32_t H[4] = {Context.A, Context.B, Context.C, Context.D};
  // Bytes are stored in an explicit order and then copied into the record, so its memory matches
  // the printed digest whatever the host's byte order.
  for (int I = 0; I < 4; ++I) platform::StoreLE32(Out + 4 * I, H[I]);
  TMessageDigest128 Result;
  std::memcpy(&Result, Out, sizeof(Result));
  return Result;
}

TMessageDigest128 MD5Digest(const void* Buffer, uint32_t Count) {
  TMD5Context Context;
  MD5Init(Context);
  MD5Update(Context, Buffer, Count);
  return MD5Final(Context);
}

TMessageDigest128 MD5DigestOfString(std::span<const uint8_t> Data) {
  TMD5Context Context;
  MD5Init(Context);
  // Strings beyond 4 GiB go in pieces, since Update counts in 32 bits.
  for (size_t Done = 0; Done < Data.size();) {
    // Pieces are at most 1 GiB, so 5 GiB takes five updates. Empty data skips the loop and gets
    // the digest of the empty message.
    const uint32_t Piece = static_cast<uint32_t>(std::min<size_t>(Data.size() - Done, 0x40000000u));
    MD5Update(Context, Data.data() + Done, Piece);
    Done += Piece;
  }
  return MD5Final(Context);
}

}  // namespace corvane::crypto
