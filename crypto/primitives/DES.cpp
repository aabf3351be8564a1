// DES key schedule and rounds. The round function uses eight tables that merge each S-box
// with the P permutation, built at compile time from the FIPS 46-3 tables; the initial and
// final permutations are delta swaps.
#include "crypto/primitives/DES.h"

#include <array>
#include <bit>
#include <utility>

#include "platform/Bytes.h"

namespace corvane::crypto {
namespace {

// Turns an eight-byte key into sixteen round keys and runs one or three DES passes over a block of
// two words. ExpandKey() stores the round keys in the order of use, each split into the two words
// that F() reads, so the direction lies wholly in the schedule and the block routines serve both
// encryption and decryption. A schedule must therefore be expanded before a block is processed.
// Each block routine permutes the halves, runs Rounds() once or three times and undoes the
// permutation.
constexpr uint8_t SBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7,  2,  13, 12, 0,  5, 10, 3,  13, 4, 7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1,  5, 8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4,  2,  11, 6,  7,  12, 0, 5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7,  0, 9,  3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0,  11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0,  9, 10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8, 13, 3,  12, 9, 7,  5,  10, 6, 1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2, 15, 8,  6,  1, 4,  11, 13, 12, 3, 7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8, 1,  4,  10, 7, 9,  5,  0,  15, 14, 2, 3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1, 10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9, 2,  7,  11, 4,  1,  9,  12, 14, 2,  0, 6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4, 10, 8,  13, 15, 12, 9,  0,  3,  5, 6, 11},
};

// Bit positions count from 1 = most significant, as FIPS 46-3 prints them.
constexpr uint8_t P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Positions 8, 16 and so on up to 64, the parity bits of the key bytes, do not occur here, so they
// have no effect on the schedule. The first 28 entries form C, the rest D.
constexpr uint8_t PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                             35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                             46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                             26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                             51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so C and D are back at their starting values after the last round.
constexpr uint8_t Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// SP[k][v]: the P-permuted output of S-box k+1 for the 6-bit input v (first bit most
// significant; the outer bits select the row).
constexpr std::array<std::array<uint32_t, 64>, 8> MakeSP() {
  std::array<std::array<uint32_t, 64>, 8> Table{};
  for (int K = 0; K < 8; ++K)
    for (int V = 0; V < 64; ++V) {
      // The outer bits give the row and the middle four the column: V = 37 (binary 100101) reads
      // row 3, column 2, which is 8 in the first S-box.
      const int Row = ((V >> 4) & 2) | (V & 1);
      const uint32_t Out = uint32_t(SBox[K][16 * Row + ((V >> 1) & 0xF)]) << (28 - 4 * K);
      uint32_t Permuted = 0;
      // Output bit I + 1 comes from input bit P[I]. The 8 from the first S-box makes Out
      // 0x80000000, which has only bit 1 set; P names bit 1 at I = 8, so Permuted is 0x00800000.
      for (int I = 0; I < 32; ++I)
        if ((Out >> (32 - P[I])) & 1) Permuted |= 1u << (31 - I);
      Table[K][V] = Permuted;
    }
  return Table;
}
constexpr auto SP = MakeSP();

// With R rotated right by 3, the expanded inputs of S-boxes 1, 3, 5, 7 sit in bits 24-29,
// 16-21, 8-13, 0-5; rotated left by 1, those of S-boxes 2, 4, 6, 8.
inline uint32_t F(uint32_t R, const uint32_t* K) {
  const uint32_t Odd = std::rotr(R, 3) ^ K[0];
  const uint32_t Even = std::rotl(R, 1) ^ K[1];
  // P moves every S-box output bit to a place of its own, so the eight entries never overlap and
  // XOR simply joins them. The masks drop the neighbouring bits that the rotations leave around
  // each six-bit field.
  return SP[0][(Odd >> 24) & 63] ^ SP[2][(Odd >> 16) & 63] ^ SP[4][(Odd >> 8) & 63] ^ SP[6][Odd & 63] ^
         SP[1][(Even >> 24) & 63] ^ SP[3][(Even >> 16) & 63] ^ SP[5][(Even >> 8) & 63] ^ SP[7][Even & 63];
}

// Sixteen rounds; leaves the halves exchanged, as they enter the final permutation.
inline void Rounds(uint32_t& L, uint32_t& R, const TDESExpandedKey& K) {
#pragma GCC unroll 8
  // Each pass does two rounds and uses four key words. Changing L and R in turn replaces the
  // exchange of halves after every round.
  for (int I = 0; I < 32; I += 4) {
    L ^= F(R, K + I);
    R ^= F(L, K + I + 2);
  }
  std::swap(L, R);
}

// Exchanges the bits of B under Mask with the bits of A that lie Shift places higher. T marks the
// pairs that differ, and flipping both sides swaps them, so repeating a call undoes it. With Shift
// 4, A = 0xF0, B = 0 and Mask 0x0F0F0F0F, T is 0x0F, B becomes 0x0F and A becomes 0.
template <int Shift>
inline void DeltaSwap(uint32_t& A, uint32_t& B, uint32_t Mask) {
  const uint32_t T = ((A >> Shift) ^ B) & Mask;
  B ^= T;
  A ^= T << Shift;
}

inline void InitialPermutation(uint32_t& L, uint32_t& R) {
  DeltaSwap<4>(L, R, 0x0F0F0F0F);
  DeltaSwap<16>(L, R, 0x0000FFFF);
  DeltaSwap<2>(R, L, 0x33333333);
  DeltaSwap<8>(R, L, 0x00FF00FF);
  DeltaSwap<1>(L, R, 0x55555555);
}

// The swaps of InitialPermutation() in reverse order. Each is its own inverse, so the order alone
// makes this the exact inverse; a change to one function needs the matching change in the other.
inline void FinalPermutation(uint32_t& L, uint32_t& R) {
  DeltaSwap<1>(L, R, 0x55555555);
  DeltaSwap<8>(R, L, 0x00FF00FF);
  DeltaSwap<2>(R, L, 0x33333333);
  DeltaSwap<16>(L, R, 0x0000FFFF);
  DeltaSwap<4>(L, R, 0x0F0F0F0F);
}

void ExpandKey(std::span<const uint8_t, 8> Key, TDESExpandedKey& ExpandedKey, bool Decrypt) {
  const uint64_t KeyBits = platform::LoadBE64(Key.data());
  uint64_t CD = 0;  // C in bits 55..28, D in bits 27..0
  // Position 1 is the top bit, hence the shift by 64 - Position: the first entry, 57, reads bit 7
  // of the last key byte, which ends up in bit 55 of CD.
  for (uint8_t Position : PC1) CD = (CD << 1) | ((KeyBits >> (64 - Position)) & 1);
  uint32_t C = uint32_t(CD >> 28), D = uint32_t(CD & 0xFFFFFFF);

  // X must fit in 28 bits. The mask removes the bits pushed past bit 27, which the right shift has
  // brought back at the bottom.
  const auto Rotate28 = [](uint32_t X, int N) { return ((X << N) | (X >> (28 - N))) & 0xFFFFFFF; };
  for (int Round = 0; Round < 16; ++Round) {
    C = Rotate28(C, Shifts[Round]);
    D = Rotate28(D, Shifts[Round]);
    const uint64_t Joined = (uint64_t(C) << 28) | D;
    uint64_t Subkey = 0;
    for (uint8_t Position : PC2) Subkey = (Subkey << 1) | ((Joined >> (56 - Position)) & 1);

    uint32_t Words[2] = {0, 0};
    // Spreads the 48 bits so that F() can mask a whole word at once. Box 5, for example, takes
    // subkey bits 17 to 12 and puts them in Words[1] at bits 13 to 8, where F() looks up SP[5].
    for (int Box = 0; Box < 8; ++Box) {
      const uint32_t Group = uint32_t(Subkey >> (42 - 6 * Box)) & 63;
      Words[Box & 1] |= Group << (24 - 8 * (Box / 2));
    }
    // Decryption is the same network with the round keys reversed, so the key of round 0 goes to
    // slot 15.
    const int Slot = Decrypt ? 15 - Round : Round;
    ExpandedKey[2 * Slot] = Words[0];
    ExpandedKey[2 * Slot + 1] = Words[1];
  }
}

}  // namespace

void DESExpandKeyForEncryption(std::span<const uint8_t, 8> Key, TDESExpandedKey& ExpandedKey) {
  ExpandKey(Key, ExpandedKey, false);
}

void DESExpandKeyForDecryption(std::span<const uint8_t, 8> Key, TDESExpandedKey& ExpandedKey) {
  ExpandKey(Key, ExpandedKey, true);
}

void DESProcessBlock(uint32_t& B0, uint32_t& B1, const TDESExpandedKey& ExpandedKey) {
  uint32_t L = platform::SwapUInt32(B0), R = platform::SwapUInt32(B1);
  InitialPermutation(L, R);
  Rounds(L, R, ExpandedKey);
  FinalPermutation(L, R);
  B0 = platform::SwapUInt32(L);
  B1 = platform::SwapUInt32(R);
}

// One pair of permutations is enough for all three passes, because the final permutation of one
// pass and the initial one of the next would cancel; the exchange at the end of Rounds() leaves
// the halves as the next pass needs them. The schedules set each direction:
// encrypt-decrypt-encrypt needs K2 expanded for decryption and the other two for encryption. To
// undo that, the keys are passed in reverse order, each expanded for the opposite direction.
void TripleDESProcessBlock(uint32_t& B0, uint32_t& B1, const TDESExpandedKey& K1, const TDESExpandedKey& K2,
                           const TDESExpandedKey& K3) {
  uint32_t L = platform::SwapUInt32(B0), R = platform::SwapUInt32(B1);
  InitialPermutation(L, R);
  Rounds(L, R, K1);
  Rounds(L, R, K2);
  Rounds(L, R, K3);
  FinalPermutation(L, R);
  B0 = platform::SwapUInt32(L);
  B1 = platform::SwapUInt32(R);
}

}  // namespace corvane::crypto
