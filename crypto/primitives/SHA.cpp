#include "crypto/primitives/SHA.h"

#include <array>
#include <bit>

#include "crypto/primitives/HashBlock.h"

namespace corvane::crypto {

using platform::LoadBE32;
using platform::LoadBE64;
using platform::StoreBE32;
using platform::StoreBE64;

namespace {

// ---- SHA-1 ----

// One SHA-1 step in the register-renaming form: the caller rotates the roles of the five
// words instead of moving values, which keeps all of them in registers.
template <typename FFn>
inline void SHA1Step(uint32_t A, uint32_t& B, uint32_t C, uint32_t D, uint32_t& E, uint32_t K,
                     uint32_t Wi, FFn F) {
  E += std::rotl(A, 5) + F(B, C, D) + K + Wi;
  B = std::rotl(B, 30);
}

template <typename FFn>
inline void SHA1Rounds20(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, uint32_t& E,
                         const uint32_t* W, uint32_t K, FFn F) {
  for (int I = 0; I < 20; I += 5) {
    SHA1Step(A, B, C, D, E, K, W[I], F);
    SHA1Step(E, A, B, C, D, K, W[I + 1], F);
    SHA1Step(D, E, A, B, C, K, W[I + 2], F);
    SHA1Step(C, D, E, A, B, K, W[I + 3], F);
    SHA1Step(B, C, D, E, A, K, W[I + 4], F);
  }
}

void SHA1Compress(TSHA1Context& Ctx, const uint8_t* Block) {
  uint32_t* W = Ctx.LChunk;
  for (int I = 0; I < 16; ++I) W[I] = LoadBE32(Block + 4 * I);
  for (int I = 16; I < 80; ++I) W[I] = std::rotl(W[I - 3] ^ W[I - 8] ^ W[I - 14] ^ W[I - 16], 1);
  uint32_t A = Ctx.A, B = Ctx.B, C = Ctx.C, D = Ctx.D, E = Ctx.E;
  SHA1Rounds20(A, B, C, D, E, W, 0x5A827999u,
               [](uint32_t X, uint32_t Y, uint32_t Z) { return Z ^ (X & (Y ^ Z)); });
  SHA1Rounds20(A, B, C, D, E, W + 20, 0x6ED9EBA1u,
               [](uint32_t X, uint32_t Y, uint32_t Z) { return X ^ Y ^ Z; });
  SHA1Rounds20(A, B, C, D, E, W + 40, 0x8F1BBCDCu,
               [](uint32_t X, uint32_t Y, uint32_t Z) { return (X & Y) | (Z & (X | Y)); });
  SHA1Rounds20(A, B, C, D, E, W + 60, 0xCA62C1D6u,
               [](uint32_t X, uint32_t Y, uint32_t Z) { return X ^ Y ^ Z; });
  Ctx.A += A;
  Ctx.B += B;
  Ctx.C += C;
  Ctx.D += D;
  Ctx.E += E;
}

// ---- SHA-256 ----

constexpr std::array<uint32_t, 64> K256 = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void SHA256Compress(TSHA256Context& Ctx, const uint8_t* Block) {
  uint32_t W[64];
  for (int I = 0; I < 16; ++I) W[I] = LoadBE32(Block + 4 * I);
  for (int I = 16; I < 64; ++I) {
    const uint32_t S0 = std::rotr(W[I - 15], 7) ^ std::rotr(W[I - 15], 18) ^ (W[I - 15] >> 3);
    const uint32_t S1 = std::rotr(W[I - 2], 17) ^ std::rotr(W[I - 2], 19) ^ (W[I - 2] >> 10);
    W[I] = W[I - 16] + S0 + W[I - 7] + S1;
  }
  uint32_t A = Ctx.A, B = Ctx.B, C = Ctx.C, D = Ctx.D, E = Ctx.E, F = Ctx.F, G = Ctx.G, H = Ctx.H;
  for (int I = 0; I < 64; ++I) {
    const uint32_t S1 = std::rotr(E, 6) ^ std::rotr(E, 11) ^ std::rotr(E, 25);
    const uint32_t Ch = (E & F) ^ (~E & G);
    const uint32_t T1 = H + S1 + Ch + K256[I] + W[I];
    const uint32_t S0 = std::rotr(A, 2) ^ std::rotr(A, 13) ^ std::rotr(A, 22);
    const uint32_t Maj = (A & B) ^ (A & C) ^ (B & C);
    H = G;
    G = F;
    F = E;
    E = D + T1;
    D = C;
    C = B;
    B = A;
    A = T1 + S0 + Maj;
  }
  Ctx.A += A;
  Ctx.B += B;
  Ctx.C += C;
  Ctx.D += D;
  Ctx.E += E;
  Ctx.F += F;
  Ctx.G += G;
  Ctx.H += H;
}

// ---- SHA-512 ----

constexpr std::array<uint64_t, 80> K512 = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

void SHA512Compress(TSHA512Context& Ctx, const uint8_t* Block) {
  uint64_t W[80];
  for (int I = 0; I < 16; ++I) W[I] = LoadBE64(Block + 8 * I);
  for (int I = 16; I < 80; ++I) {
    const uint64_t S0 = std::rotr(W[I - 15], 1) ^ std::rotr(W[I - 15], 8) ^ (W[I - 15] >> 7);
    const uint64_t S1 = std::rotr(W[I - 2], 19) ^ std::rotr(W[I - 2], 61) ^ (W[I - 2] >> 6);
    W[I] = W[I - 16] + S0 + W[I - 7] + S1;
  }
  uint64_t A = Ctx.A, B = Ctx.B, C = Ctx.C, D = Ctx.D, E = Ctx.E, F = Ctx.F, G = Ctx.G, H = Ctx.H;
  for (int I = 0; I < 80; ++I) {
    const uint64_t S1 = std::rotr(E, 14) ^ std::rotr(E, 18) ^ std::rotr(E, 41);
    const uint64_t Ch = (E & F) ^ (~E & G);
    const uint64_t T1 = H + S1 + Ch + K512[I] + W[I];
    const uint64_t S0 = std::rotr(A, 28) ^ std::rotr(A, 34) ^ std::rotr(A, 39);
    const uint64_t Maj = (A & B) ^ (A & C) ^ (B & C);
    H = G;
    G = F;
    F = E;
    E = D + T1;
    D = C;
    C = B;
    B = A;
    A = T1 + S0 + Maj;
  }
  Ctx.A += A;
  Ctx.B += B;
  Ctx.C += C;
  Ctx.D += D;
  Ctx.E += E;
  Ctx.F += F;
  Ctx.G += G;
  Ctx.H += H;
}

void SHA256Start(TSHA256Context& Ctx, const std::array<uint32_t, 8>& IV) {
  Ctx.Size = 0;
  std::memset(Ctx.Buffer, 0, sizeof(Ctx.Buffer));
  Ctx.BufSize = 0;
  Ctx.A = IV[0], Ctx.B = IV[1], Ctx.C = IV[2], Ctx.D = IV[3];
  Ctx.E = IV[4], Ctx.F = IV[5], Ctx.G = IV[6], Ctx.H = IV[7];
}

void SHA512Start(TSHA512Context& Ctx, const std::array<uint64_t, 8>& IV) {
  Ctx.Size = 0;
  std::memset(Ctx.Buffer, 0, sizeof(Ctx.Buffer));
  Ctx.BufSize = 0;
  Ctx.A = IV[0], Ctx.B = IV[1], Ctx.C = IV[2], Ctx.D = IV[3];
  Ctx.E = IV[4], Ctx.F = IV[5], Ctx.G = IV[6], Ctx.H = IV[7];
}

void SHA256Feed(TSHA256Context& Ctx, const void* Buffer, uint32_t Size) {
  hashblock::Update(Ctx.Size, Ctx.Buffer, Ctx.BufSize, static_cast<const uint8_t*>(Buffer), Size,
                    [&Ctx](const uint8_t* Block) { SHA256Compress(Ctx, Block); });
}

void SHA512Feed(TSHA512Context& Ctx, const void* Buffer, uint32_t Size) {
  hashblock::Update(Ctx.Size, Ctx.Buffer, Ctx.BufSize, static_cast<const uint8_t*>(Buffer), Size,
                    [&Ctx](const uint8_t* Block) { SHA512Compress(Ctx, Block); });
}

// Finishes and writes the first Words chaining values big-endian into Out.
void SHA256Finish(TSHA256Context& Ctx, uint8_t* Out, int Words) {
  hashblock::Finish<64, 8, true>(Ctx.Size, Ctx.Buffer, Ctx.BufSize,
                                 [&Ctx](const uint8_t* Block) { SHA256Compress(Ctx, Block); });
  const uint32_t H[8] = {Ctx.A, Ctx.B, Ctx.C, Ctx.D, Ctx.E, Ctx.F, Ctx.G, Ctx.H};
  for (int I = 0; I < Words; ++I) StoreBE32(Out + 4 * I, H[I]);
}

void SHA512Finish(TSHA512Context& Ctx, uint8_t* Out, int Words) {
  hashblock::Finish<128, 16, true>(Ctx.Size, Ctx.Buffer, Ctx.BufSize,
                                   [&Ctx](const uint8_t* Block) { SHA512Compress(Ctx, Block); });
  const uint64_t H[8] = {Ctx.A, Ctx.B, Ctx.C, Ctx.D, Ctx.E, Ctx.F, Ctx.G, Ctx.H};
  for (int I = 0; I < Words; ++I) StoreBE64(Out + 8 * I, H[I]);
}

template <typename TDigest, typename TContext, typename InitFn, typename UpdateFn, typename FinalFn>
TDigest OneShot(const void* Buffer, uint32_t Size, InitFn Init, UpdateFn Update, FinalFn Final) {
  TContext Ctx;
  Init(Ctx);
  Update(Ctx, Buffer, Size);
  return Final(Ctx);
}

}  // namespace

// ---- SHA-1 ----

void SHA1Init(TSHA1Context& Context) {
  Context.Size = 0;
  std::memset(Context.Buffer, 0, sizeof(Context.Buffer));
  Context.BufSize = 0;
  Context.A = 0x67452301u;
  Context.B = 0xEFCDAB89u;
  Context.C = 0x98BADCFEu;
  Context.D = 0x10325476u;
  Context.E = 0xC3D2E1F0u;
}

void SHA1Update(TSHA1Context& Context, const void* Buffer, uint32_t Size) {
  hashblock::Update(Context.Size, Context.Buffer, Context.BufSize, static_cast<const uint8_t*>(Buffer),
                    Size, [&Context](const uint8_t* Block) { SHA1Compress(Context, Block); });
}

TMessageDigest160 SHA1Final(TSHA1Context& Context) {
  hashblock::Finish<64, 8, true>(Context.Size, Context.Buffer, Context.BufSize,
                                 [&Context](const uint8_t* Block) { SHA1Compress(Context, Block); });
  uint8_t Out[20];
  const uint32_t H[5] = {Context.A, Context.B, Context.C, Context.D, Context.E};
  for (int I = 0; I < 5; ++I) StoreBE32(Out + 4 * I, H[I]);
  TMessageDigest160 Result;
  std::memcpy(&Result, Out, sizeof(Result));
  return Result;
}

TMessageDigest160 SHA1Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest160, TSHA1Context>(Buffer, Size, SHA1Init, SHA1Update, SHA1Final);
}

TMessageDigest160 SHA1DigestOfString(std::span<const uint8_t> Data) {
  TSHA1Context Ctx;
  SHA1Init(Ctx);
  // Larger than 4 GiB strings are fed in pieces, since Update counts in 32 bits.
  for (size_t Done = 0; Done < Data.size();) {
    const uint32_t Piece = static_cast<uint32_t>(std::min<size_t>(Data.size() - Done, 0x40000000u));
    SHA1Update(Ctx, Data.data() + Done, Piece);
    Done += Piece;
  }
  return SHA1Final(Ctx);
}

// ---- SHA-224 / SHA-256 ----

void SHA224Init(TSHA256Context& Context) {
  SHA256Start(Context, {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511,
                        0x64f98fa7, 0xbefa4fa4});
}

void SHA224Update(TSHA256Context& Context, const void* Buffer, uint32_t Size) {
  SHA256Feed(Context, Buffer, Size);
}

TMessageDigest224 SHA224Final(TSHA256Context& Context) {
  TMessageDigest224 Result;
  SHA256Finish(Context, reinterpret_cast<uint8_t*>(&Result), 7);
  return Result;
}

TMessageDigest224 SHA224Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest224, TSHA256Context>(Buffer, Size, SHA224Init, SHA224Update, SHA224Final);
}

void SHA256Init(TSHA256Context& Context) {
  SHA256Start(Context, {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c,
                        0x1f83d9ab, 0x5be0cd19});
}

void SHA256Update(TSHA256Context& Context, const void* Buffer, uint32_t Size) {
  SHA256Feed(Context, Buffer, Size);
}

TMessageDigest256 SHA256Final(TSHA256Context& Context) {
  TMessageDigest256 Result;
  SHA256Finish(Context, reinterpret_cast<uint8_t*>(&Result), 8);
  return Result;
}

TMessageDigest256 SHA256Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest256, TSHA256Context>(Buffer, Size, SHA256Init, SHA256Update, SHA256Final);
}

// ---- SHA-384 / SHA-512 ----

void SHA384Init(TSHA512Context& Context) {
  SHA512Start(Context, {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                        0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4});
}

void SHA384Update(TSHA512Context& Context, const void* Buffer, uint32_t Size) {
  SHA512Feed(Context, Buffer, Size);
}

TMessageDigest384 SHA384Final(TSHA512Context& Context) {
  TMessageDigest384 Result;
  SHA512Finish(Context, reinterpret_cast<uint8_t*>(&Result), 6);
  return Result;
}

TMessageDigest384 SHA384Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest384, TSHA512Context>(Buffer, Size, SHA384Init, SHA384Update, SHA384Final);
}

void SHA512Init(TSHA512Context& Context) {
  SHA512Start(Context, {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                        0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179});
}

void SHA512Update(TSHA512Context& Context, const void* Buffer, uint32_t Size) {
  SHA512Feed(Context, Buffer, Size);
}

TMessageDigest512 SHA512Final(TSHA512Context& Context) {
  TMessageDigest512 Result;
  SHA512Finish(Context, reinterpret_cast<uint8_t*>(&Result), 8);
  return Result;
}

TMessageDigest512 SHA512Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest512, TSHA512Context>(Buffer, Size, SHA512Init, SHA512Update, SHA512Final);
}

}  // namespace corvane::crypto
