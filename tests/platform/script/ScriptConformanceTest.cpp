// One table of behaviours, each written in the four languages against the same host
// registrations: every language must give the same result and leave the host's objects in
// the same state.
#include <gtest/gtest.h>

#include <array>

#include "ScriptHostFixture.h"

namespace corvane::script {
namespace {

// Checks that a program means the same in each script language by running it and comparing two
// strings with one expectation. A table row gives four programs, and the parameterised test takes
// them in turn by index, so this order and the order of a row's programs must stay in step. For
// each program a new host is built, its names are registered with a new script, and the text is
// compiled and run. The variable R or the error becomes the first string, and State() turns the
// host into the second. The last test needs no host and shares only this list.
constexpr std::array<const char*, 4> Languages{"PascalScript", "JScript", "BasicScript", "C++Script"};

// One expected result and one expected state serve all four programs, so a row has no room for a
// difference between languages. The members are plain pointers to string literals, which live for
// the whole run, so the copies that GoogleTest makes of a row stay valid.
struct TBehaviour {
  const char* Name;
  // A row with fewer than four programs still compiles and has null pointers at the end, so the
  // compiler will not report a forgotten language.
  std::array<const char*, 4> Programs;  // in the order of Languages
  const char* Result;                   // R, or the error with its position
  const char* HostState;                // as State() writes it
};

// What a script can change in the host, as one line.
std::string State(const testing::THost& Host, const std::string& ObjectName) {
  const testing::TSession& S = Host.Session;
  // A right shows as its letter when set and as a dash when clear: "g-" means get without put.
  const auto Flags = [](const testing::TRights& Rights) {
    return std::string(Rights.canGetFile ? "g" : "-") + (Rights.canPutFile ? "p" : "-");
  };
  std::string Folders;
  for (int32_t I = 0; I < S.VirtualFolders.Count(); ++I) {
    const testing::TFolder& Folder = S.VirtualFolders.Items(I);
    // The cast drops const only to call Permissions(). It is legal because the THost objects
    // passed in are not themselves declared const. Entries run together without a separator, as in
    // "/one[--]/two[g-]".
    Folders += Folder.VirtualDir + "[" + Flags(const_cast<testing::TFolder&>(Folder).Permissions()) + "]";
  }
  std::string Log;
  // The bar goes between entries and not after the last. A bar inside an entry looks the same: the
  // HttpGet row logs a single line that itself contains two bars.
  for (const std::string& Line : Host.Log) Log += (Log.empty() ? "" : "|") + Line;
  std::string Lines = S.CustomDataEx.Text();
  // Line breaks become bars so that the state stays on one line. Here the last line keeps its bar,
  // so the lines "key=value" and "line" come out as "key=value|line|".
  for (char& C : Lines)
    if (C == '\n') C = '|';
  // The expected strings repeat this text exactly, so a new field or a changed order here means
  // editing HostState in every row. Numbers are written through std::to_string, which is why a
  // false AllowNextOperation reads "allow=0" and asDisabled reads "status=1".
  return "allow=" + std::to_string(S.AllowNextOperation) + " data=" + S.CustomData +
         " build=" + std::to_string(S.SID_BuildNo) + " status=" + std::to_string(S.Status) + " ex=" + Lines +
         " rights=" + Flags(S.Permissions) + " folders=" + Folders + " log=" + Log +
         " users=" + std::to_string(Host.UsersDestroyed) + " object=" + ObjectName;
}

// A row works only if the four programs agree in every detail that is compared, error positions
// included. In the syntax error row the other languages write two spaces after "=" so that the
// opening quote falls in column 8, where Pascal's longer ":=" puts it. The number 12345678901 does
// not fit in 32 bits, so the first row also checks that scripts keep wide integers whole. Parts of
// HostState that a program leaves alone show the host's starting values, such as "allow=1" and the
// folders "/one" and "/two".
const TBehaviour Behaviours[] = {
    {"session properties are read and written",
     {R"(var R: string;
begin
  R := Session.ClientIP;
  Session.AllowNextOperation := False;
  Session.CustomData := 'seen ' + ObjectName;
  Session.SID_BuildNo := Session.SID_BuildNo + 12345678901;
  Session.Status := asDisabled;
  if Session.Status = asDisabled then R := R + ' disabled';
  ObjectName := 'renamed';
end.)",
      R"(var R = Session.ClientIP;
Session.AllowNextOperation = false;
Session.CustomData = 'seen ' + ObjectName;
Session.SID_BuildNo = Session.SID_BuildNo + 12345678901;
Session.Status = asDisabled;
if (Session.Status == asDisabled) R = R + ' disabled';
ObjectName = 'renamed';)",
      R"(Dim R
R = Session.ClientIP
Session.AllowNextOperation = False
Session.CustomData = "seen " & ObjectName
Session.SID_BuildNo = Session.SID_BuildNo + 12345678901
Session.Status = asDisabled
If Session.Status = asDisabled Then R = R & " disabled"
ObjectName = "renamed")",
      R"(string R = Session.ClientIP;
Session.AllowNextOperation = false;
Session.CustomData = "seen " + ObjectName;
Session.SID_BuildNo = Session.SID_BuildNo + 12345678901;
Session.Status = asDisabled;
if (Session.Status == asDisabled) R = R + " disabled";
ObjectName = "renamed";)"},
     "127.0.0.1 disabled",
     "allow=0 data=seen /upload/file.txt build=12345678901 status=1 ex= rights=-- folders=/one[--]/two[--] log= users=0 "
     "object=renamed"},

    {"nested objects, indexed properties and string lists",
     {R"(var R: string;
begin
  Session.Permissions.canGetFile := True;
  Session.VirtualFolders.Add.VirtualDir := '/new';
  Session.VirtualFolders[0].Permissions.canPutFile := True;
  Session.CustomDataEx.Values['key'] := 'value';
  Session.CustomDataEx.Add('line');
  R := Session.VirtualFolders.Items[2].VirtualDir + ' ' + Session.CustomDataEx.Values['key'] + ' ' +
       IntToStr(Session.CustomDataEx.Count);
end.)",
      R"(Session.Permissions.canGetFile = true;
Session.VirtualFolders.Add().VirtualDir = '/new';
Session.VirtualFolders[0].Permissions.canPutFile = true;
Session.CustomDataEx.Values['key'] = 'value';
Session.CustomDataEx.Add('line');
var R = Session.VirtualFolders.Items[2].VirtualDir + ' ' + Session.CustomDataEx.Values['key'] + ' ' +
        Session.CustomDataEx.Count;)",
      R"(Session.Permissions.canGetFile = True
Session.VirtualFolders.Add.VirtualDir = "/new"
Session.VirtualFolders(0).Permissions.canPutFile = True
Session.CustomDataEx.Values("key") = "value"
Session.CustomDataEx.Add "line"
Dim R
R = Session.VirtualFolders.Items(2).VirtualDir & " " & Session.CustomDataEx.Values("key") & " " & _
    Session.CustomDataEx.Count)",
      R"(Session.Permissions.canGetFile = true;
Session.VirtualFolders.Add().VirtualDir = "/new";
Session.VirtualFolders[0].Permissions.canPutFile = true;
Session.CustomDataEx.Values["key"] = "value";
Session.CustomDataEx.Add("line");
string R = Session.VirtualFolders.Items[2].VirtualDir + " " + Session.CustomDataEx.Values["key"] + " " +
           IntToStr(Session.CustomDataEx.Count);)"},
     "/new value 2",
     "allow=1 data= build=0 status=0 ex=key=value|line| rights=g- folders=/one[-p]/two[--]/new[--] log= users=0 "
     "object=/upload/file.txt"},

    {"a loop over a collection",
     {R"(var R: string; I: Integer;
begin
  for I := 0 to Session.VirtualFolders.Count - 1 do
    R := R + IntToStr(I) + '=' + Session.VirtualFolders.Items[I].VirtualDir + ';';
  for I := 0 to Session.VirtualFolders.Count - 1 do
    Session.VirtualFolders[I].Permissions.canGetFile := I = 1;
end.)",
      R"(var R = '';
for (var i in Session.VirtualFolders)
  R += i + '=' + Session.VirtualFolders.Items[i].VirtualDir + ';';
for (var i = 0; i < Session.VirtualFolders.Count; i++)
  Session.VirtualFolders[i].Permissions.canGetFile = i == 1;)",
      R"(Dim R, I
For I = 0 To Session.VirtualFolders.Count - 1
  R = R & I & "=" & Session.VirtualFolders.Items(I).VirtualDir & ";"
Next
For I = 0 To Session.VirtualFolders.Count - 1
  Session.VirtualFolders(I).Permissions.canGetFile = (I = 1)
Next I)",
      R"(string R;
for (int i = 0; i < Session.VirtualFolders.Count; i++)
  R += IntToStr(i) + "=" + Session.VirtualFolders.Items[i].VirtualDir + ";";
int i = 0;
while (i < Session.VirtualFolders.Count) {
  Session.VirtualFolders[i].Permissions.canGetFile = i == 1;
  i++;
})"},
     "0=/one;1=/two;",
     "allow=1 data= build=0 status=0 ex= rights=-- folders=/one[--]/two[g-] log= users=0 object=/upload/file.txt"},

    {"a registered function with var parameters and a default",
     {R"(var R: string; Code: Integer; Body: Variant;
begin
  Body := '';
  if HttpGet('http://a', Code, Body) then R := IntToStr(Code) + ' ' + Body;
  if HttpGet('http://b', Code, Body, 10) then R := R + '|' + Body;
  Code := 7;
  if not HttpGet('', Code, Body) then R := R + '|' + IntToStr(Code);
  AddToLog(R);
end.)",
      R"(var R = '', Code = 0, Body = '';
if (HttpGet('http://a', Code, Body)) R = Code + ' ' + Body;
if (HttpGet('http://b', Code, Body, 10)) R += '|' + Body;
Code = 7;
if (!HttpGet('', Code, Body)) R += '|' + Code;
AddToLog(R);)",
      R"(Dim R, Body
Dim Code As Integer
Body = ""
If HttpGet("http://a", Code, Body) Then R = Code & " " & Body
If HttpGet("http://b", Code, Body, 10) Then R = R & "|" & Body
Code = 7
If Not HttpGet("", Code, Body) Then R = R & "|" & Code
AddToLog R)",
      R"(string R; int Code; variant Body = "";
if (HttpGet("http://a", Code, Body)) R = IntToStr(Code) + " " + Body;
if (HttpGet("http://b", Code, Body, 10)) R += "|" + Body;
Code = 7;
if (!HttpGet("", Code, Body)) R += "|" + IntToStr(Code);
AddToLog(R);)"},
     "200 body of http://a in 5000 ms|body of http://b in 10 ms|7",
     "allow=1 data= build=0 status=0 ex= rights=-- folders=/one[--]/two[--] "
     "log=200 body of http://a in 5000 ms|body of http://b in 10 ms|7 users=0 object=/upload/file.txt"},

    {"exceptions are caught by class, with finally blocks run",
     {R"(var R: string;
begin
  try raise Exception.Create('boom') except on E: Exception do R := E.Message end;
  try R := R + IntToStr(StrToInt('x')) except on E: EConvertError do R := R + ' ' + E.ClassName end;
  try FailHard except on E: Exception do R := R + ' ' + E.Message end;
  try
    try Session.CustomData := 'tried'; raise EListError.Create('inner') finally Session.AllowNextOperation := False end
  except on E: EListError do R := R + ' ' + E.Message end;
end.)",
      R"(var R = '';
try { throw new Exception('boom'); } catch (e) { R = e.Message; }
try { R += IntToStr(StrToInt('x')); } catch (e) { R += ' ' + e.ClassName(); }
try { FailHard(); } catch (e) { R += ' ' + e.Message; }
try {
  try { Session.CustomData = 'tried'; throw new EListError('inner'); } finally { Session.AllowNextOperation = false; }
} catch (e) { R += ' ' + e.Message; })",
      R"(Dim R
Try
  Throw New Exception("boom")
Catch E As Exception
  R = E.Message
End Try
Try
  R = R & IntToStr(StrToInt("x"))
Catch E As EConvertError
  R = R & " " & E.ClassName
End Try
Try
  FailHard
Catch E
  R = R & " " & E.Message
End Try
Try
  Session.CustomData = "tried"
  Throw New EListError("inner")
Catch E As EListError
  R = R & " " & E.Message
Finally
  Session.AllowNextOperation = False
End Try)",
      R"(string R;
try { throw new Exception("boom"); } catch (Exception &e) { R = e.Message; }
try { R += IntToStr(StrToInt("x")); } catch (EConvertError &e) { R += " " + e.ClassName(); }
try { FailHard(); } catch (e) { R += " " + e.Message; }
try {
  try { Session.CustomData = "tried"; throw new EListError("inner"); } finally { Session.AllowNextOperation = false; }
} catch (EListError &e) { R += " " + e.Message; })"},
     "boom EConvertError host failure inner",
     "allow=0 data=tried build=0 status=0 ex= rights=-- folders=/one[--]/two[--] log= users=0 object=/upload/file.txt"},

    {"objects the script creates are its own to free",
     {R"(var R: string; U, C: TUser;
begin
  U := TUser.Create;
  U.SetPassword('pw');
  C := U.Clone('bob');
  R := C.Username + ' ' + C.Password;
  U.Free;
  C.Free;
end.)",
      R"(var U = new TUser();
U.SetPassword('pw');
var C = U.Clone('bob');
var R = C.Username + ' ' + C.Password;
U.Free();
C.Free();)",
      R"(Dim U As New TUser
U.SetPassword "pw"
Dim C As TUser
Set C = U.Clone("bob")
Dim R
R = C.Username & " " & C.Password
U.Free
C.Free)",
      R"(TUser *U = new TUser;
U.SetPassword("pw");
TUser *C = U.Clone("bob");
string R = C.Username + " " + C.Password;
delete U;
delete C;)"},
     "bob hash:pw",
     "allow=1 data= build=0 status=0 ex= rights=-- folders=/one[--]/two[--] log= users=2 object=/upload/file.txt"},

    {"a syntax error names its place",
     {"var R: string;\nbegin\n  R := 'open\nend.", "var R = '';\n{\n  R =  'open\n}", "Dim R\nIf True Then\n  R =  \"open\nEnd If",
      "string R;\n{\n  R =  \"open\n}"},
     "compile error: Unterminated string at 3:8",
     "allow=1 data= build=0 status=0 ex= rights=-- folders=/one[--]/two[--] log= users=0 object=/upload/file.txt"},

    {"an unknown name names its place",
     {"begin\nMissing := 1\nend.", "var R;\nMissing = 1;", "Dim R\nMissing = 1", "string R;\nMissing = 1;"},
     "compile error: Undeclared identifier: 'Missing' at 2:1",
     "allow=1 data= build=0 status=0 ex= rights=-- folders=/one[--]/two[--] log= users=0 object=/upload/file.txt"},

    {"a run-time error names its place and keeps earlier changes",
     {"var R: string;\nbegin Session.CustomData := 'before';\nAddToLog(IntToStr(StrToInt('bad')))\nend.",
      "var R;\nSession.CustomData = 'before';\nAddToLog(IntToStr(StrToInt('bad')));",
      "Dim R\nSession.CustomData = \"before\"\nAddToLog IntToStr(StrToInt(\"bad\"))",
      "string R;\nSession.CustomData = \"before\";\nAddToLog(IntToStr(StrToInt(\"bad\")));"},
     "run-time error: 'bad' is not a valid integer value at 3:1",
     "allow=1 data=before build=0 status=0 ex= rights=-- folders=/one[--]/two[--] log= users=0 object=/upload/file.txt"},
};

// The leading :: selects GoogleTest's namespace. Plain testing:: in these tests is the namespace
// of the host fixture, with THost and TSession in it.
class ScriptConformance : public ::testing::TestWithParam<TBehaviour> {};

// Each table row is one test, and the languages are a loop inside it. The checks are EXPECT and
// not ASSERT, so a language that fails does not hide the outcome of those after it.
TEST_P(ScriptConformance, EveryLanguageGivesTheSameResultAndChanges) {
  const TBehaviour& Behaviour = GetParam();
  for (size_t L = 0; L < Languages.size(); ++L) {
    // The checks below print no language of their own; this trace adds it to their failure
    // messages.
    SCOPED_TRACE(Languages[L]);
    // The host must be new for each language, because programs build on what they find. With a
    // shared host the second language would add 12345678901 to a build number that already holds
    // it.
    testing::THost Host;
    // The order matters: "/one" gets index 0 and "/two" index 1. The nested objects row relies on
    // this when it adds a folder and reads it back as Items[2].
    Host.Session.VirtualFolders.Add().VirtualDir = "/one";
    Host.Session.VirtualFolders.Add().VirtualDir = "/two";
    std::string Result;
    std::string HostState;
    {
      // The script lives in an inner block and is destroyed before Host, whose objects it has been
      // given. Result and HostState are declared outside so that they outlast it.
      TScript Script;
      // Registration has to come before Compile(): a name unknown at that point, such as Session,
      // is a compile error and not a run-time one.
      Host.Register(Script);
      Script.SetSyntaxType(Languages[L]);
      Script.Lines().SetText(Behaviour.Programs[L]);
      // A program that does not compile is not run, yet its host state is still compared below,
      // which shows that compiling alone changed nothing.
      if (!Script.Compile()) {
        Result = "compile error: " + Script.ErrorMsg() + " at " + Script.ErrorPos();
      } else {
        try {
          Script.Execute();
          // Reached only if Execute() returns. After a run-time error R is not read, and the error
          // text takes its place.
          Result = Script.Variable("R").AsString();
        } catch (const EScriptError& E) {
          Result = "run-time error: " + E.Message() + " at " + E.Pos().Text();
        }
      }
      // The value is taken out before Clear() lets go of what the script holds. It is also read
      // after a failed compile or run, where the rows expect the starting value
      // "/upload/file.txt".
      const std::string ObjectName = Script.Variable("ObjectName").AsString();
      Script.Clear();  // frees what the script still holds before the host is looked at
      // Taken after Clear() so that the users= count includes objects freed by it as well as those
      // the program freed itself. The TUser row frees both of its objects, hence "users=2".
      HostState = State(Host, ObjectName);
    }
    EXPECT_EQ(Result, Behaviour.Result);
    EXPECT_EQ(HostState, Behaviour.HostState);
  }
}

// GoogleTest allows only letters, digits and underscores in these names and refuses duplicates.
// Row names contain spaces and commas, so they go through CaseName(), and two rows must not come
// out with the same name.
INSTANTIATE_TEST_SUITE_P(Behaviours, ScriptConformance, ::testing::ValuesIn(Behaviours), [](const auto& Info) {
  return testing::CaseName(testing::TCase{Info.param.Name, "", ""});
});

TEST(ScriptConformance, EveryLanguageStopsAnEndlessLoopAtTheStepBound) {
  // The loop bodies are empty, so the step count has to advance on the loop itself and not just on
  // statements inside it.
  const std::array<const char*, 4> Programs{"begin while True do ; end.", "for (;;) {}",
                                            "Do\nLoop", "while (true) ;"};
  for (size_t L = 0; L < Languages.size(); ++L) {
    TScript Script;
    Script.SetSyntaxType(Languages[L]);
    // The values go by position: steps, call depth, string length. Only the first can be reached
    // by these programs.
    Script.SetLimits({10000, 100, 1 << 20});
    Script.Lines().SetText(Programs[L]);
    // Compile() is not called first, so Execute() has to compile the new text itself.
    EXPECT_THROW(Script.Execute(), EScriptAbort) << Languages[L];
    // EScriptAbort is also thrown for other bounds and for Terminate(), so the message is what
    // shows that the step bound ended the run.
    EXPECT_EQ(Script.ErrorMsg(), "Step limit exceeded") << Languages[L];
  }
}

}  // namespace
}  // namespace corvane::script
