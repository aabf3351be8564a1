// Starting and stopping the server's service from the tools (console, command line, restore
// utility). The service is reached through systemd when systemd runs and the service's unit is
// installed; otherwise through the server's pid file in the data folder, whose lock the
// running server holds: stopping signals the lock's holder, starting runs the server program
// found on PATH, detached. Both wait until the service has reached the state or a wall-clock
// limit has passed; a service already in the wanted state is not an error.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace corvane::core {

// The service the tools address, and the program and pid file it maps to without systemd.
inline constexpr std::string_view CorvaneServiceName = "Corvane";
inline constexpr std::string_view ServiceProgramName = "CorvaneSvc";
inline constexpr std::string_view ServicePidFileName = "CorvaneSvc.pid";

inline constexpr std::chrono::milliseconds ServicePollInterval{250};
inline constexpr std::chrono::milliseconds ServiceWaitLimit{30000};

// The data folder's pid file of the service.
std::string ServicePidFile();
// The systemd unit of a service: its name in lower case and ".service".
std::string ServiceUnitName(std::string_view ServiceName);

// Starts the service and waits until it runs; true when it runs (also when it already ran).
// False for another machine than the local one (MachineName not empty), a service that
// neither systemd nor the pid file knows, a refused start, or a service not running within
// Limit.
bool ServiceStart(std::string_view MachineName, std::string_view ServiceName,
                  std::chrono::milliseconds Limit = ServiceWaitLimit);
// Stops the service and waits until it has ended; true when it is stopped (also when it was
// not running).
bool ServiceStop(std::string_view MachineName, std::string_view ServiceName,
                 std::chrono::milliseconds Limit = ServiceWaitLimit);

// The two ways of reaching the service, which ServiceStart and ServiceStop choose between.
// systemctl is looked up on PATH.
bool SystemdServiceStart(const std::string& Unit, std::chrono::milliseconds Limit);
bool SystemdServiceStop(const std::string& Unit, std::chrono::milliseconds Limit);
bool PidFileServiceStart(const std::string& PidFile, std::string_view Program, std::chrono::milliseconds Limit);
bool PidFileServiceStop(const std::string& PidFile, std::chrono::milliseconds Limit);

// The process that holds the lock of PidFile (the running server); 0 when none does. A
// process never sees its own lock here.
pid_t ServicePidFileOwner(const std::string& PidFile);

// The running server's claim on its pid file, for as long as the object lives: the file is
// created (mode 0600, never through a symbolic link), locked, and holds the process id and a
// line end; it is removed when the object goes. Raises EBaseError when another process holds
// it or it cannot be made.
class TServicePidFile {
public:
  explicit TServicePidFile(std::string PidFile = ServicePidFile());
  ~TServicePidFile();
  TServicePidFile(const TServicePidFile&) = delete;
  TServicePidFile& operator=(const TServicePidFile&) = delete;

private:
  std::string FPath;
  int FHandle = -1;
};

}  // namespace corvane::core
