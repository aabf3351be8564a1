// TSSHServerSessionThread: one thread per accepted connection. It owns the connection's socket,
// its SSH engine, its own configuration database object (one SQLite connection per session)
// and the session record that event scripts see. At its start it applies the server settings
// to the engine and may refuse the client (tarpit, "on client connection" scripts); then it
// feeds socket bytes to the engine until the connection ends, the client idles too long or the
// service stops, and finally reports its end to the listener module.
//
// The set-up runs on the session's own thread, not in the admission step, so a slow set-up
// (tarpit queries, connection scripts) never delays accepting other connections.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/CVDBObject.h"
#include "core/EventTable.h"
#include "core/SSHSession.h"
#include "platform/Thread.h"
#include "server/AuthHandlers.h"
#include "server/ChannelPolicy.h"
#include "server/ConnectionLimits.h"
#include "server/SessionChannels.h"
#include "server/SFTPChannelWorker.h"
#include "server/TarpitLedger.h"
#include "ssh/SSHShellView.h"

namespace corvane::platform {
class TSocket;
}

namespace corvane::scripting {
class TScriptHost;
}

namespace corvane::ssh {
class TSSHClass;
class TSSHMemoryKeyStorage;
class TSSHServer;
class TSSHSubsystemThread;
}  // namespace corvane::ssh

namespace corvane::server {

// How long a session's end waits for its channel threads before it tells the rest to stop.
inline constexpr std::chrono::milliseconds ChannelThreadWaitLimit{3000};
// The session thread's stack: room for key exchange and event scripts (whose interpreter keeps
// its own reserve), a small part of the system's default. Sanitizers need more per frame.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t SessionThreadStackSize = 8 * 1024 * 1024;
#else
inline constexpr size_t SessionThreadStackSize = 1024 * 1024;
#endif

class TSSHServerSessionThread {
public:
  using TConnClosedEvent = std::function<void(TSSHServerSessionThread& Sender)>;

  // Takes the accepted connection; the thread starts with Start. Tarpit is the server's, which
  // outlives the session. Startup, when given, counts the connection as unauthenticated until
  // it authenticates or ends.
  TSSHServerSessionThread(std::unique_ptr<platform::TSocket> ASocket, TTarpitLedger& Tarpit, TConnectionLimits Limits = {},
                          std::unique_ptr<TStartupGate::TTicket> Startup = nullptr);
  // Tells the thread to end and waits until it has.
  ~TSSHServerSessionThread();
  TSSHServerSessionThread(const TSSHServerSessionThread&) = delete;
  TSSHServerSessionThread& operator=(const TSSHServerSessionThread&) = delete;

  // Raises std::system_error when the system cannot make the thread.
  void Start();
  // Ends the session: its connection is shut down, which wakes the loop at once (a script
  // running now is stopped); the end sequence still runs.
  void Terminate() noexcept;
  // From any thread: ends the connection under the session, so a loop or a send stuck on the
  // client returns.
  void ShutdownSocket() noexcept;
  // The thread has run its last step.
  bool Finished() const noexcept { return FFinished; }

  // The client's address (fixed at creation).
  const std::string& ClientIP() const noexcept { return FClientIP; }
  // The session thread's identifier in log lines and the live monitor (0 before it runs).
  uint32_t ThreadID() const noexcept { return FThreadID; }
  core::TSSHServerState State() const noexcept { return FState; }

  // Takes a started channel thread (shell, command, SFTP, client forwarding). The session
  // drops it once it has ended, and at its own end waits for it (ChannelWaitLimit), then tells
  // it to stop and waits until it has.
  void AddSubsystemThread(std::unique_ptr<ssh::TSSHSubsystemThread> Thread);
  // Channel threads still running.
  size_t SubsystemThreadCount();

  // Raised once, on the session thread, as the last step of the session.
  TConnClosedEvent OnConnClosed;
  std::chrono::milliseconds ChannelWaitLimit = ChannelThreadWaitLimit;

private:
  void Execute();
  // The settings, the tarpit check and the engine's set-up; false when the client was refused
  // (its socket is closed then).
  bool SetupServer();
  bool LoadHostKey();
  void ApplySettings();
  void Loop();
  // Ends a connection that has used up its login time or its idle time (one log line);
  // false while neither has run out. Any thread may call it.
  bool TimeIsUp();
  // Milliseconds until the login or idle time runs out (-1: never).
  int WaitLimitMs() const;
  void EndSession();
  // Joins the channel threads that have ended.
  void ReapSubsystemThreads();
  // The end of the channel threads at the session's end (see AddSubsystemThread).
  void EndSubsystemThreads();
  // Waits up to ChannelWaitLimit until every channel thread has ended.
  bool WaitForSubsystemThreads();
  void SetState(core::TSSHServerState Value) noexcept { FState = Value; }
  // The "on client connection" scripts (the global ones) let the client in.
  bool ClientConnectionAllowed();
  void Log(uint32_t Depth, uint32_t Code, const std::string& Text) const;

  // The SFTP subsystem: the account's SFTP right and the "before opening SFTP" scripts, then a
  // worker with the session's SFTP handlers.
  bool BeforeOpenSubsys(const std::string& Name);
  void SrvOpenSubsystem(const ssh::TSSHChannel& Channel, const std::string& Name);
  // Ends the SFTP workers (after the engine has closed their channels) and waits for them.
  void EndSftpChannels();

  // Engine events.
  void SrvSend(std::span<const uint8_t> Buffer);
  void SrvReceive(std::span<uint8_t> Buffer, int32_t& Written);
  void SrvOpen();
  // The policy and channel events of the authenticated user.
  void OpenChannels();
  // The account of the session's shells and commands: the OS account of an OS logon, else
  // the configured one.
  std::string SessionShellAccount();
  // What the session's shells and commands see: its home folder and virtual folders.
  ssh::TShellView ShellView();
  void SrvError(int32_t ErrorCode);
  void SrvSpecialMessage(int32_t Code);

  std::unique_ptr<platform::TSocket> FSocket;
  std::string FClientIP;
  TTarpitLedger& FTarpit;
  std::unique_ptr<core::TCVDBObj> DBO;
  std::unique_ptr<core::TSSHSession> Session;
  // Runs the session's event scripts on Session and DBO.
  std::unique_ptr<scripting::TScriptHost> FScripts;
  std::unique_ptr<ssh::TSSHMemoryKeyStorage> FHostKeys;
  std::unique_ptr<ssh::TSSHServer> FSSHServer;
  // The settings row as read once at set-up; a change applies from the next connection.
  core::TSrvGlobals FSettings;
  // Set by the engine's error event; ends the loop.
  std::atomic<bool> FError{false};
  // Set when the engine ends the connection; ends the loop too.
  bool FEngineClosed = false;
  // The idle time-out is off for the rest of the session (set once a forwarding opens, when
  // the settings say so).
  std::atomic<bool> fTimeoutOverridden{false};
  // The last time the client moved the session on: a message that does something, or bytes
  // of ours it took (written by channel threads' sends too). Bytes alone, or messages that
  // only keep a connection busy, do not count.
  std::atomic<std::chrono::steady_clock::time_point> fLastReadWrite;
  TConnectionLimits FLimits;
  // Counts the connection as unauthenticated; released when the user is in.
  std::unique_ptr<TStartupGate::TTicket> FStartup;
  std::chrono::steady_clock::time_point FLoginDeadline;
  std::atomic<bool> FAuthenticated{false};
  // Set once the login or idle time ran out (the connection is shut down then).
  std::atomic<bool> FTimedOut{false};
  // The user name that this session's log lines begin with.
  std::string fLogUsername;
  // User authentication (the context refers to the members above).
  std::unique_ptr<TAuthContext> FAuthContext;
  std::unique_ptr<TAuthHandlers> FAuth;
  // Once the user is in: the channel and forwarding policy and what it lets open.
  std::unique_ptr<TChannelPolicy> FPolicy;
  std::unique_ptr<TSessionChannels> FChannels;
  // Whom the session's new files and folders belong to (its shell account).
  std::optional<TFileOwner> FFileOwner;
  // Set by the authentication handlers: the loop ends the connection with this DISCONNECT
  // reason (0: none) once the engine has finished the current message.
  int32_t FDisconnectReason = 0;
  std::string FDisconnectText;
  // SFTP channels open (between the engine's open and close events).
  std::atomic<int32_t> fSftpIsOpen{0};
  // The session's SFTP workers; they use the members above, so they are declared after them.
  std::mutex FSftpChannelsAccess;
  std::vector<std::unique_ptr<TSftpChannelWorker>> FSftpChannels;
  // Bytes received from and sent to the client since the last statistics flush.
  std::atomic<int64_t> fSessUp{0};
  std::atomic<int64_t> fSessDown{0};

  std::mutex FSubsystemThreadsAccess;
  std::vector<std::unique_ptr<ssh::TSSHSubsystemThread>> FSubsystemThreads;

  std::atomic<core::TSSHServerState> FState{core::ssConnecting};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<uint32_t> FThreadID{0};
  // Last member: the thread ends before the members it uses go.
  platform::TThread FThread;
};

}  // namespace corvane::server
