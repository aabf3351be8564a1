// TSFTPSSHSubsystemHandler, the worker of an SSH channel on which the client opened the "sftp"
// subsystem: it owns (or is given) the SFTP engine, feeds it the bytes the channel delivers and
// sends its replies back as channel data, on the channel's own thread.
#pragma once

#include <memory>

#include "sftp/SftpServer.h"
#include "ssh/SSHSubsystemHandler.h"

namespace corvane::sftp {

class TSFTPSSHSubsystemHandler : public ssh::TCustomSSHSubsystemHandler {
public:
  TSFTPSSHSubsystemHandler() = default;

  ssh::TSSHSubsystemHandlerType HandlerType() const override { return ssh::shtSynchronous; }

  // The engine; setting one does not take ownership (it must outlive the handler).
  TSFTPServer* Server() const noexcept { return FServer; }
  void SetServer(TSFTPServer* Value) noexcept { FServer = Value; }

protected:
  // Creates and opens the engine, wired to the channel.
  void InitializeHandler() override;
  // Feeds the engine while the channel lasts; ends the channel once the engine has closed
  // (an impossible packet: exit status 1) or the client has sent EOF and every request has been
  // answered (exit status 0).
  void WorkLoop() override;
  // Closes every open handle through the engine, frees an owned engine, lets go of the channel.
  void FinalizeHandler() override;

private:
  std::unique_ptr<TSFTPServer> FOwnedServer;
  TSFTPServer* FServer = nullptr;
};

}  // namespace corvane::sftp
