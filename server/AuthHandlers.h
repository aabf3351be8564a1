// The session's answers to the SSH engine's user-authentication events: which account serves a
// user name and may use a method, the password, public-key and keyboard-interactive checks
// against the configuration database, the event scripts of each method, accounts that demand
// every configured method, failure records for the tarpit, and the end of a connection that
// fails too often or whose address the tarpit takes. All of it runs on the session thread,
// inside the engine's processing of received bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/EventTable.h"
#include "core/SSHSession.h"
#include "server/TarpitLedger.h"
#include "ssh/SSHServerEvents.h"

namespace corvane::server {

// DISCONNECT reason of a connection that failed authentication too often.
inline constexpr int32_t SSH_DISCONNECT_NO_MORE_AUTH_METHODS_AVAILABLE = 14;

// What the handlers use of their session.
struct TAuthContext {
  TAuthContext(core::TCVDBObj& ADBO, core::TSSHSession& ASession, std::string& ALogUsername, TTarpitLedger& ATarpit)
      : DBO(ADBO), Session(ASession), LogUsername(ALogUsername), Tarpit(ATarpit) {}

  core::TCVDBObj& DBO;
  core::TSSHSession& Session;
  // The user name that the session's log lines begin with; set here.
  std::string& LogUsername;
  // The server's attempts under way and addresses kept out, shared by every session.
  TTarpitLedger& Tarpit;
  uint32_t ThreadID = 0;
  std::string ClientIP;
  // Seconds every attempt waits before the account is looked at (anti-hammering).
  double AHDelay = 0;
  // Failures of one address within the tarpit span that tarpit it.
  int32_t ErrThreshold = 0;
  // Minutes an address stays out when one of its failures could not be recorded (as long as a
  // tarpit entry lasts).
  int32_t TarpitDelay = 0;
  // Failed attempts after which the connection ends.
  int32_t MaxFailures = 6;
  // Moves the session's state (to ssAuthenticating). Unset: nothing.
  std::function<void(core::TSSHServerState)> SetState;
  // Runs the scripts of an event for an account (then the global ones); they may change
  // Session.UserAuthenticated and Session.UserID. Unset: no scripts.
  std::function<void(const std::string& UserID, core::TEventHandlerType Event, const std::string& Param)> RunScripts;
  // Ends the connection once the engine has finished the current message: DISCONNECT with the
  // reason code and text.
  std::function<void(int32_t ReasonCode, const std::string& Text)> Disconnect;
};

class TAuthHandlers {
public:
  explicit TAuthHandlers(TAuthContext& Context) : FContext(Context) {}
  TAuthHandlers(const TAuthHandlers&) = delete;
  TAuthHandlers& operator=(const TAuthHandlers&) = delete;

  // Answers the engine's authentication events; Engine must not outlive this object.
  void Attach(ssh::TSSHServer& Engine);

  void AuthAttempt(const std::string& Username, int32_t Method, bool& Accept);
  void AuthFailed(int32_t Method);
  void AuthPassword(const std::string& Username, const std::string& Password, bool& Accept);
  // A query learns whether the key is one of the admitted account's; only a verified signature
  // goes on to the verdict (scripts, success), and a rejected one is a failure.
  void AuthPublicKey(const std::string& Username, ssh::TSSHKey& Key, ssh::TSSHPublicKeyProof Proof, bool& Accept);
  void AuthKeyboard(const std::string& Username, std::string& Name, std::string& Instruction,
                    std::vector<std::string>& Requests, std::vector<bool>& Echoes);
  void AuthKeyboardResponse(const std::vector<std::string>& Responses, bool& Accept);
  // Engine: the engine whose offered methods lose the ones already passed; PassedMethods: the
  // methods it has verified for this user name. A method counts when the engine verified it and
  // the verdict here accepted it for the account.
  void AuthFurtherNeeded(ssh::TSSHServer& Engine, int32_t PassedMethods, bool& Needed);

  int32_t Failures() const noexcept { return FFailures; }
  // The OS account whose password the system checked for the user now authenticated (its
  // shells then run as that account); empty when no OS logon vouched for the user.
  const std::string& OSLogin() const noexcept { return FOSLogin; }

private:
  // A password check (both password methods) against the database and the OS, then the verdict.
  bool PasswordVerdict(const std::string& Username, const std::string& Password, core::TEventHandlerType Event,
                       int32_t Method, const char* Via);
  // Whether CheckedID, the account a credential check examined last, is the account admitted for
  // this attempt (any account when none was admitted).
  bool IsAdmittedAccount(const std::string& CheckedID) const;
  // The verdict that the three methods share, after their credential check named CheckedID
  // (the account whose row it examined last) and Verified.
  bool Verdict(const std::string& CheckedID, bool Verified, core::TEventHandlerType Event, int32_t Method,
               const char* Via);
  // Whether a credential may be checked now (the tarpit ledger admits the check); a refusal is
  // logged, and ends the connection when the address is kept out.
  bool BeginCheck();
  // One failure record for the address, which ends the check; ends the connection when the
  // tarpit took the address or the failure could not be recorded.
  void RecordFailure(const char* Via);
  // Ends the connection (once) with a 303 line giving Why.
  void DropAddress(const std::string& Why);
  // Whether the account's own address allow-list admits the client (an empty list admits all).
  bool AddressAllowed(const std::string& UserID);
  void Log(uint32_t Depth, uint32_t Code, const std::string& Text) const;

  TAuthContext& FContext;
  int32_t fAuthTypes = 0;
  bool fAuthAll = false;
  int32_t FAuthAllTypes = 0;
  std::string FAuthAllUsername;
  int32_t FFailures = 0;
  std::string FOSLogin;
  bool FDisconnecting = false;
  // The credential check under way, admitted by the tarpit ledger.
  TTarpitLedger::TCheck FCheck;
  // No account answers for the attempt's user name: its check runs as for any name, and fails.
  bool FUnknownName = false;
};

// The display name of a method code in log lines.
const char* AuthTypeName(int32_t Type);

}  // namespace corvane::server
