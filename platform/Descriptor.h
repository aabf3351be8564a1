// A POSIX file descriptor that is closed when its owner goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace corvane::platform {

class TDescriptor {
public:
  TDescriptor() = default;
  explicit TDescriptor(int Handle) : FHandle(Handle) {}
  TDescriptor(TDescriptor&& Other) noexcept : FHandle(std::exchange(Other.FHandle, -1)) {}
  TDescriptor& operator=(TDescriptor&& Other) noexcept {
    if (this != &Other) {
      Close();
      FHandle = std::exchange(Other.FHandle, -1);
    }
    return *this;
  }
  ~TDescriptor() { Close(); }
  int Get() const noexcept { return FHandle; }
  bool Valid() const noexcept { return FHandle >= 0; }
  // Gives the descriptor up to a new owner (fdopendir, say) without closing it.
  int Release() noexcept { return std::exchange(FHandle, -1); }
  void Close() noexcept {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
  }

private:
  int FHandle = -1;
};

}  // namespace corvane::platform
