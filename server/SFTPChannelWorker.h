// One SFTP channel of a session: the channel's worker thread running the SFTP engine, with the
// session's SFTP handlers answering the engine's events. The handlers live as long as the
// thread, so the engine's last close events (raised when the channel ends) still reach them.
#pragma once

#include <memory>
#include <string_view>

#include "server/SFTPSessionHandlers.h"
#include "sftp/SftpTypes.h"
#include "ssh/SSHServerEvents.h"

namespace corvane::ssh {
class TSSHSubsystemThread;
}

namespace corvane::server {

// The versions whose digit (0 to 6) occurs anywhere in the settings' version list.
sftp::TSftpVersions SftpVersionsOf(std::string_view VersionList);

class TSftpChannelWorker {
public:
  // Starts serving Channel. UseUTF8: names are UTF-8 also for protocol version 3.
  TSftpChannelWorker(const ssh::TSSHChannel& Channel, const TSftpSessionContext& Context, sftp::TSftpVersions Versions,
                     bool UseUTF8);
  // Ends the worker (it stops at its next check) and waits for it; never call it inside an
  // engine or channel event.
  ~TSftpChannelWorker();
  TSftpChannelWorker(const TSftpChannelWorker&) = delete;
  TSftpChannelWorker& operator=(const TSftpChannelWorker&) = delete;

  // The worker has ended (the channel closed or the engine stopped).
  bool Finished() const noexcept;
  // Asks the worker to end at its next check.
  void Terminate() noexcept;

private:
  TSftpSessionContext FContext;
  TSftpSessionHandlers FHandlers;
  // Last: the thread ends before the handlers go.
  std::unique_ptr<ssh::TSSHSubsystemThread> FThread;
};

}  // namespace corvane::server
