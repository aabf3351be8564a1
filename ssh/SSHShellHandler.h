// TShellSSHSubsystemHandler, the worker of "shell" and "exec" channels: it runs the account's
// command interpreter (an interactive login shell, or "shell -c command"), or a raw command line
// without it, and relays bytes between the channel and the process over pipes or a
// pseudo-terminal. The process speaks UTF-8: client input is UTF-8 (UseUTF8) or Windows-1252,
// which becomes UTF-8; output goes to the client as the process wrote it. The owner may rewrite
// client input before it is decoded (OnBeforeDecoding) and output before it is sent
// (OnAfterEncoding).
//
// The client's EOF closes the process's input and nothing more. When the process ends, what it
// wrote is drained from its outputs and sent (waiting for the client's window if need be), then
// the channel closes with "exit-status", or "exit-signal" when a signal ended it. When the
// channel goes first, the process is hung up and, after a grace of 500 ms, killed.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Descriptor.h"
#include "ssh/SSHShellProcess.h"
#include "ssh/SSHSubsystemHandler.h"
#include "ssh/SSHTerminalInfo.h"

namespace corvane::ssh {

class TShellSSHSubsystemHandler;
// The bytes may be rewritten in place.
using TSSHEncodedStringEvent = std::function<void(TShellSSHSubsystemHandler& Sender, ByteArray& Buf)>;

class TShellSSHSubsystemHandler : public TCustomSSHSubsystemHandler {
public:
  TShellSSHSubsystemHandler() = default;

  TSSHSubsystemHandlerType HandlerType() const override { return shtSynchronous; }

  // The command of an "exec" channel; empty for an interactive shell.
  const std::string& Command() const noexcept { return FCommand; }
  void SetCommand(std::string Value) { FCommand = std::move(Value); }
  // A complete command line run instead, without the interpreter: split into a program and its
  // arguments as platform::SplitCommandLine does, the program looked up on the process's PATH.
  const std::string& RawCommandLine() const noexcept { return FRawCommandLine; }
  void SetRawCommandLine(std::string Value) { FRawCommandLine = std::move(Value); }
  // Client input is UTF-8; off (after creation), Windows-1252.
  bool UseUTF8() const noexcept { return FUseUTF8; }
  void SetUseUTF8(bool Value) noexcept { FUseUTF8 = Value; }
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

  // On the handler's thread: each piece of client input before it is decoded, and each piece of
  // output (standard output and standard error alike) before it is sent. Set before the thread
  // starts.
  TSSHEncodedStringEvent OnBeforeDecoding;
  TSSHEncodedStringEvent OnAfterEncoding;

protected:
  void InitializeHandler() override;
  void WorkLoop() override;
  void WindowChanged(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height) override;
  void InputActivity() override;

private:
  // Relays until the process has ended and its output is drained, or the channel is gone.
  // True when the process ended (its status is then known).
  bool Relay(TShellProcess& Process);
  // Client input as the process takes it.
  void DecodeInput(std::span<const uint8_t> Bytes, ByteArray& Decoded);
  // Output of the process to the client, through OnAfterEncoding.
  void SendOutput(std::span<const uint8_t> Bytes, bool Error);

  std::string FCommand, FRawCommandLine, FCurrentDirectory, FAccountName;
  bool FUseUTF8 = false;
  std::optional<TTerminalInfo> FTerminal;
  std::optional<TShellView> FView;
  // Wakes the relay loop when the client sends something (eventfd).
  platform::TDescriptor FWake;
  // The running process, for window changes from the engine's thread.
  std::mutex FProcessLock;
  TShellProcess* FProcess = nullptr;
};

}  // namespace corvane::ssh
