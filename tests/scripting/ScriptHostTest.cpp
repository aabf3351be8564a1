// The script host: which scripts run for an event and in what order, what they see of the
// session, vetoes, and the log lines of runs and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/CorvaneUser.h"
#include "core/EventTable.h"
#include "core/Helpers.h"
#include "scripting/ScriptFDM.h"
#include "scripting/ScriptFunctions.h"
#include "scripting/ScriptHost.h"
#include "tests/scripting/ScriptTestSupport.h"

namespace corvane::scripting {
namespace {

using test::TLogCapture;

// Refuses uploads of programs; allows everything else.
constexpr const char* VetoExe =
    "begin\n"
    "  if LowerCase(ExtractFileExt(ObjectName)) = '.exe' then Session.AllowNextOperation := False;\n"
    "end.\n";

// Stores scripts as event handlers in a test database, runs them through a TScriptHost and checks
// what they leave in the session and in the log. Session is the shared state: scripts read and
// change it, and a test reads CustomData or the AllowNextOperation flag afterwards. RunScripts
// selects stored handlers by account and event, while RunScript takes one path directly and tells
// whether that script succeeded.
class ScriptHost : public test::TScriptDataTest {
protected:
  ScriptHost() {
    Account.AssignUsername("alice");
    Database->InsertUser(Account);
  }

  // Each call stores a new handler under a fresh GUID, so one script can be registered several
  // times. A UserID of GlobalID makes it apply to all accounts.
  void Handler(const std::string& UserID, core::TEventHandlerType Event, const std::string& Path, int32_t Precedence) {
    Database->InsertEventHandler(core::NewGUIDStr(), UserID, Path, Event, Precedence);
  }

  // The caller's side of a check: the default verdict, the scripts, the verdict read back.
  bool Allowed(const std::string& UserID, core::TEventHandlerType Event, const std::string& ObjectName,
               bool Default = true) {
    // The lock spans setting the default, the run and the read, so another thread that takes its
    // turn on this session cannot change the flag in between.
    const std::lock_guard Turn(Session.ScriptLock());
    Session.SetAllowNextOperation(Default);
    Host.RunScripts(UserID, Event, ObjectName);
    return Session.AllowNextOperation();
  }

  TLogCapture Log;
  core::TCorvaneUser Account;
  core::TSSHSession Session;
  // Host keeps working on Session, so it is declared after it and is destroyed first.
  TScriptHost Host{Session, *Database};
};

// Unknown and missing extensions fall back to PascalScript. In "/s.js/a" the dot belongs to the
// folder, so it does not count as an extension.
TEST(ScriptHostLanguage, ByExtensionInAnyCase) {
  const std::pair<const char*, const char*> Cases[] = {
      {"/s/a.pas", "PascalScript"}, {"/s/a.js", "JScript"},      {"/s/a.JS", "JScript"},
      {"/s/a.bas", "BasicScript"},  {"/s/a.Cpp", "C++Script"},   {"/s/a.txt", "PascalScript"},
      {"/s/noext", "PascalScript"}, {"/s.js/a", "PascalScript"},
  };
  for (const auto& [Path, Language] : Cases) EXPECT_EQ(TScriptFDM::SyntaxForFile(Path), Language) << Path;
}

TEST_F(ScriptHost, AccountScriptsRunBeforeGlobalOnesInPrecedenceOrder) {
  // Builds a script that appends its own name to CustomData, so the final text shows which scripts
  // ran and in what order.
  const auto Tagger = [this](const std::string& Name) {
    return Script(Name + ".pas", "begin Session.CustomData := Session.CustomData + '" + Name + ",'; end.");
  };
  // The handlers are stored against their expected order: global2 goes in before global1, and the
  // account's script has the highest number, 5, yet must run first. Insertion order or one common
  // sort by precedence would fail.
  Handler(std::string(core::GlobalID), core::htBeforeGetFile, Tagger("global2"), 2);
  Handler(std::string(core::GlobalID), core::htBeforeGetFile, Tagger("global1"), 1);
  Handler(Account.UserID(), core::htBeforeGetFile, Tagger("account"), 5);
  // Precedence 0 would put this one at the front if the event were ignored.
  Handler(Account.UserID(), core::htBeforePutFile, Tagger("other-event"), 0);
  Host.RunScripts(Account.UserID(), core::htBeforeGetFile, "");
  EXPECT_EQ(Session.CustomData(), "account,global1,global2,");
  // Without an account only the global scripts run.
  Session.SetCustomData("");
  Host.RunScripts("", core::htBeforeGetFile, "");
  EXPECT_EQ(Session.CustomData(), "global1,global2,");
}

TEST_F(ScriptHost, VetoAndAllowScripts) {
  Handler(Account.UserID(), core::htBeforePutFile, Script("veto.pas", VetoExe), 1);
  // The upper-case extension matches because the script lowers it before comparing.
  EXPECT_FALSE(Allowed(Account.UserID(), core::htBeforePutFile, "/up/setup.EXE"));
  EXPECT_TRUE(Allowed(Account.UserID(), core::htBeforePutFile, "/up/notes.txt"));
  // A script may also allow what the default refuses.
  Handler(std::string(core::GlobalID), core::htBeforeDelFile,
          Script("allow.pas", "begin if ObjectName = '/tmp/x' then Session.AllowNextOperation := True; end."), 1);
  EXPECT_TRUE(Allowed("", core::htBeforeDelFile, "/tmp/x", false));
  // The script leaves the flag alone for this name, so the caller's default of false stands.
  EXPECT_FALSE(Allowed("", core::htBeforeDelFile, "/tmp/y", false));
}

TEST_F(ScriptHost, EveryScriptRunsAndALaterOneMayLiftAVeto) {
  Handler(std::string(core::GlobalID), core::htBeforeMakeDir,
          Script("deny.pas", "begin Session.AllowNextOperation := False; end."), 1);
  Handler(std::string(core::GlobalID), core::htBeforeMakeDir,
          Script("allow.pas", "begin Session.AllowNextOperation := True; end."), 2);
  // The flag goes from true to false in the first script and back to true in the second. A refusal
  // does not end the chain; the last script to write the flag decides.
  EXPECT_TRUE(Allowed("", core::htBeforeMakeDir, "/d"));
}

TEST_F(ScriptHost, FailuresAreLoggedWithTheirPositionAndLeaveTheDefault) {
  // Only the path is formed; no file is written there.
  const std::string Missing = Temp.File("missing.pas");
  const std::string Syntax = Script("syntax.pas", "begin\n  Session.AllowNextOperation := ;\nend.\n");
  const std::string Runtime = Script("runtime.pas", "var L: TStringList;\nbegin\n  Session.AllowNextOperation := False;\n"
                                                    "  L := nil;\n  L.Add('x');\nend.\n");
  struct TCase {
    std::string Path;
    std::vector<std::string> Lines;  // prefixes of the depth-0 lines
    bool Verdict;
  };
  const TCase Cases[] = {
      {Missing, {"601 script file not found: " + Missing}, true},
      {Syntax, {"602 could not compile script " + Syntax, "603 scripting engine error: "}, true},
      // The script changed the flag before it failed: what it set stands, as for any script.
      {Runtime, {"602 run-time error in script " + Runtime, "603 scripting engine error: "}, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    Log.Clear();
    // Earlier cases may have changed the flag, so each one starts from true.
    Session.SetAllowNextOperation(true);
    EXPECT_FALSE(Host.RunScript(Case.Path, ""));
    EXPECT_EQ(Session.AllowNextOperation(), Case.Verdict);
    const std::vector<std::string> Lines = Log.Standard();
    // The count must match exactly, both to catch extra lines and because the loop below indexes
    // the two lists together.
    ASSERT_EQ(Lines.size(), Case.Lines.size());
    // rfind with start 0 can match only at the beginning, so this is a prefix test; the engine's
    // own wording after it is left open.
    for (size_t I = 0; I < Lines.size(); ++I) EXPECT_EQ(Lines[I].rfind(Case.Lines[I], 0), 0u) << Lines[I];
  }
  // The engine's lines name the place: "[line:column]".
  Log.Clear();
  Host.RunScript(Syntax, "");
  // The missing expression is on the script's second line, which gives "[2:". The column is not
  // checked.
  EXPECT_NE(Log.Standard().back().find(" [2:"), std::string::npos) << Log.Standard().back();
  Log.Clear();
  Host.RunScript(Runtime, "");
  EXPECT_NE(Log.Standard().back().find(" [5:"), std::string::npos) << Log.Standard().back();
  for (const test::TLogLine& Line : Log.Lines()) EXPECT_TRUE(Line.AlsoRTM);
}

TEST_F(ScriptHost, ScriptsIncludeFilesOfTheirOwnFolderAndOfTheDataFoldersScripts) {
  std::filesystem::create_directories(DataFolder() + "Scripts");
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // script includes it.
  std::ofstream(DataFolder() + "Scripts/common.pas") << "procedure Mark(S: string); begin Session.CustomData := Session.CustomData + S end;";
  Script("lib.pas", "procedure Twice; begin Mark('a'); Mark('a') end;");
  // common.pas must come first because lib.pas calls its Mark. Twice adds "aa" and the main
  // program adds "b", which gives "aab".
  const std::string Main = Script("main.pas", "uses '" + DataFolder() + "Scripts/common.pas', 'lib.pas';\nbegin Twice; Mark('b') end.");
  EXPECT_TRUE(Host.RunScript(Main, ""));
  EXPECT_EQ(Session.CustomData(), "aab");
  // Nothing above the script's folder, unless it is the data folder's Scripts folder.
  std::filesystem::create_directories(Temp.File("sub"));
  // ../lib.pas does exist, written above, so the refusal is about where it lies and not about a
  // missing file. The name starts at column 6, right after "uses ", hence [1:6].
  const std::string Escape = Script("sub/escape.pas", "uses '../lib.pas';\nbegin end.");
  Log.Clear();
  EXPECT_FALSE(Host.RunScript(Escape, ""));
  EXPECT_EQ(Log.Standard(), (std::vector<std::string>{
                                "602 could not compile script " + Escape,
                                "603 scripting engine error: Include file outside the scripts' folders: '../lib.pas' [1:6]"}));
}

TEST_F(ScriptHost, ASuccessfulRunLogsItsTimeAndTheDebugTraces) {
  const std::string Path = Script("ok.pas", "begin AddToLog('hello ' + ObjectName); end.");
  EXPECT_TRUE(Host.RunScript(Path, "/f"));
  std::vector<std::string> All;
  for (const test::TLogLine& Line : Log.Lines()) {
    // Joins depth, code and text, so that one comparison checks all three along with the order of
    // the lines.
    All.push_back(std::to_string(Line.Depth) + " " + std::to_string(Line.Code) + " " + Line.Text);
  }
  ASSERT_EQ(All.size(), 4u);
  EXPECT_EQ(All[0], "2 901 +RunScript " + Path);
  EXPECT_EQ(All[1], "0 900 ### hello /f");
  // The time varies, so only the part up to "0." is compared; the run must therefore take less
  // than a second.
  EXPECT_EQ(All[2].rfind("0 600 script run: " + Path + " [sec: 0.", 0), 0u) << All[2];
  EXPECT_EQ(All[3], "2 902 -RunScript " + Path);
  EXPECT_FALSE(Log.Lines()[1].AlsoRTM);  // AddToLog lines stay out of the live monitor
}

TEST_F(ScriptHost, ScriptsSeeAndChangeTheSessionRecord) {
  Session.SetClientIP("192.0.2.7");
  Session.SetSID_BuildNo(42);
  Session.Permissions().SetcanGetFile(true);
  // The reference is to the entry inside the session's list; a copy would keep the changes below
  // from reaching the script.
  auto& Folder = Session.VirtualFolders().Add();
  Folder.SetVirtualDir("pub");
  Folder.Permissions().SetcanListDir(true);
  const std::string Path = Script("session.pas",
                                  "var I: Integer; R: TPermissions;\n"
                                  "begin\n"
                                  "  Session.CustomData := Session.ClientIP + '/' + IntToStr(Session.SID_BuildNo);\n"
                                  "  Session.CustomDataEx.Values['seen'] := 'yes';\n"
                                  "  for I := 0 to Session.VirtualFolders.Count - 1 do\n"
                                  "    Session.CustomData := Session.CustomData + '/' + Session.VirtualFolders[I].VirtualDir;\n"
                                  "  Session.VirtualFolders.Add.VirtualDir := 'added';\n"
                                  "  if Session.VirtualFolders[0].Permissions.canListDir then\n"
                                  "    Session.HomeDirPermissions := Session.Permissions;\n"
                                  "  Session.Permissions.canPutFile := True;\n"
                                  "  R := Session.Permissions;\n"
                                  "  R.Free;\n"  // a borrowed object: the record keeps it
                                  "end.\n");
  // On failure the last log line is printed, which carries the engine's message and position.
  ASSERT_TRUE(Host.RunScript(Path, "")) << Log.Standard().back();
  EXPECT_EQ(Session.CustomData(), "192.0.2.7/42/pub");
  EXPECT_EQ(Session.CustomDataEx().Values("seen"), "yes");
  // One folder was added here and one by the script. The script's loop ran before its own Add, so
  // CustomData lists only "pub".
  ASSERT_EQ(Session.VirtualFolders().Count(), 2);
  EXPECT_EQ(Session.VirtualFolders().Item(1).VirtualDir(), "added");
  EXPECT_TRUE(Session.HomeDirPermissions().canGetFile());
  // The script assigned HomeDirPermissions before it turned canPutFile on. A shared object would
  // show the later change here too.
  EXPECT_FALSE(Session.HomeDirPermissions().canPutFile());  // a copy, not the same object
  // Read after the script called R.Free on this very object, so it also shows that the session's
  // permissions outlived the call.
  EXPECT_TRUE(Session.Permissions().canPutFile());
}

TEST_F(ScriptHost, ScriptsManageAccounts) {
  // Each step is joined into Ok, and CustomData becomes "ok" only if all of them held. The checks
  // after C.Free and U.Free go by name, so they show that the clone was stored in the database and
  // then deleted from it.
  const std::string Path = Script(
      "accounts.pas",
      "var U, C: TCorvaneUser; Ok: Boolean;\n"
      "begin\n"
      "  U := TCorvaneUser.Create;\n"
      "  try\n"
      "    Ok := U.LoadFromDB('alice') and U.SetPassword('s3cret');\n"
      "    U.Description := 'changed by a script';\n"
      "    U.AccountStatus := asDisabled;\n"
      "    U.VirtualFolders.Add.VirtualDir := 'v';\n"
      "    Ok := Ok and U.SaveChanges;\n"
      "    C := U.Clone('bob');\n"
      "    Ok := Ok and (C <> nil) and (C.Username = 'bob') and (C.UserID <> U.UserID);\n"
      "    C.Free;\n"
      "  finally\n"
      "    U.Free;\n"
      "  end;\n"
      "  Ok := Ok and UserExists('bob') and DeleteUser('bob') and not UserExists('bob');\n"
      "  Ok := Ok and not UserExists('nobody');\n"
      "  if Ok then Session.CustomData := 'ok';\n"
      "end.\n");
  ASSERT_TRUE(Host.RunScript(Path, "")) << Log.Standard().back();
  EXPECT_EQ(Session.CustomData(), "ok");
  // Loaded afresh from the database, so the checks below see what SaveChanges stored and not the
  // script's object.
  core::TCorvaneUser Stored;
  ASSERT_TRUE(Database->LoadUserFromDB("alice", Stored));
  EXPECT_EQ(Stored.Description(), "changed by a script");
  EXPECT_EQ(Stored.AccountStatus(), core::asDisabled);
  EXPECT_TRUE(Stored.PasswordValid("s3cret"));
  ASSERT_EQ(Stored.VirtualFolders().Count(), 1);
  // The identity is read-only for scripts.
  const std::string ReadOnly = Script("readonly.pas", "var U: TCorvaneUser; begin U := TCorvaneUser.Create; U.UserID := 'x'; end.");
  // The assignment to UserID is the only step that can be refused here; creating the object
  // already worked in the script above.
  EXPECT_FALSE(Host.RunScript(ReadOnly, ""));
}

TEST_F(ScriptHost, NothingRunsOnceTheSessionEndsAndTerminateStopsARunningScript) {
  const std::string Path = Script("ok.pas", "begin Session.CustomData := 'ran'; end.");
  bool Usable = false;
  // The callback refers to the local variable, so changing Usable later changes the host's answer
  // without setting it again.
  Host.SessionUsable = [&Usable] { return Usable; };
  EXPECT_FALSE(Host.RunScript(Path, ""));
  // A refused run leaves no line at all, not even the RunScript trace.
  EXPECT_TRUE(Log.Lines().empty());
  Usable = true;

  const std::string Started = Temp.File("started");
  // The script creates the marker file before it enters its endless loop, so the other thread can
  // tell that it is really running. Terminating earlier would test only the refusal to start.
  const std::string Loop = Script("loop.pas", "begin StringToFile('', '" + Started + "'); while True do ; end.");
  std::thread Stopper([this, &Started] {
    while (!FileExists(Started)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Host.Terminate();
  });
  // Blocks this thread until Stopper calls Terminate; without that call the loop would not end.
  EXPECT_FALSE(Host.RunScript(Loop, ""));
  Stopper.join();
  EXPECT_EQ(Log.Standard().front(), "602 run-time error in script " + Loop);
  // Usable is still true and the script itself is valid, so the refusal comes from Terminate,
  // which lasts beyond the run it stopped.
  EXPECT_FALSE(Host.RunScript(Path, ""));  // and nothing after
}

TEST_F(ScriptHost, RunsOfOneSessionTakeTurns) {
  // Read, pause, write: two unserialised runs would lose increments.
  const std::string Path = Script("count.pas",
                                  "var N, I: Integer;\n"
                                  "begin\n"
                                  "  N := StrToIntDef(Session.CustomData, 0);\n"
                                  "  for I := 1 to 2000 do ;\n"
                                  "  Session.CustomData := IntToStr(N + 1);\n"
                                  "end.\n");
  Handler(std::string(core::GlobalID), core::htBeforeListDir, Path, 1);
  // A second host on the same session. The turns must therefore be kept by the session, since a
  // lock inside each host would not hold the two apart.
  TScriptHost Other(Session, *Database);
  constexpr int Runs = 20;
  std::thread Channel([&Other] {
    for (int I = 0; I < Runs; ++I) Other.RunScripts("", core::htBeforeListDir, "");
  });
  // Neither thread takes ScriptLock here, so RunScripts has to do the serialising itself.
  for (int I = 0; I < Runs; ++I) Host.RunScripts("", core::htBeforeListDir, "");
  Channel.join();
  // Two threads with 20 runs each must give 40. If both read 7 and both wrote 8, one increment
  // would be lost and the total would fall short.
  EXPECT_EQ(Session.CustomData(), std::to_string(2 * Runs));
}

}  // namespace
}  // namespace corvane::scripting
