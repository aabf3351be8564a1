// Normalising client paths, mapping them onto the home and virtual folders with their rights,
// and opening them without leaving the allowed folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "server/ConfinedPath.h"
#include "server/SFTPVirtualPath.h"
#include "tests/server/SftpSessionTestSupport.h"

namespace corvane::server::test {
namespace {

using namespace std::string_literals;

TEST(NormalizeSftpPath, KeepsEveryPathInsideTheRoot) {
  struct TCase {
    std::string CurrentDir;
    std::string Path;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"/", "", "/"},
      {"/", ".", "/"},
      {"/", "/", "/"},
      {"/", "/docs/a.txt", "/docs/a.txt"},
      {"/", "docs/a.txt", "/docs/a.txt"},
      {"/", "\\docs\\a.txt", "/docs/a.txt"},
      {"/", "/../../windows", "/windows"},
      {"/", "..", "/"},
      {"/", "a/../../b", "/b"},
      {"/", "..\\..\\etc\\passwd", "/etc/passwd"},
      {"/", "//etc//passwd", "/etc/passwd"},
      {"/", "/./a/./", "/a"},
      {"/", "a/b/../../../..", "/"},
      {"/", "...", "/..."},
      {"/sub", "x", "/sub/x"},
      {"/sub", "../../x", "/x"},
      {"/", "a\0b"s, "/a\0b"s},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(NormalizeSftpPath(Case.CurrentDir, Case.Path), Case.Expected) << Case.Path;
  }
}

TEST(CleanRootFolder, RefusesWhatIsNoAbsoluteFolder) {
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {"home/bob", ""},
      {"C:\\Users\\bob\\", ""},
      {"./bob", ""},
      {"/srv/a\0b"s, ""},
      {"/", "/"},
      {"//", "/"},
      {"/srv//bob/", "/srv/bob"},
      {"/srv/bob", "/srv/bob"},
  };
  for (const auto& [Dir, Expected] : Cases) EXPECT_EQ(CleanRootFolder(Dir), Expected) << Dir;
}

class VirtualPathToRealTest : public TAccountTest {
protected:
  void SetUp() override {
    HomeRights.SetcanGetFile(true);
    DataRights.SetcanPutFile(true);
    SetAccount(HomeRights, DataRights);
  }

  TMappedPath MapPath(const std::string& Path) { return VirtualPathToReal(Database, Session, Path, 1); }

  core::TPermissions HomeRights;
  core::TPermissions DataRights;
};

TEST_F(VirtualPathToRealTest, MapsHomeAndVirtualFoldersWithTheirRights) {
  struct TCase {
    std::string Path;
    std::string Root;
    std::string Relative;
    std::string VirtualDir;
  };
  const std::string H = Home().string();
  const std::string S = Share().string();
  const TCase Cases[] = {
      {"/", H, "", ""},
      {"/docs/a.txt", H, "docs/a.txt", ""},
      {"/data", S, "", "data"},
      {"/data/x/y.txt", S, "x/y.txt", "data"},
      // Names are compared as they are written.
      {"/Data", H, "Data", ""},
      {"/datax/y", H, "datax/y", ""},
      {"/docs/data", H, "docs/data", ""},
      {"/hid/z", Hidden().string(), "z", "hid"},
  };
  for (const TCase& Case : Cases) {
    const TMappedPath Mapped = MapPath(Case.Path);
    ASSERT_TRUE(Mapped.Valid) << Case.Path;
    EXPECT_EQ(Mapped.Root, Case.Root) << Case.Path;
    EXPECT_EQ(Mapped.Relative, Case.Relative) << Case.Path;
    EXPECT_EQ(Mapped.VirtualDir, Case.VirtualDir) << Case.Path;
    EXPECT_EQ(Mapped.RealPath, Case.Relative.empty() ? Case.Root : Case.Root + "/" + Case.Relative) << Case.Path;
    const core::TPermissions& Expected = Case.VirtualDir == "data" ? DataRights
                                         : Case.VirtualDir.empty() ? HomeRights
                                                                   : AllRights(true);
    EXPECT_TRUE(Mapped.Rights == Expected) << Case.Path;
    EXPECT_TRUE(Session.Permissions() == Expected) << Case.Path;
  }
}

TEST_F(VirtualPathToRealTest, RefusesPathsAndFoldersThatCannotBeServed) {
  // Paths that did not come from the normaliser, or that a NUL byte would cut short.
  for (const std::string& Path : {""s, "docs"s, "/a/../b"s, "//a"s, "/a/"s, "/a\0/../../etc"s}) {
    const TMappedPath Mapped = MapPath(Path);
    EXPECT_FALSE(Mapped.Valid) << Path;
    EXPECT_TRUE(Mapped.Rights == AllRights(false)) << Path;
    EXPECT_TRUE(Session.Permissions() == AllRights(false)) << Path;
  }
  // An empty or relative home folder is refused, never the file system's root.
  for (const std::string& HomeDir : {""s, "home/bob"s, "C:\\Users\\bob"s}) {
    SetAccount(HomeDir, AllRights(true), {{"rel", "share", AllRights(true)}, {"data", Share().string(), AllRights(true)}});
    for (const std::string& Path : {"/"s, "/etc/passwd"s, "/rel/x"s}) {
      const TMappedPath Mapped = MapPath(Path);
      EXPECT_FALSE(Mapped.Valid) << HomeDir << " " << Path;
      EXPECT_TRUE(Session.Permissions() == AllRights(false)) << Path;
    }
    EXPECT_TRUE(MapPath("/data/x").Valid) << HomeDir;
  }
}

class ConfinedPathTest : public TAccountTest {
protected:
  void SetUp() override {
    SetAccount(AllRights(true), AllRights(true));
    fs::create_directories(Home() / "sub");
    WriteFile(Home() / "sub" / "in.txt", "inside");
    fs::create_symlink(Outside(), Home() / "link-out");
    fs::create_symlink(Outside() / "secret", Home() / "file-out");
    fs::create_symlink("sub/in.txt", Home() / "link-in");
    fs::create_symlink("../outside/secret", Home() / "relative-out");
    fs::create_symlink("/etc/passwd", Home() / "absolute-out");
  }

  TMappedPath MapPath(const std::string& Path) { return VirtualPathToReal(Database, Session, NormalizeSftpPath("/", Path), 1); }
};

TEST_F(ConfinedPathTest, SymbolicLinksNeverLeadOut) {
  const std::pair<std::string, bool> Cases[] = {
      {"/sub/in.txt", true},       {"/link-in", true},          {"/link-out/secret", false},
      {"/file-out", false},        {"/relative-out", false},    {"/absolute-out", false},
      {"/../outside/secret", false},
  };
  for (const auto& [Path, Opens] : Cases) {
    const platform::TDescriptor Handle = OpenBeneath(MapPath(Path), O_RDONLY);
    EXPECT_EQ(Handle.Valid(), Opens) << Path;
    struct stat Status {};
    EXPECT_EQ(StatBeneath(MapPath(Path), Status), Opens) << Path;
  }
  // The parent of a name is reached the same way: nothing is made through a link that leads out.
  TParentAndName Entry;
  EXPECT_FALSE(OpenParentBeneath(MapPath("/link-out/new"), Entry));
  EXPECT_TRUE(OpenParentBeneath(MapPath("/sub/new"), Entry));
  EXPECT_EQ(Entry.Name, "new");
  // The allowed folder itself has no parent to act in.
  EXPECT_FALSE(OpenParentBeneath(MapPath("/"), Entry));
  EXPECT_EQ(errno, EPERM);
  EXPECT_FALSE(OpenBeneath(TMappedPath{}, O_RDONLY).Valid());
  EXPECT_EQ(errno, EACCES);
}

}  // namespace
}  // namespace corvane::server::test
