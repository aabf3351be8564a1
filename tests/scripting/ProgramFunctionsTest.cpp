// Starting programs from scripts: the fixed splitting of the parameter text, no shell ever,
// the working folder, and the time limit of ExecAppAndWait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Process.h"
#include "scripting/ScriptFunctions.h"
#include "tests/scripting/ScriptTestSupport.h"

namespace corvane::scripting {
namespace {

using Args = std::vector<std::string>;

// Quotes join with the text they touch, so e"f g"h is one argument, "ef gh". Inside double quotes
// a backslash escapes a quote or another backslash but stays in front of n; outside quotes it
// makes a blank or a quote literal. An unclosed quote runs to the end of the text. Empty text
// gives no argument, while '' gives one empty argument.
TEST(ScriptPrograms, SplitParameters) {
  const std::pair<std::string, Args> Cases[] = {
      {"", {}},
      {"  a  b\tc\n", {"a", "b", "c"}},
      {"\"a b\" 'c d' e\"f g\"h", {"a b", "c d", "ef gh"}},
      {R"("say \"hi\" \\ \n")", {R"(say "hi" \ \n)"}},
      {R"('it\'s')", {R"(it\s)"}},  // nothing is special inside single quotes; the last quote opens
      {R"(a\ b \"c)", {"a b", "\"c"}},
      {"; rm -rf / `id` $(id) | x && y > z", {";", "rm", "-rf", "/", "`id`", "$(id)", "|", "x", "&&", "y", ">", "z"}},
      {"\"open to the end", {"open to the end"}},
      {"''", {""}},
  };
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(SplitParameters(Text), Expected) << Text;
}

// A bare name ends at the first character that cannot belong to it, such as the slash; braces are
// needed when a letter follows directly. Unset names expand to nothing, but a dollar sign with no
// name or with an unclosed brace stays as written.
TEST(ScriptPrograms, ExpandEnvironment) {
  core::TEnvironment Env;
  Env.Set("CORVANE_T_DIR", "/opt/tools");
  Env.Set("CORVANE_T_UNSET", nullptr);
  const std::pair<const char*, const char*> Cases[] = {
      {"$CORVANE_T_DIR/bin", "/opt/tools/bin"}, {"${CORVANE_T_DIR}x", "/opt/toolsx"}, {"a$CORVANE_T_UNSET/b", "a/b"},
      {"cost $5", "cost "},  // "5" is a name like any other, and unset
      {"$", "$"}, {"${open", "${open"}, {"a$-b", "a$-b"}, {"plain", "plain"},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(ExpandEnvironment(In), Out) << In;
}

class ScriptProgramsInterop : public ::testing::Test {
protected:
  std::string Recorder() const { return std::string(CORVANE_TEST_DATA_DIR) + "/argv_recorder.py"; }

  // The recorder's lines, waiting up to ten seconds for a program that runs on its own.
  std::vector<std::string> Recorded(const std::string& Out) const {
    // 1000 waits of 10 ms make the ten seconds. If the file never appears, the loop simply ends
    // and the read goes ahead.
    for (int I = 0; I < 1000 && !FileExists(Out); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> Lines;
    std::string Text = FileToString(Out);
    // The final piece counts even without a line break: "a\nb" gives "a" and "b". A trailing break
    // would add an empty line and upset the comparison of arguments.
    for (size_t Start = 0, End; Start <= Text.size(); Start = End + 1) {
      End = std::min(Text.find('\n', Start), Text.size());
      Lines.push_back(Text.substr(Start, End - Start));
    }
    return Lines;
  }

  // Must stay declared before Hostile and HostileArgs, whose initialisers ask it for paths.
  ssh::test::TTempDir Temp;
  // A shell would run the backtick and $( ) parts and create p1 and p2, and the && would lead to
  // p3. Split as plain text, the same input yields the nine entries of HostileArgs.
  const std::string Hostile = "\"; rm -rf " + Temp.File("victim") + "\" `touch " + Temp.File("p1") + "` $(touch " +
                              Temp.File("p2") + ") 'a \"b' && touch " + Temp.File("p3");
  const Args HostileArgs{"; rm -rf " + Temp.File("victim"), "`touch", Temp.File("p1") + "`", "$(touch",
                         Temp.File("p2") + ")", "a \"b", "&&", "touch", Temp.File("p3")};
};

TEST_F(ScriptProgramsInterop, HostileParametersReachTheProgramAsTextAndRunNoShell) {
  ForceDirectories(Temp.File("victim"));
  const std::string Out = Temp.File("waited.txt");
  // The recorder and output paths are split along with the hostile text, so neither may contain
  // blanks. The recorder writes its working folder as the first line and then one argument per
  // line.
  EXPECT_TRUE(ExecAppAndWait("python3", Recorder() + " " + Out + " " + Hostile));
  std::vector<std::string> Lines = Recorded(Out);
  ASSERT_FALSE(Lines.empty());
  // ExecAppAndWait runs in the program's own folder.
  EXPECT_EQ(Lines.front() + "/", ExtractFilePath(platform::FindProgram("python3")));
  EXPECT_EQ(Args(Lines.begin() + 1, Lines.end()), HostileArgs);

  const std::string Detached = Temp.File("detached.txt");
  EXPECT_TRUE(ExecApp("python3", Recorder() + " " + Detached + " " + Hostile));
  // ExecApp does not wait for the program, so here the polling in Recorded matters.
  Lines = Recorded(Detached);
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Args(Lines.begin() + 1, Lines.end()), HostileArgs);

  EXPECT_TRUE(DirectoryExists(Temp.File("victim")));
  for (const char* Marker : {"p1", "p2", "p3"}) EXPECT_FALSE(FileExists(Temp.File(Marker))) << Marker;
}

TEST_F(ScriptProgramsInterop, MissingProgramsAndTheTimeLimit) {
  EXPECT_FALSE(ExecApp("/no/such/program", ""));
  EXPECT_FALSE(ExecAppAndWait("no-such-program-anywhere", ""));
  EXPECT_FALSE(ExecAppAndWait("", ""));
  EXPECT_TRUE(ExecAppAndWait("true", ""));
  // True means that the program started and ended within the limit, whatever it returned.
  EXPECT_TRUE(ExecAppAndWait("false", ""));  // the exit code is not reported
  core::TEnvironment Env;
  Env.Set("CORVANE_SCRIPT_EXEC_LIMIT", "1");
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ExecAppAndWait("sleep", "30"));
  // The limit is one second and the program would take thirty; ten leaves room for a slow machine
  // while still proving that the wait was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
  // Text that is not a number falls back to the default of 60 seconds.
  Env.Set("CORVANE_SCRIPT_EXEC_LIMIT", "bogus");
  EXPECT_EQ(ExecWaitLimit(), std::chrono::seconds(60));
}

}  // namespace
}  // namespace corvane::scripting
