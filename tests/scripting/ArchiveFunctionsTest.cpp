// AddToZip against the real listers: unzip for zip archives, tar for the tar kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include "scripting/ScriptFunctions.h"
#include "tests/scripting/ScriptTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::scripting {
namespace {

using Names = std::vector<std::string>;

// Each test starts with its own temporary folder, where "in" holds two .txt files, one .log file
// and a subfolder. Archives are written by AddToZip and read back by separate programs, so a
// mistake shared by a writer and reader of our own could not hide.
class ArchiveFunctionsInterop : public ::testing::Test {
protected:
  ArchiveFunctionsInterop() {
    // A folder whose name matches *.txt, so that the masks below would pick it up if folders were
    // not skipped.
    ForceDirectories(Temp.File("in/folder.txt"));
    StringToFile("alpha", Temp.File("in/a.txt"));
    StringToFile("bravo", Temp.File("in/b.txt"));
    StringToFile("charlie", Temp.File("in/c.log"));
  }

  // The entry names a lister prints, sorted.
  static Names Listed(const std::string& Program, const std::vector<std::string>& Args) {
    const corvane::test::TChildResult Run = corvane::test::RunChild(Program, Args);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    Names Result;
    // Splits the output at newlines. When no newline is left, find gives npos and min turns it
    // into the size, so an unfinished last line still counts; empty lines are dropped. "b\na\n"
    // gives a and b after sorting.
    for (size_t Start = 0, End; Start < Run.Out.size(); Start = End + 1) {
      End = std::min(Run.Out.find('\n', Start), Run.Out.size());
      if (End > Start) Result.push_back(Run.Out.substr(Start, End - Start));
    }
    std::sort(Result.begin(), Result.end());
    return Result;
  }
  static Names ZipNames(const std::string& Zip) { return Listed("/usr/bin/unzip", {"-Z1", Zip}); }
  // The exit code is not checked here, so a missing entry shows only as text that differs from the
  // expected content.
  static std::string ZipEntry(const std::string& Zip, const std::string& Name) {
    return corvane::test::RunChild("/usr/bin/unzip", {"-p", Zip, Name}).Out;
  }

  ssh::test::TTempDir Temp;
};

TEST_F(ArchiveFunctionsInterop, ZipArchivesGrowAndReplaceEntries) {
  const std::string Zip = Temp.File("out/backup.zip");
  ForceDirectories(Temp.File("out"));
  EXPECT_TRUE(AddToZip(Temp.File("in/*.txt"), Zip));
  EXPECT_EQ(ZipNames(Zip), (Names{"a.txt", "b.txt"}));  // folders never, even when they match
  // unzip -l reads the archive as a whole, too.
  EXPECT_EQ(corvane::test::RunChild("/usr/bin/unzip", {"-l", Zip}).ExitCode, 0);

  // The file changes after it was archived, so adding it again must replace the entry: the list
  // still has one a.txt, with the new text, and b.txt is untouched.
  StringToFile("alpha, second edition", Temp.File("in/a.txt"));
  EXPECT_TRUE(AddToZip(Temp.File("in/?.log"), Zip));
  EXPECT_TRUE(AddToZip(Temp.File("in/a.txt"), Zip));
  EXPECT_EQ(ZipNames(Zip), (Names{"a.txt", "b.txt", "c.log"}));
  EXPECT_EQ(ZipEntry(Zip, "a.txt"), "alpha, second edition");
  EXPECT_EQ(ZipEntry(Zip, "b.txt"), "bravo");
  // Nothing matching still leaves a valid archive.
  EXPECT_TRUE(AddToZip(Temp.File("in/*.none"), Temp.File("out/empty.zip")));
  EXPECT_TRUE(FileExists(Temp.File("out/empty.zip")));
}

TEST_F(ArchiveFunctionsInterop, TarKindsByNameAndExistingArchivesByContent) {
  struct TCase {
    const char* Name;
    const char* ListFlags;
  };
  // Each archive is built in two calls, so the second must extend an existing file, for the
  // compressed kinds too. The z and j flags make tar read gzip and bzip2, which fails if the name
  // did not select that compression.
  for (const TCase& Case : {TCase{"t.tar", "-tf"}, TCase{"t.tar.gz", "-tzf"}, TCase{"t.tgz", "-tzf"},
                            TCase{"t.tar.bz2", "-tjf"}}) {
    SCOPED_TRACE(Case.Name);
    const std::string Archive = Temp.File(Case.Name);
    EXPECT_TRUE(AddToZip(Temp.File("in/*.txt"), Archive));
    EXPECT_TRUE(AddToZip(Temp.File("in/*.log"), Archive));
    EXPECT_EQ(Listed("/usr/bin/tar", {Case.ListFlags, Archive}), (Names{"a.txt", "b.txt", "c.log"}));
  }
  // A zip archive under a tar name stays a zip archive.
  const std::string Disguised = Temp.File("zip-inside.tar");
  // The archive is created under a .zip name and then renamed, so its name and its content
  // disagree when the second file is added. unzip must still list both entries.
  EXPECT_TRUE(AddToZip(Temp.File("in/a.txt"), Temp.File("real.zip")));
  ASSERT_TRUE(FileRename(Temp.File("real.zip"), Disguised));
  EXPECT_TRUE(AddToZip(Temp.File("in/b.txt"), Disguised));
  EXPECT_EQ(ZipNames(Disguised), (Names{"a.txt", "b.txt"}));
}

TEST_F(ArchiveFunctionsInterop, FailuresRaiseAndLeaveTheOldArchive) {
  // AddToZip does not create the archive's folder, which is why the first test makes "out" itself.
  EXPECT_THROW(AddToZip(Temp.File("in/*.txt"), Temp.File("no/such/folder.zip")), platform::EBaseError);
  const std::string Broken = Temp.File("broken.zip");
  StringToFile("this is no archive", Broken);
  EXPECT_THROW(AddToZip(Temp.File("in/*.txt"), Broken), platform::EBaseError);
  EXPECT_EQ(FileToString(Broken), "this is no archive");
  // The -A flag lists hidden names as well, so a leftover temporary file would show up even if its
  // name began with a dot.
  EXPECT_EQ(Listed("/usr/bin/ls", {"-A", Temp.File("")}), (Names{"broken.zip", "in"}));  // no part files left
  // In a script the failure stops the script.
  core::TSSHSession Session;
  const std::string Error = test::RunPascal(Session, "begin AddToZip('" + Temp.File("in/*.txt") + "', '" + Broken +
                                                         "'); Session.CustomData := 'went on'; end.");
  // rfind with position 0 tests for a prefix, which leaves the rest of the message open.
  EXPECT_EQ(Error.rfind("run: Cannot open the archive " + Broken, 0), 0u) << Error;
  // The assignment after AddToZip never ran, so CustomData is still empty.
  EXPECT_EQ(Session.CustomData(), "");
}

}  // namespace
}  // namespace corvane::scripting
