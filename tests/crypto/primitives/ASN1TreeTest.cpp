// The ASN.1 tree: loading, saving, round trips of real key encodings and hostile input.
#include "crypto/primitives/ASN1Tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ASN1TestData.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;
using platform::HexToBytes;
using platform::TMemoryStream;

// Reads the file byte for byte; istreambuf_iterator does not skip white space as a formatted read
// would. A missing file records a failure and yields an empty array, which the callers' later
// checks then reject.
ByteArray ReadFixture(const std::string& Name) {
  std::ifstream File(std::string(CORVANE_TEST_DATA_DIR) + "/" + Name, std::ios::binary);
  EXPECT_TRUE(File) << Name;
  return ByteArray(std::istreambuf_iterator<char>(File), {});
}

// Saves in two steps. The first call passes no buffer and must return false while setting Size to
// the space needed; the second writes and sets Size to the bytes used. The spare byte keeps the
// buffer from being empty when Size is 0, and the resize removes it.
ByteArray Save(const TASN1CustomTag& Tag) {
  int32_t Size = 0;
  EXPECT_FALSE(Tag.SaveToBuffer(nullptr, Size));
  ByteArray Out(static_cast<size_t>(Size) + 1);
  EXPECT_TRUE(Tag.SaveToBuffer(Out.data(), Size));
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

// The second way of writing a tag, used to check that stream and buffer output agree.
ByteArray SaveToStream(const TASN1CustomTag& Tag) {
  TMemoryStream Stream;
  Tag.SaveToStream(Stream);
  return Stream.Bytes();
}

// Casting to a reference throws std::bad_cast when the element is of the other kind, so a wrong
// tree shape ends the test instead of being misread. Tag must not be null, so tests check Count
// first where it matters.
TASN1SimpleTag& Simple(TASN1CustomTag* Tag) { return dynamic_cast<TASN1SimpleTag&>(*Tag); }
TASN1ConstrainedTag& Constructed(TASN1CustomTag* Tag) { return dynamic_cast<TASN1ConstrainedTag&>(*Tag); }

std::string ContentHex(TASN1CustomTag* Tag) { return BytesToHex(Simple(Tag).Content()); }

TEST(ASN1Tree, LoadsSequenceWithOffsetsAndDepths) {
  TASN1ConstrainedTag Root;
  ASSERT_TRUE(Root.LoadFromBuffer(HexToBytes("30060201050201ff")));
  // Root is a container for the loaded elements and not an element itself: the outer SEQUENCE is
  // its field 0, at depth 1.
  ASSERT_EQ(Root.Count(), 1);
  auto& Sequence = Constructed(Root.GetField(0));
  EXPECT_TRUE(Sequence.CheckType(0x30, true));
  EXPECT_FALSE(Sequence.CheckType(0x30, false));
  EXPECT_EQ(Sequence.TagOffset(), 0);
  // Header and contents together: 2 + 6 = 8.
  EXPECT_EQ(Sequence.TagSize(), 8);
  EXPECT_EQ(Sequence.TagHeaderSize(), 2);
  EXPECT_EQ(Sequence.TagContentSize(), 6);
  EXPECT_EQ(Sequence.Depth(), 1);
  ASSERT_EQ(Sequence.Count(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    EXPECT_EQ(Sequence.GetField(I)->TagId(), 2);
    // Offsets count from the start of the input, not of the parent: the first child follows the
    // 2-byte header, and the second starts at 2 + 3 = 5.
    EXPECT_EQ(Sequence.GetField(I)->TagOffset(), 2 + 3 * I);
    EXPECT_EQ(Sequence.GetField(I)->TagSize(), 3);
    EXPECT_EQ(Sequence.GetField(I)->Depth(), 2);
  }
  EXPECT_EQ(ContentHex(Sequence.GetField(0)), "05");
  EXPECT_EQ(ContentHex(Sequence.GetField(1)), "ff");
  // An index outside the range gives null on either side and does not throw.
  EXPECT_EQ(Sequence.GetField(2), nullptr);
  EXPECT_EQ(Sequence.GetField(-1), nullptr);

  ASSERT_TRUE(Root.LoadFromBuffer(HexToBytes("30060201050201ff")));
  EXPECT_EQ(Root.Count(), 2);  // loading appends
  // Two fields have indexes 0 and 1, so 2 is refused and the tree stays as it was.
  EXPECT_FALSE(Root.RemoveField(2));
  EXPECT_TRUE(Root.RemoveField(1));
  EXPECT_EQ(Root.Count(), 1);
  Root.Clear();
  EXPECT_EQ(Root.Count(), 0);
}

TEST(ASN1Tree, PrimitiveContents) {
  TASN1ConstrainedTag Root;
  // Four elements in a row without an enclosing sequence; each becomes a field of Root.
  ASSERT_TRUE(Root.LoadFromBuffer(HexToBytes("0200" "03020780" "0500" "9e0101")));
  ASSERT_EQ(Root.Count(), 4);
  EXPECT_EQ(ContentHex(Root.GetField(0)), "00");  // an empty INTEGER reads as 0
  EXPECT_EQ(ContentHex(Root.GetField(1)), "0780");  // the unused-bits octet stays in the contents
  // The empty INTEGER takes up two bytes, 0200, although its contents read as 00. Offsets and
  // sizes follow the encoding, so the BIT STRING starts at 2 and measures 2 + 2 = 4.
  EXPECT_EQ(Root.GetField(1)->TagOffset(), 2);
  EXPECT_EQ(Root.GetField(1)->TagSize(), 4);
  EXPECT_EQ(ContentHex(Root.GetField(2)), "");
  EXPECT_EQ(Root.GetField(3)->TagId(), 0x9E);  // context-specific [30]: the highest low tag number
}

TEST(ASN1Tree, IndefiniteLengthRoundTrip) {
  TASN1ConstrainedTag Root;
  ASSERT_TRUE(Root.LoadFromBuffer(HexToBytes("0500" "3080020101" "0000")));
  ASSERT_EQ(Root.Count(), 2);
  auto& Sequence = Constructed(Root.GetField(1));
  // The flag remembers the length form that was read, and saving uses it to reproduce the input.
  EXPECT_TRUE(Sequence.UndefSize());
  ASSERT_EQ(Sequence.Count(), 1);
  EXPECT_EQ(Sequence.TagOffset(), 2);
  // 2 bytes for the NULL plus 2 for the header 3080.
  EXPECT_EQ(Sequence.GetField(0)->TagOffset(), 4);
  EXPECT_EQ(Sequence.GetField(0)->Depth(), 2);
  EXPECT_EQ(BytesToHex(Save(Sequence)), "3080020101" "0000");
  EXPECT_EQ(BytesToHex(SaveToStream(Sequence)), "3080020101" "0000");
  // Changing the flag is enough to change the output: the length is now computed from the children
  // (03), and the closing 0000 disappears.
  Sequence.SetUndefSize(false);
  EXPECT_EQ(BytesToHex(Save(Sequence)), "3003020101");
}

TEST(ASN1Tree, SingleLoadsStopAfterTheFirstElement) {
  const ByteArray Two = HexToBytes("3003020101" "020102");
  TASN1ConstrainedTag Root;
  // Returns the bytes consumed, so a caller can go on from there: 5 is the whole sequence without
  // the INTEGER behind it.
  EXPECT_EQ(Root.LoadFromBufferSingle(Two.data(), static_cast<int32_t>(Two.size())), 5);
  EXPECT_EQ(Root.Count(), 1);
  EXPECT_EQ(Constructed(Root.GetField(0)).Count(), 1);
  const ByteArray Primitive = HexToBytes("020101" "020102");
  EXPECT_EQ(Root.LoadFromBufferSingle(Primitive.data(), static_cast<int32_t>(Primitive.size())), 3);
  const ByteArray Indefinite = HexToBytes("30800201010000" "0500");
  // The count includes the end-of-contents octets: 2 + 3 + 2 = 7.
  EXPECT_EQ(Root.LoadFromBufferSingle(Indefinite.data(), static_cast<int32_t>(Indefinite.size())), 7);
  // Each single load added one element to the same Root.
  EXPECT_EQ(Root.Count(), 3);
  // The contents octet is absent; failure is -1, which no consumed length can be.
  EXPECT_EQ(Root.LoadFromBufferSingle(HexToBytes("0201").data(), 2), -1);

  TMemoryStream Stream;
  Stream.WriteBytes(Two);
  // Writing left the position at the end, so it is set back before the load.
  Stream.SetPosition(0);
  TASN1ConstrainedTag FromStream;
  EXPECT_TRUE(FromStream.LoadFromStreamSingle(Stream, 0));
  EXPECT_EQ(FromStream.Count(), 1);
  // The stream stops right behind the first element, so the next load can start with the second.
  EXPECT_EQ(Stream.Position(), 5);
}

TEST(ASN1Tree, SavingSizesAndHeaders) {
  TASN1ConstrainedTag Root;
  // AddField returns the index of the new field; its argument chooses constructed (true) or
  // primitive (false).
  auto& Tag = Simple(Root.GetField(Root.AddField(false)));
  Tag.SetTagId(0x04);
  Tag.SetContent(ByteArray(200, 0x11));
  // One tag octet, two length octets (81 c8) and 200 content bytes.
  EXPECT_EQ(Tag.GetEncodedSize(), 203);
  // One byte short on purpose: the save must fail, yet report the 203 bytes it needs.
  ByteArray Buffer(202);
  int32_t Size = 202;
  EXPECT_FALSE(Tag.SaveToBuffer(Buffer.data(), Size));
  EXPECT_EQ(Size, 203);

  auto& Sequence = Constructed(Root.GetField(Root.AddField(true)));
  Sequence.SetTagId(0x30);
  // The helpers set the tag number along with the contents, so a fresh field needs no SetTagId.
  ASN1WriteInteger(Simple(Sequence.GetField(Sequence.AddField(false))), 7);
  ASN1WriteBoolean(Simple(Sequence.GetField(Sequence.AddField(false))), true);
  EXPECT_EQ(BytesToHex(Save(Sequence)), "30060201070101ff");
  EXPECT_EQ(Sequence.GetEncodedSize(), 8);
  // Without the header, the size and the output cover just the children, 8 - 2 = 6 bytes.
  Sequence.SetWriteHeader(false);
  EXPECT_EQ(BytesToHex(Save(Sequence)), "0201070101ff");
  EXPECT_EQ(Sequence.GetEncodedSize(), 6);
  // Encodes the length it is given, not the sequence's own: 300 is 012c hex and takes two length
  // octets.
  EXPECT_EQ(BytesToHex(Sequence.EncodeHeader(300)), "3082012c");
  EXPECT_EQ(BytesToHex(ASN1TagHeaderBytes(0x04, 200)), "0481c8");
}

TEST(ASN1Tree, LengthsOf64KiBAndMoreRoundTrip) {
  TASN1ConstrainedTag Root;
  auto& Sequence = Constructed(Root.GetField(Root.AddField(true)));
  Sequence.SetTagId(0x30);
  auto& Octets = Simple(Sequence.GetField(Sequence.AddField(false)));
  Octets.SetTagId(0x04);
  ByteArray Big(70000);
  // Multiples of 7 kept to 8 bits run through all 256 values before repeating, so a shifted or
  // misplaced piece would show up in the comparison.
  for (size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<uint8_t>(I * 7);
  Octets.SetContent(Big);
  const ByteArray Encoded = Save(Sequence);
  // The inner element is 70000 + 5 bytes, 011175 hex, so both levels need three length octets. The
  // tenth byte is the last length octet of the OCTET STRING.
  EXPECT_EQ(BytesToHex({Encoded.data(), 10}), "308301117504830111" "70");
  // The tree and the plain writer functions build the same encoding by separate routes.
  EXPECT_EQ(Encoded, WriteASN1Primitive(0x30, WriteASN1OctetString(Big)));
  EXPECT_EQ(SaveToStream(Sequence), Encoded);

  TASN1ConstrainedTag Loaded;
  ASSERT_TRUE(Loaded.LoadFromBuffer(Encoded));
  EXPECT_EQ(Simple(Constructed(Loaded.GetField(0)).GetField(0)).Content(), Big);
  EXPECT_EQ(Save(*Loaded.GetField(0)), Encoded);
}

TEST(ASN1Tree, SaveContentToBuffer) {
  TASN1ConstrainedTag Root;
  ASSERT_TRUE(Root.LoadFromBuffer(HexToBytes("0401aa" "0402bbcc")));
  uint8_t Buffer[8];
  int32_t Size = 0;
  EXPECT_FALSE(Root.SaveContentToBuffer(nullptr, Size));
  // Contents of the children without their headers: aa and bbcc, 1 + 2 bytes.
  EXPECT_EQ(Size, 3);
  EXPECT_TRUE(Root.SaveContentToBuffer(Buffer, Size));
  EXPECT_EQ(BytesToHex({Buffer, 3}), "aabbcc");
  // A constructed child makes the call fail. Size then stays at 5, unlike the too-small case
  // above, where it is set to the length needed.
  Root.AddField(true);
  Size = 5;
  EXPECT_FALSE(Root.SaveContentToBuffer(Buffer, Size));
  EXPECT_EQ(Size, 5);
}

TEST(ASN1Tree, IntegerAndBooleanHelpers) {
  TASN1SimpleTag Tag;
  const struct {
    const char* Content;
    int32_t Value;
  } Reads[] = {{"00ffffffff", -1}, {"0100", 256}, {"", 0}, {"7f", 127}, {"0102030405", 0x02030405}};
  // Reading keeps the low 32 bits: 0102030405 loses its first byte, 00ffffffff comes out as -1,
  // and empty contents count as 0.
  for (const auto& Case : Reads) {
    Tag.SetContent(HexToBytes(Case.Content));
    EXPECT_EQ(ASN1ReadInteger(Tag), Case.Value) << Case.Content;
  }
  const struct {
    int32_t Value;
    const char* Content;
  } Writes[] = {{0, "00"}, {128, "0080"}, {-1, "00ffffffff"}, {0x7FFFFFFF, "7fffffff"}, {256, "0100"}};
  // Writing treats the value as unsigned 32-bit, so -1 becomes ff ff ff ff with a leading 00. 128
  // also gets a 00, because its top bit would otherwise make it negative.
  for (const auto& Case : Writes) {
    ASN1WriteInteger(Tag, Case.Value);
    EXPECT_EQ(Tag.TagId(), 2);
    EXPECT_EQ(BytesToHex(Tag.Content()), Case.Content) << Case.Value;
  }
  const ByteArray Raw = HexToBytes("0080ff");
  SetASN1IntegerTag(Tag, Raw.data(), 3);
  EXPECT_EQ(BytesToHex(Tag.Content()), "0080ff");  // leading zeros are kept
  // Starts at 80, whose top bit is set, so a 00 is put in front and the contents equal those of
  // the previous call.
  SetASN1IntegerTag(Tag, Raw.data() + 1, 2);
  EXPECT_EQ(BytesToHex(Tag.Content()), "0080ff");

  // Contents of 01 read as false, while the ff that ASN1WriteBoolean stores reads as true.
  Tag.SetContent(HexToBytes("01"));
  EXPECT_FALSE(ASN1ReadBoolean(Tag));
  ASN1WriteBoolean(Tag, true);
  EXPECT_TRUE(ASN1ReadBoolean(Tag));
  EXPECT_EQ(Tag.TagId(), 1);
  // A constructed tag has no integer contents and reads as 0.
  EXPECT_EQ(ASN1ReadInteger(TASN1ConstrainedTag{}), 0);
}

TEST(ASN1Tree, SimpleValueAndUnwrap) {
  int32_t TagId = -1;
  // A constructed element is not a simple value: the result is empty and TagId changes from its
  // start value of -1 to 0.
  EXPECT_EQ(BytesToHex(ASN1ReadSimpleValue(HexToBytes("3000"), TagId)), "");
  EXPECT_EQ(TagId, 0);
  EXPECT_EQ(BytesToHex(ASN1ReadSimpleValue(HexToBytes("040201ff"), TagId)), "01ff");
  EXPECT_EQ(TagId, 4);
  // Two elements in the input are refused, although the first alone would be readable.
  EXPECT_EQ(BytesToHex(ASN1ReadSimpleValue(HexToBytes("04020102" "0500"), TagId)), "");
  // Drops the outer header and returns what it enclosed, still encoded; TagId receives the outer
  // tag.
  EXPECT_EQ(BytesToHex(ASN1UnwrapContent(HexToBytes("3006020101020102"), TagId)), "020101020102");
  EXPECT_EQ(TagId, 0x30);
  EXPECT_EQ(BytesToHex(ASN1UnwrapContent(HexToBytes("0500"), TagId)), "");
  // Distinguishes empty contents from a failed load, which leaves TagId at 0.
  EXPECT_EQ(TagId, 5);
  EXPECT_EQ(BytesToHex(ASN1UnwrapContent(HexToBytes("0203"), TagId)), "0203");  // not loadable: unchanged
  EXPECT_EQ(TagId, 0);
}

TEST(ASN1Tree, DepthLimitAndDepthOfNestedLoads) {
  TASN1ConstrainedTag Root;
  // Exactly at the limit, so it must load; the shared malformed table covers 257 levels.
  ASSERT_TRUE(Root.LoadFromBuffer(malformed::NestedDefinite(TASN1ConstrainedTag::MaxTreeDepth)));
  const TASN1CustomTag* Tag = Root.GetField(0);
  // Follows field 0 down through the levels. It stops one short of the limit, so the check after
  // the loop covers the innermost tag, which has no child to move to.
  for (int32_t Depth = 1; Depth < TASN1ConstrainedTag::MaxTreeDepth; ++Depth) {
    EXPECT_EQ(Tag->Depth(), Depth);
    Tag = dynamic_cast<const TASN1ConstrainedTag&>(*Tag).GetField(0);
  }
  EXPECT_EQ(Tag->Depth(), TASN1ConstrainedTag::MaxTreeDepth);
  EXPECT_EQ(Save(*Root.GetField(0)), malformed::NestedDefinite(TASN1ConstrainedTag::MaxTreeDepth));

  // The same depth with indefinite lengths, where each level is closed by its own 0000 instead of
  // a counted length.
  const ByteArray Indefinite = malformed::Join({malformed::Repeat("3080", TASN1ConstrainedTag::MaxTreeDepth),
                                                malformed::Repeat("0000", TASN1ConstrainedTag::MaxTreeDepth)});
  TASN1ConstrainedTag Open;
  ASSERT_TRUE(Open.LoadFromBuffer(Indefinite));
  EXPECT_EQ(Save(*Open.GetField(0)), Indefinite);
}

TEST(ASN1Tree, RefusesOversizedBuffers) {
  // One byte over the limit. 05 repeated is not valid ASN.1 either, so the refusal alone does not
  // show which check caught it.
  const ByteArray Huge(static_cast<size_t>(TASN1ConstrainedTag::MaxBufferSize) + 1, 0x05);
  TASN1ConstrainedTag Root;
  EXPECT_FALSE(Root.LoadFromBuffer(Huge));
  EXPECT_EQ(Root.LoadFromBufferSingle(Huge.data(), static_cast<int32_t>(Huge.size())), -1);
  // A negative size must be refused before it is used as a length.
  EXPECT_FALSE(Root.LoadFromBuffer(Huge.data(), -1));
  EXPECT_EQ(Root.Count(), 0);
}

// Real keys made by the openssl command line: every element survives a load and a save.
class ASN1TreeFixture : public testing::TestWithParam<const char*> {};

TEST_P(ASN1TreeFixture, RoundTripsByteForByte) {
  const ByteArray Der = ReadFixture(GetParam());
  // Stops the test when the fixture is absent or cut short, since an empty array would make the
  // checks below meaningless.
  ASSERT_GT(Der.size(), 200u);
  TASN1ConstrainedTag Root;
  ASSERT_TRUE(Root.LoadFromBuffer(Der));
  ASSERT_EQ(Root.Count(), 1);
  EXPECT_EQ(Save(*Root.GetField(0)), Der);
  EXPECT_EQ(SaveToStream(*Root.GetField(0)), Der);
  // The top element spans the whole file, so no bytes are left over behind it.
  EXPECT_EQ(Root.GetField(0)->TagSize(), static_cast<int64_t>(Der.size()));

  // From a stream, with long contents left in the stream instead of copied.
  TMemoryStream Stream;
  Stream.WriteBytes(Der);
  Stream.SetPosition(0);
  TASN1ConstrainedTag FromStream;
  // Contents above 64 bytes may stay in Stream, and both saves below then read them from there.
  // Stream must therefore outlive FromStream, which its earlier declaration ensures.
  FromStream.SetMaxSimpleTagLength(64);
  ASSERT_TRUE(FromStream.LoadFromStream(Stream, 0));
  ASSERT_EQ(FromStream.Count(), 1);
  TMemoryStream Out;
  FromStream.GetField(0)->SaveToStream(Out);
  EXPECT_EQ(Out.Bytes(), Der);
  EXPECT_EQ(Save(*FromStream.GetField(0)), Der);
}

// No name function is given, so GoogleTest numbers the cases; file names contain hyphens and dots,
// which test names do not allow.
INSTANTIATE_TEST_SUITE_P(OpenSSL, ASN1TreeFixture,
                         testing::Values("rsa2048-pkcs1.der", "rsa2048-pkcs8.der", "rsa2048-spki.der"));

// The fields the key decoders read, checked against the openssl asn1parse layout.
TEST(ASN1TreeKeys, RSAKeyEncodingsAgree) {
  TASN1ConstrainedTag Private;
  ASSERT_TRUE(Private.LoadFromBuffer(ReadFixture("rsa2048-pkcs1.der")));
  auto& Key = Constructed(Private.GetField(0));
  // A two-prime RSAPrivateKey: version, modulus, two exponents, two primes and three CRT values,
  // all INTEGERs.
  ASSERT_EQ(Key.Count(), 9);
  for (int32_t I = 0; I < 9; ++I) EXPECT_TRUE(Key.GetField(I)->CheckType(0x02, false)) << I;
  EXPECT_EQ(ASN1ReadInteger(*Key.GetField(0)), 0);
  EXPECT_EQ(ASN1ReadInteger(*Key.GetField(2)), 65537);
  // The outer header takes 4 bytes (30 82 and two length octets) and the version 3 (020100), so
  // the modulus starts at 7.
  EXPECT_EQ(Key.GetField(1)->TagOffset(), 7);
  // 4 header bytes plus 257 of contents, which puts the next field at 7 + 261 = 268.
  EXPECT_EQ(Key.GetField(1)->TagSize(), 261);
  EXPECT_EQ(Key.GetField(2)->TagOffset(), 268);
  const ByteArray Modulus = Simple(Key.GetField(1)).Content();
  // 256 bytes of modulus plus a leading 00, needed because a 2048-bit modulus has its top bit set
  // and would otherwise read as negative.
  ASSERT_EQ(Modulus.size(), 257u);
  EXPECT_EQ(Modulus[0], 0);

  // PKCS#8 wraps the same PKCS#1 encoding in an OCTET STRING.
  TASN1ConstrainedTag Wrapped;
  ASSERT_TRUE(Wrapped.LoadFromBuffer(ReadFixture("rsa2048-pkcs8.der")));
  auto& Info = Constructed(Wrapped.GetField(0));
  // Version, algorithm identifier and the wrapped key.
  ASSERT_EQ(Info.Count(), 3);
  EXPECT_TRUE(Info.GetField(1)->CheckType(0x30, true));
  // The contents of the rsaEncryption object identifier, 1.2.840.113549.1.1.1.
  EXPECT_EQ(BytesToHex(Simple(Constructed(Info.GetField(1)).GetField(0)).Content()), "2a864886f70d010101");
  EXPECT_EQ(Simple(Info.GetField(2)).Content(), ReadFixture("rsa2048-pkcs1.der"));

  // The public key's BIT STRING holds RSAPublicKey with the same modulus.
  TASN1ConstrainedTag Public;
  ASSERT_TRUE(Public.LoadFromBuffer(ReadFixture("rsa2048-spki.der")));
  auto& Spki = Constructed(Public.GetField(0));
  ASSERT_EQ(Spki.Count(), 2);
  // 4 bytes of outer header plus the 15-byte algorithm identifier: 2 for its header, 11 for the
  // OID and 2 for NULL.
  EXPECT_EQ(Spki.GetField(1)->TagOffset(), 19);
  const ByteArray Bits = Simple(Spki.GetField(1)).Content();
  // Guards the first-byte access and the subspan below, both of which need at least one byte.
  ASSERT_FALSE(Bits.empty());
  EXPECT_EQ(Bits[0], 0);
  TASN1ConstrainedTag RSAPublicKey;
  // Steps over the unused-bits octet, which the tree keeps in the contents; what follows is DER
  // again.
  ASSERT_TRUE(RSAPublicKey.LoadFromBuffer(std::span<const uint8_t>(Bits).subspan(1)));
  auto& PublicKey = Constructed(RSAPublicKey.GetField(0));
  ASSERT_EQ(PublicKey.Count(), 2);
  EXPECT_EQ(Simple(PublicKey.GetField(0)).Content(), Modulus);
  EXPECT_EQ(ASN1ReadInteger(*PublicKey.GetField(1)), 65537);
}

// Every malformed input fails every kind of load, without a crash.
class ASN1TreeMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(ASN1TreeMalformed, LoadFails) {
  const ByteArray& Input = GetParam().Input;
  // Each kind of load gets its own tree, because loading appends and a failed load may leave
  // elements behind.
  TASN1ConstrainedTag Root;
  EXPECT_FALSE(Root.LoadFromBuffer(Input));
  TASN1ConstrainedTag Single;
  EXPECT_EQ(Single.LoadFromBufferSingle(Input.data(), static_cast<int32_t>(Input.size())), -1);
  TMemoryStream Stream;
  Stream.WriteBytes(Input);
  Stream.SetPosition(0);
  TASN1ConstrainedTag FromStream;
  EXPECT_FALSE(FromStream.LoadFromStream(Stream, 0));
  // Whatever was added before the failure is still a consistent tree.
  int32_t Size = 0;
  // The return value does not matter here: walking the partial tree to compute its size must
  // simply not crash.
  Root.SaveToBuffer(nullptr, Size);
  FromStream.SaveToBuffer(nullptr, Size);
}

INSTANTIATE_TEST_SUITE_P(Table, ASN1TreeMalformed, testing::ValuesIn(MalformedCases()),
                         [](const auto& Info) { return Info.param.Name; });

}  // namespace
}  // namespace corvane::crypto
