// File-system access that never leaves a mapped path's allowed folder. Every path is resolved
// beneath the folder (openat2 with RESOLVE_BENEATH): ".." cannot climb above it and a symbolic
// link may lead anywhere inside it but never out; a link pointing out fails with EXDEV. On a
// kernel without openat2 every element is opened without following links instead.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/Descriptor.h"
#include "server/SFTPVirtualPath.h"

namespace corvane::server {

// Opens what Path names with the open(2) Flags (O_CLOEXEC is added); invalid with errno set on
// failure, EACCES for an invalid mapping.
platform::TDescriptor OpenBeneath(const TMappedPath& Path, int Flags, mode_t Mode = 0);

// The folder holding Path's last element, opened beneath the root, and that element's name,
// for the *at calls that act on a name (mkdirat, unlinkat, renameat2). The allowed folder
// itself has no such parent: false with errno EPERM.
struct TParentAndName {
  platform::TDescriptor Folder;
  std::string Name;
};
bool OpenParentBeneath(const TMappedPath& Path, TParentAndName& Result);

// The status of what Path names, links followed only beneath the root; false with errno set.
bool StatBeneath(const TMappedPath& Path, struct stat& Status);

}  // namespace corvane::server
