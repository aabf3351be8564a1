// Many HMACs under one key: every message becomes a list of runs of whole blocks (read where
// the message lies; only a block that straddles two pieces and the padded end are copied), and
// the runs are fed to the widest multi-buffer kernel that the number of messages fills well
// enough; the inner results then go through the outer hash the same way.
#include "crypto/primitives/HMACMultiBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/primitives/CPUFeatures.h"
#include "crypto/primitives/SHA.h"
#include "crypto/primitives/SHABlocks.h"
#include "platform/Bytes.h"

namespace corvane::crypto {

namespace {

constexpr size_t MaxLanes = 16;

// A multi-buffer kernel, and the fewest messages for which it beats compressing them one by
// one (measured: an AVX-512 pass costs about two single messages whatever its lanes hold, an
// AVX2 pass about three).
template <typename TWord>
struct TKernel {
  size_t Lanes;
  uint32_t Features;
  void (*Run)(TWord* const* H, const uint8_t* const* Data, size_t Blocks);
  size_t Fewest;
};

// What the HMAC of each hash needs: block and length-field sizes, digest, initial values, the
// single-message compression and the multi-buffer kernels, widest first.
template <THMACHash>
struct THashTraits;

template <>
struct THashTraits<THMACHash::SHA1> {
  using TWord = uint32_t;
  static constexpr size_t Block = 64, LengthBytes = 8, Words = 5, Digest = 20;
  static constexpr TKernel<TWord> Kernels[] = {{16, cpu::AVX512, shablocks::SHA1x16AVX512, 3},
                                               {8, cpu::AVX2, shablocks::SHA1x8AVX2, 3}};
  static void Single(TWord* H, const uint8_t* Blocks, size_t Count) { shablocks::SHA1Blocks(H, Blocks, Count); }
  static void Initial(TWord* H) {
    TSHA1Context Ctx;
    SHA1Init(Ctx);
    const TWord Values[] = {Ctx.A, Ctx.B, Ctx.C, Ctx.D, Ctx.E};
    std::copy(std::begin(Values), std::end(Values), H);
  }
  static void DigestOf(std::span<const uint8_t> Data, uint8_t* Out) {
    const auto Digest = SHA1DigestOfString(Data);
    std::memcpy(Out, &Digest, sizeof(Digest));
  }
};

template <>
struct THashTraits<THMACHash::SHA256> {
  using TWord = uint32_t;
  static constexpr size_t Block = 64, LengthBytes = 8, Words = 8, Digest = 32;
  static constexpr TKernel<TWord> Kernels[] = {{16, cpu::AVX512, shablocks::SHA256x16AVX512, 3},
                                               {8, cpu::AVX2, shablocks::SHA256x8AVX2, 4}};
  static void Single(TWord* H, const uint8_t* Blocks, size_t Count) { shablocks::SHA256Blocks(H, Blocks, Count); }
  static void DigestOf(std::span<const uint8_t> Data, uint8_t* Out) {
    const auto Digest = SHA256Digest(Data.data(), static_cast<uint32_t>(Data.size()));
    std::memcpy(Out, &Digest, sizeof(Digest));
  }
  static void Initial(TWord* H) {
    TSHA256Context Ctx;
    SHA256Init(Ctx);
    const TWord Values[] = {Ctx.A, Ctx.B, Ctx.C, Ctx.D, Ctx.E, Ctx.F, Ctx.G, Ctx.H};
    std::copy(std::begin(Values), std::end(Values), H);
  }
};

template <>
struct THashTraits<THMACHash::SHA512> {
  using TWord = uint64_t;
  static constexpr size_t Block = 128, LengthBytes = 16, Words = 8, Digest = 64;
  static constexpr TKernel<TWord> Kernels[] = {{8, cpu::AVX512, shablocks::SHA512x8AVX512, 2},
                                               {4, cpu::AVX2, shablocks::SHA512x4AVX2, 3}};
  static void Single(TWord* H, const uint8_t* Blocks, size_t Count) { shablocks::SHA512Blocks(H, Blocks, Count); }
  static void DigestOf(std::span<const uint8_t> Data, uint8_t* Out) {
    const auto Digest = SHA512Digest(Data.data(), static_cast<uint32_t>(Data.size()));
    std::memcpy(Out, &Digest, sizeof(Digest));
  }
  static void Initial(TWord* H) {
    TSHA512Context Ctx;
    SHA512Init(Ctx);
    const TWord Values[] = {Ctx.A, Ctx.B, Ctx.C, Ctx.D, Ctx.E, Ctx.F, Ctx.G, Ctx.H};
    std::copy(std::begin(Values), std::end(Values), H);
  }
};

template <typename TWord>
void StoreBE(uint8_t* Out, TWord Value) {
  if constexpr (sizeof(TWord) == 4)
    platform::StoreBE32(Out, Value);
  else
    platform::StoreBE64(Out, Value);
}

// One message under way: its chaining values and the runs of blocks still to compress.
template <typename F>
struct TJob {
  using TWord = typename F::TWord;
  struct TRun {
    const uint8_t* Data;
    size_t Blocks;
  };
  // Each piece adds at most two runs, the padded end one more.
  static constexpr size_t MaxRuns = 8;
  // Each piece completes at most one copied block; the padded end takes up to two.
  static constexpr size_t MaxCopied = 5;

  TWord H[8];
  TRun Runs[MaxRuns];
  size_t RunCount = 0, Next = 0;
  alignas(64) uint8_t Copied[MaxCopied * F::Block];

  bool Done() const noexcept { return Next == RunCount; }

  // Starts from the chaining values Start (after the pad block) with the message made of Pieces.
  void Prepare(const TWord* Start, std::span<const std::span<const uint8_t>> Pieces) {
    constexpr size_t L = F::Block;
    std::copy_n(Start, F::Words, H);
    RunCount = Next = 0;
    uint64_t Total = L;  // the pad block
    size_t Fill = 0, Used = 0;
    for (const auto& Piece : Pieces) {
      if (Piece.empty()) continue;
      const uint8_t* P = Piece.data();
      size_t N = Piece.size();
      Total += N;
      if (Fill > 0) {
        const size_t Take = std::min(N, L - Fill);
        std::memcpy(Copied + Used * L + Fill, P, Take);
        Fill += Take, P += Take, N -= Take;
        if (Fill == L) {
          Runs[RunCount++] = {Copied + Used++ * L, 1};
          Fill = 0;
        }
      }
      if (N >= L) {
        Runs[RunCount++] = {P, N / L};
        P += N / L * L;
        N %= L;
      }
      if (N > 0) {
        std::memcpy(Copied + Used * L, P, N);
        Fill = N;
      }
    }
    // Padding: 0x80, zeros and the bit length, in one block or spilling into a second.
    uint8_t* End = Copied + Used * L;
    const size_t Blocks = Fill < L - F::LengthBytes ? 1 : 2;
    End[Fill] = 0x80;
    std::memset(End + Fill + 1, 0, Blocks * L - Fill - 1);
    uint8_t* Length = End + Blocks * L - 8;
    platform::StoreBE64(Length, Total << 3);
    if constexpr (F::LengthBytes == 16) platform::StoreBE64(Length - 8, Total >> 61);
    Runs[RunCount++] = {End, Blocks};
  }

  void Digest(uint8_t* Out) const {
    for (size_t I = 0; I < F::Digest / sizeof(TWord); ++I) StoreBE(Out + I * sizeof(TWord), H[I]);
  }
};

// The widest kernel that pays off for Count messages, if any.
template <typename F>
const TKernel<typename F::TWord>* ChooseKernel(size_t Count) {
  if (!cpu::Has(cpu::MULTIBUFFER)) return nullptr;
  for (const auto& Kernel : F::Kernels)
    if (Count >= Kernel.Fewest && cpu::Has(Kernel.Features)) return &Kernel;
  return nullptr;
}

// Compresses every job's runs: as many jobs as the kernel has lanes side by side, each step as
// many blocks as the shortest current run holds; lanes without a job compute into a spare.
template <typename F>
void Compress(std::span<TJob<F>> Jobs) {
  using TWord = typename F::TWord;
  TJob<F>* Active[MaxLanes];
  size_t ActiveCount = 0, NextJob = 0;
  alignas(64) TWord Spare[8] = {};
  for (;;) {
    while (ActiveCount < MaxLanes && NextJob < Jobs.size()) Active[ActiveCount++] = &Jobs[NextJob++];
    if (ActiveCount == 0) return;
    const auto* Kernel = ChooseKernel<F>(ActiveCount);
    if (Kernel == nullptr) {
      for (size_t I = 0; I < ActiveCount; ++I)
        for (auto& Job = *Active[I]; !Job.Done(); ++Job.Next) F::Single(Job.H, Job.Runs[Job.Next].Data, Job.Runs[Job.Next].Blocks);
      ActiveCount = 0;
      continue;
    }
    const size_t Used = std::min(ActiveCount, Kernel->Lanes);
    size_t Blocks = SIZE_MAX;
    for (size_t I = 0; I < Used; ++I) Blocks = std::min(Blocks, Active[I]->Runs[Active[I]->Next].Blocks);
    TWord* H[MaxLanes];
    const uint8_t* Data[MaxLanes];
    for (size_t I = 0; I < Kernel->Lanes; ++I) {
      H[I] = I < Used ? Active[I]->H : Spare;
      Data[I] = I < Used ? Active[I]->Runs[Active[I]->Next].Data : Data[0];
    }
    Kernel->Run(H, Data, Blocks);
    size_t Kept = 0;
    for (size_t I = 0; I < ActiveCount; ++I) {
      auto& Job = *Active[I];
      if (I < Used) {
        auto& Run = Job.Runs[Job.Next];
        Run.Data += Blocks * F::Block;
        Run.Blocks -= Blocks;
        if (Run.Blocks == 0) ++Job.Next;
      }
      if (!Job.Done()) Active[Kept++] = &Job;
    }
    ActiveCount = Kept;
  }
}

template <typename F>
void PrepareKey(std::span<const uint8_t> Key, typename F::TWord* Inner, typename F::TWord* Outer) {
  uint8_t Short[F::Digest];
  if (Key.size() > F::Block) {
    // A key longer than a block is replaced by its digest.
    F::DigestOf(Key, Short);
    Key = std::span(Short, F::Digest);
  }
  uint8_t Pad[2][F::Block] = {};
  for (size_t I = 0; I < Key.size(); ++I) Pad[0][I] = Pad[1][I] = Key[I];
  for (size_t I = 0; I < F::Block; ++I) Pad[0][I] ^= 0x36, Pad[1][I] ^= 0x5C;
  F::Initial(Inner);
  F::Single(Inner, Pad[0], 1);
  F::Initial(Outer);
  F::Single(Outer, Pad[1], 1);
  platform::SecureZero(Pad, sizeof(Pad));
  platform::SecureZero(Short, sizeof(Short));
}

template <typename F>
void Many(const typename F::TWord* Inner, const typename F::TWord* Outer, std::span<const THMACMessage> Messages) {
  std::vector<TJob<F>> Jobs(Messages.size());
  std::vector<std::array<uint8_t, F::Digest>> InnerDigests(Messages.size());
  for (size_t I = 0; I < Messages.size(); ++I) Jobs[I].Prepare(Inner, Messages[I].Pieces);
  Compress<F>(Jobs);
  for (size_t I = 0; I < Messages.size(); ++I) {
    Jobs[I].Digest(InnerDigests[I].data());
    const std::span<const uint8_t> Pieces[] = {InnerDigests[I]};
    Jobs[I].Prepare(Outer, Pieces);
  }
  Compress<F>(Jobs);
  for (size_t I = 0; I < Messages.size(); ++I) Jobs[I].Digest(Messages[I].Out);
  platform::SecureZero(Jobs.data(), Jobs.size() * sizeof(TJob<F>));
  platform::SecureZero(InnerDigests.data(), InnerDigests.size() * F::Digest);
}

}  // namespace

THMACMultiKey::THMACMultiKey(THMACHash Hash, std::span<const uint8_t> Key) : FHash(Hash) {
  switch (Hash) {
    case THMACHash::SHA1:
      PrepareKey<THashTraits<THMACHash::SHA1>>(Key, FInner32, FOuter32);
      break;
    case THMACHash::SHA256:
      PrepareKey<THashTraits<THMACHash::SHA256>>(Key, FInner32, FOuter32);
      break;
    case THMACHash::SHA512:
      PrepareKey<THashTraits<THMACHash::SHA512>>(Key, FInner64, FOuter64);
      break;
  }
}

THMACMultiKey::~THMACMultiKey() {
  platform::SecureZero(FInner32, sizeof(FInner32));
  platform::SecureZero(FOuter32, sizeof(FOuter32));
  platform::SecureZero(FInner64, sizeof(FInner64));
  platform::SecureZero(FOuter64, sizeof(FOuter64));
}

size_t THMACMultiKey::DigestSize() const noexcept {
  switch (FHash) {
    case THMACHash::SHA1:
      return THashTraits<THMACHash::SHA1>::Digest;
    case THMACHash::SHA256:
      return THashTraits<THMACHash::SHA256>::Digest;
    case THMACHash::SHA512:
      break;
  }
  return THashTraits<THMACHash::SHA512>::Digest;
}

void HMACMany(const THMACMultiKey& Key, std::span<const THMACMessage> Messages) {
  switch (Key.FHash) {
    case THMACHash::SHA1:
      Many<THashTraits<THMACHash::SHA1>>(Key.FInner32, Key.FOuter32, Messages);
      break;
    case THMACHash::SHA256:
      Many<THashTraits<THMACHash::SHA256>>(Key.FInner32, Key.FOuter32, Messages);
      break;
    case THMACHash::SHA512:
      Many<THashTraits<THMACHash::SHA512>>(Key.FInner64, Key.FOuter64, Messages);
      break;
  }
}

}  // namespace corvane::crypto
