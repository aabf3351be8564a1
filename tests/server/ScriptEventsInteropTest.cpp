// Administrator event scripts on the real service, in every script language, seen through the
// OpenSSH sftp client: a veto script refuses "*.exe" uploads, an allow script lets through the
// deletion of "*.tmp" files that the account's rights refuse, and an after-upload script writes
// what arrived to a file of its own; the service logs every run and refusal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/EventTable.h"
#include "core/Helpers.h"
#include "tests/server/OpenSSHSftp.h"
#include "tests/server/RunningService.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {
namespace {

namespace fs = std::filesystem;
using corvane::test::RunChild;
using corvane::test::TChildResult;

constexpr char UserPassword[] = "script-bob";

struct TLanguage {
  const char* Extension;
  const char* Veto;    // refuses *.exe
  const char* Allow;   // allows *.tmp
  const char* Record;  // appends the file's name and ";" to the file @LOG@
};

const TLanguage Languages[] = {
    {".pas",
     "begin\n  if LowerCase(ExtractFileExt(ObjectName)) = '.exe' then Session.AllowNextOperation := False;\nend.\n",
     "begin\n  if ExtractFileExt(ObjectName) = '.tmp' then Session.AllowNextOperation := True;\nend.\n",
     "begin\n  AppendStringToFile(ExtractFileName(ObjectName) + ';', '@LOG@');\nend.\n"},
    {".js",
     "if (LowerCase(ExtractFileExt(ObjectName)) == '.exe') Session.AllowNextOperation = false;\n",
     "if (ExtractFileExt(ObjectName) == '.tmp') Session.AllowNextOperation = true;\n",
     "AppendStringToFile(ExtractFileName(ObjectName) + ';', '@LOG@');\n"},
    {".bas",
     "If LowerCase(ExtractFileExt(ObjectName)) = \".exe\" Then Session.AllowNextOperation = False\n",
     "If ExtractFileExt(ObjectName) = \".tmp\" Then Session.AllowNextOperation = True\n",
     "AppendStringToFile(ExtractFileName(ObjectName) & \";\", \"@LOG@\")\n"},
    {".cpp",
     "if (LowerCase(ExtractFileExt(ObjectName)) == \".exe\") Session.AllowNextOperation = false;\n",
     "if (ExtractFileExt(ObjectName) == \".tmp\") Session.AllowNextOperation = true;\n",
     "AppendStringToFile(ExtractFileName(ObjectName) + \";\", \"@LOG@\");\n"},
};

std::string Replaced(std::string Text, const std::string& Mark, const std::string& By) {
  return Text.replace(Text.find(Mark), Mark.size(), By);
}

class ScriptEventsInterop : public core::TDataFolderTest {
protected:
  void SetUp() override {
    if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP() << "OpenSSH sftp not installed";
    for (const char* Folder : {"home", "client", "scripts"}) fs::create_directories(Temp.File(Folder));
    ssh::test::WriteFile(Temp.File("client/setup.exe"), "MZ");
    ssh::test::WriteFile(Temp.File("client/notes.txt"), "notes\n");
  }

  TChildResult CLI(std::vector<std::string> Args) {
    return RunChild(CORVANE_CLI_PROGRAM, std::move(Args), {.Environment = {}, .Input = "", .Limit = 20s});
  }

  // An account that may upload but not delete files.
  void AddAccount() {
    TChildResult Run = CLI({"-a", "admin", "-p", "*", "-c", "edituser", "-username", "admin", "-userpwd", "admin-pass"});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
    Run = CLI({"-a", "admin", "-p", "admin-pass", "-c", "adduser", "-username", "bob", "-homedir", Temp.File("home"),
               "-userpwd", UserPassword, "-allowpwd", "-allowsftp", "-fileaccmask", "11011", "-diraccmask", "1111"});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  }

  // The language's three scripts as the only global handlers; the record script appends to Log.
  void UseScripts(const TLanguage& Language, const std::string& Log) {
    const auto Write = [&](const std::string& Stem, const std::string& Text) {
      const std::string Path = Temp.File("scripts/" + Stem + Language.Extension);
      ssh::test::WriteFile(Path, Text);
      return Path;
    };
    core::TCVDBObj Database;
    Database.DBObj.Prepare("DELETE FROM EVTHANDLERS WHERE CUSERID=?").Bind(core::GlobalID).Execute();
    const std::string Global(core::GlobalID);
    Database.InsertEventHandler(core::NewGUIDStr(), Global, Write("veto", Language.Veto), core::htBeforePutFile, 1);
    Database.InsertEventHandler(core::NewGUIDStr(), Global, Write("allow", Language.Allow), core::htBeforeDelFile, 1);
    Database.InsertEventHandler(core::NewGUIDStr(), Global, Write("record", Replaced(Language.Record, "@LOG@", Log)),
                                core::htAfterFileUploaded, 1);
  }

  bool InHome(const std::string& Name) const { return fs::exists(Temp.File("home/" + Name)); }
};

TEST_F(ScriptEventsInterop, VetoAllowAndAfterUploadScriptsActInEveryLanguage) {
  const std::unique_ptr<TRunningService> Program = StartOnUnusedPort();
  const int32_t Port = Program->Port();
  ASSERT_GT(Port, 0) << Program->Output;
  ASSERT_NO_FATAL_FAILURE(AddAccount());

  const std::string Commands = "put " + Temp.File("client/setup.exe") + "\nput " + Temp.File("client/notes.txt") +
                               "\nrm old.tmp\nrm keep.dat\n";
  for (const TLanguage& Language : Languages) {
    SCOPED_TRACE(Language.Extension);
    for (const char* Name : {"setup.exe", "notes.txt"}) fs::remove(Temp.File(std::string("home/") + Name));
    for (const char* Name : {"old.tmp", "keep.dat"}) ssh::test::WriteFile(Temp.File(std::string("home/") + Name), "x");
    const std::string Log = Temp.File(std::string("uploads") + Language.Extension + ".log");
    ASSERT_NO_FATAL_FAILURE(UseScripts(Language, Log));

    const TChildResult Run = RunOpenSSHSftp(Port, {Temp.File("client"), "bob", UserPassword},
                                            {"-o", "PubkeyAuthentication=no"}, Commands);
    ASSERT_FALSE(Run.TimedOut) << Run.Err;
    EXPECT_NE(Run.Err.find(AuthenticatedLine(Port, "password")), std::string::npos) << Run.Err;
    EXPECT_FALSE(InHome("setup.exe")) << "the veto script let the upload through\n" << Run.Err;
    EXPECT_NE(Run.Err.find("\"/setup.exe\": Permission denied"), std::string::npos) << Run.Err;
    EXPECT_TRUE(InHome("notes.txt")) << Run.Err;
    EXPECT_FALSE(InHome("old.tmp")) << "the allow script did not lift the refusal\n" << Run.Err;
    EXPECT_TRUE(InHome("keep.dat")) << "the account's rights were ignored\n" << Run.Err;
    EXPECT_EQ(platform::StringOf(ssh::test::ReadFile(Log)), "notes.txt;") << Run.Err;
  }

  ASSERT_EQ(::kill(Program->Pid(), SIGTERM), 0);
  EXPECT_EQ(Program->WaitForExit(), 0);

  // The administrator sees each run and each refusal in the service's log (written out at the stop).
  std::string Logged;
  for (const auto& File : fs::directory_iterator(DataFolder() + "Logs"))
    Logged += platform::StringOf(ssh::test::ReadFile(File.path()));
  EXPECT_NE(Logged.find("{366} bob not allowed to upload file /setup.exe (permission denied)"), std::string::npos);
  for (const TLanguage& Language : Languages) {
    for (const char* Stem : {"veto", "allow", "record"}) {
      const std::string Run = "{600} script run: " + Temp.File("scripts/" + std::string(Stem) + Language.Extension);
      EXPECT_NE(Logged.find(Run), std::string::npos) << Run;
    }
  }
}

}  // namespace
}  // namespace corvane::server::test
