// The file system that a confined shell or command sees: a private mount namespace in which the
// account's home folder is "/", its virtual folders appear at "/<name>" (read-only where the
// account may not write), and the system's programs, libraries and settings (/usr, /etc, /dev
// and the usr-merge links beside them) are visible read-only, nothing set-user-ID; /tmp is a
// private, empty file system. Nothing else of the machine can be reached. The mount points that
// the home folder lacks (usr, etc, dev, tmp, a folder per virtual folder, and the links bin,
// lib, lib64, sbin where the system has them) are made in it, once; the system's entries win
// over entries of the same name in the home folder.
#pragma once

#include <string>
#include <vector>

namespace corvane::ssh {

struct TShellView {
  struct TFolder {
    std::string Name;  // one path element
    std::string Path;  // the folder it shows
    bool Writable = false;
  };
  std::string Root;
  bool RootWritable = false;
  std::vector<TFolder> Folders;
};

// What the process's child does to enter a view, prepared before the fork (paths resolved,
// mount points made) so that the child, between fork and exec, makes system calls only.
class TShellViewPlan {
public:
  // Raises ESSHError with the reason when the view cannot be made (a home folder that does not
  // exist, an entry of it in the way of a system folder).
  explicit TShellViewPlan(const TShellView& View);

  // In the child, before it drops root: enters a new mount namespace, mounts the view and makes
  // it the root. False, with the step that failed in Failure, when any step fails; the child
  // must then end without running anything.
  bool Enter(const char*& Failure) const noexcept;

private:
  struct TMount {
    std::string Source;  // empty: a fresh tmpfs
    std::string Name;
    bool ReadOnly;
  };
  std::string FRoot;
  bool FRootReadOnly;
  std::vector<TMount> FMounts;
};

// Whether this process can confine commands: it runs as root and the kernel gives it mount
// namespaces (probed once, in a child).
bool ConfinementAvailable();

}  // namespace corvane::ssh
