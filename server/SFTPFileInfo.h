// How the server describes a file or folder to an SFTP client: the file info (name, ls -l style
// long name for protocol versions 0 to 3, attributes) of a real entry, of a virtual folder and
// of the root of the client's tree.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "sftp/SftpAttributes.h"

namespace corvane::server {

// Two digits with a leading zero.
std::string ZeroPad2(int Number);
// Whether the local date Date (year, month 1-12, day) lies within the six months before Today
// (or after it): the long name then shows the time instead of the year.
bool IsWithinSixMonths(const std::tm& Date, const std::tm& Today);

// The long-name line of an entry: type and rights, size, last-write month, day and time or year,
// name. Now is the current time (the six-month rule compares with it).
std::string FileLongName(const std::string& Name, bool Directory, int64_t Size, std::time_t LastWrite, std::time_t Now);
// The long-name line of a virtual folder (read-only rights, size 0, the current time).
std::string VirtualDirLongName(const std::string& Name, std::time_t Now);

// The SFTP attribute bits of an entry: read-only when the owner may not write, hidden for a
// name that starts with ".".
uint32_t PosixAttribBits(const std::string& Name, mode_t Mode);

// Fills Info for an entry called Name with the status Status. Folders report size 0; every
// entry is readable by all, files writable by all, owned by "user" and "group".
void StatToFileInfo(const std::string& Name, const struct stat& Status, sftp::TSftpFileInfo& Info);
// Fills Info for a folder shown under a name of the client's tree that is no real entry: the
// root "/" (zero times) or a virtual folder in a listing (the current time, owner "nobody").
void RootFolderInfo(const std::string& Name, sftp::TSftpFileInfo& Info);
void VirtualFolderInfo(const std::string& Name, sftp::TSftpFileInfo& Info);

}  // namespace corvane::server
