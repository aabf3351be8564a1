// Byte-string conversions of TLInt and the DER form of DSA signatures. The signature needs
// only two primitive INTEGERs inside one SEQUENCE, so it is read and written here directly,
// with every length checked against the bytes that remain.
#include "crypto/primitives/LIntEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/Bytes.h"

namespace corvane::crypto {

const char* const SOutputBufferTooSmall = "Output buffer too small";

namespace {

constexpr uint8_t TagInteger = 0x02;
constexpr uint8_t TagSequence = 0x30;

struct TDerElement {
  uint8_t Tag;
  std::span<const uint8_t> Content;
};

// Reads one definite-length element from the front of Data and drops it from Data.
std::optional<TDerElement> ReadElement(std::span<const uint8_t>& Data) {
  if (Data.size() < 2) return std::nullopt;
  const uint8_t Tag = Data[0];
  size_t Length = Data[1];
  size_t Header = 2;
  if (Length & 0x80) {
    const size_t LengthBytes = Length & 0x7F;
    if (LengthBytes == 0 || LengthBytes > 4 || Data.size() < 2 + LengthBytes) return std::nullopt;
    Length = 0;
    for (size_t I = 0; I < LengthBytes; ++I) Length = (Length << 8) | Data[2 + I];
    Header += LengthBytes;
  }
  if (Data.size() - Header < Length) return std::nullopt;
  TDerElement Element{Tag, Data.subspan(Header, Length)};
  Data = Data.subspan(Header + Length);
  return Element;
}

void AppendHeader(std::vector<uint8_t>& Out, uint8_t Tag, size_t Length) {
  Out.push_back(Tag);
  if (Length < 0x80) {
    Out.push_back(static_cast<uint8_t>(Length));
    return;
  }
  uint8_t Bytes[sizeof(size_t)];
  size_t N = 0;
  for (size_t L = Length; L != 0; L >>= 8) Bytes[N++] = static_cast<uint8_t>(L);
  Out.push_back(static_cast<uint8_t>(0x80 | N));
  while (N > 0) Out.push_back(Bytes[--N]);
}

// Appends an INTEGER of unsigned big-endian bytes: a 0x00 in front of a set top bit; empty
// input stands for zero.
void AppendInteger(std::vector<uint8_t>& Out, std::span<const uint8_t> Bytes) {
  const bool Pad = Bytes.empty() || (Bytes[0] & 0x80);
  AppendHeader(Out, TagInteger, Bytes.size() + (Pad ? 1 : 0));
  if (Pad) Out.push_back(0);
  for (const uint8_t B : Bytes) Out.push_back(B);
}

}  // namespace

void BufferToLInt(TLInt& X, std::span<const uint8_t> Buffer) {
  const size_t Padded = (Buffer.size() + 3) / 4 * 4;
  if (Padded > size_t(4 * MaxLIntDigits)) throw EMathException(SNumberTooLarge);
  const int Digits = static_cast<int>(Padded / 4);
  // Digit I holds the bytes that end 4 * I bytes before the end of the buffer.
  for (int I = 0; I < Digits; ++I) {
    uint32_t Digit = 0;
    for (int B = 3; B >= 0; --B) {
      const size_t FromEnd = size_t(4 * I + B);
      const uint8_t Byte = FromEnd < Buffer.size() ? Buffer[Buffer.size() - 1 - FromEnd] : 0;
      Digit = (Digit << 8) | Byte;
    }
    X.Digits[I] = Digit;
  }
  X.Length = Digits;
  while (X.Length > 1 && X.Digits[X.Length - 1] == 0) --X.Length;
}

void BufferToLInt(TLInt& X, const void* Buffer, int32_t Size) {
  BufferToLInt(X, std::span(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(std::max(Size, 0))));
}

void LIntToBuffer(const TLInt& X, void* Buffer, int32_t& Size) {
  if (X.Length > MaxLIntDigits) throw EMathException(SNumberTooLarge);
  const int32_t Needed = 4 * std::max(X.Length, 0);
  if (Size < Needed) throw EMathException(SOutputBufferTooSmall);
  auto* Out = static_cast<uint8_t*>(Buffer);
  for (int32_t I = X.Length - 1; I >= 0; --I) platform::StoreBE32(Out + 4 * (X.Length - 1 - I), X.Digits[I]);
  Size = Needed;
}

void LIntToBufferTrimmed(const TLInt& X, void* Buffer, int32_t& Size) {
  int32_t Full = 4 * MaxLIntDigits;
  std::vector<uint8_t> Bytes(static_cast<size_t>(Full));
  LIntToBuffer(X, Bytes.data(), Full);
  const auto First = std::find_if(Bytes.begin(), Bytes.begin() + Full, [](uint8_t B) { return B != 0; });
  const int32_t Count = static_cast<int32_t>(Bytes.begin() + Full - First);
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
  std::span<const uint8_t> Data(static_cast<const uint8_t*>(Blob), static_cast<size_t>(BlobSize));
  const auto Sequence = ReadElement(Data);
  if (!Sequence || !Data.empty() || Sequence->Tag != TagSequence) return false;
  std::span<const uint8_t> Body = Sequence->Content;
  const auto First = ReadElement(Body);
  const auto Second = First ? ReadElement(Body) : std::nullopt;
  if (!Second || !Body.empty() || First->Tag != TagInteger || Second->Tag != TagInteger) return false;

  const auto RLength = static_cast<int32_t>(First->Content.size());
  const auto SLength = static_cast<int32_t>(Second->Content.size());
  if (R == nullptr || S == nullptr || RSize < RLength || SSize < SLength) {
    RSize = RLength;
    SSize = SLength;
    return false;
  }
  std::copy(First->Content.begin(), First->Content.end(), static_cast<uint8_t*>(R));
  std::copy(Second->Content.begin(), Second->Content.end(), static_cast<uint8_t*>(S));
  RSize = RLength;
  SSize = SLength;
  return true;
}

bool EncodeDSASignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Blob, int32_t& BlobSize) {
  RSize = std::max(RSize, 0);
  SSize = std::max(SSize, 0);
  const int64_t Estimate = int64_t(RSize) + SSize + 16;
  if (Blob == nullptr || BlobSize < Estimate) {
    BlobSize = static_cast<int32_t>(std::min<int64_t>(Estimate, INT32_MAX));
    return false;
  }
  std::vector<uint8_t> Body;
  AppendInteger(Body, std::span(static_cast<const uint8_t*>(R), size_t(RSize)));
  AppendInteger(Body, std::span(static_cast<const uint8_t*>(S), size_t(SSize)));
  std::vector<uint8_t> Der;
  AppendHeader(Der, TagSequence, Body.size());
  for (const uint8_t B : Body) Der.push_back(B);

  if (int64_t(Der.size()) > BlobSize) {
    BlobSize = static_cast<int32_t>(Der.size());
    return false;
  }
  std::memcpy(Blob, Der.data(), Der.size());
  BlobSize = static_cast<int32_t>(Der.size());
  return true;
}

}  // namespace corvane::crypto
