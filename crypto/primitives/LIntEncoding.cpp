// Byte-string conversions of TLInt and the DER form of DSA signatures.
#include "crypto/primitives/LIntEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"
#include "platform/BufferTypeList.h"
#include "platform/Bytes.h"

namespace corvane::crypto {

using platform::ByteArray;

// Converts between big-endian byte strings and the least-significant-first 32-bit digits of TLInt,
// and splits or joins the DER SEQUENCE that carries a DSA signature. The signature functions never
// build a TLInt: they move raw integer bytes, which BufferToLInt can then turn into numbers.
// Output sizes are in-out parameters, holding the capacity on entry and the bytes written on
// success. The number conversions throw EMathException when something does not fit, while the
// signature functions return false.
const char* const SOutputBufferTooSmall = "Output buffer too small";

namespace {

constexpr uint8_t TagInteger = 0x02;
constexpr uint8_t TagSequence = 0x30;

}  // namespace

void BufferToLInt(TLInt& X, std::span<const uint8_t> Buffer) {
  // Rounds up to whole digits, so 5 bytes count as 8 and give 2 digits. Leading zero bytes count
  // towards the capacity too: more than 3072 bytes throw, however small the number is.
  const size_t Padded = (Buffer.size() + 3) / 4 * 4;
  if (Padded > size_t(4 * MaxLIntDigits)) throw EMathException(SNumberTooLarge);
  const int Digits = static_cast<int>(Padded / 4);
  // Digit I holds the bytes that end 4 * I bytes before the end of the buffer.
  for (int I = 0; I < Digits; ++I) {
    uint32_t Digit = 0;
    for (int B = 3; B >= 0; --B) {
      const size_t FromEnd = size_t(4 * I + B);
      // Positions past the front of the buffer read as 0, which pads the top digit. The bytes 01
      // 02 03 04 05 give digit 0 = 0x02030405 and digit 1 = 0x00000001.
      const uint8_t Byte = FromEnd < Buffer.size() ? Buffer[Buffer.size() - 1 - FromEnd] : 0;
      Digit = (Digit << 8) | Byte;
    }
    X.Digits[I] = Digit;
  }
  // An empty buffer ends with Length 0, while a buffer of zero bytes is trimmed to Length 1 with a
  // zero digit; both mean zero.
  X.Length = Digits;
  while (X.Length > 1 && X.Digits[X.Length - 1] == 0) --X.Length;
}

void BufferToLInt(TLInt& X, const void* Buffer, int32_t Size) {
  // A negative Size must be clamped before the cast, or it would turn into a huge size_t.
  BufferToLInt(X, std::span(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(std::max(Size, 0))));
}

void LIntToBuffer(const TLInt& X, void* Buffer, int32_t& Size) {
  if (X.Length > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  const int32_t Needed = 4 * std::max(X.Length, 0);
  // The test comes before the first write, so on failure both the buffer and Size are unchanged.
  if (Size < Needed) throw EMathException(SOutputBufferTooSmall);
  auto* Out = static_cast<uint8_t*>(Buffer);
  for (int32_t I = X.Length - 1; I >= 0; --I) platform::StoreBE32(Out + 4 * (X.Length - 1 - I), X.Digits[I]);
  Size = Needed;
}

void LIntToBufferTrimmed(const TLInt& X, void* Buffer, int32_t& Size) {
  // The scratch buffer has room for a full-capacity number, so the caller's Size is compared only
  // with the trimmed length.
  int32_t Full = 4 * MaxLIntDigits;
  std::vector<uint8_t> Bytes(static_cast<size_t>(Full));
  LIntToBuffer(X, Bytes.data(), Full);
  const auto First = std::find_if(Bytes.begin(), Bytes.begin() + Full, [](uint8_t B) { return B != 0; });
  const int32_t Count = static_cast<int32_t>(Bytes.begin() + Full - First);
  // Zero has to leave here, because First is then the end position and must not be dereferenced
  // below.
  if (Count == 0) {
    Size = 0;
    return;
  }
  if (Size < Count) throw EMathException(SOutputBufferTooSmall);
  std::memcpy(Buffer, &*First, static_cast<size_t>(Count));
  Size = Count;
}

bool DecodeDSASignature(const void* Blob, int32_t BlobSize, void* R, int32_t& RSize, void* S, int32_t& SSize) {
  if (Blob == nullptr || BlobSize <= 0) return false;
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(Blob, BlobSize) || Root.Count() != 1 || !Root.GetField(0)->CheckType(TagSequence, true))
    return false;
  const auto& Sequence = static_cast<const TASN1ConstrainedTag&>(*Root.GetField(0));
  if (Sequence.Count() != 2 || !Sequence.GetField(0)->CheckType(TagInteger, false) ||
      !Sequence.GetField(1)->CheckType(TagInteger, false))
    return false;
  // The content keeps a DER sign byte: a 20-byte r with its top bit set arrives as 00 and 20
  // bytes, so R needs room for 21.
  const ByteArray First = static_cast<const TASN1SimpleTag&>(*Sequence.GetField(0)).Content();
  const ByteArray Second = static_cast<const TASN1SimpleTag&>(*Sequence.GetField(1)).Content();
  // Only the DER framing: a BER variant (indefinite or long-form lengths) of a valid
  // signature would otherwise verify too.
  platform::TBufferTypeList Integers;
  Integers.Add(WriteASN1Primitive(TagInteger, First));
  Integers.Add(WriteASN1Primitive(TagInteger, Second));
  const ByteArray Der = WriteASN1Sequence(Integers);
  if (!platform::CompareContent(Der, std::span(static_cast<const uint8_t*>(Blob), static_cast<size_t>(BlobSize))))
    return false;

  const auto RLength = static_cast<int32_t>(First.size());
  const auto SLength = static_cast<int32_t>(Second.size());
  // A null R or S works as a size query. Rejected input has returned earlier with RSize and SSize
  // unchanged.
  if (R == nullptr || S == nullptr || RSize < RLength || SSize < SLength) {
    RSize = RLength;
    SSize = SLength;
    return false;
  }
  std::copy(First.begin(), First.end(), static_cast<uint8_t*>(R));
  std::copy(Second.begin(), Second.end(), static_cast<uint8_t*>(S));
  RSize = RLength;
  SSize = SLength;
  return true;
}

// The INTEGERs are written in their minimal form: a leading zero byte kept from a fixed-width
// r or s would make the encoding invalid DER, which strict verifiers reject.
bool EncodeDSASignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Blob, int32_t& BlobSize) {
  RSize = std::max(RSize, 0);
  SSize = std::max(SSize, 0);
  // The sum is taken in 64 bits, since two large int32_t sizes could overflow. The result sent
  // back to the caller is this estimate, clamped to INT32_MAX, and not the exact length.
  const int64_t Estimate = int64_t(RSize) + SSize + 16;
  if (Blob == nullptr || BlobSize < Estimate) {
    BlobSize = static_cast<int32_t>(std::min<int64_t>(Estimate, INT32_MAX));
    return false;
  }
  const auto* RBytes = static_cast<const uint8_t*>(R);
  const auto* SBytes = static_cast<const uint8_t*>(S);
  platform::TBufferTypeList Integers;
  Integers.Add(IntegerToASN1Content(ByteArray(RBytes, RBytes + RSize), TagInteger));
  Integers.Add(IntegerToASN1Content(ByteArray(SBytes, SBytes + SSize), TagInteger));
  const ByteArray Der = WriteASN1Sequence(Integers);
  std::memcpy(Blob, Der.data(), Der.size());
  BlobSize = static_cast<int32_t>(Der.size());
  return true;
}

}  // namespace corvane::crypto
