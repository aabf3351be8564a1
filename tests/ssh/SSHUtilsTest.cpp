// SSH wire types: encodings, the read cursor, the field size limit and truncated input.
#include "ssh/SSHUtils.h"

#include <gtest/gtest.h>

#include "platform/Bytes.h"

namespace corvane::ssh {
namespace {

using platform::HexToBytes;

ByteArray Hex(const char* Text) { return HexToBytes(Text); }

TEST(SSHUtils, FixedSizeEncodings) {
  EXPECT_EQ(EncodeSSHUInt32(258), Hex("00000102"));
  // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
  EXPECT_EQ(EncodeSSHUInt16(0x12345), Hex("2345"));
  EXPECT_EQ(EncodeSSHUInt64(1), Hex("0000000000000001"));
  EXPECT_EQ(EncodeSSHBoolean(true), Hex("01"));
  EXPECT_EQ(EncodeSSHBoolean(false), Hex("00"));
}

TEST(SSHUtils, StringAndMPIntEncodings) {
  struct Case {
    const char* Input;
    bool Number;
    const char* String;  // EncodeSSHString(Input, Number)
    const char* MPInt;   // EncodeSSHMPInt(Input)
  };
  // With Number set, EncodeSSHString puts a zero byte before a value whose top bit is set, so that
  // it does not read as negative, but it keeps leading zeros already there. EncodeSSHMPInt strips
  // leading zeros first and then applies the same rule: 000012 becomes 12 with length 1, 0080 is
  // stripped to 80 and gets its zero back, and 0000 ends up empty with length 0.
  const Case Cases[] = {
      {"616263", false, "00000003616263", "00000003616263"},
      {"7f", true, "000000017f", "000000017f"},
      {"80", true, "000000020080", "000000020080"},
      {"ff01", true, "0000000300ff01", "0000000300ff01"},
      {"80", false, "0000000180", "000000020080"},
      {"", true, "00000000", "00000000"},
      {"000012", true, "00000003000012", "0000000112"},
      {"0080", false, "000000020080", "000000020080"},
      {"0000", false, "000000020000", "00000000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Input);
    EXPECT_EQ(EncodeSSHString(Hex(C.Input), C.Number), Hex(C.String));
    EXPECT_EQ(EncodeSSHMPInt(Hex(C.Input)), Hex(C.MPInt));
  }
}

TEST(SSHUtils, DecodesWithinTheRemainingBytes) {
  const ByteArray Data = Hex("0102030405060708ff");
  EXPECT_EQ(DecodeSSHUInt32(Data.data(), 4), 0x01020304u);
  EXPECT_EQ(DecodeSSHUInt16(Data.data(), 2), 0x0102u);
  EXPECT_EQ(DecodeSSHUInt64(Data.data(), 8), 0x0102030405060708u);
  // The byte is ff, so any nonzero value tested here need not be 1 to count as true.
  EXPECT_TRUE(DecodeSSHBoolean(Data.data() + 8, 1));
  // With nothing left, a boolean reads as false, while the integer decoders throw when bytes are
  // short.
  EXPECT_FALSE(DecodeSSHBoolean(Data.data(), 0));
  EXPECT_FALSE(DecodeSSHBoolean(Data.data(), -3));
  EXPECT_THROW(DecodeSSHUInt32(Data.data(), 3), ESSHError);
  EXPECT_THROW(DecodeSSHUInt16(Data.data(), 1), ESSHError);
  EXPECT_THROW(DecodeSSHUInt64(Data.data(), 7), ESSHError);
  EXPECT_THROW(DecodeSSHUInt32(Data.data(), -1), ESSHError);
}

TEST(SSHUtils, StringDecodingHonoursTheSizeLimit) {
  // 0x8000 is 32768, the largest length accepted. The limit applies to the body alone, so the
  // buffer is four bytes longer.
  ByteArray Max = Hex("00008000");
  Max.resize(4 + 32768, 0x41);
  EXPECT_EQ(DecodeSSHString(Max.data(), static_cast<int32_t>(Max.size())).size(), 32768u);

  // One byte over the limit, with the full body present, so truncation cannot be what raises the
  // error.
  ByteArray Over = Hex("00008001");
  Over.resize(4 + 32769, 0x41);
  try {
    DecodeSSHString(Over.data(), static_cast<int32_t>(Over.size()));
    FAIL() << "a 32769-byte string decoded";
  } catch (const ESSHError& E) {
    EXPECT_EQ(E.Message(), "Invalid size");
  }

  const struct {
    const char* Bytes;
    int32_t Remaining;
    bool Ok;
  } Cases[] = {
      {"ffffffff00", 5, false},     // huge length
      {"0000000561", 5, false},     // truncated body
      {"00000000", 4, true},        // empty string
      {"000000", 3, false},         // truncated length field
      {"0000000161", 4, false},     // the caller's count ends before the body
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    const ByteArray Data = Hex(C.Bytes);
    if (C.Ok)
      EXPECT_TRUE(DecodeSSHString(Data.data(), C.Remaining).empty());
    else
      EXPECT_THROW(DecodeSSHString(Data.data(), C.Remaining), ESSHError);
  }
}

TEST(SSHUtils, StringBytesWidenEachByte) {
  const ByteArray Data = Hex("00000002fc41");
  // Each byte becomes one code point: fc is U+00FC, which takes two bytes in UTF-8. The literal is
  // split because the A would otherwise be read as part of the hex escape.
  EXPECT_EQ(DecodeSSHStringBytes(Data.data(), 6), "\xC3\xBC" "A");
}

TEST(SSHUtils, MPIntDecoding) {
  // Header is the offset at which the returned value starts: 4 after the length field, 5 when a
  // leading zero byte was dropped as well. For 000000020081 the length is 2, the body is 00 81,
  // and 81 starts at offset 5. In 0000000000 the fifth byte only satisfies the minimum size; the
  // value is empty.
  const struct {
    const char* Bytes;
    int32_t Remaining;
    const char* Value;  // nullptr: "Invalid size"
    int32_t Header;
  } Cases[] = {
      {"00000000", 4, nullptr, 0},     // five bytes are required even for zero
      {"0000000000", 5, "", 4},
      {"000000020081", 6, "81", 5},
      {"000000020000", 6, "00", 5},     // only one zero byte is dropped
      {"0000000181", 5, "81", 4},       // no sign: an unsigned magnitude
      {"0000000301", 5, nullptr, 0},
      {"0000800100", 5, nullptr, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    const ByteArray Data = Hex(C.Bytes);
    // -1 is no valid offset, so a decoder that leaves Header unset fails the comparison below.
    int32_t Header = -1;
    if (C.Value == nullptr) {
      EXPECT_THROW(DecodeSSHMPInt(Data.data(), C.Remaining, Header), ESSHError);
      continue;
    }
    EXPECT_EQ(DecodeSSHMPInt(Data.data(), C.Remaining, Header), Hex(C.Value));
    EXPECT_EQ(Header, C.Header);
  }
}

TEST(SSHReader, ReadsFieldsInOrderAndStopsAtTheEnd) {
  // One literal per field, in the order they are read: byte, uint16, string, mpint, boolean,
  // uint64, and two loose bytes. The mpint body 008a comes back as 8a, without its sign byte.
  const ByteArray Data = Hex("07" "0102" "00000003616263" "00000002008a" "01" "0000000000000009" "aabb");
  TSSHReader Reader(Data);
  EXPECT_EQ(Reader.ReadByte(), 7);
  EXPECT_EQ(Reader.ReadUInt16(), 0x0102);
  EXPECT_EQ(Reader.ReadString(), Hex("616263"));
  EXPECT_EQ(Reader.ReadMPInt(), Hex("8a"));
  EXPECT_TRUE(Reader.ReadBoolean());
  EXPECT_EQ(Reader.ReadUInt64(), 9u);
  EXPECT_EQ(Reader.Remaining(), 2u);
  const auto Tail = Reader.ReadBytes(2);
  EXPECT_EQ(ByteArray(Tail.begin(), Tail.end()), Hex("aabb"));
  EXPECT_TRUE(Reader.AtEnd());
  // The end is not an error for a boolean, which reads as false, but it is for a byte.
  EXPECT_FALSE(Reader.ReadBoolean());
  EXPECT_THROW(Reader.ReadByte(), ESSHError);
}

// A field that does not fit raises "Invalid size" and leaves the cursor where it was.
TEST(SSHReader, HostileFieldsConsumeNothing) {
  const struct {
    const char* Bytes;
    const char* Field;
  } Cases[] = {
      {"", "byte"},           {"01", "uint16"},         {"010203", "uint32"},
      {"01020304050607", "uint64"},
      {"00000005616263", "string"},     // length past the end
      {"ffffffff61", "string"},         // length that would wrap a 32-bit offset
      {"00008001", "string"},           // over the field size limit
      {"00000000", "mpint"},            // five bytes are required even for zero
      {"0102", "bytes 3"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Field) + " over " + C.Bytes);
    const ByteArray Data = Hex(C.Bytes);
    TSSHReader Reader(Data);
    const std::string Field = C.Field;
    try {
      // Exactly one of these matches the case's Field. A name that matched none would fall through
      // to FAIL, so a typo in the table cannot pass unnoticed.
      if (Field == "byte") Reader.ReadByte();
      if (Field == "uint16") Reader.ReadUInt16();
      if (Field == "uint32") Reader.ReadUInt32();
      if (Field == "uint64") Reader.ReadUInt64();
      if (Field == "string") Reader.ReadString();
      if (Field == "mpint") Reader.ReadMPInt();
      if (Field == "bytes 3") Reader.ReadBytes(3);
      FAIL() << "the field was read";
    } catch (const ESSHError& E) {
      EXPECT_EQ(E.Message(), "Invalid size");
    }
    // This matters most for strings: in 00000005616263 the length field itself is readable, yet
    // all seven bytes must still remain after the error.
    EXPECT_EQ(Reader.Remaining(), Data.size());
  }
  // A negative count makes an empty reader even though the pointer has a byte behind it. The
  // temporary array lives until the end of the statement, so the pointer is valid throughout.
  EXPECT_TRUE(TSSHReader(Hex("01").data(), -5).AtEnd());
}

}  // namespace
}  // namespace corvane::ssh
