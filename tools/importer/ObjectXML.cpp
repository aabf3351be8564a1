/*
 * Turns an object tree into an indented XML document and reads such a document back into an
 * existing object. Both directions find out by dynamic_cast whether an object is a collection, has
 * published properties or is a string list, and handle what applies in that order. Writing
 * recurses between ChildLines and AppendProperty, building the text from the innermost elements
 * outwards; reading recurses between ReadElement and ReadProperty over the parsed nodes. Names and
 * accessors come from the property tables, so another property of an existing kind needs an entry
 * there and no change here.
 */
#include "tools/importer/ObjectXML.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Base64.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "tools/importer/PublishedProperties.h"
#include "tools/importer/StringListStream.h"

namespace corvane::importer {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view DefinedPropertiesName = "DefinedProperties";
constexpr size_t Base64LineLength = 76;

// String lists are asked first, so any TStrings descendant goes by the name TStringList. An object
// that is neither a string list nor published has an empty name and is written as "()".
std::string_view ClassNameOf(const platform::TPersistent& Object) {
  if (dynamic_cast<const platform::TStrings*>(&Object) != nullptr) return "TStringList";
  if (const auto* Published = dynamic_cast<const TPublishedObject*>(&Object)) return Published->ClassName();
  return {};
}

// The cast to a reference throws std::bad_cast for an item that is no TPublishedObject, so a
// collection can be written only if its items are published.
TPublishedObject& PublishedItem(platform::TCollectionItem& Item) { return dynamic_cast<TPublishedObject&>(Item); }

// ---- Writing ----

void AppendEscaped(std::string& Out, std::string_view Text) {
  // Quotes pass unchanged, because the text stands between tags and not in an attribute value.
  for (const char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      default: Out += C;
    }
  }
}

void AppendIndent(std::string& Out, int Level) { Out.append(static_cast<size_t>(Level), '\t'); }

// One element: its text on the opening line, then its child lines, if any, before the closing tag.
void AppendElement(std::string& Out, std::string_view Name, std::string_view Text, std::string_view Children,
                   int Level) {
  // Children must be finished lines with their own indent and line ends, since they go out
  // unescaped.
  AppendIndent(Out, Level);
  if (Text.empty() && Children.empty()) {
    ((Out += '<') += Name) += "/>";
    Out += LineEnd;
    return;
  }
  ((Out += '<') += Name) += '>';
  AppendEscaped(Out, Text);
  // The line end follows Text directly, so on reading, the element's text runs on through it and
  // the indent of the first child; ReadProperty trims the class text for that reason.
  if (!Children.empty()) {
    (Out += LineEnd) += Children;
    AppendIndent(Out, Level);
  }
  ((Out += "</") += Name) += '>';
  Out += LineEnd;
}

// Six significant digits whatever the locale: 0.1 gives "0.1" and 1234567 gives "1.23457e+06".
// Even "-1.23457e-308" takes just 13 of the 32 characters, so the error code needs no check.
std::string FormatNumber(double Value) {
  char Text[32];
  const auto Result = std::to_chars(Text, Text + sizeof(Text), Value, std::chars_format::general, 6);
  return std::string(Text, Result.ptr);
}

std::string ChildLines(platform::TPersistent& Object, int Level);

void AppendProperty(std::string& Out, TPublishedObject& Object, const TPropertyInfo& Info, int Level) {
  switch (Info.Kind) {
    case TPropertyKind::Integer:
      AppendElement(Out, Info.Name, std::to_string(std::get<int64_t>(Info.Get(Object))), {}, Level);
      break;
    case TPropertyKind::Boolean:
    // The ordinal indexes Identifiers without a range check, so the getter must return a value
    // that the table names. A Boolean true is ordinal 1 and gives "True".
    case TPropertyKind::Enumeration:
      AppendElement(Out, Info.Name, Info.Identifiers[static_cast<size_t>(std::get<int64_t>(Info.Get(Object)))], {},
                    Level);
      break;
    case TPropertyKind::Number:
      // Zero, like an empty text below, gets no element, while integers, Booleans and enumerations
      // are written whatever their value. Where an element is missing, reading leaves the property
      // as the receiving object has it.
      if (const double Value = std::get<double>(Info.Get(Object)); Value != 0) {
        AppendElement(Out, Info.Name, FormatNumber(Value), {}, Level);
      }
      break;
    case TPropertyKind::Text:
      if (const TPropertyValue Value = Info.Get(Object); !std::get<std::string>(Value).empty()) {
        AppendElement(Out, Info.Name, std::get<std::string>(Value), {}, Level);
      }
      break;
    case TPropertyKind::Object: {
      // The class text is written even for an object without child elements, because the reader
      // enters the element only if this name matches the object it holds.
      platform::TPersistent& Held = Info.Object(Object);
      const std::string ClassText = "(" + std::string(ClassNameOf(Held)) + ")";
      AppendElement(Out, Info.Name, ClassText, ChildLines(Held, Level + 1), Level);
      break;
    }
  }
}

// Cuts the Base64 text into lines: 75 streamed bytes encode to 100 characters, giving lines of 76
// and 24. They can go out as unescaped child lines because the Base64 alphabet has no character
// that XML reserves.
std::string DefinedPropertiesLines(const platform::TStrings& Lines, int Level) {
  const platform::ByteArray Text = platform::Base64Encode(EncodeStringsProperty(Lines));
  std::string Out;
  for (size_t Pos = 0; Pos < Text.size(); Pos += Base64LineLength) {
    AppendIndent(Out, Level);
    Out.append(reinterpret_cast<const char*>(Text.data()) + Pos, std::min(Base64LineLength, Text.size() - Pos));
    Out += LineEnd;
  }
  return Out;
}

// The child elements of Object's element, at Level.
std::string ChildLines(platform::TPersistent& Object, int Level) {
  std::string Out;
  if (auto* Collection = dynamic_cast<platform::TCollection*>(&Object)) {
    for (int32_t I = 0; I < Collection->Count(); ++I) {
      TPublishedObject& Item = PublishedItem(Collection->Items(I));
      // The class name is for the item's tag alone; on reading, the collection creates the item
      // and the tag is not compared.
      AppendElement(Out, Item.ClassName(), {}, ChildLines(Collection->Items(I), Level + 1), Level);
    }
  }
  if (auto* Published = dynamic_cast<TPublishedObject*>(&Object)) {
    for (const TPropertyInfo& Info : Published->PublishedProperties()) AppendProperty(Out, *Published, Info, Level);
  }
  if (const auto* Lines = dynamic_cast<const platform::TStrings*>(&Object); Lines != nullptr && Lines->Count() > 0) {
    AppendElement(Out, DefinedPropertiesName, {}, DefinedPropertiesLines(*Lines, Level + 1), Level);
  }
  return Out;
}

// ---- Reading ----

pugi::xml_node FindChild(const pugi::xml_node& Node, std::string_view Name) {
  // Of repeated elements the first one counts.
  for (const pugi::xml_node& Child : Node.children()) {
    if (Child.type() == pugi::node_element && platform::SameTextASCII(Child.name(), Name)) return Child;
  }
  return {};
}

// The value must fit 32 bits although the result is wider: "2147483647" converts, "2147483648"
// raises. The plus sign is removed because from_chars does not take one, and the end pointer is
// compared so that "12a" is refused instead of read as 12.
int64_t ToInteger(std::string_view Text) {
  std::string_view Digits = platform::TrimControls(Text);
  if (Digits.starts_with('+')) Digits.remove_prefix(1);
  int32_t Value = 0;
  const auto Result = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
  if (Digits.empty() || Result.ec != std::errc() || Result.ptr != Digits.data() + Digits.size()) {
    throw platform::EConvertError("'" + std::string(Text) + "' is not a valid integer value");
  }
  return Value;
}

double ToNumber(std::string_view Text) {
  std::string_view Digits = platform::TrimControls(Text);
  if (Digits.starts_with('+')) Digits.remove_prefix(1);
  double Value = 0;
  // from_chars also accepts "inf" and "nan", which the isfinite test below turns away.
  const auto Result = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
  if (Digits.empty() || Result.ec != std::errc() || Result.ptr != Digits.data() + Digits.size() ||
      !std::isfinite(Value)) {
    throw platform::EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
  }
  return Value;
}

void ReadElement(const pugi::xml_node& Node, platform::TPersistent& Object);

void ReadProperty(const pugi::xml_node& Node, TPublishedObject& Object, const TPropertyInfo& Info) {
  const std::string_view Text = Node.text().get();
  switch (Info.Kind) {
    case TPropertyKind::Integer:
      Info.Set(Object, ToInteger(Text));
      break;
    case TPropertyKind::Boolean:
    case TPropertyKind::Enumeration:
      // An identifier that is not in the table leaves the property unchanged and raises nothing,
      // unlike a malformed number. The text is compared untrimmed.
      for (size_t Ordinal = 0; Ordinal < Info.Identifiers.size(); ++Ordinal) {
        if (platform::SameTextASCII(Text, Info.Identifiers[Ordinal])) Info.Set(Object, static_cast<int64_t>(Ordinal));
      }
      break;
    case TPropertyKind::Number:
      Info.Set(Object, ToNumber(Text));
      break;
    case TPropertyKind::Text:
      Info.Set(Object, std::string(Text));
      break;
    case TPropertyKind::Object: {
      // "(" class name ")": anything else, or another class, leaves the held object as it is.
      const std::string_view ClassText = platform::TrimControls(Text);
      platform::TPersistent& Held = Info.Object(Object);
      // For "(TStringList)", 13 characters long, the 11 from position 1 are compared, letter case
      // included. The size test comes first because front() needs a character and the length is
      // reduced by 2.
      if (ClassText.size() >= 2 && ClassText.front() == '(' &&
          ClassText.substr(1, ClassText.size() - 2) == ClassNameOf(Held)) {
        ReadElement(Node, Held);
      }
      break;
    }
  }
}

void ReadDefinedProperties(const pugi::xml_node& Node, platform::TStrings& Lines) {
  const std::string_view Text = Node.text().get();
  platform::ByteArray Data;
  // The text still holds the line ends and tabs between the Base64 lines, so reading back depends
  // on the decoder passing over them.
  if (!platform::Base64Decode(platform::BytesOf(Text), Data)) {
    throw platform::EReadError("Invalid string list data: the Base64 text does not decode");
  }
  DecodeDefinedProperties(Data, Lines);
}

void ReadElement(const pugi::xml_node& Node, platform::TPersistent& Object) {
  if (auto* Collection = dynamic_cast<platform::TCollection*>(&Object)) {
    // Emptied first, so the items of the document replace those present instead of joining them.
    Collection->Clear();
    for (const pugi::xml_node& Child : Node.children()) {
      if (Child.type() == pugi::node_element) ReadElement(Child, Collection->Add());
    }
  }
  if (auto* Published = dynamic_cast<TPublishedObject*>(&Object)) {
    // The table leads, not the document: properties are set in table order wherever their elements
    // stand, and elements without an entry are ignored.
    for (const TPropertyInfo& Info : Published->PublishedProperties()) {
      if (const pugi::xml_node Child = FindChild(Node, Info.Name)) ReadProperty(Child, *Published, Info);
    }
  }
  if (auto* Lines = dynamic_cast<platform::TStrings*>(&Object)) {
    // Unlike property names, this name must match in letter case. Without the element, which the
    // writer omits for an empty list, Lines keeps its content.
    if (const pugi::xml_node Child = Node.child(DefinedPropertiesName.data())) ReadDefinedProperties(Child, *Lines);
  }
}

}  // namespace

std::string WriteObjectDocument(std::string_view RootName, platform::TPersistent& Object) {
  std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  Out += LineEnd;
  // The root carries no class text, and the reader does not compare its name, so the caller must
  // pass an object of the fitting class.
  AppendElement(Out, RootName, {}, ChildLines(Object, 1), 0);
  return Out;
}

void ReadObjectDocument(std::string_view Text, platform::TPersistent& Object) {
  pugi::xml_document Document;
  // Line ends are kept as they stand, so texts with CR LF read back unchanged; whitespace
  // between elements is dropped, but an element holding only blanks keeps them.
  const pugi::xml_parse_result Result =
      Document.load_buffer(Text.data(), Text.size(), pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata_single,
                           pugi::encoding_utf8);
  if (!Result) {
    throw platform::EReadError(platform::FormatText("The XML document is not well-formed: %s (at byte %lld)",
                                                    Result.description(), static_cast<long long>(Result.offset)));
  }
  // The nodes and the texts taken from them belong to Document, which therefore has to outlive the
  // ReadElement call.
  const pugi::xml_node Root = Document.document_element();
  if (!Root) throw platform::EReadError("The XML document has no root element");
  ReadElement(Root, Object);
}

}  // namespace corvane::importer
