/*
 * Converts string lists to and from a tagged byte stream: a length-prefixed property name, a list
 * start, one tagged value per line and a closing null. Encoding appends these parts to one array,
 * choosing a form for each line. Decoding moves a bounds-checked reader over the bytes and raises
 * EReadError as soon as something does not fit.
 */
#include "tools/importer/StringListStream.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/Charset.h"
#include "platform/Exceptions.h"

namespace corvane::importer {

namespace {

constexpr std::string_view StringsProperty = "Strings";

void AppendLE32(platform::ByteArray& Out, uint32_t Value) {
  uint8_t Bytes[4];
  platform::StoreLE32(Bytes, Value);
  Out.insert(Out.end(), Bytes, Bytes + 4);
}

void AppendText(platform::ByteArray& Out, std::string_view Text) { Out.insert(Out.end(), Text.begin(), Text.end()); }

void AppendString(platform::ByteArray& Out, const std::string& Line) {
  const std::u16string Wide = platform::UTF8ToUTF16(Line);
  // Compares the line's size in UTF-8 with its size in UTF-16 and takes UTF-8 only if it is
  // smaller. "abc" is 3 bytes against 6 and becomes a vaString; "né" is 3 against 4 and becomes a
  // vaUTF8String; "é" is 2 against 2 and goes out wide. So does an empty line, as the marker and a
  // count of zero.
  if (Line.size() < 2 * Wide.size()) {
    const bool HighBytes = std::any_of(Line.begin(), Line.end(), [](char C) { return static_cast<uint8_t>(C) >= 0x80; });
    if (HighBytes) {
      Out.push_back(vaUTF8String);
      AppendLE32(Out, static_cast<uint32_t>(Line.size()));
    } else if (Line.size() > 255) {
      Out.push_back(vaLString);
      AppendLE32(Out, static_cast<uint32_t>(Line.size()));
    } else {
      Out.push_back(vaString);
      Out.push_back(static_cast<uint8_t>(Line.size()));
    }
    AppendText(Out, Line);
    return;
  }
  Out.push_back(vaWString);
  // The count is in UTF-16 units, not bytes; each unit follows low byte first.
  AppendLE32(Out, static_cast<uint32_t>(Wide.size()));
  for (const char16_t Unit : Wide) {
    Out.push_back(static_cast<uint8_t>(Unit));
    Out.push_back(static_cast<uint8_t>(Unit >> 8));
  }
}

[[noreturn]] void Malformed(const char* Reason) {
  throw platform::EReadError(platform::FormatText("Invalid string list data: %s", Reason));
}

// Reads the stream front to back; never past its end.
class TPropertyReader {
public:
  explicit TPropertyReader(std::span<const uint8_t> Data) : FData(Data) {}

  bool AtEnd() const noexcept { return FPos == FData.size(); }

  uint8_t Peek() const {
    if (AtEnd()) Malformed("it ends early");
    return FData[FPos];
  }

  uint8_t Byte() {
    const uint8_t Value = Peek();
    ++FPos;
    return Value;
  }

  uint32_t LE32() {
    const std::span<const uint8_t> Bytes = Take(4);
    return platform::LoadLE32(Bytes.data());
  }

  std::span<const uint8_t> Take(uint64_t Count) {
    // Compared with what is left rather than by adding to FPos, so a huge length cannot overflow.
    // The returned part is a view into the caller's data.
    if (Count > FData.size() - FPos) Malformed("a length runs past its end");
    const std::span<const uint8_t> Part = FData.subspan(FPos, static_cast<size_t>(Count));
    FPos += static_cast<size_t>(Count);
    return Part;
  }

  std::string String() {
    switch (Byte()) {
      case vaString: {
        const std::span<const uint8_t> Chars = Take(Byte());
        return platform::AnsiToUTF8(platform::StringOf(Chars));
      }
      case vaLString:
        return platform::AnsiToUTF8(platform::StringOf(Take(LE32())));
      case vaUTF8String:
        return platform::StringOf(Take(LE32()));
      case vaWString: {
        // Doubled in 64 bits: a count of 0x80000000 would wrap to 0 in 32 bits and pass the bounds
        // check.
        const std::span<const uint8_t> Units = Take(uint64_t{LE32()} * 2);
        std::u16string Wide(Units.size() / 2, u'\0');
        for (size_t I = 0; I < Wide.size(); ++I) {
          Wide[I] = static_cast<char16_t>(Units[2 * I] | (Units[2 * I + 1] << 8));
        }
        return platform::UTF16ToUTF8(Wide);
      }
      default:
        Malformed("a value that is no string stands where a string belongs");
    }
  }

private:
  std::span<const uint8_t> FData;
  size_t FPos = 0;
};

}  // namespace

platform::ByteArray EncodeStringsProperty(const platform::TStrings& Lines) {
  platform::ByteArray Out;
  // The header: name length, name, list start.
  Out.reserve(1 + StringsProperty.size() + 1);
  // A list with the single line "a" takes 13 bytes: 7, the name "Strings", the list start, then 6,
  // 1 and "a" for the line, and the closing null.
  Out.push_back(static_cast<uint8_t>(StringsProperty.size()));
  AppendText(Out, StringsProperty);
  Out.push_back(vaList);
  for (int32_t I = 0; I < Lines.Count(); ++I) AppendString(Out, Lines.Strings(I));
  Out.push_back(vaNull);
  return Out;
}

void DecodeDefinedProperties(std::span<const uint8_t> Data, platform::TStrings& Lines) {
  TPropertyReader Reader(Data);
  // The encoder writes no empty name at the end, so running out of data between two properties is
  // a normal end too.
  while (!Reader.AtEnd()) {
    const uint8_t NameLength = Reader.Byte();
    if (NameLength == 0) return;  // the empty name that ends a property stream
    if (platform::StringOf(Reader.Take(NameLength)) != StringsProperty) Malformed("a property other than Strings");
    if (Reader.Byte() != vaList) Malformed("the list start is missing");
    // The lines are collected apart, so a failure within this property leaves Lines as it was.
    platform::TStringList Read;
    while (Reader.Peek() != vaNull) Read.Add(Reader.String());
    // Takes the null that ended the loop; left in place, it would pass for an empty name and stop
    // the reading before any further property.
    Reader.Byte();
    Lines.Clear();
    Lines.AddStrings(Read);
  }
}

}  // namespace corvane::importer
