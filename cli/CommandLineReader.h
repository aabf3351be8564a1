// The command-line program's option reader: flags, the help screen, and the readers of the
// rights masks and of the numeric and folder values that the commands take.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/CLArgParser.h"

namespace corvane::core {
class TPermissions;
}

namespace corvane::cli {

class TMyCommandLineReader : public TCLArgParser {
public:
  using TCLArgParser::TCLArgParser;

  // The program's name and version, then the parameter help.
  void ShowHelp(std::ostream& Out) const;
  void ShowParameterHelp(std::ostream& Out) const;

  // False when the option is absent; otherwise whether its value, trimmed and in lower case,
  // differs from "false" (so a flag without a value is true).
  bool GetBoolArg(std::string_view Option) const;
};

// Masks of "1" (allow) and anything else (deny) at fixed positions, in the ANSI code page:
// download, upload, delete, modify, rename of files; list, create, delete, rename of folders.
// Every right of the group is written; missing positions deny.
void TextToFilePermissions(std::string_view Mask, core::TPermissions& Rights);
void TextToDirPermissions(std::string_view Mask, core::TPermissions& Rights);

// A whole decimal integer with an optional sign, in range; nothing otherwise.
std::optional<int32_t> TextToInteger(std::string_view Text);
// A whole floating-point number with "." as the decimal separator, whatever the locale.
std::optional<double> TextToNumber(std::string_view Text);
// The folder with a trailing "/"; an empty text stays empty (never the file-system root).
std::string FolderPath(std::string_view Text);

}  // namespace corvane::cli
