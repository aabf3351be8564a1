// Wildcard look-ups of the file functions: the entries of one folder whose names match the
// name part of a pattern ("*" and "?").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::scripting {

struct TFoundEntry {
  std::string Path;
  bool IsFolder = false;
};

// The pattern holds "*" or "?" in its name part.
bool HasWildcards(const std::string& Pattern);
// The entries of the pattern's folder ("." when it names none) that match its name part, in
// name order, without "." and ".."; links are reported as themselves, not followed.
std::vector<TFoundEntry> FindMatches(const std::string& Pattern);
// The first entry a name stands for: itself when it has no wildcards and exists (links
// followed), else the first match; nothing when none.
std::optional<std::string> FirstMatch(const std::string& Name);

}  // namespace corvane::scripting
