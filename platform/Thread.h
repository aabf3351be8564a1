// A joinable thread with a stack of a chosen size (std::thread takes the system's default,
// 8 MiB of address space per thread). Only the pages a thread touches become memory; the size
// bounds how deep it may go. Like std::jthread it joins when it goes.
#pragma once

#include <cstddef>
#include <functional>

#include <pthread.h>

namespace corvane::platform {

class TThread {
public:
  TThread() = default;
  // Joins a thread still running.
  ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Work on a new thread with StackSize bytes of stack; raises std::system_error when
  // the system cannot make the thread. Only once per object.
  void Start(std::function<void()> Work, size_t StackSize);
  bool Joinable() const noexcept { return FStarted; }
  void Join();

private:
  static void* Run(void* Self);

  std::function<void()> FWork;
  pthread_t FHandle{};
  bool FStarted = false;
};

}  // namespace corvane::platform
