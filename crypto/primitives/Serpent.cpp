// Serpent key schedule and block routines. Each S-box and inverse S-box is evaluated as
// its algebraic normal form over whole words (ANDs and XORs, no lookups), with the
// coefficients derived at compile time from the 4-bit tables of the Serpent paper; the
// 32 rounds are expanded at compile time.
#include "crypto/primitives/Serpent.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "platform/Bytes.h"

namespace corvane::crypto {
namespace {

using Box = std::array<uint8_t, 16>;
using Words = std::array<uint32_t, 4>;

constexpr Box SBoxes[8] = {
    {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12},
    {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
    {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2},
    {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
    {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13},
    {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
    {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0},
    {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
};

constexpr Box Inverse(const Box& B) {
  Box I{};
  for (uint8_t X = 0; X < 16; ++X) I[B[X]] = X;
  return I;
}

// Anf[o] bit m: whether the monomial "AND of the inputs in bit set m" (m = 0: the constant
// 1) appears in output bit o.
using Anf = std::array<uint16_t, 4>;

constexpr Anf MakeAnf(const Box& B) {
  Anf Result{};
  for (int O = 0; O < 4; ++O) {
    std::array<uint8_t, 16> A{};
    for (int X = 0; X < 16; ++X) A[X] = (B[X] >> O) & 1;
    for (int I = 0; I < 4; ++I)  // Moebius transform
      for (int X = 0; X < 16; ++X)
        if (X & (1 << I)) A[X] ^= A[X ^ (1 << I)];
    for (int M = 0; M < 16; ++M) Result[O] |= uint16_t(A[M] << M);
  }
  return Result;
}

template <Anf A>
inline void ApplySBox(Words& X) {
  uint32_t Monomial[16];
  Monomial[0] = ~0u;
#pragma GCC unroll 16
  for (int M = 1; M < 16; ++M) {
    const int Low = std::countr_zero(unsigned(M));
    Monomial[M] = (M == (1 << Low) ? ~0u : Monomial[M & (M - 1)]) & X[Low];
  }
  Words Y{};
#pragma GCC unroll 4
  for (int O = 0; O < 4; ++O)
#pragma GCC unroll 16
    for (int M = 0; M < 16; ++M)
      if ((A[O] >> M) & 1) Y[O] ^= Monomial[M];
  X = Y;
}

// S0..S7 and their inverses, in bitslice form: bit b of X0..X3 is one 4-bit column, X0
// its least significant bit.
template <int N>
inline void S(Words& X) {
  ApplySBox<MakeAnf(SBoxes[N])>(X);
}
template <int N>
inline void InverseS(Words& X) {
  ApplySBox<MakeAnf(Inverse(SBoxes[N]))>(X);
}

inline void XorKey(Words& X, const uint32_t* K) {
  for (int I = 0; I < 4; ++I) X[I] ^= K[I];
}

inline void LinearTransform(Words& X) {
  X[0] = std::rotl(X[0], 13);
  X[2] = std::rotl(X[2], 3);
  X[1] ^= X[0] ^ X[2];
  X[3] ^= X[2] ^ (X[0] << 3);
  X[1] = std::rotl(X[1], 1);
  X[3] = std::rotl(X[3], 7);
  X[0] ^= X[1] ^ X[3];
  X[2] ^= X[3] ^ (X[1] << 7);
  X[0] = std::rotl(X[0], 5);
  X[2] = std::rotl(X[2], 22);
}

inline void InverseLinearTransform(Words& X) {
  X[2] = std::rotr(X[2], 22);
  X[0] = std::rotr(X[0], 5);
  X[2] ^= X[3] ^ (X[1] << 7);
  X[0] ^= X[1] ^ X[3];
  X[3] = std::rotr(X[3], 7);
  X[1] = std::rotr(X[1], 1);
  X[3] ^= X[2] ^ (X[0] << 3);
  X[1] ^= X[0] ^ X[2];
  X[2] = std::rotr(X[2], 3);
  X[0] = std::rotr(X[0], 13);
}

template <size_t R>
inline void EncryptRound(Words& X, const uint32_t* K) {
  XorKey(X, K + 4 * R);
  S<R % 8>(X);
  if constexpr (R < 31)
    LinearTransform(X);
  else
    XorKey(X, K + 128);
}

// Rounds 30 down to 0 (round 31 is undone before these).
template <size_t R>
inline void DecryptRound(Words& X, const uint32_t* K) {
  InverseLinearTransform(X);
  InverseS<R % 8>(X);
  XorKey(X, K + 4 * R);
}

template <size_t... I>
inline void Encrypt(Words& X, const uint32_t* K, std::index_sequence<I...>) {
  (EncryptRound<I>(X, K), ...);
}

template <size_t... I>
inline void Decrypt(Words& X, const uint32_t* K, std::index_sequence<I...>) {
  (DecryptRound<30 - I>(X, K), ...);
}

// Round key j is made with S-box (3 - j) mod 8.
template <size_t... J>
inline void MakeRoundKeys(const uint32_t* W, uint32_t* K, std::index_sequence<J...>) {
  const auto One = [&]<size_t Index>() {
    Words X = {W[4 * Index], W[4 * Index + 1], W[4 * Index + 2], W[4 * Index + 3]};
    S<(35 - Index) % 8>(X);
    std::copy(X.begin(), X.end(), K + 4 * Index);
  };
  (One.template operator()<J>(), ...);
}

}  // namespace

void SerpentExpandKey(std::span<const uint8_t> Key, TSerpentExpandedKey& ExpandedKey) {
  uint8_t Padded[32] = {};
  const size_t Taken = std::min<size_t>(Key.size(), 32);
  std::copy_n(Key.data(), Taken, Padded);
  if (Taken < 32) Padded[Taken] = 0x01;

  // W[0..7] are w(-8)..w(-1); W[8 + i] is w(i).
  uint32_t W[140];
  for (int I = 0; I < 8; ++I) W[I] = platform::LoadLE32(Padded + 4 * I);
  for (uint32_t I = 0; I < 132; ++I)
    W[I + 8] = std::rotl(W[I] ^ W[I + 3] ^ W[I + 5] ^ W[I + 7] ^ 0x9E3779B9u ^ I, 11);
  MakeRoundKeys(W + 8, ExpandedKey, std::make_index_sequence<33>());

  platform::SecureZero(Padded, sizeof(Padded));
  platform::SecureZero(W, sizeof(W));
}

void SerpentEncryptBlock(uint32_t& X0, uint32_t& X1, uint32_t& X2, uint32_t& X3,
                         const TSerpentExpandedKey& ExpandedKey) {
  Words X = {X0, X1, X2, X3};
  Encrypt(X, ExpandedKey, std::make_index_sequence<32>());
  X0 = X[0];
  X1 = X[1];
  X2 = X[2];
  X3 = X[3];
}

void SerpentDecryptBlock(uint32_t& X0, uint32_t& X1, uint32_t& X2, uint32_t& X3,
                         const TSerpentExpandedKey& ExpandedKey) {
  Words X = {X0, X1, X2, X3};
  XorKey(X, ExpandedKey + 128);
  InverseS<7>(X);
  XorKey(X, ExpandedKey + 124);
  Decrypt(X, ExpandedKey, std::make_index_sequence<31>());
  X0 = X[0];
  X1 = X[1];
  X2 = X[2];
  X3 = X[3];
}

}  // namespace corvane::crypto
