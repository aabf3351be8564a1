// The object storage of the old XML configuration files: an object's published properties as
// child elements named after them, nested objects as elements holding "(" class name ")" and
// their own properties, collection items as elements named after the item class, and the lines
// of a string list as its streamed bytes in Base64 in a DefinedProperties element.
#pragma once

#include <string>
#include <string_view>

#include "platform/Classes.h"

namespace corvane::importer {

// The whole document, UTF-8: the XML declaration, then Object as the element RootName, one
// element per line (CR LF), indented with a tab per level.
std::string WriteObjectDocument(std::string_view RootName, platform::TPersistent& Object);

// Parses Text (UTF-8) and reads its root element into Object. Raises EReadError for text that
// is no well-formed document or for string-list data out of form, and EConvertError for an
// integer or number that does not convert; what was read before the failure stays.
void ReadObjectDocument(std::string_view Text, platform::TPersistent& Object);

}  // namespace corvane::importer
