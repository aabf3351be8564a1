// The service object's start and stop.
#include "server/MainService.h"

#include <exception>
#include <string>

#include "core/CoreLog.h"
#include "crypto/primitives/CPUFeatures.h"
#include "core/Helpers.h"
#include "core/LogDM.h"
#include "server/ServerDM.h"

namespace corvane::server {

TCorvane::TCorvane() = default;

TCorvane::~TCorvane() { ServiceStop(); }

void TCorvane::ServiceStart(std::optional<uint16_t> ListenPort) {
  ServiceStop();
  // Without the folder the live monitor is off and text logs go to the temporary fallback.
  if (!core::ForceDataFolder())
    core::CoreLog(0, 999, "The data folder " + core::GetDataFolder() + " could not be made");
  FLogDM = std::make_unique<core::TLogDM>();
  // A fast crypto path that fails its known answers says so in the service's log.
  crypto::cpu::SetSelfCheckReporter([](const char* Line) { core::CoreLog(0, 999, Line); });
  try {
    FServerDM = std::make_unique<TServerDM>();
    FServerDM->StartServer(ListenPort);
  } catch (const std::exception& E) {
    core::CoreLog(0, 0, 0, "Corvane could not start: " + std::string(E.what()), false);
    FServerDM.reset();
    FLogDM.reset();
    throw;
  }
}

void TCorvane::ServiceStop() {
  if (!FLogDM) return;
  try {
    if (FServerDM) FServerDM->StopServer();
  } catch (const std::exception& E) {
    core::CoreLog(0, 0, 0, E.what(), false);
  }
  // The server module is freed either way: its sessions have ended, so nothing uses it.
  FServerDM.reset();
  FLogDM.reset();
}

}  // namespace corvane::server
