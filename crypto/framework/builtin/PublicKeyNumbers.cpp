// Shared buffer, number and DER INTEGER helpers of the RSA and DSA routines.
#include "crypto/framework/builtin/PublicKeyNumbers.h"

#include <algorithm>
#include <cstring>

#include "crypto/primitives/LIntEncoding.h"

namespace corvane::crypto::pknum {

Bytes BytesAt(const void* Buffer, int32_t Size) {
  if (Buffer == nullptr || Size <= 0) return {};
  return {static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Size)};
}

// The copy happens only when the whole value fits, so a short buffer is left as it was. A null
// buffer fails even for an empty value.
bool PutOutput(Bytes Value, void* Buffer, int32_t& Size) {
  const bool Fits = Buffer != nullptr && Size >= static_cast<int32_t>(Value.size());
  if (Fits && !Value.empty()) std::memcpy(Buffer, Value.data(), Value.size());
  Size = static_cast<int32_t>(Value.size());
  return Fits;
}

PLInt NewLInt(uint32_t Value) {
  PLInt X = std::make_unique<TLInt>();
  X->Digits[0] = Value;
  return X;
}

PLInt ToLInt(Bytes Value) {
  PLInt X = NewLInt();
  BufferToLInt(*X, Value);
  // An empty input can leave the record without digits; it is reset here so that callers get an
  // ordinary zero.
  if (X->Length == 0) LIntSetZero(*X);
  return X;
}

TSecretLInt::TSecretLInt(Bytes Value) : FValue(ToLInt(Value)) {}

TSecretLInt::~TSecretLInt() {
  // A moved-from object holds no record, so there is nothing to wipe.
  if (FValue) platform::SecureZero(FValue.get(), sizeof(TLInt));
}

ByteArray ToDigitBytes(const TLInt& X) {
  // Four bytes per 32-bit digit, with room for one digit even when Length is 0. The value 65537
  // comes out as 00 01 00 01.
  ByteArray Out(static_cast<size_t>(4 * std::max(X.Length, 1)));
  int32_t Size = static_cast<int32_t>(Out.size());
  LIntToBuffer(X, Out.data(), Size);
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

ByteArray ToTrimmedBytes(const TLInt& X) {
  const ByteArray Digits = ToDigitBytes(X);
  const Bytes Trimmed = StripLeadingZeros(Digits);
  return {Trimmed.begin(), Trimmed.end()};
}

ByteArray ToFixedBytes(const TLInt& X, size_t Length) {
  const ByteArray Trimmed = ToTrimmedBytes(X);
  ByteArray Out(Length, 0);
  // The copy is right-aligned: 01 02 with Length 4 becomes 00 00 01 02. A longer value would lose
  // its high bytes without notice, hence the precondition that it fits.
  const size_t Count = std::min(Trimmed.size(), Length);
  std::copy(Trimmed.end() - static_cast<ptrdiff_t>(Count), Trimmed.end(), Out.end() - static_cast<ptrdiff_t>(Count));
  return Out;
}

Bytes StripLeadingZeros(Bytes Value) {
  size_t I = 0;
  while (I < Value.size() && Value[I] == 0) ++I;
  return Value.subspan(I);
}

ByteArray DERIntegerContent(Bytes Value) {
  const Bytes Digits = StripLeadingZeros(Value);
  // DER integers are signed, so 80 must become 00 80 to stay positive, while 7F stays one byte.
  // With no digits left, this zero byte is the whole content.
  const size_t Sign = Digits.empty() || (Digits[0] & 0x80) != 0 ? 1 : 0;
  ByteArray Content(Digits.size() + Sign, 0);
  std::copy(Digits.begin(), Digits.end(), Content.begin() + static_cast<ptrdiff_t>(Sign));
  return Content;
}

void AddInteger(TASN1ConstrainedTag& Sequence, Bytes Value) {
  auto& Tag = static_cast<TASN1SimpleTag&>(*Sequence.GetField(Sequence.AddField(false)));
  Tag.SetTagId(TagInteger);
  Tag.SetContent(DERIntegerContent(Value));
}

const TASN1ConstrainedTag* SequenceAt(const TASN1ConstrainedTag& Parent, int32_t Index) {
  // The cast below relies on this type test. Only the upper bound is tested, so Index must not be
  // negative.
  if (Index >= Parent.Count() || !Parent.GetField(Index)->CheckType(TagSequence, true)) return nullptr;
  return static_cast<const TASN1ConstrainedTag*>(Parent.GetField(Index));
}

const TASN1SimpleTag* PrimitiveAt(const TASN1ConstrainedTag& Parent, int32_t Index, uint8_t TagId) {
  if (Index >= Parent.Count() || !Parent.GetField(Index)->CheckType(TagId, false)) return nullptr;
  return static_cast<const TASN1SimpleTag*>(Parent.GetField(Index));
}

// A parent without children also passes, so a caller that needs a certain number of values must
// test Count itself.
bool AllIntegers(const TASN1ConstrainedTag& Parent) {
  for (int32_t I = 0; I < Parent.Count(); ++I)
    if (!Parent.GetField(I)->CheckType(TagInteger, false)) return false;
  return true;
}

int32_t BitLength(Bytes Value) {
  const Bytes Digits = StripLeadingZeros(Value);
  if (Digits.empty()) return 0;
  int32_t Top = 0;
  for (uint8_t B = Digits[0]; B != 0; B >>= 1) ++Top;
  // The bytes 01 00 01 give 8 * 2 + 1 = 17 bits.
  return static_cast<int32_t>(8 * (Digits.size() - 1)) + Top;
}

}  // namespace corvane::crypto::pknum
