// The test server of tests/ssh/TestSSHServer.h with authentication and channels served: the
// password table, the public keys of the fixtures, a keyboard-interactive password prompt,
// shells and commands (on a pseudo-terminal when one was asked for) and an "echo" subsystem
// that sends back what it gets. Shells and commands run as "nobody" when the tests run as root.
#pragma once

#include <unistd.h>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "ssh/SSHShellHandler.h"
#include "tests/ssh/TestSSHServer.h"
#include "tests/ssh/TestSSHSession.h"

namespace corvane::ssh::test {

// Sends back every byte it gets and ends the channel after the client's EOF.
class TEchoHandler : public TCustomSSHSubsystemHandler {
public:
  TSSHSubsystemHandlerType HandlerType() const override { return shtSynchronous; }

protected:
  void WorkLoop() override {
    SetFlushCachedData(true);
    std::array<uint8_t, 16384> Buffer{};
    while (!IsTerminated() && Connected()) {
      WaitForInputData(100);
      for (size_t Count; (Count = ReadInput(Buffer)) > 0;) {
        // Wait while the client's window is full, as real workers do.
        while (!CanSendOutput() && Connected() && !IsTerminated()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        WriteOutput(std::span<const uint8_t>(Buffer).first(Count));
      }
      if (InputEnded()) {
        SetExitCode(0);
        Disconnect();
      }
    }
  }
};

// Per connection: its worker threads, which end with the engine (never inside an event).
struct TSessionWorkers {
  std::vector<std::unique_ptr<TSSHSubsystemThread>> Threads;
  std::set<const TSSHTunnelConnection*> Terminals;
  std::map<const TSSHTunnelConnection*, TTerminalInfo> TerminalOf;
};

inline std::string ShellAccount() { return ::geteuid() == 0 ? "nobody" : ""; }

inline void ServeSessions(TSSHServer& Engine, const std::map<std::string, std::string>& Passwords,
                          std::vector<ByteArray> AcceptedKeys) {
  auto Workers = std::make_shared<TSessionWorkers>();
  Engine.AllowedSubsystems().push_back("echo");
  Engine.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
  Engine.OnAuthPassword = [Passwords](TSSHServer&, const std::string& User, const std::string& Password,
                                      bool& Accept, bool&) {
    const auto Found = Passwords.find(User);
    Accept = Found != Passwords.end() && Found->second == Password;
  };
  Engine.OnAuthPublicKey = [AcceptedKeys](TSSHServer&, const std::string& User, TSSHKey& Key, TSSHPublicKeyProof,
                                          bool& Accept) {
    Accept = User == "alice" && std::find(AcceptedKeys.begin(), AcceptedKeys.end(), BlobOf(Key)) != AcceptedKeys.end();
  };
  Engine.OnAuthKeyboard = [](TSSHServer&, const std::string&, const TSSHStringList&, std::string&, std::string&,
                             TSSHStringList& Requests, std::vector<bool>& Echoes) {
    Requests = {"Password: "};
    Echoes = {false};
  };
  Engine.OnAuthKeyboardResponse = [Passwords](TSSHServer& Sender, const TSSHStringList&,
                                              const TSSHStringList& Responses, std::string&, std::string&,
                                              TSSHStringList&, std::vector<bool>&, bool& Accept) {
    const auto Found = Passwords.find(Sender.Username());
    Accept = Found != Passwords.end() && Responses.size() == 1 && Responses[0] == Found->second;
  };
  Engine.OnTerminalRequest = [Workers](TSSHServer&, const TSSHChannel& Channel, TTerminalInfo& Info, bool&) {
    Workers->TerminalOf.insert_or_assign(Channel.get(), Info);
  };
  const auto StartShell = [Workers](const TSSHChannel& Channel, const std::string& Command) {
    auto Thread = std::make_unique<TSSHSubsystemThread>(
        TCustomSSHSubsystemHandler::ClassOf<TShellSSHSubsystemHandler>(), Channel, true);
    auto& Handler = static_cast<TShellSSHSubsystemHandler&>(*Thread->Handler());
    Handler.SetAccountName(ShellAccount());
    Handler.SetCommand(Command);
    Handler.SetUseUTF8(true);  // input reaches the process unchanged, as in the service
    if (const auto Found = Workers->TerminalOf.find(Channel.get()); Found != Workers->TerminalOf.end())
      Handler.SetTerminal(Found->second);
    Thread->Start();
    Workers->Threads.push_back(std::move(Thread));
  };
  Engine.OnOpenShell = [StartShell](TSSHServer&, const TSSHChannel& Channel) { StartShell(Channel, ""); };
  Engine.OnOpenCommand = [StartShell](TSSHServer&, const TSSHChannel& Channel, const std::string& Command) {
    StartShell(Channel, Command);
  };
  Engine.OnOpenSubsystem = [Workers](TSSHServer&, const TSSHChannel& Channel, const std::string&) {
    Workers->Threads.push_back(
        std::make_unique<TSSHSubsystemThread>(TCustomSSHSubsystemHandler::ClassOf<TEchoHandler>(), Channel, false));
  };
}

}  // namespace corvane::ssh::test
