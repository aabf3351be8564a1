// CorvaneSvc: the Corvane server. It runs in the foreground as a daemon until SIGTERM or SIGINT,
// holding the data folder's pid file (through which the tools stop and start it when systemd
// does not manage it) and telling systemd when it is ready and when it stops.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/CoreLog.h"
#include "core/Helpers.h"
#include "core/LogDM.h"
#include "core/ServiceFuncs.h"
#include "server/ConnectionLimits.h"
#include "server/MainService.h"
#include "server/SFTPServerDM.h"
#include "server/ServerDM.h"
#include "server/ServiceNotify.h"

namespace {

constexpr char Usage[] =
    "Usage: CorvaneSvc [--port N]\n"
    "Runs the Corvane SSH2/SFTP server in the foreground until SIGTERM or SIGINT.\n"
    "  --port N   listen on port N for this run instead of the stored port\n"
    "The data folder is $CORVANE_DATA_DIR when set, else /var/lib/corvane (root) or\n"
    "$XDG_DATA_HOME/corvane; the configuration database is made there on the first start.\n";

struct TArguments {
  std::optional<uint16_t> Port;
  bool Help = false;
};

// False (with a message) for anything but the documented options.
bool ParseArguments(int argc, char** argv, TArguments& Arguments) {
  for (int I = 1; I < argc; ++I) {
    const std::string_view Argument = argv[I];
    if (Argument == "--help" || Argument == "-h") {
      Arguments.Help = true;
    } else if (Argument == "--port" && I + 1 < argc) {
      const std::string_view Value = argv[++I];
      unsigned Port = 0;
      const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Port);
      if (Error != std::errc() || End != Value.data() + Value.size() || Port == 0 || Port > 65535) {
        std::fprintf(stderr, "CorvaneSvc: --port wants a number from 1 to 65535, not \"%s\"\n", argv[I]);
        return false;
      }
      Arguments.Port = static_cast<uint16_t>(Port);
    } else {
      std::fprintf(stderr, "CorvaneSvc: unknown argument \"%s\"\n%s", argv[I], Usage);
      return false;
    }
  }
  return true;
}

// A stop that has not finished by then waits for a thread stuck in a system call (a read that
// never returns, say): the service then ends without it, well before systemd's own limit.
constexpr std::chrono::seconds StopLimit{20};

void StopWithinLimit(corvane::server::TCorvane& Service, std::unique_ptr<corvane::core::TServicePidFile>& PidFile) {
  std::mutex Access;
  std::condition_variable Changed;
  bool Stopped = false;
  std::thread Watchdog([&] {
    std::unique_lock Lock(Access);
    if (Changed.wait_for(Lock, StopLimit, [&] { return Stopped; })) return;
    corvane::core::CoreLog(0, 999,
                           "The stop did not finish within " + std::to_string(StopLimit.count()) +
                               " s (a worker is stuck in a system call): the service ends without waiting for it");
    if (corvane::core::TLogDM* Logging = corvane::core::LogDM()) Logging->FlushLogs();
    std::fprintf(stderr, "CorvaneSvc: the stop did not finish in time; ending without waiting\n");
    PidFile.reset();
    ::_exit(0);
  });
  Service.ServiceStop();
  {
    const std::lock_guard Lock(Access);
    Stopped = true;
  }
  Changed.notify_one();
  Watchdog.join();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  TArguments Arguments;
  if (!ParseArguments(argc, argv, Arguments)) return 2;
  if (Arguments.Help) {
    std::fputs(Usage, stdout);
    return 0;
  }

  // The stop signals are taken by sigwait below: every thread started from here on has them
  // blocked, so none of them is interrupted by one.
  sigset_t StopSignals;
  sigemptyset(&StopSignals);
  sigaddset(&StopSignals, SIGTERM);
  sigaddset(&StopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &StopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Every connection takes a descriptor: the whole allowance, not the default soft limit.
  server::RaiseDescriptorLimit();

  std::unique_ptr<core::TServicePidFile> PidFile;
  try {
    if (!core::ForceDataFolder()) throw std::runtime_error("the data folder " + core::GetDataFolder() + " cannot be made");
    PidFile = std::make_unique<core::TServicePidFile>();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "CorvaneSvc: %s\n", E.what());
    return 1;
  }

  server::TCorvane Service;
  try {
    Service.ServiceStart(Arguments.Port);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "CorvaneSvc: the server did not start: %s\n", E.what());
    server::NotifyServiceManager("STATUS=start failed");
    return 1;
  }
  const int32_t Port = Service.ServerDM()->SFTPSrvDM()->BoundPort();
  std::fprintf(stderr, "CorvaneSvc: listening on port %d, data folder %s (stop with Ctrl+C or SIGTERM)\n", Port,
               core::GetDataFolder().c_str());
  server::NotifyServiceManager("READY=1\nMAINPID=" + std::to_string(::getpid()));

  int Signal = 0;
  while (sigwait(&StopSignals, &Signal) != 0) {
  }
  server::NotifyServiceManager("STOPPING=1");
  std::fprintf(stderr, "CorvaneSvc: stopping (%s)\n", Signal == SIGINT ? "SIGINT" : "SIGTERM");
  StopWithinLimit(Service, PidFile);
  return 0;
}
