// The files a script includes (uses 'x.pas', import "x.js", Imports "x.bas", #include "x.cpp"):
// a directive's name is resolved against the folder of the file it stands in, must lead to a
// regular file inside one of the script's folders (after symbolic links are followed), may not
// include a file that is still being read, and nests only so deep. A file included twice is
// read once, as a unit is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Errors.h"

namespace corvane::script {

class TIncludes {
public:
  // MainFile: the script's own file (empty when its text came from elsewhere); Folders: where
  // included files may lie (none: nothing may be included).
  TIncludes(std::string_view MainFile, const std::vector<std::string>& Folders);

  struct TSource {
    int32_t File;  // the number positions in it carry (1 for the first included file)
    std::string Text;
  };
  // The text of the file that a directive at Pos names; empty when that file was included
  // before. EScriptCompileError at Pos when it may not be included. Every Open that gives a
  // text is followed by a Close when its text has been compiled.
  std::optional<TSource> Open(std::string_view Name, TSourcePos Pos);
  void Close();

  // What errors call the included files: their paths relative to the script's own folder,
  // by number less one.
  const std::vector<std::string>& Names() const noexcept { return FNames; }

private:
  std::filesystem::path FMainFolder;
  std::filesystem::path FMainFile;
  std::vector<std::filesystem::path> FFolders;
  std::vector<std::filesystem::path> FOpen;      // being compiled, innermost last
  std::vector<std::filesystem::path> FIncluded;  // all, by number less one
  std::vector<std::string> FNames;
};

}  // namespace corvane::script
