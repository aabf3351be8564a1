// The character-set converter: conversions both ways, replacement of what cannot be
// converted, truncated and stateful input, and unknown names.
#include "platform/CharsetConverter.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace corvane::platform {
namespace {

TEST(CharsetConverter, ConvertsBothWays) {
  TPlConverter ToCP437("UTF-8", "CP437"), FromCP437("CP437", "UTF-8");
  const ByteArray Text = BytesOf("\xC3\xA4\xC3\xB6 \xE2\x95\x94");  // "äö ╔"
  const ByteArray Native = {0x84, 0x94, ' ', 0xC9};
  EXPECT_EQ(ToCP437.Convert(Text), Native);
  EXPECT_EQ(FromCP437.Convert(Native), Text);
  EXPECT_TRUE(ToCP437.Convert({}).empty());
  EXPECT_EQ(ToCP437.SourceCharset(), "UTF-8");
  EXPECT_EQ(ToCP437.DestinationCharset(), "CP437");
}

// What cannot be converted becomes one replacement per character, and conversion goes on.
TEST(CharsetConverter, ReplacesWhatItCannotConvert) {
  const struct {
    const char* From;
    const char* To;
    ByteArray In;
    ByteArray Out;
  } Cases[] = {
      // a character CP437 lacks (the euro sign, three UTF-8 bytes): one '?'
      {"UTF-8", "CP437", BytesOf("a\xE2\x82\xAC" "b"), BytesOf("a?b")},
      // malformed UTF-8: a lone continuation byte, a lead byte cut short by a letter
      {"UTF-8", "ISO-8859-1", BytesOf("\x80x\xC3y"), BytesOf("?x?y")},
      // input that ends inside a character
      {"UTF-8", "ISO-8859-1", BytesOf("ok\xE2\x82"), BytesOf("ok?")},
      // bytes that are no character of the source set become U+FFFD in UTF-8
      {"SHIFT_JIS", "UTF-8", ByteArray{'a', 0x81, 0xFF, 'b'}, BytesOf("a\xEF\xBF\xBD\xEF\xBF\xBD" "b")},
      {"UTF-8", "UTF-16LE", BytesOf("\xFFz"), ByteArray{0xFD, 0xFF, 'z', 0}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.From) + " to " + C.To);
    TPlConverter Converter(C.From, C.To);
    EXPECT_EQ(Converter.Convert(C.In), C.Out);
  }
}

// A stateful destination is returned to its initial state at the end of every conversion.
TEST(CharsetConverter, StatefulDestinations) {
  TPlConverter ToJIS("UTF-8", "ISO-2022-JP"), FromJIS("ISO-2022-JP", "UTF-8");
  const ByteArray Text = BytesOf("a\xE3\x81\x82");  // "aあ"
  const ByteArray Encoded = ToJIS.Convert(Text);
  EXPECT_EQ(Encoded, (ByteArray{'a', 0x1B, '$', 'B', 0x24, 0x22, 0x1B, '(', 'B'}));
  EXPECT_EQ(ToJIS.Convert(Text), Encoded);
  EXPECT_EQ(FromJIS.Convert(Encoded), Text);
}

TEST(CharsetConverter, UnknownCharset) {
  try {
    TPlConverter Converter("UTF-8", "NO-SUCH-CHARSET");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Unsupported character set conversion from UTF-8 to NO-SUCH-CHARSET");
  }
}

}  // namespace
}  // namespace corvane::platform
