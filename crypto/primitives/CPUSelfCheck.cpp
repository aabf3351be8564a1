// Known answers for every fast path: the FIPS 197 AES vectors, a GCM test case of SP 800-38D,
// the FIPS 180-4 SHA examples (one and two blocks, so the two-block schedules run both halves),
// the NH sums, Montgomery products and table lookups against their definitions, and each
// multi-buffer kernel lane by lane against the portable compression of different data per lane.
#include "crypto/primitives/CPUSelfCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "crypto/primitives/AES.h"
#include "crypto/primitives/AESNI.h"
#include "crypto/primitives/CPUFeatures.h"
#include "crypto/primitives/GCMCLMUL.h"
#include "crypto/primitives/Montgomery.h"
#include "crypto/primitives/MontgomeryKernel.h"
#include "crypto/primitives/SHABlocks.h"
#include "crypto/primitives/UMACNH.h"
#include "platform/Bytes.h"

namespace corvane::crypto::cpu::selfcheck {

namespace {

using platform::ByteArray;
using platform::HexToBytes;

bool SameBytes(const void* A, std::string_view ExpectedHex) {
  const ByteArray Expected = HexToBytes(ExpectedHex);
  return std::memcmp(A, Expected.data(), Expected.size()) == 0;
}

bool AESNIPasses() {
  // FIPS 197 appendix C.1 and C.3.
  const ByteArray Key = HexToBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const ByteArray Plain = HexToBytes("00112233445566778899aabbccddeeff");
  TAESExpandedKey128 Key128;
  TAESExpandedKey256 Key256;
  AESNIExpandKey128(Key.data(), Key128.data());
  AESNIExpandKey256(Key.data(), Key256.data());
  const auto RoundTrip = [&](uint32_t* Schedule, int Rounds, auto Prepare, std::string_view Cipher) {
    uint32_t Block[4];
    std::memcpy(Block, Plain.data(), 16);
    AESNIEncryptBlock(Block, Schedule, Rounds);
    if (!SameBytes(Block, Cipher)) return false;
    Prepare();
    AESNIDecryptBlock(Block, Schedule, Rounds);
    return std::memcmp(Block, Plain.data(), 16) == 0;
  };
  return RoundTrip(Key128.data(), 10, [&] { AESPrepareDecryptionKey128(Key128); }, "69c4e0d86a7b0430d8cdb78070b4c55a") &&
         RoundTrip(Key256.data(), 14, [&] { AESPrepareDecryptionKey256(Key256); }, "8ea2b7ca516745bfeafc49904b496089");
}

bool PCLMULPasses() {
  // SP 800-38D test case 2: GHASH of one ciphertext block and the length block under H.
  const ByteArray H = HexToBytes("66e94bd4ef8a2c3b884cfa59ca342b2e");
  const ByteArray Data = HexToBytes("0388dace60b6a392f328c2b971b2fe78 00000000000000000000000000000080");
  TGHASHPowers Powers;
  GHASHCLMULPrepare(H.data(), Powers);
  uint8_t Y[16] = {};
  GHASHCLMUL(Powers, Y, Data.data(), 2);
  return SameBytes(Y, "f38cbb1ad69223dcc3457ae5b6b0f885");
}

// The FIPS 180-4 examples, padded: "abc" (one block) and the two-block message of each family.
ByteArray Padded(std::string_view Message, size_t Block, size_t LengthBytes) {
  const size_t Size = (Message.size() + 1 + LengthBytes + Block - 1) / Block * Block;
  ByteArray Bytes(Size, 0);
  std::copy(Message.begin(), Message.end(), Bytes.begin());
  Bytes[Message.size()] = 0x80;
  platform::StoreBE64(Bytes.data() + Size - 8, uint64_t{Message.size()} * 8);
  return Bytes;
}

constexpr std::string_view ABC = "abc";
constexpr std::string_view Two256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr std::string_view Two512 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
    "nopqrstu";

template <typename TWord, size_t Words>
bool DigestIs(void (*Compress)(TWord*, const uint8_t*, size_t), const TWord (&Initial)[Words],
              std::string_view Message, std::string_view ExpectedHex) {
  constexpr size_t Block = 16 * sizeof(TWord);
  const ByteArray Data = Padded(Message, Block, 2 * sizeof(TWord));
  TWord H[Words];
  std::copy(std::begin(Initial), std::end(Initial), H);
  Compress(H, Data.data(), Data.size() / Block);
  uint8_t Digest[Words * sizeof(TWord)];
  for (size_t I = 0; I < Words; ++I) {
    if constexpr (sizeof(TWord) == 4)
      platform::StoreBE32(Digest + 4 * I, H[I]);
    else
      platform::StoreBE64(Digest + 8 * I, H[I]);
  }
  return SameBytes(Digest, ExpectedHex);
}

constexpr uint32_t SHA1Initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
constexpr uint32_t SHA256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr uint64_t SHA512Initial[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                       0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                       0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

bool SHA1Passes(void (*Compress)(uint32_t*, const uint8_t*, size_t)) {
  return DigestIs(Compress, SHA1Initial, ABC, "a9993e364706816aba3e25717850c26c9cd0d89d") &&
         DigestIs(Compress, SHA1Initial, Two256, "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

bool SHA256Passes(void (*Compress)(uint32_t*, const uint8_t*, size_t)) {
  return DigestIs(Compress, SHA256Initial, ABC, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") &&
         DigestIs(Compress, SHA256Initial, Two256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

bool SHA512Passes(void (*Compress)(uint64_t*, const uint8_t*, size_t)) {
  return DigestIs(Compress, SHA512Initial, ABC,
                  "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
                  "454d4423643ce80e2a9ac94fa54ca49f") &&
         DigestIs(Compress, SHA512Initial, Two512,
                  "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
                  "c7d329eeb6dd26545e96e55b874be909");
}

// A kernel of Lanes lanes over three blocks of different bytes per lane, against the portable
// compression of each lane alone.
template <typename TWord, size_t Lanes, size_t Words>
bool LanesPass(void (*Kernel)(TWord* const*, const uint8_t* const*, size_t),
               void (*Portable)(TWord*, const uint8_t*, size_t), const TWord (&Initial)[Words]) {
  constexpr size_t Blocks = 3, Bytes = Blocks * 16 * sizeof(TWord);
  uint8_t Data[Lanes][Bytes];
  TWord States[Lanes][8], Expected[Lanes][8];
  TWord* H[Lanes];
  const uint8_t* Input[Lanes];
  for (size_t L = 0; L < Lanes; ++L) {
    for (size_t I = 0; I < Bytes; ++I) Data[L][I] = static_cast<uint8_t>(I * 7 + L * 31 + (I >> 5));
    std::copy(std::begin(Initial), std::end(Initial), States[L]);
    std::copy(std::begin(Initial), std::end(Initial), Expected[L]);
    Portable(Expected[L], Data[L], Blocks);
    H[L] = States[L];
    Input[L] = Data[L];
  }
  Kernel(H, Input, Blocks);
  for (size_t L = 0; L < Lanes; ++L)
    if (!std::equal(States[L], States[L] + Words, Expected[L])) return false;
  return true;
}

bool NHPasses() {
  // NH by its definition: per 32 bytes, the sum of (m[i] + k[i]) * (m[i+4] + k[i+4]) over
  // little-endian words with 32-bit sums, stream s keyed four words further on.
  constexpr size_t Count = 128;
  constexpr int Streams = 4;
  uint8_t M[Count];
  uint32_t Key[Count / 4 + 4 * Streams];
  for (size_t I = 0; I < Count; ++I) M[I] = static_cast<uint8_t>(I * 13 + 5);
  for (size_t I = 0; I < std::size(Key); ++I) Key[I] = static_cast<uint32_t>(0x9E3779B9u * (I + 1));
  uint64_t Sums[Streams] = {}, Expected[Streams] = {};
  umacnh::NHAVX2(Key, M, Count, Sums, Streams);
  for (int S = 0; S < Streams; ++S)
    for (size_t Chunk = 0; Chunk < Count / 32; ++Chunk)
      for (size_t I = 0; I < 4; ++I) {
        const size_t W = 8 * Chunk + I;
        const uint32_t A = platform::LoadLE32(M + 4 * W) + Key[W + 4 * S];
        const uint32_t B = platform::LoadLE32(M + 4 * (W + 4)) + Key[W + 4 + 4 * S];
        Expected[S] += uint64_t{A} * B;
      }
  return std::equal(Sums, Sums + Streams, Expected);
}

bool GatherPasses() {
  // Every entry of a table of 16 entries of 11 limbs (a whole group of eight and a rest).
  constexpr int Entries = 16, K = 11;
  montgomery::TLimb Table[Entries * K];
  for (int I = 0; I < Entries * K; ++I) Table[I] = 0x9E3779B97F4A7C15u * static_cast<montgomery::TLimb>(I + 1);
  for (int Index = 0; Index < Entries; ++Index) {
    montgomery::TLimb Out[K];
    montgomery::GatherEntryAVX2(Table, Entries, K, static_cast<montgomery::TLimb>(Index), Out);
    if (!std::equal(Out, Out + K, Table + Index * K)) return false;
  }
  return true;
}

bool AVX2Passes() {
  return SHA1Passes(shablocks::SHA1AVX2) && SHA256Passes(shablocks::SHA256AVX2) &&
         SHA512Passes(shablocks::SHA512AVX2) && NHPasses() && GatherPasses();
}

bool ADXPasses() {
  // Products of 4-limb numbers (the row kernel) and 8-limb ones (the whole-block kernel) modulo
  // an odd N, against the portable kernel.
  using montgomery::TLimb;
  const auto& Portable = montgomery::PortableKernel();
  const auto* Fast = montgomery::ADXKernel();
  if (Fast == nullptr) return false;
  for (const int K : {4, 8}) {
    TLimb N[8], A[8], B[8], Got[8], Want[8];
    for (int I = 0; I < K; ++I) {
      N[I] = 0x9E3779B97F4A7C15u * static_cast<TLimb>(I + 3);
      A[I] = 0xD1B54A32D192ED03u * static_cast<TLimb>(I + 5);
      B[I] = 0xA0761D6478BD642Fu * static_cast<TLimb>(I + 7);
    }
    N[0] |= 1;
    N[K - 1] |= TLimb(1) << 63;
    A[K - 1] >>= 1;
    B[K - 1] >>= 1;
    TLimb Inverse = N[0];  // N^-1 mod 2^64 by Newton's iteration
    for (int I = 0; I < 6; ++I) Inverse *= 2 - N[0] * Inverse;
    const TLimb NInv = ~Inverse + 1;
    Fast->Mul(Got, A, B, N, NInv, K);
    Portable.Mul(Want, A, B, N, NInv, K);
    if (!std::equal(Got, Got + K, Want)) return false;
    Fast->Square(Got, A, N, NInv, K);
    Portable.Square(Want, A, N, NInv, K);
    if (!std::equal(Got, Got + K, Want)) return false;
  }
  return true;
}

bool MultiBufferPasses() {
  // The AVX2 kernels; the AVX-512 ones are checked under their own feature.
  if ((Enabled() & AVX2) == 0) return true;
  return LanesPass<uint32_t, 8>(shablocks::SHA1x8AVX2, shablocks::SHA1Portable, SHA1Initial) &&
         LanesPass<uint32_t, 8>(shablocks::SHA256x8AVX2, shablocks::SHA256Portable, SHA256Initial) &&
         LanesPass<uint64_t, 4>(shablocks::SHA512x4AVX2, shablocks::SHA512Portable, SHA512Initial);
}

bool AVX512Passes() {
  // The single-stream kernels also take BMI2 from the AVX2 feature.
  const bool SingleStream = (Enabled() & AVX2) == 0 || (SHA1Passes(shablocks::SHA1AVX512) &&
                                                        SHA256Passes(shablocks::SHA256AVX512) &&
                                                        SHA512Passes(shablocks::SHA512AVX512));
  return SingleStream &&
         LanesPass<uint32_t, 16>(shablocks::SHA1x16AVX512, shablocks::SHA1Portable, SHA1Initial) &&
         LanesPass<uint32_t, 16>(shablocks::SHA256x16AVX512, shablocks::SHA256Portable, SHA256Initial) &&
         LanesPass<uint64_t, 8>(shablocks::SHA512x8AVX512, shablocks::SHA512Portable, SHA512Initial);
}

}  // namespace

bool Passes(uint32_t Feature) noexcept {
  try {
    switch (Feature) {
      case AESNI:
        return AESNIPasses();
      case PCLMUL:
        // The GHASH routines also need AES-NI's SSE levels; without AES-NI they never run.
        return (Enabled() & AESNI) == 0 || PCLMULPasses();
      case SHANI:
        return SHA1Passes(shablocks::SHA1SHANI) && SHA256Passes(shablocks::SHA256SHANI);
      case AVX2:
        return AVX2Passes();
      case ADX:
        return ADXPasses();
      case AVX512:
        return AVX512Passes();
      case MULTIBUFFER:
        return MultiBufferPasses();
      default:
        return true;
    }
  } catch (...) {
    return false;
  }
}

}  // namespace corvane::crypto::cpu::selfcheck
