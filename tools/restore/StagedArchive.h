// Reading a backup archive into a staging folder: each entry's data goes into a file named by
// its position, never by its own name, so no entry can write anywhere but the staging folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::restore {

struct TStagedEntry {
  std::string Target;  // where the entry restores to (EntryTarget of its name)
  std::string Staged;  // its data in the staging folder
  mode_t Mode = 0;     // its permission bits
};

// Every entry of Archive, opened with the first of Passwords that fits it, staged in Folder (which exists and is private).
// Directory entries carry no data and are skipped. Raises ERestoreError for an entry that is
// not a plain file or whose name EntryTarget refuses, and for an archive that cannot be read
// or decrypted.
std::vector<TStagedEntry> StageArchive(const std::string& Archive, const std::vector<std::string>& Passwords,
                                       const std::string& Folder);

}  // namespace corvane::restore
