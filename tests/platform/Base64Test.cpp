// The streaming Base64 codec against RFC 4648's test vectors, in pieces and with bad input.
#include <gtest/gtest.h>

#include <string>

#include "platform/Base64.h"

namespace corvane::platform {
namespace {

// Lengths 0 to 6 cover every remainder of a division by three, and so the endings with no, one and
// two padding signs.
const std::pair<std::string, std::string> Vectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesInPiecesLikeAtOnce) {
  for (const auto& [Plain, Text] : Vectors) {
    TBase64Encoder Encoder;
    ByteArray Out;
    for (const char C : Plain) {  // one byte at a time
      // Update gives out only complete groups and keeps the rest for later. For "foob" the third
      // byte brings "Zm9v", and Final adds "Yg==" for the one left over.
      const ByteArray Piece = Encoder.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&C), 1));
      Out.insert(Out.end(), Piece.begin(), Piece.end());
    }
    const ByteArray Tail = Encoder.Final();
    Out.insert(Out.end(), Tail.begin(), Tail.end());
    EXPECT_EQ(StringOf(Out), Text) << Plain;
  }
}

TEST(Base64, DecodesSkippingWhitespaceAndRefusesBadText) {
  for (const auto& [Plain, Text] : Vectors) {
    TBase64Decoder Decoder;
    ByteArray Out;
    // The break falls inside the group, as in " Zg\r\n==", so blanks must not disturb a group that
    // is half read.
    const std::string Spaced = " " + Text.substr(0, Text.size() / 2) + "\r\n" + Text.substr(Text.size() / 2);
    ASSERT_TRUE(Decoder.Update(BytesOf(Spaced), Out)) << Text;
    ASSERT_TRUE(Decoder.Final(Out)) << Text;
    EXPECT_EQ(StringOf(Out), Plain);
  }
  // In turn: too much padding, a single character that is less than a byte, text after padding, a
  // sign outside the alphabet, padding first, and a second text after the end.
  for (const std::string Bad : {"Zg===", "Z", "Zg=a", "Zm9v!", "=Zg", "Zg==Zg=="}) {
    TBase64Decoder Decoder;
    ByteArray Out;
    // Bad text may be refused by either call; Final is asked only if Update accepted it.
    EXPECT_FALSE(Decoder.Update(BytesOf(Bad), Out) && Decoder.Final(Out)) << Bad;
  }
  // Padding may be left out: "Zm8" holds 18 bits, enough for two bytes.
  TBase64Decoder Unpadded;
  ByteArray Out;
  EXPECT_TRUE(Unpadded.Update(BytesOf("Zm8"), Out) && Unpadded.Final(Out));
  EXPECT_EQ(StringOf(Out), "fo");
}

}  // namespace
}  // namespace corvane::platform
