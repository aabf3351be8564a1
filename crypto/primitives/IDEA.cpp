// IDEA key schedule, key inversion and block routine.
#include "crypto/primitives/IDEA.h"

#include "platform/Bytes.h"

namespace corvane::crypto {
namespace {

// Multiplication modulo 65537 with 0 standing for 65536.
inline uint16_t Mul(uint16_t A, uint16_t B) {
  const uint32_t P = uint32_t(A) * B;
  if (P == 0) return uint16_t(1 - A - B);
  const uint32_t Low = P & 0xFFFF, High = P >> 16;
  return uint16_t(Low - High + (Low < High ? 1 : 0));
}

// The inverse under that multiplication; 0 and 1 are their own inverses.
uint16_t MulInverse(uint16_t X) {
  if (X <= 1) return X;
  // Extended Euclid on 65537 and X, tracking only X's coefficient.
  int32_t A = 65537, B = X, T0 = 0, T1 = 1;
  while (B != 0) {
    const int32_t Q = A / B;
    const int32_t R = A - Q * B;
    A = B;
    B = R;
    const int32_t T = T0 - Q * T1;
    T0 = T1;
    T1 = T;
  }
  if (T0 < 0) T0 += 65537;
  return uint16_t(T0);
}

}  // namespace

void IDEAExpandKey(std::span<const uint8_t, 16> Key, TIDEAExpandedKey& ExpandedKey) {
  uint16_t* Z = ExpandedKey;
  for (int I = 0; I < 8; ++I) Z[I] = uint16_t((Key[2 * I] << 8) | Key[2 * I + 1]);
  // Each group of eight is the previous 128 bits rotated left by 25.
  for (int N = 8; N < 52; ++N) {
    switch (N % 8) {
      case 6:
        Z[N] = uint16_t((Z[N - 7] << 9) | (Z[N - 14] >> 7));
        break;
      case 7:
        Z[N] = uint16_t((Z[N - 15] << 9) | (Z[N - 14] >> 7));
        break;
      default:
        Z[N] = uint16_t((Z[N - 7] << 9) | (Z[N - 6] >> 7));
    }
  }
}

void IDEAInvertKey(const TIDEAExpandedKey& EncryptionKey, TIDEAExpandedKey& DecryptionKey) {
  // Decryption round r (0-based, 8 = output transformation) takes the transformation
  // subkeys of encryption round 8 - r and the MA subkeys of encryption round 7 - r.
  uint16_t D[52];
  for (int R = 0; R <= 8; ++R) {
    const uint16_t* E = EncryptionKey + 6 * (8 - R);
    const bool Exchange = R != 0 && R != 8;
    D[6 * R] = MulInverse(E[0]);
    D[6 * R + 1] = uint16_t(-E[Exchange ? 2 : 1]);
    D[6 * R + 2] = uint16_t(-E[Exchange ? 1 : 2]);
    D[6 * R + 3] = MulInverse(E[3]);
    if (R < 8) {
      const uint16_t* M = EncryptionKey + 6 * (7 - R) + 4;
      D[6 * R + 4] = M[0];
      D[6 * R + 5] = M[1];
    }
  }
  // Written through a copy so that both arguments may be the same record.
  for (int I = 0; I < 52; ++I) DecryptionKey[I] = D[I];
  platform::SecureZero(D, sizeof(D));
}

void IDEAProcessBlock(uint32_t& Half1, uint32_t& Half2, const TIDEAExpandedKey& ExpandedKey) {
  const uint32_t First = platform::SwapUInt32(Half1), Second = platform::SwapUInt32(Half2);
  uint16_t X1 = uint16_t(First >> 16), X2 = uint16_t(First), X3 = uint16_t(Second >> 16),
           X4 = uint16_t(Second);
  const uint16_t* Z = ExpandedKey;
#pragma GCC unroll 8
  for (int Round = 0; Round < 8; ++Round, Z += 6) {
    X1 = Mul(X1, Z[0]);
    X2 = uint16_t(X2 + Z[1]);
    X3 = uint16_t(X3 + Z[2]);
    X4 = Mul(X4, Z[3]);
    const uint16_t T0 = Mul(X1 ^ X3, Z[4]);
    const uint16_t T1 = Mul(uint16_t(T0 + (X2 ^ X4)), Z[5]);
    const uint16_t T2 = uint16_t(T0 + T1);
    X1 ^= T1;
    X4 ^= T2;
    const uint16_t Middle = X2 ^ T2;
    X2 = X3 ^ T1;
    X3 = Middle;
  }
  const uint16_t Y1 = Mul(X1, Z[0]), Y2 = uint16_t(X3 + Z[1]), Y3 = uint16_t(X2 + Z[2]), Y4 = Mul(X4, Z[3]);
  Half1 = platform::SwapUInt32((uint32_t(Y1) << 16) | Y2);
  Half2 = platform::SwapUInt32((uint32_t(Y3) << 16) | Y4);
}

}  // namespace corvane::crypto
