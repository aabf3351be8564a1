// Putting a console backup back in place: stop the service, read the archive into a private
// staging folder, check every entry, then replace the archived script files, copy the database
// into the live configuration database through SQLite, and start the service again.
//
// Nothing lands outside the places a backup can hold: the data folder and the script files
// that the restored database's event handlers name. Entries that name another place, that are
// absolute, hold "." or ".." components, or are anything but plain files (links, devices) fail
// the whole restore before any file is replaced; so does a database copy that is missing or
// damaged, or an archive that the password setting does not open.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace corvane::restore {

using platform::EBaseError;
CORVANE_DECLARE_EXCEPTION(ERestoreError, EBaseError);

inline constexpr std::string_view FileNotFoundText = "The specified file was not found";
inline constexpr std::string_view FileExistsText = "The specified file already exists";

// The absolute path an entry name restores to ("/" and the name); raises ERestoreError for an
// empty or absolute name and for empty, "." or ".." components.
std::string EntryTarget(std::string_view Name);

// Renames Source to Target; raises ERestoreError with FileNotFoundText when Source is missing,
// FileExistsText when Target exists.
void RenameArchive(const std::string& Source, const std::string& Target);

class TRestore {
public:
  // Archive: the backup archive's path, as the console passed it.
  explicit TRestore(std::string Archive);

  // A step's status text and percentage, shown before the step runs.
  std::function<void(const std::string&, int)> OnStep;
  // The service control; by default the "Corvane" service of this machine. Each returns
  // whether the service reached the state.
  std::function<bool()> StopService;
  std::function<bool()> StartService;

  // The whole restore. On failure the archive gets its own name back, the service is started
  // again, nothing is replaced, and ERestoreError (or the renaming's error) carries the reason.
  void Run();

private:
  void Step(const std::string& Text, int Percent) const;
  void RestoreFiles(const std::string& Working);

  std::string FArchive;
};

}  // namespace corvane::restore
