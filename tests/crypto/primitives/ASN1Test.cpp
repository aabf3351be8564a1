// The ASN.1 parser's events and errors, and the DER writers.
#include "crypto/primitives/ASN1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ASN1TestData.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;
using platform::HexToBytes;

// Runs a parser over Input and records its events as text.
struct Recorder {
  ByteArray Input;
  // Read offset into Input, moved by both OnRead and OnSkip. Nothing resets it, so one Recorder
  // serves one Run.
  size_t Position = 0;
  std::vector<std::string> Events;
  TASN1Parser Parser;
  // When set, OnTag clears Valid for each constructed element, which makes the parser skip its
  // contents instead of reporting the children.
  bool SkipConstructed = false;

  // The callbacks capture this, so the object must stay where it was built. Of returns a temporary
  // that is constructed directly in the caller's variable, which keeps the pointers valid; copying
  // a Recorder would leave the callbacks on the old one.
  explicit Recorder(ByteArray Bytes) : Input(std::move(Bytes)) {
    Parser.SetMaxDataLength(static_cast<int64_t>(Input.size()));
    // Size is the wanted count on entry and the delivered count on return. Near the end of Input
    // it shrinks, down to 0, and that is how the parser learns of truncated data.
    Parser.OnRead = [this](TASN1Parser&, void* Buffer, int32_t& Size) {
      const size_t N = std::min(static_cast<size_t>(Size), Input.size() - Position);
      std::copy_n(Input.begin() + static_cast<std::ptrdiff_t>(Position), N, static_cast<uint8_t*>(Buffer));
      Position += N;
      Size = static_cast<int32_t>(N);
    };
    // Skipped bytes do not pass through OnRead, so the source must advance itself here or the next
    // header would be read from the middle of the contents.
    Parser.OnSkip = [this](TASN1Parser&, int64_t& Count) {
      Position += static_cast<size_t>(Count);
      Events.push_back("skip " + std::to_string(Count));
    };
    // Text form: tag octet in hex, content length, header length, then "undef" for the indefinite
    // form. Thus 3000 gives "header 30 0 2".
    Parser.OnTagHeader = [this](TASN1Parser&, uint8_t TagID, int64_t TagLen, int32_t HeaderLen, bool UndefLen) {
      Events.push_back("header " + BytesToHex(ByteArray{TagID}) + " " + std::to_string(TagLen) + " " +
                       std::to_string(HeaderLen) + (UndefLen ? " undef" : ""));
    };
    Parser.OnTag = [this](TASN1Parser&, asn1TagType TagType, bool Constrained, const uint8_t* Tag, int32_t TagSize,
                          int64_t Size, const uint8_t* Data, int32_t BitRest, bool& Valid) {
      // A null Tag marks the end of a constructed element and carries no further data, so it must
      // be handled before Tag is read.
      if (Tag == nullptr) {
        Events.push_back("close");
        return;
      }
      // Text form: class number, c or p for constructed or primitive, tag number bytes, size,
      // contents. Without a data pointer the contents read "nil", which covers constructed, empty
      // and skipped elements.
      std::string Text = "tag " + std::to_string(TagType) + (Constrained ? " c " : " p ") +
                         BytesToHex({Tag, static_cast<size_t>(TagSize)}) + " " + std::to_string(Size);
      Text += " " + (Data ? BytesToHex({Data, static_cast<size_t>(Size)}) : std::string("nil"));
      if (BitRest != 0) Text += " rest " + std::to_string(BitRest);
      Events.push_back(Text);
      if (Constrained && SkipConstructed) Valid = false;
    };
  }
  static Recorder Of(std::string_view Hex) { return Recorder(HexToBytes(Hex)); }
  std::vector<std::string> Run() {
    Parser.Parse();
    return Events;
  }
};

using Events = std::vector<std::string>;

TEST(ASN1Parser, EmptyInputRaisesNothing) { EXPECT_EQ(Recorder::Of("").Run(), Events{}); }

TEST(ASN1Parser, ReportsElements) {
  // Octet 30 splits into class 0, the constructed bit and number 10 hex. An empty sequence raises
  // no "close"; the nested case below does.
  EXPECT_EQ(Recorder::Of("3000").Run(), (Events{"header 30 0 2", "tag 0 c 10 0 nil"}));
  EXPECT_EQ(Recorder::Of("02020100").Run(), (Events{"header 02 2 2", "tag 0 p 02 2 0001"}));
  // The unused-bits octet counts in neither the length nor the header.
  EXPECT_EQ(Recorder::Of("0303066e5d").Run(), (Events{"header 03 2 2", "tag 0 p 03 2 6e5d rest 6"}));
  // Class 2 in the high-tag form: 9f announces it, 1f is the number and 00 the length, so the
  // header takes 3 bytes.
  EXPECT_EQ(Recorder::Of("9f1f00").Run(), (Events{"header 9f 0 3", "tag 2 p 1f 0 nil"}));
  // Tag number 0x101 in two base-128 groups, delivered least significant byte first.
  EXPECT_EQ(Recorder::Of("5f820100").Run(), (Events{"header 5f 0 4", "tag 1 p 0101 0 nil"}));
  EXPECT_EQ(Recorder::Of("30060201050201ff").Run(),
            (Events{"header 30 6 2", "tag 0 c 10 6 nil", "header 02 1 2", "tag 0 p 02 1 05", "header 02 1 2",
                    "tag 0 p 02 1 ff", "close"}));
}

TEST(ASN1Parser, IndefiniteLengthChildrenFollowAsNextElements) {
  Recorder R = Recorder::Of("3080020105" "0000");
  // With this set, the end-of-contents octets arrive as a tag event with 4 as its class, a value
  // outside the four ASN.1 classes 0 to 3.
  R.Parser.SetRaiseOnEOC(true);
  EXPECT_EQ(R.Run(), (Events{"header 30 0 2 undef", "tag 0 c 10 0 nil", "header 02 1 2", "tag 0 p 02 1 05",
                             "tag 4 p 00 0 nil"}));
  EXPECT_EQ(Recorder::Of("3080020105" "0000").Run().size(), 4u);  // no EOC event by default
}

TEST(ASN1Parser, ClearedValidSkipsConstructedContents) {
  Recorder R = Recorder::Of("3003020105" "0500");
  R.SkipConstructed = true;
  // The three content bytes are skipped in one step, and 0500 is then parsed as the next element.
  EXPECT_EQ(R.Run(), (Events{"header 30 3 2", "tag 0 c 10 3 nil", "skip 3", "header 05 0 2", "tag 0 p 05 0 nil"}));
}

TEST(ASN1Parser, MaxSimpleTagLengthSkipsLongContentsButNotIntegers) {
  Recorder Octets = Recorder::Of("04050102030405");
  Octets.Parser.SetMaxSimpleTagLength(4);
  // Five bytes exceed the limit of 4, so the skip comes first and the tag event follows with its
  // true size but no data.
  EXPECT_EQ(Octets.Run(), (Events{"header 04 5 2", "skip 5", "tag 0 p 04 5 nil"}));
  // 02 is the universal INTEGER and 82 the context-specific tag with the same number. Both still
  // deliver all five bytes, so there are two events, header and tag, and no skip.
  for (const char* Hex : {"02050102030405", "82050102030405"}) {
    Recorder R = Recorder::Of(Hex);
    R.Parser.SetMaxSimpleTagLength(4);
    EXPECT_EQ(R.Run().size(), 2u) << Hex;
    EXPECT_EQ(R.Events[1].find("nil"), std::string::npos) << Hex;
  }
}

TEST(ASN1Parser, DepthLimit) {
  // Builds from the inside out, because each header needs the finished size of what it encloses:
  // 3000, then 30023000, and so on.
  const auto Nested = [](int Levels) {
    ByteArray Bytes;
    for (int I = 0; I < Levels; ++I) {
      ByteArray Outer{0x30};
      const ByteArray Length = WriteASN1Length(Bytes.size());
      Outer.insert(Outer.end(), Length.begin(), Length.end());
      Outer.insert(Outer.end(), Bytes.begin(), Bytes.end());
      Bytes = std::move(Outer);
    }
    return Bytes;
  };
  // The two inputs sit on either side of the limit: MaxTagDepth + 1 levels parse, and one more
  // raises the error.
  Recorder Fits(Nested(TASN1Parser::MaxTagDepth + 1));
  EXPECT_NO_THROW(Fits.Run());
  Recorder TooDeep(Nested(TASN1Parser::MaxTagDepth + 2));
  try {
    TooDeep.Run();
    FAIL() << "no error";
  } catch (const EASN1Error& E) {
    EXPECT_EQ(E.Message(), "Maximal ASN.1 tag depth exceeded");
  }
}

// Every malformed input of the shared table gives its documented error and nothing else.
class ASN1ParserMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(ASN1ParserMalformed, RaisesDocumentedError) {
  const MalformedCase& Case = GetParam();
  Recorder R(Case.Input);
  R.Parser.SetRaiseOnEOC(true);
  // The read error has its own handler, placed first, so ParserReadError can be checked as well as
  // the text. For a row whose ParserError is null, a thrown error fails too, since EXPECT_STREQ
  // treats a null pointer as different from any string.
  try {
    R.Run();
    EXPECT_EQ(Case.ParserError, nullptr) << "parsed without error";
  } catch (const EASN1ReadError& E) {
    EXPECT_TRUE(Case.ParserReadError);
    EXPECT_STREQ(E.Message().c_str(), Case.ParserError);
  } catch (const EASN1Error& E) {
    EXPECT_FALSE(Case.ParserReadError);
    EXPECT_STREQ(E.Message().c_str(), Case.ParserError);
  }
}

// Uses the row's name as the test name, so a failure points to its row by name instead of by
// index.
INSTANTIATE_TEST_SUITE_P(Table, ASN1ParserMalformed, testing::ValuesIn(MalformedCases()),
                         [](const auto& Info) { return Info.param.Name; });

TEST(ASN1Writers, KnownEncodings) {
  // Shared contents for the sequence, set and list-tag rows: 020105 followed by 0500, five bytes
  // in list order.
  platform::TBufferTypeList List;
  List.Add(WriteASN1IntegerValue(5));
  List.Add(ASN1NullContent());
  // The integer rows fix the sign rule: a leading 00 is added when the top bit is set (80000000
  // takes five bytes) and surplus zeros are dropped (000080 becomes 0080). Lengths up to 127 take
  // one octet; 200 becomes 81c8 and 65536 becomes 83010000. Year 987 is padded to four digits,
  // which keeps the time at 15 characters.
  const struct {
    ByteArray Produced;
    const char* Expected;
  } Cases[] = {
      {WriteASN1IntegerValue(0, 2), "020100"},
      {WriteASN1IntegerValue(0x80000000u, 2), "02050080000000"},
      {WriteASN1IntegerValue(127, 0x80), "80017f"},
      {IntegerToASN1Content(HexToBytes("000080"), 2), "02020080"},
      {IntegerToASN1Content({}, 2), "020100"},
      {IntegerToASN1Content(HexToBytes("00017f")), "0202017f"},
      {WriteASN1Length(0), "00"},
      {WriteASN1Length(127), "7f"},
      {WriteASN1Length(200), "81c8"},
      {WriteASN1Length(300), "82012c"},
      {WriteASN1Length(65535), "82ffff"},
      {WriteASN1Length(65536), "83010000"},
      {WriteASN1Length(0x01020304), "8401020304"},
      {WriteASN1BitString(HexToBytes("ab")), "030200ab"},
      {WriteASN1OctetString(HexToBytes("0102")), "04020102"},
      {WriteASN1OID(HexToBytes("2a864886f70d010101")), "06092a864886f70d010101"},
      {ASN1NullContent(), "0500"},
      {WriteASN1Boolean(true), "0101ff"},
      {WriteASN1Boolean(false), "010100"},
      {WriteASN1Sequence(List), "30050201050500"},
      {WriteASN1Set(List), "31050201050500"},
      {WriteASN1ListTag(0xA0, List), "a0050201050500"},
      {WriteASN1Primitive(0x04, HexToBytes("ff")), "0401ff"},
      {WriteASN1PrintableString(u"Hi"), "13024869"},
      {WriteASN1IA5String(platform::BytesOf("a@b")), "1603614062"},
      {WriteASN1VisibleString(u"x"), "1a0178"},
      {WriteASN1UTF8String(u"\u00e9"), "0c02c3a9"},
      {WriteASN1UTF8String(platform::BytesOf("ok")), "0c026f6b"},
      {WriteASN1GeneralizedTime(platform::EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)), "180f32303234303330353037303830395a"},
      {WriteASN1GeneralizedTime(platform::EncodeDateTime(987, 12, 31, 23, 59, 59, 0)),
       "180f30393837313233313233353935395a"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(BytesToHex(Case.Produced), Case.Expected);
}

TEST(ASN1Writers, WideTextKeepsLowBytes) {
  // The wide-text primitive keeps the low byte of each character: U+0142 becomes 0x42.
  EXPECT_EQ(BytesToHex(WriteASN1Primitive(0x13, u"A\u0142")), "13024142");
}

// 70000 is 011170 hex and takes three length octets, so the header is 5 bytes. Two such elements
// make 140010 bytes, 0222ea hex, again with a 5-byte header.
TEST(ASN1Writers, LengthsOf64KiBAndMore) {
  const ByteArray Big(70000, 0x5A);
  const ByteArray Encoded = WriteASN1OctetString(Big);
  ASSERT_EQ(Encoded.size(), 70000u + 5);
  EXPECT_EQ(BytesToHex({Encoded.data(), 5}), "0483011170");
  platform::TBufferTypeList List;
  List.Add(Encoded);
  List.Add(Encoded);
  const ByteArray Sequence = WriteASN1Sequence(List);
  EXPECT_EQ(BytesToHex({Sequence.data(), 5}), "30830222ea");
  EXPECT_EQ(Sequence.size(), 2 * Encoded.size() + 5);
}

}  // namespace
}  // namespace corvane::crypto
