// Helpers shared by the RSA and DSA routines: the caller-buffer protocol (an in/out size that
// reports the room needed), conversions between big-endian byte strings and TLInt records,
// and DER INTEGER contents.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "crypto/primitives/ASN1Tree.h"
#include "crypto/primitives/Math.h"
#include "platform/Bytes.h"

namespace corvane::crypto::pknum {

using platform::ByteArray;
using Bytes = std::span<const uint8_t>;

// The Size bytes at Buffer; empty for a null buffer or a size of 0 or less.
Bytes BytesAt(const void* Buffer, int32_t Size);

// Copies Value to Buffer when Size gives enough room; Size becomes Value's length either way.
bool PutOutput(Bytes Value, void* Buffer, int32_t& Size);

// A new record holding the big-endian number Value (0 for an empty value).
PLInt ToLInt(Bytes Value);
PLInt NewLInt(uint32_t Value = 0);
// A record for secret values: zeroed when freed.
class TSecretLInt {
public:
  TSecretLInt() : FValue(NewLInt()) {}
  explicit TSecretLInt(Bytes Value);
  ~TSecretLInt();
  TSecretLInt(TSecretLInt&&) noexcept = default;
  TLInt& operator*() const noexcept { return *FValue; }
  TLInt* operator->() const noexcept { return FValue.get(); }

private:
  PLInt FValue;
};
// Exactly Length bytes, big-endian: leading zero bytes cut or added. The value must fit.
ByteArray ToFixedBytes(const TLInt& X, size_t Length);
// Without leading zero bytes (empty for 0).
ByteArray ToTrimmedBytes(const TLInt& X);
// Whole 32-bit digits, as LIntToBuffer writes them.
ByteArray ToDigitBytes(const TLInt& X);

// Value without its leading zero bytes.
Bytes StripLeadingZeros(Bytes Value);
// The minimal DER content of the non-negative INTEGER Value: no redundant zero bytes, one
// zero byte in front of a top bit, a single zero byte for 0 or an empty value.
ByteArray DERIntegerContent(Bytes Value);
// Appends a primitive INTEGER with Value's minimal content to Sequence.
void AddInteger(TASN1ConstrainedTag& Sequence, Bytes Value);

// The constructed SEQUENCE at Index of Parent, or null.
const TASN1ConstrainedTag* SequenceAt(const TASN1ConstrainedTag& Parent, int32_t Index);
// The primitive tag with TagId at Index of Parent, or null.
const TASN1SimpleTag* PrimitiveAt(const TASN1ConstrainedTag& Parent, int32_t Index, uint8_t TagId);
// True when every child of Parent is a primitive INTEGER.
bool AllIntegers(const TASN1ConstrainedTag& Parent);

// Bit length of the big-endian number Value.
int32_t BitLength(Bytes Value);

constexpr uint8_t TagInteger = 0x02;
constexpr uint8_t TagBitString = 0x03;
constexpr uint8_t TagOctetString = 0x04;
constexpr uint8_t TagNull = 0x05;
constexpr uint8_t TagOID = 0x06;
constexpr uint8_t TagSequence = 0x30;

}  // namespace corvane::crypto::pknum
