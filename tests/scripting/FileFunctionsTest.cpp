// The file-name, file and folder functions of the script library, against real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/Clock.h"
#include "scripting/ScriptFunctions.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::scripting {
namespace {

using ssh::test::TTempDir;

// The extension includes its dot and the path its final slash, so path plus file name gives back
// the full name in each row.
TEST(ScriptFileNames, TextOperations) {
  struct TCase {
    std::string Name, Ext, FileName, Path, NewExt, Changed;
  };
  // Only the last extension counts: archive.tar.gz has .gz, and changing it to .zip keeps .tar. An
  // empty new extension removes the old one with its dot, and a name that ends in a slash simply
  // gets the extension appended.
  const TCase Cases[] = {
      {"/srv/in/report.txt", ".txt", "report.txt", "/srv/in/", ".bak", "/srv/in/report.bak"},
      {"/srv/in/archive.tar.gz", ".gz", "archive.tar.gz", "/srv/in/", ".zip", "/srv/in/archive.tar.zip"},
      // A dot in a folder name is no extension.
      {"/srv/v1.2/README", "", "README", "/srv/v1.2/", ".md", "/srv/v1.2/README.md"},
      {"plain", "", "plain", "", ".x", "plain.x"},
      {"/srv/in/", "", "", "/srv/in/", ".x", "/srv/in/.x"},
      {"/srv/in/report.txt", ".txt", "report.txt", "/srv/in/", "", "/srv/in/report"},
      {"", "", "", "", ".x", ".x"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ExtractFileExt(Case.Name), Case.Ext);
    EXPECT_EQ(ExtractFileName(Case.Name), Case.FileName);
    EXPECT_EQ(ExtractFilePath(Case.Name), Case.Path);
    EXPECT_EQ(ChangeFileExt(Case.Name, Case.NewExt), Case.Changed);
  }
}

// A mask must cover the whole name and is case-sensitive. A star matches any run of characters,
// even an empty one, and a question mark exactly one.
TEST(ScriptFileNames, Masks) {
  struct TCase {
    const char* Name;
    const char* Mask;
    bool Matches;
  };
  // Brackets are ordinary characters, so a[1].* matches a[1].txt. For mississippi against *ss*pi,
  // the first star takes "mi" and the second "issip", which needs a matcher that does not stop at
  // the first "pi"-like start it meets.
  const TCase Cases[] = {
      {"a.exe", "*.exe", true},   {"a.exe.txt", "*.exe", false}, {".exe", "*.exe", true},
      {"abc", "a?c", true},       {"ac", "a?c", false},          {"aXbXc", "a*b*c", true},
      {"a[1].txt", "a[1].*", true}, {"abc", "*", true},          {"", "*", true},
      {"", "?", false},           {"mississippi", "*ss*pi", true}, {"abc", "ABC", false},
      {"*x", "*", true},          {"a*b", "a*b", true},            {"axxb", "a*b", true},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(MatchesMask(Case.Name, Case.Mask), Case.Matches) << Case.Name << " ~ " << Case.Mask;
}

class ScriptFiles : public ::testing::Test {
protected:
  // Returns the full path, so a test can create a file and name it in one step.
  std::string Write(const std::string& Name, const std::string& Text) const {
    StringToFile(Text, Temp.File(Name));
    return Temp.File(Name);
  }
  TTempDir Temp;
};

TEST_F(ScriptFiles, ExistenceAndFolders) {
  const std::string File = Write("f.txt", "x");
  const std::string Folder = Temp.File("a/b/c");
  EXPECT_TRUE(FileExists(File));
  EXPECT_FALSE(DirectoryExists(File));
  // An empty name gives the temporary folder itself: it exists, but as a folder and not as a file.
  EXPECT_FALSE(FileExists(Temp.File("")));
  EXPECT_TRUE(DirectoryExists(Temp.File("")));
  EXPECT_FALSE(FileExists(Temp.File("missing")));
  EXPECT_TRUE(ForceDirectories(Folder));
  EXPECT_TRUE(DirectoryExists(Folder));
  // A folder that is already there counts as success, so the call can be repeated.
  EXPECT_TRUE(ForceDirectories(Folder));
  // A path that runs through a plain file cannot be created and gives false, whereas an empty path
  // raises an error.
  EXPECT_FALSE(ForceDirectories(File + "/sub"));
  EXPECT_THROW(ForceDirectories(""), platform::EBaseError);
  // Links count by their targets.
  std::filesystem::create_symlink(File, Temp.File("link"));
  std::filesystem::create_directory_symlink(Folder, Temp.File("dirlink"));
  EXPECT_TRUE(FileExists(Temp.File("link")));
  EXPECT_TRUE(DirectoryExists(Temp.File("dirlink")));
}

TEST_F(ScriptFiles, RenameAndCopyNeverReplace) {
  const std::string A = Write("a", "first"), B = Write("b", "second");
  // Both names exist, so rename and copy must refuse and leave the target's text alone, as the
  // read after them confirms.
  EXPECT_FALSE(FileRename(A, B));
  EXPECT_FALSE(FileCopy(A, B));
  EXPECT_EQ(FileToString(B), "second");
  EXPECT_TRUE(FileCopy(A, Temp.File("c")));
  EXPECT_EQ(FileToString(Temp.File("c")), "first");
  EXPECT_TRUE(FileRename(A, Temp.File("d")));
  EXPECT_FALSE(FileExists(A));
  EXPECT_EQ(FileToString(Temp.File("d")), "first");
  // A missing source is reported as false and not as an exception.
  EXPECT_FALSE(FileCopy(Temp.File("missing"), Temp.File("e")));
  EXPECT_FALSE(FileRename(Temp.File("missing"), Temp.File("e")));
  ForceDirectories(Temp.File("dir"));
  // Renaming works on folders too.
  EXPECT_TRUE(FileRename(Temp.File("dir"), Temp.File("dir2")));
  EXPECT_TRUE(DirectoryExists(Temp.File("dir2")));
}

TEST_F(ScriptFiles, DeleteOneFileOrAPattern) {
  const std::string Locked = Write("locked.log", "x");
  ::chmod(Locked.c_str(), 0444);
  Write("a.log", "x");
  Write("b.txt", "x");
  // This folder's name matches the *.log pattern used below, so it shows that a pattern passes
  // over folders.
  ForceDirectories(Temp.File("dir.log"));
  // One write-protected file is refused by name but deleted by a pattern.
  EXPECT_FALSE(FileDelete(Locked));
  EXPECT_TRUE(FileExists(Locked));
  EXPECT_FALSE(FileDelete(Temp.File("dir.log")));
  EXPECT_FALSE(FileDelete(Temp.File("missing")));
  // The result is true even though dir.log matched and stayed.
  EXPECT_TRUE(FileDelete(Temp.File("*.log")));
  EXPECT_FALSE(FileExists(Locked));
  EXPECT_FALSE(FileExists(Temp.File("a.log")));
  EXPECT_TRUE(DirectoryExists(Temp.File("dir.log")));  // folders are never deleted
  EXPECT_TRUE(FileExists(Temp.File("b.txt")));
  // A pattern that matches nothing succeeds, unlike the plain missing name above, which gives
  // false.
  EXPECT_TRUE(FileDelete(Temp.File("*.none")));
  EXPECT_TRUE(FileDelete(Temp.File("b.txt")));
}

TEST_F(ScriptFiles, TextRoundTripAppendAndBadBytes) {
  const std::string Text = "Grüße, ĉiuj — 日本語\n";
  const std::string File = Write("t.txt", Text);
  EXPECT_EQ(FileToString(File), Text);
  // The size counts bytes and not characters, so it equals the length of the UTF-8 string.
  EXPECT_EQ(FileSize(File), static_cast<int64_t>(Text.size()));  // UTF-8, no byte-order mark
  AppendStringToFile("more", File);
  EXPECT_EQ(FileToString(File), Text + "more");
  // Appending to a file that does not exist creates it.
  AppendStringToFile("new", Temp.File("n.txt"));
  EXPECT_EQ(FileToString(Temp.File("n.txt")), "new");
  AppendStringToFile("lost", Temp.File("no/such/folder.txt"));  // passed over silently
  EXPECT_EQ(FileToString(Temp.File("missing")), "");
  // The length is given explicitly: a, FF, b, C3. The literal is split because a hex escape would
  // otherwise take the following b as another digit.
  StringToFile(std::string("a\xFF" "b\xC3", 4), File);
  // FF is never valid in UTF-8, and C3 starts a two-byte character that the end of the text cuts
  // off. Each comes back as the replacement character U+FFFD, three bytes long, so four bytes
  // become eight.
  EXPECT_EQ(FileToString(File), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // The same path that AppendStringToFile ignored raises an error here.
  EXPECT_THROW(StringToFile("x", Temp.File("no/such/folder.txt")), platform::EBaseError);
  EXPECT_THROW(FileToString(Temp.File("")), platform::EBaseError);  // a folder cannot be read
}

TEST_F(ScriptFiles, HexDumps) {
  const std::string File = Write("h.bin", std::string("\x01\xAB\xFF", 3));
  struct TCase {
    int64_t Offset;
    int32_t Count;
    const char* Hex;
  };
  // A count past the end is cut to what is there: offset 1 with count 10 in a three-byte file
  // gives ABFF. An offset at the end, a negative offset, and a zero or negative count each give an
  // empty string.
  const TCase Cases[] = {{0, 3, "01ABFF"}, {1, 10, "ABFF"}, {2, 1, "FF"}, {3, 1, ""}, {0, 0, ""}, {0, -1, ""}, {-1, 2, ""}};
  for (const TCase& Case : Cases) EXPECT_EQ(FileReadAsHex(File, Case.Offset, Case.Count), Case.Hex) << Case.Offset;
  EXPECT_EQ(FileReadAsHex(Temp.File("missing"), 0, 4), "");
}

TEST_F(ScriptFiles, DatesAndSizes) {
  const std::string File = Write("sized.dat", std::string(1234, 'z'));
  Write("empty.dat", "");
  ForceDirectories(Temp.File("folder.dat"));
  EXPECT_EQ(FileSize(File), 1234);
  EXPECT_EQ(FileSize(Temp.File("empty.dat")), 0);
  EXPECT_EQ(FileSize(Temp.File("folder.dat")), 0);
  // A missing file gives -1, which keeps it apart from an empty file or a folder, both 0.
  EXPECT_EQ(FileSize(Temp.File("missing")), -1);
  EXPECT_EQ(FileSize(Temp.File("e*.dat")), 0);       // the first match: empty.dat
  EXPECT_EQ(FileSize(Temp.File("s?zed.*")), 1234);
  EXPECT_EQ(FileSize(Temp.File("*.none")), -1);
  const platform::TDateTime Now = platform::Now();
  for (const auto Stamp : {FileCreationDT(File), FileLastAccessDT(File), FileLastModifiedDT(File)}) {
    // TDateTime counts in days, so 60 seconds are 60/86400, about 0.0007.
    EXPECT_NEAR(Stamp, Now, 60.0 / 86400);  // local time, within a minute of now
  }
  // A missing file and a pattern without a match both give -1 as the date, so callers must check
  // for it before using the value as a time.
  EXPECT_EQ(FileLastModifiedDT(Temp.File("missing")), -1.0);
  EXPECT_EQ(FileCreationDT(Temp.File("*.none")), -1.0);
}

}  // namespace
}  // namespace corvane::scripting
