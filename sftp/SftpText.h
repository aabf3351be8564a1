// Remote text: how names and paths cross the wire. UTF-8 when the flag is set (the text is
// kept as it came), else the ANSI code page (Windows-1252).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace corvane::sftp {

std::string RemoteBytesToText(std::span<const uint8_t> Bytes, bool UseUTF8);
platform::ByteArray TextToRemoteBytes(std::string_view Text, bool UseUTF8);

}  // namespace corvane::sftp
