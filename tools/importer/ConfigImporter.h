// The one-time import of the old version's configuration (sshdconf.xml, ServerKey.rsa and
// sshdusers.xml in the data folder) into the configuration database: the settings row, the
// global and per-user script handlers, and the users with their folders and keys. The old
// files are deleted and the marker imported.on is left, so later starts do nothing.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace corvane::importer {

inline constexpr std::string_view ConfigFileName = "sshdconf.xml";
inline constexpr std::string_view UsersFileName = "sshdusers.xml";
inline constexpr std::string_view ServerKeyFileName = "ServerKey.rsa";
inline constexpr std::string_view MarkerFileName = "imported.on";
// Files of the old version that go with the user list.
inline constexpr std::string_view RecentFileName = "recent.lst";
inline constexpr std::string_view TarpitFileName = "tarpit.xml";

// Deletes every blank line (spaces and control characters only), from the last to the first.
void RemoveBlankLines(platform::TStrings& Lines);

class TConfigImporter {
public:
  // Report receives one line per thing the administrator should know (an account skipped, a
  // Windows path imported as it is, an old file that could not be deleted).
  using TReport = std::function<void(const std::string&)>;

  TConfigImporter(std::string DataFolder, TReport Report);

  // The old settings file is there and no marker says that an import ran.
  bool ImportNeeded() const;
  // Cleans the user list, then imports the settings and the users. Raises at the first
  // failure; what is done stays done (each row is committed on its own).
  void Import();
  // Rewrites the old user list without blank lines, in the ANSI code page (DocumentToAnsi) with
  // CR LF; the new form takes the old one's place only once it is complete. Nothing when there
  // is no list.
  void CleanUserListFile();

private:
  // The file of that name in the data folder, found as the file system of the old version
  // found it (letter case aside); the exact name when there is none.
  std::string OldFile(std::string_view Name) const;
  bool Exists(std::string_view Name) const;
  // Deletes the file; a missing one is fine, any other failure is reported.
  void DeleteOldFile(std::string_view Name) const;
  void WriteMarker() const;

  std::string FDataFolder;
  TReport FReport;
};

// The program: imports when needed, writing the progress line and the reports to Out and a
// failure to Err. Returns the exit code: 0 when done or not needed, 1 when the import failed.
int RunImporter(const std::string& DataFolder, std::ostream& Out, std::ostream& Err);

}  // namespace corvane::importer
