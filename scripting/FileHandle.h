// A file descriptor of the file functions, closed when it goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace corvane::scripting {

class TFileHandle {
public:
  // Mode applies to a file that Flags create (less the process's umask).
  TFileHandle(const std::string& Name, int Flags, mode_t Mode = 0666)
      : FHandle(::open(Name.c_str(), Flags | O_CLOEXEC, Mode)) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() { Close(); }

  bool IsOpen() const noexcept { return FHandle >= 0; }
  int Get() const noexcept { return FHandle; }
  // False when closing reported an error (data not written).
  bool Close() noexcept {
    const bool Closed = FHandle < 0 || ::close(FHandle) == 0;
    FHandle = -1;
    return Closed;
  }

  // Every byte of Data, riding out short writes; false on an error.
  bool WriteAll(std::string_view Data) const {
    while (!Data.empty()) {
      const ssize_t Done = ::write(FHandle, Data.data(), Data.size());
      if (Done < 0 && errno == EINTR) continue;
      if (Done <= 0) return false;
      Data.remove_prefix(static_cast<size_t>(Done));
    }
    return true;
  }

private:
  int FHandle;
};

}  // namespace corvane::scripting
