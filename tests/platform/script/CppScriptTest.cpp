// C++Script programs run against the test host: typed declarations and their conversions,
// integer division, functions with & and default parameters, block scopes, switch with
// fall-through, catch clauses by class, new and delete, constants and arrays from 0.
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"

namespace corvane::script {
namespace {

using testing::TCase;

// Declared types decide many of these results. With two ints 7 / 2 is 3, with a double it is 3.5,
// and -7 / 2 cuts toward zero to -3. An int given "42" holds a number, so i + 1 is 43, while a
// variant given "7" stays text and v + 1 joins to "71". The array A[N] with N = 3 has indexes 0 to
// 2, giving 0 + 1 + 4 = 5 and length 3, hence "53". In the switch row, 0 falls through to add
// "ab", 1 adds "b", and 2 and 3 add "d" each.
const TCase Cases[] = {
    {"integer and double division", "int a = 7; int b = 2; double d = 7; string R = IntToStr(a / b) + \",\" + FloatToStr(d / b) + \",\" + IntToStr(a % b) + \",\" + (a << 2) + \",\" + (-7 / 2);", "3,3.5,1,28,-3"},
    {"typed variables convert what they are given", "int i = \"42\"; string s = 5; bool b = 1; double d = 3; variant v = \"7\"; string R = IntToStr(i + 1) + s + BoolToStr(b, true) + FloatToStr(d / 2) + (v + 1);", "435True1.571"},
    {"a wrong conversion is a run-time error", "int i = \"forty\";", "run-time error: Could not convert variant of type (String) into type (Int64) at 1:5"},
    {"functions with var parameters, defaults and hoisting",
     "string R;\nvoid addTo(int &x, int step = 10) { x += step; }\nint fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "int n = 1; addTo(n); addTo(n, 5);\nR = IntToStr(n) + \" \" + IntToStr(fib(20)) + \" \" + IntToStr(later());\nint later() { return 3; }",
     "16 6765 3"},
    {"prototypes", "int twice(int x);\nstring R = IntToStr(twice(4));\nint twice(int x) { return x * 2; }", "8"},
    {"a declaration in a loop starts afresh", "string R; for (int i = 0; i < 3; i++) { string s; s += \"x\"; R += s; } int i = 9; R += IntToStr(i);", "xxx9"},
    {"blocks have their own names", "string R = \"a\"; { string R = \"inner\"; } R += \"b\";", "ab"},
    {"switch falls through until break", "string R; for (int i = 0; i < 4; i++) switch (i) { case 0: R += \"a\"; case 1: R += \"b\"; break; default: R += \"d\"; }", "abbdd"},
    {"catch clauses by class", "string R;\ntry { try { throw new EListError(\"inner\"); } catch (EConvertError e) { R += \"no\"; } } catch (EListError &e) { R += e.Message; } finally { R += \"!\"; }\n"
     "try { int z = 0; R += IntToStr(1 / z); } catch (...) { R += \"div\"; }\n"
     "try { try { throw \"x\"; } catch (e) { R += \"c\"; throw; } } catch (Exception e) { R += e.Message; }",
     "inner!divcx"},
    {"new and delete", "TStringList *L = new TStringList; L.Add(\"a\"); L.Add(\"b\"); string R = L.CommaText + IntToStr(L.Count); delete L; try { L.Add(\"c\"); } catch (Exception e) { R += \" \" + e.Message; }", "a,b2 Access to a freed object"},
    {"constants and arrays", "const int N = 3; int A[N]; string R; for (int i = 0; i < N; i++) A[i] = i * i; R = IntToStr(A[0] + A[1] + A[2]) + IntToStr(Length(A));", "53"},
    {"conditional, logical and bit operators", "int a = 5; string R = (a > 3 ? \"big\" : \"small\") + BoolToStr(!a, true) + BoolToStr(a && 1, true) + IntToStr(~a & 0xFF) + IntToStr(a ^ 1);", "bigFalseTrue2504"},
    {"strings index from 0", "string S = \"hello\"; string R = S[0] + S[4]; S[0] = 'J'; R += S;", "hoJello"},
    {"while and do-while", "int n = 0; while (n < 3) n++; do { n *= 2; } while (n < 20); string R = IntToStr(n);", "24"},
    {"names keep their case", "int a = 1; int A = 2; string R = IntToStr(a) + IntToStr(A);", "12"},
    {"var write-back from a host function with a default", "int Code = 0; variant Body = \"\"; string R; if (HttpGet(\"http://x\", Code, Body)) R = IntToStr(Code) + \" \" + Body;", "200 body of http://x in 5000 ms"},
    {"registered enumerations and objects", "TStatus s = asDisabled; Session.Status = s; string R = IntToStr(Session.Status) + Session.ClientIP;", "1127.0.0.1"},
};

// Has its own suite name because GoogleTest needs one fixture class per suite name when several
// test files are linked together.
class CppScriptCases : public ::testing::TestWithParam<TCase> {};

TEST_P(CppScriptCases, GiveTheirResult) {
  // Declared inside the body so that a status set by one program, as in the last row, is gone
  // before the next starts.
  testing::THost Host;
  // The language name selects the syntax. A run-time error is compared as text as well: 1:5 in the
  // conversion row is the position of the variable i, not of the value "forty".
  EXPECT_EQ(testing::RunProgram(GetParam().Program, Host, "C++Script"), GetParam().Expected);
}

// The second argument names each test after its row rather than its index, so a failure shows
// which program broke and a filter can select it.
INSTANTIATE_TEST_SUITE_P(Programs, CppScriptCases, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return testing::CaseName(Info.param); });

}  // namespace
}  // namespace corvane::script
