// The SFTP channel worker.
#include "sftp/SftpHandler.h"

namespace corvane::sftp {

namespace {
constexpr int32_t InputWaitMs = 100;
}

void TSFTPSSHSubsystemHandler::InitializeHandler() {
  if (!FServer) {
    FOwnedServer = std::make_unique<TSFTPServer>();
    FServer = FOwnedServer.get();
  }
  FServer->OnReceive = [this](TSFTPServer&, void* Buffer, int32_t MaxSize, int32_t& Written) {
    Written = static_cast<int32_t>(
        ReadInput(std::span(static_cast<uint8_t*>(Buffer), static_cast<size_t>(std::max(MaxSize, 0)))));
  };
  FServer->OnSend = [this](TSFTPServer&, const void* Buffer, int32_t Size) {
    WriteOutput(std::span(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(std::max(Size, 0))));
  };
  FServer->Open();
  // Replies still waiting for the client's window go out before the channel closes.
  SetFlushCachedData(true);
}

void TSFTPSSHSubsystemHandler::WorkLoop() {
  while (!IsTerminated() && Connected()) {
    WaitForInputData(InputWaitMs);
    if (IsTerminated() || !Connected()) break;
    for (size_t Left = InputSize(); Left > 0 && !IsTerminated() && Connected();) {
      FServer->DataAvailable();
      const size_t Now = InputSize();
      // The engine took nothing (it holds a partial packet and wants no more now).
      if (Now >= Left) break;
      Left = Now;
    }
    if (!FServer->Active() || InputEnded()) {
      // Like a program's exit: clients such as scp count a channel closed without a status as failed.
      SetExitCode(FServer->Active() ? 0 : 1);
      Disconnect();
      break;
    }
  }
}

void TSFTPSSHSubsystemHandler::FinalizeHandler() {
  if (FServer) FServer->Close();
  FOwnedServer.reset();
  FServer = nullptr;
  TCustomSSHSubsystemHandler::FinalizeHandler();
}

}  // namespace corvane::sftp
