// Entering a confined view: the mount points are made and every path resolved before the fork;
// the child binds the folders into a private namespace and pivots its root onto the home folder.
// Mount targets inside the home folder, which its user controls, are opened beneath it without
// following any link, so a link planted there cannot redirect a mount.
#include "ssh/SSHShellView.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Descriptor.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace {

// The system's entries shown read-only at the top of every view, where the system has them.
constexpr const char* SystemEntries[] = {"usr", "bin", "sbin", "lib", "lib32", "lib64", "libx32", "etc", "dev"};
constexpr char PrivateTemp[] = "tmp";

bool Reserved(const std::string& Name) {
  if (Name == PrivateTemp) return true;
  for (const char* Entry : SystemEntries)
    if (Name == Entry) return true;
  return false;
}

std::string RealPath(const std::string& Path) {
  char Resolved[PATH_MAX];
  return ::realpath(Path.c_str(), Resolved) != nullptr ? std::string(Resolved) : std::string();
}

[[noreturn]] void InTheWay(const std::string& Name) {
  throw ESSHError("The home folder's entry \"" + Name + "\" is in the way of the system's /" + Name);
}

// Root/Name as a folder, made when missing.
void EnsureFolder(int Root, const std::string& Name) {
  if (::mkdirat(Root, Name.c_str(), 0755) == 0) return;
  struct stat Info {};
  if (errno != EEXIST || ::fstatat(Root, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(Info.st_mode))
    InTheWay(Name);
}

// Root/Name as the link Target, made when missing; false when a folder stands there instead.
bool EnsureLink(int Root, const std::string& Name, const std::string& Target) {
  if (::symlinkat(Target.c_str(), Root, Name.c_str()) == 0) return true;
  struct stat Info {};
  if (errno != EEXIST || ::fstatat(Root, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0) InTheWay(Name);
  if (S_ISDIR(Info.st_mode)) return false;
  char Existing[PATH_MAX];
  const ssize_t Size = ::readlinkat(Root, Name.c_str(), Existing, sizeof(Existing));
  if (!S_ISLNK(Info.st_mode) || Size < 0 || std::string(Existing, static_cast<size_t>(Size)) != Target) InTheWay(Name);
  return true;
}

// Name beneath Root, no link followed, as a path handle; -1 on failure.
int OpenBeneath(int Root, const char* Name) noexcept {
  open_how How{};
  How.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  How.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, Root, Name, &How, sizeof How));
}

// "/proc/self/fd/<Handle>" written into Path (async-signal-safe).
void HandlePath(int Handle, char (&Path)[40]) noexcept {
  static constexpr char Prefix[] = "/proc/self/fd/";
  std::memcpy(Path, Prefix, sizeof(Prefix) - 1);
  char Digits[12];
  int Count = 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Handle % 10);
    Handle /= 10;
  } while (Handle > 0);
  size_t At = sizeof(Prefix) - 1;
  while (Count > 0) Path[At++] = Digits[--Count];
  Path[At] = '\0';
}

// Makes the mount at Handle (its root) set-user-ID free and, when ReadOnly, read-only.
bool Restrict(int Handle, bool ReadOnly) noexcept {
  char Path[40];
  HandlePath(Handle, Path);
  const unsigned long Flags = MS_REMOUNT | MS_BIND | MS_NOSUID | (ReadOnly ? MS_RDONLY : 0);
  return ::mount(nullptr, Path, nullptr, Flags, nullptr) == 0;
}

}  // namespace

TShellViewPlan::TShellViewPlan(const TShellView& View) : FRoot(RealPath(View.Root)), FRootReadOnly(!View.RootWritable) {
  const platform::TDescriptor Root(FRoot.empty() ? -1 : ::open(FRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!Root.Valid()) throw ESSHError("The home folder " + View.Root + " does not exist");
  for (const char* Entry : SystemEntries) {
    const std::string Host = std::string("/") + Entry;
    struct stat Info {};
    if (::lstat(Host.c_str(), &Info) != 0) continue;
    if (S_ISLNK(Info.st_mode)) {
      // A usr-merge link: the same link in the view, or its folder over the home's own folder.
      char Target[PATH_MAX];
      const ssize_t Size = ::readlink(Host.c_str(), Target, sizeof(Target));
      if (Size <= 0 || EnsureLink(Root.Get(), Entry, std::string(Target, static_cast<size_t>(Size)))) continue;
      FMounts.push_back({RealPath(Host), Entry, true});
    } else if (S_ISDIR(Info.st_mode)) {
      EnsureFolder(Root.Get(), Entry);
      FMounts.push_back({Host, Entry, true});
    }
  }
  EnsureFolder(Root.Get(), PrivateTemp);
  FMounts.push_back({"", PrivateTemp, false});
  for (const TShellView::TFolder& Folder : View.Folders) {
    // Only single names can stand at the top; the system's entries keep theirs.
    if (Folder.Name.empty() || Folder.Name == "." || Folder.Name == ".." ||
        Folder.Name.find('/') != std::string::npos || Reserved(Folder.Name))
      continue;
    const std::string Source = RealPath(Folder.Path);
    struct stat Info {};
    if (Source.empty() || ::stat(Source.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) continue;
    EnsureFolder(Root.Get(), Folder.Name);
    FMounts.push_back({Source, Folder.Name, !Folder.Writable});
  }
}

bool TShellViewPlan::Enter(const char*& Failure) const noexcept {
  Failure = "Cannot make a private mount namespace\n";
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  Failure = "Cannot show the home folder\n";
  if (::mount(FRoot.c_str(), FRoot.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
  // The handle of the new mount, not of the folder beneath it.
  const int Root = ::open(FRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Root < 0) return false;
  Failure = "Cannot show a system or virtual folder\n";
  for (const TMount& Mount : FMounts) {
    const int Target = OpenBeneath(Root, Mount.Name.c_str());
    if (Target < 0) return false;
    char TargetPath[40];
    HandlePath(Target, TargetPath);
    const int Made = Mount.Source.empty()
                         ? ::mount("tmpfs", TargetPath, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777")
                         : ::mount(Mount.Source.c_str(), TargetPath, nullptr, MS_BIND | MS_REC, nullptr);
    ::close(Target);
    if (Made != 0) return false;
    if (Mount.Source.empty()) continue;
    const int Shown = OpenBeneath(Root, Mount.Name.c_str());
    const bool Restricted = Shown >= 0 && Restrict(Shown, Mount.ReadOnly);
    if (Shown >= 0) ::close(Shown);
    if (!Restricted) return false;
  }
  Failure = "Cannot make the home folder the root\n";
  if (!Restrict(Root, FRootReadOnly) || ::fchdir(Root) != 0) return false;
  ::close(Root);
  // The old root goes on top of the new one and is then taken away: no folder for it is needed.
  if (::syscall(SYS_pivot_root, ".", ".") != 0 || ::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0) return false;
  return true;
}

bool ConfinementAvailable() {
  static const bool Available = [] {
    if (::geteuid() != 0) return false;
    const pid_t Child = ::fork();
    if (Child == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int Status = 0;
    if (Child < 0 || ::waitpid(Child, &Status, 0) != Child) return false;
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  }();
  return Available;
}

}  // namespace corvane::ssh
