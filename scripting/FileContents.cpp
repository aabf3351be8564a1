// Whole-file text reads and writes, appends under a lock, and hexadecimal dumps for scripts.
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/Charset.h"
#include "platform/Exceptions.h"
#include "platform/script/Value.h"
#include "scripting/FileHandle.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

[[noreturn]] void FileError(const char* What, const std::string& Name) {
  throw platform::EBaseError(platform::FormatText("Cannot %s file \"%s\"", What, Name.c_str()));
}

}  // namespace

// A name that is empty or cannot be looked up gives an empty text, whereas a file that is there
// but cannot be opened or read raises.
std::string FileToString(const std::string& Filename) {
  struct stat Info;
  if (Filename.empty() || ::stat(Filename.c_str(), &Info) != 0) return {};
  TFileHandle File(Filename, O_RDONLY);
  // Opening a folder for reading succeeds on Linux, so folders are turned away by their mode.
  if (!File.IsOpen() || S_ISDIR(Info.st_mode)) FileError("open", Filename);
  std::string Bytes;
  char Chunk[65536];
  for (;;) {
    const ssize_t Got = ::read(File.Get(), Chunk, sizeof(Chunk));
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) FileError("read", Filename);
    if (Got == 0) break;
    // Checks the length the text would have after this chunk, before the memory for it is taken.
    script::CheckStringLength(Bytes.size() + static_cast<size_t>(Got));
    Bytes.append(Chunk, static_cast<size_t>(Got));
  }
  // Through UTF-16 and back: every malformed sequence comes out as U+FFFD.
  return platform::UTF16ToUTF8(platform::UTF8ToUTF16(Bytes));
}

// O_TRUNC drops the old contents at the open, before any of Str is written.
void StringToFile(const std::string& Str, const std::string& Filename) {
  TFileHandle File(Filename, O_WRONLY | O_CREAT | O_TRUNC);
  if (!File.IsOpen()) FileError("create", Filename);
  if (!File.WriteAll(Str)) FileError("write", Filename);
}

// Appends as far as it can and reports no failure to the script. O_APPEND puts each write at the
// current end, and the lock keeps other callers of this function from writing between the parts of
// a text that takes several writes. Closing the descriptor releases the lock.
void AppendStringToFile(const std::string& Str, const std::string& Filename) {
  TFileHandle File(Filename, O_WRONLY | O_CREAT | O_APPEND);
  if (!File.IsOpen() || ::flock(File.Get(), LOCK_EX) != 0) return;
  (void)File.WriteAll(Str);
}

// Gives two upper-case digits per byte, or an empty text when the range or the file is unusable. A
// Count past the end is cut: with 10 bytes, Offset 8 and Count 5, two bytes are read and four
// digits returned.
std::string FileReadAsHex(const std::string& FileName, int64_t Offset, int32_t Count) {
  if (Count <= 0 || Offset < 0) return {};
  TFileHandle File(FileName, O_RDONLY);
  struct stat Info;
  // Refusing an Offset at or past the end keeps the size calculated below above zero.
  if (!File.IsOpen() || ::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode) || Offset >= Info.st_size) return {};
  // Two digits per byte must stay within the longest string a script may hold.
  const int64_t Wanted =
      std::min({int64_t{Count}, Info.st_size - Offset, static_cast<int64_t>(script::MaxStringLengthOfRun() / 2)});
  std::string Bytes(static_cast<size_t>(Wanted), '\0');
  size_t Have = 0;
  while (Have < Bytes.size()) {
    const ssize_t Got =
        ::pread(File.Get(), Bytes.data() + Have, Bytes.size() - Have, static_cast<off_t>(Offset) + static_cast<off_t>(Have));
    if (Got < 0 && errno == EINTR) continue;
    // The file may have become shorter since fstat; only the Have bytes that were really read are
    // converted.
    if (Got <= 0) break;
    Have += static_cast<size_t>(Got);
  }
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Hex;
  Hex.reserve(Have * 2);
  for (size_t I = 0; I < Have; ++I) {
    // Without the unsigned type a byte from 0x80 up could turn negative and index outside Digits.
    // 0xAF gives 10 and 15, hence "AF".
    const auto Byte = static_cast<unsigned char>(Bytes[I]);
    Hex.push_back(Digits[Byte >> 4]);
    Hex.push_back(Digits[Byte & 0x0F]);
  }
  return Hex;
}

}  // namespace corvane::scripting
