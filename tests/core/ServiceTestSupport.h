// Service-control test helpers: a folder on PATH where the server program is the stand-in
// (tests/core/standin), the stand-in's start and stop log, and clean-up of whatever still
// holds the pid file when a test ends.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ServiceFuncs.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core {

class TServiceStandIn {
public:
  // PATH gets a folder whose CorvaneSvc is the stand-in; the stand-in logs to Log().
  TServiceStandIn(const ssh::test::TTempDir& Temp, TEnvironment& Env, const std::string& StandInProgram)
      : FBin(Temp.File("bin")), FLog(Temp.File("standin.log")) {
    std::filesystem::create_directories(FBin);
    std::filesystem::create_symlink(StandInProgram, FBin + "/" + std::string(ServiceProgramName));
    const char* Path = std::getenv("PATH");
    Env.Set("PATH", (FBin + ":" + (Path != nullptr ? Path : "/usr/bin:/bin")).c_str());
    Env.Set("CORVANE_STANDIN_LOG", FLog.c_str());
    Env.Set("CORVANE_STANDIN_MODE", nullptr);
  }
  TServiceStandIn(const TServiceStandIn&) = delete;
  TServiceStandIn& operator=(const TServiceStandIn&) = delete;
  // Whatever still runs is killed: a failing test leaves no process behind.
  ~TServiceStandIn() {
    if (const pid_t Owner = ServicePidFileOwner(ServicePidFile()); Owner > 0) ::kill(Owner, SIGKILL);
  }

  const std::string& Bin() const noexcept { return FBin; }

  // The stand-in's lines, "start <pid>" and "stop <pid>", in order.
  std::vector<std::string> Log() const {
    std::vector<std::string> Lines;
    std::ifstream In(FLog);
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    return Lines;
  }

private:
  std::string FBin;
  std::string FLog;
};

inline std::string StartLine(pid_t Pid) { return "start " + std::to_string(Pid); }
inline std::string StopLine(pid_t Pid) { return "stop " + std::to_string(Pid); }

// systemd would take the service over from the pid file on this machine.
inline bool SystemdManagesService() {
  return ::access("/run/systemd/system", F_OK) == 0 &&
         ssh::test::RunTool("systemctl show --property=LoadState --value " +
                            ServiceUnitName(CorvaneServiceName))
                 .value_or("")
                 .starts_with("loaded");
}

}  // namespace corvane::core
