// Opening paths beneath an allowed folder.
#include "server/ConfinedPath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace corvane::server {

namespace {

// Links in the root's own path are followed as usual; confinement starts at the descriptor
// returned here. O_PATH needs no read permission on the folder.
platform::TDescriptor OpenRoot(const TMappedPath& Path) {
  return platform::TDescriptor(::open(Path.Root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Opens Relative beneath Folder without following any symbolic link on the way (the stand-in
// for kernels without openat2): stricter, never looser.
int OpenWithoutLinks(int Folder, std::string_view Relative, int Flags, mode_t Mode) {
  platform::TDescriptor Current;
  int At = Folder;
  size_t Start = 0;
  for (;;) {
    const size_t Slash = Relative.find('/', Start);
    const std::string Element(Relative.substr(Start, Slash == std::string_view::npos ? std::string_view::npos : Slash - Start));
    if (Slash == std::string_view::npos) return ::openat(At, Element.c_str(), Flags | O_NOFOLLOW, Mode);
    // For "a/b/c" this opens a, then b from a, and the line above opens c with the caller's flags.
    // The new descriptor is obtained before the assignment replaces the one At refers to.
    Current = platform::TDescriptor(::openat(At, Element.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!Current.Valid()) return -1;
    At = Current.Get();
    Start = Slash + 1;
  }
}

int OpenRelative(int Folder, const std::string& Relative, int Flags, mode_t Mode) {
  const char* Name = Relative.empty() ? "." : Relative.c_str();
  open_how How{};
  How.flags = static_cast<uint64_t>(Flags);
  // openat2 fails with EINVAL when a mode comes without O_CREAT, where open would ignore it.
  How.mode = (Flags & O_CREAT) != 0 ? Mode : 0;
  How.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long Result = ::syscall(SYS_openat2, Folder, Name, &How, sizeof How);
  // Only a missing system call leads to the fallback; another error, such as EXDEV for a link
  // leading out, is final.
  if (Result >= 0 || errno != ENOSYS) return static_cast<int>(Result);
  return OpenWithoutLinks(Folder, Name, Flags, Mode);
}

}  // namespace

platform::TDescriptor OpenBeneath(const TMappedPath& Path, int Flags, mode_t Mode) {
  if (!Path.Valid) {
    errno = EACCES;
    return {};
  }
  const platform::TDescriptor Root = OpenRoot(Path);
  if (!Root.Valid()) return {};
  return platform::TDescriptor(OpenRelative(Root.Get(), Path.Relative, Flags | O_CLOEXEC, Mode));
}

bool OpenParentBeneath(const TMappedPath& Path, TParentAndName& Result) {
  if (!Path.Valid || Path.IsRoot()) {
    errno = Path.Valid ? EPERM : EACCES;
    return false;
  }
  // "docs/a.txt" splits into folder "docs" and name "a.txt"; a bare "a.txt" leaves the folder
  // empty, which opens the root itself. The name is not looked up, so it need not exist yet.
  const size_t Slash = Path.Relative.rfind('/');
  TMappedPath Parent = Path;
  Parent.Relative = Slash == std::string::npos ? std::string() : Path.Relative.substr(0, Slash);
  Result.Name = Slash == std::string::npos ? Path.Relative : Path.Relative.substr(Slash + 1);
  Result.Folder = OpenBeneath(Parent, O_PATH | O_DIRECTORY);
  return Result.Folder.Valid();
}

bool StatBeneath(const TMappedPath& Path, struct stat& Status) {
  // O_PATH gives a handle fit for fstat without read permission on the file and without blocking
  // on a FIFO.
  const platform::TDescriptor Handle = OpenBeneath(Path, O_PATH);
  return Handle.Valid() && ::fstat(Handle.Get(), &Status) == 0;
}

}  // namespace corvane::server
