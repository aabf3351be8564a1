/*
 * Runs real shell commands to check how child processes are started, timed out, detached and
 * looked up, along with the ASCII text helpers. A run yields output and exit status, or no value
 * when it cannot start or overruns its limit. A detached start yields a process id, or 0 on
 * failure.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/Process.h"
#include "platform/Text.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(Text, ASCIICaseAndTrimming) {
  // Only ASCII letters change case: the bytes of é and É pass through, so those two do not match
  // below.
  EXPECT_EQ(UpperCaseASCII("-UserName é1"), "-USERNAME é1");
  EXPECT_EQ(LowerCaseASCII("AddUser ÉZ"), "adduser Éz");
  EXPECT_TRUE(SameTextASCII("Folder", "fOLDER"));
  EXPECT_FALSE(SameTextASCII("Folder", "Folders"));
  EXPECT_FALSE(SameTextASCII("é", "É"));
  EXPECT_EQ(TrimControls(" \t\r\n value x \x01"), "value x");
  EXPECT_EQ(TrimControls(" \t "), "");
}

TEST(Process, RunCollectsOutputAndExitStatus) {
  const auto Result = RunProcess({"sh", "-c", "echo out; echo err >&2; exit 3"}, 10s);
  ASSERT_TRUE(Result.has_value());
  EXPECT_EQ(Result->StandardOutput, "out\n");
  EXPECT_EQ(Result->ExitCode, 3);
  EXPECT_FALSE(RunProcess({"no-such-program-anywhere"}, 10s).has_value());
  EXPECT_FALSE(RunProcess({}, 10s).has_value());
}

TEST(Process, RunKillsAProgramAtTheLimit) {
  const auto Started = std::chrono::steady_clock::now();
  // A grandchild holding standard output open does not stretch the limit, and goes too.
  EXPECT_FALSE(RunProcess({"sh", "-c", "sleep 30 & sleep 30"}, 500ms).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - Started, 10s);
}

TEST(Process, FindProgramOnPath) {
  EXPECT_FALSE(FindProgram("sh").empty());
  EXPECT_EQ(FindProgram("/some/where/prog"), "/some/where/prog");
  EXPECT_TRUE(FindProgram("no-such-program-anywhere").empty());
  EXPECT_TRUE(FindProgram("").empty());
}

TEST(Process, StartDetachedOutlivesNothingOfTheCaller) {
  const std::string Shell = FindProgram("sh");
  const pid_t Pid = StartDetached(Shell, {"sh", "-c", "sleep 30"});
  // Stops the test on 0, because kill with process id 0 would signal the test's own process group.
  ASSERT_GT(Pid, 0);
  EXPECT_TRUE(ProcessRunning(Pid));
  // A session of its own, not this process's.
  EXPECT_NE(::getsid(Pid), ::getsid(0));
  ::kill(Pid, SIGKILL);
  // The signal takes effect asynchronously, so this polls for up to 200 × 25 ms = 5 s.
  for (int I = 0; I < 200 && ProcessRunning(Pid); ++I) std::this_thread::sleep_for(25ms);
  EXPECT_FALSE(ProcessRunning(Pid));

  EXPECT_EQ(StartDetached("/no/such/program", {"x"}), 0);
  EXPECT_EQ(StartDetached(Shell, {}), 0);
  EXPECT_FALSE(ProcessRunning(0));
}

}  // namespace
}  // namespace corvane::platform
