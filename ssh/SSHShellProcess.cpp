// Starting the process of a shell or command channel under an unprivileged account, over pipes
// or a pseudo-terminal.
#include "ssh/SSHShellProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace corvane::ssh {

namespace {

// Terminal-mode opcodes of RFC 4254 section 8 and where they live in termios.
struct TControlCharacter {
  uint8_t OpCode;
  // Position in the c_cc array of termios.
  int Index;
};
constexpr TControlCharacter ControlCharacters[] = {
    {1, VINTR}, {2, VQUIT},  {3, VERASE}, {4, VKILL},    {5, VEOF},   {6, VEOL},      {7, VEOL2},
    {8, VSTART}, {9, VSTOP}, {10, VSUSP}, {12, VREPRINT}, {13, VWERASE}, {14, VLNEXT}, {18, VDISCARD},
};

// Names the termios word that holds a mode's bit, so that one table can serve all four;
// ApplyTerminalModes turns it into a reference to that word.
enum TFlagWord : uint8_t { fwInput, fwLocal, fwOutput, fwControl };
struct TModeFlag {
  uint8_t OpCode;
  TFlagWord Word;
  tcflag_t Bit;
};
constexpr TModeFlag ModeFlags[] = {
    {30, fwInput, IGNPAR},   {31, fwInput, PARMRK},   {32, fwInput, INPCK},    {33, fwInput, ISTRIP},
    {34, fwInput, INLCR},    {35, fwInput, IGNCR},    {36, fwInput, ICRNL},    {37, fwInput, IUCLC},
    {38, fwInput, IXON},     {39, fwInput, IXANY},    {40, fwInput, IXOFF},    {41, fwInput, IMAXBEL},
    {42, fwInput, IUTF8},    {50, fwLocal, ISIG},     {51, fwLocal, ICANON},   {52, fwLocal, XCASE},
    {53, fwLocal, ECHO},     {54, fwLocal, ECHOE},    {55, fwLocal, ECHOK},    {56, fwLocal, ECHONL},
    {57, fwLocal, NOFLSH},   {58, fwLocal, TOSTOP},   {59, fwLocal, IEXTEN},   {60, fwLocal, ECHOCTL},
    {61, fwLocal, ECHOKE},   {62, fwLocal, PENDIN},   {70, fwOutput, OPOST},   {71, fwOutput, OLCUC},
    {72, fwOutput, ONLCR},   {73, fwOutput, OCRNL},   {74, fwOutput, ONOCR},   {75, fwOutput, ONLRET},
    {92, fwControl, PARENB}, {93, fwControl, PARODD},
};
// The character sizes stand apart from ModeFlags because CS7 and CS8 are values of the CSIZE
// field, which must be cleared as a whole first, and not bits to switch on and off.
constexpr uint8_t OpCS7 = 90, OpCS8 = 91;

constexpr std::array<std::pair<int, const char*>, 13> SignalNames{{
    {SIGABRT, "ABRT"}, {SIGALRM, "ALRM"}, {SIGFPE, "FPE"}, {SIGHUP, "HUP"}, {SIGILL, "ILL"},
    {SIGINT, "INT"}, {SIGKILL, "KILL"}, {SIGPIPE, "PIPE"}, {SIGQUIT, "QUIT"}, {SIGSEGV, "SEGV"},
    {SIGTERM, "TERM"}, {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"},
}};

// The folders of the PATH that the process gets, in order.
constexpr std::array<const char*, 3> ChildPath = {"/usr/local/bin", "/usr/bin", "/bin"};

std::string ChildPathVariable() {
  std::string Variable = "PATH=";
  // "PATH=" is five characters long, so the first folder gets no colon and the later ones do:
  // PATH=/usr/local/bin:/usr/bin:/bin.
  for (const char* Folder : ChildPath) Variable += std::string(Variable.size() > 5 ? ":" : "") + Folder;
  return Variable;
}

// Compares whole lines exactly. When /etc/shells cannot be read nothing matches, and
// ResolveShellAccount falls back to /bin/sh.
bool ListedShell(const std::string& Shell) {
  std::ifstream Shells("/etc/shells");
  std::string Line;
  while (std::getline(Shells, Line))
    if (Line == Shell) return true;
  return false;
}

std::string BaseName(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

void SetNonBlocking(int Handle) { ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) | O_NONBLOCK); }

// Writes Text to standard error from the child before exec (async-signal-safe).
[[noreturn]] void ChildFail(const char* Text) {
  (void)!::write(STDERR_FILENO, Text, std::strlen(Text));
  ::_exit(127);
}

// Everything the child needs, prepared before fork: after it only async-signal-safe calls run.
struct TChildPlan {
  std::vector<std::string> Arguments, Environment;
  // These point into the strings of Arguments and Environment. Changing either vector or its
  // strings after the pointers are taken would leave them dangling, and so would using a copy of
  // the plan after its source is gone; moving the plan keeps them valid, as the vectors' elements
  // stay where they are.
  std::vector<char*> Argv, Envp;
  // What to run: the paths tried in turn (a program without a folder, in each PATH folder).
  std::vector<std::string> Executables;
  // Points to a literal, so the child can report a failed start without allocating memory.
  const char* StartFailure = "Cannot start the command interpreter\n";
  std::string Directory, Home;
  bool SwitchUser = false;
  uid_t UserID = 0;
  gid_t GroupID = 0;
  std::vector<gid_t> Groups;
  std::optional<TShellViewPlan> View;

  // Ends the list with the null pointer that execve requires. The texts are taken by non-const
  // reference because execve wants pointers to mutable characters.
  static std::vector<char*> Pointers(std::vector<std::string>& Texts) {
    std::vector<char*> Result;
    for (auto& Text : Texts) Result.push_back(Text.data());
    Result.push_back(nullptr);
    return Result;
  }
};

TChildPlan PlanChild(const TShellOptions& Options) {
  const TShellAccount& Account = Options.Account;
  TChildPlan Plan;
  // A program takes precedence over Command. Its name stays the first argument as given, while the
  // path to run is worked out separately: "ls" is tried as /usr/local/bin/ls, /usr/bin/ls and
  // /bin/ls, but a name with a slash is used as it stands.
  if (!Options.Program.empty()) {
    Plan.Arguments = Options.Program;
    Plan.StartFailure = "Cannot start the program\n";
    const std::string& Name = Options.Program.front();
    if (Name.find('/') != std::string::npos) {
      Plan.Executables = {Name};
    } else {
      for (const char* Folder : ChildPath) Plan.Executables.push_back(std::string(Folder) + "/" + Name);
    }
  } else {
    Plan.Executables = {Account.Shell};
    // A leading dash in the first argument is how a shell knows that it is a login shell. With
    // /bin/bash the arguments are "-bash" for an interactive shell, and "bash", "-c" and the
    // command otherwise.
    if (Options.Command.empty())
      Plan.Arguments = {"-" + BaseName(Account.Shell)};
    else
      Plan.Arguments = {BaseName(Account.Shell), "-c", Options.Command};
  }
  // In a view the home folder is its root.
  const std::string Home = Options.View ? "/" : Account.Home;
  // The environment is built from nothing, so no variable of the server's own reaches the process.
  Plan.Environment = {"HOME=" + Home, "USER=" + Account.Name, "LOGNAME=" + Account.Name,
                      "SHELL=" + Account.Shell, ChildPathVariable()};
  if (Options.Terminal) Plan.Environment.push_back("TERM=" + Options.Terminal->TerminalType());
  Plan.Argv = TChildPlan::Pointers(Plan.Arguments);
  Plan.Envp = TChildPlan::Pointers(Plan.Environment);
  // A view overrides the requested directory. The result may be empty when the account has no
  // home; RunChild then starts in "/".
  Plan.Directory = Options.View ? "/" : Options.Directory.empty() ? Account.Home : Options.Directory;
  if (Options.View) Plan.View.emplace(*Options.View);
  // Only root can change accounts. Otherwise ResolveShellAccount has already made sure that the
  // account is the one the server runs as.
  Plan.SwitchUser = ::geteuid() == 0;
  Plan.UserID = Account.UserID;
  Plan.GroupID = Account.GroupID;
  Plan.Groups = Account.Groups;
  return Plan;
}

// The child's side, after fork: never returns.
[[noreturn]] void RunChild(const TChildPlan& Plan, int In, int Out, int Err, bool Terminal) {
  // Exec resets caught signals by itself but leaves ignored ones ignored, so each is put back to
  // its default here. The calls for SIGKILL and SIGSTOP fail, which does no harm.
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  for (int Signal = 1; Signal < NSIG; ++Signal) ::sigaction(Signal, &Default, nullptr);
  // The signal mask survives fork and exec. The shell handler's worker thread blocks SIGPIPE, and
  // without this reset the command would start with it blocked too.
  sigset_t Empty;
  ::sigemptyset(&Empty);
  ::sigprocmask(SIG_SETMASK, &Empty, nullptr);
  ::setsid();
  // Only a session leader can take a controlling terminal, so this has to follow setsid. It gives
  // the shell job control and lets Ctrl-C reach the foreground job.
  if (Terminal && ::ioctl(In, TIOCSCTTY, 0) != 0) ChildFail("Cannot set up the terminal\n");
  // The copies made by dup2 do not carry the close-on-exec flag, so streams 0 to 2 outlive exec
  // while the descriptors from 3 up are closed next. A failure ends without a message, as standard
  // error may not be connected yet.
  if (::dup2(In, STDIN_FILENO) < 0 || ::dup2(Out, STDOUT_FILENO) < 0 || ::dup2(Err, STDERR_FILENO) < 0) ::_exit(127);
  ::syscall(SYS_close_range, 3U, ~0U, 0U);
  // The view is entered before the account switch, with the identity the child was forked with.
  if (const char* Failure = nullptr; Plan.View && !Plan.View->Enter(Failure)) ChildFail(Failure);
  if (Plan.SwitchUser) {
    // The order matters: groups first, then the group ID, the user ID last. Once setuid has given
    // up root, the process may no longer change its groups.
    if (::setgroups(Plan.Groups.size(), Plan.Groups.data()) != 0 || ::setgid(Plan.GroupID) != 0 ||
        ::setuid(Plan.UserID) != 0)
      ChildFail("Cannot switch to the account\n");
  }
  // Never run anything for a client as root.
  if (::getuid() == 0 || ::geteuid() == 0) ChildFail("Refusing to run as root\n");
  // Runs after the switch, so it tests the account's own right to enter the root of the view.
  if (Plan.View && ::chdir("/") != 0) ChildFail("The account cannot enter its home folder\n");
  // Outside a view, a missing or forbidden directory is no reason to fail; the process starts in
  // "/" instead.
  if (Plan.Directory.empty() || ::chdir(Plan.Directory.c_str()) != 0) (void)!::chdir("/");
  // execve returns only when it fails, so the loop moves on to the next path, and the line after
  // it is reached only when none could be run.
  for (const std::string& Executable : Plan.Executables) ::execve(Executable.c_str(), Plan.Argv.data(), Plan.Envp.data());
  ChildFail(Plan.StartFailure);
}

}  // namespace

TShellAccount ResolveShellAccount(const std::string& Name) {
  std::array<char, 16384> Buffer{};
  passwd Entry{};
  passwd* Found = nullptr;
  if (Name.empty())
    ::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found);
  else
    ::getpwnam_r(Name.c_str(), &Entry, Buffer.data(), Buffer.size(), &Found);
  if (Found == nullptr) throw ESSHError(Name.empty() ? "No account for this process" : "No account named " + Name);
  TShellAccount Account;
  Account.Name = Entry.pw_name;
  Account.UserID = Entry.pw_uid;
  Account.GroupID = Entry.pw_gid;
  Account.Home = Entry.pw_dir ? Entry.pw_dir : "";
  Account.Shell = Entry.pw_shell && ListedShell(Entry.pw_shell) ? Entry.pw_shell : "/bin/sh";
  // Checks the user ID and not the name, so another account name with ID 0 is refused as well.
  if (Account.UserID == 0) throw ESSHError("Shells and commands never run as root");
  if (::geteuid() != 0 && Account.UserID != ::geteuid())
    throw ESSHError("This server cannot run programs as " + Account.Name);
  int Count = 64;
  Account.Groups.resize(static_cast<size_t>(Count));
  // When 64 entries are too few, getgrouplist returns -1 and stores the number needed in Count, so
  // the second call has room. The last resize trims the list to what was filled in.
  if (::getgrouplist(Account.Name.c_str(), Account.GroupID, Account.Groups.data(), &Count) < 0) {
    Account.Groups.resize(static_cast<size_t>(Count));
    ::getgrouplist(Account.Name.c_str(), Account.GroupID, Account.Groups.data(), &Count);
  }
  Account.Groups.resize(static_cast<size_t>(std::max(Count, 0)));
  return Account;
}

void ApplyTerminalModes(const TTerminalInfo& Info, termios& Modes) {
  const auto IsSet = [&](uint8_t OpCode) { return Info.GetOpcodes(OpCode) != TerminalOpCodeNotSet; };
  for (const auto& Character : ControlCharacters)
    if (IsSet(Character.OpCode)) Modes.c_cc[Character.Index] = static_cast<cc_t>(Info.GetOpcodes(Character.OpCode));
  for (const auto& Flag : ModeFlags) {
    if (!IsSet(Flag.OpCode)) continue;
    // Has to be a reference, as the bit is changed in Modes itself.
    tcflag_t& Word = Flag.Word == fwInput    ? Modes.c_iflag
                     : Flag.Word == fwLocal  ? Modes.c_lflag
                     : Flag.Word == fwOutput ? Modes.c_oflag
                                             : Modes.c_cflag;
    if (Info.GetOpcodes(Flag.OpCode) != 0)
      Word |= Flag.Bit;
    else
      Word &= ~Flag.Bit;
  }
  // CS8 wins when the client sets both sizes. An opcode sent with the value 0 selects nothing and
  // leaves the current size alone.
  if (IsSet(OpCS8) && Info.GetOpcodes(OpCS8) != 0)
    Modes.c_cflag = (Modes.c_cflag & ~CSIZE) | CS8;
  else if (IsSet(OpCS7) && Info.GetOpcodes(OpCS7) != 0)
    Modes.c_cflag = (Modes.c_cflag & ~CSIZE) | CS7;
}

std::string SignalName(int Signal) {
  for (const auto& [Number, Name] : SignalNames)
    if (Number == Signal) return Name;
  // Returns null for a number without an abbreviation, such as a real-time signal; the number
  // itself then serves as the name.
  const char* Abbreviation = ::sigabbrev_np(Signal);
  return Abbreviation ? Abbreviation : std::to_string(Signal);
}

TShellProcess::TShellProcess(const TShellOptions& Options) : FTerminal(Options.Terminal.has_value()) {
  TChildPlan Plan = PlanChild(Options);
  platform::TDescriptor ChildIn, ChildOut, ChildErr;
  if (Options.Terminal) {
    const TTerminalInfo& Info = *Options.Terminal;
    int Master = -1, Slave = -1;
    winsize Size{};
    // The fields of winsize are 16 bits wide. Clamping turns 70000 columns into 65535, where a
    // plain cast would wrap to 4464, and negative sizes become 0.
    Size.ws_col = static_cast<unsigned short>(std::clamp(Info.Cols(), 0, 0xFFFF));
    Size.ws_row = static_cast<unsigned short>(std::clamp(Info.Rows(), 0, 0xFFFF));
    Size.ws_xpixel = static_cast<unsigned short>(std::clamp(Info.Width(), 0, 0xFFFF));
    Size.ws_ypixel = static_cast<unsigned short>(std::clamp(Info.Height(), 0, 0xFFFF));
    if (::openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) throw ESSHError("Cannot open a pseudo-terminal");
    // Both ends get an owner at once, so a later throw closes them.
    FOutput = platform::TDescriptor(Master);
    ChildIn = platform::TDescriptor(Slave);
    ::fcntl(Master, F_SETFD, FD_CLOEXEC);
    ::fcntl(Slave, F_SETFD, FD_CLOEXEC);
    termios Modes{};
    if (::tcgetattr(Slave, &Modes) == 0) {
      ApplyTerminalModes(Info, Modes);
      ::tcsetattr(Slave, TCSANOW, &Modes);
    }
    // A second descriptor for the same master lets input and output be closed independently of
    // each other.
    FInput = platform::TDescriptor(::fcntl(Master, F_DUPFD_CLOEXEC, 0));
    if (!FInput.Valid()) throw ESSHError("Cannot open a pseudo-terminal");
  } else {
    const auto MakePipe = [](platform::TDescriptor& Read, platform::TDescriptor& Write) {
      int Ends[2];
      // Close-on-exec is set as the pipe is created, so a process started by another thread at
      // that moment cannot inherit an end and hold the pipe open.
      if (::pipe2(Ends, O_CLOEXEC) != 0) throw ESSHError("Cannot create the pipes of the command");
      Read = platform::TDescriptor(Ends[0]);
      Write = platform::TDescriptor(Ends[1]);
    };
    MakePipe(ChildIn, FInput);
    MakePipe(FOutput, ChildOut);
    MakePipe(FError, ChildErr);
  }
  const int In = ChildIn.Get();
  const int Out = FTerminal ? In : ChildOut.Get();
  const int Err = FTerminal ? In : ChildErr.Get();
  // The parent's copies of the child's ends close when this constructor returns. If they stayed
  // open, reading the output would never reach its end after the process exits.
  FPid = ::fork();
  if (FPid < 0) throw ESSHError("Cannot start the command interpreter");
  if (FPid == 0) RunChild(Plan, In, Out, Err, FTerminal);
  // Only the server's ends become non-blocking. The child's ends are separate open files, so the
  // command still sees ordinary blocking streams.
  SetNonBlocking(FInput.Get());
  SetNonBlocking(FOutput.Get());
  if (FError.Valid()) SetNonBlocking(FError.Get());
}

// Closing the streams first gives the process an end of input or a hang-up before Stop signals it.
TShellProcess::~TShellProcess() {
  FInput.Close();
  FOutput.Close();
  FError.Close();
  if (FPid > 0 && !FStatus) Stop(500);
}

void TShellProcess::CloseInput() { FInput.Close(); }

void TShellProcess::Resize(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height) {
  // The size is set through the master, so nothing can be done once the output is closed. The
  // kernel tells the foreground job about a change with SIGWINCH.
  if (!FTerminal || !FOutput.Valid()) return;
  winsize Size{};
  Size.ws_col = static_cast<unsigned short>(std::clamp(Cols, 0, 0xFFFF));
  Size.ws_row = static_cast<unsigned short>(std::clamp(Rows, 0, 0xFFFF));
  Size.ws_xpixel = static_cast<unsigned short>(std::clamp(Width, 0, 0xFFFF));
  Size.ws_ypixel = static_cast<unsigned short>(std::clamp(Height, 0, 0xFFFF));
  ::ioctl(FOutput.Get(), TIOCSWINSZ, &Size);
}

std::optional<int> TShellProcess::TryWait() {
  if (FStatus || FPid <= 0) return FStatus;
  int Status = 0;
  // A process can be reaped only once, so the status is kept and later calls return it without
  // asking again. While the process runs, waitpid returns 0 and FStatus stays empty.
  if (::waitpid(FPid, &Status, WNOHANG) == FPid) FStatus = Status;
  return FStatus;
}

void TShellProcess::Stop(int GraceMs) {
  // Nothing is signalled once the process has been reaped, because its ID may by then belong to
  // another one. Below, the group is signalled as well as the process itself: the group exists
  // only after the child has called setsid, and a stop may come before that.
  if (FPid <= 0 || TryWait()) return;
  ::kill(-FPid, SIGHUP);
  ::kill(FPid, SIGHUP);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GraceMs);
  while (!TryWait() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (FStatus) return;
  ::kill(-FPid, SIGKILL);
  ::kill(FPid, SIGKILL);
  int Status = 0;
  // SIGKILL cannot be caught or ignored, so this wait may block. It is repeated only when a signal
  // interrupts it.
  while (::waitpid(FPid, &Status, 0) < 0 && errno == EINTR) {
  }
  FStatus = Status;
}

}  // namespace corvane::ssh
