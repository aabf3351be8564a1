// The restore's flow: service stop, staging, checks, replacement, service start.
#include "tools/restore/Restore.h"

#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/CVDBSchema.h"
#include "core/Helpers.h"
#include "core/HotBackup.h"
#include "core/SQLite.h"
#include "core/ServiceFuncs.h"
#include "tools/restore/FileReplacement.h"
#include "tools/restore/StagedArchive.h"

namespace corvane::restore {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& Path) {
  struct stat Info;
  return ::lstat(Path.c_str(), &Info) == 0;
}

// Works on the text alone, without looking at the disk: "/a/./b/../c" becomes "/a/c", and links
// are not resolved.
std::string Normal(const std::string& Path) { return fs::path(Path).lexically_normal().string(); }

// A folder path with exactly one trailing "/".
std::string AsFolder(std::string Folder) {
  while (Folder.size() > 1 && Folder.ends_with('/')) Folder.pop_back();
  return Folder + "/";
}

// The trailing "/" keeps neighbours apart: "/data/x" is inside "/data", "/database/x" is not. The
// folder itself, written without its "/", does not count as inside.
bool Inside(const std::string& Path, const std::string& Folder) { return Path.starts_with(AsFolder(Folder)); }

// A path is removed with everything below it when the object goes.
class TStagingFolder {
public:
  explicit TStagingFolder(std::string Path) : FPath(std::move(Path)) {
    std::error_code Error;
    // Clears what an interrupted run may have left, since mkdir fails on an existing path. Mode
    // 0700 then keeps the unpacked files to the owner.
    fs::remove_all(FPath, Error);
    if (Error || ::mkdir(FPath.c_str(), 0700) != 0) throw ERestoreError("Cannot create the folder " + FPath);
  }
  ~TStagingFolder() {
    std::error_code Ignored;
    // The overload with an error code reports failures without raising, as a destructor that runs
    // during another exception must not throw.
    fs::remove_all(FPath, Ignored);
  }
  TStagingFolder(const TStagingFolder&) = delete;
  TStagingFolder& operator=(const TStagingFolder&) = delete;
  const std::string& Path() const noexcept { return FPath; }

private:
  std::string FPath;
};

// The script paths that the staged database's event handlers name; raises when the copy is no
// sound configuration database.
std::set<std::string> CheckedDatabase(const std::string& Staged) {
  try {
    core::TSQLiteDatabase Database;
    Database.Open(Staged);
    auto Check = Database.Prepare("PRAGMA quick_check");
    // quick_check gives the single row "ok" when it finds nothing wrong. The exception raised here
    // is caught below and becomes the end of the longer message.
    if (!Check.Step() || Check.ColumnText(0) != "ok") throw ERestoreError("damaged");
    std::set<std::string> Scripts;
    for (auto Row = Database.Prepare("SELECT VCSCRIPT FROM EVTHANDLERS"); Row.Step();) {
      // Relative script names are left out. The others are normalized so that they can be compared
      // as text with the entries' target paths.
      if (const std::string Script = Row.ColumnText(0); Script.starts_with('/')) Scripts.insert(Normal(Script));
    }
    return Scripts;
  } catch (const std::exception& E) {
    throw ERestoreError(std::string("The backup archive's configuration database cannot be read: ") + E.what());
  }
}

// Copies the staged database into the live one through SQLite's online backup, in one
// transaction. The live file is never replaced: a program still connected to it (CorvCLI, a
// sqlite3 shell) would delete the new file's write-ahead log by name when it closes.
void RestoreDatabase(const std::string& Staged, const std::string& Live) {
  core::TSQLiteDatabase Source;
  try {
    Source.Open(Staged);
  } catch (const std::exception& E) {
    throw ERestoreError("Cannot restore " + Live + ": " + E.what());
  }
  const int Result = core::BackupDatabase(Source.Handle(), Live, nullptr, -1, 0);
  if (Result != SQLITE_OK) throw ERestoreError("Cannot restore " + Live + ": " + sqlite3_errstr(Result));
}

}  // namespace

// Turns an entry's name into the absolute path it stands for: "var/x.ini" gives "/var/x.ini".
// Names such as "/var/x.ini", "var//x.ini" and "var/../x.ini" are refused.
std::string EntryTarget(std::string_view Name) {
  if (Name.empty() || Name.starts_with('/')) {
    throw ERestoreError("The backup archive's entry " + std::string(Name) + " has no relative path");
  }
  // The "<=" gives a name ending in "/" one more round: for "etc/" Start reaches 4, the size, the
  // component is empty and the name is refused. For "a/b" Start goes 0, 2, 4 and the loop ends.
  for (size_t Start = 0; Start <= Name.size();) {
    const size_t End = std::min(Name.find('/', Start), Name.size());
    const std::string_view Component = Name.substr(Start, End - Start);
    if (Component.empty() || Component == "." || Component == "..") {
      throw ERestoreError("The backup archive's entry " + std::string(Name) + " leaves its place");
    }
    Start = End + 1;
  }
  return "/" + std::string(Name);
}

void RenameArchive(const std::string& Source, const std::string& Target) {
  if (!Exists(Source)) throw ERestoreError(std::string(FileNotFoundText));
  // rename would replace an existing Target without a word, so it is ruled out first.
  if (Exists(Target)) throw ERestoreError(std::string(FileExistsText));
  if (::rename(Source.c_str(), Target.c_str()) != 0) throw ERestoreError("Cannot rename " + Source);
}

TRestore::TRestore(std::string Archive)
    : StopService([] { return core::ServiceStop("", core::CorvaneServiceName); }),
      StartService([] { return core::ServiceStart("", core::CorvaneServiceName); }),
      FArchive(std::move(Archive)) {}

void TRestore::Step(const std::string& Text, int Percent) const {
  if (OnStep) OnStep(Text, Percent);
}

// The archive carries the name with ".zip" only while the restore works on it. Every failure, a
// service that did not stop included, ends in the handler below, which gives the archive its name
// back, asks for the service to start and raises the message again.
void TRestore::Run() {
  const std::string Working = FArchive + ".zip";
  bool Renamed = false;
  try {
    Step("Stopping the Corvane System Service...", 25);
    // Replacing the database under a server that still runs would lose its writes or worse.
    if (!StopService()) throw ERestoreError("The Corvane System Service did not stop; nothing was restored");
    Step("Restoring configuration from archive...", 50);
    RenameArchive(FArchive, Working);
    // Tells the handler whether the archive was moved by this run; before this point there is
    // nothing to move back.
    Renamed = true;
    RestoreFiles(Working);
    Step("Restarting the Corvane System Service...", 75);
    StartService();
    Step("Done", 100);
    RenameArchive(Working, FArchive);
  } catch (const std::exception& Failure) {
    std::string Message = Failure.what();
    try {
      if (Renamed && !Exists(FArchive)) RenameArchive(Working, FArchive);
    } catch (const std::exception& Back) {
      // Added on a new line, so that the first failure stays at the head of the message.
      Message += std::string("\n") + Back.what();
    }
    // By now RestoreFiles has been left, so its uncommitted files have been rolled back before the
    // service starts again.
    StartService();
    throw ERestoreError(Message);
  }
}

// Unpacks the archive into a staging folder, checks the database and every entry's place, writes
// the new files beside their targets and only then moves them in. The database comes last, inside
// the commit.
void TRestore::RestoreFiles(const std::string& Working) {
  if (!core::ForceDataFolder()) throw ERestoreError("Cannot create the data folder " + core::GetDataFolder());
  const std::string DataFolder = AsFolder(Normal(core::GetDataFolder()));
  // Declared before Replacement and so destroyed after it; the staged files last until the commit,
  // with its database copy, has ended.
  const TStagingFolder Staging(DataFolder + std::string(core::BackupFolderName));
  const std::vector<TStagedEntry> Entries =
      StageArchive(Working, core::BackupArchiveReadPasswords(), AsFolder(Staging.Path()));

  const std::string Live = DataFolder + std::string(core::ConfigDatabaseName);
  // The archive holds the database as the copy made in the backup folder, not under its live path,
  // so it is looked for at the staging folder's path.
  const std::string CopyTarget = AsFolder(Staging.Path()) + std::string(core::ConfigDatabaseName);
  const auto Copy = std::find_if(Entries.rbegin(), Entries.rend(),
                                 [&CopyTarget](const TStagedEntry& Entry) { return Entry.Target == CopyTarget; });
  if (Copy == Entries.rend()) {
    throw ERestoreError("The backup archive holds no configuration database of the data folder " + DataFolder);
  }
  const std::set<std::string> Scripts = CheckedDatabase(Copy->Staged);

  // Every place is checked before any file is written.
  std::set<std::string> Targets;
  for (const TStagedEntry& Entry : Entries) {
    // The database copy is told apart by its address in Entries, not by its path, so another entry
    // with the same path still goes through the checks.
    if (&Entry == &*Copy) continue;
    // Left out of the data folder's own files are the staging folder and all paths that begin with
    // the live database's path. That prefix also covers the files SQLite keeps beside it, such as
    // those ending in "-wal" and "-shm".
    const bool InDataFolder = Inside(Entry.Target, DataFolder) && !Inside(Entry.Target, Staging.Path()) &&
                              !Entry.Target.starts_with(Live);
    if (!InDataFolder && !Scripts.contains(Entry.Target)) {
      throw ERestoreError("The backup archive's entry " + Entry.Target +
                          " lies outside the data folder and the event handlers' scripts");
    }
    // insert reports false for a path already in the set. Two entries for one target would
    // otherwise both be prepared, and the second would meet the first one's side file in Commit.
    if (!Targets.insert(Entry.Target).second) throw ERestoreError("The backup archive holds " + Entry.Target + " twice");
  }

  // canonical resolves links and raises for a missing path; ForceDataFolder has run before, so the
  // folder should exist.
  const std::string RealDataFolder = AsFolder(fs::canonical(DataFolder).string());
  TFileReplacement Replacement;
  for (const TStagedEntry& Entry : Entries) {
    if (&Entry == &*Copy) continue;
    const fs::path Folder = fs::path(Entry.Target).parent_path();
    std::error_code Error;
    fs::create_directories(Folder, Error);
    // Overwrites the error of create_directories: what counts is whether the folder can be
    // resolved now. AsFolder is applied to the result below because a file directly in the data
    // folder has "/data" as its folder, which only as "/data/" counts as inside "/data/".
    const fs::path RealFolder = fs::canonical(Folder, Error);
    // A link inside the data folder must not carry a file out of it.
    if (Error || (Inside(Entry.Target, DataFolder) && !Inside(AsFolder(RealFolder.string()), RealDataFolder))) {
      throw ERestoreError("Cannot restore " + Entry.Target);
    }
    // Only prepares a copy beside the target. If a later entry fails, Replacement's destructor
    // removes the copies made so far, and no target has changed.
    Replacement.Replace(Entry.Target, Entry.Staged, Entry.Mode);
  }
  // Runs the database copy after all files are in place. When it raises, Commit moves the old
  // files back, so new files are not left beside the old configuration.
  Replacement.Commit([&] { RestoreDatabase(Copy->Staged, Live); });
}

}  // namespace corvane::restore
