// URL parameter encoding and HTML reference decoding.
#include <gtest/gtest.h>

#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {
namespace {

TEST(ScriptWebText, HttpEnc) {
  const std::pair<const char*, const char*> Cases[] = {
      {" ", "%20"}, {"+", "%2B"}, {"_", "%5F"}, {"~", "%7E"}, {"AZaz09", "AZaz09"}, {"!$'()*,-.", "!$'()*,-."},
      {"a=b&c", "a%3Db%26c"}, {"\"#%/:;<>?@[\\]^`{|}", "%22%23%25%2F%3A%3B%3C%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"\t\x7F", "%09%7F"},
      // Through the ANSI code page: é is one byte E9, the euro sign 80.
      {"é€", "%E9%80"}, {"", ""},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(HttpEnc(In), Out) << In;
}

TEST(ScriptWebText, HTMLDecode) {
  const std::pair<const char*, const char*> Cases[] = {
      {"&lt;b&gt;", "<b>"}, {"&#65;", "A"}, {"a &amp; b", "a & b"}, {"x&nbsp;y", "x y"}, {"&quot;q&quot;", "\"q\""},
      {"&#x41;&#$42;&#0x43;", "ABC"}, {"&#233;", "é"}, {"&#128512;", "\xF0\x9F\x98\x80"},
      // No UTF-8 form: a surrogate, a number past the last code point, a negative number.
      {"&#xD800;|&#x110000;|&#-5;", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      // A reference that begins with another letter cuts the text there.
      {"fish &copy; chips", "fish "}, {"end&", "end"},
      // Unknown references of the known first letters, and numbers that are no integers, stay.
      {"&apos;&lx;&#zz;", "&apos;&lx;&#zz;"}, {"&#66", "B"}, {"plain", "plain"}, {"", ""},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(HTMLDecode(In), Out) << In;
}

}  // namespace
}  // namespace corvane::scripting
