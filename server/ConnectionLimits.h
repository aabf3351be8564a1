// What keeps a flood of connections from taking the server: how long a connection may stay
// unauthenticated, how many may be unauthenticated at once (globally, with random early drop
// as OpenSSH's MaxStartups, and per address), how many channels one connection may hold and
// how many processes one account may run. The limits are fixed at the listener's start from
// the descriptors the process may hold.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

namespace corvane::server {

struct TConnectionLimits {
  // A connection not authenticated by then is closed, whatever it sends meanwhile.
  std::chrono::milliseconds LoginGraceTime{std::chrono::seconds(120)};
  // Unauthenticated connections: from StartupsBegin on a new one is dropped with probability
  // StartupsRate percent, rising linearly to 100 at StartupsFull.
  int32_t StartupsBegin = 0;
  int32_t StartupsRate = 30;
  int32_t StartupsFull = 0;
  // Unauthenticated connections from one address at once.
  int32_t PerSourceStartups = 10;
  // Channels a client may have open on one connection (OpenSSH's MaxSessions).
  int32_t MaxChannels = 10;
  // Shells and commands one account may run at once, over all its connections.
  int32_t MaxAccountProcesses = 32;

  // The defaults for a process that may hold DescriptorLimit descriptors: half of them for
  // unauthenticated connections at most (the rest stays for sessions, their databases and
  // files), early drop from three quarters of that on.
  static TConnectionLimits ForDescriptors(uint64_t DescriptorLimit);
};

// Raises the process's soft descriptor limit to its hard limit (the default soft limit of
// 1,024 is gone after a few hundred connections); returns the soft limit in force.
uint64_t RaiseDescriptorLimit() noexcept;

// Counts the unauthenticated connections and decides on each new one. Thread-safe.
class TStartupGate : public std::enable_shared_from_this<TStartupGate> {
public:
  // Held by an admitted connection until it authenticates or ends.
  class TTicket {
  public:
    TTicket(std::shared_ptr<TStartupGate> Gate, std::string Address) noexcept
        : FGate(std::move(Gate)), FAddress(std::move(Address)) {}
    ~TTicket() { Release(); }
    TTicket(const TTicket&) = delete;
    TTicket& operator=(const TTicket&) = delete;
    // The connection no longer counts (it authenticated).
    void Release() noexcept;

  private:
    std::shared_ptr<TStartupGate> FGate;
    std::string FAddress;
  };

  // A ticket for a connection from Address, or none when it is dropped. The first drop after a
  // quiet spell logs one line for the whole burst.
  std::unique_ptr<TTicket> Enter(const std::string& Address, const TConnectionLimits& Limits);
  size_t Count();

  // A drop this long after the previous one begins a new burst (and logs again).
  std::chrono::milliseconds BurstQuiet{std::chrono::seconds(10)};

private:
  void Leave(const std::string& Address) noexcept;
  void LogDrop(const std::string& Address, const std::string& Reason);

  std::mutex FAccess;
  int32_t FCount = 0;
  std::map<std::string, int32_t> FPerAddress;
  std::minstd_rand FRandom{std::random_device{}()};
  std::chrono::steady_clock::time_point FLastDrop{};
  bool FDropped = false;
};

// The shells and commands running per account, over all connections. Thread-safe.
class TAccountProcesses {
public:
  // Released when the process's channel has ended.
  using TToken = std::shared_ptr<void>;
  // A token for one more process of Account, or none when it runs Limit already.
  static TToken Enter(const std::string& Account, int32_t Limit);
  static int32_t Count(const std::string& Account);
};

}  // namespace corvane::server
