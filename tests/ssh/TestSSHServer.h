// A real SSH server for the tests of the SSH and SFTP work: TSSHServer engines on a TCP
// socket bound to an ephemeral port of 127.0.0.1, one thread per connection (as the service
// runs them), with the fixed RSA host key of the fixtures and a small password table. A test
// starts it, points real clients at Port(), and reads what each connection reported; the
// destructor stops every thread and socket it started, also when the test fails.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ssh/SSHKeyStorage.h"
#include "ssh/SSHServer.h"

#ifndef CORVANE_TEST_DATA_DIR
#error "TestSSHServer.h needs the SSH fixtures (CORVANE_TEST_DATA_DIR)"
#endif

namespace corvane::ssh::test {

// What one connection did, as its engine reported it.
struct TSSHConnectionReport {
  std::vector<int32_t> Errors;  // every OnError code, in order
  bool Closed = false;          // OnCloseConnection fired
  bool KeysInPlace = false;     // a key exchange completed (a session identifier exists)
  int Renegotiations = 0;       // completed re-exchanges (OnCiphersNegotiated)
  int IgnoreMessages = 0;
  size_t IgnoredBytes = 0;
  std::string ClientSoftware;
  TSSHKexAlgorithm Kex = 0;
  TSSHEncryptionAlgorithm CipherCS = SSH_CIPHER_NONE, CipherSC = SSH_CIPHER_NONE;
  TSSHMacAlgorithm MacCS = SSH_MAC_NONE, MacSC = SSH_MAC_NONE;
  TSSHCompressionAlgorithm CompressionCS = 0, CompressionSC = 0;
};

class TTestSSHServer {
public:
  // Configure runs on every new engine before Open (algorithm switches and events); events it
  // assigns are kept, the harness adds its own around them.
  explicit TTestSSHServer(std::function<void(TSSHServer&)> Configure = {}) : FConfigure(std::move(Configure)) {
    FHostKey.LoadPrivateKey(std::string(CORVANE_TEST_DATA_DIR) + "/rsa-pem", "");
    FKeys.Add(&FHostKey);
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof(Address);
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
        ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
      throw std::runtime_error("test server cannot listen");
    FPort = ntohs(Address.sin_port);
    FAcceptor = std::thread([this] { AcceptLoop(); });
  }

  ~TTestSSHServer() {
    FStop = true;
    FAcceptor.join();
    std::vector<std::thread> Sessions;
    {
      std::lock_guard Lock(FMutex);
      Sessions.swap(FSessions);
    }
    for (auto& Session : Sessions) Session.join();
    ::close(FListener);
  }

  TTestSSHServer(const TTestSSHServer&) = delete;
  TTestSSHServer& operator=(const TTestSSHServer&) = delete;

  uint16_t Port() const noexcept { return FPort; }
  // Users and passwords the authentication events accept.
  const std::map<std::string, std::string>& Passwords() const noexcept { return FPasswords; }
  TSSHKey& HostKey() noexcept { return FHostKey; }

  // The reports of the connections that have ended, once Count of them have (or the time
  // is up: then whatever there is).
  std::vector<TSSHConnectionReport> WaitForReports(size_t Count, std::chrono::seconds Timeout = std::chrono::seconds(20)) {
    std::unique_lock Lock(FMutex);
    FChanged.wait_for(Lock, Timeout, [&] { return FReports.size() >= Count; });
    return FReports;
  }

private:
  void AcceptLoop() {
    while (!FStop) {
      pollfd Poll{FListener, POLLIN, 0};
      if (::poll(&Poll, 1, 50) <= 0) continue;
      const int Socket = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (Socket < 0) continue;
      std::lock_guard Lock(FMutex);
      FSessions.emplace_back([this, Socket] { RunSession(Socket); });
    }
  }

  void RunSession(int Socket) {
    TSSHConnectionReport Report;
    bool EndOfInput = false;
    {
      TSSHServer Engine;
      Engine.SetKeyStorage(&FKeys);
      if (FConfigure) FConfigure(Engine);
      Engine.OnSend = [Socket](TSSHClass&, std::span<const uint8_t> Buffer) {
        while (!Buffer.empty()) {
          const ssize_t Sent = ::send(Socket, Buffer.data(), Buffer.size(), MSG_NOSIGNAL);
          if (Sent <= 0) throw std::runtime_error("peer gone");
          Buffer = Buffer.subspan(static_cast<size_t>(Sent));
        }
      };
      Engine.OnReceive = [Socket, &EndOfInput](TSSHClass&, std::span<uint8_t> Buffer, int32_t& Written) {
        const ssize_t Received = ::recv(Socket, Buffer.data(), Buffer.size(), MSG_DONTWAIT);
        if (Received > 0)
          Written = static_cast<int32_t>(Received);
        else if (Received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
          EndOfInput = true;
      };
      const auto OnError = Engine.OnError;
      Engine.OnError = [&Report, OnError](TSSHClass& Sender, int32_t Code) {
        Report.Errors.push_back(Code);
        if (OnError) OnError(Sender, Code);
      };
      Engine.OnCloseConnection = [&Report](TSSHClass&) { Report.Closed = true; };
      const auto OnRenewed = Engine.OnCiphersNegotiated;
      Engine.OnCiphersNegotiated = [&Report, OnRenewed](TSSHClass& Sender) {
        ++Report.Renegotiations;
        if (OnRenewed) OnRenewed(Sender);
      };
      const auto OnSpecial = Engine.OnSpecialMessageReceived;
      Engine.OnSpecialMessageReceived = [&Report, OnSpecial](TSSHServer& Sender, int32_t Code,
                                                             std::span<const uint8_t> Payload) {
        if (Code == SSH_MSG_IGNORE) {
          ++Report.IgnoreMessages;
          Report.IgnoredBytes += Payload.size();
        }
        if (OnSpecial) OnSpecial(Sender, Code, Payload);
      };
      try {
        Engine.Open();
        while (!FStop && !Report.Closed && !EndOfInput) {
          pollfd Poll{Socket, POLLIN, 0};
          if (::poll(&Poll, 1, 50) > 0) Engine.DataAvailable();
        }
      } catch (const std::exception&) {
        // The peer went away while the engine wrote to it.
      }
      Report.KeysInPlace = !Engine.SessionID().empty();
      Report.ClientSoftware = Engine.ClientSoftwareName();
      Report.Kex = Engine.KexAlgorithm();
      Report.CipherCS = Engine.EncryptionAlgorithmClientToServer();
      Report.CipherSC = Engine.EncryptionAlgorithmServerToClient();
      Report.MacCS = Engine.MacAlgorithmClientToServer();
      Report.MacSC = Engine.MacAlgorithmServerToClient();
      Report.CompressionCS = Engine.CompressionAlgorithmClientToServer();
      Report.CompressionSC = Engine.CompressionAlgorithmServerToClient();
    }
    ::close(Socket);
    std::lock_guard Lock(FMutex);
    FReports.push_back(std::move(Report));
    FChanged.notify_all();
  }

  std::function<void(TSSHServer&)> FConfigure;
  TSSHKey FHostKey;
  TSSHMemoryKeyStorage FKeys;
  std::map<std::string, std::string> FPasswords{{"alice", "wonderland"}, {"bob", "builder"}};
  int FListener = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FAcceptor;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<std::thread> FSessions;
  std::vector<TSSHConnectionReport> FReports;
};

}  // namespace corvane::ssh::test
