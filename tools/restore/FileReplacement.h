// Replacing a set of files all together or not at all: every new file is first written beside
// its target, then Commit moves them into place one after the other, keeping each replaced file
// under a side name until all have moved; a failure in the middle moves every replaced file
// back. Prepared files that were never committed are removed when the object goes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane::restore {

class TFileReplacement {
public:
  TFileReplacement() = default;
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // Target becomes a copy of Source with the permission bits Mode (Target's folder exists).
  void Replace(const std::string& Target, const std::string& Source, mode_t Mode);

  // Raises ERestoreError when a file cannot be moved; every target is then as it was. Last,
  // when given, runs once every file is in place; when it raises, every target goes back too.
  void Commit(const std::function<void()>& Last = {});

private:
  struct TChange {
    std::string Target;
    std::string Source;       // our copy beside Target, removed unless committed
    bool Stashed = false;     // the old Target sits under its side name
    bool Placed = false;      // Source is now Target
  };
  static std::string SideName(const std::string& Target) { return Target + ".cvrestore-old"; }
  void Undo() noexcept;

  std::vector<TChange> FChanges;
  bool FCommitted = false;
};

}  // namespace corvane::restore
