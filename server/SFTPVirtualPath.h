// The client's view of the file system: one tree rooted at "/", made of the account's home
// folder with its virtual folders directly under the root. Every path of an SFTP request is
// normalised, then mapped onto an allowed real folder (the home or a virtual folder's actual
// folder) and a path beneath it, with the rights that apply there. Nothing a client writes can
// name a place above the allowed folder: the normalised form has no "." or ".." left, and the
// files are opened beneath the folder (ConfinedPath.h), so symbolic links cannot lead out either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Permissions.h"

namespace corvane::core {
class TCVDBObj;
class TSSHSession;
}  // namespace corvane::core

namespace corvane::server {

// The absolute form of a client path: CurrentDir and Path joined, back-slashes taken as
// separators, repeated separators collapsed, "." dropped and ".." resolved (a ".." at the root
// stays at the root). The result starts with "/" and has no trailing separator except "/".
std::string NormalizeSftpPath(std::string_view CurrentDir, std::string_view Path);

// A folder that may serve as an allowed root: an absolute path without NUL bytes, with repeated
// and trailing separators removed; empty when Dir is empty, relative or holds a NUL byte.
std::string CleanRootFolder(std::string_view Dir);

struct TMappedPath {
  // False when the path may not be served at all (a NUL byte in it, or no usable home or
  // virtual folder); Rights are then all off, so every right a handler tests refuses.
  bool Valid = false;
  // The allowed real folder (absolute, no trailing separator unless it is "/").
  std::string Root;
  // The path beneath Root: no leading separator, no "." or ".." element; empty for Root itself.
  std::string Relative;
  // Root and Relative joined: the real path shown in log lines and given to scripts.
  std::string RealPath;
  // The name under "/" of the virtual folder that Root belongs to; empty for the home folder.
  std::string VirtualDir;
  core::TPermissions Rights;

  bool IsRoot() const noexcept { return Relative.empty(); }
};

// Whether a mapping names a virtual folder itself (which no request may make, delete or
// rename). It is the account's folders as the mapping found them, so the protection holds
// before the session has listed "/" and for folders added since.
inline bool NamesVirtualFolder(const TMappedPath& Mapped) noexcept {
  return Mapped.Valid && !Mapped.VirtualDir.empty() && Mapped.IsRoot();
}

// Maps a normalised SFTP path (NormalizeSftpPath) for the session's account: its first element
// names a virtual folder when the account has one of that name, otherwise the path lies in the
// home folder. The rights of that place are returned and also loaded into Session.Permissions.
// ThreadID marks the debug trace lines.
TMappedPath VirtualPathToReal(core::TCVDBObj& DBO, core::TSSHSession& Session, const std::string& SftpPath,
                              uint32_t ThreadID);

}  // namespace corvane::server
