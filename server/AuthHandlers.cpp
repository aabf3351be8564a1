// User authentication against the configuration database, with the event scripts of each
// method, the all-methods accounts, the tarpit and the bound on failed attempts.
#include "server/AuthHandlers.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "core/CoreLog.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/LogDM.h"
#include "platform/Exceptions.h"
#include "server/SessionTrace.h"
#include "ssh/SSHServer.h"

namespace corvane::server {

// Names a single method for the log; a combination of method bits comes out as "unknown".
const char* AuthTypeName(int32_t Type) {
  switch (Type) {
    case 1: return "Rhosts";
    case ssh::SSH_AUTH_TYPE_PUBLICKEY: return "PublicKey";
    case ssh::SSH_AUTH_TYPE_PASSWORD: return "Password";
    case ssh::SSH_AUTH_TYPE_HOSTBASED: return "Hostbased";
    case ssh::SSH_AUTH_TYPE_KEYBOARD: return "Keyboard-interactive";
    default: return "unknown";
  }
}

// The callbacks capture this, so the handlers must stay at their address for as long as the engine
// can call them. Arguments that the handlers do not need are dropped here.
void TAuthHandlers::Attach(ssh::TSSHServer& Engine) {
  Engine.OnAuthAttempt = [this](ssh::TSSHServer&, const std::string& Username, int32_t Method, bool& Accept) {
    AuthAttempt(Username, Method, Accept);
  };
  Engine.OnAuthFailed = [this](ssh::TSSHServer&, int32_t Method) { AuthFailed(Method); };
  Engine.OnAuthPassword = [this](ssh::TSSHServer&, const std::string& Username, const std::string& Password, bool& Accept,
                                 bool&) { AuthPassword(Username, Password, Accept); };
  Engine.OnAuthPublicKey = [this](ssh::TSSHServer&, const std::string& Username, ssh::TSSHKey& Key,
                                  ssh::TSSHPublicKeyProof Proof, bool& Accept) { AuthPublicKey(Username, Key, Proof, Accept); };
  Engine.OnAuthKeyboard = [this](ssh::TSSHServer&, const std::string& Username, const ssh::TSSHStringList&, std::string& Name,
                                 std::string& Instruction, ssh::TSSHStringList& Requests, std::vector<bool>& Echoes) {
    AuthKeyboard(Username, Name, Instruction, Requests, Echoes);
  };
  Engine.OnAuthKeyboardResponse = [this](ssh::TSSHServer&, const ssh::TSSHStringList&, const ssh::TSSHStringList& Responses,
                                         std::string&, std::string&, ssh::TSSHStringList&, std::vector<bool>&,
                                         bool& Accept) { AuthKeyboardResponse(Responses, Accept); };
  Engine.OnFurtherAuthNeeded = [this](ssh::TSSHServer& Sender, const std::string&, int32_t PassedMethods,
                                      bool& Needed) { AuthFurtherNeeded(Sender, PassedMethods, Needed); };
}

void TAuthHandlers::Log(uint32_t Depth, uint32_t Code, const std::string& Text) const {
  core::CoreLog(Depth, FContext.ThreadID, Code, Text, true);
}

// Opens an attempt, before any credential is checked: it waits out the delay, finds the account
// for the name and makes it the session's admitted account. Verdict later measures the credential
// against that account.
void TAuthHandlers::AuthAttempt(const std::string& Username, int32_t Method, bool& Accept) {
  TSessionTrace Trace(FContext.ThreadID, "AuthAttempt");
  FUnknownName = false;
  FContext.LogUsername = Username;
  Log(0, 120, Username + " requests " + AuthTypeName(Method) + " authentication");
  if (FContext.SetState) FContext.SetState(core::ssAuthenticating);
  if (FContext.AHDelay > 0) {
    Log(0, 110, platform::FormatText("enforcing anti-hammering delay [%.2f secs]", FContext.AHDelay));
    // Blocks the calling thread; a delay of 0.25 becomes 250 milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::lround(FContext.AHDelay * 1000)));
  }
  std::string UserID;
  Accept = FContext.DBO.CanAuth(Username, Method, UserID);
  if (UserID.empty()) {
    // No account answers for the name: the attempt fails and counts like a wrong credential.
    // A password is still checked as for an account, so the answer comes as late.
    if (Method == ssh::SSH_AUTH_TYPE_PUBLICKEY) {
      if (BeginCheck()) RecordFailure("PKI");
      return;
    }
    // PasswordVerdict reads this flag: it still has the password checked, then ignores the result
    // and records a failure.
    FUnknownName = true;
    Accept = true;
    return;
  }
  FContext.Session.SetUserID(UserID);
  if (Username != FAuthAllUsername) {
    // Methods passed, and an OS logon, count only for the user name they were passed for.
    FAuthAllTypes = 0;
    FOSLogin.clear();
    FAuthAllUsername = Username;
    FContext.DBO.CacheUserAuthTypes(UserID, fAuthTypes, fAuthAll);
  }
  if (Accept && !AddressAllowed(UserID)) {
    Accept = false;
    Log(0, 321, Username + " is not allowed to authenticate from [" + FContext.ClientIP + "]");
  }
}

// An account that cannot be loaded is refused, while an empty list of addresses admits every
// client.
bool TAuthHandlers::AddressAllowed(const std::string& UserID) {
  core::TCorvaneUser Account;
  if (!FContext.DBO.LoadUserFromDB(UserID, Account)) return false;
  const std::vector<std::string> Allowed = core::SplitEntryList(Account.AllowedIPs());
  return Allowed.empty() || core::IPInList(FContext.ClientIP, Allowed);
}

// Counts the failed attempts of this connection, separately from the failures recorded for the
// address. With MaxFailures at 3, the first two return early and the third drops the connection.
void TAuthHandlers::AuthFailed(int32_t Method) {
  TSessionTrace Trace(FContext.ThreadID, "AuthFailed");
  // Ends a check that an earlier step may have left open, before any early return.
  FCheck.Release();
  // The "none" request every client starts with is no attempt.
  if (Method == ssh::SSH_AUTH_TYPE_NONE || FDisconnecting) return;
  if (++FFailures < FContext.MaxFailures) return;
  Log(0, 320, FContext.LogUsername + " failed authentication " + std::to_string(FFailures) + " times: connection dropped");
  // Shared with DropAddress, so that only one of the two asks for the disconnection.
  FDisconnecting = true;
  if (FContext.Disconnect) FContext.Disconnect(SSH_DISCONNECT_NO_MORE_AUTH_METHODS_AVAILABLE, "Too many authentication failures");
}

// While no account has been admitted, any checked one will do.
bool TAuthHandlers::IsAdmittedAccount(const std::string& CheckedID) const {
  const std::string& Admitted = FContext.Session.UserID();
  return Admitted.empty() || Admitted == CheckedID;
}

// Turns the result of a check into the final answer. The event scripts can change it in either
// direction, because the flag is read back after they ran; then InitUserSession must succeed too.
// Both outcomes end the open check: RecordFailure on refusal, Release on success.
bool TAuthHandlers::Verdict(const std::string& CheckedID, bool Verified, core::TEventHandlerType Event, int32_t Method,
                            const char* Via) {
  core::TSSHSession& Session = FContext.Session;
  bool Accept = false;
  {
    // Held from setting the flag until the final answer is stored, so that no other thread's
    // scripts change the record in between.
    std::lock_guard Lock(Session.ScriptLock());
    // A credential of another account than the one admitted for this attempt proves nothing.
    Session.SetUserAuthenticated(Verified && IsAdmittedAccount(CheckedID));
    if (FContext.RunScripts) FContext.RunScripts(CheckedID, Event, "");
    // Read after the scripts, so an account they put into the session is the one that gets logged
    // on. If both IDs are empty, the attempt is refused.
    const std::string Account = Session.UserID().empty() ? CheckedID : Session.UserID();
    Accept = !Account.empty() && Session.UserAuthenticated();
    if (Accept) {
      Session.SetUserID(Account);
      Accept = FContext.DBO.InitUserSession(Session);
    }
    // Leaves the record in line with the answer, also when InitUserSession refused after the
    // scripts had agreed.
    Session.SetUserAuthenticated(Accept);
  }
  if (!Accept) {
    RecordFailure(Via);
    return false;
  }
  FCheck.Release();
  // Kept only for accounts that need all their methods; AuthFurtherNeeded compares these bits.
  if (fAuthAll) FAuthAllTypes |= Method;
  Log(0, 125, FContext.LogUsername + " has successfully authenticated via " + Via);
  if (core::TLogDM* Logging = core::LogDM()) Logging->RTM().SuccessAuth(FContext.ThreadID, FContext.LogUsername);
  return true;
}

// Asks the ledger whether this address may have a credential checked now. After true, FCheck is
// open, and the caller must end it through RecordFailure, Verdict or Release. False means that no
// credential may be looked at.
bool TAuthHandlers::BeginCheck() {
  TTarpitLedger::TAdmission Admission =
      FContext.Tarpit.Admit(FContext.ClientIP, FContext.DBO, FContext.ErrThreshold);
  switch (Admission.Verdict) {
    case TTarpitLedger::TVerdict::Admitted:
      FCheck = std::move(Admission.Check);
      return true;
    case TTarpitLedger::TVerdict::Tarpitted:
      DropAddress(" is tarpitted");
      return false;
    case TTarpitLedger::TVerdict::Unreadable:
      DropAddress(": its recorded failures could not be read");
      return false;
    case TTarpitLedger::TVerdict::Crowded:
      // Unlike the two cases above, this refuses the attempt but keeps the connection.
      Log(0, 303, "IP [" + FContext.ClientIP +
                      "] has other logins under way that may reach the failure threshold: attempt refused");
      return false;
  }
  // A verdict without a case above refuses the attempt.
  return false;
}

// Ends an open check as failed. The order matters: the failure goes to the database first, then
// the tarpit state is read, so that the state includes this failure, and only then does the ledger
// learn the outcome.
void TAuthHandlers::RecordFailure(const char* Via) {
  const bool Recorded = FContext.DBO.PreTarpitAdd(FContext.ClientIP, core::TarpitTemporary, FContext.ErrThreshold);
  const bool Tarpitted = Recorded && FContext.DBO.IsTarpitted(FContext.ClientIP);
  // Kept out before the check ends, so that no check waiting for it slips through.
  if (!Recorded) FContext.Tarpit.Block(FContext.ClientIP, FContext.TarpitDelay);
  FCheck.Failed(Tarpitted);
  Log(0, 320, FContext.LogUsername + " has failed authenticating via " + Via);
  if (!Recorded) return DropAddress(": a failed authentication could not be recorded");
  // The failure that tarpits the address ends the connection that made it, too.
  if (Tarpitted) DropAddress(" is tarpitted");
}

void TAuthHandlers::DropAddress(const std::string& Why) {
  // The first reason wins; later calls neither log nor disconnect again.
  if (FDisconnecting) return;
  Log(0, 303, "IP [" + FContext.ClientIP + "]" + Why + ": connection dropped");
  FDisconnecting = true;
  if (FContext.Disconnect) FContext.Disconnect(SSH_DISCONNECT_NO_MORE_AUTH_METHODS_AVAILABLE, "Too many authentication failures");
}

void TAuthHandlers::AuthPassword(const std::string& Username, const std::string& Password, bool& Accept) {
  TSessionTrace Trace(FContext.ThreadID, "AuthPassword");
  FContext.LogUsername = Username;
  Log(0, 121, Username + " tries Password authentication");
  // Stored before the check, because the scripts that Verdict runs work with the session's record.
  FContext.Session.SetReqUsername(Username);
  FContext.Session.SetReqPassword(Password);
  Accept = PasswordVerdict(Username, Password, core::htOnAuthPassword, ssh::SSH_AUTH_TYPE_PASSWORD, "Password");
}

// Shared by password and keyboard-interactive logons, which differ in event, method bit and log
// text.
bool TAuthHandlers::PasswordVerdict(const std::string& Username, const std::string& Password,
                                    core::TEventHandlerType Event, int32_t Method, const char* Via) {
  if (!BeginCheck()) return false;
  bool Verified = false;
  std::string OSLogin;
  const std::string CheckedID = FContext.DBO.UserAuthPwd(Username, Password, Verified, OSLogin);
  // Tested only after the password check, so that an unknown name costs the same lookup. No script
  // runs for it.
  if (FUnknownName) {
    RecordFailure(Via);
    return false;
  }
  if (!Verdict(CheckedID, Verified, Event, Method, Via)) return false;
  // Taken over only after the whole verdict, so a refused attempt leaves no new OS logon behind.
  FOSLogin = std::move(OSLogin);
  return true;
}

// Called for a key in one of three states. A rejected proof fails without a key lookup, a query is
// answered without scripts, and any other proof goes through Verdict.
void TAuthHandlers::AuthPublicKey(const std::string& Username, ssh::TSSHKey& Key, ssh::TSSHPublicKeyProof Proof,
                                  bool& Accept) {
  TSessionTrace Trace(FContext.ThreadID, "AuthPublicKey");
  FContext.LogUsername = Username;
  Log(0, 123, Username + " tries PublicKey authentication");
  FContext.Session.SetReqUsername(Username);
  Accept = false;
  if (!BeginCheck()) return;
  if (Proof == ssh::pkpRejected) return RecordFailure("PKI");
  bool Matches = false;
  std::string KeyName;
  const std::string CheckedID = FContext.DBO.UserAuthPKI(Username, Key, KeyName, Matches);
  if (Proof == ssh::pkpQuery) {
    // The client only asks whether to sign with this key: nothing is decided, logged as passed
    // or shown to scripts until it has.
    Accept = Matches && IsAdmittedAccount(CheckedID);
    // A query for a key that does not match counts as a failure of the address, so a client that
    // offers three wrong keys records up to three.
    if (!Accept) return RecordFailure("PKI");
    // The check ends without a result, and the signed request that follows opens its own.
    FCheck.Release();
    return;
  }
  if (Matches) Log(0, 125, Username + " has a matching PublicKey [" + KeyName + "]");
  Accept = Verdict(CheckedID, Matches, core::htOnAuthPKI, ssh::SSH_AUTH_TYPE_PUBLICKEY, "PKI");
}

// Asks for name and password in a single round. AuthKeyboardResponse relies on the number and
// order of these two prompts.
void TAuthHandlers::AuthKeyboard(const std::string& Username, std::string& Name, std::string& Instruction,
                                 std::vector<std::string>& Requests, std::vector<bool>& Echoes) {
  TSessionTrace Trace(FContext.ThreadID, "AuthKeyboard");
  Log(0, 126, Username + " tries Keyboard-interactive authentication");
  FContext.Session.SetReqUsername(Username);
  Name.clear();
  Instruction = "Please enter your username and password";
  Requests = {"Username: ", "Password: "};
  // One entry for each prompt: the name is shown while typing, the password is not.
  Echoes = {true, false};
}

void TAuthHandlers::AuthKeyboardResponse(const std::vector<std::string>& Responses, bool& Accept) {
  TSessionTrace Trace(FContext.ThreadID, "AuthKeyboardResponse");
  Accept = false;
  // Guards the two index accesses below. A wrong number of answers still counts as a failed
  // credential.
  if (Responses.size() != 2) {
    if (BeginCheck()) RecordFailure("Keyboard");
    return;
  }
  FContext.LogUsername = Responses[0];
  FContext.Session.SetReqUsername(Responses[0]);
  FContext.Session.SetReqPassword(Responses[1]);
  // The typed name may differ from the one in the request. Verdict then refuses to count the
  // password as proof, unless both lead to the same account.
  Accept = PasswordVerdict(Responses[0], Responses[1], core::htOnAuthInteractive, ssh::SSH_AUTH_TYPE_KEYBOARD,
                           "Keyboard");
  if (Accept) FContext.Session.SetReqUsername(Responses[0]);
}

// Decides after a passed method whether the client must pass another. Accounts that do not need
// all methods are finished at once.
void TAuthHandlers::AuthFurtherNeeded(ssh::TSSHServer& Engine, int32_t PassedMethods, bool& Needed) {
  TSessionTrace Trace(FContext.ThreadID, "AuthFurtherNeeded");
  Needed = false;
  if (!fAuthAll) return;
  // Counts only what both the engine and this class hold as passed; FAuthAllTypes starts again at
  // zero when the user name changes.
  const int32_t Passed = PassedMethods & FAuthAllTypes;
  // True while a required bit is missing. With required bits 6 and passed bits 2, the masked value
  // 2 differs from 6 and more is needed; once both bits have passed it is 6 and the logon is
  // complete.
  Needed = (Passed & fAuthTypes) != fAuthTypes;
  // Methods already passed are not offered again on this connection.
  Engine.SetAuthenticationTypes(Engine.AuthenticationTypes() & ~Passed);
}

}  // namespace corvane::server
