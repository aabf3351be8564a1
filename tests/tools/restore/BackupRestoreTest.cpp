// Hot backup and restore: the archive's entries and their order, the round trip, and every way
// a restore must refuse without touching a file.
#include <sys/stat.h>

#include <filesystem>

#include "core/CVDBSchema.h"
#include "platform/IniFile.h"
#include "tests/core/LogTestSupport.h"
#include "tests/tools/restore/RestoreTestSupport.h"
#include "tools/restore/Restore.h"

namespace corvane::restore {
namespace {

namespace fs = std::filesystem;

std::string Entry(const std::string& Path) { return core::BackupEntryName(Path); }

class BackupRestoreTest : public TBackupFolderTest {
protected:
  // A restore of Archive() whose service control only records the calls.
  TRestore MakeRestore(bool Stops = true) {
    TRestore Restore(Archive());
    Restore.StopService = [this, Stops] {
      Calls.push_back("stop");
      return Stops;
    };
    Restore.StartService = [this] {
      Calls.push_back("start");
      return true;
    };
    Restore.OnStep = [this](const std::string& Text, int Percent) { Steps.push_back(Text + " " + std::to_string(Percent)); };
    return Restore;
  }

  // Restores and returns the failure's message.
  std::string FailedRestore(bool Stops = true) {
    TRestore Restore = MakeRestore(Stops);
    try {
      Restore.Run();
    } catch (const ERestoreError& E) {
      return E.what();
    }
    ADD_FAILURE() << "the restore succeeded";
    return "";
  }

  void ExpectNothingTouched() {
    EXPECT_EQ(Handlers(), 2);
    EXPECT_EQ(ReadText(OutsideScript()), "outside v1");
    EXPECT_FALSE(fs::exists(DataFolder() + "bak"));
    EXPECT_EQ(Calls, (std::vector<std::string>{"stop", "start"}));
  }

  std::vector<std::string> Calls;
  std::vector<std::string> Steps;
};

TEST_F(BackupRestoreTest, BackupHoldsTheNamedScriptsThenTheFolderScriptsThenTheDatabase) {
  std::vector<std::string> Status;
  core::THotBackup Backup;
  Backup.OnStatus = [&Status](const std::string& Text) { Status.push_back(Text); };
  fs::create_directories(fs::path(Archive()).parent_path());
  WriteText(Archive(), "an older backup");
  WriteText(DataFolder() + "bak/left over", "x");
  ASSERT_NO_THROW(Backup.Run(Archive(), true));

  const auto Entries = ReadArchive(Archive(), core::BackupArchivePassword());
  std::vector<std::string> Names;
  for (const auto& [Name, Data] : Entries) Names.push_back(Name);
  EXPECT_EQ(Names, (std::vector<std::string>{Entry(OutsideScript()), Entry(InsideScript()),
                                             Entry(ScriptsFolder() + "Extra.BAS"),
                                             Entry(DataFolder() + "bak/" + std::string(core::ConfigDatabaseName))}));
  EXPECT_EQ(Entries[0].second, "outside v1");
  EXPECT_EQ(Entries.back().second.substr(0, 15), "SQLite format 3");
  EXPECT_EQ(Status, (std::vector<std::string>{"Starting backup...", "Enumerating files to include...",
                                              "Backing up database...", "Compressing backup archive..."}));
  // Private to its owner; nothing of the work left behind; the password is needed.
  struct stat Info;
  ASSERT_EQ(::stat(Archive().c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(DataFolder() + "bak"));
  EXPECT_FALSE(fs::exists(Archive() + ".zip"));
  EXPECT_TRUE(ReadArchive(Archive(), "wrong password").empty() ||
              ReadArchive(Archive(), "wrong password").front().second != "outside v1");
}

TEST_F(BackupRestoreTest, BackupWithoutScriptsHoldsOnlyTheDatabase) {
  MakeBackup(false);
  const auto Entries = ReadArchive(Archive(), core::BackupArchivePassword());
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0].first, Entry(DataFolder() + "bak/" + std::string(core::ConfigDatabaseName)));
}

// A failed backup leaves neither the staging folder nor a partial archive.
TEST_F(BackupRestoreTest, FailedBackupLeavesNothingBehind) {
  core::THotBackup Backup;
  EXPECT_THROW(Backup.Run(Temp.File("no such folder/x.cbak"), true), platform::EBaseError);
  EXPECT_FALSE(fs::exists(DataFolder() + "bak"));
  fs::remove(DatabaseFile());
  EXPECT_THROW(Backup.Run(Temp.File("x.cbak"), false), platform::EBaseError);
  EXPECT_FALSE(fs::exists(DataFolder() + "bak"));
  EXPECT_FALSE(fs::exists(Temp.File("x.cbak.zip")));
}

TEST_F(BackupRestoreTest, RestorePutsDatabaseAndScriptsBack) {
  MakeBackup(true);
  {
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.SetAllScripts(std::string(core::GlobalID), {}));
  }
  WriteText(OutsideScript(), "outside v2");
  fs::remove(InsideScript());
  // A stale write-ahead log of the old database must not be applied to the restored one.
  WriteText(DatabaseFile() + "-wal", "stale log");

  TRestore Restore = MakeRestore();
  ASSERT_NO_THROW(Restore.Run());
  EXPECT_EQ(Handlers(), 2);
  EXPECT_EQ(ReadText(OutsideScript()), "outside v1");
  EXPECT_EQ(ReadText(InsideScript()), "inside v1");
  EXPECT_FALSE(fs::exists(DatabaseFile() + "-wal.cvrestore-old"));
  EXPECT_FALSE(fs::exists(DataFolder() + "bak"));
  EXPECT_TRUE(fs::exists(Archive()));
  EXPECT_FALSE(fs::exists(Archive() + ".zip"));
  EXPECT_EQ(Calls, (std::vector<std::string>{"stop", "start"}));
  EXPECT_EQ(Steps, (std::vector<std::string>{"Stopping the Corvane System Service... 25",
                                             "Restoring configuration from archive... 50",
                                             "Restarting the Corvane System Service... 75", "Done 100"}));
  struct stat Info;
  ASSERT_EQ(::stat(DatabaseFile().c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  for (const auto& Left : fs::directory_iterator(fs::path(OutsideScript()).parent_path())) {
    EXPECT_EQ(Left.path().string(), OutsideScript());
  }
}

// A program still connected to the live database (CorvCLI, a sqlite3 shell) while a restore runs:
// the restore goes into the same file, so when that program's connection closes its SQLite
// deletes no write-ahead log that the restarted server writes to.
TEST_F(BackupRestoreTest, AProgramConnectedDuringARestoreTakesNothingFromTheRestoredDatabase) {
  MakeBackup(false);
  {
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.SetAllScripts(std::string(core::GlobalID), {}));
  }
  auto Connected = std::make_unique<core::TCVDBObj>(DatabaseFile());
  EXPECT_EQ(Connected->DBObj.Prepare("SELECT COUNT(*) FROM USERS").Step(), true);
  TRestore Restore = MakeRestore();
  ASSERT_NO_THROW(Restore.Run());
  EXPECT_EQ(Handlers(), 2);

  core::TCVDBObj Server(DatabaseFile());
  Connected.reset();
  ASSERT_TRUE(Server.SetAllScripts(std::string(core::GlobalID), {{InsideScript(), 70, 10}}));
  EXPECT_EQ(Handlers(), 1);
}

// Hostile or broken archives fail before any file is replaced; the service runs again and the
// archive keeps its name.
TEST_F(BackupRestoreTest, RefusedArchivesChangeNothing) {
  MakeBackup(true);
  const auto Saved = ReadArchive(Archive(), core::BackupArchivePassword());
  const TArchiveEntry Database{Saved.back().first, Saved.back().second, ""};
  const std::string Outside = Temp.File("outside.txt");
  const std::string Relative = Entry(DataFolder());
  struct TCase {
    const char* What;
    std::vector<TArchiveEntry> Entries;
    const char* Message;
  };
  const std::vector<TCase> Cases = {
      {"dot-dot", {{Relative + std::string(core::ScriptsFolderName) + "../../outside.txt", "x", ""}, Database}, "leaves its place"},
      {"absolute", {{Outside, "x", ""}, Database}, "has no relative path"},
      {"elsewhere", {{Entry(Outside), "x", ""}, Database}, "lies outside the data folder"},
      {"live database itself", {{Entry(DatabaseFile()), "x", ""}, Database}, "lies outside the data folder"},
      {"symlink", {{Relative + std::string(core::ScriptsFolderName) + "link", "", Outside}, Database}, "is not a plain file"},
      {"no database", {{Relative + std::string(core::ScriptsFolderName) + "a.pas", "x", ""}}, "holds no configuration database"},
      {"damaged database", {{Database.Name, "not a database at all", ""}}, "cannot be read"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Calls.clear();
    fs::remove(Archive());
    WriteArchive(Archive(), Case.Entries, core::BackupArchivePassword());
    EXPECT_NE(FailedRestore().find(Case.Message), std::string::npos);
    ExpectNothingTouched();
    EXPECT_FALSE(fs::exists(Outside));
    EXPECT_FALSE(fs::exists(ScriptsFolder() + "a.pas"));
    EXPECT_TRUE(fs::exists(Archive()));
  }
}

TEST_F(BackupRestoreTest, WrongPasswordMissingArchiveAndRunningServiceFail) {
  MakeBackup(true);
  platform::TIniFile(DataFolder() + std::string(core::BackupSettingsFileName))
      .WriteString(core::BackupSettingsSection, core::BackupPasswordKey, "11111111-2222-3333-4444-555555555555");
  EXPECT_FALSE(FailedRestore().empty());
  ExpectNothingTouched();
  EXPECT_TRUE(fs::exists(Archive()));

  Calls.clear();
  EXPECT_EQ(FailedRestore(false), "The Corvane System Service did not stop; nothing was restored");
  ExpectNothingTouched();

  Calls.clear();
  fs::remove(Archive());
  EXPECT_EQ(FailedRestore(), std::string(FileNotFoundText));
  ExpectNothingTouched();
}

// The database copy's content as Password opens the archive: empty when it does not.
std::string DatabaseCopyWith(const std::string& Archive, const std::string& Password) {
  const auto Entries = ReadArchive(Archive, Password);
  return Entries.empty() ? "" : Entries.back().second;
}

// A backup is encrypted with AES-256 under this installation's own random password: neither
// another installation's nor the password built into earlier versions opens it.
TEST_F(BackupRestoreTest, ABackupOpensOnlyWithItsOwnInstallationsPassword) {
  MakeBackup(false);
  const std::string Secret = DataFolder() + std::string(core::BackupSecretFileName);
  struct stat Info {};
  ASSERT_EQ(::stat(Secret.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  const std::string Own = core::BackupArchivePassword();
  EXPECT_TRUE(core::test::MatchesPattern(Own, "%%%%%%%%-%%%%-%%%%-%%%%-%%%%%%%%%%%%")) << Own;
  EXPECT_EQ(ReadText(Secret), Own + "\n");
  EXPECT_EQ(core::BackupArchivePassword(), Own);  // made once
  EXPECT_EQ(DatabaseCopyWith(Archive(), Own).substr(0, 15), "SQLite format 3");

  std::string Other;
  {
    core::TEnvironment OtherInstallation;
    OtherInstallation.Set("CORVANE_DATA_DIR", (Temp.File("Other") + "/").c_str());
    ASSERT_TRUE(core::ForceDataFolder());
    Other = core::BackupArchivePassword();
  }
  EXPECT_NE(Other, Own);
  EXPECT_EQ(DatabaseCopyWith(Archive(), Other), "");
  EXPECT_EQ(DatabaseCopyWith(Archive(), std::string(core::LegacyBackupArchivePassword)), "");

  // Each entry is stored with the WinZip AES method (99), not the traditional cipher.
  const std::string Bytes = ReadText(Archive());
  ASSERT_GT(Bytes.size(), 10u);
  EXPECT_EQ(Bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(static_cast<unsigned char>(Bytes[8]) | static_cast<unsigned char>(Bytes[9]) << 8, 99);

  // A password that an administrator sets wins over the installation's own.
  platform::TIniFile(DataFolder() + std::string(core::BackupSettingsFileName))
      .WriteString(core::BackupSettingsSection, core::BackupPasswordKey, "chosen by the administrator");
  fs::remove(Archive());
  MakeBackup(false);
  EXPECT_EQ(DatabaseCopyWith(Archive(), "chosen by the administrator").substr(0, 15), "SQLite format 3");
  EXPECT_EQ(DatabaseCopyWith(Archive(), Own), "");
}

// An archive of an earlier version: the traditional encryption under the built-in password.
TEST_F(BackupRestoreTest, AnOlderArchiveWithTheBuiltInPasswordStillRestores) {
  MakeBackup(false);
  const auto Saved = ReadArchive(Archive(), core::BackupArchivePassword());
  ASSERT_EQ(Saved.size(), 1u);
  fs::remove(Archive());
  WriteArchive(Archive(), {{Saved[0].first, Saved[0].second, ""}},
               std::string(core::LegacyBackupArchivePassword));
  {
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.SetAllScripts(std::string(core::GlobalID), {}));
  }
  ASSERT_EQ(Handlers(), 0);
  TRestore Restore = MakeRestore();
  ASSERT_NO_THROW(Restore.Run());
  EXPECT_EQ(Handlers(), 2);
}

TEST(EntryTargetTest, RefusesEveryNameThatLeavesItsPlace) {
  EXPECT_EQ(EntryTarget("var/lib/corvane/bak/Corvane.Config.sqlite"), "/var/lib/corvane/bak/Corvane.Config.sqlite");
  EXPECT_EQ(EntryTarget("a b/c..d/.e"), "/a b/c..d/.e");
  for (const char* Name : {"", "/etc/passwd", "..", "../x", "a/../../x", "a/./b", "a//b", "a/", "a/.."}) {
    SCOPED_TRACE(Name);
    EXPECT_THROW(EntryTarget(Name), ERestoreError);
  }
}

}  // namespace
}  // namespace corvane::restore
