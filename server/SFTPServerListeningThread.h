// TSSHServerListeningThread: the server's listening socket and the thread that accepts
// connections on it. Binding and listening happen in Listen, on the caller's thread, so a
// failure reaches whoever starts the server; the thread then hands each accepted connection to
// the admission step and closes the connections that step refuses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace corvane::platform {
class TSocket;
}

namespace corvane::server {

class TSSHServerListeningThread {
public:
  // The admission step: it takes Socket (moves it out) when it admits the connection, or sets
  // Reject, after which the thread closes the connection.
  using TNewConnectionEvent = std::function<void(std::unique_ptr<platform::TSocket>& Socket, bool& Reject)>;

  TSSHServerListeningThread(std::string Address, int32_t Port);
  // Stops the thread and closes the listening socket.
  ~TSSHServerListeningThread();
  TSSHServerListeningThread(const TSSHServerListeningThread&) = delete;
  TSSHServerListeningThread& operator=(const TSSHServerListeningThread&) = delete;

  // Binds and listens; raises EBaseError "Failed to bind server socket" with the address, port
  // and the system's reason.
  void Listen();
  // Starts accepting (after Listen).
  void Start();
  // Stops accepting and waits until the thread has ended.
  void Terminate();

  const std::string& Address() const noexcept { return FAddress; }
  int32_t Port() const noexcept { return FPort; }
  // Port, or the port the system chose when Port is 0.
  int32_t BoundPort() const noexcept { return FBoundPort; }

  TNewConnectionEvent OnNewConnection;
  // Runs after every pass of the accept loop, on the listening thread.
  std::function<void()> OnIdle;

private:
  void Execute(std::stop_token Stop);
  void Admit(std::unique_ptr<platform::TSocket> Socket);

  std::string FAddress;
  int32_t FPort;
  int32_t FBoundPort = 0;
  std::unique_ptr<platform::TSocket> FSocket;
  std::jthread FThread;
};

}  // namespace corvane::server
