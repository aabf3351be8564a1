// MD2 (RFC 1319): 16-byte blocks, a running checksum and 18 passes over a 48-byte state.
#include "crypto/primitives/MD2.h"

#include <array>
#include <cstring>

#include "crypto/primitives/HashBlock.h"

namespace corvane::crypto {

namespace {

// The permutation of 0..255 built from the digits of pi, as RFC 1319 prints it.
constexpr std::array<uint8_t, 256> PiSubst = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243,
    192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,
    103, 66,  111, 24,  138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142,
    187, 47,  238, 122, 169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,
    128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179,
    72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198, 79,  184, 56,  210, 150, 164, 125, 182,
    118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,  100, 113, 135, 32,  134, 91,  207, 101,
    230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,  97,  105, 52,  64,  126, 15,
    85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,  44,  83,  13,  110,
    133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193, 171, 250,
    36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,
    49,  68,  80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

void MD2Compress(TMD2Context& Ctx, const uint8_t* Block) {
  uint8_t X[48];
  for (int J = 0; J < 16; ++J) {
    X[J] = Ctx.State[J];
    X[16 + J] = Block[J];
    X[32 + J] = static_cast<uint8_t>(Ctx.State[J] ^ Block[J]);
  }
  uint8_t T = 0;
  for (int Round = 0; Round < 18; ++Round) {
    for (uint8_t& B : X) T = B ^= PiSubst[T];
    T = static_cast<uint8_t>(T + Round);
  }
  std::memcpy(Ctx.State, X, 16);
  // The checksum chains through its own previous byte (the corrected RFC 1319 text).
  uint8_t L = Ctx.Checksum[15];
  for (int J = 0; J < 16; ++J) L = Ctx.Checksum[J] ^= PiSubst[Block[J] ^ L];
}

void MD2Feed(TMD2Context& Ctx, const uint8_t* Input, uint32_t Count) {
  uint32_t BufSize = static_cast<uint32_t>(Ctx.BufSize);
  hashblock::Update(Ctx.Size, Ctx.Buffer, BufSize, Input, Count,
                    [&Ctx](const uint8_t* Block) { MD2Compress(Ctx, Block); });
  Ctx.BufSize = static_cast<int32_t>(BufSize);
}

}  // namespace

void MD2Init(TMD2Context& Context) { std::memset(&Context, 0, sizeof(Context)); }

void MD2Update(TMD2Context& Context, const void* Buffer, int32_t Count) {
  if (Count <= 0) return;
  MD2Feed(Context, static_cast<const uint8_t*>(Buffer), static_cast<uint32_t>(Count));
}

TMessageDigest128 MD2Final(TMD2Context& Context) {
  // The last block is the buffered bytes padded with n bytes of value n (n = 1..16); then the
  // checksum, which that block has already updated, goes through as one more block.
  const uint32_t BufSize = static_cast<uint32_t>(Context.BufSize) & 15;
  const uint8_t Missing = static_cast<uint8_t>(16 - BufSize);
  uint8_t Block[16];
  std::memcpy(Block, Context.Buffer, BufSize);
  std::memset(Block + BufSize, Missing, Missing);
  MD2Compress(Context, Block);
  std::memcpy(Block, Context.Checksum, sizeof(Block));
  MD2Compress(Context, Block);
  Context.BufSize = 0;
  TMessageDigest128 Result;
  std::memcpy(&Result, Context.State, sizeof(Result));
  return Result;
}

}  // namespace corvane::crypto
