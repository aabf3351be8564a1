// Object identifiers as the content octets of a DER OBJECT IDENTIFIER, and their dotted text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace corvane::platform {

// Dotted decimal text of OID content octets ("1.3.14.3.2.26"). Bytes that do not form a
// valid encoding (a truncated last arc, an arc wider than 64 bits) give the arcs read so far
// followed by "?", so the text of hostile input is still printable and bounded.
std::string OIDToStr(std::span<const uint8_t> OID);

// Content octets of a dotted decimal text; raises EConvertError for text that is no OID
// (fewer than two arcs, first arc above 2, second above 39 under arcs 0 and 1, non-digits).
ByteArray StrToOID(std::string_view Text);

// True when the content octets are those of the dotted OID (a constant of the caller's; text
// that is no OID raises as in StrToOID).
bool IsOID(std::span<const uint8_t> OID, std::string_view Dotted);

}  // namespace corvane::platform
