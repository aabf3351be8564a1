// PascalScript programs run against the test host: values, var write-back, defaults,
// exceptions, nested objects, collections, string lists and enumerations.
#include <gtest/gtest.h>

#include <filesystem>

#include "ScriptHostFixture.h"

namespace corvane::script {
namespace {

using testing::RunProgram;
using testing::TCase;
using testing::THost;

const TCase Cases[] = {
    {"operators", "var R: string; begin R := IntToStr(7 div 2) + ',' + IntToStr(7 mod 2) + ',' + FloatToStr(7 / 2) + ',' + IntToStr(2 + 3 * 4) + ',' + IntToStr(-7 div 2) end.", "3,1,3.5,14,-3"},
    {"bit operators", "var R: string; begin R := IntToStr(1 shl 4) + IntToStr(256 shr 4) + IntToStr(6 xor 3) + IntToStr(6 and 3) + IntToStr(6 or 3) + BoolToStr(not (1 > 2), True) end.", "1616527True"},
    {"string indexing from 1", "var R, S: string; begin S := 'hello'; R := S[1] + S[5] + IntToStr(Length(S)) + Copy(S, 2, 3) + IntToStr(Pos('ll', S)) end.", "ho5ell3"},
    {"string element assignment", "var R: string; begin R := 'abc'; R[2] := 'X' end.", "aXc"},
    {"string functions", "var R, S: string; begin S := '  Mixed Case  '; R := '[' + Trim(S) + '][' + UpperCase(Trim(S)) + '][' + LowerCase(Trim(S)) + ']' + StringReplace('a-b-c', '-', '+', [rfReplaceAll]) + StringReplace('aXbx', 'x', '_', [rfReplaceAll, rfIgnoreCase]) + Chr(65) + IntToStr(Ord('a')) + QuotedStr('it''s') end.", "[Mixed Case][MIXED CASE][mixed case]a+b+ca_b_A97'it''s'"},
    {"delete and insert", "var R: string; begin R := 'abcdef'; Delete(R, 2, 3); Insert('XY', R, 2) end.", "aXYef"},
    {"conversions", "var R: string; begin R := IntToStr(StrToInt('42') + StrToIntDef('x', 5)) + FloatToStr(StrToFloat('2.5') * 2) + IntToHex(255, 4) + IntToStr(Round(2.5)) + IntToStr(Trunc(-2.7)) + FloatToStr(1E20) end.", "47500FF2-21E20"},
    {"format", "var R: string; begin R := Format('%d-%s-%.2f-%5s|%-3d|%x|%%', [42, 'x', 3.14159, 'ab', 7, 255]) end.", "42-x-3.14-   ab|7  |FF|%"},
    {"var parameters and defaults", "var R: string; N: integer;\nprocedure Add(var X: integer; Step: integer = 10); begin X := X + Step end;\nbegin N := 1; Add(N); Add(N, 5); R := IntToStr(N) end.", "16"},
    {"recursion and result", "var R: string;\nfunction Fib(N: integer): integer; begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2) end;\nfunction Twice(X: integer): integer; begin Twice := X * 2 end;\nbegin R := IntToStr(Fib(20)) + ' ' + IntToStr(Twice(7)) end.", "6765 14"},
    {"forward declarations", "var R: string;\nfunction IsOdd(N: integer): boolean; forward;\nfunction IsEven(N: integer): boolean; begin if N = 0 then Result := True else Result := IsOdd(N - 1) end;\nfunction IsOdd(N: integer): boolean; begin if N = 0 then Result := False else Result := IsEven(N - 1) end;\nbegin R := BoolToStr(IsEven(10), True) end.", "True"},
    {"exit with and without value", "var R: string;\nfunction F(N: integer): string; begin Result := 'low'; if N < 5 then Exit; Exit('high') end;\nbegin R := F(1) + F(9) end.", "lowhigh"},
    {"case with lists, ranges and else", "var R: string; I: integer; begin for I := 1 to 6 do case I of 1, 2: R := R + 'a'; 3..4: R := R + 'b'; else R := R + 'c' end end.", "aabbcc"},
    {"case on strings", "var R: string; begin case 'two' of 'one': R := '1'; 'two': R := '2' end end.", "2"},
    {"loops with break and continue", "var R: string; I: integer; begin I := 0; while True do begin Inc(I); if I > 9 then Break; if I mod 2 = 0 then Continue; R := R + IntToStr(I) end; repeat Dec(I, 3) until I < 0; R := R + ',' + IntToStr(I); for I := 3 downto 1 do R := R + IntToStr(I) end.", "13579,-2321"},
    {"sets and ranges", "var R: string; C: string; N: integer; begin C := 'q'; N := 6; R := BoolToStr((C in ['a'..'z']) and (N in [1, 3, 5..7]) and not (N in [1..5]), True) end.", "True"},
    {"constants and static arrays", "const N = 3; Greeting = 'hi' + '!';\nvar R: string; A: array[1..N] of integer; I, Sum: integer;\nbegin for I := 1 to N do A[I] := I * I; for I := Low(A) to High(A) do Sum := Sum + A[I]; R := Greeting + IntToStr(Sum) end.", "hi!14"},
    {"dynamic and variant arrays", "var R: string; D: array of string; V: Variant;\nbegin SetLength(D, 2); D[0] := 'x'; D[1] := 'y'; V := VarArrayCreate([0, 1], varVariant); V[0] := 5; V[1] := D[1]; R := D[0] + IntToStr(Length(D)) + IntToStr(V[0]) + V[1] + IntToStr(VarArrayHighBound(V, 1)) end.", "x25y1"},
    {"string append in a loop", "var R: string; I: integer; begin for I := 1 to 1000 do R := R + 'x'; R := IntToStr(Length(R)) end.", "1000"},
    {"identifiers ignore case", "VAR r: STRING; Counter: Integer; BEGIN counter := 2; COUNTER := Counter * 3; R := inttostr(counter) END.", "6"},
    {"exception caught with its message", "var R: string; begin try raise Exception.Create('boom'); R := 'not here' except on E: Exception do R := E.Message + ':' + E.ClassName end end.", "boom:Exception"},
    {"exception class chosen", "var R: string; Z: integer; begin try R := IntToStr(1 div Z) except on E: EConvertError do R := 'conv'; on E: EDivByZero do R := 'div:' + E.Message end end.", "div:Division by zero"},
    {"conversion error class", "var R: string; begin try R := IntToStr(StrToInt('x1')) except on E: EConvertError do R := E.Message end end.", "'x1' is not a valid integer value"},
    {"re-raise and finally order", "var R: string; begin try try try raise EListError.Create('inner') finally R := R + 'f' end except R := R + 'e'; raise end except on E: EListError do R := R + E.Message end end.", "feinner"},
    {"host exception caught", "var R: string; begin try FailHard except on E: Exception do R := E.Message end end.", "host failure"},
    {"else branch of except", "var R: string; begin try raise EAbort.Create('a') except on E: EConvertError do R := 'no' else R := 'else' end end.", "else"},
    {"var write-back from host function with default", "var R: string; Code: integer; Body: Variant; begin Body := ''; if HttpGet('http://x', Code, Body) then R := IntToStr(Code) + ' ' + Body end.", "200 body of http://x in 5000 ms"},
    {"host function with every argument", "var R: string; Code: integer; Body: Variant; begin Code := 1; if not HttpGet('', Code, Body, 10) then R := IntToStr(Code) end.", "1"},
    {"registered variable", "var R: string; begin R := ExtractName; end.", "compile error: Undeclared identifier: 'ExtractName' at 1:27"},
    {"string list", "var R: string; L: TStringList; begin L := TStringList.Create; try L.Add('b'); L.Add('a'); L.Sorted := True; L.Add('c'); R := L.CommaText + '|' + L[0] + L.Strings[2] + IntToStr(L.Count) + IntToStr(L.IndexOf('B')); L.Values['k'] := 'v'; R := R + L.Values['k'] + L.Names[L.IndexOfName('k')] finally L.Free end end.", "a,b,c|ac31vk"},
    {"string list text", "var R: string; L: TStringList; begin L := TStringList.Create; L.Text := 'one'#13#10'two'#10'three'; L.Delete(1); R := IntToStr(L.Count) + L[1]; L.CommaText := 'x, \"y z\",w'; R := R + IntToStr(L.Count) + L[1]; L.Free end.", "2three3y z"},
    {"with statement", "var R: string; begin with Session do begin CustomData := 'w'; AllowNextOperation := False end; R := Session.CustomData + BoolToStr(Session.AllowNextOperation, True) end.", "wFalse"},
    {"is and as", "var R: string; O: TObject; begin O := TStringList.Create; R := BoolToStr(O is TStrings, True) + BoolToStr(O is TFolder, True); (O as TStringList).Add('q'); R := R + TStringList(O)[0]; O.Free end.", "TrueFalseq"},
    {"memory stream", "var R, S: string; M: TMemoryStream; begin M := TMemoryStream.Create; M.Write('hello', 5); M.Position := 1; M.Read(S, 3); R := S + IntToStr(M.Size) + IntToStr(M.Position); M.Free end.", "ell54"},
    {"dates", "var R: string; Y, M, D: Word; T: TDateTime; begin T := EncodeDate(2024, 2, 29) + EncodeTime(3, 4, 5, 0); DecodeDate(T, Y, M, D); R := DateToStr(T) + ' ' + TimeToStr(T) + ' ' + IntToStr(Y * 10000 + M * 100 + D) + ' ' + FormatDateTime('dd/mm/yy hh:nn ddd', T) + ' ' + IntToStr(DayOfWeek(T)) end.", "2024-02-29 03:04:05 20240229 29/02/24 03:04 Thu 5"},
    {"format float", "var R: string; begin R := FormatFloat('#,##0.00', 1234567.891) + ' ' + FormatFloat('0.###', 2.5) + ' ' + FormatFloat('000', 7) end.", "1,234,567.89 2.5 007"},
    {"Unicode letter case in the Ansi functions, ASCII in the plain ones",
     "var R: string; begin R := AnsiUpperCase('grüße ñ я') + '|' + AnsiLowerCase('ÀÉÎ ΣΑΣ Я') + '|' + UpperCase('grüße') + '|' + "
     "BoolToStr(AnsiSameText('ÄRGER', 'ärger'), True) + BoolToStr(AnsiSameText('STRASSE', 'straße'), True) + BoolToStr(SameText('Ä', 'ä'), True) + '|' + "
     "IntToStr(AnsiCompareText('éclair', 'ÉCLAIR')) + IntToStr(AnsiCompareText('a', 'B')) + IntToStr(AnsiCompareText('Ω', 'ω')) + '|' + "
     "BoolToStr(ContainsText('Grüße aus Köln', 'KÖLN'), True) + BoolToStr(StartsText('GRÜ', 'grüße'), True) + BoolToStr(EndsText('ÖLN', 'köln'), True) + '|' + "
     "StringReplace('Ärger und ärger', 'ÄRGER', 'Freude', [rfReplaceAll, rfIgnoreCase]) + '|' + StringReplace('aıbİc', 'I', '-', [rfReplaceAll, rfIgnoreCase]) end.",
     "GRÜßE Ñ Я|àéî σασ я|GRüßE|TrueFalseFalse|0-10|TrueTrueTrue|Freude und Freude|a-b-c"},
    {"string lists through streams", "var R: string; L, M: TStringList; S: TMemoryStream; begin L := TStringList.Create; M := TStringList.Create; S := TMemoryStream.Create; "
     "L.Add('eins'); L.Add('zwei ü'); S.Write('head', 4); L.SaveToStream(S); S.Position := 4; M.LoadFromStream(S); "
     "R := IntToStr(M.Count) + M[1] + IntToStr(S.Size) + IntToStr(S.Position); S.Position := 0; M.LoadFromStream(S); R := R + '|' + M[0]; "
     "try M.LoadFromStream(nil) except on E: Exception do R := R + '|' + E.Message end; L.Free; M.Free; S.Free end.",
     "2zwei ü1717|headeins|A stream is required"},
    {"nested routines see the names of the routines around them",
     "var R: string;\nfunction Outer(N: Integer): string;\nvar Count: Integer; Acc: string = '';\n"
     "  procedure Add(S: string);\n    procedure Bump; begin Count := Count + 1 end;\n  begin\n    Bump;\n    Acc := Acc + S;\n    Outer := Acc + IntToStr(Count)\n  end;\n"
     "  function Depth(K: Integer): Integer;\n  begin\n    if K = 0 then Result := N else Result := Depth(K - 1) + 1\n  end;\n"
     "begin\n  Add('a');\n  Add('b');\n  Result := Result + ':' + IntToStr(Depth(3))\nend;\n"
     "begin\n  R := Outer(10) + ' ' + Outer(1)\nend.",
     "ab2:13 ab2:4"},
    {"a type section with enumerations, records and arrays",
     "type\n  TColor = (clRed, clGreen, clBlue);\n  TPoint = record X, Y: Integer; Name: string; end;\n  TLine = packed record A, B: TPoint; Color: TColor end;\n"
     "  TPoints = array of TPoint;\n  TGrid = array[1..2, 1..3] of Integer;\n"
     "var R: string; P, Q: TPoint; L: TLine; Ps: TPoints; G: TGrid; C: TColor;\n"
     "function Mid(const A, B: TPoint): TPoint; begin Result.X := (A.X + B.X) div 2; Result.Y := (A.Y + B.Y) div 2 end;\n"
     "procedure Move(var P: TPoint; D: Integer); begin P.X := P.X + D end;\n"
     "procedure Keep(P: TPoint); begin P.X := 999 end;\n"
     "begin\n  P.X := 1; P.Y := 2; P.Name := 'p';\n  Q := P; Q.X := 5;\n  L.A := P; L.B := Q; L.B.Y := 7; L.Color := clBlue;\n"
     "  Move(P, 10); Keep(P);\n  SetLength(Ps, 2); Ps[1].X := 4; Ps[0] := Mid(P, Q);\n  G[2, 3] := 6;\n"
     "  for C := clRed to clBlue do R := R + IntToStr(Ord(C));\n"
     "  R := R + ' ' + IntToStr(P.X) + ',' + IntToStr(Q.X) + ' ' + IntToStr(L.B.Y) + IntToStr(Q.Y) + ' ' + IntToStr(Ord(L.Color)) + ' ' +\n"
     "       IntToStr(Ps[0].X) + IntToStr(Ps[0].Y) + IntToStr(Ps[1].X) + IntToStr(Ps[1].Y) + ' ' + IntToStr(G[2, 3] + G[1, 1]) + ' ' + P.Name + BoolToStr(C = clBlue, True)\nend.",
     "012 11,5 72 2 8240 6 pTrue"},
    {"records are refused where they do not belong",
     "type TPoint = record X: Integer end;\nvar R: string; P: TPoint;\nbegin\n  try P := 5 except on E: EConvertError do R := E.Message end\nend.",
     "Incompatible types: a record was expected, not Int64"},
    {"an unknown record field", "type TPoint = record X: Integer end;\nvar P: TPoint;\nbegin\n  P.Z := 1\nend.",
     "compile error: Unknown field 'Z' of TPoint at 4:5"},
    {"a field named twice", "type TPoint = record X: Integer; x: string end;\nbegin end.",
     "compile error: Duplicate field: 'x' at 1:34"},
    {"variants", "var R: string; V: Variant; begin R := BoolToStr(VarIsEmpty(V), True); V := Null; R := R + BoolToStr(VarIsNull(V), True) + VarToStr(V) + '|'; V := '5'; R := R + IntToStr(V + 1) end.", "TrueTrue|6"},
};

// GoogleTest's own namespace is written with :: because testing alone means the fixture's
// namespace, from which the names above are taken.
class PascalScriptCases : public ::testing::TestWithParam<TCase> {};

TEST_P(PascalScriptCases, GiveTheirResult) {
  // Rows such as the one using with change the session, so each starts from a new host.
  THost Host;
  // No language is named here, unlike in the tests of the other languages, and the program is then
  // taken as PascalScript. Compile errors, uncaught run-time errors and ordinary results are all
  // compared as text.
  EXPECT_EQ(RunProgram(GetParam().Program, Host), GetParam().Expected);
}

// Adding a row to the table is enough to add a test. Its description must give a name that no
// other row gives, or GoogleTest refuses the suite.
INSTANTIATE_TEST_SUITE_P(Programs, PascalScriptCases, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return testing::CaseName(Info.param); });

// Checks the host side after the run. A script that merely changed copies could still produce the
// right R, so the C++ objects are inspected as well.
TEST(PascalScriptHost, ScriptChangesReachTheHostsObjects) {
  THost Host;
  // Added before the run so that the script finds an existing element at index 0 and its own
  // additions follow it.
  Host.Session.VirtualFolders.Add().VirtualDir = "/existing";
  // Add creates a folder at each evaluation and returns it, so a property can be set on the result
  // directly. The with statement evaluates its Add once, which is why '/b' and canPutFile land in
  // the same folder and the count ends at 3, not 4. CustomData is built before ObjectName is
  // changed, so it holds the old name. The loop runs to Count - 1 because the collection is
  // indexed from 0.
  const std::string Result = RunProgram(R"(
var R: string; I: integer; U: TRights;
begin
  Session.AllowNextOperation := False;
  Session.Permissions.canGetFile := True;
  Session.SID_BuildNo := Session.SID_BuildNo + 12345678901;
  Session.Status := asDisabled;
  if Session.Status = asDisabled then R := 'disabled ';
  Session.VirtualFolders.Add.VirtualDir := '/a';
  with Session.VirtualFolders.Add do begin VirtualDir := '/b'; Permissions.canPutFile := True end;
  Session.VirtualFolders[0].Permissions.canGetFile := True;
  for I := 0 to Session.VirtualFolders.Count - 1 do
    R := R + Session.VirtualFolders.Items[I].VirtualDir + ';';
  Session.CustomDataEx.Add('line');
  Session.CustomDataEx.Values['key'] := 'value';
  Session.CustomData := Session.ClientIP + ObjectName;
  ObjectName := 'changed';
  AddToLog('done ' + R);
end.)",
                                        Host);
  // The leading word shows that the status read back equals the enumeration constant just
  // assigned. The folder names then appear in the order they were added.
  EXPECT_EQ(Result, "disabled /existing;/a;/b;");
  EXPECT_FALSE(Host.Session.AllowNextOperation);
  EXPECT_TRUE(Host.Session.Permissions.canGetFile);
  // This value exceeds 32 bits, so it arrives whole only if constant, addition and property all
  // keep 64 bits.
  EXPECT_EQ(Host.Session.SID_BuildNo, 12345678901);
  EXPECT_EQ(Host.Session.Status, testing::asDisabled);
  // Stops here on a wrong count, because the checks below use indexes up to 2.
  ASSERT_EQ(Host.Session.VirtualFolders.Count(), 3);
  // The right was set through an index on the folder the host had added, so indexing must give the
  // element itself and not a copy.
  EXPECT_TRUE(Host.Session.VirtualFolders.Items(0).Permissions().canGetFile);
  EXPECT_EQ(Host.Session.VirtualFolders.Items(2).VirtualDir, "/b");
  EXPECT_TRUE(Host.Session.VirtualFolders.Items(2).Permissions().canPutFile);
  // Setting Values for a key not yet in the list appends a "key=value" line after the one from
  // Add. Text ends every line, the last included, with a line feed.
  EXPECT_EQ(Host.Session.CustomDataEx.Text(), "line\nkey=value\n");
  // The client address and the object name are joined without a separator.
  EXPECT_EQ(Host.Session.CustomData, "127.0.0.1/upload/file.txt");
  // Comparing the whole vector also proves that the script logged exactly one entry.
  EXPECT_EQ(Host.Log, std::vector<std::string>{"done disabled /existing;/a;/b;"});
}

// Drives the script object directly instead of through RunProgram, to reach its variables after
// the run.
TEST(PascalScriptHost, RegisteredVariablesAreReadBack) {
  THost Host;
  TScript Script;
  // Registration has to come before Execute, since the program uses ObjectName without declaring
  // it.
  Host.Register(Script);
  Script.Lines().SetText("begin ObjectName := ObjectName + '!' end.");
  Script.Execute();
  // The assignment made by the program is visible through the script object once Execute has
  // returned.
  EXPECT_EQ(Script.Variable("ObjectName").AsString(), "/upload/file.txt!");
  // Lookup from C++ ignores case, as identifiers in the language do.
  EXPECT_EQ(Script.Variable("objectname").AsString(), "/upload/file.txt!");
}

// Uses one host for several runs, so its count of destroyed users carries over from run to run
// until it is set back to 0.
TEST(PascalScriptHost, ObjectsTheScriptOwnsAreFreedOnceAndNeverDangle) {
  THost Host;
  // Clone takes a new name but keeps the password, which the host stores with "hash:" in front, so
  // R is "bob hash:pw". R is filled before the objects are freed, since reading them later would
  // be an error.
  EXPECT_EQ(RunProgram(R"(
var R: string; U, C: TUser;
begin
  U := TUser.Create;
  U.SetPassword('pw');
  C := U.Clone('bob');
  R := C.Username + ' ' + C.Password;
  U.Free;
  U.Free;
  C.Destroy;
  C.Free;
end.)",
                       Host),
            "bob hash:pw");
  // Four calls free two objects: the second Free on U and the Free after Destroy on C do nothing.
  // A count of 3 or 4 would mean a double destruction.
  EXPECT_EQ(Host.UsersDestroyed, 2);

  // A freed object is reported, also through a second variable or a part of it.
  EXPECT_EQ(RunProgram("var R: string; A, B: TUser; begin A := TUser.Create; B := A; A.Free; R := B.Username end.", Host),
            "run-time error: Access to a freed object at 1:70");
  // The check covers the library's own classes as well as the host's. Column 71 is the L of L.Add,
  // the first use after Free.
  EXPECT_EQ(RunProgram("var R: string; L: TStringList; begin L := TStringList.Create; L.Free; L.Add('x') end.", Host),
            "run-time error: Access to a freed object at 1:71");
  // Objects a script forgets are freed with the script; borrowed ones never are.
  Host.UsersDestroyed = 0;
  // U is left for the end of the script to free. Session belongs to the host, so Free on it has no
  // effect and ClientIP can still be read.
  EXPECT_EQ(RunProgram("var R: string; U: TUser; begin U := TUser.Create; Session.Free; R := Session.ClientIP end.", Host),
            "127.0.0.1");
  // The count was set back before this run, so 1 stands for the forgotten U alone.
  EXPECT_EQ(Host.UsersDestroyed, 1);
}

// Writes through one TIniFile and reads through another, so the values must have passed through
// the file on disk.
TEST(PascalScriptHost, IniFileRoundTrip) {
  // The process id keeps test processes running at the same time from sharing a file.
  const auto Path = std::filesystem::temp_directory_path() / ("corvane-script-ini-" + std::to_string(getpid()) + ".ini");
  THost Host;
  // The first F is freed before the same path is opened again, so its values must be in the file
  // by then. The reads spell the section 'main' and 'MAIN' and the key 'name', unlike the writes,
  // to show that lookup ignores case.
  const std::string Program = "var R: string; F: TIniFile; L: TStringList; begin F := TIniFile.Create('" + Path.string() +
                              "'); F.WriteString('Main', 'Name', 'x'); F.WriteInteger('Main', 'Count', 3); F.Free; "
                              "F := TIniFile.Create('" + Path.string() +
                              "'); L := TStringList.Create; F.ReadSection('main', L); R := F.ReadString('MAIN', 'name', '') + "
                              "IntToStr(F.ReadInteger('Main', 'Count', 0) + F.ReadInteger('Main', 'None', 4)) + L.CommaText; "
                              "L.Free; F.Free end.";
  // "x" is the string read back, and 7 is the stored 3 plus the default 4 for the absent key
  // 'None'. ReadSection lists the keys in written order with their original spelling.
  EXPECT_EQ(RunProgram(Program, Host), "x7Name,Count");
  // EXPECT_EQ does not leave the test on a mismatch, so the file is removed in that case too.
  std::filesystem::remove(Path);
}

}  // namespace
}  // namespace corvane::script
