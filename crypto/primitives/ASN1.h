// Event-driven BER/DER reader (TASN1Parser) and the routines that build DER elements
// directly as byte strings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BufferTypeList.h"
#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {

using platform::EBaseError;

// The encoding is malformed or exceeds a structural limit.
CORVANE_DECLARE_EXCEPTION(EASN1Error, EBaseError);
// The input supply failed, or an element declares a length it cannot have.
CORVANE_DECLARE_EXCEPTION(EASN1ReadError, EBaseError);

enum asn1TagType : uint8_t {
  asn1tUniversal = 0,
  asn1tApplication = 1,
  asn1tSpecific = 2,
  asn1tPrivate = 3,
  asn1tEOC = 4,
};

class TASN1Parser;

// Copies up to Size input octets to Buffer and sets Size to the number copied.
using TASN1ReadEvent = std::function<void(TASN1Parser& Sender, void* Buffer, int32_t& Size)>;
// One element. Tag holds TagSize bytes of tag number, least significant first; Data the
// contents of a primitive element (INTEGER contents reversed) or nullptr. Clearing Valid on a
// definite-length constructed element makes the parser skip its contents.
using TASN1TagEvent =
    std::function<void(TASN1Parser& Sender, asn1TagType TagType, bool TagConstrained, const uint8_t* Tag,
                       int32_t TagSize, int64_t Size, const uint8_t* Data, int32_t BitRest, bool& Valid)>;
using TASN1TagHeaderEvent =
    std::function<void(TASN1Parser& Sender, uint8_t TagID, int64_t TagLen, int32_t HeaderLen, bool UndefLen)>;
// Advances the input by Count octets; a handler that changes Count reports a short skip.
using TASN1SkipEvent = std::function<void(TASN1Parser& Sender, int64_t& Count)>;

class TASN1Parser {
public:
  static constexpr int32_t MaxTagDepth = 1000;
  static constexpr int32_t MaxLengthOctets = 8;
  static constexpr int32_t MaxTagNumberBytes = 100;

  TASN1ReadEvent OnRead;
  TASN1TagEvent OnTag;
  TASN1TagHeaderEvent OnTagHeader;
  TASN1SkipEvent OnSkip;

  bool RaiseOnEOC() const noexcept { return FRaiseOnEOC; }
  void SetRaiseOnEOC(bool Value) noexcept { FRaiseOnEOC = Value; }
  int64_t MaxDataLength() const noexcept { return FMaxDataLength; }
  void SetMaxDataLength(int64_t Value) noexcept { FMaxDataLength = Value; }
  int32_t MaxSimpleTagLength() const noexcept { return FMaxSimpleTagLength; }
  void SetMaxSimpleTagLength(int32_t Value) noexcept { FMaxSimpleTagLength = Value; }

  // Reads elements until the input ends between two elements. Nesting is walked with an
  // explicit stack, so the depth of the input never grows the call stack.
  void Parse();

private:
  struct TElement;
  struct TOpenElement {
    int64_t Length;    // declared content length
    int64_t Consumed;  // content octets read so far
    int64_t HeaderSize;
  };

  bool ReadElementHead(TElement& Element, const std::vector<TOpenElement>& Open);
  void ReadExact(void* Buffer, int64_t Count);
  uint8_t ReadOctet();
  void Skip(int64_t Count);
  void RaiseClosingEvent();

  int64_t FReadSize = 0;
  bool FRaiseOnEOC = false;
  int64_t FMaxDataLength = 0;
  int32_t FMaxSimpleTagLength = 0;
  int32_t FCurrDepth = 0;
};

// Length octets alone: short form below 128, else 0x80 + n and the n big-endian octets.
platform::ByteArray WriteASN1Length(uint64_t Length);

platform::ByteArray WriteASN1Primitive(uint8_t Tag, const platform::ByteArray& Value);
platform::ByteArray WriteASN1Primitive(uint8_t Tag, std::u16string_view Value);
platform::ByteArray WriteASN1ListTag(uint8_t Tag, const platform::TBufferTypeList& List);
platform::ByteArray WriteASN1Sequence(const platform::TBufferTypeList& List);
platform::ByteArray WriteASN1Set(const platform::TBufferTypeList& List);
// Value is a big-endian unsigned number; written as a minimal non-negative INTEGER.
platform::ByteArray IntegerToASN1Content(std::span<const uint8_t> Value, uint8_t Tag = 0x02);
platform::ByteArray WriteASN1IntegerValue(uint32_t Value, uint8_t Tag = 0x02);
platform::ByteArray WriteASN1OID(const platform::ByteArray& Value);
platform::ByteArray WriteASN1BitString(const platform::ByteArray& Value);
platform::ByteArray WriteASN1OctetString(const platform::ByteArray& Value);
platform::ByteArray ASN1NullContent();
platform::ByteArray WriteASN1Boolean(bool Value);
platform::ByteArray WriteASN1PrintableString(const platform::ByteArray& Value);
platform::ByteArray WriteASN1PrintableString(std::u16string_view Value);
platform::ByteArray WriteASN1UTF8String(std::u16string_view Value);
platform::ByteArray WriteASN1UTF8String(const platform::ByteArray& Value);
platform::ByteArray WriteASN1IA5String(const platform::ByteArray& Value);
platform::ByteArray WriteASN1IA5String(std::u16string_view Value);
platform::ByteArray WriteASN1VisibleString(std::u16string_view Value);
// YYYYMMDDHHMMSSZ of Time as given (no zone conversion, no fractional seconds).
platform::ByteArray WriteASN1GeneralizedTime(platform::TDateTime Time);

}  // namespace corvane::crypto
