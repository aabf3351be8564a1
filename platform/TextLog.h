// Daily text log files written in buffered blocks. Each line is the local time as
// "yyyy-mm-dd hh:nn:ss.zzz; ", the line's text and CR LF, in UTF-8 without a byte-order mark,
// in the file "<prefix>.yyyy_mm_dd.log" of the line's own day. Lines wait in memory until more
// than the buffer limit is held, or until Flush; each write opens its file for appending and
// closes it again.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

namespace corvane::platform {

class TTextLog {
public:
  // Folder ends with "/".
  TTextLog(std::string FileNamePrefix, std::string Folder, size_t BufferLimit);
  // Writes out what is buffered.
  ~TTextLog();
  TTextLog(const TTextLog&) = delete;
  TTextLog& operator=(const TTextLog&) = delete;

  // Writes out what is buffered, then sends the next lines to Folder (ending with "/").
  void SetFolder(std::string Folder);
  // Buffers one line made of Head and Text, stamped with When.
  void Write(TDateTime When, std::string_view Head, std::string_view Text);
  // Writes out every buffered line. Lines that cannot be written are lost.
  void Flush();

private:
  struct TFileBuffer {
    int32_t Day;  // yyyymmdd
    std::string Lines;
  };

  void FlushLocked();
  // The folder to write into: the one set, made when missing (its last level only), else
  // "LOG" in the temporary folder until a folder is set again; empty when neither can be used.
  std::string ReadyFolder();

  std::mutex FLock;
  const std::string FFileNamePrefix;
  const size_t FBufferLimit;
  std::string FFolder;
  bool FUseFallback = false;
  std::string FFallbackFolder;
  std::vector<TFileBuffer> FBuffers;
  size_t FBuffered = 0;
};

}  // namespace corvane::platform
