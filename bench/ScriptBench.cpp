// The script interpreter beside CPython: a tight arithmetic loop and a string loop in
// operations per second (Python times its own loop in-process, start-up excluded), and a
// typical 60-line event script compiled and run per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/StringList.h"
#include "platform/script/Script.h"

namespace corvane::script {
namespace {

// Both interpreters' loops take their bound from here and both runners multiply by it, so the
// items per second stay comparable when it changes.
constexpr int64_t LoopCount = 1000000;

// N is at most 999995 after a pass (1000002 less 7) and I * 3 at most 3000000, so the sum before
// mod stays under 4000000 and fits 32 bits. The first passes give N = 3, 9, 18.
const std::string ArithmeticLoop = R"(
var I, N: integer;
begin
  N := 0;
  for I := 1 to )" + std::to_string(LoopCount) + R"( do
  begin
    N := (N + I * 3) mod 1000003;
    if N > 500000 then N := N - 7
  end
end.)";

// I = 1 gives T = '7' and adds 1 to K; I = 10 gives '70' and adds 2. Only every 100th pass appends
// to S, so it ends at 10000 characters and its growth does not dominate the loop.
const std::string StringLoop = R"(
var I, K: integer; T, S: string;
begin
  K := 0; S := '';
  for I := 1 to )" + std::to_string(LoopCount) + R"( do
  begin
    T := IntToStr(I * 7);
    if Copy(T, 1, 1) = '7' then K := K + Length(T);
    if I mod 100 = 0 then S := S + T[1]
  end
end.)";

// This is a printf format as well as Python: %lld takes the loop count and %% leaves a single %
// for Python's modulo. Another bare % added here would be read as a conversion with no argument.
const char* PythonArithmeticLoop = R"(
import time
t = time.perf_counter()
n = 0
for i in range(1, %lld + 1):
    n = (n + i * 3) %% 1000003
    if n > 500000:
        n = n - 7
print(time.perf_counter() - t)
)";

// The number's text is named t2 because t holds the start time. Python counts from 0, so t2[0:1]
// and t2[0] pick the same character as Copy(T, 1, 1) and T[1] in the Pascal loop.
const char* PythonStringLoop = R"(
import time
t = time.perf_counter()
k = 0
s = ''
for i in range(1, %lld + 1):
    t2 = str(i * 7)
    if t2[0:1] == '7':
        k = k + len(t2)
    if i %% 100 == 0:
        s = s + t2[0]
print(time.perf_counter() - t)
)";

// Compilation happens once, before the timed loop, so only execution is measured. Program must set
// its own variables at the start, as both loops do, because the same compiled script is executed
// again and again.
void RunLoop(benchmark::State& State, const std::string& Program) {
  TScript Script;
  Script.Lines().SetText(Program);
  if (!Script.Compile()) {
    State.SkipWithError(Script.ErrorMsg().c_str());
    return;
  }
  for (auto _ : State) Script.Execute();
  // An item is one pass of the script's loop, not one Execute: 3 iterations count as 3000000
  // items.
  State.SetItemsProcessed(State.iterations() * LoopCount);
}

// Runs the loop in python3 and reports the loop's own time.
void RunPython(benchmark::State& State, const char* Source) {
  // Source must fit here once the count is filled in, since snprintf cuts off what does not.
  char Code[2048];
  std::snprintf(Code, sizeof Code, Source, static_cast<long long>(LoopCount));
  // The process id keeps benchmark processes that run at the same time from sharing a file.
  const std::string Path = "/tmp/corvane-bench-" + std::to_string(getpid()) + ".py";
  if (FILE* F = std::fopen(Path.c_str(), "w")) {
    std::fputs(Code, F);
    std::fclose(F);
  }
  for (auto _ : State) {
    // The deleter is pclose, so each iteration waits for its python3 to end before the next one
    // starts.
    std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen(("python3 " + Path).c_str(), "r"), pclose);
    double Seconds = 0;
    // The script prints one number, its seconds; no number means that python3 is absent or the
    // script failed.
    if (!Pipe || std::fscanf(Pipe.get(), "%lf", &Seconds) != 1) {
      State.SkipWithError("python3 did not run");
      // Leaving by break rather than return lets the file still be removed below.
      break;
    }
    State.SetIterationTime(Seconds);
  }
  std::remove(Path.c_str());
  State.SetItemsProcessed(State.iterations() * LoopCount);
}

void Ours_ArithmeticLoop(benchmark::State& State) { RunLoop(State, ArithmeticLoop); }
void Python_ArithmeticLoop(benchmark::State& State) { RunPython(State, PythonArithmeticLoop); }
void Ours_StringLoop(benchmark::State& State) { RunLoop(State, StringLoop); }
void Python_StringLoop(benchmark::State& State) { RunPython(State, PythonStringLoop); }

BENCHMARK(Ours_ArithmeticLoop)->Unit(benchmark::kMillisecond);
// UseManualTime is what makes the library use the seconds given to SetIterationTime. The count is
// fixed because every iteration also starts an interpreter, which that time does not show.
BENCHMARK(Python_ArithmeticLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_StringLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Python_StringLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- a typical event script against a session-like host ----

class TBenchRights : public platform::TPersistent {
public:
  bool canGetFile = true;
  // Although this is false, the script's rights test does not refuse the upload, as it also needs
  // UserAuthenticated to be false.
  bool canPutFile = false;
};

class TBenchSession : public platform::TPersistent {
public:
  std::string ClientIP = "192.0.2.10";
  std::string ReqUsername = "alice";
  std::string HomeDir = "/srv/sftp/alice";
  bool AllowNextOperation = true;
  bool UserAuthenticated = true;
  std::string CustomData;
  platform::TStringList CustomDataEx;
  TBenchRights Permissions;
};

// For setup.EXE in /home/alice/upload/ the lowercased extension is on the list and the folder
// lacks '/drop/', so the upload is refused. The while loop drops the oldest history entries, up to
// each ';', until at most 200 characters remain, and gives up after six.
const char* EventScript = R"(
// Before uploading a file: refuse executables and archives outside the drop folder,
// count uploads per session, keep a short history, and log the decision.
const
  MaxHistory = 5;
var
  Ext, Name, Folder, Line: string;
  I, Count: integer;
  Blocked: TStringList;
  Refused: boolean;

function IsBlocked(const AExt: string): boolean;
var J: integer;
begin
  Result := False;
  for J := 0 to Blocked.Count - 1 do
    if SameText(Blocked[J], AExt) then
    begin
      Result := True;
      Exit;
    end;
end;

begin
  Blocked := TStringList.Create;
  try
    Blocked.CommaText := '.exe,.bat,.cmd,.com,.scr,.vbs,.js,.jar,.msi,.ps1';
    Ext := LowerCase(ExtractFileExt(ObjectName));
    Name := ExtractFileName(ObjectName);
    Folder := ExtractFilePath(ObjectName);
    Refused := IsBlocked(Ext) and (Pos('/drop/', Folder) = 0);
    if not Session.Permissions.canPutFile and not Session.UserAuthenticated then
      Refused := True;
    if Refused then
      Session.AllowNextOperation := False;

    Count := StrToIntDef(Session.CustomDataEx.Values['uploads'], 0) + 1;
    Session.CustomDataEx.Values['uploads'] := IntToStr(Count);
    Line := Format('%s %s %s', [Session.ReqUsername, Name, BoolToStr(Refused, True)]);
    Session.CustomData := Session.CustomData + Line + ';';
    I := 0;
    while Length(Session.CustomData) > 200 do
    begin
      Session.CustomData := Copy(Session.CustomData, Pos(';', Session.CustomData) + 1, MaxInt);
      Inc(I);
      if I > MaxHistory then Break;
    end;

    case Count mod 3 of
      0: Line := 'third';
      1: Line := 'first';
    else
      Line := 'second';
    end;
    AddToLog(Session.ClientIP + ' ' + Line + ' upload of ' + Name + ' by ' + Session.ReqUsername);
  finally
    Blocked.Free;
  end;
end.
)";

void Ours_EventScriptCompileAndRun(benchmark::State& State) {
  // The session outlives the iterations, so the upload count and the history carry over: later
  // runs take other case branches and start trimming CustomData.
  TBenchSession Session;
  size_t Logged = 0;
  for (auto _ : State) {
    // A new script each time means that registering the variable, classes and methods is timed
    // along with compiling and running.
    TScript Script;
    Script.AddVariable("ObjectName", "string", TValue("/home/alice/upload/setup.EXE"));
    Script.AddClass<TBenchRights>("TPermissions", "TPersistent")
        .AddField("canGetFile", "Boolean", &TBenchRights::canGetFile)
        .AddField("canPutFile", "Boolean", &TBenchRights::canPutFile);
    Script.AddClass<TBenchSession>("TSSHSession", "TPersistent")
        .AddField("ClientIP", "string", &TBenchSession::ClientIP)
        .AddField("ReqUsername", "string", &TBenchSession::ReqUsername)
        .AddField("HomeDir", "string", &TBenchSession::HomeDir)
        .AddField("AllowNextOperation", "Boolean", &TBenchSession::AllowNextOperation)
        .AddField("UserAuthenticated", "Boolean", &TBenchSession::UserAuthenticated)
        .AddField("CustomData", "string", &TBenchSession::CustomData)
        .AddProperty("CustomDataEx", "TStringList",
                     [](platform::TObject& I, TArgs) { return ToScriptValue(TScriptClass::Cast<TBenchSession>(I).CustomDataEx); })
        .AddProperty("Permissions", "TPermissions",
                     [](platform::TObject& I, TArgs) { return ToScriptValue(TScriptClass::Cast<TBenchSession>(I).Permissions); });
    Script.AddObject("Session", &Session);
    // One handler serves all four methods and tells them apart by upper-case name. Whatever is not
    // matched is treated as ExtractFileExt, so a further method needs its own test before the end.
    const TFunctionHandler CallMethod = [&Logged](const std::string& Name, TArgs Args) -> TValue {
      // The argument is read before the name is looked at, so every method registered with this
      // handler needs a first parameter.
      const std::string Text = Args[0].AsString();
      const size_t Slash = Text.find_last_of('/');
      if (Name == "ADDTOLOG") {
        Logged += Text.size();
        return TValue();
      }
      if (Name == "EXTRACTFILENAME") return TValue(Slash == std::string::npos ? Text : Text.substr(Slash + 1));
      // The trailing slash is kept, which lets the script find '/drop/' even when drop is the last
      // folder.
      if (Name == "EXTRACTFILEPATH") return TValue(Slash == std::string::npos ? std::string() : Text.substr(0, Slash + 1));
      const size_t Dot = Text.find_last_of('.');
      // A dot before the last slash belongs to a folder: "/a.d/file" gives an empty extension,
      // while "/a.d/setup.EXE" gives ".EXE", dot included as in the script's list.
      return TValue(Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash) ? std::string() : Text.substr(Dot));
    };
    Script.AddMethod("procedure AddToLog(S: string)", CallMethod);
    Script.AddMethod("function ExtractFileExt(Filename: string): string", CallMethod);
    Script.AddMethod("function ExtractFileName(Filename: string): string", CallMethod);
    Script.AddMethod("function ExtractFilePath(Filename: string): string", CallMethod);
    Script.Lines().SetText(EventScript);
    if (!Script.Compile()) {
      State.SkipWithError((Script.ErrorMsg() + " at " + Script.ErrorPos()).c_str());
      return;
    }
    Script.Execute();
  }
  // Using the total keeps the compiler from discarding the work that AddToLog does.
  benchmark::DoNotOptimize(Logged);
  // Here an item is a whole script, set up, compiled and run.
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK(Ours_EventScriptCompileAndRun)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::script
