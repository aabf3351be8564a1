// Starting and ending one SFTP channel's worker.
#include "server/SFTPChannelWorker.h"

#include "core/CoreLog.h"
#include "sftp/SftpHandler.h"
#include "ssh/SSHSubsystemHandler.h"

namespace corvane::server {

// Tests for the digit characters themselves, so separators play no part: "3,4,6" includes 3, 4 and
// 6, while "10" would include both 1 and 0.
sftp::TSftpVersions SftpVersionsOf(std::string_view VersionList) {
  sftp::TSftpVersions Versions;
  for (char Digit = '0'; Digit <= '6'; ++Digit) {
    if (VersionList.find(Digit) != std::string_view::npos) Versions.Include(static_cast<sftp::TSftpVersion>(Digit - '0'));
  }
  return Versions;
}

// Everything the worker will use is set before Start: the error callback, the versions and the
// attached handlers. Starting earlier would let the engine raise events with no handler in place.
// FHandlers is given the member FContext and not the parameter.
TSftpChannelWorker::TSftpChannelWorker(const ssh::TSSHChannel& Channel, const TSftpSessionContext& Context,
                                       sftp::TSftpVersions Versions, bool UseUTF8)
    : FContext(Context), FHandlers(FContext) {
  FThread = std::make_unique<ssh::TSSHSubsystemThread>(
      ssh::TCustomSSHSubsystemHandler::ClassOf<sftp::TSFTPSSHSubsystemHandler>(), Channel, true);
  // Captures copies of the ID and the name, so the callback does not depend on this object.
  FThread->OnError = [ThreadID = FContext.ThreadID, User = FContext.LogUsername](ssh::TSSHSubsystemThread&,
                                                                                const std::string& Message) {
    core::CoreLog(0, ThreadID, 999, "SFTP channel of " + User + " ended by an error: " + Message, true);
  };
  // The engine was opened with the handler; it raises nothing before the client's INIT.
  sftp::TSFTPServer& Engine = *static_cast<sftp::TSFTPSSHSubsystemHandler&>(*FThread->Handler()).Server();
  Engine.SetUseUTF8OnSFTP3(UseUTF8);
  Engine.SetVersions(Versions);
  FHandlers.Attach(Engine);
  FThread->Start();
}

TSftpChannelWorker::~TSftpChannelWorker() { FThread.reset(); }

bool TSftpChannelWorker::Finished() const noexcept { return FThread->Finished(); }

void TSftpChannelWorker::Terminate() noexcept { FThread->Terminate(); }

}  // namespace corvane::server
