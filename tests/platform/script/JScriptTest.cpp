// JScript programs run against the test host: C operators with JScript's string +, strict
// equality, hoisted functions, loops, switch with fall-through, exceptions, arrays, for-in,
// line ends for ";" and names that keep their case.
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"

namespace corvane::script {
namespace {

using testing::TCase;

// Functions and variables are known before their line is reached: in the hoisting row both add
// calls raise counter to 2 before "var counter = 0" runs. The operators || and && give a Boolean,
// so a || x() is True rather than 5, and x is not called. Postfix and prefix steps differ in
// order: from i = 5 the row stores 5, 7 and 7 and leaves i at 6, giving "5776". In the escapes
// row, the expected text is split before "1" because C++ would otherwise read that digit as part
// of \xa9.
const TCase Cases[] = {
    {"operators", "var R = (7 / 2) + ',' + (7 % 2) + ',' + (2 + 3 * 4) + ',' + (1 << 4) + ',' + (6 ^ 3) + ',' + (6 & 3) + ',' + (6 | 3) + ',' + (~0) + ',' + (-7 % 3);", "3.5,1,14,16,5,2,7,-1,-1"},
    {"plus joins when either side is text", "var R = 'a' + 1 + 2; R = R + (1 + 2) + \"|\" + 5 + '5';", "a123|55"},
    {"equality and strict equality", "var R = '' + (1 == '1') + (1 === '1') + (1 === 1.0) + (null == null) + ('a' !== 'a') + (2 != 3);", "TrueFalseTrueTrueFalseTrue"},
    {"string indexing from 0", "var S = 'hello'; var R = S[0] + S[4] + Length(S) + Copy(S, 2, 3); S[0] = 'J'; R += S;", "ho5ellJello"},
    {"escapes", "var R = \"a\\tb\\\\c\\x41\\u00e9\" + Length('\\n');", "a\tb\\cA\xc3\xa9" "1"},
    {"hoisted functions, recursion and defaults",
     "var R = fib(20) + ' ' + twice(7) + ' ' + add(1) + ' ' + add(1, 5) + ' ' + counter;\n"
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "function twice(x) { return x * 2; }\n"
     "function add(a, b = 10) { counter++; return a + b; }\n"
     "var counter = 0;",
     "6765 14 11 6 2"},
    {"function without return gives empty", "function f() { } var R = 'x' + f();", "x"},
    {"loops, break and continue",
     "var R = '';\nfor (var i = 0; i < 10; i++) { if (i % 2 == 0) continue; if (i > 7) break; R += i; }\n"
     "var n = 0; while (n < 3) n++; do { n += 10; } while (n < 30);\nR += ',' + n;",
     "1357,33"},
    {"switch falls through until break",
     "var R = '';\nfor (var i = 0; i < 5; i++) {\n switch (i) {\n  case 0: R += 'a';\n  case 1: R += 'b'; break;\n"
     "  case 2: case 3: R += 'c'; break;\n  default: R += 'd';\n }\n}",
     "abbccd"},
    {"switch default before the matching case", "var R = ''; switch ('x') { default: R = 'd'; break; case 'x': R = 'x'; }", "x"},
    {"continue inside switch goes to the loop", "var R = ''; for (var i = 0; i < 3; i++) { switch (i) { case 1: continue; } R += i; }", "02"},
    {"exceptions", "var R = '';\ntry { throw 'boom'; } catch (e) { R += e.Message; } finally { R += '!'; }\n"
     "try { try { throw new EConvertError('inner'); } finally { R += 'f'; } } catch (e) { R += e.ClassName(); }\n"
     "try { R += StrToInt('x1'); } catch (e) { R += '|' + e.Message; }",
     "boom!fEConvertError|'x1' is not a valid integer value"},
    {"conditional and logical operators", "var a = 5; var R = (a > 3 ? 'big' : 'small') + (a && 0 ? 'T' : 'F') + (!a) + (!'') + (a || x());\nfunction x() { throw 'not short-circuited'; }", "bigFFalseTrueTrue"},
    {"arrays", "var A = [1, 2, 3]; A[1] = 20; var B = []; var R = A[0] + A[1] + A[2] + '/' + Length(A) + Length(B);", "24/30"},
    {"for-in gives the keys", "var R = ''; var A = ['x', 'y']; for (var k in A) R += k + A[k];\n"
     "var L = new TStringList(); L.Add('p'); L.Add('q'); for (var j in L) R += L[j]; L.Free();\nfor (var c in 'ab') R += c;",
     "0x1ypq01"},
    {"names keep their case", "var a = 1; var A = 2; var R = '' + a + A;", "12"},
    {"library names keep their case", "var R = inttostr(5);", "compile error: Undeclared identifier: 'inttostr' at 1:9"},
    {"objects and instanceof", "var O = new TStringList(); O.Add('b'); O.Add('a'); O.Sorted = true; var R = O.CommaText + O[0] + O.Count + (O instanceof TStrings) + (O instanceof TFolder); O.Free();", "a,ba2TrueFalse"},
    {"a line end ends a statement", "var R = 1\nR = R + 1\nR = '' + R", "2"},
    {"var write-back from a host function with a default", "var Code = 0; var Body = ''; var R = ''; if (HttpGet('http://x', Code, Body)) R = Code + ' ' + Body;", "200 body of http://x in 5000 ms"},
    {"increments inside expressions", "var i = 5; var A = [0, 0, 0]; A[0] = i++; A[1] = ++i; A[2] = i--; var R = '' + A[0] + A[1] + A[2] + i;", "5776"},
    {"compound assignments", "var n = 100; n -= 1; n *= 2; n /= 4; n %= 7; var b = 6; b &= 3; b |= 8; b ^= 1; b <<= 2; b >>= 1; var R = n + ',' + b;", "0.5,22"},
    {"registered variables and objects", "ObjectName = ObjectName + '!'; Session.CustomData = 'set'; var R = ObjectName + Session.CustomData + Session.Permissions.canGetFile;", "/upload/file.txt!setFalse"},
};

// An empty fixture suffices, since the parameter carries the program and its expected text, and
// the host is made in the test body.
class JScriptCases : public ::testing::TestWithParam<TCase> {};

// Compound assignments show how a row is traced: 100 becomes 99, 198, 49.5 and, after % 7, 0.5.
// Meanwhile 6 becomes 2, 10, 11, 44 and 22, so R is "0.5,22".
TEST_P(JScriptCases, GiveTheirResult) {
  // The last row appends to ObjectName and sets Session.CustomData, so sharing a host would make
  // the rows depend on their order.
  testing::THost Host;
  // The comparison is exact, including letter case: Booleans joined to text appear as "True" and
  // "False", not in JavaScript's lower case.
  EXPECT_EQ(testing::RunProgram(GetParam().Program, Host, "JScript"), GetParam().Expected);
}

// Rows are turned into tests when the program starts, and the lambda supplies a name for each. Two
// rows that map to the same name would make GoogleTest abort, so a new row needs its own
// description.
INSTANTIATE_TEST_SUITE_P(Programs, JScriptCases, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return testing::CaseName(Info.param); });

}  // namespace
}  // namespace corvane::script
