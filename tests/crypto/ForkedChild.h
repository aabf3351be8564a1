// Runs a piece of work in a forked child process and hands its bytes back to the parent, to
// test what a forked child draws from the random generators.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/Bytes.h"

namespace corvane::crypto::test {

// The bytes Work returned in the child; empty when the child failed or gave no answer
// within five seconds (it is then killed).
inline platform::ByteArray InForkedChild(const std::function<platform::ByteArray()>& Work) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return {};
  const pid_t Child = fork();
  if (Child < 0) return {};
  if (Child == 0) {
    close(Pipe[0]);
    platform::ByteArray Out;
    try {
      Out = Work();
    } catch (...) {
      Out.clear();
    }
    const ssize_t Written = write(Pipe[1], Out.data(), Out.size());
    _exit(Written == static_cast<ssize_t>(Out.size()) ? 0 : 1);
  }
  close(Pipe[1]);
  platform::ByteArray Result;
  pollfd Reader{Pipe[0], POLLIN, 0};
  bool Ended = false;
  while (!Ended && poll(&Reader, 1, 5000) > 0) {
    uint8_t Buffer[256];
    const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
    if (Got > 0) Result.insert(Result.end(), Buffer, Buffer + Got);
    Ended = Got <= 0;
  }
  close(Pipe[0]);
  if (!Ended) kill(Child, SIGKILL);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (!Ended || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return {};
  return Result;
}

}  // namespace corvane::crypto::test
