// Stands in for the server program in the service-control tests: it holds the data folder's
// pid file as the server does and ends on SIGTERM or SIGINT. $CORVANE_STANDIN_LOG, when set,
// receives a line "start <pid>" and "stop <pid>". $CORVANE_STANDIN_MODE "fail" ends at once
// without the pid file; "stubborn" holds it and ignores SIGTERM. Whatever happens, it ends by
// itself after a minute, so a failing test leaves nothing behind for long.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "core/ServiceFuncs.h"

namespace {

void Note(const char* What) {
  if (const char* Log = std::getenv("CORVANE_STANDIN_LOG")) {
    std::ofstream(Log, std::ios::app) << What << ' ' << ::getpid() << std::endl;
  }
}

}  // namespace

int main() {
  const char* Mode = std::getenv("CORVANE_STANDIN_MODE");
  const std::string Behaviour = Mode != nullptr ? Mode : "";
  if (Behaviour == "fail") return 1;

  sigset_t Stop;
  sigemptyset(&Stop);
  sigaddset(&Stop, SIGINT);
  sigaddset(&Stop, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &Stop, nullptr);
  if (Behaviour == "stubborn") sigdelset(&Stop, SIGTERM);

  corvane::core::TServicePidFile PidFile;
  Note("start");
  const timespec Lifetime{60, 0};
  ::sigtimedwait(&Stop, nullptr, &Lifetime);
  Note("stop");
  return 0;
}
