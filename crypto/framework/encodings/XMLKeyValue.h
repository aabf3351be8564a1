// The XML key-value documents of RSA and DSA keys: the value codec (Base64 of big-endian
// numbers) and a small strict reader for the flat <Root><Name>value</Name>...</Root> layout.
// It understands only what these documents use: elements, empty-element tags, one namespace
// prefix and comments; anything else is refused with "Invalid XML string".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crypto/framework/facades/PublicKeyMaterial.h"
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

// One value per element name asked for, in the order asked; empty when absent. Values may be
// private numbers.
using TXMLParamValues = std::vector<platform::TSecretBytes>;

// Documents longer than this (far above the largest key's) are refused, so a hostile file
// cannot make the reader's searches run long.
constexpr size_t MaxXMLKeyDocumentSize = 65536;

// Base64 of Data without its leading zero bytes; empty for a zero value.
std::string BytesToXMLValue(std::span<const uint8_t> Data);
// Drops characters of code 32 or less, then decodes strictly; "Decode from Base64 failed.".
platform::TSecretBytes XMLValueToBytes(std::string_view Value);
// Removes every <!-- ... -->; an unterminated comment raises "Invalid XML string".
std::string StripXMLComments(std::string Str);
// Reads the element at or after Pos (0-based here): TagName is its local name, Content its
// unparsed inner text; Pos moves past it. No element left: both empty, Pos = Str's length.
void ReadXMLElement(std::string_view Str, size_t& Pos, std::string& TagName, std::string& Content);
// The values of Names under the root element RootName.
TXMLParamValues ParseXMLKeyValue(const std::string& Str, std::string_view RootName,
                                 const std::vector<std::string_view>& Names);

}  // namespace corvane::crypto
