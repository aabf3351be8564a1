// The shell and command worker: start the process, relay both ways, report how it ended.
#include "ssh/SSHShellHandler.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "platform/Charset.h"
#include "platform/Process.h"

namespace corvane::ssh {

namespace {

constexpr size_t RelayChunk = 32768;
// How long output may still come after the process ended (a background job may hold the
// pipes open), and the grace a process gets when its channel goes first.
constexpr auto DrainGrace = std::chrono::milliseconds(200);
constexpr int StopGraceMs = 500;

// Reads what a non-blocking descriptor holds now; false once it has ended (EOF, or EIO on a
// terminal whose other side has closed).
bool ReadAvailable(int Handle, std::span<uint8_t> Chunk, size_t& Count) {
  Count = 0;
  const ssize_t Got = ::read(Handle, Chunk.data(), Chunk.size());
  if (Got > 0) {
    Count = static_cast<size_t>(Got);
    return true;
  }
  return Got < 0 && (errno == EAGAIN || errno == EINTR);
}

}  // namespace

void TShellSSHSubsystemHandler::InitializeHandler() {
  FWake = platform::TDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  FCurrentDirectory.clear();
  FUseUTF8 = false;
}

void TShellSSHSubsystemHandler::DecodeInput(std::span<const uint8_t> Bytes, ByteArray& Decoded) {
  Decoded.assign(Bytes.begin(), Bytes.end());
  if (OnBeforeDecoding) OnBeforeDecoding(*this, Decoded);
  // Windows-1252 maps byte by byte, so pieces split anywhere decode alike.
  if (!FUseUTF8) Decoded = platform::BytesOf(platform::AnsiToUTF8(platform::StringOf(Decoded)));
}

void TShellSSHSubsystemHandler::SendOutput(std::span<const uint8_t> Bytes, bool Error) {
  ByteArray Encoded;
  if (OnAfterEncoding) {
    Encoded.assign(Bytes.begin(), Bytes.end());
    OnAfterEncoding(*this, Encoded);
    Bytes = Encoded;
  }
  Error ? WriteExtendedOutput(Bytes) : WriteOutput(Bytes);
}

void TShellSSHSubsystemHandler::InputActivity() {
  if (FWake.Valid()) {
    const uint64_t One = 1;
    (void)!::write(FWake.Get(), &One, sizeof(One));
  }
}

void TShellSSHSubsystemHandler::WindowChanged(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height) {
  if (FTerminal) {
    FTerminal->BeginUpdate();
    FTerminal->SetCols(Cols);
    FTerminal->SetRows(Rows);
    FTerminal->SetWidth(Width);
    FTerminal->SetHeight(Height);
    FTerminal->EndUpdate();
  }
  std::lock_guard Lock(FProcessLock);
  if (FProcess) FProcess->Resize(Cols, Rows, Width, Height);
}

void TShellSSHSubsystemHandler::WorkLoop() {
  // A write to a process that closed its input must fail with EPIPE, not end the server.
  sigset_t Pipe;
  ::sigemptyset(&Pipe);
  ::sigaddset(&Pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &Pipe, nullptr);

  SetFlushCachedData(true);
  std::optional<TShellProcess> Process;
  try {
    TShellOptions Options;
    Options.Account = ResolveShellAccount(FAccountName);
    if (!FRawCommandLine.empty())
      Options.Program = platform::SplitCommandLine(FRawCommandLine);
    else
      Options.Command = FCommand;
    Options.Directory = FCurrentDirectory;
    Options.Terminal = FTerminal;
    Options.View = FView;
    Process.emplace(Options);
  } catch (const std::exception& Error) {
    // The client learns why and gets its channel back.
    const std::string Text = std::string(Error.what()) + "\r\n";
    WriteExtendedOutput(std::span(reinterpret_cast<const uint8_t*>(Text.data()), Text.size()));
    SetExitCode(1);
    Disconnect();
    return;
  }
  {
    std::lock_guard Lock(FProcessLock);
    FProcess = &*Process;
  }
  const bool Ended = Relay(*Process);
  {
    std::lock_guard Lock(FProcessLock);
    FProcess = nullptr;
  }
  if (Ended && Connected()) {
    const int Status = *Process->TryWait();
    if (WIFSIGNALED(Status))
      SetExitSignal(SignalName(WTERMSIG(Status)), "");
    else
      SetExitCode(static_cast<uint32_t>(WEXITSTATUS(Status)));
    Disconnect();
  } else {
    Process->Stop(StopGraceMs);
    Disconnect();
  }
  Terminate();
}

bool TShellSSHSubsystemHandler::Relay(TShellProcess& Process) {
  std::array<uint8_t, RelayChunk> Input{}, Output{};
  // Client input decoded for the process, and how much of it the process has taken.
  ByteArray Pending;
  size_t InputStart = 0;
  bool OutputOpen = true, ErrorOpen = Process.Error() >= 0;
  std::optional<std::chrono::steady_clock::time_point> EndedAt;

  while (!IsTerminated() && Connected()) {
    // Client input: take from the spool only what the process can be given, so the window the
    // client gets back follows what the process really reads.
    bool Progress = false;
    if (Process.Input() >= 0) {
      if (InputStart == Pending.size()) {
        InputStart = 0;
        Pending.clear();
        if (const size_t Count = ReadInput(Input); Count > 0) DecodeInput(std::span<const uint8_t>(Input).first(Count), Pending);
      }
      if (InputStart < Pending.size()) {
        const ssize_t Written = ::write(Process.Input(), Pending.data() + InputStart, Pending.size() - InputStart);
        if (Written > 0) {
          InputStart += static_cast<size_t>(Written);
          Progress = true;
        } else if (Written < 0 && errno != EAGAIN && errno != EINTR) {
          InputStart = Pending.size();
          Process.CloseInput();
        }
      }
      if (InputStart == Pending.size() && InputEnded()) Process.CloseInput();
    } else {
      // The process reads no more: what the client still sends is dropped.
      while (ReadInput(Input) > 0) {
      }
    }

    // Output, while the channel can take it; standard error first.
    bool Sent = false;
    if (CanSendOutput()) {
      for (const bool Error : {true, false}) {
        bool& Open = Error ? ErrorOpen : OutputOpen;
        if (!Open) continue;
        size_t Count = 0;
        Open = ReadAvailable(Error ? Process.Error() : Process.Output(), Output, Count);
        if (!Open) (Error ? Process.CloseError() : Process.CloseOutput());
        if (Count == 0) continue;
        SendOutput(std::span<const uint8_t>(Output).first(Count), Error);
        Sent = true;
      }
    }

    if (Process.TryWait()) {
      if (!OutputOpen && !ErrorOpen) return true;
      const auto Now = std::chrono::steady_clock::now();
      if (!EndedAt || Sent) EndedAt = Now;
      if (Now - *EndedAt > DrainGrace) return true;
    }
    if (Sent || Progress) continue;
    // Idle: wait for the client, the process's output, or room in its input. Without window
    // the output waits for the client's adjustment, which does not wake this poll: look again
    // soon.
    const bool CanSend = CanSendOutput();
    pollfd Wait[4] = {{FWake.Get(), POLLIN, 0},
                      {InputStart < Pending.size() ? Process.Input() : -1, POLLOUT, 0},
                      {CanSend && OutputOpen ? Process.Output() : -1, POLLIN, 0},
                      {CanSend && ErrorOpen ? Process.Error() : -1, POLLIN, 0}};
    ::poll(Wait, 4, CanSend && !EndedAt ? 100 : 10);
    uint64_t Count = 0;
    (void)!::read(FWake.Get(), &Count, sizeof(Count));
  }
  return false;
}

}  // namespace corvane::ssh
