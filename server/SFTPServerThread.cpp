// The session thread: set-up, the loop that feeds socket bytes to the engine, and the end.
#include "server/SFTPServerThread.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "core/CoreLog.h"
#include "core/Helpers.h"
#include "core/LogDM.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "scripting/ScriptHost.h"
#include "server/SessionTrace.h"
#include "server/ShellAccount.h"
#include "ssh/SSHKeyStorage.h"
#include "ssh/SSHKeys.h"
#include "ssh/SSHServer.h"
#include "ssh/SSHShellProcess.h"
#include "ssh/SSHSubsystemHandler.h"

namespace corvane::server {

namespace {

// Sends wait this long per try before they look at the session's time limits again.
constexpr int SendWaitMs = 50;

// Whether the decimal text of Index is one whole entry of the comma list (so "01" is not 1).
bool ListHoldsIndex(const std::vector<std::string>& Entries, int32_t Index) {
  // The index is turned into text rather than the entries into numbers, so a malformed or empty
  // entry simply matches nothing and cannot raise.
  const std::string Text = std::to_string(Index);
  for (const std::string& Entry : Entries) {
    if (Entry == Text) return true;
  }
  return false;
}

}  // namespace

// Members are initialised in the order the class declares them, so FSocket must stand before
// FClientIP, which reads the address through it, and Session and DBO before FScripts, which is
// built on both. The Startup ticket is kept until the client has authenticated or the session is
// destroyed, and holds a place among the pending connections that long.
TSSHServerSessionThread::TSSHServerSessionThread(std::unique_ptr<platform::TSocket> ASocket, TTarpitLedger& Tarpit,
                                                 TConnectionLimits Limits, std::unique_ptr<TStartupGate::TTicket> Startup)
    : FSocket(std::move(ASocket)),
      FClientIP(FSocket->RemoteAddress()),
      FTarpit(Tarpit),
      // Connected only while in use: an idle, unauthenticated connection holds no database.
      DBO(std::make_unique<core::TCVDBObj>(core::TCVDBObj::TOnDemand{})),
      Session(std::make_unique<core::TSSHSession>()),
      FScripts(std::make_unique<scripting::TScriptHost>(*Session, *DBO)),
      FHostKeys(std::make_unique<ssh::TSSHMemoryKeyStorage>()),
      FSSHServer(std::make_unique<ssh::TSSHServer>()),
      FLimits(Limits),
      FStartup(std::move(Startup)) {
  // Scripts can ask through this whether the session is still worth working for; it turns false on
  // a stop request or an engine error.
  FScripts->SessionUsable = [this] { return !FTerminated && !FError; };
}

// The join comes before any member is destroyed, because Execute uses them all until its last
// line. The stop request comes first, or the join would wait for the client to leave.
TSSHServerSessionThread::~TSSHServerSessionThread() {
  Terminate();
  FThread.Join();
}

void TSSHServerSessionThread::Terminate() noexcept {
  // The flag is set before the socket is shut down: the loop that wakes from its wait must already
  // see it, otherwise it would treat the wake-up as input.
  FTerminated = true;
  FScripts->Terminate();
  // Wakes the loop's wait without a descriptor of its own per connection.
  FSocket->Shutdown();
}

// A failure to create the thread reaches the admission step, which takes the session off its list
// again.
void TSSHServerSessionThread::Start() { FThread.Start([this] { Execute(); }, SessionThreadStackSize); }

void TSSHServerSessionThread::ShutdownSocket() noexcept { FSocket->Shutdown(); }

// FThreadID is set by the first line of Execute, so lines logged through here belong on or after
// the start of the session thread.
void TSSHServerSessionThread::Log(uint32_t Depth, uint32_t Code, const std::string& Text) const {
  core::CoreLog(Depth, FThreadID, Code, Text, true);
}

// Runs the whole life of the session on its own thread. An exception from set-up or the loop is
// logged and ends only this session; the steps after the try block run in every such case, so
// refused, failed and finished sessions are all cleaned up the same way.
void TSSHServerSessionThread::Execute() {
  FThreadID = core::CurrentThreadID();
  // The monitor row is keyed by the thread ID; the module removes it under the same ID when
  // OnConnClosed reports the end.
  if (core::TLogDM* Logging = core::LogDM()) Logging->RTM().NewSession(FThreadID, FClientIP);
  try {
    const bool Admitted = SetupServer();
    // Until the client authenticates the connection holds no database of its own.
    DBO->ReleaseConnection();
    if (Admitted) Loop();
  } catch (const std::exception& E) {
    Log(0, 999, "Session ended by an error: " + std::string(E.what()));
  }
  EndSession();
  if (OnConnClosed) OnConnClosed(*this);
  // Must stay the last statement. Once it is set, the listening thread may destroy this object,
  // and the destructor's join then returns quickly because nothing is left to do here.
  FFinished = true;
}

bool TSSHServerSessionThread::LoadHostKey() {
  const std::string KeyText = DBO->GetHostKey();
  ssh::TSSHKey Key;
  // An empty key text counts as result -1 without asking the key class, so a missing key takes the
  // same path as one that does not load: a log line and a dropped connection.
  const int32_t Result =
      KeyText.empty() ? -1 : Key.LoadPrivateKey(KeyText.data(), static_cast<int32_t>(KeyText.size()), "");
  if (Result != 0) {
    Log(0, 999, "The host key could not be loaded [" + std::to_string(Result) + "]: connection dropped");
    return false;
  }
  FHostKeys->Add(&Key);
  return true;
}

// Decides whether the connection is served at all, in order: tarpit, connection script, host key.
// Each refusal closes the socket and returns false, which makes Execute skip the loop. The engine
// is configured only after all three have passed.
bool TSSHServerSessionThread::SetupServer() {
  TSessionTrace Trace(FThreadID, "SetupServer");
  DBO->GetSrvGlobals(FSettings);

  // Needs the span and delay just read by GetSrvGlobals, and runs before the database is asked
  // about this address.
  DBO->PreTarpitGC(FSettings.ATarpitSpan, FSettings.ATarpitDelay);
  // The ledger shared by all sessions of the module is asked first; the database query runs only
  // when the ledger does not block the address.
  if (FTarpit.Blocked(FClientIP) || DBO->IsTarpitted(FClientIP)) {
    Log(0, 303, "IP [" + FClientIP + "] is tarpitted: connection dropped");
    FSocket->Close(true);
    return false;
  }

  // Set before the connection script runs, so that the script finds the client's address in the
  // session.
  Session->SetClientIP(FClientIP);
  if (!ClientConnectionAllowed()) {
    Log(0, 303, "IP [" + FClientIP + "] is not allowed to connect (by script)");
    FSocket->Close(true);
    return false;
  }

  if (!LoadHostKey()) {
    FSocket->Close(true);
    return false;
  }
  ApplySettings();
  return true;
}

// Carries the stored settings into the engine and connects its events to this session. It has to
// run before Loop opens the engine, since from then on the engine sends, receives and
// authenticates through these handlers.
void TSSHServerSessionThread::ApplySettings() {
  ssh::TSSHServer& Engine = *FSSHServer;
  Engine.SetSoftwareName(FSettings.ABanner);
  // User names, passwords, commands and every other text on the wire are UTF-8 (RFC 4252, 4254).
  Engine.SetUseUTF8(true);
  // The client ends the connection once its last channel has closed, as it does with OpenSSH's
  // server: ending it here at once races PuTTY, which then reports the finished session as a
  // fatal error, and a client that opens its next channel after closing one (paramiko).
  Engine.SetCloseIfNoActiveTunnels(false);
  // This event can arrive on channel threads as well as on the session thread, so SrvSend may only
  // touch what several threads can share.
  Engine.OnSend = [this](ssh::TSSHClass&, std::span<const uint8_t> Buffer) { SrvSend(Buffer); };
  Engine.OnReceive = [this](ssh::TSSHClass&, std::span<uint8_t> Buffer, int32_t& Written) {
    SrvReceive(Buffer, Written);
  };
  Engine.OnOpenConnection = [this](ssh::TSSHClass&) { SrvOpen(); };
  Engine.OnError = [this](ssh::TSSHClass&, int32_t ErrorCode) { SrvError(ErrorCode); };
  // The engine ended the connection (a DISCONNECT either way): nothing more to read.
  Engine.OnCloseConnection = [this](ssh::TSSHClass&) { FEngineClosed = true; };
  Engine.OnSpecialMessageReceived = [this](ssh::TSSHServer&, int32_t Code, std::span<const uint8_t>) {
    SrvSpecialMessage(Code);
  };
  Engine.SetKeyStorage(FHostKeys.get());
  Engine.SetMaxChannels(FLimits.MaxChannels);
  Engine.OnChannelLimit = [this](ssh::TSSHServer&, const std::string& Type) {
    Log(0, 359, fLogUsername + " may not open more than " + std::to_string(FLimits.MaxChannels) +
                    " channels on one connection: a \"" + Type + "\" channel was refused");
  };

  FAuthContext = std::make_unique<TAuthContext>(*DBO, *Session, fLogUsername, FTarpit);
  FAuthContext->ThreadID = FThreadID;
  FAuthContext->ClientIP = FClientIP;
  FAuthContext->AHDelay = FSettings.ADelay;
  FAuthContext->ErrThreshold = FSettings.AErrThreshold;
  FAuthContext->TarpitDelay = FSettings.ATarpitDelay;
  FAuthContext->SetState = [this](core::TSSHServerState Value) { SetState(Value); };
  FAuthContext->RunScripts = [this](const std::string& UserID, core::TEventHandlerType Event, const std::string& Param) {
    FScripts->RunScripts(UserID, Event, Param);
  };
  // Only records the request. Loop closes the engine after DataAvailable has returned, so the
  // engine is not closed from inside its own authentication event. Reason 0 stands for no request.
  FAuthContext->Disconnect = [this](int32_t Reason, const std::string& Text) {
    FDisconnectReason = Reason;
    FDisconnectText = Text;
  };
  FAuth = std::make_unique<TAuthHandlers>(*FAuthContext);
  FAuth->Attach(Engine);

  Engine.AllowedSubsystems().push_back("sftp");
  Engine.OnBeforeOpenSubsystem = [this](ssh::TSSHServer&, const std::string& Name, const ssh::TSSHChannel&, bool& Accept) {
    Accept = BeforeOpenSubsys(Name);
  };
  Engine.OnOpenSubsystem = [this](ssh::TSSHServer&, const ssh::TSSHChannel& Channel, const std::string& Name) {
    SrvOpenSubsystem(Channel, Name);
  };

  // Uncompressed transfer stays on offer whatever the setting says, so a client without zlib can
  // still connect; the one setting AZLib switches both zlib variants together.
  Engine.SetCompressionAlgorithms(ssh::SSH_COMPRESSION_NONE, true);
  Engine.SetCompressionAlgorithms(ssh::SSH_COMPRESSION_ZLIB, FSettings.AZLib);
  Engine.SetCompressionAlgorithms(ssh::SSH_COMPRESSION_ZLIB_DELAYED, FSettings.AZLib);

  // The methods are bits of one mask. With public key and password on and keyboard off, the mask
  // holds exactly the first two bits; with all three off it is 0.
  int32_t Methods = 0;
  if (FSettings.AAuthPKI) Methods |= ssh::SSH_AUTH_TYPE_PUBLICKEY;
  if (FSettings.AAuthPwd) Methods |= ssh::SSH_AUTH_TYPE_PASSWORD;
  if (FSettings.AAuthKbd) Methods |= ssh::SSH_AUTH_TYPE_KEYBOARD;
  Engine.SetAuthenticationTypes(Methods);

  // Every index of the table is set, on or off, so no default of the engine survives. With the
  // list "1,3", indexes 1 and 3 are switched on and all others off; an empty list switches every
  // one off. The ciphers below follow the same rule.
  const std::vector<std::string> Macs = core::SplitString(FSettings.AMacs, ',');
  for (int32_t I = ssh::TSSHMacTable<bool>::FirstIndex; I <= ssh::TSSHMacTable<bool>::LastIndex; ++I)
    Engine.SetMACAlgorithms(I, ListHoldsIndex(Macs, I));
  const std::vector<std::string> Ciphers = core::SplitString(FSettings.ACrypts, ',');
  for (int32_t I = ssh::TSSHEncryptionTable<bool>::FirstIndex; I <= ssh::TSSHEncryptionTable<bool>::LastIndex; ++I)
    Engine.SetEncryptionAlgorithms(I, ListHoldsIndex(Ciphers, I));
}

bool TSSHServerSessionThread::ClientConnectionAllowed() {
  // The allow flag lives in the session and is shared by its scripts. The lock covers setting it,
  // running the script and reading the answer, so another script run cannot change the answer in
  // between. The default is to allow, so a server without such a script admits the client.
  const std::lock_guard Turn(Session->ScriptLock());
  Session->SetAllowNextOperation(true);
  FScripts->RunScripts("", core::htOnClientConnection, "");
  return Session->AllowNextOperation();
}

bool TSSHServerSessionThread::BeforeOpenSubsys(const std::string& Name) {
  TSessionTrace Trace(FThreadID, "BeforeOpenSubsys " + Name);
  const std::lock_guard Turn(Session->ScriptLock());
  // The account's stored right is the starting answer, and the script runs after it, so the flag
  // read below is the script's last word when it changes it. Only then is the name compared,
  // ignoring ASCII case.
  Session->SetAllowNextOperation(DBO->GetAllowSFTP(Session->UserID()));
  FScripts->RunScripts(Session->UserID(), core::htBeforeOpenSFTP, "");
  const bool Accept = Session->AllowNextOperation() && platform::SameTextASCII(Name, "sftp");
  if (!Accept) Log(0, 355, fLogUsername + " not allowed to open SFTP subsystem");
  return Accept;
}

void TSSHServerSessionThread::SrvOpenSubsystem(const ssh::TSSHChannel& Channel, const std::string& Name) {
  TSessionTrace Trace(FThreadID, "SrvOpenSubsystem " + Name);
  SetState(core::ssActive);
  if (!platform::SameTextASCII(Name, "sftp")) {
    Log(0, 352, fLogUsername + " requested an unknown subsystem (" + Name + ")");
    return;
  }
  Log(0, 152, fLogUsername + " is opening subsystem (" + Name + ")");
  // The context gets the session's byte counters and the count of open SFTP channels by reference
  // or address, so all channels of the connection add to the same totals. FFileOwner has been
  // settled by OpenChannels, which ran when the connection was authenticated.
  TSftpSessionContext Context(*DBO, *Session, fSessUp, fSessDown);
  Context.ThreadID = FThreadID;
  Context.LogUsername = fLogUsername;
  Context.SoftwareName = FSettings.ABanner;
  Context.OpenChannels = &fSftpIsOpen;
  Context.Owner = FFileOwner;
  Context.RunScripts = [this](const std::string& UserID, core::TEventHandlerType Event, const std::string& Param) {
    FScripts->RunScripts(UserID, Event, Param);
  };
  std::string VersionList;
  DBO->GetSFTPVerList(VersionList);
  // The worker is built before the lock is taken, so the list is held only for the clean-up and
  // the insertion.
  auto Worker = std::make_unique<TSftpChannelWorker>(Channel, Context, SftpVersionsOf(VersionList), FSettings.AForceUTF8);
  const std::lock_guard Lock(FSftpChannelsAccess);
  // Workers that have ended go now (their threads are over, so nothing waits here).
  std::erase_if(FSftpChannels, [](const auto& Each) { return Each->Finished(); });
  FSftpChannels.push_back(std::move(Worker));
}

void TSSHServerSessionThread::EndSftpChannels() {
  // The list is emptied under the lock, but the workers are stopped and destroyed outside it, so a
  // slow end blocks nobody who needs the list. All are told to stop before the first is waited
  // for, so they wind down side by side rather than one after another.
  std::vector<std::unique_ptr<TSftpChannelWorker>> Workers;
  {
    const std::lock_guard Lock(FSftpChannelsAccess);
    Workers.swap(FSftpChannels);
  }
  for (const auto& Worker : Workers) Worker->Terminate();
  // Each worker's end closes its engine, whose close events flush the statistics and run the
  // after-scripts of files still open.
  Workers.clear();
}

void TSSHServerSessionThread::Loop() {
  // The login period starts here, so time spent in SetupServer, for example in a connection
  // script, is not taken from the client.
  const auto Now = std::chrono::steady_clock::now();
  fLastReadWrite = Now;
  FLoginDeadline = Now + FLimits.LoginGraceTime;
  SetState(core::ssConnecting);
  FSSHServer->Open();
  SetState(core::ssSecuring);
  FError = false;
  FEngineClosed = false;
  uint64_t Progress = FSSHServer->ProgressMessages();
  // No pass without a cause: input, a stop, or a time limit running out.
  while (!FTerminated && FSocket->Connected() && !FError && !FEngineClosed && !TimeIsUp()) {
    // A stop or a time-out shuts the connection down, which counts as input here.
    if (FSocket->CanReceive(WaitLimitMs()) && !FTerminated) {
      FSSHServer->DataAvailable();
      // A complete message moves the count and renews the idle period. Bytes that do not finish a
      // message leave it unchanged, and the idle time runs on.
      if (FSSHServer->ProgressMessages() != Progress) {
        Progress = FSSHServer->ProgressMessages();
        fLastReadWrite = std::chrono::steady_clock::now();
      }
      if (FDisconnectReason != 0) FSSHServer->Close(FDisconnectReason, FDisconnectText);
    }
    ReapSubsystemThreads();
  }
}

// Gives the milliseconds until the nearest time limit, or -1 when none applies. With 20 s of login
// time left and an idle limit of 600 s last renewed 590 s ago, the idle limit is nearer and the
// result is 10000.
int TSSHServerSessionThread::WaitLimitMs() const {
  using std::chrono::steady_clock;
  std::optional<steady_clock::time_point> Until;
  if (!FAuthenticated) Until = FLoginDeadline;
  if (FSettings.AToutSecs > 0 && !fTimeoutOverridden) {
    const auto Idle = fLastReadWrite.load() + std::chrono::seconds(FSettings.AToutSecs);
    Until = Until ? std::min(*Until, Idle) : Idle;
  }
  if (!Until) return -1;
  // Rounded up: with 0.4 ms left the wait is 1 ms, where 0 would make the loop spin until the
  // limit. A limit already past gives 0, and a day is the ceiling, 86400000 ms, which fits an int.
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(*Until - steady_clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(Left, 0, 24 * 3600 * 1000));
}

// Called by the session loop and, through SrvSend, by channel threads. The login limit is tested
// first, so an unauthenticated client past both limits is logged for the missing login.
bool TSSHServerSessionThread::TimeIsUp() {
  if (FTimedOut) return true;
  const auto Now = std::chrono::steady_clock::now();
  std::string Line;
  if (!FAuthenticated && Now >= FLoginDeadline) {
    Line = "no authentication within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(FLimits.LoginGraceTime).count()) +
           " s, dropping connection...";
  } else if (FSettings.AToutSecs > 0 && !fTimeoutOverridden &&
             Now - fLastReadWrite.load() > std::chrono::seconds(FSettings.AToutSecs)) {
    // ITIMEOUT 0 means no idle time-out at all.
    Line = "session timeout, dropping connection...";
  } else {
    return false;
  }
  // Once, whichever thread noticed first; the shut-down connection ends every wait on it.
  if (!FTimedOut.exchange(true)) {
    Log(0, 402, Line);
    FSocket->Shutdown();
  }
  return true;
}

void TSSHServerSessionThread::EndSession() {
  // Tries an orderly end first: the engine closes while the socket still exists, then the socket.
  // A failure in the engine must not stop the clean-up below, so it is logged and remembered.
  if (FSocket->Connected() || FSSHServer->Active()) {
    bool EngineClosed = true;
    try {
      FSSHServer->Close(!FSocket->Connected());
    } catch (const std::exception& E) {
      EngineClosed = false;
      Log(1, 999, "Closing the SSH engine failed: " + std::string(E.what()));
    }
    if (EngineClosed) FSocket->Close(false);
  }
  // A socket whose engine close failed is dropped without the graceful close.
  FSocket->Close(true);
  // The workers end after the socket has closed, because a send still in progress then finds the
  // connection gone and returns instead of waiting for the client.
  EndSftpChannels();
  SetState(core::ssDisconnected);
  EndSubsystemThreads();
  // Remote forwardings stop listening and their relays end.
  FChannels.reset();
}

void TSSHServerSessionThread::AddSubsystemThread(std::unique_ptr<ssh::TSSHSubsystemThread> Thread) {
  const std::lock_guard Guard(FSubsystemThreadsAccess);
  FSubsystemThreads.push_back(std::move(Thread));
}

// Finished threads that are still in the list are not counted, so the waits below do not depend on
// anyone having reaped them.
size_t TSSHServerSessionThread::SubsystemThreadCount() {
  const std::lock_guard Guard(FSubsystemThreadsAccess);
  return static_cast<size_t>(std::count_if(FSubsystemThreads.begin(), FSubsystemThreads.end(),
                                           [](const auto& Thread) { return !Thread->Finished(); }));
}

void TSSHServerSessionThread::ReapSubsystemThreads() {
  std::vector<std::unique_ptr<ssh::TSSHSubsystemThread>> Ended;
  {
    const std::lock_guard Guard(FSubsystemThreadsAccess);
    // Running threads move to the front in their old order, ended ones to the back. From A
    // running, B ended, C running, the list keeps A and C, and B is moved out.
    const auto Split = std::stable_partition(FSubsystemThreads.begin(), FSubsystemThreads.end(),
                                             [](const auto& Thread) { return !Thread->Finished(); });
    std::move(Split, FSubsystemThreads.end(), std::back_inserter(Ended));
    FSubsystemThreads.erase(Split, FSubsystemThreads.end());
  }
  // Destroying an ended thread only joins it; done outside the lock.
}

bool TSSHServerSessionThread::WaitForSubsystemThreads() {
  // The count is looked at before the deadline, so with no thread running the answer is true at
  // once, even with a limit of zero.
  const auto Deadline = std::chrono::steady_clock::now() + ChannelWaitLimit;
  while (SubsystemThreadCount() > 0) {
    if (std::chrono::steady_clock::now() >= Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TSSHServerSessionThread::EndSubsystemThreads() {
  // Three stages: the threads get one ChannelWaitLimit to notice the closed connection, then a
  // stop request and a second limit. After that the joins below wait without a limit, because the
  // threads use the session's members and must not outlive it.
  if (!WaitForSubsystemThreads()) {
    const size_t Stuck = SubsystemThreadCount();
    Log(0, 999, std::to_string(Stuck) + " channel worker(s) did not end with the connection: told to stop");
    {
      const std::lock_guard Guard(FSubsystemThreadsAccess);
      for (const auto& Thread : FSubsystemThreads) Thread->Terminate();
    }
    if (!WaitForSubsystemThreads())
      Log(0, 999, "Channel worker(s) still running after the stop request: waiting for them");
  }
  std::vector<std::unique_ptr<ssh::TSSHSubsystemThread>> Threads;
  {
    const std::lock_guard Guard(FSubsystemThreadsAccess);
    Threads.swap(FSubsystemThreads);
  }
  // Destroying them joins them.
}

void TSSHServerSessionThread::SrvReceive(std::span<uint8_t> Buffer, int32_t& Written) {
  Written = 0;
  // Asks without waiting, so a call that finds no data returns with Written at 0 and the
  // connection stays open. The end of the stream or an error, by contrast, closes the socket,
  // which ends the loop.
  if (!FSocket->CanReceive(0)) return;
  const int64_t Got = FSocket->Receive(Buffer);
  if (Got <= 0) {
    FSocket->Close(true);
    return;
  }
  // Bytes alone do not count as activity (a client may drip them): the loop counts messages.
  Written = static_cast<int32_t>(Got);
  // Up and down are seen from the client: bytes received here are its upload, bytes sent are its
  // download.
  fSessUp += Got;
}

// Sends the whole buffer or gives up when the connection ends or its time is up; the caller gets
// no result either way. A partial send keeps the rest: of 1000 bytes with 600 taken, the next pass
// offers the last 400.
void TSSHServerSessionThread::SrvSend(std::span<const uint8_t> Buffer) {
  while (!Buffer.empty() && FSocket->Connected()) {
    // A client that stops reading is idle: its time runs out here as well.
    if (!FSocket->CanSend(SendWaitMs)) {
      if (TimeIsUp()) return;
      continue;
    }
    const int64_t Sent = FSocket->Send(Buffer);
    if (Sent < 0) {
      // Channel threads send too: only the session thread closes the descriptor, which it
      // does once the shut-down connection ends its loop.
      FSocket->Shutdown();
      return;
    }
    if (Sent == 0) continue;
    // Bytes the client takes count as activity, so a long download keeps the session from its idle
    // limit even if the client sends nothing.
    fLastReadWrite = std::chrono::steady_clock::now();
    fSessDown += Sent;
    Buffer = Buffer.subspan(static_cast<size_t>(Sent));
  }
}

void TSSHServerSessionThread::SrvOpen() {
  TSessionTrace Trace(FThreadID, "SrvOpen");
  // From here on the login deadline no longer applies, in WaitLimitMs as in TimeIsUp. Releasing
  // the ticket next frees the place among pending connections for another client.
  FAuthenticated = true;
  FStartup.reset();
  Log(0, 106, fLogUsername + " has established SSH connection");
  Session->SetClientSoftware(FSSHServer->ClientSoftwareName());
  Log(1, 140, "client software declares to be " + Session->ClientSoftware());
  OpenChannels();
  SetState(core::ssActive);
}

// Needs the user and the OS login that authentication has found. When the account cannot be
// resolved, the session goes on without a file owner of its own and only a log line tells of it.
void TSSHServerSessionThread::OpenChannels() {
  const std::string UserID = Session->UserID();
  const std::string ShellAccount = SessionShellAccount();
  try {
    // What the session creates belongs to the account its shells run as.
    if (::geteuid() == 0) {
      const ssh::TShellAccount Account = ssh::ResolveShellAccount(ShellAccount);
      FFileOwner = TFileOwner{Account.UserID, Account.GroupID};
    }
  } catch (const std::exception& E) {
    Log(0, 358, fLogUsername + "'s files stay the service's: " + E.what());
  }
  // Built before FChannels, which is given a reference to it. The script callback holds its own
  // copy of UserID, since the local variable is gone when it runs.
  FPolicy = std::make_unique<TChannelPolicy>(
      *Session, ReadAccountRights(*DBO, UserID), fLogUsername,
      [this, UserID](core::TEventHandlerType Event) { FScripts->RunScripts(UserID, Event, ""); },
      [this](uint32_t Code, const std::string& Text) { Log(0, Code, Text); });
  FChannels = std::make_unique<TSessionChannels>(
      *FSSHServer, *FPolicy, TSessionChannels::TSettings{fLogUsername, ShellAccount, ShellView(), FLimits.MaxAccountProcesses},
      [this](std::unique_ptr<ssh::TSSHSubsystemThread> Thread) { AddSubsystemThread(std::move(Thread)); },
      [this](uint32_t Depth, uint32_t Code, const std::string& Text) { Log(Depth, Code, Text); });
  // Both events are in place before Bind attaches the channels to the engine. Once the override is
  // set, only the login limit remains, and that has already been met.
  FChannels->OnForwardingOpened = [this] {
    if (FSettings.AOverrideTout) fTimeoutOverridden = true;
  };
  FChannels->OnChannelOpened = [this] { SetState(core::ssActive); };
  FChannels->Bind();
}

ssh::TShellView TSSHServerSessionThread::ShellView() {
  ssh::TShellView View{Session->HomeDir(), Session->HomeDirPermissions().AllowsChanges(), {}};
  // The virtual folders are reloaded first, so the shell sees their present state and not that of
  // an earlier load. Each folder carries whether its rights allow changes, just as the home folder
  // does.
  DBO->RefreshVF(*Session);
  const core::TSSHFolderCollection& Folders = Session->VirtualFolders();
  for (int32_t Index = 0; Index < Folders.Count(); ++Index) {
    const core::TSSHFolderCollectionItem& Folder = Folders.Item(Index);
    View.Folders.push_back({Folder.VirtualDir(), Folder.ActualDir(), Folder.Permissions().AllowsChanges()});
  }
  return View;
}

std::string TSSHServerSessionThread::SessionShellAccount() {
  const std::string& OSLogin = FAuth->OSLogin();
  const std::string Setting = ShellAccountSetting();
  const bool ServiceIsRoot = ::geteuid() == 0;
  if (!OSLogin.empty() && !ServiceIsRoot) {
    Log(0, 156, fLogUsername + " logged on as OS account " + OSLogin +
                    ", but the service does not run as root: shells and commands run as " + Setting);
  }
  // The log line above only informs; the choice itself is made here, from the OS login, the
  // configured account and whether the service runs as root.
  return ShellAccountName(OSLogin, Setting, ServiceIsRoot);
}

void TSSHServerSessionThread::SrvError(int32_t ErrorCode) {
  Log(2, 450, "SSH_ERROR_CODE: " + std::to_string(ErrorCode) + core::SSHErrorText(ErrorCode));
  // Only marks the session as failed. The loop ends once the engine call that raised the error has
  // returned, and EndSession does the closing.
  FError = true;
}

void TSSHServerSessionThread::SrvSpecialMessage(int32_t Code) {
  Log(1, 190, fLogUsername + " sent message code [" + std::to_string(Code) + " -> ignored]");
}

}  // namespace corvane::server
