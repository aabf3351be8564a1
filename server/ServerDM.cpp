// The server module's start and stop.
#include "server/ServerDM.h"

#include <string>

#include "core/CVDBObject.h"
#include "core/CoreLog.h"
#include "core/Helpers.h"
#include "core/HotBackup.h"
#include "core/LogDM.h"
#include "platform/Exceptions.h"
#include "server/SFTPServerDM.h"
#include "ssh/SSHKeys.h"

namespace corvane::server {

namespace {

const std::string BannerLine(67, '#');

void Banner(const std::string& Text) { core::CoreLog(0, 0, Text); }

}  // namespace

TServerDM::TServerDM() = default;

TServerDM::~TServerDM() { StopServer(); }

void TServerDM::CheckHostKey() {
  const std::string KeyText = DBO->GetHostKey();
  ssh::TSSHKey Key;
  const int32_t Result =
      KeyText.empty() ? -1 : Key.LoadPrivateKey(KeyText.data(), static_cast<int32_t>(KeyText.size()), "");
  if (Result != 0) {
    const std::string Reason = KeyText.empty() ? "no host key is stored"
                                               : "the stored host key does not load [" + std::to_string(Result) + "]";
    throw platform::EBaseError("Host key check failed: " + Reason);
  }
}

void TServerDM::StartServer(std::optional<uint16_t> ListenPort) {
  try {
    DBO = std::make_unique<core::TCVDBObj>();
    DBO->CheckConf();
    // The host key also proves that the check left a readable database behind.
    CheckHostKey();
    if (core::TLogDM* Logging = core::LogDM()) Logging->RTM().StartRTM();

    Banner(BannerLine);
    Banner("# Corvane is starting...");
    Banner("# Server version: " + core::GetFileVersion());
    Banner("# Configuration database OK");
    try {
      // Every installation's backups get a password of its own, made at its first start.
      core::BackupArchivePassword();
    } catch (const std::exception& E) {
      Banner(std::string("# Backups cannot be made: ") + E.what());
    }
    FSFTPSrvDM = std::make_unique<TSFTPSrvDM>();
    FSFTPSrvDM->Start(ListenPort);
  } catch (...) {
    // A server that did not start has nothing to stop.
    FSFTPSrvDM.reset();
    DBO.reset();
    throw;
  }
  Banner("# Corvane started");
  Banner(BannerLine);
}

void TServerDM::StopServer() {
  if (!DBO) return;
  Banner(BannerLine);
  Banner("# Corvane is stopping...");
  if (FSFTPSrvDM) {
    FSFTPSrvDM->Stop();
    FSFTPSrvDM.reset();
  }
  Banner("# SSH/SFTP engine stopped");
  DBO.reset();
  Banner("# Corvane stopped");
  Banner(BannerLine);
}

}  // namespace corvane::server
