/*
 * Turns the name in an include directive into the text of a file, or refuses it with a compile
 * error. The name is resolved against the folder of the innermost open file and then checked for
 * folder, existence, cycle, repetition, depth and size before anything is read. Open pushes the
 * path on FOpen and Close pops it, while FIncluded and FNames only grow and share one index. Close
 * therefore belongs after an Open that returned text, and not after one that returned nothing.
 */
#include "platform/script/Includes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace corvane::script {

namespace {

namespace fs = std::filesystem;

constexpr size_t MaxDepth = 16;
constexpr std::uintmax_t MaxFileSize = 1 << 20;

// Whether Path lies in Folder or below it (both without . , .. or symbolic links).
bool Inside(const fs::path& Path, const fs::path& Folder) {
  // Compares whole path elements, so /s/ab does not count as lying in /s/a although its text
  // starts that way.
  const auto [FolderEnd, PathAt] = std::mismatch(Folder.begin(), Folder.end(), Path.begin(), Path.end());
  // A trailing separator of Folder reads as an empty last element.
  return FolderEnd == Folder.end() || (std::next(FolderEnd) == Folder.end() && FolderEnd->empty());
}

fs::path Resolved(const fs::path& Path) {
  std::error_code Error;
  fs::path Result = fs::weakly_canonical(fs::absolute(Path, Error), Error);
  return Error ? fs::path() : Result;
}

}  // namespace

TIncludes::TIncludes(std::string_view MainFile, const std::vector<std::string>& Folders) {
  if (!MainFile.empty()) {
    FMainFile = Resolved(fs::path(MainFile));
    FMainFolder = FMainFile.parent_path();
  }
  for (const std::string& Folder : Folders) {
    fs::path Path = Resolved(fs::path(Folder));
    if (!Path.empty()) FFolders.push_back(std::move(Path));
  }
}

std::optional<TIncludes::TSource> TIncludes::Open(std::string_view Name, TSourcePos Pos) {
  const auto Fail = [&](const std::string& Message) {
    throw EScriptCompileError(Message + ": '" + std::string(Name) + "'", Pos);
  };
  // Scripts written on Windows name sub-folders with backslashes.
  std::string Portable(Name);
  std::replace(Portable.begin(), Portable.end(), '\\', '/');
  const fs::path From = FOpen.empty() ? FMainFolder : FOpen.back().parent_path();
  const fs::path Path = Resolved(From / fs::path(Portable));
  if (Name.empty() || Path.empty() ||
      std::none_of(FFolders.begin(), FFolders.end(), [&](const fs::path& Folder) { return Inside(Path, Folder); }))
    Fail("Include file outside the scripts' folders");
  std::error_code Error;
  if (!fs::is_regular_file(Path, Error)) Fail("Include file not found");
  if (Path == FMainFile || std::find(FOpen.begin(), FOpen.end(), Path) != FOpen.end()) Fail("Circular include");
  // Comes after the cycle test because a file still open is in FIncluded too; in the other order a
  // cycle would pass as a mere repetition.
  if (std::find(FIncluded.begin(), FIncluded.end(), Path) != FIncluded.end()) return std::nullopt;
  if (FOpen.size() >= MaxDepth) Fail("Includes nested too deeply");
  const std::uintmax_t Size = fs::file_size(Path, Error);
  // Tested before the buffer is allocated, so a huge file costs no memory.
  if (Error || Size > MaxFileSize) Fail("Include file too large");
  std::ifstream In(Path, std::ios::binary);
  std::string Text(static_cast<size_t>(Size), '\0');
  if (!In.read(Text.data(), static_cast<std::streamsize>(Size))) Fail("Include file cannot be read");
  if (Text.starts_with("\xEF\xBB\xBF")) Text.erase(0, 3);
  FOpen.push_back(Path);
  FIncluded.push_back(Path);
  const fs::path Relative = Path.lexically_relative(FMainFolder);
  // A file that is not below the main folder, or any file when there is no main folder, goes by
  // its full path.
  FNames.push_back(FMainFolder.empty() || Relative.empty() || *Relative.begin() == ".." ? Path.string()
                                                                                         : Relative.string());
  return TSource{static_cast<int32_t>(FIncluded.size()), std::move(Text)};
}

void TIncludes::Close() { FOpen.pop_back(); }

}  // namespace corvane::script
