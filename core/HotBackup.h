// The console's hot backup of the configuration database, and what the restore utility shares
// with it: the archive's password setting and the rule that names an archive entry after its
// file. The live database is copied by SQLite's online backup while the server keeps using it;
// the copy, optionally with the event-handler scripts, goes into one zip archive encrypted with
// AES-256 under the installation's own random password.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace corvane::core {

// The data folder's staging folder of the database copy, and the copy's name inside it.
inline constexpr std::string_view BackupFolderName = "bak/";
// The settings file in the data folder in which an administrator may set BackupArchivePassword,
// and its section.
inline constexpr std::string_view BackupSettingsFileName = "Corvane.Backup.ini";
inline constexpr std::string_view BackupSettingsSection = "Backup";
inline constexpr std::string_view BackupPasswordKey = "BackupArchivePassword";
// The installation's own password when the settings file names none: made at random (a GUID's
// form) at the first start, in a file of the data folder that only its owner can read. Keep a
// copy apart from the backups: an archive opens only with the password it was made with.
inline constexpr std::string_view BackupSecretFileName = "Corvane.Backup.key";
// The password built into earlier versions, the same for every installation: archives made
// with it (traditional zip encryption) can still be restored, and no new archive uses it.
inline constexpr std::string_view LegacyBackupArchivePassword = "3F2A9C71-5D08-4E6B-A1C4-7B90E25D8F36";

inline constexpr int32_t BackupPagesPerStep = 50;
inline constexpr int32_t BackupPauseMs = 50;

// The password that the console writes archives with: the settings file's when it names one,
// else the installation's own, made now when missing. Raises EBaseError when the secret file
// cannot be read or made.
std::string BackupArchivePassword();
// The passwords the restore utility tries, in order: the settings file's or the installation's
// own (when it has one), then the legacy password of older archives.
std::vector<std::string> BackupArchiveReadPasswords();

// The entry name of an absolute file path: the path without its leading "/".
std::string BackupEntryName(std::string_view Path);

// (remaining pages, total pages)
using TBackupProgress = std::function<void(int32_t, int32_t)>;

// SQLite's online backup of Source's "main" database into DestFile (created mode 0600 when
// missing), PagesPerStep pages at a time with a pause of PauseMs after each step; the SQLite
// result code, 0 for a complete copy.
int BackupDatabase(sqlite3* Source, const std::string& DestFile, const TBackupProgress& Progress,
                   int32_t PagesPerStep, int32_t PauseMs);

// The files a backup holds before the database copy: with scripts, every script named by an
// event handler (in order, each once, case kept) that exists, then the data folder's
// Scripts/ files of the four script kinds not yet listed.
std::vector<std::string> BackupScriptFiles();

// One hot backup into Destination. OnStatus receives each step's text, OnProgress a
// percentage. Raises EBaseError with the reason; on every path, failure included, the staging
// folder and the unfinished archive are removed, and a failure leaves Destination absent.
class THotBackup {
public:
  std::function<void(const std::string&)> OnStatus;
  std::function<void(int32_t)> OnProgress;

  void Run(const std::string& Destination, bool WithScripts);

private:
  void Status(const std::string& Text) const;
  void Progress(int32_t Percent) const;
};

}  // namespace corvane::core
