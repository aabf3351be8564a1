// Channel handlers: the binding to a channel, the input spool and the output path; and the
// thread that runs a synchronous handler.
#include "ssh/SSHSubsystemHandler.h"

#include <chrono>

namespace corvane::ssh {

void TSSHSubsystemHandlerDeleter::operator()(TCustomSSHSubsystemHandler* Handler) const noexcept {
  try {
    Handler->FinalizeHandler();
  } catch (...) {
    // A handler that fails to finish is still freed; it has no one left to tell.
  }
  Handler->Unbind();
  std::default_delete<TCustomSSHSubsystemHandler>()(Handler);
}

TCustomSSHSubsystemHandler::~TCustomSSHSubsystemHandler() { Unbind(); }

std::shared_ptr<TSSHTunnelConnection> TCustomSSHSubsystemHandler::Connection() const {
  std::lock_guard Lock(FConnectionLock);
  return FConnection;
}

void TCustomSSHSubsystemHandler::Bind(const std::shared_ptr<TSSHTunnelConnection>& Connection) {
  FConnection = Connection;
  FConnected = static_cast<bool>(Connection);
  if (!Connection) return;
  Connection->WithLock([&] {
    Connection->OnData = [this](TSSHTunnelConnection&, std::span<const uint8_t> Data) { ConnectionData(Data); };
    Connection->OnEOF = [this](TSSHTunnelConnection&) { ConnectionEOF(); };
    Connection->OnClose = [this](TSSHTunnelConnection&, TSSHCloseType) { ConnectionLost(); };
    Connection->OnError = [this](TSSHTunnelConnection&, int32_t) { ConnectionLost(); };
    Connection->OnWindowChanged = [this](TSSHTunnelConnection&, int32_t Cols, int32_t Rows, int32_t Width,
                                         int32_t Height) { WindowChanged(Cols, Rows, Width, Height); };
  });
}

void TCustomSSHSubsystemHandler::Unbind() noexcept {
  std::shared_ptr<TSSHTunnelConnection> Connection;
  {
    std::lock_guard Lock(FConnectionLock);
    Connection.swap(FConnection);
  }
  if (!Connection) return;
  try {
    Connection->WithLock([&] {
      Connection->OnData = nullptr;
      Connection->OnEOF = nullptr;
      Connection->OnClose = nullptr;
      Connection->OnError = nullptr;
      Connection->OnWindowChanged = nullptr;
    });
  } catch (...) {
    // Clearing the events cannot fail; the lock's own failure leaves nothing to undo.
  }
}

void TCustomSSHSubsystemHandler::Run() {
  FTerminated = false;
  if (HandlerType() == shtSynchronous) WorkLoop();
}

bool TCustomSSHSubsystemHandler::IsTerminated() {
  if (FTerminated) return true;
  bool Terminate = false;
  if (OnTerminateRequest) OnTerminateRequest(*this, Terminate);
  return Terminate;
}

// --- input ---

void TCustomSSHSubsystemHandler::ConnectionData(std::span<const uint8_t> Buffer) {
  if (HandlerType() == shtAsynchronous) {
    DataReceived(Buffer);
    // The engine's thread holds the lock here: the channel is reached directly.
    if (const auto Channel = Connection()) Channel->DataConsumed(Buffer.size());
    return;
  }
  {
    std::lock_guard Lock(FSpoolLock);
    // Read bytes are dropped only when new ones come, so ReadInput never moves memory.
    if (FSpoolStart > 0) {
      FInputSpool.erase(FInputSpool.begin(), FInputSpool.begin() + static_cast<std::ptrdiff_t>(FSpoolStart));
      FSpoolStart = 0;
    }
    FInputSpool.insert(FInputSpool.end(), Buffer.begin(), Buffer.end());
  }
  SignalActivity();
}

void TCustomSSHSubsystemHandler::ConnectionEOF() {
  {
    std::lock_guard Lock(FSpoolLock);
    FInputClosed = true;
  }
  SignalActivity();
}

void TCustomSSHSubsystemHandler::SignalActivity() {
  {
    std::lock_guard Lock(FSpoolLock);
    FActivityFlag = true;
  }
  FActivity.notify_all();
  InputActivity();
}

size_t TCustomSSHSubsystemHandler::ReadInput(std::span<uint8_t> Buffer) {
  size_t Count = 0;
  {
    std::lock_guard Lock(FSpoolLock);
    Count = std::min(Buffer.size(), FInputSpool.size() - FSpoolStart);
    std::copy_n(FInputSpool.begin() + static_cast<std::ptrdiff_t>(FSpoolStart), Count, Buffer.begin());
    FSpoolStart += Count;
    if (FSpoolStart == FInputSpool.size()) {
      FInputSpool.clear();
      FSpoolStart = 0;
    }
  }
  if (Count > 0)
    if (const auto Channel = Connection()) Channel->DataConsumed(Count);
  return Count;
}

size_t TCustomSSHSubsystemHandler::InputSize() const {
  std::lock_guard Lock(FSpoolLock);
  return FInputSpool.size() - FSpoolStart;
}

bool TCustomSSHSubsystemHandler::InputEnded() const {
  std::lock_guard Lock(FSpoolLock);
  return FInputClosed && FInputSpool.size() == FSpoolStart;
}

bool TCustomSSHSubsystemHandler::WaitForInputData(int32_t Time) {
  std::unique_lock Lock(FSpoolLock);
  if (FInputSpool.size() > FSpoolStart || FInputClosed) return true;
  const bool Came = FActivity.wait_for(Lock, std::chrono::milliseconds(std::max(Time, 0)), [&] { return FActivityFlag; });
  FActivityFlag = false;
  return Came;
}

// --- output ---

void TCustomSSHSubsystemHandler::Bracketed(const std::function<void(TSSHTunnelConnection&)>& Action) {
  if (!FConnected) return;
  if (OnUnsafeOperationStart) OnUnsafeOperationStart(*this);
  struct TEnd {
    TCustomSSHSubsystemHandler& Handler;
    ~TEnd() {
      if (Handler.OnUnsafeOperationEnd) Handler.OnUnsafeOperationEnd(Handler);
    }
  } End{*this};
  if (const auto Channel = Connection()) Action(*Channel);
}

void TCustomSSHSubsystemHandler::WriteOutput(std::span<const uint8_t> Buffer) {
  Bracketed([&](TSSHTunnelConnection& Channel) { Channel.SendData(Buffer); });
}

void TCustomSSHSubsystemHandler::WriteExtendedOutput(std::span<const uint8_t> Buffer) {
  Bracketed([&](TSSHTunnelConnection& Channel) { Channel.SendExtendedData(Buffer); });
}

void TCustomSSHSubsystemHandler::SendEOF() {
  Bracketed([&](TSSHTunnelConnection& Channel) {
    if (!Channel.EOFSent() && !Channel.SendEOFWhenDataIsSent()) Channel.CloseLocal(true);
  });
}

bool TCustomSSHSubsystemHandler::CanSendOutput() {
  bool Can = false;
  if (OnUnsafeOperationStart) OnUnsafeOperationStart(*this);
  if (const auto Channel = Connection()) Can = Channel->CanSend();
  if (OnUnsafeOperationEnd) OnUnsafeOperationEnd(*this);
  return Can;
}

void TCustomSSHSubsystemHandler::SetExitSignal(std::string Signal, std::string Message) {
  FExitSignal = std::move(Signal);
  FExitMessage = std::move(Message);
  FReturnExitSignal = true;
}

void TCustomSSHSubsystemHandler::Disconnect() {
  if (!FConnected) return;
  Bracketed([&](TSSHTunnelConnection& Channel) {
    if (FReturnExitCode)
      Channel.Close(static_cast<int32_t>(FExitCode), FFlushCachedData);
    else if (FReturnExitSignal)
      Channel.Close(FExitSignal, FExitMessage, FFlushCachedData);
    else
      Channel.Close(FFlushCachedData);
  });
  ConnectionLost();
}

void TCustomSSHSubsystemHandler::ConnectionLost() {
  // The close event may come while Disconnect runs (the channel closes at once): once is enough.
  if (!FConnected.exchange(false)) return;
  SignalActivity();
  if (OnDisconnect) OnDisconnect(*this);
  // Last: while the handler is bound, a worker that ends now and frees it waits in Unbind for
  // the channel lock that this event holds, so nothing here runs on a freed handler.
  Unbind();
}

// --- thread ---

TSSHSubsystemThread::TSSHSubsystemThread(const TSSHSubsystemHandlerClass& Cls,
                                         const std::shared_ptr<TSSHTunnelConnection>& Connection,
                                         bool CreateSuspended)
    : FHandler(Cls(Connection)) {
  if (!FHandler || FHandler->HandlerType() != shtSynchronous) {
    FHandler.reset();
    throw ESSHSubsystemHandlerError("Handler must be synchronous");
  }
  FHandler->OnTerminateRequest = [this](TCustomSSHSubsystemHandler&, bool& Terminate) { Terminate = FTerminated; };
  if (!CreateSuspended) Start();
}

TSSHSubsystemThread::~TSSHSubsystemThread() {
  Terminate();
  WaitFor();
  FHandler.reset();
}

void TSSHSubsystemThread::Start() {
  if (!FThread.joinable() && !FFinished) FThread = std::thread([this] { Execute(); });
}

void TSSHSubsystemThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TSSHSubsystemThread::Execute() {
  try {
    FHandler->Run();
  } catch (const std::exception& Error) {
    WorkLoopFailed(Error.what());
  } catch (...) {
    WorkLoopFailed("unknown error");
  }
  FHandler.reset();
  FFinished = true;
  if (OnTerminate) OnTerminate(*this);
}

void TSSHSubsystemThread::WorkLoopFailed(const char* Message) noexcept {
  try {
    if (OnError) OnError(*this, Message);
  } catch (...) {
    // A report that cannot be made must not keep the channel open.
  }
  try {
    // A work loop that fails ends its channel's service like one that returns: closed.
    FHandler->Disconnect();
  } catch (...) {
    // The channel or its engine is already gone.
  }
}

}  // namespace corvane::ssh
