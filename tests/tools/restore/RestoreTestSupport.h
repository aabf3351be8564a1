// A data folder with a configuration database and event-handler scripts, inside the data
// folder and outside it, to back up and restore; and archives built entry by entry, the way a
// hostile one would be.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "core/HotBackup.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::restore {

inline std::string ReadText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

inline void WriteText(const std::string& Path, const std::string& Text) {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  std::ofstream(Path, std::ios::binary) << Text;
}

// One entry of a hand-made archive: a file, or a symbolic link when LinkTo is set.
struct TArchiveEntry {
  std::string Name;
  std::string Data;
  std::string LinkTo;
};

// Writes the entries into a zip archive with the traditional encryption under Password.
inline void WriteArchive(const std::string& Path, const std::vector<TArchiveEntry>& Entries,
                         const std::string& Password) {
  std::unique_ptr<archive, int (*)(archive*)> Writer(archive_write_new(), archive_write_free);
  ASSERT_EQ(archive_write_set_format_zip(Writer.get()), ARCHIVE_OK);
  ASSERT_EQ(archive_write_set_options(Writer.get(), "zip:encryption=zipcrypt"), ARCHIVE_OK);
  ASSERT_EQ(archive_write_set_passphrase(Writer.get(), Password.c_str()), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(Writer.get(), Path.c_str()), ARCHIVE_OK);
  for (const TArchiveEntry& Item : Entries) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> Entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(Entry.get(), Item.Name.c_str());
    archive_entry_set_perm(Entry.get(), 0644);
    if (Item.LinkTo.empty()) {
      archive_entry_set_filetype(Entry.get(), AE_IFREG);
      archive_entry_set_size(Entry.get(), static_cast<la_int64_t>(Item.Data.size()));
    } else {
      archive_entry_set_filetype(Entry.get(), AE_IFLNK);
      archive_entry_set_symlink(Entry.get(), Item.LinkTo.c_str());
    }
    ASSERT_EQ(archive_write_header(Writer.get(), Entry.get()), ARCHIVE_OK) << archive_error_string(Writer.get());
    if (!Item.Data.empty()) archive_write_data(Writer.get(), Item.Data.data(), Item.Data.size());
  }
  ASSERT_EQ(archive_write_close(Writer.get()), ARCHIVE_OK);
}

// The entry names of an archive, read with Password, and each entry's data.
inline std::vector<std::pair<std::string, std::string>> ReadArchive(const std::string& Path,
                                                                    const std::string& Password) {
  std::vector<std::pair<std::string, std::string>> Entries;
  std::unique_ptr<archive, int (*)(archive*)> Reader(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(Reader.get());
  archive_read_add_passphrase(Reader.get(), Password.c_str());
  if (archive_read_open_filename(Reader.get(), Path.c_str(), 65536) != ARCHIVE_OK) return Entries;
  archive_entry* Entry = nullptr;
  while (archive_read_next_header(Reader.get(), &Entry) == ARCHIVE_OK) {
    std::string Data;
    char Buffer[4096];
    for (la_ssize_t Got; (Got = archive_read_data(Reader.get(), Buffer, sizeof(Buffer))) > 0;) {
      Data.append(Buffer, static_cast<size_t>(Got));
    }
    Entries.emplace_back(archive_entry_pathname(Entry), std::move(Data));
  }
  return Entries;
}

// A data folder whose database names two scripts: one in the data folder's Scripts/ (where the
// editor keeps its templates) and one elsewhere, with capitals in its path; Scripts/ also holds
// an unnamed script and a text file.
class TBackupFolderTest : public core::TDataFolderTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(core::ForceDataFolder());
    {
      core::TCVDBObj Database(DatabaseFile());
      MakeTables(Database);
      ASSERT_TRUE(Database.SetAllScripts(std::string(core::GlobalID), {{OutsideScript(), 60, 10}, {InsideScript(), 70, 10}}));
    }
    WriteText(OutsideScript(), "outside v1");
    WriteText(InsideScript(), "inside v1");
    WriteText(ScriptsFolder() + "Extra.BAS", "extra v1");
    WriteText(ScriptsFolder() + "notes.txt", "not a script");
  }

  std::string OutsideScript() const { return Temp.File("Elsewhere/Handlers/OnLogin.PAS"); }
  std::string ScriptsFolder() const { return DataFolder() + std::string(core::ScriptsFolderName); }
  std::string InsideScript() const { return ScriptsFolder() + "sub/Connect.js"; }
  std::string Archive() const { return Temp.File("saved backups/Monday.cbak"); }

  void MakeBackup(bool WithScripts) {
    std::filesystem::create_directories(std::filesystem::path(Archive()).parent_path());
    core::THotBackup Backup;
    ASSERT_NO_THROW(Backup.Run(Archive(), WithScripts));
  }

  // The number of event handlers the live database holds.
  int64_t Handlers() {
    core::TCVDBObj Database(DatabaseFile());
    auto Row = Database.DBObj.Prepare("SELECT COUNT(*) FROM EVTHANDLERS");
    return Row.Step() ? Row.ColumnInt64(0) : -1;
  }
};

}  // namespace corvane::restore
