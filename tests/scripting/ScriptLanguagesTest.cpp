// The host runs event scripts in all four languages alike: vetoes and allows, the order of
// account and global handlers, and failures logged with their position.
#include <gtest/gtest.h>

#include "core/CorvaneUser.h"
#include "core/EventTable.h"
#include "core/Helpers.h"
#include "scripting/ScriptHost.h"
#include "tests/scripting/ScriptTestSupport.h"

namespace corvane::scripting {
namespace {

// Runs one set of checks once for each row of a table that holds the same small scripts written in
// every language. The fixture writes a row's script to a file with the row's extension. A test
// then either registers that file as an event handler in the database and fires the event, or
// hands the path straight to the host. Results come back through the shared Session, as the
// AllowNextOperation flag or the CustomData text, and through the captured log lines.
struct TLanguage {
  const char* Extension;
  // Lowercases the extension before comparing, so setup.Exe is refused too. For other names the
  // script leaves the flag as it was.
  const char* Veto;         // refuses *.exe
  const char* Allow;        // allows *.txt
  // For the .pas row and the tag G the parts join to: begin Session.CustomData :=
  // Session.CustomData + 'G'; end. Appending rather than assigning is what makes the order of
  // several runs visible.
  const char* TagPrefix;    // appends its tag to CustomData: prefix, tag, suffix
  const char* TagSuffix;
  const char* SyntaxError;  // on line 2
  const char* RuntimeError; // on line 2
};

// One extension is in upper case, so the suite also covers a script file whose extension is not
// written in lower case.
const TLanguage Languages[] = {
    {".pas",
     "begin\n  if LowerCase(ExtractFileExt(ObjectName)) = '.exe' then Session.AllowNextOperation := False;\nend.\n",
     "begin\n  if ExtractFileExt(ObjectName) = '.txt' then Session.AllowNextOperation := True;\nend.\n",
     "begin Session.CustomData := Session.CustomData + '", "'; end.",
     "begin\n  Session.AllowNextOperation := ;\nend.\n",
     "begin\n  Session.CustomData := IntToStr(StrToInt('x'));\nend.\n"},
    {".JS",
     "if (LowerCase(ExtractFileExt(ObjectName)) == '.exe')\n  Session.AllowNextOperation = false;\n",
     "if (ExtractFileExt(ObjectName) == '.txt') Session.AllowNextOperation = true;\n",
     "Session.CustomData = Session.CustomData + '", "';",
     "var a = 1;\nSession.AllowNextOperation = ;\n",
     "var a = 1;\nSession.CustomData = StrToInt('x');\n"},
    {".bas",
     "If LowerCase(ExtractFileExt(ObjectName)) = \".exe\" Then\n  Session.AllowNextOperation = False\nEnd If\n",
     "If ExtractFileExt(ObjectName) = \".txt\" Then Session.AllowNextOperation = True\n",
     "Session.CustomData = Session.CustomData & \"", "\"",
     "Dim a\nSession.AllowNextOperation = \n",
     "Dim a\nSession.CustomData = StrToInt(\"x\")\n"},
    {".cpp",
     "if (LowerCase(ExtractFileExt(ObjectName)) == \".exe\")\n  Session.AllowNextOperation = false;\n",
     "if (ExtractFileExt(ObjectName) == \".txt\") Session.AllowNextOperation = true;\n",
     "Session.CustomData = Session.CustomData + \"", "\";",
     "int a = 1;\nSession.AllowNextOperation = ;\n",
     "int a = 1;\nSession.CustomData = StrToInt(\"x\");\n"},
};

class ScriptLanguages : public test::TScriptDataTest, public ::testing::WithParamInterface<TLanguage> {
protected:
  // Handlers are filed under a user ID, so the account is named and stored before a test registers
  // one for it.
  ScriptLanguages() {
    Account.AssignUsername("alice");
    Database->InsertUser(Account);
  }

  std::string File(const std::string& Stem, const std::string& Text) {
    return Script(Stem + GetParam().Extension, Text);
  }
  void Handler(const std::string& UserID, core::TEventHandlerType Event, const std::string& Path, int32_t Precedence) {
    Database->InsertEventHandler(core::NewGUIDStr(), UserID, Path, Event, Precedence);
  }
  // Returns Default unless a script writes the flag: with the veto script and true, setup.Exe
  // gives false while notes.txt keeps true. The script lock is held over the set, the run and the
  // read, so that nobody else who takes it can change the flag in between.
  bool Allowed(core::TEventHandlerType Event, const std::string& ObjectName, bool Default) {
    const std::lock_guard Turn(Session.ScriptLock());
    Session.SetAllowNextOperation(Default);
    Host.RunScripts(Account.UserID(), Event, ObjectName);
    return Session.AllowNextOperation();
  }

  test::TLogCapture Log;
  core::TCorvaneUser Account;
  core::TSSHSession Session;
  // Declared after Session because it is built from it, and therefore destroyed before it.
  TScriptHost Host{Session, *Database};
};

TEST_P(ScriptLanguages, VetoAndAllowScripts) {
  Handler(Account.UserID(), core::htBeforePutFile, File("veto", GetParam().Veto), 1);
  Handler(std::string(core::GlobalID), core::htBeforeDelFile, File("allow", GetParam().Allow), 1);
  EXPECT_FALSE(Allowed(core::htBeforePutFile, "/in/setup.Exe", true));
  EXPECT_TRUE(Allowed(core::htBeforePutFile, "/in/notes.txt", true));
  EXPECT_TRUE(Allowed(core::htBeforeDelFile, "/in/notes.txt", false));
  // The allow script says nothing about .exe, so the false set beforehand has to survive the run.
  EXPECT_FALSE(Allowed(core::htBeforeDelFile, "/in/setup.exe", false));
  // A script that failed to compile would also leave the default in place and could pass the
  // checks above. Requiring the success code at the start of each line rules that out.
  for (const std::string& Line : Log.Standard()) EXPECT_EQ(Line.rfind("600 script run: ", 0), 0u) << Line;
}

TEST_P(ScriptLanguages, AccountHandlersRunBeforeGlobalOnes) {
  const auto Tagger = [this](const std::string& Tag) {
    return File(Tag, GetParam().TagPrefix + Tag + GetParam().TagSuffix);
  };
  // The global handler is registered first and has the lower number, 1 against 5. Neither the
  // order of insertion nor ascending precedence across both owners would give AG; only putting the
  // account's handlers first does.
  Handler(std::string(core::GlobalID), core::htOnSFTPClosed, Tagger("G"), 1);
  Handler(Account.UserID(), core::htOnSFTPClosed, Tagger("A"), 5);
  Host.RunScripts(Account.UserID(), core::htOnSFTPClosed, "");
  EXPECT_EQ(Session.CustomData(), "AG");
}

TEST_P(ScriptLanguages, FailuresAreLoggedWithTheirPosition) {
  const std::string Syntax = File("syntax", GetParam().SyntaxError);
  const std::string Runtime = File("runtime", GetParam().RuntimeError);
  EXPECT_FALSE(Host.RunScript(Syntax, ""));
  EXPECT_FALSE(Host.RunScript(Runtime, ""));
  const std::vector<std::string> Lines = Log.Standard();
  // Each failure writes two lines, 602 with the path and then 603 with the engine's message. The
  // size is asserted because the indexes below would otherwise run past the end.
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[0], "602 could not compile script " + Syntax);
  EXPECT_EQ(Lines[1].rfind("603 scripting engine error: ", 0), 0u) << Lines[1];
  EXPECT_NE(Lines[1].find(" [2:"), std::string::npos) << Lines[1];
  EXPECT_EQ(Lines[2], "602 run-time error in script " + Runtime);
  EXPECT_EQ(Lines[3].rfind("603 scripting engine error: ", 0), 0u) << Lines[3];
  EXPECT_NE(Lines[3].find("'x'"), std::string::npos) << Lines[3];
  EXPECT_NE(Lines[3].find(" [2:"), std::string::npos) << Lines[3];
}

INSTANTIATE_TEST_SUITE_P(All, ScriptLanguages, ::testing::ValuesIn(Languages),
                         [](const ::testing::TestParamInfo<TLanguage>& Info) {
                           // Skips the dot, since GoogleTest takes only letters, digits and
                           // underscores in a parameter name: .pas becomes pas.
                           return std::string(Info.param.Extension + 1);
                         });

}  // namespace
}  // namespace corvane::scripting
