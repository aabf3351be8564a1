// A memory file system of a few pages mounted on a test's folder: a disk that fills up, so a
// test meets the system's own "No space left on device". Mounting takes root (CI runs as root);
// a test skips itself when Mounted() is false.
#pragma once

#include <sys/mount.h>

#include <cstddef>
#include <string>

namespace corvane::test {

class TSmallFileSystem {
public:
  TSmallFileSystem(std::string Folder, size_t Bytes) : FFolder(std::move(Folder)) {
    const std::string Options = "size=" + std::to_string(Bytes) + ",mode=0700";
    FMounted = ::mount("tmpfs", FFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, Options.c_str()) == 0;
  }
  ~TSmallFileSystem() {
    if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
  }
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  bool Mounted() const noexcept { return FMounted; }

private:
  std::string FFolder;
  bool FMounted = false;
};

}  // namespace corvane::test
