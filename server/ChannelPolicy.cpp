// Channel and forwarding policy of a session: flags, allow-lists, scripts, refusal lines.
#include "server/ChannelPolicy.h"

#include <algorithm>
#include <mutex>

#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "core/SSHSession.h"
#include "platform/Text.h"

namespace corvane::server {

TAccountRights ReadAccountRights(core::TCVDBObj& DBO, const std::string& UserID) {
  TAccountRights Rights;
  Rights.AllowShell = DBO.GetAllowShell(UserID);
  Rights.AllowSFTP = DBO.GetAllowSFTP(UserID);
  Rights.AllowFwd = DBO.GetAllowFwd(UserID);
  // A false from the getter is kept as a flag, because a list left empty by a failed read would
  // look like "not narrowed" and let every address pass.
  Rights.AllowedFwdUnreadable = !DBO.GetAllowedFwd(UserID, Rights.AllowedFwd);
  return Rights;
}

bool ForwardTargetAllowed(const std::vector<std::string>& AllowList, const std::string& Address) {
  if (AllowList.empty()) return true;
  return std::any_of(AllowList.begin(), AllowList.end(),
                     [&](const std::string& Entry) { return core::IPMatchesEntry(Address, Entry); });
}

TChannelPolicy::TChannelPolicy(core::TSSHSession& Session, TAccountRights Rights, std::string LogUsername,
                               TScriptRunner RunScripts, TLogLine Log)
    : FSession(Session),
      FRights(std::move(Rights)),
      FLogUsername(std::move(LogUsername)),
      FRunScripts(std::move(RunScripts)),
      FLog(std::move(Log)) {}

bool TChannelPolicy::Decide(bool Verdict, core::TEventHandlerType Event) {
  // Scripts of other channels may run at the same time on this session record.
  const std::lock_guard Turn(FSession.ScriptLock());
  // The session record holds one AllowNextOperation for its channels, so the lock stays held from
  // this write through the scripts to the read below; otherwise another channel could overwrite
  // the verdict in between. With no runner set, Verdict comes back unchanged.
  FSession.SetAllowNextOperation(Verdict);
  if (FRunScripts) FRunScripts(Event);
  return FSession.AllowNextOperation();
}

// The constant false lets a caller log and refuse in one return statement. Reason follows the user
// name directly, so it has to begin with a space.
bool TChannelPolicy::Refuse(uint32_t Code, const std::string& Reason) {
  if (FLog) FLog(Code, FLogUsername + Reason);
  return false;
}

// This is only the starting verdict for Decide, so a script can still turn a false from here into
// true.
bool TChannelPolicy::ForwardingVerdict(const std::string& Address) const {
  if (!FRights.AllowFwd) return false;
  if (FRights.AllowedFwdUnreadable) return false;
  return ForwardTargetAllowed(FRights.AllowedFwd, Address);
}

bool TChannelPolicy::AllowShell() {
  if (Decide(FRights.AllowShell, core::htBeforeOpenShell)) return true;
  return Refuse(350, " not allowed to open SSH shell");
}

bool TChannelPolicy::AllowCommand() {
  if (Decide(FRights.AllowShell, core::htBeforeOpenCmd)) return true;
  return Refuse(351, " not allowed to exec command through SSH");
}

bool TChannelPolicy::AllowSubsystem(const std::string& Name) {
  // Decide stands first so that the scripts run for every subsystem name; the name test follows,
  // where they cannot override it.
  if (Decide(FRights.AllowSFTP, core::htBeforeOpenSFTP) && platform::SameTextASCII(Name, "sftp")) return true;
  return Refuse(355, " not allowed to open SFTP subsystem");
}

bool TChannelPolicy::AllowClientForwarding(const std::string& Host, uint32_t Port) {
  if (Decide(ForwardingVerdict(Host), core::htBeforeOpenClientFwd)) return true;
  return Refuse(351, " not allowed to open forwarding tunnels (to " + Host + ":" + std::to_string(Port) + ")");
}

bool TChannelPolicy::AllowServerForwarding(const std::string& Address, uint32_t Port) {
  if (!Decide(ForwardingVerdict(Address), core::htBeforeOpenServerFwd))
    return Refuse(354, " is not allowed to open a server forwarding channel (on " + Address + ":" +
                           std::to_string(Port) + ")");
  // Tested after Decide, so a script's yes cannot open a low port: 80 is refused, 1024 and 0 pass.
  if (Port != 0 && Port < FirstUnprivilegedPort)
    return Refuse(354, " is not allowed to open a server forwarding channel (port " + std::to_string(Port) +
                           " is privileged)");
  return true;
}

}  // namespace corvane::server
