// The streamed form of string lists: the value form the writer picks for each line, the forms
// every reader accepts, and data out of form refused without reading past its end.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tools/importer/StringListStream.h"

namespace corvane::importer {
namespace {

using platform::ByteArray;

ByteArray Bytes(std::initializer_list<int> Values) {
  ByteArray Out;
  for (const int V : Values) Out.push_back(static_cast<uint8_t>(V));
  return Out;
}

void Append(ByteArray& Out, std::string_view Text) { Out.insert(Out.end(), Text.begin(), Text.end()); }

// The "Strings" header, then Values, then the end of the list.
ByteArray StringsStream(const ByteArray& Values) {
  ByteArray Out = Bytes({7});
  Append(Out, "Strings");
  Out.push_back(vaList);
  Out.insert(Out.end(), Values.begin(), Values.end());
  Out.push_back(vaNull);
  return Out;
}

platform::TStringList ListOf(std::initializer_list<std::string> Lines) {
  platform::TStringList List;
  for (const std::string& Line : Lines) List.Add(Line);
  return List;
}

TEST(StringListStream, WriterPicksTheShortestFormOfEachLine) {
  const std::string Long(256, 'x');
  struct TCase {
    std::string Line;
    ByteArray Value;
  } Cases[] = {
      {"ab", Bytes({vaString, 2, 'a', 'b'})},
      {std::string(255, 'y'), [] {
         ByteArray V = Bytes({vaString, 255});
         Append(V, std::string(255, 'y'));
         return V;
       }()},
      {Long, [&] {
         ByteArray V = Bytes({vaLString, 0, 1, 0, 0});
         Append(V, Long);
         return V;
       }()},
      // "aä": 3 UTF-8 bytes are fewer than twice 2 characters.
      {"a\xC3\xA4", Bytes({vaUTF8String, 3, 0, 0, 0, 'a', 0xC3, 0xA4})},
      // "äö": 4 bytes are not fewer than 4, so UTF-16.
      {"\xC3\xA4\xC3\xB6", Bytes({vaWString, 2, 0, 0, 0, 0xE4, 0, 0xF6, 0})},
      {"", Bytes({vaWString, 0, 0, 0, 0})},
      // A character outside the basic plane counts as two UTF-16 units.
      {"\xF0\x9F\x98\x80", Bytes({vaWString, 2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Line.substr(0, 8));
    EXPECT_EQ(EncodeStringsProperty(ListOf({Case.Line})), StringsStream(Case.Value));

    platform::TStringList Read;
    DecodeDefinedProperties(StringsStream(Case.Value), Read);
    ASSERT_EQ(Read.Count(), 1);
    EXPECT_EQ(Read.Strings(0), Case.Line);
  }
}

TEST(StringListStream, ReaderAcceptsEveryFormAndEndsAtAnEmptyName) {
  ByteArray Values = Bytes({vaString, 2, 'a', 0xE4});  // "a" and "ä" in the ANSI code page
  for (const auto& Value : {Bytes({vaLString, 1, 0, 0, 0, 'b'}), Bytes({vaWString, 1, 0, 0, 0, 'c', 0}),
                            Bytes({vaUTF8String, 2, 0, 0, 0, 0xC3, 0xB6})}) {
    Values.insert(Values.end(), Value.begin(), Value.end());
  }
  ByteArray Stream = StringsStream(Values);
  Stream.push_back(0);  // empty property name
  Stream.push_back(0x55);  // not read any more

  platform::TStringList Lines = ListOf({"old line"});
  DecodeDefinedProperties(Stream, Lines);
  ASSERT_EQ(Lines.Count(), 4);
  EXPECT_EQ(Lines.Strings(0), "a\xC3\xA4");
  EXPECT_EQ(Lines.Strings(1), "b");
  EXPECT_EQ(Lines.Strings(2), "c");
  EXPECT_EQ(Lines.Strings(3), "\xC3\xB6");

  platform::TStringList Empty = ListOf({"kept"});
  DecodeDefinedProperties({}, Empty);
  EXPECT_EQ(Empty.Count(), 1);
}

TEST(StringListStream, DataOutOfFormIsRefused) {
  ByteArray NoListStart = Bytes({7});
  Append(NoListStart, "Strings");
  NoListStart.push_back(vaString);
  ByteArray OtherProperty = Bytes({5});
  Append(OtherProperty, "Lines");
  OtherProperty.push_back(vaList);
  const ByteArray Whole = StringsStream(Bytes({vaString, 2, 'a', 'b'}));

  const std::pair<const char*, ByteArray> Cases[] = {
      {"missing list start", NoListStart},
      {"another property", OtherProperty},
      {"integer where a string belongs", StringsStream(Bytes({0x02, 5}))},
      {"short length past the end", StringsStream(Bytes({vaString, 200, 'a'}))},
      {"long length past the end", StringsStream(Bytes({vaLString, 0xFF, 0xFF, 0xFF, 0xFF}))},
      {"UTF-16 count past the end", StringsStream(Bytes({vaWString, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}))},
      {"UTF-8 length past the end", StringsStream(Bytes({vaUTF8String, 3, 0, 0, 0, 'a'}))},
      {"name longer than the data", Bytes({40, 'S', 't'})},
      {"no end of list", ByteArray(Whole.begin(), Whole.end() - 1)},
      {"cut inside a length", ByteArray(Whole.begin(), Whole.begin() + 10)},
  };
  for (const auto& [Name, Data] : Cases) {
    SCOPED_TRACE(Name);
    platform::TStringList Lines;
    EXPECT_THROW(DecodeDefinedProperties(Data, Lines), platform::EReadError);
  }
}

}  // namespace
}  // namespace corvane::importer
