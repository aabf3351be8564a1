// The byte form in which the component streaming of the old version stored the lines of a
// string list: its defined property "Strings" as a list of string values. The old XML files
// carry these bytes Base64-encoded in DefinedProperties elements.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bytes.h"
#include "platform/StringList.h"

namespace corvane::importer {

// Value markers of the stream.
enum TValueType : uint8_t {
  vaNull = 0x00,
  vaList = 0x01,
  vaString = 0x06,      // 1-byte length, code-page characters
  vaLString = 0x0C,     // 4-byte length, code-page characters
  vaWString = 0x12,     // 4-byte count of UTF-16 units
  vaUTF8String = 0x14,  // 4-byte length, UTF-8 bytes
};

// The property "Strings" with every line, each in the shortest of the forms the old writer chose.
platform::ByteArray EncodeStringsProperty(const platform::TStrings& Lines);

// Reads a sequence of stored properties up to the end of Data (or an empty property name);
// "Strings" replaces the lines of Lines. Raises EReadError for data that does not follow the form.
void DecodeDefinedProperties(std::span<const uint8_t> Data, platform::TStrings& Lines);

}  // namespace corvane::importer
