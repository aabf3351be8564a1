/*
 * Runs real processes through the shell handler on its subsystem thread and checks what reaches
 * the client: output, error output, and exit status or signal. A test builds a TShellRun, which
 * binds a channel, lets the test configure the handler and only then starts the thread. The test
 * next plays the client through Engine, Send and SendEOF, and Finish collects the calls recorded
 * at the endpoint. While the worker runs, these recorded calls are shared with it, so Finish reads
 * them under the endpoint's write lock. The last test starts no process and checks the mode
 * mapping directly.
 */
#include "ssh/SSHShellHandler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/ssh/TestEndpoint.h"

namespace corvane::ssh {
namespace {

using namespace std::chrono_literals;
using test::TTestChannel;
using test::TTestEndpoint;

// Shells never run as root: a test running as root uses "nobody".
std::string TestAccount() { return ::geteuid() == 0 ? "nobody" : ""; }

// A channel with a shell handler on its thread, and what the client saw.
struct TShellRun {
  TTestEndpoint Endpoint;
  std::shared_ptr<TTestChannel> Channel = std::make_shared<TTestChannel>();
  std::unique_ptr<TSSHSubsystemThread> Thread;

  explicit TShellRun(const std::function<void(TShellSSHSubsystemHandler&)>& Setup) {
    // 1 GiB is far above the 3 MiB of the largest output here, so no test has to grant more
    // window.
    Channel->SetWindowSize(1u << 30);
    Channel->SetMaxPacketSize(32768);
    {
      platform::TWriteLock Lock(Endpoint.SharedResource());
      Endpoint.AttachChannel(Channel);
    }
    // With true the thread waits for Start, so the handler can be configured before its loop runs.
    // The cast below holds because ClassOf names that very class.
    Thread = std::make_unique<TSSHSubsystemThread>(TCustomSSHSubsystemHandler::ClassOf<TShellSSHSubsystemHandler>(),
                                                   Channel, true);
    auto& Handler = static_cast<TShellSSHSubsystemHandler&>(*Thread->Handler());
    // Set before Setup runs, so a test can still choose another account, as the one for "root"
    // does.
    Handler.SetAccountName(TestAccount());
    Setup(Handler);
    Thread->Start();
  }
  // The thread goes first, while the channel and the endpoint it works on still exist.
  ~TShellRun() { Thread.reset(); }

  template <class TAction>
  void Engine(TAction Action) {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Action(*Channel);
  }
  void Send(std::string_view Text) { Engine([&](TTestChannel& C) { C.DoData(platform::BytesOf(Text)); }); }
  void SendEOF() { Engine([](TTestChannel& C) { C.DoEOF(); }); }

  // Waits (at most 20 s) for the handler's thread to end; the text of the data and of the
  // extended data sent, and whether the channel was closed.
  bool Finish(std::string& Out, std::string& Err) {
    // Polling against a deadline turns a stuck process into a false result instead of an endless
    // wait at this point.
    const auto Deadline = std::chrono::steady_clock::now() + 20s;
    while (!Thread->Finished() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
    if (!Thread->Finished()) return false;
    bool Closed = false;
    Engine([&](TTestChannel&) {
      for (const auto& Call : Endpoint.Calls) {
        if (Call.What == "data") Out += platform::StringOf(Call.Bytes);
        if (Call.What == "extended") Err += platform::StringOf(Call.Bytes);
        // The prefix matches both a plain "close" and a "close after flush". Without either,
        // Finish returns false even though the thread has ended.
        if (Call.What.starts_with("close")) Closed = true;
      }
    });
    return Closed;
  }
};

TEST(ShellHandler, CommandOutputAndExitStatus) {
  TShellRun Run([](TShellSSHSubsystemHandler& H) { H.SetCommand("echo hi; echo oops >&2; exit 3"); });
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  EXPECT_EQ(Out, "hi\n");
  EXPECT_EQ(Err, "oops\n");
  EXPECT_TRUE(Run.Channel->ReturnExitStatus());
  EXPECT_EQ(Run.Channel->ExitStatus(), 3);
}

TEST(ShellHandler, ClientEOFClosesOnlyTheInput) {
  // cat returns only at the end of its input and "done" is written after that, so the output
  // proves that the EOF reached the process while its output stayed open.
  TShellRun Run([](TShellSSHSubsystemHandler& H) { H.SetCommand("cat; echo done"); });
  Run.Send("line one\n");
  Run.Send("line two\n");
  Run.SendEOF();
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  EXPECT_EQ(Out, "line one\nline two\ndone\n");
  EXPECT_EQ(Run.Channel->ExitStatus(), 0);
}

// Client input is rewritten by OnBeforeDecoding, then decoded (UTF-8 passes as it is,
// Windows-1252 becomes UTF-8) for the process; its output, on both streams, is rewritten by
// OnAfterEncoding before it is sent.
TEST(ShellHandler, InputDecodingOutputEncodingAndTheirHooks) {
  for (const bool UTF8 : {true, false}) {
    SCOPED_TRACE(UTF8);
    std::vector<std::string> Calls;
    TShellRun Run([&](TShellSSHSubsystemHandler& H) {
      EXPECT_FALSE(H.UseUTF8());
      H.SetUseUTF8(UTF8);
      H.SetCommand("cat; echo 'to stderr' >&2");
      H.OnBeforeDecoding = [&](TShellSSHSubsystemHandler& Sender, ByteArray& Buf) {
        EXPECT_EQ(&Sender, &H);
        Calls.push_back("before " + platform::StringOf(Buf));
        // The added byte turns up in the expected output, which shows that the buffer as changed
        // by the hook is what gets decoded.
        Buf.push_back('!');
      };
      H.OnAfterEncoding = [&](TShellSSHSubsystemHandler&, ByteArray& Buf) {
        Calls.push_back("after " + platform::StringOf(Buf));
        // In the default C locale toupper changes ASCII letters only, so the two-byte UTF-8
        // characters come through unchanged.
        for (uint8_t& B : Buf) B = static_cast<uint8_t>(std::toupper(B));
      };
    });
    Run.Send(UTF8 ? "gr\xC3\xBC\xC3\x9F" : "gr\xFC\xDF");
    // Lets cat's output be sent before the EOF allows the echo to stderr; the order expected in
    // Calls depends on it.
    std::this_thread::sleep_for(200ms);
    Run.SendEOF();
    std::string Out, Err;
    ASSERT_TRUE(Run.Finish(Out, Err));
    EXPECT_EQ(Out, "GR\xC3\xBC\xC3\x9F!");
    EXPECT_EQ(Err, "TO STDERR\n");
    EXPECT_EQ(Calls, (std::vector<std::string>{"before " + std::string(UTF8 ? "gr\xC3\xBC\xC3\x9F" : "gr\xFC\xDF"),
                                               "after gr\xC3\xBC\xC3\x9F!", "after to stderr\n"}));
  }
}

// A raw command line runs as the program and arguments it names, without the interpreter; it
// wins over a command.
TEST(ShellHandler, RawCommandLineRunsWithoutTheInterpreter) {
  TShellRun Run([](TShellSSHSubsystemHandler& H) {
    H.SetCommand("echo not me");
    // The quotes make "a b" one argument, and $HOME;x stays literal because nothing expands the
    // variable or splits at the semicolon. The third %s has no argument left and prints nothing,
    // hence the final "|".
    H.SetRawCommandLine("printf \"%s|%s|%s\" 'a b' $HOME;x");
  });
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  EXPECT_EQ(Out, "a b|$HOME;x|");
  EXPECT_EQ(Run.Channel->ExitStatus(), 0);
}

TEST(ShellHandler, LargeOutputIsDrainedBeforeTheExitStatus) {
  // 3 MiB in one burst, the process gone before most of it has been read.
  TShellRun Run([](TShellSSHSubsystemHandler& H) { H.SetCommand("head -c 3145728 /dev/zero | tr '\\0' x; exit 7"); });
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  EXPECT_EQ(Out.size(), 3145728u);
  EXPECT_EQ(Out.find_first_not_of('x'), std::string::npos);
  EXPECT_EQ(Run.Channel->ExitStatus(), 7);
}

TEST(ShellHandler, SignalEndingTheProcessIsReported) {
  // $$ is the interpreter's own process id, so the process the handler started dies by the signal
  // and has no exit status to report.
  TShellRun Run([](TShellSSHSubsystemHandler& H) { H.SetCommand("kill -TERM $$"); });
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  EXPECT_FALSE(Run.Channel->ReturnExitStatus());
  EXPECT_TRUE(Run.Channel->ReturnExitSignal());
  EXPECT_EQ(Run.Channel->ExitSignal(), "TERM");
}

TEST(ShellHandler, PseudoTerminalHasTheRequestedSizeTypeAndModesAndFollowsWindowChanges) {
  TTerminalInfo Terminal;
  Terminal.SetTerminalType("xterm-256color");
  Terminal.SetCols(132);
  Terminal.SetRows(50);
  Terminal.SetOpcodes(53, 0);  // ECHO off: the typed line does not come back
  TShellRun Run([&](TShellSSHSubsystemHandler& H) {
    H.SetTerminal(Terminal);
    // "read x" holds the script until a line arrives, so the second "stty size" runs after the
    // window change. The grep comes last, so exit status 0 also means that "-echo" was found.
    H.SetCommand("stty size; echo $TERM; tty; read x; stty size; stty -a | grep -o -- '-echo '");
  });
  // Time for the first "stty size" to print the requested size before it changes.
  std::this_thread::sleep_for(300ms);
  Run.Engine([](TTestChannel& C) { C.DoWindowChanged(100, 40, 0, 0); });
  Run.Send("go\r");
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  // stty prints rows before columns: 132 columns by 50 rows read "50 132", and the change to (100,
  // 40) reads "40 100". The terminal's output processing puts the CR before each newline.
  EXPECT_NE(Out.find("50 132\r\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("xterm-256color\r\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("/dev/pts/"), std::string::npos) << Out;
  EXPECT_NE(Out.find("40 100\r\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("-echo "), std::string::npos) << Out;
  EXPECT_EQ(Out.find("go"), std::string::npos) << Out;
  EXPECT_EQ(Run.Channel->ExitStatus(), 0);
}

TEST(ShellHandler, InteractiveLoginShellStartsInTheFolder) {
  // With neither a command nor a raw command line set, the handler starts a login shell that takes
  // its commands from the client's data.
  TShellRun Run([](TShellSSHSubsystemHandler& H) { H.SetCurrentDirectory("/usr"); });
  Run.Send("pwd; echo $0; exit 4\n");
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  EXPECT_NE(Out.find("/usr\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("\n-"), std::string::npos) << Out;  // a login shell's $0 starts with "-"
  EXPECT_EQ(Run.Channel->ExitStatus(), 4);
}

TEST(ShellHandler, ClientClosingTheChannelStopsTheProcess) {
  TShellRun Run([](TShellSSHSubsystemHandler& H) { H.SetCommand("sleep 30"); });
  std::this_thread::sleep_for(100ms);
  const auto Start = std::chrono::steady_clock::now();
  Run.Engine([](TTestChannel& C) { C.DoChannelClose(ctReturn); });
  std::string Out, Err;
  // The result is ignored: the client closed the channel, so the handler need not record a close
  // of its own and Finish may return false.
  Run.Finish(Out, Err);
  EXPECT_TRUE(Run.Thread->Finished());
  // Well below the 30 s of the sleep, so the process was stopped and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, 5s);
  EXPECT_FALSE(Run.Channel->ReturnExitStatus());
}

TEST(ShellHandler, AnAccountThatCannotBeUsedIsReportedToTheClient) {
  TShellRun Run([](TShellSSHSubsystemHandler& H) {
    H.SetAccountName("root");
    H.SetCommand("id");
  });
  std::string Out, Err;
  ASSERT_TRUE(Run.Finish(Out, Err));
  EXPECT_EQ(Out, "");
  EXPECT_NE(Err, "");
  // The failure looks to the client like a failed command: some text on the error stream, status 1
  // and a closed channel.
  EXPECT_EQ(Run.Channel->ExitStatus(), 1);
  EXPECT_THROW(ResolveShellAccount("root"), ESSHError);
  EXPECT_THROW(ResolveShellAccount("no-such-account-corvane"), ESSHError);
  // An empty name means the account the test runs under, which is refused when that is root.
  if (::geteuid() == 0) {
    EXPECT_THROW(ResolveShellAccount(""), ESSHError);
  }
}

TEST(ShellHandler, TerminalModesMapOntoTermios) {
  TTerminalInfo Info;
  Info.ClearOpcodes();
  Info.SetOpcodes(1, 5);    // VINTR ^E
  Info.SetOpcodes(53, 0);   // ECHO off
  Info.SetOpcodes(36, 1);   // ICRNL on
  Info.SetOpcodes(72, 0);   // ONLCR off
  Info.SetOpcodes(90, 1);   // CS7
  termios Modes{};
  // ECHO and ONLCR start set so that clearing them shows. ICANON has no opcode in Info and must
  // survive.
  Modes.c_lflag = ECHO | ICANON;
  Modes.c_oflag = ONLCR;
  Modes.c_cflag = CS8;
  ApplyTerminalModes(Info, Modes);
  EXPECT_EQ(Modes.c_cc[VINTR], 5);
  EXPECT_EQ(Modes.c_lflag, static_cast<tcflag_t>(ICANON));
  EXPECT_EQ(Modes.c_iflag, static_cast<tcflag_t>(ICRNL));
  EXPECT_EQ(Modes.c_oflag, 0u);
  // The character size is a field of several bits, so the old CS8 has to be masked out first; on
  // Linux, CS8 | CS7 would still be CS8.
  EXPECT_EQ(Modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  EXPECT_EQ(SignalName(SIGKILL), "KILL");
  EXPECT_EQ(SignalName(SIGCHLD), "CHLD");
}

}  // namespace
}  // namespace corvane::ssh
