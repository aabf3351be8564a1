// BasicScript programs run against the test host: Dim with types, arrays and New, Sub and
// Function with ByRef, ByVal and Optional, block and one-line If, For with Step, While, Do
// loops, Select Case, Exit, Try/Catch/Finally, & and calls without parentheses.
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"

namespace corvane::script {
namespace {

using testing::TCase;

// Each row holds a description, a program and the text expected from it, which is what R ends up
// holding or an error message. Some results depend on binding: & is weaker than +, so ("5" + 3) &
// 1 + 2 gives 8 & 3, or "83". After a one-line Else, statements joined by a colon belong to the
// Else, so I = 2 adds "b!" without a dot. Dim A(2) names the last index, so Length is 3 and 5 + 0
// + 7 gives the 12 in "ho123A". A Long given 2.6 rounds to 3.
const TCase Cases[] = {
    {"unknown names are compile errors", "Dim R\nR = CStr(7)", "compile error: Undeclared identifier: 'CStr' at 2:5"},
    {"comments with ', REM and //", "Dim R ' the result\nREM set it\nR = \"a//b\" // not part of the text\n// a whole line\nR = R & 6 / 2 ' division stays", "a//b3"},
    {"arithmetic and concatenation", "Dim R\nR = FloatToStr(7 / 2) & \",\" & (7 \\ 2) & \",\" & (7 Mod 2) & \",\" & (2 + 3 * 4) & \",\" & (6 Xor 3) & \",\" & (6 And 3) & \",\" & (6 Or 3) & \",\" & (\"5\" + 3) & 1 + 2", "3.5,3,1,14,5,2,7,83"},
    {"comparisons and Not", "Dim R As String\nR = BoolToStr(Not 1 > 2, True) & BoolToStr(\"a\" <> \"b\", True) & BoolToStr(3 >= 3 And 2 <= 1, True)", "TrueTrueFalse"},
    {"typed Dim converts", "Dim I As Integer, S As String\nDim A, B As Long\nI = \"42\": S = 5: A = 2.6: B = A\nDim R As String = IntToStr(I + 1) & S & IntToStr(B)", "4353"},
    {"subs and functions with ByRef, ByVal and Optional",
     "Dim R, N\nN = 1\nAddTo N\nAddTo N, 5\nR = N & \" \" & Fib(20) & \" \" & Twice(7) & \" \" & Keep(N) & N\n"
     "Sub AddTo(ByRef X, Optional ByVal Stepping As Integer = 10)\n  X = X + Stepping\nEnd Sub\n"
     "Function Fib(N As Integer) As Integer\n  If N < 2 Then Return N\n  Fib = Fib(N - 1) + Fib(N - 2)\nEnd Function\n"
     "Function Twice(X)\n  Twice = X * 2\n  Exit Function\n  Twice = 0\nEnd Function\n"
     "Function Keep(ByVal X)\n  X = 0\n  Keep = \"k\"\nEnd Function",
     "16 6765 14 k16"},
    {"block and one-line If",
     "Dim R, I\nFor I = 1 To 4\n  If I = 1 Then\n    R = R & \"a\"\n  ElseIf I = 2 Then\n    R = R & \"b\"\n  Else\n    R = R & \"c\"\n  End If\n"
     "  If I Mod 2 = 0 Then R = R & \"!\" Else R = R & \"?\": R = R & \".\"\nNext I",
     "a?.b!c?.c!"},
    {"For with Step, While, Do loops, Exit and Continue",
     "Dim R, I, N\nFor I = 10 To 1 Step -3: R = R & I & \" \": Next\nN = 0\nWhile N < 3\n  N = N + 1\nWend\n"
     "Do\n  N = N * 2\nLoop Until N > 20\nDo While True\n  N = N + 1\n  If N > 30 Then Exit Do\nLoop\n"
     "For I = 1 To 5\n  If I = 2 Then Continue For\n  If I = 4 Then Exit For\n  R = R & I\nNext\nR = R & \",\" & N",
     "10 7 4 1 13,31"},
    {"Select Case", "Dim R, I\nFor I = 1 To 6\n  Select Case I\n    Case 1, 2\n      R = R & \"a\"\n    Case 3 To 4\n      R = R & \"b\"\n    Case Else\n      R = R & \"c\"\n  End Select\nNext", "aabbcc"},
    {"Try, Catch by class, Finally and Throw",
     "Dim R\nTry\n  Try\n    Throw New EListError(\"inner\")\n  Finally\n    R = R & \"f\"\n  End Try\nCatch E As EConvertError\n  R = R & \"no\"\n"
     "Catch E As EListError\n  R = R & E.Message\nEnd Try\nTry\n  R = R & StrToInt(\"x1\")\nCatch Err\n  R = R & \"|\" & Err.ClassName\nEnd Try\n"
     "Try\n  Throw \"plain\"\nCatch\n  R = R & \"|caught\"\nEnd Try",
     "finner|EConvertError|caught"},
    {"objects, New and calls without parentheses",
     "Dim L As New TStringList\nDim M As TStringList\nL.Add \"b\"\nL.Add(\"a\")\nL.Sorted = True\nSet M = New TStringList\nM.Add L(0)\n"
     "Dim R\nR = L.CommaText & L.Strings(1) & M(0) & L.Count\nAddToLog R\nL.Free\nM.Free",
     "a,bba2"},
    {"string indexing from 1 and arrays from 0", "Dim S, R\nDim A(2) As Integer\nS = \"hello\"\nA(0) = 5: A(2) = 7\nR = S(1) & S(5) & A(0) + A(1) + A(2) & Length(A) & Chr(65)", "ho123A"},
    {"identifiers ignore case", "DIM r AS string, Counter\ncounter = 2\nCOUNTER = Counter * 3\nR = inttostr(counter)", "6"},
    {"comments and continued lines", "Dim R ' the result\nREM a remark\nR = \"a\" & _\n    \"b\"", "ab"},
    {"var write-back from a host function with a default", "Dim Code As Integer, Body, R\nBody = \"\"\nIf HttpGet(\"http://x\", Code, Body) Then R = Code & \" \" & Body", "200 body of http://x in 5000 ms"},
    {"registered objects and enumerations", "Session.Status = asDisabled\nObjectName = ObjectName & \"!\"\nDim R\nR = Session.Status & ObjectName & (Session.Permissions Is Nothing)", "1/upload/file.txt!False"},
};

// The leading :: is needed because plain testing means the script fixture's namespace here, not
// GoogleTest's.
class BasicScriptCases : public ::testing::TestWithParam<TCase> {};

// The body runs once for each row, so a failing program does not keep the later rows from running.
TEST_P(BasicScriptCases, GiveTheirResult) {
  // Programs may change the host, as the last row does with Session.Status and ObjectName. A new
  // one for each row keeps such changes from reaching another, and makes results independent of
  // the order of the rows.
  testing::THost Host;
  // Errors come back as text too, with line and column, so a row can expect one like an ordinary
  // result: in the first row 2:5 is where CStr starts.
  EXPECT_EQ(testing::RunProgram(GetParam().Program, Host, "BasicScript"), GetParam().Expected);
}

// GoogleTest rejects duplicate names within a suite and accepts only letters, digits and
// underscores. Descriptions of new rows must therefore stay distinct after CaseName has turned
// them into test names.
INSTANTIATE_TEST_SUITE_P(Programs, BasicScriptCases, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return testing::CaseName(Info.param); });

}  // namespace
}  // namespace corvane::script
