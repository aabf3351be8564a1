// XML key-value documents.
#include "crypto/framework/encodings/XMLKeyValue.h"

#include <algorithm>
#include <array>

#include "platform/Base64.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

[[noreturn]] void InvalidXML() { throw EPublicKeyCryptoError("Invalid XML string"); }
[[noreturn]] void BadBase64() { throw EPublicKeyCryptoError("Decode from Base64 failed."); }

// The padding character is left out on purpose: XMLValueToBytes sets padding aside first, so a "="
// met here is misplaced.
bool IsBase64Char(uint8_t C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '+' || C == '/';
}

// The cast keeps bytes from 0x80 up, as in UTF-8 names, from being negative and counting as blanks
// where char is signed.
bool IsNameEnd(char C) { return static_cast<uint8_t>(C) <= 32 || C == '>' || C == '/'; }

}  // namespace

// Numbers are written without leading zero bytes: 00 01 02 becomes "AQI=", the Base64 of 01 02.
// Data that is empty or all zeros gives an empty string.
std::string BytesToXMLValue(std::span<const uint8_t> Data) {
  const auto First = std::find_if(Data.begin(), Data.end(), [](uint8_t B) { return B != 0; });
  if (First == Data.end()) return {};
  return platform::StringOf(
      platform::Base64Encode(std::span<const uint8_t>(&*First, static_cast<size_t>(Data.end() - First))));
}

// Blanks and line breaks are dropped first, so wrapped Base64 is accepted. A blank value gives an
// empty result, not an error.
platform::TSecretBytes XMLValueToBytes(std::string_view Value) {
  platform::TSecretBytes Kept;
  for (const char C : Value)
    if (static_cast<uint8_t>(C) > 32) Kept.push_back(static_cast<uint8_t>(C));
  if (Kept.empty()) return {};
  // Past this check Kept has at least four characters, so the padding loop cannot run off its
  // front.
  if (Kept.size() % 4 != 0) BadBase64();
  // "=" only as the last one or two characters.
  size_t Padding = 0;
  while (Padding < 2 && Kept[Kept.size() - 1 - Padding] == '=') ++Padding;
  for (size_t I = 0; I < Kept.size() - Padding; ++I)
    if (!IsBase64Char(Kept[I])) BadBase64();
  platform::TSecretBytes Out;
  if (!platform::Base64Decode(Kept, Out)) BadBase64();
  return Out;
}

std::string StripXMLComments(std::string Str) {
  for (;;) {
    const size_t Open = Str.find("<!--");
    if (Open == std::string::npos) return Str;
    // The search starts at the front, so a "-->" that stands before the first "<!--" makes the
    // text invalid.
    const size_t Close = Str.find("-->");
    if (Close == std::string::npos || Close < Open) InvalidXML();
    Str.erase(Open, Close + 3 - Open);
  }
}

// Reads the next element from Pos and moves Pos past it. When there is none, TagName stays empty
// and Pos goes to the end.
void ReadXMLElement(std::string_view Str, size_t& Pos, std::string& TagName, std::string& Content) {
  TagName.clear();
  Content.clear();
  // A "<" in the last character cannot open an element.
  const size_t Open = Str.size() < 2 ? std::string_view::npos : Str.substr(0, Str.size() - 1).find('<', Pos);
  if (Open == std::string_view::npos) {
    Pos = Str.size();
    return;
  }
  size_t End = Open + 1;
  while (End < Str.size() && !IsNameEnd(Str[End])) ++End;
  const std::string_view FullName = Str.substr(Open + 1, End - Open - 1);
  if (FullName.empty()) InvalidXML();
  const size_t Colon = FullName.find(':');
  if (Colon != std::string_view::npos && FullName.find(':', Colon + 1) != std::string_view::npos) InvalidXML();
  // The namespace prefix is dropped, so "ds:Modulus" is reported as "Modulus". The closing tag
  // below is still matched by the full name.
  const std::string_view LocalName = Colon == std::string_view::npos ? FullName : FullName.substr(Colon + 1);
  // Attributes are passed over unread.
  const size_t Stop = Str.find_first_of(">/", End);
  if (Stop == std::string_view::npos) InvalidXML();
  if (Str[Stop] == '/') {
    if (Stop + 1 >= Str.size() || Str[Stop + 1] != '>') InvalidXML();
    TagName = LocalName;
    Pos = Stop + 2;
    return;
  }
  const std::string Closing = "</" + std::string(FullName) + ">";
  // The search starts at the front of Str, not at Stop. In "<P>AQ==</P><P>Ag==</P>" the second
  // element finds the first closing tag, which lies before its Stop, and is refused as a
  // duplicate.
  const size_t Close = Str.find(Closing);
  if (Close == std::string_view::npos || Close < Stop) InvalidXML();
  TagName = LocalName;
  Content = Str.substr(Stop + 1, Close - Stop - 1);
  Pos = Close + Closing.size();
}

// The result has one entry per name, in the order of Names. An element that is missing and one
// that is empty both give an empty entry, so callers have to check the values they need.
TXMLParamValues ParseXMLKeyValue(const std::string& Str, std::string_view RootName,
                                 const std::vector<std::string_view>& Names) {
  if (Str.size() > MaxXMLKeyDocumentSize) InvalidXML();
  const std::string Text = StripXMLComments(Str);
  size_t Pos = 0;
  std::string TagName;
  std::string Root;
  ReadXMLElement(Text, Pos, TagName, Root);
  if (TagName != RootName) InvalidXML();
  TXMLParamValues Values(Names.size());
  Pos = 0;
  std::string Content;
  // Each read consumes at least the element's "<" and name, so the loop ends.
  while (Pos + 1 < Root.size()) {
    ReadXMLElement(Root, Pos, TagName, Content);
    const auto Found = std::find(Names.begin(), Names.end(), TagName);
    // Elements with other names are skipped without decoding their content.
    if (Found != Names.end()) Values[static_cast<size_t>(Found - Names.begin())] = XMLValueToBytes(Content);
  }
  return Values;
}

}  // namespace corvane::crypto
