// All-or-nothing file replacement by renames within each target's folder.
#include "tools/restore/FileReplacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Descriptor.h"
#include "tools/restore/Restore.h"

namespace corvane::restore {

namespace {

bool Exists(const std::string& Path) {
  struct stat Info;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(Path.c_str(), &Info) == 0;
}

// A new private file beside Target holding Source's bytes; its path.
std::string CopyBeside(const std::string& Target, const std::string& Source, mode_t Mode) {
  const std::filesystem::path Path(Target);
  // In Target's own folder, since rename cannot move a file across file systems. For /d/a.ini the
  // pattern is /d/.a.ini.cvrestore-XXXXXX, and mkstemp writes the final name over the X's.
  std::string Name = (Path.parent_path() / ("." + Path.filename().string() + ".cvrestore-XXXXXX")).string();
  const platform::TDescriptor Out(::mkstemp(Name.data()));
  if (!Out.Valid()) throw ERestoreError("Cannot create a file beside " + Target);
  const platform::TDescriptor In(::open(Source.c_str(), O_RDONLY | O_CLOEXEC));
  bool Copied = In.Valid();
  char Buffer[65536];
  for (ssize_t Got; Copied && (Got = ::read(In.Get(), Buffer, sizeof(Buffer))) != 0;) {
    Copied = Got > 0;
    // write may take fewer bytes than asked: with 65536 read and 40000 written, the next round
    // sends the remaining 25536 from Buffer + 40000.
    for (ssize_t Done = 0; Copied && Done < Got;) {
      const ssize_t Written = ::write(Out.Get(), Buffer + Done, static_cast<size_t>(Got - Done));
      Copied = Written > 0;
      Done += Written;
    }
  }
  // Flushed to disk before any rename, so that Target's name is not given to a file whose bytes
  // are still unwritten.
  if (!Copied || ::fchmod(Out.Get(), Mode) != 0 || ::fsync(Out.Get()) != 0) {
    ::unlink(Name.c_str());
    throw ERestoreError("Cannot write a file beside " + Target);
  }
  return Name;
}

}  // namespace

TFileReplacement::~TFileReplacement() {
  if (FCommitted) return;
  // After an Undo the new files are back under their Source names, so this removes them as well.
  for (const TChange& Change : FChanges) ::unlink(Change.Source.c_str());
}

void TFileReplacement::Replace(const std::string& Target, const std::string& Source, mode_t Mode) {
  FChanges.push_back({Target, CopyBeside(Target, Source, Mode)});
}

void TFileReplacement::Commit(const std::function<void()>& Last) {
  for (TChange& Change : FChanges) {
    if (Exists(Change.Target)) {
      // A file already under the side name stops the commit, as rename would silently overwrite
      // it.
      if (Exists(SideName(Change.Target)) || ::rename(Change.Target.c_str(), SideName(Change.Target).c_str()) != 0) {
        Undo();
        throw ERestoreError("Cannot replace " + Change.Target);
      }
      // Set before the new file is moved, so that Undo brings the old one back if that move fails.
      Change.Stashed = true;
    }
    if (::rename(Change.Source.c_str(), Change.Target.c_str()) != 0) {
      Undo();
      throw ERestoreError("Cannot replace " + Change.Target);
    }
    Change.Placed = true;
  }
  if (Last) {
    try {
      // Runs while the old files still exist under their side names; once they are removed below,
      // Undo could not restore them.
      Last();
    } catch (...) {
      Undo();
      throw;
    }
  }
  FCommitted = true;
  for (const TChange& Change : FChanges) {
    if (Change.Stashed) ::unlink(SideName(Change.Target).c_str());
  }
}

void TFileReplacement::Undo() noexcept {
  // Goes back from the last change to the first. Within a change the new file must leave Target
  // before the old one returns, or the old one would overwrite it. Changes that were never reached
  // have both flags false and are passed over.
  for (auto Change = FChanges.rbegin(); Change != FChanges.rend(); ++Change) {
    if (Change->Placed) ::rename(Change->Target.c_str(), Change->Source.c_str());
    if (Change->Stashed) ::rename(SideName(Change->Target).c_str(), Change->Target.c_str());
    Change->Placed = Change->Stashed = false;
  }
}

}  // namespace corvane::restore
