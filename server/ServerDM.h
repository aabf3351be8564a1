// TServerDM, the server module: it opens and checks the configuration database, makes sure the
// host key loads, starts the live monitor, writes the start and stop banners, and creates,
// starts, stops and frees the listener module.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane::core {
class TCVDBObj;
}

namespace corvane::server {

class TSFTPSrvDM;

class TServerDM {
public:
  TServerDM();
  ~TServerDM();
  TServerDM(const TServerDM&) = delete;
  TServerDM& operator=(const TServerDM&) = delete;

  // Raises (the service logs why) when the database cannot be checked, the host key does not
  // load, or the listening socket cannot be bound; nothing is left running then. ListenPort,
  // when given, replaces the stored port for this run.
  void StartServer(std::optional<uint16_t> ListenPort = std::nullopt);
  // Stops the listener module (every session has ended when it returns) and frees the
  // database object. Does nothing more when already stopped.
  void StopServer();

  // The listener module while the server runs; null otherwise.
  TSFTPSrvDM* SFTPSrvDM() const noexcept { return FSFTPSrvDM.get(); }

private:
  // Raises when the stored host key is missing or does not load.
  void CheckHostKey();

  std::unique_ptr<core::TCVDBObj> DBO;
  std::unique_ptr<TSFTPSrvDM> FSFTPSrvDM;
};

}  // namespace corvane::server
