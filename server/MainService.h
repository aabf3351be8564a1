// TCorvane, the service object of CorvaneSvc: its start creates the logging module and the
// server module and starts the server; its stop reverses this. Exactly one logging, server and
// listener module exist from a start to the following stop, and the logging module goes last,
// after every session has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane::core {
class TLogDM;
}

namespace corvane::server {

class TServerDM;

// The service's name and display name.
inline constexpr char ServiceName[] = "Corvane";
inline constexpr char ServiceDisplayName[] = "Corvane SSH2/SFTP/WebDAV Server";

class TCorvane {
public:
  TCorvane();
  // Stops when running.
  ~TCorvane();
  TCorvane(const TCorvane&) = delete;
  TCorvane& operator=(const TCorvane&) = delete;

  // Makes the data folder when missing, creates the logging module and starts the server.
  // A failure is logged, everything started is freed again, and the exception passes on.
  void ServiceStart(std::optional<uint16_t> ListenPort = std::nullopt);
  // Stops the server (every session ends), then frees the logging module. A failure while
  // stopping is logged; the logging module goes either way.
  void ServiceStop();

  bool Running() const noexcept { return FLogDM != nullptr; }
  // The server module while running; null otherwise.
  TServerDM* ServerDM() const noexcept { return FServerDM.get(); }

private:
  std::unique_ptr<core::TLogDM> FLogDM;
  std::unique_ptr<TServerDM> FServerDM;
};

}  // namespace corvane::server
