// Daily text log files. Each line is the local time as "yyyy-mm-dd hh:nn:ss.zzz; ", the line's
// text and CR LF, in UTF-8 without a byte-order mark, in the file "<prefix>.yyyy_mm_dd.log" of
// the line's own day. Every line reaches its file as it is written, in one append, so a process
// that is killed loses at most the line it was writing (an audit trail must not end short);
// each write opens its file for appending and closes it again, so a rotated file is let go.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace corvane::platform {

class TTextLog {
public:
  // Folder ends with "/".
  TTextLog(std::string FileNamePrefix, std::string Folder);
  TTextLog(const TTextLog&) = delete;
  TTextLog& operator=(const TTextLog&) = delete;

  // Sends the next lines to Folder (ending with "/").
  void SetFolder(std::string Folder);
  // Appends one line made of Head and Text, stamped with When. A line that cannot be written is
  // lost.
  void Write(TDateTime When, std::string_view Head, std::string_view Text);

private:
  // The folder to write into: the one set, made when missing (its last level only), else
  // "LOG" in the temporary folder until a folder is set again; empty when neither can be used.
  std::string ReadyFolder();

  std::mutex FLock;
  const std::string FFileNamePrefix;
  std::string FFolder;
  bool FUseFallback = false;
  std::string FFallbackFolder;
  // Reused for every line, so a steady stream of lines allocates nothing.
  std::string FLine;
  std::string FPath;
};

}  // namespace corvane::platform
