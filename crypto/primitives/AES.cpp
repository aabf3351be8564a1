// Table-driven AES in the little-endian column-word convention, with the AES-NI path chosen once
// at run time.
#include "crypto/primitives/AES.h"

#include <bit>
#include <utility>

#include "crypto/primitives/AESNI.h"
#include "platform/Bytes.h"

namespace corvane::crypto {

namespace {

// ---- GF(2^8) arithmetic and the tables, all computed at compile time ----

constexpr uint8_t GFMul(uint8_t A, uint8_t B) {
  // Shift-and-add multiplication: A doubles for each bit of B, and the doublings matching set bits
  // are xored into R. When bit 7 is shifted out, 0x1B reduces the product back to 8 bits: for A =
  // 0x80, B = 2 the first pass turns A into 0x1B and the second adds it, giving 0x1B.
  uint8_t R = 0;
  while (B) {
    if (B & 1) R ^= A;
    A = static_cast<uint8_t>((A << 1) ^ ((A & 0x80) ? 0x1B : 0));
    B >>= 1;
  }
  return R;
}

constexpr std::array<uint8_t, 256> SBox = [] {
  // Powers of the generator 3 give every non-zero element and its inverse.
  std::array<uint8_t, 256> Exp{}, Log{};
  uint8_t X = 1;
  for (int I = 0; I < 255; ++I) {
    Exp[I] = X;
    Log[X] = static_cast<uint8_t>(I);
    X = GFMul(X, 3);
  }
  std::array<uint8_t, 256> S{};
  for (int I = 0; I < 256; ++I) {
    // The inverse of 3^k is 3^(255-k). The modulo matters for element 1, whose log is 0: it maps
    // to Exp[0] = 1, while Exp[255] is never filled and holds 0. Zero has no inverse and stays 0,
    // so S[0] becomes 0x63.
    const uint8_t Inv = I == 0 ? 0 : Exp[(255 - Log[I]) % 255];
    const auto Rot = [Inv](int N) { return static_cast<uint8_t>((Inv << N) | (Inv >> (8 - N))); };
    // The affine step, with bit rotations standing in for the matrix. For I = 1 the inverse is 1,
    // the rotations combine to 0x1F, and xor 0x63 gives 0x7C.
    S[I] = static_cast<uint8_t>(Inv ^ Rot(1) ^ Rot(2) ^ Rot(3) ^ Rot(4) ^ 0x63);
  }
  return S;
}();

constexpr std::array<uint8_t, 256> InvSBox = [] {
  std::array<uint8_t, 256> S{};
  // The S-box is a permutation, so this fills all 256 entries; SBox[0] = 0x63 gives S[0x63] = 0.
  for (int I = 0; I < 256; ++I) S[SBox[I]] = static_cast<uint8_t>(I);
  return S;
}();

constexpr uint32_t Column(uint8_t R0, uint8_t R1, uint8_t R2, uint8_t R3) {
  return uint32_t(R0) | (uint32_t(R1) << 8) | (uint32_t(R2) << 16) | (uint32_t(R3) << 24);
}

// Table[k][x]: the column that the state byte x in row k contributes after (Inv)SubBytes and
// (Inv)MixColumns; row k's table is row 0's rotated left by 8k bits.
using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr RoundTables MakeTables(const std::array<uint8_t, 256>& Box, uint8_t M0, uint8_t M1, uint8_t M2,
                                 uint8_t M3) {
  RoundTables T{};
  for (int X = 0; X < 256; ++X) {
    const uint8_t S = Box[X];
    // For X = 0 in the encryption table, S is 0x63 and the products are C6, 63, 63, A5 from row 0
    // down, packed as 0xA56363C6.
    const uint32_t C = Column(GFMul(S, M0), GFMul(S, M1), GFMul(S, M2), GFMul(S, M3));
    // The MixColumns matrix is circulant, so its column k is column 0 moved down k rows, which is
    // a left rotation here because row 0 sits in the low byte. T[1][0] is 0x6363C6A5.
    for (int K = 0; K < 4; ++K) T[K][X] = std::rotl(C, 8 * K);
  }
  return T;
}

// The four multipliers are the first column of the MixColumns matrix, and for Td that of its
// inverse, from row 0 down.
constexpr RoundTables Te = MakeTables(SBox, 2, 1, 1, 3);
constexpr RoundTables Td = MakeTables(InvSBox, 0x0E, 0x09, 0x0D, 0x0B);

constexpr uint8_t Byte(uint32_t W, int N) { return static_cast<uint8_t>(W >> (8 * N)); }

// ---- block rounds ----

template <int Nr>
void EncryptRounds(uint32_t (&B)[4], const uint32_t* RK) {
  uint32_t S0 = B[0] ^ RK[0], S1 = B[1] ^ RK[1], S2 = B[2] ^ RK[2], S3 = B[3] ^ RK[3];
  // Row r of output column j comes from column j + r (ShiftRows).
  const auto Round = [&](const uint32_t* K) {
    const uint32_t T0 = Te[0][Byte(S0, 0)] ^ Te[1][Byte(S1, 1)] ^ Te[2][Byte(S2, 2)] ^ Te[3][Byte(S3, 3)] ^ K[0];
    const uint32_t T1 = Te[0][Byte(S1, 0)] ^ Te[1][Byte(S2, 1)] ^ Te[2][Byte(S3, 2)] ^ Te[3][Byte(S0, 3)] ^ K[1];
    const uint32_t T2 = Te[0][Byte(S2, 0)] ^ Te[1][Byte(S3, 1)] ^ Te[2][Byte(S0, 2)] ^ Te[3][Byte(S1, 3)] ^ K[2];
    const uint32_t T3 = Te[0][Byte(S3, 0)] ^ Te[1][Byte(S0, 1)] ^ Te[2][Byte(S1, 2)] ^ Te[3][Byte(S2, 3)] ^ K[3];
    // The state is replaced only after all four new columns exist, since each of them reads bytes
    // from all four old ones.
    S0 = T0, S1 = T1, S2 = T2, S3 = T3;
  };
  // The fold unrolls the middle rounds at compile time, and the comma operator keeps them in
  // order: for Nr = 10, R runs 0..8 and uses round keys 1..9.
  [&]<int... R>(std::integer_sequence<int, R...>) { (Round(RK + 4 * (R + 1)), ...); }(
      std::make_integer_sequence<int, Nr - 1>{});
  // The last round has no MixColumns, so it goes through the plain S-box instead of Te. For Nr =
  // 10 its key is words 40..43.
  const uint32_t* K = RK + 4 * Nr;
  const auto Last = [](uint32_t A, uint32_t B1, uint32_t C, uint32_t D) {
    return Column(SBox[Byte(A, 0)], SBox[Byte(B1, 1)], SBox[Byte(C, 2)], SBox[Byte(D, 3)]);
  };
  B[0] = Last(S0, S1, S2, S3) ^ K[0];
  B[1] = Last(S1, S2, S3, S0) ^ K[1];
  B[2] = Last(S2, S3, S0, S1) ^ K[2];
  B[3] = Last(S3, S0, S1, S2) ^ K[3];
}

// The equivalent inverse cipher, walking the prepared schedule downwards.
template <int Nr>
void DecryptRounds(uint32_t (&B)[4], const uint32_t* RK) {
  const uint32_t* K = RK + 4 * Nr;
  uint32_t S0 = B[0] ^ K[0], S1 = B[1] ^ K[1], S2 = B[2] ^ K[2], S3 = B[3] ^ K[3];
  // Row r of output column j comes from column j - r (InvShiftRows).
  const auto Round = [&](const uint32_t* RoundKey) {
    const uint32_t T0 =
        Td[0][Byte(S0, 0)] ^ Td[1][Byte(S3, 1)] ^ Td[2][Byte(S2, 2)] ^ Td[3][Byte(S1, 3)] ^ RoundKey[0];
    const uint32_t T1 =
        Td[0][Byte(S1, 0)] ^ Td[1][Byte(S0, 1)] ^ Td[2][Byte(S3, 2)] ^ Td[3][Byte(S2, 3)] ^ RoundKey[1];
    const uint32_t T2 =
        Td[0][Byte(S2, 0)] ^ Td[1][Byte(S1, 1)] ^ Td[2][Byte(S0, 2)] ^ Td[3][Byte(S3, 3)] ^ RoundKey[2];
    const uint32_t T3 =
        Td[0][Byte(S3, 0)] ^ Td[1][Byte(S2, 1)] ^ Td[2][Byte(S1, 2)] ^ Td[3][Byte(S0, 3)] ^ RoundKey[3];
    S0 = T0, S1 = T1, S2 = T2, S3 = T3;
  };
  // Round keys run downwards from Nr - 1 to 1; key Nr was added before the first round and key 0
  // is left for the last.
  [&]<int... R>(std::integer_sequence<int, R...>) { (Round(RK + 4 * (Nr - 1 - R)), ...); }(
      std::make_integer_sequence<int, Nr - 1>{});
  const auto Last = [](uint32_t A, uint32_t B1, uint32_t C, uint32_t D) {
    return Column(InvSBox[Byte(A, 0)], InvSBox[Byte(B1, 1)], InvSBox[Byte(C, 2)], InvSBox[Byte(D, 3)]);
  };
  B[0] = Last(S0, S3, S2, S1) ^ RK[0];
  B[1] = Last(S1, S0, S3, S2) ^ RK[1];
  B[2] = Last(S2, S1, S0, S3) ^ RK[2];
  B[3] = Last(S3, S2, S1, S0) ^ RK[3];
}

bool UseAESNI() { return AESNIAvailable(); }

template <int Nr>
void Encrypt(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const uint32_t* RK) {
  // Both block routines need four contiguous words, while the caller's may be unrelated variables,
  // so the block is copied in and back out.
  uint32_t B[4] = {B0, B1, B2, B3};
  if (UseAESNI())
    AESNIEncryptBlock(B, RK, Nr);
  else
    EncryptRounds<Nr>(B, RK);
  B0 = B[0], B1 = B[1], B2 = B[2], B3 = B[3];
}

template <int Nr>
void Decrypt(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const uint32_t* RK) {
  uint32_t B[4] = {B0, B1, B2, B3};
  if (UseAESNI())
    AESNIDecryptBlock(B, RK, Nr);
  else
    DecryptRounds<Nr>(B, RK);
  B0 = B[0], B1 = B[1], B2 = B[2], B3 = B[3];
}

// ---- key schedule ----

constexpr uint32_t SubWord(uint32_t W) {
  return Column(SBox[Byte(W, 0)], SBox[Byte(W, 1)], SBox[Byte(W, 2)], SBox[Byte(W, 3)]);
}

// The FIPS 197 recurrence in whole groups of Nk words until the schedule is full.
template <size_t Nk, size_t N>
void ExpandKey(std::span<const uint8_t, 4 * Nk> Key, std::array<uint32_t, N>& W) {
  for (size_t I = 0; I < Nk; ++I) W[I] = platform::LoadLE32(Key.data() + 4 * I);
  // The round constant is xored into the low byte, which is row 0. Doubling in the field gives 1,
  // 2, 4 up to 0x80, then 0x1B and 0x36, the tenth and last one a 128-bit key needs.
  uint8_t Rcon = 1;
  for (size_t I = Nk; I < N; ++I) {
    uint32_t Temp = W[I - 1];
    if (I % Nk == 0) {
      // RotWord moves byte 1 to byte 0: a right rotation of the little-endian word.
      Temp = SubWord(std::rotr(Temp, 8)) ^ Rcon;
      Rcon = GFMul(Rcon, 2);
    } else if (Nk == 8 && I % 8 == 4) {
      Temp = SubWord(Temp);
    }
    W[I] = W[I - Nk] ^ Temp;
  }
}

// InvMixColumns of every word of round keys 1..Nr-1; Td undoes the S-box it includes.
template <size_t N>
void PrepareDecryptionKey(std::array<uint32_t, N>& W, int Nr) {
  // Decryption rounds mix columns before adding the key, so the middle keys must be mixed too. The
  // first and last keys are added outside any mixing and stay as they are: for Nr = 10 only words
  // 4..39 change.
  for (int I = 4; I < 4 * Nr; ++I) {
    const uint32_t X = W[I];
    W[I] = Td[0][SBox[Byte(X, 0)]] ^ Td[1][SBox[Byte(X, 1)]] ^ Td[2][SBox[Byte(X, 2)]] ^ Td[3][SBox[Byte(X, 3)]];
  }
}

}  // namespace

void AESExpandKey128(std::span<const uint8_t, 16> Key, TAESExpandedKey128& ExpandedKey) {
  if (UseAESNI())
    AESNIExpandKey128(Key.data(), ExpandedKey.data());
  else
    ExpandKey<4>(Key, ExpandedKey);
}
void AESExpandKey192(std::span<const uint8_t, 24> Key, TAESExpandedKey192& ExpandedKey) {
  // There is no AES-NI branch for this key size. The table-driven expansion produces the same word
  // layout, so AESNIEncryptBlock can still read the result.
  ExpandKey<6>(Key, ExpandedKey);
}
void AESExpandKey256(std::span<const uint8_t, 32> Key, TAESExpandedKey256& ExpandedKey) {
  if (UseAESNI())
    AESNIExpandKey256(Key.data(), ExpandedKey.data());
  else
    ExpandKey<8>(Key, ExpandedKey);
}

// One routine serves both block paths, because the AES-NI decryption takes the same prepared
// schedule.
void AESPrepareDecryptionKey128(TAESExpandedKey128& ExpandedKey) { PrepareDecryptionKey(ExpandedKey, 10); }
void AESPrepareDecryptionKey192(TAESExpandedKey192& ExpandedKey) { PrepareDecryptionKey(ExpandedKey, 12); }
void AESPrepareDecryptionKey256(TAESExpandedKey256& ExpandedKey) { PrepareDecryptionKey(ExpandedKey, 14); }

void AESEncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey128& Key) {
  Encrypt<10>(B0, B1, B2, B3, Key.data());
}
void AESEncryptBlock192(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey192& Key) {
  Encrypt<12>(B0, B1, B2, B3, Key.data());
}
void AESEncryptBlock256(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey256& Key) {
  Encrypt<14>(B0, B1, B2, B3, Key.data());
}

void AESDecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey128& Key) {
  Decrypt<10>(B0, B1, B2, B3, Key.data());
}
void AESDecryptBlock192(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey192& Key) {
  Decrypt<12>(B0, B1, B2, B3, Key.data());
}
void AESDecryptBlock256(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3, const TAESExpandedKey256& Key) {
  Decrypt<14>(B0, B1, B2, B3, Key.data());
}

void AESBufferToWords(const TAESBuffer& Buffer, uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
  // Byte 0 lands in the low 8 bits of B0: bytes 00 11 22 33 load as 0x33221100. AESWordsToBuffer
  // is the exact reverse.
  B0 = platform::LoadLE32(Buffer.data());
  B1 = platform::LoadLE32(Buffer.data() + 4);
  B2 = platform::LoadLE32(Buffer.data() + 8);
  B3 = platform::LoadLE32(Buffer.data() + 12);
}

void AESWordsToBuffer(uint32_t B0, uint32_t B1, uint32_t B2, uint32_t B3, TAESBuffer& Buffer) {
  platform::StoreLE32(Buffer.data(), B0);
  platform::StoreLE32(Buffer.data() + 4, B1);
  platform::StoreLE32(Buffer.data() + 8, B2);
  platform::StoreLE32(Buffer.data() + 12, B3);
}

void AESEncryptBuffer128(const TAESBuffer& InBuf, const TAESExpandedKey128& Key, TAESBuffer& OutBuf) {
  // The whole input is read into locals before the output is written, which is what lets both be
  // one buffer.
  uint32_t B0, B1, B2, B3;
  AESBufferToWords(InBuf, B0, B1, B2, B3);
  AESEncryptBlock128(B0, B1, B2, B3, Key);
  AESWordsToBuffer(B0, B1, B2, B3, OutBuf);
}

namespace aesportable {

void EncryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds) {
  // Turns the run-time count into the template argument. Values other than 10 and 12 run 14 rounds
  // and read schedule words 0..59, so the schedule must be that long.
  switch (Rounds) {
    case 10: EncryptRounds<10>(Block, Schedule); break;
    case 12: EncryptRounds<12>(Block, Schedule); break;
    default: EncryptRounds<14>(Block, Schedule); break;
  }
}

void DecryptBlock(uint32_t (&Block)[4], const uint32_t* Schedule, int Rounds) {
  // Same selection as in EncryptBlock, but the schedule must already have gone through the
  // matching AESPrepareDecryptionKey routine.
  switch (Rounds) {
    case 10: DecryptRounds<10>(Block, Schedule); break;
    case 12: DecryptRounds<12>(Block, Schedule); break;
    default: DecryptRounds<14>(Block, Schedule); break;
  }
}

}  // namespace aesportable

}  // namespace corvane::crypto
