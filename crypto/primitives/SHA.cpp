// SHA-1 and SHA-2: one Init/Update/Final shared by all five functions over their context
// records, and the compression of whole runs of blocks on the fastest path the processor offers
// (SHA-NI, AVX-512, AVX2, or the portable rounds here).
#include "crypto/primitives/SHA.h"

#include <algorithm>
#include <array>
#include <bit>

#include "crypto/primitives/CPUFeatures.h"
#include "crypto/primitives/HashBlock.h"
#include "crypto/primitives/SHABlocks.h"
#include "crypto/primitives/SHARounds.h"

namespace corvane::crypto {

using platform::LoadBE32;
using platform::LoadBE64;
using platform::StoreBE32;
using platform::StoreBE64;

namespace shablocks {

namespace {

// ---- portable SHA-1 ----

// Schedule word T from a ring of the last sixteen.
template <int T>
CORVANE_SHA_INLINE uint32_t SHA1Word(uint32_t (&W)[16]) {
  // Slot T & 15 still holds word T - 16; adding 13, 8 and 2 modulo 16 reaches words T - 3, T - 8
  // and T - 14. Word 16 thus reads slots 13, 8, 2 and 0, then overwrites slot 0. Words must be
  // requested once each in ascending order, or later ones come out wrong.
  if constexpr (T >= 16) W[T & 15] = std::rotl(W[(T + 13) & 15] ^ W[(T + 8) & 15] ^ W[(T + 2) & 15] ^ W[T & 15], 1);
  return W[T & 15];
}

// ---- portable SHA-2 ----

// Schedule word T of SHA-2 from a ring of the last sixteen.
template <typename TWord, int T>
CORVANE_SHA_INLINE TWord SHA2Word(TWord (&W)[16]) {
  using namespace sharounds;
  // The += works because the slot already holds word T - 16, the remaining term of the sum. For T
  // = 16, slot 0 gains slots 1 (T - 15), 9 (T - 7) and 14 (T - 2), two of them through the sigma
  // functions.
  if constexpr (T >= 16) W[T & 15] += SmallSigma0(W[(T + 1) & 15]) + W[(T + 9) & 15] + SmallSigma1(W[(T + 14) & 15]);
  return W[T & 15];
}

}  // namespace

void SHA1Portable(uint32_t* H, const uint8_t* Blocks, size_t Count) {
  for (; Count > 0; --Count, Blocks += 64) {
    // Refilled for every block, because the schedule overwrites these sixteen words as the rounds
    // advance.
    uint32_t W[16];
    for (int I = 0; I < 16; ++I) W[I] = LoadBE32(Blocks + 4 * I);
    // Yields constant plus schedule word for round T, so the schedule is expanded during the
    // rounds and needs no 80-word table.
    sharounds::SHA1Compress(H, [&]<int T>() CORVANE_SHA_INLINE_LAMBDA { return sharounds::SHA1K<T> + SHA1Word<T>(W); });
  }
}

void SHA256Portable(uint32_t* H, const uint8_t* Blocks, size_t Count) {
  for (; Count > 0; --Count, Blocks += 64) {
    uint32_t W[16];
    for (int I = 0; I < 16; ++I) W[I] = LoadBE32(Blocks + 4 * I);
    sharounds::Compress(H, [&]<int T>() CORVANE_SHA_INLINE_LAMBDA { return sharounds::K256[T] + SHA2Word<uint32_t, T>(W); });
  }
}

void SHA512Portable(uint64_t* H, const uint8_t* Blocks, size_t Count) {
  for (; Count > 0; --Count, Blocks += 128) {
    uint64_t W[16];
    for (int I = 0; I < 16; ++I) W[I] = LoadBE64(Blocks + 8 * I);
    sharounds::Compress(H, [&]<int T>() CORVANE_SHA_INLINE_LAMBDA { return sharounds::K512[T] + SHA2Word<uint64_t, T>(W); });
  }
}

// The combined AVX2 and AVX-512 test must precede the plain AVX2 one, which would otherwise catch
// those processors first. Outside x86-64 the AVX2 and AVX-512 kernels are empty bodies that leave
// H unchanged, so their flags must be clear there for the portable rounds to run.
void SHA1Blocks(uint32_t* H, const uint8_t* Blocks, size_t Count) {
  if (cpu::Has(cpu::SHANI))
    SHA1SHANI(H, Blocks, Count);
  else if (cpu::Has(cpu::AVX2 | cpu::AVX512))
    SHA1AVX512(H, Blocks, Count);
  else if (cpu::Has(cpu::AVX2))
    SHA1AVX2(H, Blocks, Count);
  else
    SHA1Portable(H, Blocks, Count);
}

void SHA256Blocks(uint32_t* H, const uint8_t* Blocks, size_t Count) {
  if (cpu::Has(cpu::SHANI))
    SHA256SHANI(H, Blocks, Count);
  else if (cpu::Has(cpu::AVX2 | cpu::AVX512))
    SHA256AVX512(H, Blocks, Count);
  else if (cpu::Has(cpu::AVX2))
    SHA256AVX2(H, Blocks, Count);
  else
    SHA256Portable(H, Blocks, Count);
}

// Has no SHA-NI branch, because those kernels exist for SHA-1 and SHA-256 only.
void SHA512Blocks(uint64_t* H, const uint8_t* Blocks, size_t Count) {
  if (cpu::Has(cpu::AVX2 | cpu::AVX512))
    SHA512AVX512(H, Blocks, Count);
  else if (cpu::Has(cpu::AVX2))
    SHA512AVX2(H, Blocks, Count);
  else
    SHA512Portable(H, Blocks, Count);
}

}  // namespace shablocks

namespace {

// What the shared Init/Update/Final need of each context record.
template <typename TContext>
struct TFamily;

// The primary template has no definition, so using a context record without its own specialisation
// fails to compile.
template <>
struct TFamily<TSHA1Context> {
  using TWord = uint32_t;
  // Block size and width of the trailing length field, in bytes. Padding adds at least one marker
  // byte, so a 55-byte tail still fits one block (55 + 1 + 8 = 64) while 56 bytes need a second.
  static constexpr size_t Block = 64, LengthBytes = 8;
  // Member pointers in the order H0, H1 and so on. This order ties the initial values, the
  // kernels' array and the digest words together, so it must not change.
  static constexpr std::array Chain = {&TSHA1Context::A, &TSHA1Context::B, &TSHA1Context::C, &TSHA1Context::D,
                                       &TSHA1Context::E};
  static void Compress(TWord* H, const uint8_t* Blocks, size_t Count) { shablocks::SHA1Blocks(H, Blocks, Count); }
};

// Serves SHA-224 as well, which differs only in its initial values and in the shorter digest
// record given to Final.
template <>
struct TFamily<TSHA256Context> {
  using TWord = uint32_t;
  static constexpr size_t Block = 64, LengthBytes = 8;
  static constexpr std::array Chain = {&TSHA256Context::A, &TSHA256Context::B, &TSHA256Context::C,
                                       &TSHA256Context::D, &TSHA256Context::E, &TSHA256Context::F,
                                       &TSHA256Context::G, &TSHA256Context::H};
  static void Compress(TWord* H, const uint8_t* Blocks, size_t Count) { shablocks::SHA256Blocks(H, Blocks, Count); }
};

template <>
struct TFamily<TSHA512Context> {
  using TWord = uint64_t;
  // The longer length field moves the one-block limit to a 111-byte tail: 111 + 1 + 16 = 128.
  static constexpr size_t Block = 128, LengthBytes = 16;
  static constexpr std::array Chain = {&TSHA512Context::A, &TSHA512Context::B, &TSHA512Context::C,
                                       &TSHA512Context::D, &TSHA512Context::E, &TSHA512Context::F,
                                       &TSHA512Context::G, &TSHA512Context::H};
  static void Compress(TWord* H, const uint8_t* Blocks, size_t Count) { shablocks::SHA512Blocks(H, Blocks, Count); }
};

// Makes a new or used context ready for a message. IV takes its length from Chain, so surplus
// values fail to compile, but missing ones would silently become zero.
template <typename TContext, typename F = TFamily<TContext>>
void Init(TContext& Ctx, const std::array<typename F::TWord, F::Chain.size()>& IV) {
  Ctx.Size = 0;
  std::memset(Ctx.Buffer, 0, sizeof(Ctx.Buffer));
  Ctx.BufSize = 0;
  for (size_t I = 0; I < IV.size(); ++I) Ctx.*F::Chain[I] = IV[I];
}

// The chaining values as an array for the compression, written back afterwards.
template <typename TContext, typename F = TFamily<TContext>>
class TChain {
public:
  explicit TChain(TContext& Ctx) : FCtx(Ctx) {
    for (size_t I = 0; I < F::Chain.size(); ++I) H[I] = Ctx.*F::Chain[I];
  }
  // Until this runs, the context's own chaining members are stale, so code sharing a scope with a
  // TChain must read H instead.
  ~TChain() {
    for (size_t I = 0; I < F::Chain.size(); ++I) FCtx.*F::Chain[I] = H[I];
  }
  // A copy would write back to the same context too, and the last one destroyed would win.
  TChain(const TChain&) = delete;
  TChain& operator=(const TChain&) = delete;

  typename F::TWord H[F::Chain.size()];

private:
  TContext& FCtx;
};

template <typename TContext, typename F = TFamily<TContext>>
void Update(TContext& Ctx, const void* Buffer, uint32_t Size) {
  // With no bytes to add, Buffer is never looked at and the context stays as it is.
  if (Size == 0) return;
  TChain<TContext> Chain(Ctx);
  // Count is passed on unchanged, so a run of blocks reaches the kernel in a single call.
  hashblock::UpdateBlocks(Ctx.Size, Ctx.Buffer, Ctx.BufSize, static_cast<const uint8_t*>(Buffer), Size,
                          [&Chain](const uint8_t* Blocks, size_t Count) { F::Compress(Chain.H, Blocks, Count); });
}

// Pads, compresses the last block(s) and returns the first chaining values big-endian as the
// digest record; the context keeps the final chaining values.
template <typename TDigest, typename TContext, typename F = TFamily<TContext>>
TDigest Final(TContext& Ctx) {
  TDigest Digest;
  uint8_t* Out = reinterpret_cast<uint8_t*>(&Digest);
  TChain<TContext> Chain(Ctx);
  hashblock::Finish<F::Block, F::LengthBytes, true>(
      Ctx.Size, Ctx.Buffer, Ctx.BufSize, [&Chain](const uint8_t* Block) { F::Compress(Chain.H, Block, 1); });
  constexpr size_t W = sizeof(typename F::TWord);
  // The digest record's size sets how many words are kept: 28 / 4 = 7 of 8 for SHA-224, 48 / 8 = 6
  // of 8 for SHA-384. The rest are dropped.
  for (size_t I = 0; I < sizeof(TDigest) / W; ++I) {
    if constexpr (W == 4)
      StoreBE32(Out + 4 * I, Chain.H[I]);
    else
      StoreBE64(Out + 8 * I, Chain.H[I]);
  }
  // The context now holds final, not initial, chaining values, so it needs its Init again before
  // another message.
  return Digest;
}

// Start selects the function and also fixes TContext. TDigest must belong to the same function,
// since SHA-224 and SHA-256 share a context type and a mismatch would compile.
template <typename TDigest, typename TContext>
TDigest OneShot(const void* Buffer, uint32_t Size, void (*Start)(TContext&)) {
  TContext Ctx;
  Start(Ctx);
  Update(Ctx, Buffer, Size);
  return Final<TDigest>(Ctx);
}

}  // namespace

// ---- SHA-1 ----

void SHA1Init(TSHA1Context& Context) {
  Init(Context, {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u});
}
void SHA1Update(TSHA1Context& Context, const void* Buffer, uint32_t Size) { Update(Context, Buffer, Size); }
TMessageDigest160 SHA1Final(TSHA1Context& Context) { return Final<TMessageDigest160>(Context); }
TMessageDigest160 SHA1Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest160>(Buffer, Size, SHA1Init);
}

TMessageDigest160 SHA1DigestOfString(std::span<const uint8_t> Data) {
  TSHA1Context Ctx;
  SHA1Init(Ctx);
  // Larger than 4 GiB strings are fed in pieces, since Update counts in 32 bits.
  for (size_t Done = 0; Done < Data.size();) {
    // The minimum is taken in size_t before narrowing; casting first would turn exactly 4 GiB into
    // 0 and the loop would never advance. Pieces of 1 GiB are whole multiples of the 64-byte
    // block, so 5 GiB takes five calls, each ending on a block boundary.
    const uint32_t Piece = static_cast<uint32_t>(std::min<size_t>(Data.size() - Done, 0x40000000u));
    SHA1Update(Ctx, Data.data() + Done, Piece);
    Done += Piece;
  }
  return SHA1Final(Ctx);
}

// ---- SHA-224 / SHA-256 ----

void SHA224Init(TSHA256Context& Context) {
  // These are the low halves of the SHA-384 values below. Being different from SHA-256's, they
  // keep a SHA-224 digest from being a mere prefix of the SHA-256 one.
  Init(Context, {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4});
}
void SHA224Update(TSHA256Context& Context, const void* Buffer, uint32_t Size) { Update(Context, Buffer, Size); }
TMessageDigest224 SHA224Final(TSHA256Context& Context) { return Final<TMessageDigest224>(Context); }
TMessageDigest224 SHA224Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest224>(Buffer, Size, SHA224Init);
}

void SHA256Init(TSHA256Context& Context) {
  Init(Context, {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19});
}
void SHA256Update(TSHA256Context& Context, const void* Buffer, uint32_t Size) { Update(Context, Buffer, Size); }
TMessageDigest256 SHA256Final(TSHA256Context& Context) { return Final<TMessageDigest256>(Context); }
TMessageDigest256 SHA256Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest256>(Buffer, Size, SHA256Init);
}

// ---- SHA-384 / SHA-512 ----

void SHA384Init(TSHA512Context& Context) {
  Init(Context, {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939, 0x67332667ffc00b31,
                 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4});
}
void SHA384Update(TSHA512Context& Context, const void* Buffer, uint32_t Size) { Update(Context, Buffer, Size); }
TMessageDigest384 SHA384Final(TSHA512Context& Context) { return Final<TMessageDigest384>(Context); }
TMessageDigest384 SHA384Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest384>(Buffer, Size, SHA384Init);
}

void SHA512Init(TSHA512Context& Context) {
  Init(Context, {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1, 0x510e527fade682d1,
                 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179});
}
void SHA512Update(TSHA512Context& Context, const void* Buffer, uint32_t Size) { Update(Context, Buffer, Size); }
TMessageDigest512 SHA512Final(TSHA512Context& Context) { return Final<TMessageDigest512>(Context); }
TMessageDigest512 SHA512Digest(const void* Buffer, uint32_t Size) {
  return OneShot<TMessageDigest512>(Buffer, Size, SHA512Init);
}

}  // namespace corvane::crypto
