// The Monitor page following a real CorvaneSvc: a client's session shows with its address and,
// once authenticated, its user; when the client leaves, the session goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QLabel>

#include "console/MemTable.h"
#include "console/MonitorView.h"
#include "tests/console/MainFormFixture.h"
#include "tests/support/ChildProcess.h"

namespace corvane::console::test {
namespace {

using namespace std::chrono_literals;

// Holds one authenticated connection open until its standard input closes.
constexpr char Client[] = R"(
import sys, paramiko
t = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
t.banner_timeout = 10
t.auth_timeout = 10
t.start_client(timeout=10)
t.auth_password("bob", "pw")
print("ready", t.is_authenticated(), flush=True)
sys.stdin.read()
t.close()
)";

// A child process with pipes to its standard input and from its standard output (or error);
// killed when the object goes.
class TChild {
public:
  // O_CLOEXEC keeps the pipe ends out of other children, where a leftover write end would hold
  // back the end of input. The copies made by dup2 don't carry the flag, so this child keeps its
  // standard streams.
  TChild(const std::string& Program, std::vector<std::string> Args, bool ReadErr) {
    int In[2], Out[2];
    if (::pipe2(In, O_CLOEXEC) != 0 || ::pipe2(Out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t Actions;
    ::posix_spawn_file_actions_init(&Actions);
    ::posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&Actions, Out[1], ReadErr ? STDERR_FILENO : STDOUT_FILENO);
    Args.insert(Args.begin(), Program);
    std::vector<char*> Argv = corvane::test::Pointers(Args);
    // posix_spawn returns an error number and may leave the process ID undefined. Setting -1 makes
    // the destructor skip kill, which with -1 would signal every process it may reach.
    if (::posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0) FPid = -1;
    ::posix_spawn_file_actions_destroy(&Actions);
    ::close(In[0]);
    ::close(Out[1]);
    // The child's ends are closed by now; with its write end still open here, reading would never
    // report that the child has exited.
    FIn = In[1];
    FOut = Out[0];
  }
  // The kill follows at once, so a child gets no time to end by itself. waitpid then collects it
  // so that no zombie remains.
  ~TChild() {
    CloseInput();
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) ::close(FOut);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // May be called twice, by the test and by the destructor. The -1 prevents a second close, which
  // could hit a reused descriptor.
  void CloseInput() {
    if (FIn >= 0) ::close(FIn);
    FIn = -1;
  }

  // The output until it holds Text, waiting at most 20 s.
  bool WaitFor(std::string_view Text) {
    // One deadline for the whole wait: each poll gets just the time left, so a child that keeps
    // printing can't extend it.
    const auto Deadline = std::chrono::steady_clock::now() + 20s;
    while (Output.find(Text) == std::string::npos) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
      pollfd Entry{FOut, POLLIN, 0};
      if (Left.count() <= 0 || ::poll(&Entry, 1, static_cast<int>(Left.count())) <= 0) return false;
      char Chunk[512];
      const ssize_t Got = ::read(FOut, Chunk, sizeof(Chunk));
      if (Got <= 0) return false;
      // The search covers everything read so far, so a text split between two chunks is found.
      Output.append(Chunk, static_cast<size_t>(Got));
    }
    return true;
  }

  std::string Output;

private:
  pid_t FPid = -1;
  int FIn = -1;
  int FOut = -1;
};

using MonitorLiveInterop = TMainFormFixture;

TEST_F(MonitorLiveInterop, FollowsASessionOfTheRunningService) {
  if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no paramiko";
  const std::string HostKey = Temp.File("host_rsa");
  ASSERT_TRUE(ssh::test::RunTool("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f " + HostKey).has_value());
  {
    core::TCVDBObj Database(DatabaseFile());
    // Port 0 lets the system choose a free port, which the test then reads from the service's
    // output.
    Database.DBObj.Prepare("UPDATE MAINCFG SET CSERVERKEY=?, CBINDIP='127.0.0.1', IPORT=0, TXAUTHLIST='0,1,2', VCLOGPATH=?")
        .Bind(platform::StringOf(ssh::test::ReadFile(HostKey)), DataFolder() + "Logs/")
        .Execute();
  }
  TChild Service(CORVANE_SERVICE_PROGRAM, {}, true);
  ASSERT_TRUE(Service.WaitFor(" (stop with")) << Service.Output;
  const size_t At = Service.Output.find("listening on port ");
  ASSERT_NE(At, std::string::npos) << Service.Output;
  // "listening on port " has 18 characters. stoi stops at the first character after the number, so
  // trailing text is dropped.
  const std::string Port = std::to_string(std::stoi(Service.Output.substr(At + 18)));

  auto Form = LoggedInForm();
  auto* View = Form->findChild<TMonitorView*>();
  ASSERT_NE(View, nullptr);
  {
    TChild Session("/usr/bin/python3", {"-c", Client, Port}, false);
    ASSERT_TRUE(Session.WaitFor("ready True")) << Session.Output;
    View->Refresh();
    ASSERT_EQ(View->dxSessions->RecordCount(), 1);
    EXPECT_EQ(View->dxSessions->Value(0, QStringLiteral("CREMOTEIP")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(View->dxSessions->Value(0, QStringLiteral("VCUSERNAME")).toString(), QStringLiteral("bob"));
    EXPECT_EQ(View->lblLastSessions->text(), QStringLiteral("1"));
    Session.CloseInput();
  }
  // The service needs a moment to notice that the client has gone, so the view is refreshed on
  // each try, for up to 10 s.
  EXPECT_TRUE(WaitFor([&] {
    View->Refresh();
    return View->dxSessions->RecordCount() == 0;
  }, 10000));
}

}  // namespace
}  // namespace corvane::console::test
