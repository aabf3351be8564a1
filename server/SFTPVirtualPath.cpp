// Normalising client paths and mapping them onto the account's home and virtual folders.
#include "server/SFTPVirtualPath.h"

#include <vector>

#include "core/CVDBObject.h"
#include "core/CoreLog.h"
#include "core/SSHSession.h"

namespace corvane::server {

namespace {

// The path's elements between separators, without empty ones and ".", with ".." resolved.
std::vector<std::string_view> ResolvedElements(std::string_view Path) {
  std::vector<std::string_view> Elements;
  size_t Start = 0;
  // The bound includes Path.size(), so a path ending in "/" gets one last pass with an empty
  // element, which is dropped. "/a/./b/../c" leaves a and c.
  while (Start <= Path.size()) {
    size_t End = Path.find('/', Start);
    if (End == std::string_view::npos) End = Path.size();
    const std::string_view Element = Path.substr(Start, End - Start);
    if (Element == "..") {
      if (!Elements.empty()) Elements.pop_back();
    } else if (!Element.empty() && Element != ".") {
      // The elements are views into Path, so its text has to outlive them and stay unmodified
      // until Joined has copied it.
      Elements.push_back(Element);
    }
    Start = End + 1;
  }
  return Elements;
}

std::string Joined(const std::vector<std::string_view>& Elements) {
  std::string Result;
  for (std::string_view Element : Elements) {
    Result += '/';
    Result += Element;
  }
  return Result.empty() ? "/" : Result;
}

// Logs entry when constructed and exit when destroyed, so the pair stays balanced however the
// mapping ends. It keeps a reference to the path, which must outlive it.
class TMappingTrace {
public:
  TMappingTrace(uint32_t ThreadID, const std::string& Path) : FThreadID(ThreadID), FPath(Path) {
    core::CoreLog(2, FThreadID, 901, "+VirtualPathToReal " + FPath, true);
  }
  ~TMappingTrace() { core::CoreLog(2, FThreadID, 902, "-VirtualPathToReal " + FPath, true); }
  TMappingTrace(const TMappingTrace&) = delete;
  TMappingTrace& operator=(const TMappingTrace&) = delete;

private:
  uint32_t FThreadID;
  const std::string& FPath;
};

// Fills the real path of a mapping whose root is usable; otherwise leaves it invalid.
void Complete(TMappedPath& Mapped, std::string_view Root, std::string_view Relative) {
  Mapped.Root = CleanRootFolder(Root);
  if (Mapped.Root.empty()) return;
  Mapped.Relative = std::string(Relative);
  // A root of "/" already ends in the separator: "/" and "srv/a" give "/srv/a", where the general
  // form would give "//srv/a".
  Mapped.RealPath = Mapped.Relative.empty()        ? Mapped.Root
                    : Mapped.Root == "/"           ? "/" + Mapped.Relative
                                                   : Mapped.Root + "/" + Mapped.Relative;
  Mapped.Valid = true;
}

}  // namespace

std::string NormalizeSftpPath(std::string_view CurrentDir, std::string_view Path) {
  std::string Text;
  Text.reserve(CurrentDir.size() + Path.size() + 1);
  Text += CurrentDir;
  Text += '/';
  Text += Path;
  // Must run before the split, or "a\..\b" would pass as one harmless-looking element instead of
  // resolving to "/b".
  for (char& C : Text) {
    if (C == '\\') C = '/';
  }
  return Joined(ResolvedElements(Text));
}

std::string CleanRootFolder(std::string_view Dir) {
  if (Dir.empty() || Dir.front() != '/' || Dir.find('\0') != std::string_view::npos) return {};
  std::string Result;
  for (char C : Dir) {
    if (C == '/' && !Result.empty() && Result.back() == '/') continue;
    Result += C;
  }
  // The size test keeps the root "/" itself from being trimmed to an empty string, which callers
  // take as unusable.
  if (Result.size() > 1 && Result.back() == '/') Result.pop_back();
  return Result;
}

TMappedPath VirtualPathToReal(core::TCVDBObj& DBO, core::TSSHSession& Session, const std::string& SftpPath,
                              uint32_t ThreadID) {
  TMappingTrace Trace(ThreadID, SftpPath);
  TMappedPath Mapped;
  // A path that did not come from NormalizeSftpPath, or one that a NUL byte would cut short at
  // the system's interface, is served nowhere.
  const bool Normalised = !SftpPath.empty() && SftpPath.front() == '/' && NormalizeSftpPath("/", SftpPath) == SftpPath;
  if (Normalised && SftpPath.find('\0') == std::string::npos) {
    const std::string_view Inner = std::string_view(SftpPath).substr(1);
    // For "/docs/a/b.txt", First is "docs" and the part after the slash, "a/b.txt", is the path
    // within a virtual folder. For "/docs" there is no slash, so First is the whole of Inner and
    // the relative path is empty. For "/" First is empty and the home folder is used.
    const size_t Slash = Inner.find('/');
    const std::string First(Inner.substr(0, Slash));
    std::string ActualDir;
    if (!First.empty() && DBO.FindVDir(Session.UserID(), First, ActualDir, Mapped.Rights)) {
      Mapped.VirtualDir = First;
      Complete(Mapped, ActualDir, Slash == std::string_view::npos ? std::string_view() : Inner.substr(Slash + 1));
      // There is no fallback to the home folder here, so a misconfigured virtual folder is refused
      // rather than showing a home entry of the same name.
      if (!Mapped.Valid) {
        core::CoreLog(0, ThreadID, 999,
                      "The virtual folder " + First + " has no usable folder [" + ActualDir + "]: access refused", true);
      }
    } else {
      DBO.RootPermissions(Session.UserID(), Mapped.Rights);
      Complete(Mapped, Session.HomeDir(), Inner);
      if (!Mapped.Valid) {
        core::CoreLog(0, ThreadID, 999, "The home folder [" + Session.HomeDir() + "] is not usable: access refused", true);
      }
    }
  }
  // The lookup may have filled Rights and VirtualDir before the root proved unusable; starting
  // afresh drops them.
  if (!Mapped.Valid) Mapped = TMappedPath{};
  // Done for refused paths too, so that the rights of the previously mapped path do not linger in
  // the session.
  Session.SetPermissions(Mapped.Rights);
  return Mapped;
}

}  // namespace corvane::server
