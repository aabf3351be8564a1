// RC2 key expansion and block routines.
#include "crypto/primitives/RC2.h"

#include <algorithm>
#include <bit>

#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"
#include "platform/BufferTypeList.h"
#include "platform/Bytes.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {
namespace {

// PITABLE of RFC 2268.
constexpr uint8_t PiTable[256] = {
    0xD9, 0x78, 0xF9, 0xC4, 0x19, 0xDD, 0xB5, 0xED, 0x28, 0xE9, 0xFD, 0x79, 0x4A, 0xA0, 0xD8, 0x9D,
    0xC6, 0x7E, 0x37, 0x83, 0x2B, 0x76, 0x53, 0x8E, 0x62, 0x4C, 0x64, 0x88, 0x44, 0x8B, 0xFB, 0xA2,
    0x17, 0x9A, 0x59, 0xF5, 0x87, 0xB3, 0x4F, 0x13, 0x61, 0x45, 0x6D, 0x8D, 0x09, 0x81, 0x7D, 0x32,
    0xBD, 0x8F, 0x40, 0xEB, 0x86, 0xB7, 0x7B, 0x0B, 0xF0, 0x95, 0x21, 0x22, 0x5C, 0x6B, 0x4E, 0x82,
    0x54, 0xD6, 0x65, 0x93, 0xCE, 0x60, 0xB2, 0x1C, 0x73, 0x56, 0xC0, 0x14, 0xA7, 0x8C, 0xF1, 0xDC,
    0x12, 0x75, 0xCA, 0x1F, 0x3B, 0xBE, 0xE4, 0xD1, 0x42, 0x3D, 0xD4, 0x30, 0xA3, 0x3C, 0xB6, 0x26,
    0x6F, 0xBF, 0x0E, 0xDA, 0x46, 0x69, 0x07, 0x57, 0x27, 0xF2, 0x1D, 0x9B, 0xBC, 0x94, 0x43, 0x03,
    0xF8, 0x11, 0xC7, 0xF6, 0x90, 0xEF, 0x3E, 0xE7, 0x06, 0xC3, 0xD5, 0x2F, 0xC8, 0x66, 0x1E, 0xD7,
    0x08, 0xE8, 0xEA, 0xDE, 0x80, 0x52, 0xEE, 0xF7, 0x84, 0xAA, 0x72, 0xAC, 0x35, 0x4D, 0x6A, 0x2A,
    0x96, 0x1A, 0xD2, 0x71, 0x5A, 0x15, 0x49, 0x74, 0x4B, 0x9F, 0xD0, 0x5E, 0x04, 0x18, 0xA4, 0xEC,
    0xC2, 0xE0, 0x41, 0x6E, 0x0F, 0x51, 0xCB, 0xCC, 0x24, 0x91, 0xAF, 0x50, 0xA1, 0xF4, 0x70, 0x39,
    0x99, 0x7C, 0x3A, 0x85, 0x23, 0xB8, 0xB4, 0x7A, 0xFC, 0x02, 0x36, 0x5B, 0x25, 0x55, 0x97, 0x31,
    0x2D, 0x5D, 0xFA, 0x98, 0xE3, 0x8A, 0x92, 0xAE, 0x05, 0xDF, 0x29, 0x10, 0x67, 0x6C, 0xBA, 0xC9,
    0xD3, 0x00, 0xE6, 0xCF, 0xE1, 0x9E, 0xA8, 0x2C, 0x63, 0x16, 0x01, 0x3F, 0x58, 0xE2, 0x89, 0xA9,
    0x0D, 0x38, 0x34, 0x1B, 0xAB, 0x33, 0xFF, 0xB0, 0xBB, 0x48, 0x0C, 0x5F, 0xB9, 0xB1, 0xCD, 0x2E,
    0xC5, 0xF3, 0xDB, 0x47, 0xE5, 0xA5, 0x9C, 0x77, 0x0A, 0xA6, 0x20, 0x68, 0xFE, 0x7F, 0xC1, 0xAD,
};

struct Block {
  uint16_t R[4];
};

// For example B0 = 0x44332211 gives R[0] = 0x2211 and R[1] = 0x4433; Store is the exact inverse.
Block Load(uint32_t B0, uint32_t B1) {
  return {{uint16_t(B0), uint16_t(B0 >> 16), uint16_t(B1), uint16_t(B1 >> 16)}};
}

void Store(const Block& X, uint32_t& B0, uint32_t& B1) {
  B0 = X.R[0] | (uint32_t(X.R[1]) << 16);
  B1 = X.R[2] | (uint32_t(X.R[3]) << 16);
}

constexpr int MixRotation[4] = {1, 2, 3, 5};

// Mixing rounds use key words J..J+3 and advance J; mashing rounds use the key word that
// the previous word's low six bits select.
void Mix(Block& X, const TRC2ExpandedKey& K, int& J) {
  // Words are updated in place, so each step already sees the new values of the words before it.
  for (int I = 0; I < 4; ++I) {
    // Indices wrap modulo 4: for I = 0 the bits of R[3] choose between R[2] (bit set) and R[1]
    // (bit clear). The sum is formed in int and must be cut to 16 bits before the rotation, which
    // works on the operand's own width.
    const uint16_t Sum = uint16_t(X.R[I] + K[J++] + (X.R[(I + 3) % 4] & X.R[(I + 2) % 4]) +
                                  (~X.R[(I + 3) % 4] & X.R[(I + 1) % 4]));
    X.R[I] = std::rotl(Sum, MixRotation[I]);
  }
}

void Mash(Block& X, const TRC2ExpandedKey& K) {
  // The mask keeps the index within the 64 key words. R[0] is changed first, and its new value
  // then picks the key word for R[1].
  for (int I = 0; I < 4; ++I) X.R[I] = uint16_t(X.R[I] + K[X.R[(I + 3) % 4] & 63]);
}

void ReverseMix(Block& X, const TRC2ExpandedKey& K, int& J) {
  // Going from word 3 down to 0 undoes the last change first, so the neighbours hold the very
  // values Mix used. J runs downwards for the same reason.
  for (int I = 3; I >= 0; --I) {
    X.R[I] = std::rotr(X.R[I], MixRotation[I]);
    // The int difference may be negative; the cast brings it back modulo 2^16.
    X.R[I] = uint16_t(X.R[I] - K[J--] - (X.R[(I + 3) % 4] & X.R[(I + 2) % 4]) -
                      (~X.R[(I + 3) % 4] & X.R[(I + 1) % 4]));
  }
}

void ReverseMash(Block& X, const TRC2ExpandedKey& K) {
  // R[3] is restored first because R[2], which selected its key word, still has its mashed value
  // then.
  for (int I = 3; I >= 0; --I) X.R[I] = uint16_t(X.R[I] - K[X.R[(I + 3) % 4] & 63]);
}

}  // namespace

// The key is stretched to 128 bytes through PiTable, folded once more from the top down, and read
// as 64 little-endian words. The working copy is key material, hence the wipe at the end.
void RC2ExpandKey(std::span<const uint8_t> Key, TRC2ExpandedKey& ExpandedKey) {
  const size_t T = Key.size();
  if (T < 1 || T > 128)
    throw platform::EEncryptionError(platform::FormatText("Invalid key size [%d bits]", int(8 * T)));

  uint8_t L[128];
  std::copy(Key.begin(), Key.end(), L);
  // With a 16-byte key, L[16] comes from L[15] + L[0] modulo 256. A 128-byte key skips this loop.
  for (size_t I = T; I < 128; ++I) L[I] = PiTable[uint8_t(L[I - 1] + L[I - T])];
  // Effective key bits = 8T, so T8 = T and TM = 0xFF.
  L[128 - T] = PiTable[L[128 - T]];
  // Testing before the decrement lets the unsigned index reach 0 without wrapping. For T = 16 it
  // runs from 111 down to 0, each byte depending on the one above it, which must be final by then.
  for (size_t I = 128 - T; I-- > 0;) L[I] = PiTable[L[I + 1] ^ L[I + T]];
  for (int I = 0; I < 64; ++I) ExpandedKey[I] = uint16_t(L[2 * I] | (L[2 * I + 1] << 8));
  platform::SecureZero(L, sizeof(L));
}

void RC2EncryptBlock(uint32_t& B0, uint32_t& B1, const TRC2ExpandedKey& ExpandedKey) {
  Block X = Load(B0, B1);
  int J = 0;
  // Sixteen mixing rounds of four words use up all 64 key words. Mashing follows the fifth and
  // eleventh rounds, splitting them 5, 6, 5.
  for (int Round = 0; Round < 16; ++Round) {
    Mix(X, ExpandedKey, J);
    if (Round == 4 || Round == 10) Mash(X, ExpandedKey);
  }
  Store(X, B0, B1);
}

void RC2DecryptBlock(uint32_t& B0, uint32_t& B1, const TRC2ExpandedKey& ExpandedKey) {
  Block X = Load(B0, B1);
  // Decryption starts at the last key word and walks back to word 0.
  int J = 63;
  for (int Round = 15; Round >= 0; --Round) {
    ReverseMix(X, ExpandedKey, J);
    // Encryption mashes between rounds 4 and 5, so that mash is undone once round 5 has been
    // reversed; likewise for rounds 10 and 11.
    if (Round == 5 || Round == 11) ReverseMash(X, ExpandedKey);
  }
  Store(X, B0, B1);
}

namespace {

constexpr uint8_t TagInteger = 0x02;
constexpr uint8_t TagOctetString = 0x04;
constexpr uint8_t TagSequence = 0x30;

// RFC 2268 version numbers of the common effective key sizes.
constexpr struct {
  int32_t Bits;
  int32_t Version;
} RC2Versions[] = {{40, 160}, {64, 120}, {128, 58}};

}  // namespace

// IV and EffectiveBits are assigned only on success; on a false return they keep what the caller
// had.
bool RC2ReadParameters(std::span<const uint8_t> Params, platform::ByteArray& IV, int32_t& EffectiveBits) {
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(Params) || Root.Count() != 1 || !Root.GetField(0)->CheckType(TagSequence, true))
    return false;
  const auto& Sequence = static_cast<const TASN1ConstrainedTag&>(*Root.GetField(0));
  if (Sequence.Count() == 0) return false;

  int32_t IVIndex = 0;
  // The default stands when the sequence opens with the IV instead of a version.
  int32_t Bits = 32;
  if (Sequence.GetField(0)->CheckType(TagInteger, false)) {
    const int32_t Version = ASN1ReadInteger(*Sequence.GetField(0));
    // The table is searched first, so 58 means 128 bits; a version outside it counts as a bit
    // length only from 256 up, and 57 is refused.
    const auto Known = std::find_if(std::begin(RC2Versions), std::end(RC2Versions),
                                    [Version](const auto& V) { return V.Version == Version; });
    if (Known != std::end(RC2Versions)) {
      Bits = Known->Bits;
    } else if (Version >= 256) {
      Bits = Version;
    } else {
      return false;
    }
    IVIndex = 1;
  }
  // The bound check also catches a sequence that holds a version and nothing after it.
  if (IVIndex >= Sequence.Count() || !Sequence.GetField(IVIndex)->CheckType(TagOctetString, false))
    return false;
  IV = static_cast<const TASN1SimpleTag&>(*Sequence.GetField(IVIndex)).Content();
  EffectiveBits = Bits;
  return true;
}

void RC2WriteParameters(const platform::ByteArray& IV, int32_t EffectiveBits, platform::ByteArray& Params) {
  platform::TBufferTypeList Fields;
  // A size of 32 is what the reader assumes when no version is present, so the field is left out.
  if (EffectiveBits != 32) {
    int32_t Version = EffectiveBits;
    // 128 bits are written as version 58, while 256 is not in the table and is written as itself.
    for (const auto& V : RC2Versions)
      if (V.Bits == EffectiveBits) Version = V.Version;
    Fields.Add(WriteASN1IntegerValue(static_cast<uint32_t>(Version)));
  }
  Fields.Add(WriteASN1OctetString(IV));
  Params = WriteASN1Sequence(Fields);
}

}  // namespace corvane::crypto
