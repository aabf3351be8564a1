// Property-value codecs and operation-code sets of the provider interface.
#include "crypto/framework/provider/ProviderPropertyValues.h"

#include <array>

#include "crypto/primitives/ASN1Tree.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;

// Converts provider property values between numbers and big-endian bytes, classifies operation
// codes by their need for a key, and extracts the IV and RC2 key strength from cipher parameters.
// The property readers do not throw on a wrong length: they fall back to the caller's default or
// fold the bytes. The classifications are bit masks read through one membership test. Parameter
// parsing uses an RC2 table that is inverted at compile time, and nothing here keeps state between
// calls.
int32_t PropertyBufferToInteger(std::span<const uint8_t> Value, int32_t Default) {
  if (Value.size() != 4) return Default;
  return static_cast<int32_t>(platform::LoadBE32(Value.data()));
}

// The cast keeps the bit pattern, so negative values survive the round trip: -1 is stored as FF FF
// FF FF and PropertyBufferToInteger reads it back as -1.
ByteArray IntegerToPropertyBuffer(int32_t Value) {
  ByteArray Result(4);
  platform::StoreBE32(Result.data(), static_cast<uint32_t>(Value));
  return Result;
}

bool PropertyBufferToBoolean(std::span<const uint8_t> Value, bool Default) {
  if (Value.size() != 1 || Value[0] > 1) return Default;
  return Value[0] == 1;
}

ByteArray BooleanToPropertyBuffer(bool Value) { return ByteArray{Value ? uint8_t(1) : uint8_t(0)}; }

uint32_t PropertyBufferToCardinal(std::span<const uint8_t> Value) {
  // Longer values wrap every four bytes; OR-ing keeps an 8-byte value below 2^32 intact.
  uint32_t Result = 0;
  size_t Shift = 0;
  // The walk starts at the last, least significant byte: 01 02 gives 0x02, then 0x01 << 8,
  // together 258. At the fifth byte the shift is 0 again, so 01 00 00 00 02 reads as 3.
  for (auto Byte = Value.rbegin(); Byte != Value.rend(); ++Byte, Shift = (Shift + 8) % 32)
    Result |= uint32_t(*Byte) << Shift;
  return Result;
}

ByteArray Int64ToPropertyBuffer(int64_t Value) {
  ByteArray Result(8);
  // Skipping the store leaves the buffer at zero, so a negative value cannot turn into a huge
  // unsigned one.
  if (Value > 0) platform::StoreBE64(Result.data(), static_cast<uint64_t>(Value));
  return Result;
}

namespace {

// Bit N stands for operation code N. Each code in the secret-key set is also in the key set, and
// the algorithm-independent codes are in neither; keep this in mind when adding a code.
constexpr uint16_t OperationsNeedingKey = 0x37E;         // 1-6, 8, 9
constexpr uint16_t OperationsNeedingSecretKey = 0x21C;   // 2-4, 9
constexpr uint16_t OperationsWithoutAlgorithm = 0x1401;  // 0, 10, 12

// For 0x37E, code 8 gives 0x37E >> 8 = 3, whose low bit is set, so it is a member; code 7 gives 6
// and is not. The range test comes first because shifting by the width of the type or more is
// undefined.
constexpr bool InSet(uint16_t Set, uint32_t Operation) {
  return Operation < 16 && (Set >> Operation) & 1;
}

// RFC 2268 section 6: effective key bits -> version, for bits below 256.
constexpr std::array<uint8_t, 256> RC2VersionOfKeyBits = {
    0xbd, 0x56, 0xea, 0xf2, 0xa2, 0xf1, 0xac, 0x2a, 0xb0, 0x93, 0xd1, 0x9c, 0x1b, 0x33, 0xfd, 0xd0,
    0x30, 0x04, 0xb6, 0xdc, 0x7d, 0xdf, 0x32, 0x4b, 0xf7, 0xcb, 0x45, 0x9b, 0x31, 0xbb, 0x21, 0x5a,
    0x41, 0x9f, 0xe1, 0xd9, 0x4a, 0x4d, 0x9e, 0xda, 0xa0, 0x68, 0x2c, 0xc3, 0x27, 0x5f, 0x80, 0x36,
    0x3e, 0xee, 0xfb, 0x95, 0x1a, 0xfe, 0xce, 0xa8, 0x34, 0xa9, 0x13, 0xf0, 0xa6, 0x3f, 0xd8, 0x0c,
    0x78, 0x24, 0xaf, 0x23, 0x52, 0xc1, 0x67, 0x17, 0xf5, 0x66, 0x90, 0xe7, 0xe8, 0x07, 0xb8, 0x60,
    0x48, 0xe6, 0x1e, 0x53, 0xf3, 0x92, 0xa4, 0x72, 0x8c, 0x08, 0x15, 0x6e, 0x86, 0x00, 0x84, 0xfa,
    0xf4, 0x7f, 0x8a, 0x42, 0x19, 0xf6, 0xdb, 0xcd, 0x14, 0x8d, 0x50, 0x12, 0xba, 0x3c, 0x06, 0x4e,
    0xec, 0xb3, 0x35, 0x11, 0xa1, 0x88, 0x8e, 0x2b, 0x94, 0x99, 0xb7, 0x71, 0x74, 0xd3, 0xe4, 0xbf,
    0x3a, 0xde, 0x96, 0x0e, 0xbc, 0x0a, 0xed, 0x77, 0xfc, 0x37, 0x6b, 0x03, 0x79, 0x89, 0x62, 0xc6,
    0xd7, 0xc0, 0xd2, 0x7c, 0x6a, 0x8b, 0x22, 0xa3, 0x5b, 0x05, 0x5d, 0x02, 0x75, 0xd5, 0x61, 0xe3,
    0x18, 0x8f, 0x55, 0x51, 0xad, 0x1f, 0x0b, 0x5e, 0x85, 0xe5, 0xc2, 0x57, 0x63, 0xca, 0x3d, 0x6c,
    0xb4, 0xc5, 0xcc, 0x70, 0xb2, 0x91, 0x59, 0x0d, 0x47, 0x20, 0xc8, 0x4f, 0x58, 0xe0, 0x01, 0xe2,
    0x16, 0x38, 0xc4, 0x6f, 0x3b, 0x0f, 0x65, 0x46, 0xbe, 0x7e, 0x2d, 0x7b, 0x82, 0xf9, 0x40, 0xb5,
    0x1d, 0x73, 0xf8, 0xeb, 0x26, 0xc7, 0x87, 0x97, 0x25, 0x54, 0xb1, 0x28, 0xaa, 0x98, 0x9d, 0xa5,
    0x64, 0x6d, 0x7a, 0xd4, 0x10, 0x81, 0x44, 0xef, 0x49, 0xd6, 0xae, 0x2e, 0xdd, 0x76, 0x5c, 0x2f,
    0xa7, 0x1c, 0xc9, 0x09, 0x69, 0x9a, 0x83, 0xcf, 0x29, 0x39, 0xb9, 0xe9, 0x4c, 0xff, 0x43, 0xab,
};

// The result is a true inverse only if each byte value occurs once in Table. With a duplicate the
// later index would win, and a value that never occurs would map to 0.
constexpr std::array<uint8_t, 256> InvertTable(const std::array<uint8_t, 256>& Table) {
  std::array<uint8_t, 256> Inverse{};
  for (size_t Index = 0; Index < Table.size(); ++Index) Inverse[Table[Index]] = uint8_t(Index);
  return Inverse;
}

constexpr std::array<uint8_t, 256> RC2KeyBitsOfVersion = InvertTable(RC2VersionOfKeyBits);
// Stops the build if an edit to the table breaks these three known pairs, such as version 58 for
// 128 bits.
static_assert(RC2KeyBitsOfVersion[160] == 40 && RC2KeyBitsOfVersion[120] == 64 &&
              RC2KeyBitsOfVersion[58] == 128);

}  // namespace

bool OperationNeedsKey(uint32_t Operation) { return InSet(OperationsNeedingKey, Operation); }
bool OperationNeedsSecretKey(uint32_t Operation) { return InSet(OperationsNeedingSecretKey, Operation); }
bool OperationIsAlgorithmIndependent(uint32_t Operation) {
  return InSet(OperationsWithoutAlgorithm, Operation);
}

// DER writes the INTEGER 160 as 00 A0, because A0 alone would be negative; the last byte, A0, then
// gives 40 bits. Empty content is looked up as version 0. A single byte cannot index outside the
// 256 entries.
int32_t RC2ParameterVersionToKeyBits(std::span<const uint8_t> Version) {
  return RC2KeyBitsOfVersion[Version.empty() ? 0 : Version.back()];
}

// The outputs count only when this returns true, since the key bits may already be set when a
// later check fails. True does not promise an IV either: empty parameters are accepted and leave
// IV as it was.
bool ReadSymmetricCipherParameters(std::span<const uint8_t> AlgOID, std::span<const uint8_t> AlgParams,
                                   int32_t& EffectiveKeyBits, platform::ByteArray& IV) {
  constexpr uint8_t TagInteger = 0x02;
  constexpr uint8_t TagOctetString = 0x04;
  constexpr uint8_t TagSequence = 0x30;
  constexpr size_t RC2BlockSize = 8;
  // The type check has to come before the cast, which is unchecked and valid only for a primitive
  // element. Size 0 accepts any length.
  const auto OctetString = [](const TASN1CustomTag& Tag, size_t Size) {
    return Tag.CheckType(TagOctetString, false) &&
           (Size == 0 || static_cast<const TASN1SimpleTag&>(Tag).Content().size() == Size);
  };
  const auto ContentOf = [](const TASN1CustomTag& Tag) { return static_cast<const TASN1SimpleTag&>(Tag).Content(); };

  EffectiveKeyBits = 0;
  const int32_t Id = OIDToAlgorithmId(AlgOID, false);
  if (Id == ALG_CIPHER_RC4) return false;
  TASN1ConstrainedTag Elements;
  if (!Elements.LoadFromBuffer(AlgParams)) return false;
  // For ciphers other than RC2 a leading OCTET STRING is taken as the IV whatever its length, so
  // the caller must check that it fits the block size. Any other first element is ignored and
  // still counts as success.
  if (Id != ALG_CIPHER_RC2 || Elements.Count() == 0) {
    if (Elements.Count() > 0 && OctetString(*Elements.GetField(0), 0)) IV = ContentOf(*Elements.GetField(0));
    return true;
  }
  const TASN1CustomTag& First = *Elements.GetField(0);
  if (!First.IsConstrained()) {
    if (!OctetString(First, RC2BlockSize)) return false;
    // RC2 parameters holding a bare IV carry no version, and stand for 32 effective key bits.
    EffectiveKeyBits = 32;
    IV = ContentOf(First);
    return true;
  }
  const auto& Sequence = static_cast<const TASN1ConstrainedTag&>(First);
  // The remaining RC2 form is a SEQUENCE of a version INTEGER and an IV. The count is tested
  // before the fields are fetched.
  if (First.TagId() != TagSequence || Sequence.Count() != 2 || !Sequence.GetField(0)->CheckType(TagInteger, false) ||
      Sequence.GetField(1)->IsConstrained())
    return false;
  EffectiveKeyBits = RC2ParameterVersionToKeyBits(ContentOf(*Sequence.GetField(0)));
  if (!OctetString(*Sequence.GetField(1), RC2BlockSize)) return false;
  IV = ContentOf(*Sequence.GetField(1));
  return true;
}

}  // namespace corvane::crypto
