// What the SFTP handlers keep for one open file and for one directory listing: the Data that
// the engine holds in the handle's slot.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Descriptor.h"
#include "server/SFTPSessionHandlers.h"
#include "server/SFTPVirtualPath.h"

namespace corvane::server {

struct TSftpSessionHandlers::TOpenFile {
  // What was done with the file: flag 1 written, flag 2 read.
  static constexpr uint32_t Written = 1;
  static constexpr uint32_t Read = 2;

  platform::TDescriptor Handle;
  std::string RealPath;
  uint32_t IsDoing = 0;
  // The system's error of the first write that failed: the upload is incomplete, whatever
  // later writes do.
  int WriteError = 0;
  // The rights of the file's place when it was opened, for the requests made by handle.
  bool CanGetFile = false;
  bool CanModFile = false;
};

struct TSftpSessionHandlers::TListing {
  struct TDirCloser {
    void operator()(DIR* Dir) const noexcept { ::closedir(Dir); }
  };
  struct TVirtualEntry {
    std::string Name;
    bool Visible = false;
  };

  std::unique_ptr<DIR, TDirCloser> Dir;
  TMappedPath Folder;
  // A listing of the home folder's root: no ".." entry, and the virtual folders after the real
  // entries.
  bool IsHome = false;
  std::vector<TVirtualEntry> VirtualFolders;
  size_t VFIdx = 0;
};

}  // namespace corvane::server
