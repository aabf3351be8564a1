// TShellSSHSubsystemHandler, the worker of "shell" and "exec" channels: it runs the account's
// command interpreter (an interactive login shell, or "shell -c command") and relays bytes
// between the channel and the process unchanged, over pipes or a pseudo-terminal.
//
// The client's EOF closes the process's input and nothing more. When the process ends, what it
// wrote is drained from its outputs and sent (waiting for the client's window if need be), then
// the channel closes with "exit-status", or "exit-signal" when a signal ended it. When the
// channel goes first, the process is hung up and, after a grace of 500 ms, killed.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/Descriptor.h"
#include "ssh/SSHShellProcess.h"
#include "ssh/SSHSubsystemHandler.h"
#include "ssh/SSHTerminalInfo.h"

namespace corvane::ssh {

class TShellSSHSubsystemHandler : public TCustomSSHSubsystemHandler {
public:
  TShellSSHSubsystemHandler() = default;

  TSSHSubsystemHandlerType HandlerType() const override { return shtSynchronous; }

  // The command of an "exec" channel; empty for an interactive shell.
  const std::string& Command() const noexcept { return FCommand; }
  void SetCommand(std::string Value) { FCommand = std::move(Value); }
  // Where the process starts; empty: the account's home folder.
  const std::string& CurrentDirectory() const noexcept { return FCurrentDirectory; }
  void SetCurrentDirectory(std::string Value) { FCurrentDirectory = std::move(Value); }
  // The account the process runs as; empty: the server's own account. Root is never used.
  const std::string& AccountName() const noexcept { return FAccountName; }
  void SetAccountName(std::string Value) { FAccountName = std::move(Value); }
  // Run on a pseudo-terminal of this type, size and modes (a "pty-req" was accepted).
  void SetTerminal(const TTerminalInfo& Info) { FTerminal = Info; }
  // Run confined to this view (the process then starts at its root).
  void SetView(TShellView Value) { FView = std::move(Value); }

protected:
  void InitializeHandler() override;
  void WorkLoop() override;
  void WindowChanged(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height) override;
  void InputActivity() override;

private:
  // Relays until the process has ended and its output is drained, or the channel is gone.
  // True when the process ended (its status is then known).
  bool Relay(TShellProcess& Process);

  std::string FCommand, FCurrentDirectory, FAccountName;
  std::optional<TTerminalInfo> FTerminal;
  std::optional<TShellView> FView;
  // Wakes the relay loop when the client sends something (eventfd).
  platform::TDescriptor FWake;
  // The running process, for window changes from the engine's thread.
  std::mutex FProcessLock;
  TShellProcess* FProcess = nullptr;
};

}  // namespace corvane::ssh
