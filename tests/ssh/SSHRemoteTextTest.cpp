// Texts to and from the peer's bytes: UTF-8 on and off (Windows-1252 as the ANSI code page),
// through a remote character set, and malformed bytes.
#include "ssh/SSHRemoteText.h"

#include <gtest/gtest.h>

namespace corvane::ssh {
namespace {

using platform::BytesOf;

TEST(SSHRemoteText, UTF8AndANSI) {
  const struct {
    const char* Text;  // UTF-8 in memory
    ByteArray Ansi;    // Windows-1252
  } Cases[] = {
      {"plain", BytesOf("plain")},
      {"Gr\xC3\xBC\xC3\x9F" "e", {'G', 'r', 0xFC, 0xDF, 'e'}},
      {"\xE2\x82\xAC\xE2\x80\x9C\xC5\xA0", {0x80, 0x93, 0x8A}},  // "€“Š" in 0x80..0x9F
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(StringToRemoteBytes(C.Text, true, nullptr), BytesOf(C.Text));
    EXPECT_EQ(RemoteBytesToString(BytesOf(C.Text), true, nullptr), C.Text);
    EXPECT_EQ(StringToRemoteBytes(C.Text, false, nullptr), C.Ansi);
    EXPECT_EQ(RemoteBytesToString(C.Ansi, false, nullptr), C.Text);
  }
  // Characters Windows-1252 lacks become '?'.
  EXPECT_EQ(StringToRemoteBytes("\xE3\x81\x82", false, nullptr), BytesOf("?"));
  EXPECT_TRUE(StringToRemoteBytes("", true, nullptr).empty());
  EXPECT_EQ(RemoteBytesToString({}, false, nullptr), "");
}

// Malformed UTF-8 from the peer becomes U+FFFD and is never read past, whatever its end.
TEST(SSHRemoteText, MalformedUTF8FromThePeer) {
  const struct {
    ByteArray Bytes;
    const char* Text;
  } Cases[] = {
      {{0xC3}, "\xEF\xBF\xBD"},                        // lead byte at the very end
      {{'a', 0xE2, 0x82}, "a\xEF\xBF\xBD"},            // three-byte sequence cut short
      {{0x80, 'b'}, "\xEF\xBF\xBD" "b"},               // stray continuation byte
      // sequences of the right shape for no character: one replacement each
      {{0xC0, 0xAF}, "\xEF\xBF\xBD"},            // overlong '/'
      {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD"},      // a surrogate
      {{0xF4, 0x90, 0x80, 0x80}, "\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Bytes));
    // A copy in a buffer of its own size, so that a read past it is caught.
    const auto Exact = std::make_unique<uint8_t[]>(C.Bytes.size());
    std::copy(C.Bytes.begin(), C.Bytes.end(), Exact.get());
    const std::string Text = RemoteBytesToString({Exact.get(), C.Bytes.size()}, true, nullptr);
    EXPECT_EQ(Text, C.Text);
  }
}

TEST(SSHRemoteText, RemoteCharset) {
  TSSHRemoteCharset Charset;
  EXPECT_EQ(Charset.ToLocal(), nullptr);
  Charset.SetName("KOI8-R");
  ASSERT_NE(Charset.FromLocal(), nullptr);
  const char* Text = "\xD0\x9F\xD1\x80\xD0\xB8";  // "При"
  const ByteArray Remote = {0xF0, 0xD2, 0xC9};
  // The converter wins over the UTF-8 flag.
  EXPECT_EQ(StringToRemoteBytes(Text, true, Charset.FromLocal()), Remote);
  EXPECT_EQ(RemoteBytesToString(Remote, false, Charset.ToLocal()), Text);
  EXPECT_TRUE(StringToRemoteBytes("", false, Charset.FromLocal()).empty());

  // A copy converts the same way with converters of its own; an empty name frees them.
  TSSHRemoteCharset Copy(Charset);
  EXPECT_NE(Copy.FromLocal(), Charset.FromLocal());
  EXPECT_EQ(StringToRemoteBytes(Text, false, Copy.FromLocal()), Remote);
  Charset.SetName("");
  EXPECT_EQ(Charset.ToLocal(), nullptr);
  EXPECT_EQ(Charset.FromLocal(), nullptr);
  EXPECT_EQ(Charset.Name(), "");
}

}  // namespace
}  // namespace corvane::ssh
