// Compile errors and run-time errors with their positions, the bounds that stop a run, and
// scripts running on two threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "ScriptHostFixture.h"

namespace corvane::script {
namespace {

// Drives the script engine into failure and checks what it reports. Programs that break a language
// rule must make Compile() return false, while those that fail later must make Execute() throw; in
// both cases message and position are then read from the script object. A script error arrives as
// EScriptRuntimeError. The step, depth and memory bounds and a stop by the host arrive as
// EScriptAbort, which a script's own handlers cannot swallow. Most tests walk a table and build a
// new script for each entry, registering a host where the program calls host functions. The last
// one runs two hosts in parallel.
struct TErrorCase {
  const char* Program;
  const char* Message;
  const char* Position;
};

// No syntax type is set, so these programs rely on PascalScript being the default.
TEST(ScriptErrors, CompileErrorsNameTheirPlace) {
  // A position is line:column, both counted from 1, and marks the token where the rule broke. In "
  // X := ;" the semicolon is in column 8, hence "3:8". A missing semicolon is reported at the next
  // token, and an unterminated string or comment at its opening mark. End of file counts as the
  // start of the line after the last, so the two lines "begin" and "end" give "3:1".
  const TErrorCase Cases[] = {
      {"var X: integer;\nbegin\n  X := ;\nend.", "Expression expected but ';' found", "3:8"},
      {"var A: integer;\nbegin\n  A := B + 1\nend.", "Undeclared identifier: 'B'", "3:8"},
      {"begin\n  if True then\n    AddToLog('x')\n  AddToLog('y')\nend.", "';' expected but identifier 'AddToLog' found", "4:3"},
      {"var S: string;\nbegin S := 'open\nend.", "Unterminated string", "2:12"},
      {"begin { never closed\nend.", "Unterminated comment", "1:7"},
      {"var A: Unknown;\nbegin end.", "Unknown type: 'Unknown'", "1:8"},
      {"var A: integer; A: string;\nbegin end.", "Identifier redeclared: 'A'", "1:17"},
      {"begin\n  Break\nend.", "BREAK outside of a loop", "2:3"},
      {"var C: integer;\nbegin\n  HttpGet('u', 5, C)\nend.", "Variable required", "3:16"},
      {"begin\n  AddToLog('a', 'b')\nend.", "Too many actual parameters for AddToLog", "2:3"},
      {"begin\n  3 := 4\nend.", "Statement expected but constant found", "2:3"},
      {"begin\nend", "'.' expected but end of file found", "3:1"},
      {"begin ? end.", "Illegal character in input file: '?' ($3F)", "1:7"},
      {"procedure P(A, B: integer); forward;\nprocedure Q; begin P(1, 2) end;\nprocedure P(A: integer); begin end;\nbegin Q end.",
       "Declaration of 'P' differs from previous declaration", "3:1"},
  };
  for (const TErrorCase& Case : Cases) {
    testing::THost Host;
    TScript Script;
    // Without the host's names the HttpGet and AddToLog cases would stop at an undeclared
    // identifier and never reach the error they are about.
    Host.Register(Script);
    Script.Lines().SetText(Case.Program);
    // A failed check does not end the loop, so the program text is printed to tell the cases
    // apart.
    EXPECT_FALSE(Script.Compile()) << Case.Program;
    EXPECT_EQ(Script.ErrorMsg(), Case.Message) << Case.Program;
    EXPECT_EQ(Script.ErrorPos(), Case.Position) << Case.Program;
  }
}

// No host is registered here, so the programs have to fail on the language's own rules alone.
TEST(ScriptErrors, EachLanguageNamesThePlaceOfItsOwnErrors) {
  struct TLanguageError {
    const char* Language;
    const char* Program;
    const char* Message;
    const char* Position;
  };
  // Columns count the script's characters, not those of the C++ literal: in the JScript string
  // case the doubled backslash is a single character in column 14. Some languages place the same
  // error differently. A declaration that differs from its forward one is reported at the
  // routine's name in C++Script, but at the word "procedure" in the Pascal table above. In
  // BasicScript, Exit For is refused when a Do loop lies between it and its For.
  const TLanguageError Cases[] = {
      {"JScript", "var a = 1 var b = 2;", "';' expected but identifier 'var' found", "1:11"},
      {"JScript", "function f() {\n  function g() {}\n}", "Nested functions are not supported", "2:3"},
      {"JScript", "switch (1) { R = 1; }", "'case' expected but identifier 'R' found", "1:14"},
      {"JScript", "break;", "break outside of a loop or switch", "1:1"},
      {"JScript", "try { }", "'catch' or 'finally' expected but end of file found", "2:1"},
      {"JScript", "return 5;", "A value cannot be returned here", "1:8"},
      {"JScript", "var x = 1 ? 2;", "':' expected but ';' found", "1:14"},
      {"JScript", "var s = 'bad \\u12';", "Invalid escape sequence", "1:14"},
      {"C++Script", "void f() { return 1; }", "A value cannot be returned here", "1:19"},
      {"C++Script", "int x = 1\nint y;", "';' expected but identifier 'int' found", "2:1"},
      {"C++Script", "int x; int x;", "Identifier redeclared: 'x'", "1:12"},
      {"C++Script", "Foo y;", "Undeclared identifier: 'Foo'", "1:1"},
      {"C++Script", "int a[0];", "Invalid array bounds", "1:6"},
      {"C++Script", "void f(int a = 1, int b) {}", "Default value required for parameter 'b'", "1:23"},
      {"C++Script", "int f();\nint y = f();", "Unsatisfied forward declaration: 'f'", "1:5"},
      {"C++Script", "int i = 0x;", "Invalid number", "1:9"},
      {"C++Script", "int f(int a, int b);\nint y = f(1, 2);\nint f(int a) { return a; }",
       "Declaration of 'f' differs from previous declaration", "3:5"},
      {"C++Script", "void f(int &a);\nint y; f(y);\nvoid f(int a) {}", "Declaration of 'f' differs from previous declaration", "3:6"},
      {"JScript", "f(1, 2);\nfunction f(a, b) {}\nfunction f(a) {}", "Identifier redeclared: 'f'", "3:10"},
      {"BasicScript", "Dim R\nR = 1 2", "End of statement expected but constant found", "2:7"},
      {"BasicScript", "Dim R\nExit For", "Exit For outside of a For loop", "2:1"},
      {"BasicScript", "Dim I\nFor I = 1 To 2\nDo\nExit For\nLoop\nNext", "Exit For must be in the innermost loop", "4:1"},
      {"BasicScript", "Sub F()\nSub G()\nEnd Sub", "Nested routines are not supported", "2:1"},
      {"BasicScript", "Dim I\nFor I = 1 To 3\nNext J", "'I' expected after Next", "3:6"},
      {"BasicScript", "If 1 Then\nDim A", "'END' expected but end of file found", "3:1"},
      {"BasicScript", "Dim R\nDo\nLoop While 1 Until 2", "End of statement expected but identifier 'Until' found", "3:14"},
      {"BasicScript", "F 1, 2\nSub F(A, B)\nEnd Sub\nFunction F(A)\nEnd Function", "Identifier redeclared: 'F'", "4:10"},
  };
  for (const TLanguageError& Case : Cases) {
    TScript Script;
    Script.SetSyntaxType(Case.Language);
    Script.Lines().SetText(Case.Program);
    EXPECT_FALSE(Script.Compile()) << Case.Program;
    EXPECT_EQ(Script.ErrorMsg(), Case.Message) << Case.Program;
    EXPECT_EQ(Script.ErrorPos(), Case.Position) << Case.Program;
  }
}

TEST(ScriptErrors, RunTimeErrorsCarryTheirPosition) {
  const TErrorCase Cases[] = {
      {"var A: integer;\nbegin\n  A := 0;\n  A := 5 div A;\nend.", "Division by zero", "4:3"},
      {"procedure P;\nbegin\n  raise Exception.Create('from P')\nend;\nbegin\n  P\nend.", "from P", "3:3"},
      {"var L: TStringList;\nbegin\n  L := TStringList.Create;\n  AddToLog(L[3])\nend.", "List index out of bounds (3)", "4:3"},
      {"var S: string;\nbegin\n  S := 'ab';\n  S := S[3]\nend.", "Index out of bounds (3)", "4:3"},
      {"begin\n  FailHard\nend.", "host failure", "2:3"},
      {"var O: TStringList;\nbegin\n  O.Add('x')\nend.", "Access to a nil object ('.Add')", "3:3"},
  };
  for (const TErrorCase& Case : Cases) {
    testing::THost Host;
    TScript Script;
    Host.Register(Script);
    Script.Lines().SetText(Case.Program);
    // If the program did not compile, the checks below would be about the wrong error, so the test
    // stops here with the compiler's message.
    ASSERT_TRUE(Script.Compile()) << Script.ErrorMsg();
    // This also covers FailHard, whose error comes from the host: it must reach the caller as a
    // script error with the position of the call.
    EXPECT_THROW(Script.Execute(), EScriptRuntimeError) << Case.Program;
    EXPECT_EQ(Script.ErrorMsg(), Case.Message) << Case.Program;
    EXPECT_EQ(Script.ErrorPos(), Case.Position) << Case.Program;
  }
}

// A[0] = A is refused as a direct cycle. B already holds A, so A[0] = B would close a cycle
// through B and is refused too. Putting A into both C[0] and C[1] is sharing, not a cycle, and is
// allowed. Setting A[0] to 5 afterwards shows up as C[1][0], so the elements refer to the same
// array, and the last part of R is 5.
TEST(ScriptErrors, NoLanguageLetsAnArrayContainItself) {
  // Arrays are freed by reference counts: a cycle would never be freed, so it is refused.
  const std::pair<const char*, const char*> Programs[] = {
      {"PascalScript", "var R: string; A, B, C: Variant;\nbegin\n  A := VarArrayCreate([0, 0], varVariant);\n"
                       "  B := VarArrayCreate([0, 0], varVariant);\n  C := VarArrayCreate([0, 1], varVariant);\n  B[0] := A;\n"
                       "  try A[0] := A except on E: Exception do R := E.Message end;\n"
                       "  try A[0] := B except on E: EScriptError do R := R + '|' + E.ClassName end;\n"
                       "  C[0] := A; C[1] := A; A[0] := 5;\n  R := R + '|' + IntToStr(C[1][0])\nend."},
      {"JScript", "var R = '', A = [0], B = [A], C = [0, 0];\ntry { A[0] = A; } catch (e) { R = e.Message; }\n"
                  "try { A[0] = B; } catch (e) { R += '|' + e.ClassName(); }\nC[0] = A; C[1] = A; A[0] = 5;\nR += '|' + C[1][0];"},
      {"BasicScript", "Dim R, A(0), B(0), C(1)\nB(0) = A\nTry\n  A(0) = A\nCatch E\n  R = E.Message\nEnd Try\n"
                      "Try\n  A(0) = B\nCatch E As EScriptError\n  R = R & \"|\" & E.ClassName\nEnd Try\n"
                      "C(0) = A: C(1) = A: A(0) = 5\nR = R & \"|\" & C(1)(0)"},
      {"C++Script", "string R; variant A[1], B[1], C[2];\nB[0] = A;\ntry { A[0] = A; } catch (Exception &e) { R = e.Message; }\n"
                    "try { A[0] = B; } catch (EScriptError &e) { R += \"|\" + e.ClassName(); }\n"
                    "C[0] = A; C[1] = A; A[0] = 5;\nR += \"|\" + IntToStr(C[1][0]);"},
  };
  // The programs build arrays of equal size in different notations: BasicScript gives the highest
  // index, so A(0) has one element, while C++Script gives the count, so the same array is A[1].
  for (const auto& [Language, Program] : Programs) {
    TScript Script;
    Script.SetSyntaxType(Language);
    Script.Lines().SetText(Program);
    ASSERT_TRUE(Script.Compile()) << Language << ": " << Script.ErrorMsg() << " at " << Script.ErrorPos();
    Script.Execute();
    EXPECT_EQ(Script.Variable("R").AsString(), "Circular reference: an array cannot contain itself|EScriptError|5")
        << Language;
  }
}

TEST(ScriptErrors, UnknownLanguageDoesNotCompile) {
  TScript Script;
  // An unknown name is not refused here; the error appears only at Compile().
  Script.SetSyntaxType("COBOLScript");
  Script.Lines().SetText("begin end.");
  EXPECT_FALSE(Script.Compile());
  EXPECT_EQ(Script.ErrorMsg(), "Unknown script language: COBOLScript");
  // The same script goes on with the text set above. This shows that case does not matter in the
  // language name and that a failed compile leaves the object usable.
  Script.SetSyntaxType("pascalscript");
  EXPECT_TRUE(Script.Compile());
}

// If a handler could catch the abort, the second program would loop for ever and the third would
// end normally, with nothing thrown.
TEST(ScriptBounds, EndlessLoopsStopAtTheStepBoundEvenInsideExcept) {
  for (const char* Program : {"begin while True do ; end.",
                              "begin repeat try AddToLog('x') except end until False end.",
                              "procedure P; begin P end; begin try P except end end."}) {
    testing::THost Host;
    TScript Script;
    Host.Register(Script);
    // The depth bound of 100000 lies above the 10000 steps, so the recursive program runs out of
    // steps before it gets too deep.
    Script.SetLimits({10000, 100000, 1 << 20});
    Script.Lines().SetText(Program);
    EXPECT_THROW(Script.Execute(), EScriptAbort) << Program;
  }
}

TEST(ScriptBounds, TheHostStopsARunningScript) {
  TScript Script;
  // The step bound is out of reach, so only Terminate() can end this loop.
  Script.SetLimits({UINT64_MAX, 1000, 1 << 20});
  Script.Lines().SetText("var I: integer; begin while True do I := I + 1 end.");
  std::thread Stopper([&Script] {
    // The pause gives Execute() on the main thread time to get into the loop before the stop
    // arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Script.Terminate();
  });
  EXPECT_THROW(Script.Execute(), EScriptAbort);
  // The join must be reached on every path, because destroying a thread that is still joinable
  // ends the process. That is why the check above is EXPECT_THROW and not ASSERT_THROW.
  Stopper.join();
  EXPECT_EQ(Script.ErrorMsg(), "Script terminated");
}

TEST(ScriptBounds, DeepRecursionEndsCleanly) {
  // The depth bound, and the native stack guard when the bound is set too high for the stack.
  for (const int32_t Depth : {1000, 100000000}) {
    TScript Script;
    Script.SetLimits({UINT64_MAX, Depth, 1 << 20});
    // The "+ 1" after the call leaves work to do on return, so each level has to stay open.
    Script.Lines().SetText("function F(N: integer): integer; begin Result := F(N + 1) + 1 end;\nbegin F(0) end.");
    EXPECT_THROW(Script.Execute(), EScriptAbort);
    EXPECT_EQ(Script.ErrorMsg(), "Stack overflow: calls nested too deeply");
  }
}

TEST(ScriptBounds, StringsStopGrowingAtTheirBound) {
  TScript Script;
  // S doubles from 2 characters and reaches 4096 after eleven rounds, so the twelfth, which would
  // make 8192, cannot pass. Unlike the step, depth and memory bounds, this one is raised as a
  // run-time error and not as an abort.
  Script.SetLimits({UINT64_MAX, 1000, 4096});
  Script.Lines().SetText("var S: string; begin S := 'ab'; while True do S := S + S end.");
  EXPECT_THROW(Script.Execute(), EScriptRuntimeError);
  EXPECT_EQ(Script.ErrorMsg(), "String too long");
}

TEST(ScriptBounds, EveryLanguageStopsAGrowingListAtTheMemoryBound) {
  // The run ends as at the step bound (a handler cannot catch it) and everything it held is freed.
  const std::tuple<const char*, const char*, const char*> Programs[] = {
      {"PascalScript", "5:", "var L: TStringList; R: string;\nbegin\n  L := TStringList.Create;\n  try\n    while True do "
                       "L.Add('a line of text that fills memory')\n  except\n    R := 'caught'\n  end;\n  R := 'went on'\nend."},
      {"JScript", "3:", "var L = new TStringList(), R;\ntry {\n  while (true) L.Add('a line of text that fills memory');\n} "
                  "catch (e) { R = 'caught'; }\nR = 'went on';"},
      {"BasicScript", "4:", "Dim L As New TStringList, R\nTry\n  Do\n    L.Add \"a line of text that fills memory\"\n  Loop\n"
                      "Catch\n  R = \"caught\"\nEnd Try\nR = \"went on\""},
      {"C++Script", "3:", "TStringList *L = new TStringList; string R;\ntry {\n  while (true) L.Add(\"a line of text that fills "
                    "memory\");\n} catch (...) { R = \"caught\"; }\nR = \"went on\";"},
  };
  for (const auto& [Language, Line, Program] : Programs) {
    TScript Script;
    Script.SetSyntaxType(Language);
    // The fourth value is the memory bound, here 8 MiB. Steps are unlimited, so the growing list
    // is what ends the run.
    Script.SetLimits({UINT64_MAX, 1000, 1 << 20, 8 << 20});
    Script.Lines().SetText(Program);
    EXPECT_THROW(Script.Execute(), EScriptAbort) << Language;
    EXPECT_EQ(Script.ErrorMsg(), "Memory limit exceeded") << Language;
    // Only the line is compared: the first two characters of a position such as "5:7" are the line
    // number and its colon. This works only while the expected line has one digit.
    EXPECT_EQ(Script.ErrorPos().substr(0, 2), Line) << Language;
    // An empty R shows that neither the handler nor the statement after the try block ran.
    EXPECT_EQ(Script.Variable("R").AsString(), "") << Language;
  }
  // One request past the bound fails at once; a run within it is not disturbed.
  TScript Script;
  Script.SetLimits({UINT64_MAX, 1000, 1 << 20, 8 << 20});
  // The first SetLength must fit: 8 MiB leaves about 83 bytes for each of 100000 elements. The
  // second asks for a hundred million, which is too much even at one byte each.
  Script.Lines().SetText("var A: array of string; R: string; begin SetLength(A, 100000); SetLength(A, 100000000); R := 'no' end.");
  EXPECT_THROW(Script.Execute(), EScriptAbort);
  EXPECT_EQ(Script.ErrorMsg(), "Memory limit exceeded");
  // The script is used again after its abort with the same limits, so memory from the stopped run
  // must not count against this one.
  Script.Lines().SetText("var A: array of string; R: string; begin SetLength(A, 100000); R := 'yes' end.");
  ASSERT_TRUE(Script.Compile());
  Script.Execute();
  EXPECT_EQ(Script.Variable("R").AsString(), "yes");
}

TEST(ScriptBounds, NestingTooDeepIsACompileError) {
  // Needed for texts of several characters; std::string's own repeat constructor takes a single
  // character.
  const auto Repeat = [](std::string_view Text, size_t Count) {
    std::string Result;
    for (size_t I = 0; I < Count; ++I) Result += Text;
    return Result;
  };
  // The brackets balance, so depth is the only thing wrong with this expression.
  const std::string Deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  // Nesting need not look like brackets. Repeated "!" or "-", a chain of "? :", and an "if"
  // directly after another "if" each put one construct inside the last. The 3000 procedures nest
  // because each header comes before the body of the one around it. All of these must end in an
  // error message, since running out of native stack would bring the process down.
  const std::pair<const char*, std::string> Programs[] = {
      {"PascalScript", "var A: integer; begin A := " + Deep + " end."},
      {"PascalScript", Repeat("procedure P; ", 3000) + Repeat("begin end; ", 3000) + "begin end."},
      {"PascalScript", "var A: " + Repeat("record B: ", 3000) + "Integer" + Repeat(" end", 3000) + "; begin end."},
      {"JScript", "var A = " + Deep + ";"},
      {"JScript", "var A = " + std::string(5000, '!') + "1;"},
      {"JScript", "var A = " + Repeat("1 ? 1 : ", 5000) + "1;"},
      {"C++Script", std::string(5000, '{') + std::string(5000, '}')},
      {"C++Script", "int A = 1; " + Repeat("if (A) ", 3000) + "A = 2;"},
      {"BasicScript", "Dim A\nIf A Then\n" + Repeat("If A Then A = 1 Else ", 3000) + "A = 2\nEnd If"},
      {"BasicScript", "Dim A\nA = " + Deep},
      {"BasicScript", "Dim A\nA = " + std::string(5000, '-') + "1"},
  };
  for (const auto& [Language, Program] : Programs) {
    TScript Script;
    Script.SetSyntaxType(Language);
    Script.Lines().SetText(Program);
    // The programs are thousands of characters long, so only the language is printed, and cases in
    // the same language share that label.
    EXPECT_FALSE(Script.Compile()) << Language;
    EXPECT_EQ(Script.ErrorMsg(), "Nesting too deep") << Language;
  }
}

TEST(ScriptThreads, TwoThreadsRunScriptsAgainstTheirOwnObjects) {
  // Each run leaves a trace in the session that can be counted afterwards: it appends L[49], the
  // fiftieth item and so the text "50", flips one right, and adds one folder.
  const char* Program = R"(
var I: integer; L: TStringList;
begin
  L := TStringList.Create;
  try
    for I := 1 to 50 do L.Add(IntToStr(I));
    Session.CustomData := Session.CustomData + L[49];
    Session.Permissions.canGetFile := not Session.Permissions.canGetFile;
    Session.VirtualFolders.Add.VirtualDir := Format('%s-%d', [Session.ClientIP, Session.VirtualFolders.Count]);
  finally
    L.Free
  end
end.)";
  // The script is new in every run but the host is kept, so the changes add up over 100 runs. An
  // exception that left this function would end the whole process, as nothing in the thread
  // catches it.
  const auto Worker = [Program](testing::THost& Host) {
    for (int Run = 0; Run < 100; ++Run) {
      TScript Script;
      Host.Register(Script);
      Script.Lines().SetText(Program);
      Script.Execute();
    }
  };
  testing::THost A, B;
  // Different addresses make a mix-up between the two hosts visible, because the address becomes
  // part of each folder name.
  A.Session.ClientIP = "10.0.0.1";
  B.Session.ClientIP = "10.0.0.2";
  // std::thread copies its arguments, and the worker takes a non-const reference, so the hosts
  // have to be wrapped in std::ref.
  std::thread First(Worker, std::ref(A)), Second(Worker, std::ref(B));
  First.join();
  Second.join();
  for (testing::THost* Host : {&A, &B}) {
    // 100 runs append two characters each, which makes 200. The right starts clear and is flipped
    // an even number of times, so it ends clear.
    EXPECT_EQ(Host->Session.CustomData.size(), 200u);
    EXPECT_FALSE(Host->Session.Permissions.canGetFile);
    // Checked with ASSERT because the next line reads item 99, which exists only if all 100
    // folders were added.
    ASSERT_EQ(Host->Session.VirtualFolders.Count(), 100);
    // The hundredth folder is named with 99, so the right side, with its Count, must be evaluated
    // before Add on the left creates the folder.
    EXPECT_EQ(Host->Session.VirtualFolders.Items(99).VirtualDir, Host->Session.ClientIP + "-99");
  }
}

}  // namespace
}  // namespace corvane::script
