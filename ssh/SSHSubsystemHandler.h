// Channel handlers and their threads. A handler is the worker behind one open channel: it takes
// over the channel's events, spools the bytes the client sends, runs its service and writes the
// service's output back to the channel. TCustomSSHSubsystemHandler is the base;
// TSSHSubsystemThread runs one synchronous handler on a thread of its own.
//
// Threads: the channel's events (data, EOF, close, window change) fire on the thread that
// feeds the engine, inside the engine lock; the work loop runs on the handler's thread. They
// share the input spool (under the handler's own lock), the activity event and the connected
// flag. Lock order is always engine lock, then handler lock: the handler never calls into the
// channel while it holds its own lock, and none of its channel events waits for the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "ssh/SSHTunnelConnection.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

CORVANE_DECLARE_EXCEPTION(ESSHSubsystemHandlerError, ESSHError);

enum TSSHSubsystemHandlerType : uint8_t { shtSynchronous, shtAsynchronous };

class TCustomSSHSubsystemHandler;

// Frees a handler after its FinalizeHandler has run (a destructor cannot reach the overrides).
struct TSSHSubsystemHandlerDeleter {
  void operator()(TCustomSSHSubsystemHandler* Handler) const noexcept;
};
template <class THandler = TCustomSSHSubsystemHandler>
using TSSHSubsystemHandlerPtr = std::unique_ptr<THandler, TSSHSubsystemHandlerDeleter>;

// A handler class: makes a handler bound to the channel (see CreateDelayed).
using TSSHSubsystemHandlerClass =
    std::function<TSSHSubsystemHandlerPtr<>(const std::shared_ptr<TSSHTunnelConnection>& Connection)>;

using TSSHSubsystemHandlerTerminateRequest = std::function<void(TCustomSSHSubsystemHandler& Sender, bool& Terminate)>;
using TSSHSubsystemHandlerNotifyEvent = std::function<void(TCustomSSHSubsystemHandler& Sender)>;

class TCustomSSHSubsystemHandler {
public:
  virtual ~TCustomSSHSubsystemHandler();
  TCustomSSHSubsystemHandler(const TCustomSSHSubsystemHandler&) = delete;
  TCustomSSHSubsystemHandler& operator=(const TCustomSSHSubsystemHandler&) = delete;

  // A new handler of class THandler bound to the channel: the channel's data, EOF, close,
  // error and window-change events go to it; then its InitializeHandler runs.
  template <class THandler>
  static TSSHSubsystemHandlerPtr<THandler> CreateDelayed(const std::shared_ptr<TSSHTunnelConnection>& Connection) {
    TSSHSubsystemHandlerPtr<THandler> Handler(new THandler());
    TCustomSSHSubsystemHandler& Base = *Handler;
    Base.Bind(Connection);
    Base.InitializeHandler();
    return Handler;
  }
  // CreateDelayed<THandler> as a handler class.
  template <class THandler>
  static TSSHSubsystemHandlerClass ClassOf() {
    return [](const std::shared_ptr<TSSHTunnelConnection>& Connection) -> TSSHSubsystemHandlerPtr<> {
      return CreateDelayed<THandler>(Connection);
    };
  }

  // The bound channel; null once unbound.
  std::shared_ptr<TSSHTunnelConnection> Connection() const;
  // The channel is usable: bound and neither closed nor disconnected.
  bool Connected() const noexcept { return FConnected; }

  // Clears the terminated flag; a synchronous handler then runs its work loop on the calling
  // thread and returns when it ends.
  void Run();
  void Terminate() noexcept { FTerminated = true; }
  // Terminate was called, or OnTerminateRequest answers true.
  virtual bool IsTerminated();
  virtual TSSHSubsystemHandlerType HandlerType() const { return shtAsynchronous; }

  // Moves up to Buffer.size() spooled bytes into Buffer; the count. The channel may then grant
  // the client that much more window.
  size_t ReadInput(std::span<uint8_t> Buffer);
  size_t InputSize() const;
  // The client sent EOF and every byte before it has been read.
  bool InputEnded() const;
  // True at once when bytes are spooled (or input has ended); otherwise waits up to Time ms
  // for them: true when they came (the event is reset), false after the time.
  bool WaitForInputData(int32_t Time);

  // Sends to the client while connected, between OnUnsafeOperationStart and ...End.
  void WriteOutput(std::span<const uint8_t> Buffer);
  void WriteExtendedOutput(std::span<const uint8_t> Buffer);
  bool CanSendOutput();
  // The output has ended: EOF once the queued output has gone out; the channel stays open.
  void SendEOF();
  // Closes the channel (with the exit status or signal set below, after its queued output when
  // FlushCachedData), then not connected and OnDisconnect.
  void Disconnect();

  // Close the channel with an exit status, respectively an exit signal and message.
  void SetExitCode(uint32_t Code) noexcept {
    FExitCode = Code;
    FReturnExitCode = true;
  }
  uint32_t ExitCode() const noexcept { return FExitCode; }
  bool ReturnExitCode() const noexcept { return FReturnExitCode; }
  void SetExitSignal(std::string Signal, std::string Message);
  // Let the channel send its queued output before it closes.
  bool FlushCachedData() const noexcept { return FFlushCachedData; }
  void SetFlushCachedData(bool Value) noexcept { FFlushCachedData = Value; }

  TSSHSubsystemHandlerTerminateRequest OnTerminateRequest;
  // The handler lost its channel; fires on the thread that noticed (engine or worker).
  TSSHSubsystemHandlerNotifyEvent OnDisconnect;
  TSSHSubsystemHandlerNotifyEvent OnUnsafeOperationStart;
  TSSHSubsystemHandlerNotifyEvent OnUnsafeOperationEnd;

protected:
  TCustomSSHSubsystemHandler() = default;

  // An asynchronous handler gets channel data here, on the engine's thread.
  virtual void DataReceived(std::span<const uint8_t> Buffer) { (void)Buffer; }
  // The service of a synchronous handler.
  virtual void WorkLoop() {}
  // Set-up after binding; the class's own constructor takes no channel.
  virtual void InitializeHandler() {}
  // Runs once before the handler is freed; the base unbinds, and so does every override
  // (Unbind also runs after it).
  virtual void FinalizeHandler() { Unbind(); }
  // A "window-change" request on the channel (engine thread). Nothing in the base.
  virtual void WindowChanged(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height) {
    (void)Cols, (void)Rows, (void)Width, (void)Height;
  }
  // Bytes or EOF arrived, or the channel was lost (on the thread that noticed). A work loop that
  // waits on something else than WaitForInputData wakes itself here. Nothing in the base.
  virtual void InputActivity() {}
  // Detaches the handler from the channel's events and lets go of the channel.
  void Unbind() noexcept;

private:
  friend struct TSSHSubsystemHandlerDeleter;

  void Bind(const std::shared_ptr<TSSHTunnelConnection>& Connection);
  void ConnectionData(std::span<const uint8_t> Buffer);
  void ConnectionEOF();
  void ConnectionLost();
  void SignalActivity();
  void Bracketed(const std::function<void(TSSHTunnelConnection&)>& Action);

  mutable std::mutex FConnectionLock;
  std::shared_ptr<TSSHTunnelConnection> FConnection;  // guarded by FConnectionLock
  std::atomic<bool> FConnected = false;
  std::atomic<bool> FTerminated = false;

  mutable std::mutex FSpoolLock;
  std::condition_variable FActivity;
  ByteArray FInputSpool;       // guarded by FSpoolLock
  size_t FSpoolStart = 0;      // bytes at the front already read
  bool FActivityFlag = false;  // the manual-reset event
  bool FInputClosed = false;   // the client sent EOF

  bool FReturnExitCode = false;
  uint32_t FExitCode = 0;
  bool FReturnExitSignal = false;
  std::string FExitSignal, FExitMessage;
  bool FFlushCachedData = false;
};

using TSSHSubsystemThreadNotifyEvent = std::function<void(class TSSHSubsystemThread& Sender)>;
using TSSHSubsystemThreadErrorEvent = std::function<void(TSSHSubsystemThread& Sender, const std::string& Message)>;

// Runs one synchronous handler's work loop on a thread of its own and frees the handler on
// that thread when the loop ends (so its FinalizeHandler runs there), then fires OnTerminate.
// A loop that fails (throws) is reported through OnError and its channel is closed, so the
// client is not left waiting on a channel nobody serves.
// The owner keeps the thread object; destroying it terminates the loop and waits for the
// thread, so never destroy it inside a channel or engine event.
class TSSHSubsystemThread {
public:
  // Creates the handler bound to the channel; an asynchronous handler class raises
  // ESSHSubsystemHandlerError "Handler must be synchronous" (the handler freed first).
  // The thread starts at once unless CreateSuspended.
  TSSHSubsystemThread(const TSSHSubsystemHandlerClass& Cls, const std::shared_ptr<TSSHTunnelConnection>& Connection,
                      bool CreateSuspended);
  ~TSSHSubsystemThread();
  TSSHSubsystemThread(const TSSHSubsystemThread&) = delete;
  TSSHSubsystemThread& operator=(const TSSHSubsystemThread&) = delete;

  // The handler, for setting its properties before Start; null once the loop has ended.
  TCustomSSHSubsystemHandler* Handler() const noexcept { return FHandler.get(); }
  void Start();
  // The work loop stops at its next check.
  void Terminate() noexcept { FTerminated = true; }
  bool Terminated() const noexcept { return FTerminated; }
  // The loop has ended and the handler has been freed.
  bool Finished() const noexcept { return FFinished; }
  void WaitFor();

  // Fires on the thread, after the handler has been freed.
  TSSHSubsystemThreadNotifyEvent OnTerminate;
  // The work loop failed: Message is the exception's text. Fires on the thread, before the
  // channel is closed; set it before Start.
  TSSHSubsystemThreadErrorEvent OnError;

private:
  void Execute();
  // Reports a failed work loop and closes its channel; never throws (it runs on the thread).
  void WorkLoopFailed(const char* Message) noexcept;

  TSSHSubsystemHandlerPtr<> FHandler;
  std::atomic<bool> FTerminated = false;
  std::atomic<bool> FFinished = false;
  std::thread FThread;
};

}  // namespace corvane::ssh
