// Hot backup: online copy of the live database into a private staging folder, then one zip
// archive encrypted with AES-256, written under a working name and moved to the destination
// when complete; and the installation's archive password.
#include "core/HotBackup.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/Helpers.h"
#include "platform/Descriptor.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

struct TWriterDeleter {
  // archive_write_free also closes an archive that is still open, which can write to its
  // descriptor, so the descriptor has to outlive the writer.
  void operator()(archive* Archive) const noexcept { archive_write_free(Archive); }
};
struct TEntryDeleter {
  void operator()(archive_entry* Entry) const noexcept { archive_entry_free(Entry); }
};
struct TConnectionDeleter {
  void operator()(sqlite3* Connection) const noexcept { sqlite3_close_v2(Connection); }
};
using TConnection = std::unique_ptr<sqlite3, TConnectionDeleter>;

// libarchive's reason is copied into the exception before unwinding frees the writer that owns the
// text. Without an archive, or when it holds no reason, the message is What alone.
[[noreturn]] void Fail(const std::string& What, archive* Archive = nullptr) {
  const char* Reason = Archive != nullptr ? archive_error_string(Archive) : nullptr;
  throw platform::EBaseError(What + (Reason != nullptr ? std::string(": ") + Reason : std::string()));
}

// A path removed (with everything below it) when the object goes, unless released.
class TRemovedOnExit {
public:
  explicit TRemovedOnExit(std::string Path) : FPath(std::move(Path)) {}
  ~TRemovedOnExit() {
    std::error_code Ignored;
    // The error_code overload keeps this destructor from throwing while another exception is
    // already unwinding.
    if (!FPath.empty()) fs::remove_all(FPath, Ignored);
  }
  TRemovedOnExit(const TRemovedOnExit&) = delete;
  TRemovedOnExit& operator=(const TRemovedOnExit&) = delete;
  void Release() noexcept { FPath.clear(); }

private:
  std::string FPath;
};

// The extension is lower-cased first, so "Login.PAS" counts as a script just like "login.pas".
bool IsScriptFile(const fs::path& Path) {
  const std::string Extension = platform::LowerCaseASCII(Path.extension().string());
  return Extension == ".pas" || Extension == ".js" || Extension == ".cpp" || Extension == ".bas";
}

// Removes what a failed earlier run left and makes the staging folder private to its owner.
std::string MakeStagingFolder() {
  const std::string Folder = GetDataFolder() + std::string(BackupFolderName);
  std::error_code Error;
  fs::remove_all(Folder, Error);
  // A plain mkdir fails when the name exists, so success means a new, empty folder that had mode
  // 0700 from the start. Removing a folder that was not there is no error above.
  if (Error || ::mkdir(Folder.c_str(), 0700) != 0) {
    throw platform::EBaseError("Cannot create the folder " + Folder);
  }
  return Folder;
}

void CopyLiveDatabase(const std::string& Copy) {
  const std::string Live = GetDataFolder() + std::string(ConfigDatabaseName);
  sqlite3* Opened = nullptr;
  const int Result = sqlite3_open_v2(Live.c_str(), &Opened, SQLITE_OPEN_READONLY, nullptr);
  // SQLite usually hands out a connection even when opening fails, and it must still be closed. It
  // is therefore owned before Result is tested; it is null only when there was no memory for it,
  // and then the text comes from the code.
  TConnection Source(Opened);
  if (Result != SQLITE_OK) {
    throw platform::EBaseError(Source ? sqlite3_errmsg(Source.get()) : sqlite3_errstr(Result));
  }
  sqlite3_busy_timeout(Source.get(), SQLiteBusyTimeoutMs);
  const int Copied = BackupDatabase(Source.get(), Copy, nullptr, BackupPagesPerStep, BackupPauseMs);
  // BackupDatabase has closed its destination connection by now, so only the result code is left
  // to make a message from.
  if (Copied != SQLITE_OK) throw platform::EBaseError(sqlite3_errstr(Copied));
}

void AddFile(archive* Writer, const std::string& Path) {
  const platform::TDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat Info;
  // The checks use the open descriptor, not the path, so the attributes in the entry belong to the
  // very file whose bytes are read below. Directories and other special files are refused.
  if (File.Get() < 0 || ::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
    Fail("Cannot read the file " + Path);
  }
  std::unique_ptr<archive_entry, TEntryDeleter> Entry(archive_entry_new());
  if (!Entry) throw std::bad_alloc();
  archive_entry_copy_stat(Entry.get(), &Info);
  archive_entry_set_pathname(Entry.get(), BackupEntryName(Path).c_str());
  if (archive_write_header(Writer, Entry.get()) != ARCHIVE_OK) Fail("Cannot write the archive", Writer);
  char Buffer[65536];
  // read gives 0 at the end of the file, which ends the loop; a negative result raises, so a read
  // error is not taken for the end.
  for (ssize_t Got; (Got = ::read(File.Get(), Buffer, sizeof(Buffer))) != 0;) {
    if (Got < 0) Fail("Cannot read the file " + Path);
    if (archive_write_data(Writer, Buffer, static_cast<size_t>(Got)) < 0) Fail("Cannot write the archive", Writer);
  }
}

}  // namespace

namespace {

// Empty means that no password is configured; a missing key and a blank value read the same.
std::string ConfiguredBackupPassword() {
  const platform::TIniFile Settings(GetDataFolder() + std::string(BackupSettingsFileName));
  return Settings.ReadString(BackupSettingsSection, BackupPasswordKey, "");
}

std::string BackupSecretPath() { return GetDataFolder() + std::string(BackupSecretFileName); }

// The installation's secret; empty when there is none yet.
std::string ReadBackupSecret() {
  const std::string Path = BackupSecretPath();
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, which then
  // raises below.
  platform::TDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (File.Get() < 0) {
    // Only a missing file counts as "none yet". Any other error raises, so a secret that exists
    // but cannot be read is not treated as absent.
    if (errno == ENOENT) return {};
    throw platform::EBaseError("Cannot read the backup password file " + Path);
  }
  char Text[128];
  const ssize_t Got = ::read(File.Get(), Text, sizeof(Text));
  // Trimming takes off the line break that MakeBackupSecret writes after the secret. A failed read
  // gives an empty text and so raises below.
  const std::string Secret(platform::TrimControls(std::string_view(Text, Got > 0 ? static_cast<size_t>(Got) : 0)));
  if (Secret.empty()) throw platform::EBaseError("The backup password file " + Path + " is empty");
  return Secret;
}

// Writes a new secret under a temporary name and links it into place, so a program that reads
// it at the same moment finds either no file or the whole secret; when another program made
// one first, that one stays.
void MakeBackupSecret() {
  std::string Secret = NewGUIDStr();
  // A GUID text has 38 characters, 36 between two braces; NewGUIDStr gives an empty one when there
  // are no random bytes.
  if (Secret.size() != 38) throw platform::EBaseError("Cannot make a backup password");
  Secret = Secret.substr(1, 36) + "\n";
  const std::string Path = BackupSecretPath();
  std::string Temporary = Path + ".XXXXXX";
  // mkstemp replaces the six X's in Temporary itself, so the guard below must be made after it to
  // hold the real name.
  platform::TDescriptor File(::mkstemp(Temporary.data()));  // mode 0600
  if (File.Get() < 0) throw platform::EBaseError("Cannot write the backup password file " + Path);
  TRemovedOnExit TemporaryGone(Temporary);
  // The order matters: the bytes are written and synced before link gives them their final name.
  // link never replaces an existing file, and EEXIST counts as success because another program's
  // secret is then in place. The guard afterwards removes only the temporary name, not the linked
  // file.
  if (::write(File.Get(), Secret.data(), Secret.size()) != static_cast<ssize_t>(Secret.size()) ||
      ::fsync(File.Get()) != 0 || (::link(Temporary.c_str(), Path.c_str()) != 0 && errno != EEXIST)) {
    throw platform::EBaseError("Cannot write the backup password file " + Path);
  }
}

}  // namespace

std::string BackupArchivePassword() {
  if (std::string Configured = ConfiguredBackupPassword(); !Configured.empty()) return Configured;
  if (std::string Secret = ReadBackupSecret(); !Secret.empty()) return Secret;
  MakeBackupSecret();
  // The file is read back instead of returning the text just made, since another program's secret
  // may have won the race.
  return ReadBackupSecret();
}

// Unlike BackupArchivePassword, this never makes a secret: a new random one could not open an
// archive that already exists.
std::vector<std::string> BackupArchiveReadPasswords() {
  std::vector<std::string> Passwords;
  if (std::string Configured = ConfiguredBackupPassword(); !Configured.empty()) {
    Passwords.push_back(std::move(Configured));
  } else if (std::string Secret = ReadBackupSecret(); !Secret.empty()) {
    Passwords.push_back(std::move(Secret));
  }
  Passwords.emplace_back(LegacyBackupArchivePassword);
  return Passwords;
}

// Every leading slash goes, so "/var/a.db" and "//var/a.db" both give "var/a.db".
std::string BackupEntryName(std::string_view Path) {
  while (Path.starts_with('/')) Path.remove_prefix(1);
  return std::string(Path);
}

int BackupDatabase(sqlite3* Source, const std::string& DestFile, const TBackupProgress& Progress,
                   int32_t PagesPerStep, int32_t PauseMs) {
  // The file is made first so that it is private before SQLite writes any page into it.
  CreatePrivateDatabaseFile(DestFile);
  sqlite3* Opened = nullptr;
  int Result = sqlite3_open_v2(DestFile.c_str(), &Opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const TConnection Dest(Opened);
  if (Result != SQLITE_OK) return Result;
  sqlite3_backup* Backup = sqlite3_backup_init(Dest.get(), "main", Source, "main");
  // When the backup cannot start, SQLite leaves the reason in the destination connection.
  if (Backup == nullptr) return sqlite3_errcode(Dest.get());
  do {
    Result = sqlite3_backup_step(Backup, PagesPerStep);
    if (Progress) Progress(sqlite3_backup_remaining(Backup), sqlite3_backup_pagecount(Backup));
    // SQLITE_OK means that pages remain, while busy and locked can be retried; SQLITE_DONE and
    // real errors end the loop. The pause leaves the source free for its other users. With 50
    // pages a step and 50 ms, 120 pages take three steps and two pauses, at least 100 ms, if
    // nothing is locked.
    if (Result == SQLITE_OK || Result == SQLITE_BUSY || Result == SQLITE_LOCKED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
    }
  } while (Result == SQLITE_OK || Result == SQLITE_BUSY || Result == SQLITE_LOCKED);
  sqlite3_backup_finish(Backup);
  // sqlite3_backup_finish leaves the outcome in the destination connection: 0 after a complete
  // copy, else the error that stopped the steps. Result cannot be returned instead, as it holds
  // SQLITE_DONE on success.
  return sqlite3_errcode(Dest.get());
}

std::vector<std::string> BackupScriptFiles() {
  std::vector<std::string> Named;
  const std::unique_ptr<TCVDBObj> Database = OpenExistingConfigDatabase();
  // An unreadable database raises, so a backup asked to hold scripts is not made without the ones
  // that handlers name.
  if (!Database || !Database->GetScriptsForBak(Named)) {
    throw platform::EBaseError("Cannot read the event handlers of the configuration database");
  }
  std::vector<std::string> Files;
  for (const std::string& Script : Named) {
    std::error_code Error;
    // A handler may name a script that is gone; it is left out here, since AddFile would fail the
    // whole backup on it.
    if (fs::is_regular_file(Script, Error)) Files.push_back(Script);
  }
  std::vector<std::string> Found;
  std::error_code Error;
  const std::string Folder = GetDataFolder() + std::string(ScriptsFolderName);
  // A missing scripts folder sets Error at once, so the loop adds nothing and the backup goes on.
  for (fs::recursive_directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
    std::error_code Ignored;
    if (It->is_regular_file(Ignored) && IsScriptFile(It->path())) Found.push_back(It->path().string());
  }
  // Directory order is unspecified; sorting gives the archive a repeatable order.
  std::sort(Found.begin(), Found.end());
  for (std::string& Path : Found) {
    if (std::find(Files.begin(), Files.end(), Path) == Files.end()) Files.push_back(std::move(Path));
  }
  return Files;
}

void THotBackup::Status(const std::string& Text) const {
  // Calling an empty std::function throws, so a caller may leave either callback unset.
  if (OnStatus) OnStatus(Text);
}

void THotBackup::Progress(int32_t Percent) const {
  if (OnProgress) OnProgress(Percent);
}

void THotBackup::Run(const std::string& Destination, bool WithScripts) {
  Status("Starting backup...");
  Progress(0);
  std::error_code Error;
  // Removing a file that does not exist sets no error. Doing this first is what leaves Destination
  // absent when a later step fails.
  if (fs::remove(Destination, Error); Error) throw platform::EBaseError("Cannot replace " + Destination);

  Status("Enumerating files to include...");
  std::vector<std::string> Files;
  if (WithScripts) Files = BackupScriptFiles();

  Status("Backing up database...");
  const std::string Staging = MakeStagingFolder();
  const TRemovedOnExit StagingGone(Staging);
  const std::string Copy = Staging + std::string(ConfigDatabaseName);
  CopyLiveDatabase(Copy);
  // With the copy added, Files has at least one entry, so the percentage below never divides by
  // zero.
  Files.push_back(Copy);

  Status("Compressing backup archive...");
  // The working name lies in the destination's folder, so the final rename stays within one file
  // system. "/b/day.zip" is written as "/b/day.zip.zip".
  const std::string Working = Destination + ".zip";
  ::unlink(Working.c_str());
  TRemovedOnExit WorkingGone(Working);
  // O_EXCL insists on a new file, so mode 0600 applies; an existing file would keep its own mode.
  platform::TDescriptor Output(::open(Working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (Output.Get() < 0) throw platform::EBaseError("Cannot create the archive " + Working);
  {
    // The inner block frees the writer before Output is synced and closed.
    const std::unique_ptr<archive, TWriterDeleter> Writer(archive_write_new());
    if (!Writer) throw std::bad_alloc();
    const std::string Password = BackupArchivePassword();
    if (archive_write_set_format_zip(Writer.get()) != ARCHIVE_OK ||
        archive_write_set_options(Writer.get(), "zip:encryption=aes256") != ARCHIVE_OK ||
        archive_write_set_passphrase(Writer.get(), Password.c_str()) != ARCHIVE_OK ||
        archive_write_open_fd(Writer.get(), Output.Get()) != ARCHIVE_OK) {
      Fail("Cannot write the archive", Writer.get());
    }
    for (size_t Index = 0; Index < Files.size(); ++Index) {
      AddFile(Writer.get(), Files[Index]);
      // Progress counts files, not bytes: three files report 33, 66 and 100.
      Progress(static_cast<int32_t>((Index + 1) * 100 / Files.size()));
    }
    // Closing writes the zip's central directory, so a full disk may show only here. The deleter
    // ignores such errors, hence the explicit close.
    if (archive_write_close(Writer.get()) != ARCHIVE_OK) Fail("Cannot write the archive", Writer.get());
  }
  // The data reaches the disk before the rename, so Destination never names an archive that is
  // still unsynced.
  const bool Synced = ::fsync(Output.Get()) == 0;
  Output.Close();
  if (!Synced) throw platform::EBaseError("Cannot write the archive " + Working);
  if (::rename(Working.c_str(), Destination.c_str()) != 0) {
    throw platform::EBaseError("Cannot move the archive to " + Destination);
  }
  // After the rename the working name is gone, so the guard has nothing left to remove.
  WorkingGone.Release();
}

}  // namespace corvane::core
