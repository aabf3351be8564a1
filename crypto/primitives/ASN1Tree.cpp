/*
 * Loads BER input into a tree of constructed and simple tags and writes such a tree out again.
 * TASN1TreeLoader runs a TASN1Parser over one window: definite-length children get a nested
 * loader, indefinite-length ones wait on FStack for their end marker. Simple tags hold their
 * contents in a TASN1DataSource, as octets of their own or as a range of the input stream; a
 * stream referred to in this way must stay alive and unchanged while the tree is used. Saving
 * recurses through the children, into memory by WriteEncoding or piecewise by SaveToStream. The
 * closing functions work on single tags and encoded values.
 */
#include "crypto/primitives/ASN1Tree.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace corvane::crypto {

using platform::ByteArray;
using platform::TStream;

namespace {

constexpr uint8_t TagIdInteger = 0x02;
constexpr uint8_t TagIdBitString = 0x03;
constexpr uint8_t ConstructedBit = 0x20;
// Number 31 in the low five bits announces the long tag form, so 30 is the highest number that
// fits a one-octet identifier.
constexpr uint8_t HighestLowTagNumber = 30;
const ByteArray EndOfContents{0x00, 0x00};

void Append(ByteArray& Out, std::span<const uint8_t> Bytes) { Out.insert(Out.end(), Bytes.begin(), Bytes.end()); }

// Runs a load; a load reports every failure as false, never as an exception.
template <typename TLoad>
bool TryLoad(TLoad&& Load) {
  try {
    Load();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// One load of a window of a buffer or a stream into a constructed tag. The parser reports
// the elements of this level only: the contents of every definite-length constructed child
// are loaded by a nested loader over that window and passed over by the parser.
class TASN1TreeLoader {
public:
  TASN1TreeLoader(TASN1ConstrainedTag& Target, std::span<const uint8_t> Buffer, bool Single)
      : FTarget(Target), FBuffer(Buffer), FMaxStreamPos(static_cast<int64_t>(Buffer.size())), FSingleLoad(Single) {
    // Positions in a buffer window start at 0, so the place of the target's contents is added
    // back: with the target at offset 10 and a 2-octet header, window position 3 is reported as
    // 15. Stream positions are absolute and need no base.
    FBaseOffset = Target.FTagOffset + Target.FTagHeaderSize;
  }
  TASN1TreeLoader(TASN1ConstrainedTag& Target, TStream& Stream, int64_t Start, int64_t End, bool Single)
      : FTarget(Target), FInputStream(&Stream), FStart(Start), FCurrBufferIndex(Start), FMaxStreamPos(End),
        FSingleLoad(Single) {}

  // Raises the first failure of this load or of any nested one.
  void Run() {
    TASN1Parser Parser;
    Parser.OnRead = [this](TASN1Parser&, void* Buffer, int32_t& Size) { Size = ReadInput(Buffer, Size); };
    Parser.OnSkip = [this](TASN1Parser&, int64_t& Count) { Count = SkipInput(Count); };
    Parser.OnTagHeader = [this](TASN1Parser&, uint8_t, int64_t TagLen, int32_t HeaderLen, bool UndefLen) {
      HandleHeader(TagLen, HeaderLen, UndefLen);
    };
    Parser.OnTag = [this](TASN1Parser&, asn1TagType TagType, bool Constrained, const uint8_t* Tag, int32_t TagSize,
                          int64_t Size, const uint8_t* Data, int32_t BitRest, bool& Valid) {
      HandleTag(TagType, Constrained, Tag, TagSize, Size, Data, BitRest, Valid);
    };
    // The end markers are what takes indefinite-length children off FStack.
    Parser.SetRaiseOnEOC(true);
    // No element can be longer than the window, and the parser's own default of 0 would refuse all
    // contents.
    Parser.SetMaxDataLength(FMaxStreamPos - FStart);
    // A buffer load has no stream to refer skipped contents to, so it reads them all.
    Parser.SetMaxSimpleTagLength(FInputStream ? FTarget.FMaxSimpleTagLength : 0);
    Parser.Parse();
    // The parser does not track indefinite-length elements, so a missing end marker shows only
    // here.
    if (!FStack.empty()) throw EASN1Error("Unexpected stream end");
    // Leaves the stream right behind the last octet used, whatever position a nested load or a
    // skip left it at.
    if (FInputStream) FInputStream->SetPosition(FCurrBufferIndex);
  }

  int64_t Consumed() const noexcept { return FCurrBufferIndex - FStart; }

private:
  int64_t Remaining() const noexcept { return FMaxStreamPos - FCurrBufferIndex; }

  int32_t ReadInput(void* Buffer, int32_t Size) {
    // Once a single load has its element, the input looks ended, which makes Parse return normally
    // at the next identifier.
    if (FDataProcessed) return 0;
    const int64_t Wanted = std::min<int64_t>(std::max(Size, 0), Remaining());
    if (Wanted <= 0) return 0;
    int64_t Got = Wanted;
    if (FInputStream) {
      // Nested loads move the shared stream and skips do not move it at all, so the position is
      // set before each read.
      FInputStream->SetPosition(FCurrBufferIndex);
      Got = std::clamp<int64_t>(FInputStream->Read(Buffer, Wanted), 0, Wanted);
    } else {
      std::memcpy(Buffer, FBuffer.data() + FCurrBufferIndex, static_cast<size_t>(Wanted));
    }
    FCurrBufferIndex += Got;
    return static_cast<int32_t>(Got);
  }

  int64_t SkipInput(int64_t Count) {
    // At the end of the window this returns less than was asked, which the parser turns into an
    // error.
    const int64_t Skipped = std::clamp<int64_t>(Count, 0, Remaining());
    FCurrBufferIndex += Skipped;
    // FSizeLeft is above 0 only after a single load has met its constructed element; passing over
    // those contents completes the load.
    if (FSizeLeft > 0) {
      FSizeLeft -= Skipped;
      if (FSizeLeft == 0) FDataProcessed = true;
    }
    return Skipped;
  }

  void HandleHeader(int64_t TagLen, int32_t HeaderLen, bool UndefLen) {
    // Nothing is read or allocated for a length that the input cannot hold.
    if (TagLen > Remaining()) throw EASN1ReadError("Invalid size");
    // The tag event for the same element comes next and carries neither value, so they are kept
    // for HandleTag.
    FLastHeaderLen = HeaderLen;
    FLastUndefLen = UndefLen;
  }

  // New elements go into the innermost open indefinite-length child, or into the target when none
  // is open.
  TASN1ConstrainedTag& Container() { return FStack.empty() ? FTarget : *FStack.back(); }

  // Positions of this load as the tree reports them.
  int64_t TreeOffset(int64_t Position) const { return FInputStream ? Position : FBaseOffset + Position; }

  void HandleTag(asn1TagType TagType, bool Constrained, const uint8_t* Tag, int32_t TagSize, int64_t Size,
                 const uint8_t* Data, int32_t BitRest, bool& Valid) {
    if (TagType == asn1tEOC) {
      if (!FStack.empty()) {
        FStack.pop_back();
        // The marker that closes the outermost indefinite-length child also ends a single load.
        if (FStack.empty() && FSingleLoad) FDataProcessed = true;
      }
      return;
    }
    if (Tag == nullptr) return;  // closing events: the parser never descends here

    TASN1ConstrainedTag& Parent = Container();
    // FDepth is handed down through nested loads, while each parser counts from 0 again. This
    // check therefore is what bounds the whole tree and the recursion through LoadNested.
    if (Parent.FDepth >= TASN1ConstrainedTag::MaxTreeDepth) throw EASN1Error("Max ASN.1 tree depth exceeded");
    // TagId has room for the low tag numbers only; a higher one would turn into another tag.
    if (TagSize != 1 || Tag[0] > HighestLowTagNumber) throw EASN1Error("Unsupported ASN.1 tag number");
    // The octet is put together as it stands in the input: class 2, constructed, number 0 gives
    // 0x80 | 0x20 | 0 = 0xA0.
    const uint8_t TagId =
        static_cast<uint8_t>((static_cast<uint8_t>(TagType) << 6) | (Constrained ? ConstructedBit : 0) | Tag[0]);
    // Universal primitive 0 is the end-of-contents marker: saved, such a tag would vanish.
    if (TagId == 0) throw EASN1Error("Unsupported ASN.1 tag number");
    // Taken before the element itself may go onto FStack.
    const bool TopLevel = FStack.empty();

    if (Constrained) {
      auto Child = std::make_unique<TASN1ConstrainedTag>();
      // The reference stays valid when the pointer moves into the list, because the object itself
      // does not move.
      TASN1ConstrainedTag& Node = *Child;
      Node.FTagId = TagId;
      Node.FDepth = Parent.FDepth + 1;
      // For a constructed element the read position is just behind its header.
      Node.FTagOffset = TreeOffset(FCurrBufferIndex - FLastHeaderLen);
      Node.FTagSize = Size + FLastHeaderLen;
      Node.FTagHeaderSize = FLastHeaderLen;
      Node.FTagContentSize = Size;
      Node.FMaxSimpleTagLength = FTarget.FMaxSimpleTagLength;
      Parent.FList.push_back(std::move(Child));
      if (FLastUndefLen) {
        Node.FUndefSize = true;
        // The elements that follow now land in Node until its end marker arrives.
        FStack.push_back(&Node);
        return;
      }
      if (Size > 0) {
        // The contents are still unread here, so the nested window starts at the current read
        // position.
        LoadNested(Node, Size);
        Valid = false;  // the parser passes over what the nested load read
      }
      if (TopLevel && FSingleLoad) {
        // The load ends when the parser has passed over these octets; an empty element has none
        // and ends it at once.
        FSizeLeft = Size;
        FDataProcessed = Size == 0;
      }
      return;
    }

    auto Child = std::make_unique<TASN1SimpleTag>();
    TASN1SimpleTag& Node = *Child;
    Node.FTagId = TagId;
    Node.FDepth = Parent.FDepth + 1;
    // The unused-bits octet of a BIT STRING goes back in front of its contents.
    const int64_t BitRestSize = TagId == TagIdBitString ? 1 : 0;
    // The contents of a simple element have been read or skipped by now, so its start is found by
    // going back. For 03 02 00 FF at position 0 the read position is 4 and Size is 1: the contents
    // start at 4 - 1 - 1 = 2, the tag at 0, and the tag size is 1 + 1 + 2 = 4.
    const int64_t ContentStart = FCurrBufferIndex - Size - BitRestSize;
    Node.FTagOffset = TreeOffset(ContentStart - FLastHeaderLen);
    Node.FTagSize = Size + BitRestSize + FLastHeaderLen;
    // The parser skipped contents above the simple tag limit. They stay in the stream, and the
    // range starts at the unused-bits octet if there is one.
    if (Data == nullptr && Size > 0) {
      Node.FDataSource.Init(FInputStream, ContentStart, Size + BitRestSize);
    } else {
      ByteArray Content;
      if (BitRestSize != 0) Content.push_back(static_cast<uint8_t>(BitRest));
      if (Data != nullptr) Append(Content, {Data, static_cast<size_t>(Size)});
      if (TagId == TagIdInteger) {
        // The parser delivers INTEGER contents reversed; this restores the order of the input.
        std::reverse(Content.begin(), Content.end());
        if (Content.empty()) Content.push_back(0);
      }
      Node.FDataSource.Init(Content);
    }
    Parent.FList.push_back(std::move(Child));
    if (TopLevel && FSingleLoad) FDataProcessed = true;
  }

  // The contents of a definite-length constructed child: the Size octets at the read position.
  void LoadNested(TASN1ConstrainedTag& Node, int64_t Size) {
    if (FInputStream) {
      TASN1TreeLoader(Node, *FInputStream, FCurrBufferIndex, FCurrBufferIndex + Size, false).Run();
    } else {
      TASN1TreeLoader(Node, FBuffer.subspan(static_cast<size_t>(FCurrBufferIndex), static_cast<size_t>(Size)), false)
          .Run();
    }
  }

  TASN1ConstrainedTag& FTarget;
  std::span<const uint8_t> FBuffer;
  // Null for a load from a buffer; this is what tells the two kinds of load apart.
  TStream* FInputStream = nullptr;
  int64_t FStart = 0;
  int64_t FBaseOffset = 0;
  // Next octet to read: an index into FBuffer, or an absolute position in the stream.
  int64_t FCurrBufferIndex = 0;
  // End of the window, one past its last octet, counted like FCurrBufferIndex.
  int64_t FMaxStreamPos = 0;
  // Open indefinite-length children, innermost last.
  std::vector<TASN1ConstrainedTag*> FStack;
  bool FSingleLoad = false;
  // Makes ReadInput report the end of the input although the window may hold more.
  bool FDataProcessed = false;
  int64_t FSizeLeft = 0;
  int32_t FLastHeaderLen = 0;
  bool FLastUndefLen = false;
};

// ---- TASN1CustomTag ----

bool TASN1CustomTag::LoadFromBuffer(const void*, int32_t) { return false; }

bool TASN1CustomTag::SaveToBuffer(void*, int32_t&) const { return false; }

bool TASN1CustomTag::LoadFromStream(TStream&, int64_t) { return false; }

void TASN1CustomTag::SaveToStream(TStream&) const {}

bool TASN1CustomTag::LoadFromBuffer(std::span<const uint8_t> Buffer) {
  // Compared before the cast, which could cut a larger size down to a valid-looking one.
  if (Buffer.size() > static_cast<size_t>(TASN1ConstrainedTag::MaxBufferSize)) return false;
  return LoadFromBuffer(Buffer.data(), static_cast<int32_t>(Buffer.size()));
}

ByteArray TASN1CustomTag::EncodeHeader(int64_t Length) const { return ASN1TagHeaderBytes(FTagId, Length); }

// Works in two calls: a null or too small Buffer returns false and puts the needed size into Size,
// and a second call with that much room writes the encoding. A result beyond the 32-bit range
// returns false and leaves Size as it was.
bool TASN1CustomTag::SaveEncoding(void* Buffer, int32_t& Size) const {
  // A content of unknown size is only known once read.
  if (!HasUnknownSize()) {
    const int64_t Needed = GetEncodedSize();
    if (Needed > std::numeric_limits<int32_t>::max()) return false;
    if (Buffer == nullptr || Size < Needed) {
      Size = static_cast<int32_t>(Needed);
      return false;
    }
  }
  ByteArray Out;
  WriteEncoding(Out);
  if (Out.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  if (Buffer == nullptr || static_cast<size_t>(Size) < Out.size()) {
    Size = static_cast<int32_t>(Out.size());
    return false;
  }
  if (!Out.empty()) std::memcpy(Buffer, Out.data(), Out.size());
  Size = static_cast<int32_t>(Out.size());
  return true;
}

namespace {

// GetEncodedSize of a tag whose contents take ContentSize octets.
int64_t EncodedSize(const TASN1CustomTag& Tag, int64_t ContentSize) {
  if (!Tag.WriteHeader()) return ContentSize;
  // Identifier, the 0x80 length octet and the two octets of the end marker.
  if (Tag.UndefSize()) return ContentSize + 4;
  // One octet for the short form or for the count, plus the octets of a long length. Contents of
  // 300 octets need 2 of those, so the total is 1 + 3 + 300 = 304.
  int64_t LengthOctets = 1;
  if (ContentSize >= 0x80)
    for (uint64_t Rest = static_cast<uint64_t>(ContentSize); Rest != 0; Rest >>= 8) ++LengthOctets;
  return 1 + LengthOctets + ContentSize;
}

// Identifier, length and contents as SaveToBuffer writes them.
void WriteElement(const TASN1CustomTag& Tag, std::span<const uint8_t> Content, ByteArray& Out) {
  if (Tag.WriteHeader()) {
    if (Tag.UndefSize()) Append(Out, ByteArray{Tag.TagId(), 0x80});
    else Append(Out, Tag.EncodeHeader(static_cast<int64_t>(Content.size())));
  }
  Append(Out, Content);
  if (Tag.WriteHeader() && Tag.UndefSize()) Append(Out, EndOfContents);
}

}  // namespace

// ---- TASN1DataSource ----

void TASN1DataSource::Init(const ByteArray& Value) {
  *this = TASN1DataSource{};
  FContent = Value;
}

void TASN1DataSource::Init(const void* Buffer, int32_t Size) {
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  Init(Buffer != nullptr && Size > 0 ? ByteArray(Bytes, Bytes + Size) : ByteArray{});
}

void TASN1DataSource::Init(TStream* Stream, int64_t Offset, int64_t Size) {
  *this = TASN1DataSource{};
  FSourceType = dstStream;
  FContentStream = Stream;
  FContentOffset = Offset;
  // A size of 0 stands for all octets from Offset to the stream's end, measured now and not when
  // the contents are read.
  FContentSize = Size != 0 || Stream == nullptr ? Size : std::max<int64_t>(Stream->Size() - Offset, 0);
}

void TASN1DataSource::Init(TStream* Stream, bool UnknownSize) {
  if (!UnknownSize) {
    // The range starts at the stream's current position and is fixed from then on.
    Init(Stream, Stream ? Stream->Position() : 0, Stream ? std::max<int64_t>(Stream->Size() - Stream->Position(), 0) : 0);
    return;
  }
  *this = TASN1DataSource{};
  FSourceType = dstStream;
  FContentStream = Stream;
  // No offset or size is kept: reading goes on from wherever the stream stands.
  FUnknownSize = true;
}

int64_t TASN1DataSource::Size() const noexcept {
  return FSourceType == dstBuffer ? static_cast<int64_t>(FContent.size()) : FContentSize;
}

// Returns 0 at the end of the contents and for arguments that ask for nothing, and a failed stream
// read also counts as 0. Callers can therefore loop until 0 while moving Offset on by the result.
int32_t TASN1DataSource::Read(void* Buffer, int32_t Size, int64_t Offset) const {
  if (Buffer == nullptr || Size <= 0) return 0;
  if (FSourceType == dstBuffer) {
    if (Offset < 0 || Offset >= static_cast<int64_t>(FContent.size())) return 0;
    const auto Count = std::min<int64_t>(Size, static_cast<int64_t>(FContent.size()) - Offset);
    std::memcpy(Buffer, FContent.data() + Offset, static_cast<size_t>(Count));
    return static_cast<int32_t>(Count);
  }
  if (FContentStream == nullptr) return 0;
  // Offset is ignored here, so the reads must follow one another from front to back.
  if (FUnknownSize) return static_cast<int32_t>(std::clamp<int64_t>(FContentStream->Read(Buffer, Size), 0, Size));
  if (Offset < 0 || Offset >= FContentSize) return 0;
  const int64_t Count = std::min<int64_t>(Size, FContentSize - Offset);
  // Other tags may refer to the same stream, so its position cannot be relied on between reads.
  FContentStream->SetPosition(FContentOffset + Offset);
  return static_cast<int32_t>(std::clamp<int64_t>(FContentStream->Read(Buffer, Count), 0, Count));
}

ByteArray TASN1DataSource::ToBuffer() const {
  if (FSourceType == dstBuffer) return FContent;
  ByteArray Result;
  if (FContentStream == nullptr) return Result;
  if (!FUnknownSize) FContentStream->SetPosition(FContentOffset);
  uint8_t Chunk[ChunkSize];
  // An unknown size puts no bound on the loop, which then ends at the first read that returns
  // nothing.
  for (int64_t Left = FUnknownSize ? std::numeric_limits<int64_t>::max() : FContentSize; Left > 0;) {
    const int64_t Got = FContentStream->Read(Chunk, std::min<int64_t>(Left, ChunkSize));
    if (Got <= 0) break;
    Append(Result, {Chunk, static_cast<size_t>(Got)});
    Left -= Got;
  }
  return Result;
}

// A stream source is copied as a reference, so both objects then read through the same stream.
void TASN1DataSource::Clone(TASN1DataSource& Dest) const { Dest = *this; }

// ---- TASN1SimpleTag ----

int64_t TASN1SimpleTag::GetEncodedSize() const { return EncodedSize(*this, FDataSource.Size()); }

// Brings the whole contents into memory, unlike SaveToStream, which copies them in chunks.
void TASN1SimpleTag::WriteEncoding(ByteArray& Out) const { WriteElement(*this, FDataSource.ToBuffer(), Out); }

void TASN1SimpleTag::SaveToStream(TStream& Stream) const {
  // Fragments come first because each one carries its own length, so they work for contents of
  // unknown size too.
  if (FFragmentSize > 0) return SaveFragments(Stream);
  if (FDataSource.UnknownSize()) return SaveUnknownSize(Stream);
  const int64_t Size = FDataSource.Size();
  if (FWriteHeader) {
    if (FUndefSize) Stream.WriteBytes({FTagId, 0x80});
    else Stream.WriteBytes(EncodeHeader(Size));
  }
  uint8_t Chunk[TASN1DataSource::ChunkSize];
  for (int64_t Offset = 0; Offset < Size;) {
    const int32_t Got = FDataSource.Read(Chunk, static_cast<int32_t>(std::min<int64_t>(Size - Offset, sizeof Chunk)), Offset);
    // A shorter content than the length already written would corrupt the output.
    if (Got <= 0) throw platform::EReadError("Stream read error");
    Stream.WriteBuffer(Chunk, Got);
    Offset += Got;
  }
  if (FWriteHeader && FUndefSize) Stream.WriteBytes(EndOfContents);
}

// Splits the contents into elements of at most FFragmentSize octets. With the constructed bit set
// they are enclosed in an indefinite-length element: tag 0x24, fragment size 1000 and 2500 octets
// give 24 80, three 04 elements of 1000, 1000 and 500 octets, then 00 00. Without that bit the
// fragments simply follow one another under FTagId.
void TASN1SimpleTag::SaveFragments(TStream& Stream) const {
  const bool Enclosed = (FTagId & ConstructedBit) != 0;
  const uint8_t FragmentTag = Enclosed ? static_cast<uint8_t>(FTagId & ~ConstructedBit) : FTagId;
  if (Enclosed) Stream.WriteBytes({FTagId, 0x80});
  ByteArray Chunk(static_cast<size_t>(FFragmentSize));
  int64_t Offset = 0;
  for (bool First = true;; First = false) {
    const int32_t Got = std::max(FDataSource.Read(Chunk.data(), FFragmentSize, Offset), 0);
    // An empty content still makes one element when nothing encloses the fragments.
    if (Got == 0 && (Enclosed || !First)) break;
    Stream.WriteBytes(ASN1TagHeaderBytes(FragmentTag, Got));
    Stream.WriteBuffer(Chunk.data(), Got);
    Offset += Got;
    // Reached only for the single empty element; reading on would not get any further.
    if (Got == 0) break;
  }
  if (Enclosed) Stream.WriteBytes(EndOfContents);
}

// Writes a placeholder length, copies the contents until they end and then goes back to fill the
// length in, so the output stream must allow its position to be set.
void TASN1SimpleTag::SaveUnknownSize(TStream& Stream) const {
  constexpr int LengthOctets = 4;
  const int64_t Start = Stream.Position();
  // The length always takes four octets, whatever its value, so it can be filled in without moving
  // the contents: 300 becomes 84 00 00 01 2C.
  if (FWriteHeader) Stream.WriteBytes({FTagId, 0x80 | LengthOctets, 0, 0, 0, 0});
  uint8_t Chunk[TASN1DataSource::ChunkSize];
  int64_t Total = 0;
  for (int32_t Got; (Got = FDataSource.Read(Chunk, sizeof Chunk, Total)) > 0; Total += Got)
    Stream.WriteBuffer(Chunk, Got);
  if (!FWriteHeader) return;
  if (Total > 0xFFFFFFFF) throw EASN1Error("Block size too large");
  const int64_t End = Stream.Position();
  uint8_t Length[LengthOctets];
  platform::StoreBE32(Length, static_cast<uint32_t>(Total));
  // The length octets start behind the identifier and the 0x84 octet.
  Stream.SetPosition(Start + 2);
  Stream.WriteBuffer(Length, LengthOctets);
  // Whatever is written next must go behind the contents, not behind the length.
  Stream.SetPosition(End);
}

// ---- TASN1ConstrainedTag ----

int64_t TASN1ConstrainedTag::GetEncodedSize() const {
  int64_t Content = 0;
  for (const auto& Child : FList) Content += Child->GetEncodedSize();
  return EncodedSize(*this, Content);
}

// Looks through all levels, as a constructed child asks its own children in turn.
bool TASN1ConstrainedTag::HasUnknownSize() const {
  return std::any_of(FList.begin(), FList.end(), [](const auto& Child) { return Child->HasUnknownSize(); });
}

void TASN1ConstrainedTag::WriteEncoding(ByteArray& Out) const {
  // Without a header or with an indefinite length, nothing has to be measured before the contents.
  if (!FWriteHeader || FUndefSize) {
    if (FWriteHeader) Append(Out, ByteArray{FTagId, 0x80});
    for (const auto& Child : FList) Child->WriteEncoding(Out);
    if (FWriteHeader) Append(Out, EndOfContents);
    return;
  }
  // The children go straight into Out and the header in front of them: no copy per level.
  const size_t Start = Out.size();
  for (const auto& Child : FList) Child->WriteEncoding(Out);
  // The length is taken from what the children really wrote, so one of unknown size can still get
  // a definite-length parent here.
  const ByteArray Header = EncodeHeader(static_cast<int64_t>(Out.size() - Start));
  Out.insert(Out.begin() + static_cast<std::ptrdiff_t>(Start), Header.begin(), Header.end());
}

void TASN1ConstrainedTag::SaveToStream(TStream& Stream) const {
  // The header goes out before the children, so a size that is not known yet forces the indefinite
  // form. WriteEncoding can give the same tree a definite length.
  const bool Indefinite = FUndefSize || HasUnknownSize();
  if (FWriteHeader) {
    if (Indefinite) {
      Stream.WriteBytes({FTagId, 0x80});
    } else {
      int64_t Content = 0;
      for (const auto& Child : FList) Content += Child->GetEncodedSize();
      Stream.WriteBytes(EncodeHeader(Content));
    }
  }
  for (const auto& Child : FList) Child->SaveToStream(Stream);
  if (FWriteHeader && Indefinite) Stream.WriteBytes(EndOfContents);
}

// Returns the index of the new child for use with GetField. The index shifts when an earlier child
// is removed.
int32_t TASN1ConstrainedTag::AddField(bool Constrained) {
  if (Constrained) FList.push_back(std::make_unique<TASN1ConstrainedTag>());
  else FList.push_back(std::make_unique<TASN1SimpleTag>());
  return Count() - 1;
}

// The tag keeps ownership of the child, so the pointer is valid only until that child is removed
// or the tag is destroyed.
TASN1CustomTag* TASN1ConstrainedTag::GetField(int32_t Index) const {
  return Index >= 0 && Index < Count() ? FList[static_cast<size_t>(Index)].get() : nullptr;
}

bool TASN1ConstrainedTag::RemoveField(int32_t Index) {
  if (Index < 0 || Index >= Count()) return false;
  FList.erase(FList.begin() + Index);
  return true;
}

// The loader appends to FList: children already there stay in front, and after a false result
// those read before the failure remain.
bool TASN1ConstrainedTag::LoadFromBuffer(const void* Buffer, int32_t Size) {
  if (Size < 0 || Size > MaxBufferSize || (Buffer == nullptr && Size > 0)) return false;
  const std::span<const uint8_t> Input(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Size));
  return TryLoad([&] { TASN1TreeLoader(*this, Input, false).Run(); });
}

// Loads the first element only and returns the octets it took, or -1 on failure. For 05 00 02 01
// 07 the result is 2, so the next element starts at offset 2; empty input returns 0.
int32_t TASN1ConstrainedTag::LoadFromBufferSingle(const void* Buffer, int32_t Size) {
  if (Size < 0 || Size > MaxBufferSize || (Buffer == nullptr && Size > 0)) return -1;
  TASN1TreeLoader Loader(*this, {static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Size)}, true);
  return TryLoad([&] { Loader.Run(); }) ? static_cast<int32_t>(Loader.Consumed()) : -1;
}

namespace {

// The window [position, position + Count) of Stream, cut to the stream's end; Count 0 takes
// all that is left.
bool StreamWindow(TStream& Stream, int64_t Count, int64_t& Start, int64_t& End) {
  if (Count < 0) return false;
  Start = Stream.Position();
  const int64_t StreamEnd = Stream.Size();
  // Cutting Count to the stream's size first keeps the addition from overflowing. With size 100,
  // position 90 and Count 20 the end is min(100, 110) = 100.
  End = Count == 0 ? StreamEnd : std::min(StreamEnd, Start + std::min(Count, StreamEnd));
  // A position behind the stream's end leaves no window at all.
  return Start <= End;
}

}  // namespace

// Simple tags above FMaxSimpleTagLength keep a range of Stream instead of a copy, so Stream must
// outlive them.
bool TASN1ConstrainedTag::LoadFromStream(TStream& Stream, int64_t Count) {
  return TryLoad([&] {
    int64_t Start = 0, End = 0;
    if (!StreamWindow(Stream, Count, Start, End)) throw EASN1ReadError("Invalid size");
    TASN1TreeLoader(*this, Stream, Start, End, false).Run();
  });
}

// On success the stream stands right behind the element, so repeated calls take one element after
// another.
bool TASN1ConstrainedTag::LoadFromStreamSingle(TStream& Stream, int64_t Count) {
  return TryLoad([&] {
    int64_t Start = 0, End = 0;
    if (!StreamWindow(Stream, Count, Start, End)) throw EASN1ReadError("Invalid size");
    TASN1TreeLoader(*this, Stream, Start, End, true).Run();
  });
}

// Joins the contents of the direct children without their headers, which puts a fragmented string
// together: children 04 02 AA BB and 04 01 CC give AA BB CC. A constructed child returns false and
// leaves Size alone, while a null or short Buffer returns false with the needed size.
bool TASN1ConstrainedTag::SaveContentToBuffer(void* Buffer, int32_t& Size) const {
  ByteArray Contents;
  for (const auto& Child : FList) {
    const auto* Simple = dynamic_cast<const TASN1SimpleTag*>(Child.get());
    if (Simple == nullptr) return false;
    Append(Contents, Simple->Content());
  }
  if (Contents.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  const auto Total = static_cast<int32_t>(Contents.size());
  if (Buffer == nullptr || Size < Total) {
    Size = Total;
    return false;
  }
  if (Total > 0) std::memcpy(Buffer, Contents.data(), Contents.size());
  Size = Total;
  return true;
}

// ---- helpers on single tags ----

namespace {

// A constructed tag yields empty contents, which the readers below treat like an empty value.
ByteArray ContentOf(const TASN1CustomTag& Tag) {
  const auto* Simple = dynamic_cast<const TASN1SimpleTag*>(&Tag);
  return Simple ? Simple->Content() : ByteArray{};
}

}  // namespace

void SetASN1IntegerTag(TASN1SimpleTag& Tag, const void* Buffer, int32_t Size) {
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  ByteArray Content;
  if (Bytes != nullptr && Size > 0) {
    // The octets are taken as an unsigned big-endian number; the zero in front keeps 80 from
    // reading as -128.
    if (Bytes[0] & 0x80) Content.push_back(0);
    Append(Content, {Bytes, static_cast<size_t>(Size)});
  }
  Tag.SetTagId(TagIdInteger);
  Tag.SetContent(Content);
}

int32_t ASN1ReadInteger(const TASN1CustomTag& Tag) {
  const ByteArray Content = ContentOf(Tag);
  uint32_t Value = 0;
  // Only the last four octets count, so 00 FF FF FF FF gives -1, the form in which
  // ASN1WriteInteger stores that value. Empty contents give 0.
  for (size_t I = Content.size() > 4 ? Content.size() - 4 : 0; I < Content.size(); ++I) Value = (Value << 8) | Content[I];
  return static_cast<int32_t>(Value);
}

void ASN1WriteInteger(TASN1SimpleTag& Tag, int32_t Value) {
  // A negative value is written as its unsigned 32-bit pattern, with a zero octet in front because
  // the top bit is set.
  const ByteArray Element = WriteASN1IntegerValue(static_cast<uint32_t>(Value), TagIdInteger);
  Tag.SetTagId(TagIdInteger);
  Tag.SetContent(ByteArray(Element.begin() + 2, Element.end()));  // at most 5 octets: one length octet
}

bool ASN1ReadBoolean(const TASN1CustomTag& Tag) {
  const ByteArray Content = ContentOf(Tag);
  // Only the single octet FF, the DER form of TRUE, gives true; other contents and constructed
  // tags read as false.
  return Content.size() == 1 && Content[0] == 0xFF;
}

void ASN1WriteBoolean(TASN1SimpleTag& Tag, bool Value) {
  Tag.SetTagId(0x01);
  Tag.SetContent({static_cast<uint8_t>(Value ? 0xFF : 0x00)});
}

// Accepts input that holds exactly one simple element. Otherwise the result is empty and TagId
// stays 0, which separates a failure from an element without contents.
ByteArray ASN1ReadSimpleValue(const ByteArray& Encoded, int32_t& TagId) {
  TagId = 0;
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(std::span<const uint8_t>(Encoded)) || Root.Count() != 1) return {};
  const auto* Simple = dynamic_cast<const TASN1SimpleTag*>(Root.GetField(0));
  if (Simple == nullptr) return {};
  TagId = Simple->TagId();
  return Simple->Content();
}

// Removes the header of the first element: 30 03 02 01 05 gives 02 01 05 with TagId 0x30. Input
// that cannot be loaded or saved comes back unchanged with TagId 0.
ByteArray ASN1UnwrapContent(const ByteArray& Encoded, int32_t& TagId) {
  TagId = 0;
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(std::span<const uint8_t>(Encoded)) || Root.Count() < 1) return Encoded;
  TASN1CustomTag& First = *Root.GetField(0);
  // With the header switched off, saving writes the contents alone.
  First.SetWriteHeader(false);
  int32_t Size = 0;
  // Asks only for the size; the false result is expected.
  First.SaveToBuffer(nullptr, Size);
  ByteArray Result(static_cast<size_t>(std::max(Size, 1)));  // a buffer even for empty contents
  if (!First.SaveToBuffer(Result.data(), Size)) return Encoded;
  Result.resize(static_cast<size_t>(Size));
  // Set only after the save succeeded, so the fallback above still reports 0.
  TagId = First.TagId();
  return Result;
}

ByteArray ASN1TagHeaderBytes(uint8_t TagId, int64_t Length) {
  ByteArray Header{TagId};
  // A negative length is written as 0, since the unsigned cast would turn it into a huge one.
  Append(Header, WriteASN1Length(static_cast<uint64_t>(std::max<int64_t>(Length, 0))));
  return Header;
}

}  // namespace corvane::crypto
