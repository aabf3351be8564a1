// Runs the event scripts of one session: the account's scripts of an event and then the
// global ones, each file in a fresh host, logging every run and every failure. A script
// refuses the pending operation by setting Session.AllowNextOperation to false; callers set
// the flag, run the scripts and read it back while holding the session's script lock, since
// the session thread and its channel threads share the record.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "core/CVDBObject.h"
#include "core/EventTable.h"
#include "core/SSHSession.h"
#include "platform/script/Script.h"

namespace corvane::scripting {

class TScriptHost {
public:
  // Session: the record that scripts see; Database: the session's configuration database
  // object, from which the handler rows are read. Both outlive the host.
  TScriptHost(core::TSSHSession& Session, core::TCVDBObj& Database) : FSession(Session), FDatabase(Database) {}
  TScriptHost(const TScriptHost&) = delete;
  TScriptHost& operator=(const TScriptHost&) = delete;

  // False while the session is ending or has failed: nothing runs then. Unset: always true.
  std::function<bool()> SessionUsable;

  // The scripts of account AUserID (none when empty) for Event, then those of the global
  // account, each in ascending precedence. Every script runs; a failure stops none.
  void RunScripts(const std::string& AUserID, core::TEventHandlerType Event, const std::string& ObjectName);
  // True when the script compiled and ran to its end.
  bool RunScript(const std::string& Path, const std::string& ObjectName);

  // Stops the script that runs now and every later one (any thread), for the session's end.
  void Terminate() noexcept;

private:
  bool MayRun() const;
  void RunAll(const std::string& AUserID, core::TEventHandlerType Event, const std::string& ObjectName);

  core::TSSHSession& FSession;
  core::TCVDBObj& FDatabase;
  std::atomic<bool> FTerminated{false};
  std::mutex FRunningLock;  // guards FRunning
  script::TScript* FRunning = nullptr;
};

}  // namespace corvane::scripting
