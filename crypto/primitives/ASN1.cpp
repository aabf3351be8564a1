/*
 * Reads BER elements through callbacks and builds DER elements as byte strings. Parse calls
 * ReadElementHead in a loop; that method pulls octets through OnRead, reports the header and the
 * element, and says whether the element is complete or must be descended into. Parse keeps the
 * open definite-length parents on a stack and charges each finished element to its parent, using
 * FReadSize, which restarts with every element. OnRead and a data length limit above 0 must be set
 * before Parse for contents to get through. The writers do not use the parser and largely rely on
 * WriteElement to put tag and length in front.
 */
#include "crypto/primitives/ASN1.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/Charset.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::TBufferTypeList;

// ---- TASN1Parser ----

struct TASN1Parser::TElement {
  // An indefinite-length element counts as complete once its header is read: its children follow
  // as elements of the same level, and its end marker as one of 2 octets.
  enum TKind { kComplete, kDescend } Kind = kComplete;
  int64_t Size = 0;         // octets of a complete element
  int64_t Length = 0;       // content length of an element to descend into
  int64_t HeaderSize = 0;   // identifier and length octets of an element to descend into
};

namespace {

constexpr uint8_t ConstructedBit = 0x20;
constexpr uint8_t HighTagNumber = 0x1F;
constexpr uint8_t IndefiniteLength = 0x80;
constexpr uint8_t TagInteger = 2;
constexpr uint8_t TagBitString = 3;

// Multiplies a little-endian byte number by 128 and adds Group; keeps no high zero bytes.
void AppendTagGroup(ByteArray& Number, uint8_t Group) {
  // Group is at most 0x7F and the carry never exceeds 0x7F (255 * 128 + 127 = 32767, and 32767 >>
  // 8 = 127), so the OR below acts as an addition. The octets 82 00 give groups 2 and 0: {0}
  // becomes {2}, then 2 << 7 = 256 leaves byte 0 and carry 1, stored as {0, 1}.
  unsigned Carry = Group;
  for (uint8_t& Byte : Number) {
    const unsigned Value = (static_cast<unsigned>(Byte) << 7) | Carry;
    Byte = static_cast<uint8_t>(Value);
    Carry = Value >> 8;
  }
  if (Carry != 0) Number.push_back(static_cast<uint8_t>(Carry));
  while (Number.size() > 1 && Number.back() == 0) Number.pop_back();
}

}  // namespace

void TASN1Parser::ReadExact(void* Buffer, int64_t Count) {
  auto* Target = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    // The handler's size is a 32-bit value, so longer contents are asked for in several rounds.
    const int32_t Asked = static_cast<int32_t>(std::min<int64_t>(Count, std::numeric_limits<int32_t>::max()));
    int32_t Got = Asked;
    if (OnRead) OnRead(*this, Target, Got);
    else Got = 0;
    // Only the first octet of an element may be missing, and ReadElementHead asks for that one
    // itself; a short read here is an error.
    if (Got != Asked) throw EASN1ReadError("Invalid ASN1 sequence");
    Target += Got;
    Count -= Got;
    FReadSize += Got;
  }
}

uint8_t TASN1Parser::ReadOctet() {
  uint8_t Octet = 0;
  ReadExact(&Octet, 1);
  return Octet;
}

void TASN1Parser::Skip(int64_t Count) {
  if (OnSkip) {
    int64_t Skipped = Count;
    OnSkip(*this, Skipped);
    if (Skipped != Count) throw EASN1ReadError("Invalid ASN1 sequence");
  }
  FReadSize += Count;
}

// Tells OnTag that a definite-length parent is full. The null Tag of size 0 sets this event apart
// from an element, and what the handler does to Valid has no effect.
void TASN1Parser::RaiseClosingEvent() {
  if (!OnTag) return;
  bool Valid = true;
  OnTag(*this, asn1tUniversal, false, nullptr, 0, 0, nullptr, 0, Valid);
}

// Handles one element up to the point where it is finished or its contents must be walked. False
// means that the input ended before an identifier octet. FCurrDepth must already hold the number
// of open parents.
bool TASN1Parser::ReadElementHead(TElement& Element, const std::vector<TOpenElement>& Open) {
  if (FCurrDepth > MaxTagDepth) throw EASN1Error("Maximal ASN.1 tag depth exceeded");
  FReadSize = 0;
  uint8_t Identifier = 0;
  int32_t Got = 1;
  if (OnRead) OnRead(*this, &Identifier, Got);
  else Got = 0;
  // Not an error yet: Parse decides, by whether a parent is still open.
  if (Got == 0) return false;
  if (Got != 1) throw EASN1ReadError("Invalid ASN1 sequence");
  FReadSize = 1;

  // The end-of-contents marker is 00 00. It raises no header event and counts as 2 octets against
  // the parent.
  if (Identifier == 0) {
    if (ReadOctet() != 0) throw EASN1Error("Invalid ASN1 Sequence");
    if (FRaiseOnEOC && OnTag) {
      const uint8_t Zero = 0;
      bool Valid = true;
      OnTag(*this, asn1tEOC, false, &Zero, 1, 0, nullptr, 0, Valid);
    }
    Element = {TElement::kComplete, 2, 0, 0};
    return true;
  }

  const auto Class = static_cast<asn1TagType>(Identifier >> 6);
  const bool Constructed = (Identifier & ConstructedBit) != 0;
  ByteArray Tag{static_cast<uint8_t>(Identifier & HighTagNumber)};
  // All five low bits set announce the long form: the number follows in 7-bit groups, highest
  // first, and bit 0x80 says that another group comes.
  if (Tag[0] == HighTagNumber) {
    Tag[0] = 0;
    uint8_t Octet;
    do {
      Octet = ReadOctet();
      AppendTagGroup(Tag, Octet & 0x7F);
      if (Tag.size() > MaxTagNumberBytes) throw EASN1Error("Tag size too large");
    } while (Octet & 0x80);
  }
  const bool SingleByteTag = Tag.size() == 1;
  const bool UniversalPrimitive = Class == asn1tUniversal && !Constructed && SingleByteTag;

  int64_t Length = 0;
  bool UndefLen = false;
  const uint8_t First = ReadOctet();
  if (First < 0x80) {
    Length = First;
  } else if (First == IndefiniteLength) {
    // The end of an indefinite length is found by a marker among the children, which a primitive
    // element does not have.
    if (!Constructed) throw EASN1Error("Invalid ASN1 sequence");
    UndefLen = true;
  } else {
    const int Count = First & 0x7F;
    if (Count > MaxLengthOctets) throw EASN1Error("Block size too large");
    uint64_t Value = 0;
    for (int I = 0; I < Count; ++I) Value = (Value << 8) | ReadOctet();
    // Eight octets can set the top bit, which would make the signed Length negative.
    if (Value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw EASN1ReadError("Invalid size");
    Length = static_cast<int64_t>(Value);
  }
  // Taken before the unused-bits octet is read, so it covers the identifier and length octets
  // only.
  const int32_t HeaderLen = static_cast<int32_t>(FReadSize);

  int32_t BitRest = 0;
  if (UniversalPrimitive && Tag[0] == TagBitString) {
    // The unused-bits octet is part of every BIT STRING; without it there is nothing to read.
    if (Length == 0) throw EASN1Error("Invalid ASN1 sequence");
    // The octet moves from the contents to BitRest: 03 02 00 FF is reported with Length 1 and
    // BitRest 0.
    BitRest = ReadOctet();
    --Length;
  }
  // The limit starts at 0, which refuses every element with contents until a larger one is set.
  if (Length > FMaxDataLength) throw EASN1ReadError("Invalid size");
  // Checked before anything is read or allocated for the contents.
  if (!Open.empty()) {
    const TOpenElement& Parent = Open.back();
    // FReadSize already holds the header: a parent of 10 octets with 4 consumed leaves at most 4
    // for the contents of a child whose header took 2.
    if (Length > Parent.Length - Parent.Consumed - FReadSize) throw EASN1Error("Invalid stream data");
  }

  if (OnTagHeader) OnTagHeader(*this, Identifier, Length, HeaderLen, UndefLen);

  ByteArray Data;
  if (!Constructed && Length > 0) {
    // A limit of 0 means none. A skipped element reaches OnTag with null Data but its real Length,
    // which tells it apart from an empty one.
    if (FMaxSimpleTagLength != 0 && Length > FMaxSimpleTagLength && Tag[0] != TagInteger) {
      Skip(Length);
    } else {
      Data.resize(static_cast<size_t>(Length));
      ReadExact(Data.data(), Length);
      if (UniversalPrimitive && Tag[0] == TagInteger) std::reverse(Data.begin(), Data.end());
    }
  }

  bool Valid = true;
  if (OnTag)
    OnTag(*this, Class, Constructed, Tag.data(), static_cast<int32_t>(Tag.size()), Length,
          Data.empty() ? nullptr : Data.data(), BitRest, Valid);

  if (Constructed && Length > 0) {
    if (Valid) {
      // FReadSize is the header alone here, because no contents of a constructed element have been
      // read yet.
      Element = {TElement::kDescend, 0, Length, FReadSize};
      return true;
    }
    Skip(Length);
  }
  Element = {TElement::kComplete, FReadSize, 0, 0};
  return true;
}

void TASN1Parser::Parse() {
  FCurrDepth = 0;
  std::vector<TOpenElement> Open;
  for (;;) {
    FCurrDepth = static_cast<int32_t>(Open.size());
    TElement Element;
    if (!ReadElementHead(Element, Open)) {
      // The input may end only where no definite-length parent is waiting for more octets.
      if (Open.empty()) return;
      throw EASN1Error("Unexpected stream end");
    }
    if (Element.Kind == TElement::kDescend) {
      Open.push_back({Element.Length, 0, Element.HeaderSize});
      continue;
    }
    // A complete element counts against its parent; parents it fills are complete too.
    int64_t Size = Element.Size;
    while (!Open.empty()) {
      TOpenElement& Parent = Open.back();
      Parent.Consumed += Size;
      if (Parent.Consumed > Parent.Length) throw EASN1Error("Invalid stream data");
      if (Parent.Consumed < Parent.Length) break;
      // A full parent passes its whole size up. In 30 07 30 05 02 03 01 00 01 the INTEGER's 5
      // octets fill the inner SEQUENCE, whose 2 + 5 = 7 octets fill the outer one, so this loop
      // closes both and raises two closing events.
      Size = Parent.HeaderSize + Parent.Length;
      Open.pop_back();
      RaiseClosingEvent();
    }
  }
}

// ---- DER writers ----

namespace {

ByteArray WriteElement(uint8_t Tag, std::span<const uint8_t> Content) {
  ByteArray Result{Tag};
  const ByteArray Length = WriteASN1Length(Content.size());
  Result.reserve(1 + Length.size() + Content.size());
  Result.insert(Result.end(), Length.begin(), Length.end());
  Result.insert(Result.end(), Content.begin(), Content.end());
  return Result;
}

// Wide text as octets: the low byte of each character.
ByteArray LowBytes(std::u16string_view Value) {
  ByteArray Result(Value.size());
  std::transform(Value.begin(), Value.end(), Result.begin(), [](char16_t C) { return static_cast<uint8_t>(C); });
  return Result;
}

}  // namespace

ByteArray WriteASN1Length(uint64_t Length) {
  if (Length < 0x80) return {static_cast<uint8_t>(Length)};
  ByteArray Octets;
  // The lowest octet is taken first and each next one goes in front: 300 gives 2C, then 01 2C, and
  // the count makes it 82 01 2C.
  for (; Length != 0; Length >>= 8) Octets.insert(Octets.begin(), static_cast<uint8_t>(Length));
  Octets.insert(Octets.begin(), static_cast<uint8_t>(0x80 | Octets.size()));
  return Octets;
}

ByteArray WriteASN1Primitive(uint8_t Tag, const ByteArray& Value) { return WriteElement(Tag, Value); }

ByteArray WriteASN1Primitive(uint8_t Tag, std::u16string_view Value) { return WriteElement(Tag, LowBytes(Value)); }

// Items are joined as they stand and in list order, so each must already be a whole encoded
// element.
ByteArray WriteASN1ListTag(uint8_t Tag, const TBufferTypeList& List) {
  ByteArray Content;
  for (const ByteArray& Item : List) Content.insert(Content.end(), Item.begin(), Item.end());
  return WriteElement(Tag, Content);
}

ByteArray WriteASN1Sequence(const TBufferTypeList& List) { return WriteASN1ListTag(0x30, List); }

ByteArray WriteASN1Set(const TBufferTypeList& List) { return WriteASN1ListTag(0x31, List); }

ByteArray IntegerToASN1Content(std::span<const uint8_t> Value, uint8_t Tag) {
  auto First = std::find_if(Value.begin(), Value.end(), [](uint8_t B) { return B != 0; });
  ByteArray Content;
  // A top bit set in the first octet would read as a negative number, so a zero goes in front: 00
  // 00 80 becomes 02 02 00 80. Empty or all-zero input leaves just that zero and gives 02 01 00.
  if (First == Value.end() || (*First & 0x80) != 0) Content.push_back(0);
  Content.insert(Content.end(), First, Value.end());
  return WriteElement(Tag, Content);
}

ByteArray WriteASN1IntegerValue(uint32_t Value, uint8_t Tag) {
  ByteArray Octets;
  // Zero yields no octets here; IntegerToASN1Content supplies the one it needs.
  for (; Value != 0; Value >>= 8) Octets.insert(Octets.begin(), static_cast<uint8_t>(Value));
  return IntegerToASN1Content(Octets, Tag);
}

ByteArray WriteASN1OID(const ByteArray& Value) { return WriteElement(0x06, Value); }

ByteArray WriteASN1BitString(const ByteArray& Value) {
  // The leading octet states that no bits of the last octet are unused, so only whole octets can
  // be written.
  ByteArray Content{0};
  Content.insert(Content.end(), Value.begin(), Value.end());
  return WriteElement(0x03, Content);
}

ByteArray WriteASN1OctetString(const ByteArray& Value) { return WriteElement(0x04, Value); }

// Returns the complete NULL element, tag and zero length.
ByteArray ASN1NullContent() { return {0x05, 0x00}; }

ByteArray WriteASN1Boolean(bool Value) { return {0x01, 0x01, static_cast<uint8_t>(Value ? 0xFF : 0x00)}; }

ByteArray WriteASN1PrintableString(const ByteArray& Value) { return WriteElement(0x13, Value); }

ByteArray WriteASN1PrintableString(std::u16string_view Value) { return WriteElement(0x13, LowBytes(Value)); }

ByteArray WriteASN1UTF8String(std::u16string_view Value) {
  return WriteElement(0x0C, platform::BytesOf(platform::UTF16ToUTF8(Value)));
}

ByteArray WriteASN1UTF8String(const ByteArray& Value) { return WriteElement(0x0C, Value); }

ByteArray WriteASN1IA5String(const ByteArray& Value) { return WriteElement(0x16, Value); }

ByteArray WriteASN1IA5String(std::u16string_view Value) { return WriteElement(0x16, LowBytes(Value)); }

ByteArray WriteASN1VisibleString(std::u16string_view Value) { return WriteElement(0x1A, LowBytes(Value)); }

ByteArray WriteASN1GeneralizedTime(platform::TDateTime Time) {
  using namespace std::chrono;
  // Day numbers of 0001-01-01 and of the day after 9999-12-31.
  constexpr double FirstDay = -693593.0, EndDay = 2958466.0;
  // A time that is not finite or lies outside the calendar must not reach the integer cast below.
  // It counts as day 0 without a fraction and keeps the year text 2000, which gives
  // 20001230000000Z.
  const bool InCalendar = std::isfinite(Time) && Time >= FirstDay && Time < EndDay;
  const double WholeDays = InCalendar ? std::trunc(Time) : 0.0;
  // The fraction runs forward from the start of the day for negative times too: -1.25 is day -1,
  // 1899-12-29, at 06:00.
  const double Fraction = InCalendar ? std::fabs(Time - WholeDays) : 0.0;
  const year_month_day Date{sys_days{year{1899} / December / 30} + days{static_cast<int64_t>(WholeDays)}};
  // Just before midnight the rounding can reach 86400000, which would print hour 24; the cap keeps
  // it at 23:59:59.
  const int64_t MillisOfDay = std::min<int64_t>(std::llround(Fraction * 86400000.0), 86399999);
  const int64_t Seconds = MillisOfDay / 1000;

  char Year[16] = "2000";
  if (InCalendar) std::snprintf(Year, sizeof Year, "%04d", static_cast<int>(Date.year()));
  std::string Text = Year;
  for (const unsigned Field : {static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()),
                               static_cast<unsigned>(Seconds / 3600), static_cast<unsigned>(Seconds / 60 % 60),
                               static_cast<unsigned>(Seconds % 60)}) {
    Text += static_cast<char>('0' + Field / 10 % 10);
    Text += static_cast<char>('0' + Field % 10);
  }
  Text += 'Z';
  return WriteElement(0x18, platform::BytesOf(Text));
}

}  // namespace corvane::crypto
