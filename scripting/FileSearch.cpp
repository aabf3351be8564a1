/*
 * Resolves a file name or pattern to directory entries: the pattern is cut into folder and mask,
 * the folder is listed without descending into sub-folders, and the matches are sorted by path.
 */
#include "scripting/FileSearch.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

bool HasWildcards(const std::string& Pattern) {
  return ExtractFileName(Pattern).find_first_of("*?") != std::string::npos;
}

std::vector<TFoundEntry> FindMatches(const std::string& Pattern) {
  const std::string Folder = ExtractFilePath(Pattern);
  const std::string Mask = ExtractFileName(Pattern);
  std::vector<TFoundEntry> Found;
  std::error_code Failure;
  // Opening and stepping share Failure: a folder that cannot be opened gives an empty list, and an
  // error midway ends the loop with the entries found so far.
  for (std::filesystem::directory_iterator It(Folder.empty() ? "." : Folder, Failure), End; !Failure && It != End;
       It.increment(Failure)) {
    const std::string Name = It->path().filename().string();
    if (!MatchesMask(Name, Mask)) continue;
    std::error_code Ignored;
    Found.push_back({Folder + Name, It->is_directory(Ignored) && !It->is_symlink(Ignored)});
  }
  std::sort(Found.begin(), Found.end(), [](const TFoundEntry& A, const TFoundEntry& B) { return A.Path < B.Path; });
  return Found;
}

std::optional<std::string> FirstMatch(const std::string& Name) {
  if (!HasWildcards(Name)) {
    struct stat Info;
    if (Name.empty() || ::stat(Name.c_str(), &Info) != 0) return std::nullopt;
    return Name;
  }
  std::vector<TFoundEntry> Found = FindMatches(Name);
  if (Found.empty()) return std::nullopt;
  // The list is sorted, so the front is the lowest path.
  return std::move(Found.front().Path);
}

}  // namespace corvane::scripting
