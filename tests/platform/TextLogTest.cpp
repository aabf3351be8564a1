/*
 * Writes log lines with fixed timestamps into a private folder and reads the files back from disk.
 * The timestamp picks the file by its date and also opens the line. The fixture redirects TMPDIR
 * before a log is built, since the fallback folder lies beneath it, and restores it afterwards.
 */
#include "platform/TextLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// A missing file reads as empty text, so the comparison fails instead of throwing.
std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// A fresh folder, removed with its contents; TMPDIR points into it while the object lives, so
// the writer's fallback folder is private to the test.
class TextLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string Template = (fs::temp_directory_path() / "corvane-textlog-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path needs a writable string.
    ASSERT_NE(::mkdtemp(Template.data()), nullptr);
    Root = Template;
    fs::create_directory(Root / "tmp");
    if (const char* Old = std::getenv("TMPDIR")) OldTmpDir = Old;
    ::setenv("TMPDIR", (Root / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (OldTmpDir) {
      ::setenv("TMPDIR", OldTmpDir->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code Ignored;
    fs::remove_all(Root, Ignored);
  }
  std::string Folder(const std::string& Name) const { return (Root / Name).string() + "/"; }

  fs::path Root;
  // Empty when TMPDIR was not set, so that TearDown unsets it rather than leaving an empty value.
  std::optional<std::string> OldTmpDir;
};

// The two stamps lie one millisecond apart across midnight, so a single log object has to change
// files between them.
TEST_F(TextLogTest, EachLineLandsInTheFileOfItsOwnDay) {
  {
    TTextLog Log("CorvaneSvc.exe", Folder("Logs"));
    Log.Write(EncodeDateTime(2013, 5, 31, 23, 59, 59, 999), "[00000F3C] {007} ", "last of May");
    Log.Write(EncodeDateTime(2013, 6, 1, 0, 0, 0, 0), "[00000F3C] {999} ", "gr\xC3\xBC\xC3\x9F");
  }
  EXPECT_EQ(ReadText(Root / "Logs/CorvaneSvc.exe.2013_05_31.log"),
            "2013-05-31 23:59:59.999; [00000F3C] {007} last of May\r\n");
  EXPECT_EQ(ReadText(Root / "Logs/CorvaneSvc.exe.2013_06_01.log"),
            "2013-06-01 00:00:00.000; [00000F3C] {999} gr\xC3\xBC\xC3\x9F\r\n");
  struct stat Info {};
  ASSERT_EQ(::stat((Root / "Logs/CorvaneSvc.exe.2013_06_01.log").c_str(), &Info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
}

TEST_F(TextLogTest, EveryLineReachesItsFileAsItIsWrittenAndAppends) {
  const fs::path File = Root / "Logs/p.2020_02_29.log";
  const TDateTime When = EncodeDateTime(2020, 2, 29, 12, 0, 0, 0);
  // Both writes give this same line, as the prefix and the text are joined without a separator:
  // "0123" + "456789" equals "" + "0123456789".
  const std::string Line = "2020-02-29 12:00:00.000; 0123456789\r\n";
  TTextLog Log("p", Folder("Logs"));
  Log.Write(When, "0123", "456789");
  EXPECT_EQ(ReadText(File), Line);  // no flush: nothing waits in memory
  Log.Write(When, "", "0123456789");
  EXPECT_EQ(ReadText(File), Line + Line);
}

TEST_F(TextLogTest, FallsBackToAPrivateTemporaryFolderUntilTheFolderIsSetAgain) {
  const TDateTime When = EncodeDateTime(2021, 1, 2, 3, 4, 5, 6);
  // Two levels are missing here, so the log cannot make the folder and turns to LOG under TMPDIR.
  TTextLog Log("p", Folder("missing/Logs"));
  Log.Write(When, "", "one");
  EXPECT_FALSE(fs::exists(Root / "missing"));
  EXPECT_EQ(ReadText(Root / "tmp/LOG/p.2021_01_02.log"), "2021-01-02 03:04:05.006; one\r\n");
  EXPECT_EQ(fs::status(Root / "tmp/LOG").permissions() & fs::perms::all, fs::perms::owner_all);

  // Only the last level of a folder is made.
  Log.SetFolder(Folder("Logs"));
  Log.Write(When, "", "two");
  EXPECT_EQ(ReadText(Root / "Logs/p.2021_01_02.log"), "2021-01-02 03:04:05.006; two\r\n");
}

TEST_F(TextLogTest, AFallbackFolderThatOthersControlIsNotUsed) {
  fs::create_directory(Root / "elsewhere");
  // A symbolic link stands where the fallback folder would be. With the first folder impossible
  // too, the line is dropped without an exception, and nothing appears behind the link.
  fs::create_directory_symlink(Root / "elsewhere", Root / "tmp/LOG");
  {
    TTextLog Log("p", Folder("missing/Logs"));
    Log.Write(EncodeDateTime(2021, 1, 2, 3, 4, 5, 6), "", "lost");
  }
  EXPECT_TRUE(fs::is_empty(Root / "elsewhere"));
}

}  // namespace
}  // namespace corvane::platform
