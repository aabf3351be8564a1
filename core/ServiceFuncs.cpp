/*
 * Starts and stops a service on this machine and waits until the change shows. A unit that systemd
 * has loaded is driven through systemctl; otherwise only the program's own service is handled,
 * through its pid file. There the record lock on the file, not the number written in it, tells
 * whether a server is alive: TServicePidFile holds the lock, ServicePidFileOwner asks who does,
 * and stopping signals that process. Each request fixes a deadline on entry and passes on what is
 * left of it.
 */
#include "core/ServiceFuncs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <thread>

#include "core/Helpers.h"
#include "platform/Exceptions.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace corvane::core {

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Never negative: a deadline already passed gives zero. Fractions are cut off, so 0.9 ms left also
// counts as zero.
milliseconds TimeLeft(TClock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<milliseconds>(Deadline - TClock::now());
  return Left > milliseconds::zero() ? Left : milliseconds::zero();
}

// ---- systemd ----

bool SystemdRuns() { return ::access("/run/systemd/system", F_OK) == 0; }

// The answer of systemctl with these arguments, trimmed; nothing when it could not be asked.
std::optional<std::string> AskSystemctl(std::initializer_list<std::string> Arguments, milliseconds Limit) {
  std::vector<std::string> Argv{"systemctl"};
  Argv.insert(Argv.end(), Arguments);
  const std::optional<platform::TProcessResult> Result = platform::RunProcess(Argv, Limit);
  // Only a missing result counts as no answer. The exit status is not looked at, since is-active
  // exits non-zero for an inactive unit and still prints its state.
  if (!Result) return std::nullopt;
  return std::string(platform::TrimControls(Result->StandardOutput));
}

bool SystemdKnowsUnit(const std::string& Unit, milliseconds Limit) {
  // An empty optional never equals the text, so a question that failed reads as an unknown unit.
  return AskSystemctl({"show", "--property=LoadState", "--value", Unit}, Limit) == "loaded";
}

bool OneOf(const std::string& State, std::initializer_list<std::string_view> States) {
  for (const std::string_view Candidate : States) {
    if (State == Candidate) return true;
  }
  return false;
}

// Polls the unit's state until it is one of Reached (true), leaves the passing states (false),
// or the deadline passes (false).
bool WaitForUnitState(const std::string& Unit, TClock::time_point Deadline,
                      std::initializer_list<std::string_view> Reached,
                      std::initializer_list<std::string_view> Passing) {
  for (;;) {
    const std::optional<std::string> State = AskSystemctl({"is-active", Unit}, TimeLeft(Deadline));
    if (!State) return false;
    if (OneOf(*State, Reached)) return true;
    // A state on neither list ends the wait at once, such as "failed" during a start. The wait
    // also ends early when another pause would overrun the deadline.
    if (!OneOf(*State, Passing) || TClock::now() + ServicePollInterval > Deadline) return false;
    std::this_thread::sleep_for(ServicePollInterval);
  }
}

// ---- pid file ----

// Polls until Done answers true (true) or the deadline passes (false).
template <class TDone>
bool WaitUntil(TClock::time_point Deadline, TDone&& Done) {
  for (;;) {
    if (Done()) return true;
    // Instead of a pause that would overrun, Done is asked one last time. It may thus run twice in
    // a row and must bear repeating.
    if (TClock::now() + ServicePollInterval > Deadline) return Done();
    std::this_thread::sleep_for(ServicePollInterval);
  }
}

// Compares device and inode, so a file removed and made again under the same name is a different
// one. lstat does not follow a symbolic link at Path, so a link never passes for the file it
// points to.
bool SameFile(int Handle, const std::string& Path) {
  struct stat Opened, Named;
  return ::fstat(Handle, &Opened) == 0 && ::lstat(Path.c_str(), &Named) == 0 && Opened.st_dev == Named.st_dev &&
         Opened.st_ino == Named.st_ino;
}

platform::EBaseError PidFileError(const std::string& What, const std::string& Path, int Error) {
  return platform::EBaseError(What + " " + Path + ": " + std::strerror(Error));
}

}  // namespace

std::string ServicePidFile() { return GetDataFolder() + std::string(ServicePidFileName); }

std::string ServiceUnitName(std::string_view ServiceName) {
  return platform::LowerCaseASCII(ServiceName) + ".service";
}

bool ServiceStart(std::string_view MachineName, std::string_view ServiceName, milliseconds Limit) {
  // Any machine name is refused, even that of this machine.
  if (!MachineName.empty() || ServiceName.empty()) return false;
  const TClock::time_point Deadline = TClock::now() + Limit;
  const std::string Unit = ServiceUnitName(ServiceName);
  // The query may use up part of Limit; the start gets only the rest.
  if (SystemdRuns() && SystemdKnowsUnit(Unit, Limit)) return SystemdServiceStart(Unit, TimeLeft(Deadline));
  if (!platform::SameTextASCII(ServiceName, CorvaneServiceName)) return false;
  return PidFileServiceStart(ServicePidFile(), ServiceProgramName, TimeLeft(Deadline));
}

bool ServiceStop(std::string_view MachineName, std::string_view ServiceName, milliseconds Limit) {
  if (!MachineName.empty() || ServiceName.empty()) return false;
  const TClock::time_point Deadline = TClock::now() + Limit;
  const std::string Unit = ServiceUnitName(ServiceName);
  if (SystemdRuns() && SystemdKnowsUnit(Unit, Limit)) return SystemdServiceStop(Unit, TimeLeft(Deadline));
  if (!platform::SameTextASCII(ServiceName, CorvaneServiceName)) return false;
  return PidFileServiceStop(ServicePidFile(), TimeLeft(Deadline));
}

bool SystemdServiceStart(const std::string& Unit, milliseconds Limit) {
  const TClock::time_point Deadline = TClock::now() + Limit;
  // The request's own answer is not needed: the unit's state tells whether it worked.
  AskSystemctl({"--no-ask-password", "start", Unit}, Limit);
  return WaitForUnitState(Unit, Deadline, {"active"}, {"activating", "reloading", "refreshing"});
}

bool SystemdServiceStop(const std::string& Unit, milliseconds Limit) {
  const TClock::time_point Deadline = TClock::now() + Limit;
  AskSystemctl({"--no-ask-password", "stop", Unit}, Limit);
  // A unit that ended badly settles in "failed" instead of "inactive"; both count as stopped.
  return WaitForUnitState(Unit, Deadline, {"inactive", "failed"}, {"deactivating"});
}

bool PidFileServiceStart(const std::string& PidFile, std::string_view Program, milliseconds Limit) {
  const TClock::time_point Deadline = TClock::now() + Limit;
  // A server that already holds the file makes this a success, with nothing started.
  if (ServicePidFileOwner(PidFile) != 0) return true;
  const std::string Path = platform::FindProgram(Program);
  if (Path.empty()) return false;
  const pid_t Started = platform::StartDetached(Path, {Path});
  if (Started == 0) return false;
  bool Ended = false;
  const bool Running = WaitUntil(Deadline, [&] {
    // The lock is looked at first and any holder counts, even a server someone else started
    // meanwhile. If the new process has ended and nobody holds the lock, Ended cuts the wait
    // short; WaitUntil then returns true as well, which is why the result tests Ended too.
    if (ServicePidFileOwner(PidFile) != 0) return true;
    Ended = !platform::ProcessRunning(Started);
    return Ended;
  });
  return Running && !Ended;
}

bool PidFileServiceStop(const std::string& PidFile, milliseconds Limit) {
  const TClock::time_point Deadline = TClock::now() + Limit;
  const pid_t Owner = ServicePidFileOwner(PidFile);
  if (Owner == 0) return true;
  // ESRCH means the owner ended after it was looked up, which is what was wanted, so the wait goes
  // on and checks the lock.
  if (::kill(Owner, SIGTERM) != 0 && errno != ESRCH) return false;
  return WaitUntil(Deadline, [&] { return ServicePidFileOwner(PidFile) == 0; });
}

// Gives 0 when the file cannot be opened or nobody else holds a lock on it. The process that holds
// the lock must not call this: F_GETLK does not report a process's own locks, and closing the
// descriptor would drop them.
pid_t ServicePidFileOwner(const std::string& PidFile) {
  const int Handle = ::open(PidFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (Handle < 0) return 0;
  struct flock Lock {};
  // Asks about a write lock because it conflicts with read and write locks alike.
  Lock.l_type = F_WRLCK;
  Lock.l_whence = SEEK_SET;
  const bool Asked = ::fcntl(Handle, F_GETLK, &Lock) == 0;
  ::close(Handle);
  return Asked && Lock.l_type != F_UNLCK ? Lock.l_pid : 0;
}

TServicePidFile::TServicePidFile(std::string PidFile) : FPath(std::move(PidFile)) {
  // A server that is ending removes the file while it still holds the lock; a file locked
  // after that removal is no longer the one others look at, so it is made again.
  for (int Attempt = 0; Attempt < 3 && FHandle < 0; ++Attempt) {
    // The file is not truncated here, since until the lock is won its content may belong to a
    // running server. O_NONBLOCK keeps the open from hanging on special files, which the next
    // check refuses.
    const int Handle = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (Handle < 0) throw PidFileError("Cannot create the pid file", FPath, errno);
    struct stat Info;
    if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
      ::close(Handle);
      throw platform::EBaseError("The pid file " + FPath + " is not a regular file");
    }
    struct flock Lock {};
    Lock.l_type = F_WRLCK;
    Lock.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting, so a second server ends with an error while the
    // first runs.
    if (::fcntl(Handle, F_SETLK, &Lock) != 0) {
      ::close(Handle);
      throw platform::EBaseError("Another process holds the pid file " + FPath);
    }
    if (SameFile(Handle, FPath)) {
      FHandle = Handle;
    } else {
      ::close(Handle);
    }
  }
  if (FHandle < 0) throw platform::EBaseError("The pid file " + FPath + " keeps being replaced");
  const std::string Text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(FHandle, 0) != 0 || ::pwrite(FHandle, Text.data(), Text.size(), 0) != static_cast<ssize_t>(Text.size())) {
    const int Error = errno;
    ::unlink(FPath.c_str());
    ::close(FHandle);
    throw PidFileError("Cannot write the pid file", FPath, Error);
  }
}

TServicePidFile::~TServicePidFile() {
  // The name goes before the descriptor is closed, while the lock still holds; the other way
  // round, a new server could lock the file in between and lose it. A file that has since taken
  // the name is left alone.
  if (SameFile(FHandle, FPath)) ::unlink(FPath.c_str());
  ::close(FHandle);
}

}  // namespace corvane::core
