// Twofish key schedule and block routines. The q permutations and the MDS lookup tables
// are derived at compile time from their definitions in the Twofish paper.
#include "crypto/primitives/Twofish.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/Bytes.h"

namespace corvane::crypto {
namespace {

using Table = std::array<uint8_t, 256>;

// q0 and q1 from their four 4-bit permutations t0..t3.
constexpr Table MakeQ(const uint8_t (&T)[4][16]) {
  // Rotates within four bits: bit 0 wraps to bit 3 and the mask drops whatever landed above, so
  // 0x1 becomes 0x8 and 0xE becomes 0x7.
  const auto Ror4 = [](uint8_t X) { return uint8_t(((X >> 1) | (X << 3)) & 0xF); };
  Table Q{};
  for (int X = 0; X < 256; ++X) {
    uint8_t A = uint8_t(X >> 4), B = uint8_t(X & 0xF);
    for (int Stage = 0; Stage < 2; ++Stage) {
      const uint8_t A1 = A ^ B;
      // The mask leaves only the lowest bit of A from A << 3, and keeps B1 a valid index into the
      // 16-entry rows.
      const uint8_t B1 = (A ^ Ror4(B) ^ (A << 3)) & 0xF;
      A = T[2 * Stage][A1];
      B = T[2 * Stage + 1][B1];
    }
    // The halves swap on output. For X = 0 and table T0, stage 0 gives A = 8, B = 0xE; stage 1
    // indexes with 6 and 0xF and gives A = 9, B = 0xA, so Q0[0] = 0xA9.
    Q[X] = uint8_t((B << 4) | A);
  }
  return Q;
}

constexpr uint8_t T0[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
};
constexpr uint8_t T1[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
};
constexpr Table Q0 = MakeQ(T0);
constexpr Table Q1 = MakeQ(T1);

// Multiplication in GF(2^8) modulo the given polynomial.
constexpr uint8_t GfMul(uint8_t A, uint8_t B, uint16_t Poly) {
  // X is 16 bits wide so the carry out of bit 7 stays visible as 0x100; Poly includes the x^8
  // term, so the XOR also clears that bit. With MdsPoly, 0x80 times 2 becomes 0x100, then 0x69.
  uint16_t X = A, R = 0;
  for (; B; B >>= 1) {
    if (B & 1) R ^= X;
    X <<= 1;
    if (X & 0x100) X ^= Poly;
  }
  return uint8_t(R);
}

constexpr uint16_t MdsPoly = 0x169;  // x^8+x^6+x^5+x^3+1
constexpr uint16_t RsPoly = 0x14D;   // x^8+x^6+x^3+x^2+1

constexpr uint8_t Mds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};
constexpr uint8_t Rs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

// MdsColumn[j][x]: the MDS product of byte x in input position j, as a little-endian word.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeMdsColumns() {
  std::array<std::array<uint32_t, 256>, 4> Columns{};
  for (int J = 0; J < 4; ++J)
    for (int X = 0; X < 256; ++X)
      for (int I = 0; I < 4; ++I)
        Columns[J][X] |= uint32_t(GfMul(Mds[I][J], uint8_t(X), MdsPoly)) << (8 * I);
  return Columns;
}
// XORing one entry from each column gives the whole matrix product, because the MDS step is
// linear. MdsColumn[0][1] is column 0 of Mds read upwards, 0xEFEF5B01.
constexpr auto MdsColumn = MakeMdsColumns();

constexpr uint8_t Byte(uint32_t W, int I) { return uint8_t(W >> (8 * I)); }

// The function h without its MDS step: the four bytes after the q chains, for k list words.
std::array<uint8_t, 4> HBytes(uint32_t X, const uint32_t* List, int K) {
  std::array<uint8_t, 4> Y = {Byte(X, 0), Byte(X, 1), Byte(X, 2), Byte(X, 3)};
  // K is the key length in 64-bit units, 2 to 4. Longer keys put extra stages in front: K = 4 runs
  // this block and the next, K = 3 only the next, K = 2 neither.
  if (K == 4) {
    Y[0] = Q1[Y[0]] ^ Byte(List[3], 0);
    Y[1] = Q0[Y[1]] ^ Byte(List[3], 1);
    Y[2] = Q0[Y[2]] ^ Byte(List[3], 2);
    Y[3] = Q1[Y[3]] ^ Byte(List[3], 3);
  }
  if (K >= 3) {
    Y[0] = Q1[Y[0]] ^ Byte(List[2], 0);
    Y[1] = Q1[Y[1]] ^ Byte(List[2], 1);
    Y[2] = Q0[Y[2]] ^ Byte(List[2], 2);
    Y[3] = Q0[Y[3]] ^ Byte(List[2], 3);
  }
  // List words are consumed from the highest index down, so List[0] is mixed in last. Each output
  // byte depends only on the input byte at its own position, which is what lets TwofishExpandKey
  // tabulate the chains.
  Y[0] = Q1[Q0[Q0[Y[0]] ^ Byte(List[1], 0)] ^ Byte(List[0], 0)];
  Y[1] = Q0[Q0[Q1[Y[1]] ^ Byte(List[1], 1)] ^ Byte(List[0], 1)];
  Y[2] = Q1[Q1[Q0[Y[2]] ^ Byte(List[1], 2)] ^ Byte(List[0], 2)];
  Y[3] = Q0[Q1[Q1[Y[3]] ^ Byte(List[1], 3)] ^ Byte(List[0], 3)];
  return Y;
}

uint32_t H(uint32_t X, const uint32_t* List, int K) {
  const auto Y = HBytes(X, List, K);
  return MdsColumn[0][Y[0]] ^ MdsColumn[1][Y[1]] ^ MdsColumn[2][Y[2]] ^ MdsColumn[3][Y[3]];
}

// Gives the same result as H(X, SBoxKey, K), but the q chains are already folded into
// SBox0..SBox3, so the cost per block does not depend on the key length.
inline uint32_t G(const TTwofishExpandedKey& K, uint32_t X) {
  return MdsColumn[0][K.SBox0[Byte(X, 0)]] ^ MdsColumn[1][K.SBox1[Byte(X, 1)]] ^
         MdsColumn[2][K.SBox2[Byte(X, 2)]] ^ MdsColumn[3][K.SBox3[Byte(X, 3)]];
}

// One encryption round: (A, B) feed F, (C, D) are modified.
inline void EncryptRound(const TTwofishExpandedKey& K, uint32_t A, uint32_t B, uint32_t& C, uint32_t& D,
                         int Round) {
  // These locals hide the namespace-level T0 and T1 tables.
  const uint32_t T0 = G(K, A);
  const uint32_t T1 = G(K, std::rotl(B, 8));
  // The sums wrap modulo 2^32. C is rotated after the XOR and D before it; DecryptRound relies on
  // this asymmetry.
  C = std::rotr(C ^ (T0 + T1 + K.ExpandedKey[2 * Round + 8]), 1);
  D = std::rotl(D, 1) ^ (T0 + 2 * T1 + K.ExpandedKey[2 * Round + 9]);
}

// Undoes EncryptRound with the same Round. A and B are not changed by a round, so the same T0 and
// T1 can be computed again, and each rotation is reversed on the other side of its XOR.
inline void DecryptRound(const TTwofishExpandedKey& K, uint32_t A, uint32_t B, uint32_t& C, uint32_t& D,
                         int Round) {
  const uint32_t T0 = G(K, A);
  const uint32_t T1 = G(K, std::rotl(B, 8));
  C = std::rotl(C, 1) ^ (T0 + T1 + K.ExpandedKey[2 * Round + 8]);
  D = std::rotr(D ^ (T0 + 2 * T1 + K.ExpandedKey[2 * Round + 9]), 1);
}

}  // namespace

void TwofishExpandKey(std::span<const uint8_t> Key, TTwofishExpandedKey& ExpandedKey) {
  uint8_t Padded[32] = {};
  const size_t Taken = std::min<size_t>(Key.size(), 32);
  std::copy_n(Key.data(), Taken, Padded);
  // The zeros already in Padded serve as the padding: a 20-byte key is used as 24 bytes with K =
  // 3, and an empty key as 16 zero bytes.
  const int Bytes = Taken <= 16 ? 16 : Taken <= 24 ? 24 : 32;
  const int K = Bytes / 8;
  ExpandedKey.KeyLen = 8 * Bytes;

  uint32_t Even[4], Odd[4];
  for (int I = 0; I < K; ++I) {
    Even[I] = platform::LoadLE32(Padded + 8 * I);
    Odd[I] = platform::LoadLE32(Padded + 8 * I + 4);
    uint32_t S = 0;
    for (int Row = 0; Row < 4; ++Row) {
      uint8_t V = 0;
      for (int Col = 0; Col < 8; ++Col) V ^= GfMul(Rs[Row][Col], Padded[8 * I + Col], RsPoly);
      S |= uint32_t(V) << (8 * Row);
    }
    // The S words are stored in reverse key order, so the first 8 key bytes end up at index K - 1
    // and enter HBytes first.
    ExpandedKey.SBoxKey[K - 1 - I] = S;
  }

  // Multiplying by Rho copies a byte value into all four positions, for example 6 * Rho =
  // 0x06060606. The factors used here stay below 256, so nothing carries between bytes.
  constexpr uint32_t Rho = 0x01010101;
  for (uint32_t I = 0; I < 20; ++I) {
    const uint32_t A = H(2 * I * Rho, Even, K);
    const uint32_t B = std::rotl(H((2 * I + 1) * Rho, Odd, K), 8);
    ExpandedKey.ExpandedKey[2 * I] = A + B;
    ExpandedKey.ExpandedKey[2 * I + 1] = std::rotl(A + 2 * B, 9);
  }

  for (uint32_t X = 0; X < 256; ++X) {
    // One call fills the same index of all four tables, since every position receives X. SBoxKey
    // must be complete by now.
    const auto Y = HBytes(X * Rho, ExpandedKey.SBoxKey, K);
    ExpandedKey.SBox0[X] = Y[0];
    ExpandedKey.SBox1[X] = Y[1];
    ExpandedKey.SBox2[X] = Y[2];
    ExpandedKey.SBox3[X] = Y[3];
  }
  platform::SecureZero(Padded, sizeof(Padded));
  platform::SecureZero(Even, sizeof(Even));
  platform::SecureZero(Odd, sizeof(Odd));
}

void TwofishEncryptBlock(const TTwofishExpandedKey& ExpandedKey, uint32_t& B0, uint32_t& B1, uint32_t& B2,
                         uint32_t& B3) {
  const uint32_t* K = ExpandedKey.ExpandedKey;
  uint32_t R0 = B0 ^ K[0], R1 = B1 ^ K[1], R2 = B2 ^ K[2], R3 = B3 ^ K[3];
#pragma GCC unroll 8
  // Each pass does two rounds and exchanges the register pairs through the argument order, so no
  // words are moved between rounds.
  for (int Round = 0; Round < 16; Round += 2) {
    EncryptRound(ExpandedKey, R0, R1, R2, R3, Round);
    EncryptRound(ExpandedKey, R2, R3, R0, R1, Round + 1);
  }
  // R2 and R3 go out first because the halves are crossed at the output; TwofishDecryptBlock loads
  // them back in the same crossed order.
  B0 = R2 ^ K[4];
  B1 = R3 ^ K[5];
  B2 = R0 ^ K[6];
  B3 = R1 ^ K[7];
}

void TwofishDecryptBlock(const TTwofishExpandedKey& ExpandedKey, uint32_t& B0, uint32_t& B1, uint32_t& B2,
                         uint32_t& B3) {
  const uint32_t* K = ExpandedKey.ExpandedKey;
  uint32_t R2 = B0 ^ K[4], R3 = B1 ^ K[5], R0 = B2 ^ K[6], R1 = B3 ^ K[7];
#pragma GCC unroll 8
  // Rounds are undone from 15 to 0, the odd one first in each pass, with the same register roles
  // as in encryption. The last pass has Round = 1 and handles rounds 1 and 0.
  for (int Round = 15; Round > 0; Round -= 2) {
    DecryptRound(ExpandedKey, R2, R3, R0, R1, Round);
    DecryptRound(ExpandedKey, R0, R1, R2, R3, Round - 1);
  }
  B0 = R0 ^ K[0];
  B1 = R1 ^ K[1];
  B2 = R2 ^ K[2];
  B3 = R3 ^ K[3];
}

}  // namespace corvane::crypto
