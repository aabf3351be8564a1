/*
 * Derives connection limits from the descriptor limit and enforces two kinds of count with objects
 * that give their place back when destroyed. The startup gate admits or drops a new connection
 * under its mutex and hands out a ticket, whose release lowers the total and the address's count.
 * Processes are counted per account in a map shared by the whole program, and a token's end lowers
 * that count. Both maps drop an entry that reaches zero, so they hold only what is active.
 */
#include "server/ConnectionLimits.h"

#include <sys/resource.h>

#include <algorithm>

#include "core/CoreLog.h"

namespace corvane::server {

namespace {

// Each unauthenticated connection has a thread, whose stack takes two of the 65,530 memory
// mappings a process has by default: beyond this many, threads could not be made.
constexpr uint64_t MaxStartupsFull = 16384;

}  // namespace

TConnectionLimits TConnectionLimits::ForDescriptors(uint64_t DescriptorLimit) {
  TConnectionLimits Limits;
  // A limit of 1,024 gives StartupsFull 512 and StartupsBegin 384. The clamp also covers the 0 of
  // a failed limit query, which gives 16 and 12, and an unlimited value, which gives 16,384 and
  // 12,288.
  Limits.StartupsFull = static_cast<int32_t>(std::clamp<uint64_t>(DescriptorLimit / 2, 16, MaxStartupsFull));
  Limits.StartupsBegin = Limits.StartupsFull / 4 * 3;
  return Limits;
}

uint64_t RaiseDescriptorLimit() noexcept {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return 0;
  if (Limit.rlim_cur < Limit.rlim_max) {
    rlimit Raised = Limit;
    Raised.rlim_cur = Limit.rlim_max;
    // Limit changes only on success, so a refused raise still returns the soft limit in force.
    if (::setrlimit(RLIMIT_NOFILE, &Raised) == 0) Limit = Raised;
  }
  return Limit.rlim_cur;
}

// ---- TStartupGate ----

void TStartupGate::TTicket::Release() noexcept {
  // The reset below makes a second call do nothing, so a ticket released at authentication is not
  // counted off again by its destructor.
  if (!FGate) return;
  FGate->Leave(FAddress);
  FGate.reset();
}

std::unique_ptr<TStartupGate::TTicket> TStartupGate::Enter(const std::string& Address,
                                                           const TConnectionLimits& Limits) {
  std::unique_lock Lock(FAccess);
  const int32_t FromAddress = [&] {
    const auto Found = FPerAddress.find(Address);
    return Found == FPerAddress.end() ? 0 : Found->second;
  }();
  std::string Reason;
  if (FromAddress >= Limits.PerSourceStartups) {
    Reason = "[" + std::to_string(FromAddress) + " from [" + Address + "], limit per address -> " +
             std::to_string(Limits.PerSourceStartups) + "]";
  } else if (FCount >= Limits.StartupsBegin) {
    // OpenSSH's random early drop: Rate percent at Begin, rising linearly to all at Full.
    const int32_t Span = std::max(Limits.StartupsFull - Limits.StartupsBegin, 1);
    // With 384:30:512 and 448 connections, Past is 64 of Span 128, so the chance is 30 + 70 * 64 /
    // 128 = 65 percent. Span is at least 1 to keep the division valid.
    const int32_t Past = std::min(FCount - Limits.StartupsBegin, Span);
    const double Chance =
        FCount >= Limits.StartupsFull ? 1.0 : (Limits.StartupsRate + (100.0 - Limits.StartupsRate) * Past / Span) / 100;
    if (std::uniform_real_distribution<double>(0, 1)(FRandom) < Chance) {
      Reason = "[" + std::to_string(FCount) + ", limit -> " + std::to_string(Limits.StartupsBegin) + ":" +
               std::to_string(Limits.StartupsRate) + ":" + std::to_string(Limits.StartupsFull) + "]";
    }
  }
  if (!Reason.empty()) {
    const auto Now = std::chrono::steady_clock::now();
    // FLastDrop moves with every drop, so a steady flood stays one burst however long it lasts;
    // only a gap above BurstQuiet logs again. The lock is released before logging so that other
    // connections need not wait for it.
    const bool NewBurst = !FDropped || Now - FLastDrop > BurstQuiet;
    FDropped = true;
    FLastDrop = Now;
    Lock.unlock();
    if (NewBurst) LogDrop(Address, Reason);
    return nullptr;
  }
  ++FCount;
  ++FPerAddress[Address];
  // shared_from_this requires the gate to be owned by a shared_ptr; the ticket then keeps the gate
  // alive until its release.
  return std::make_unique<TTicket>(shared_from_this(), Address);
}

size_t TStartupGate::Count() {
  const std::lock_guard Lock(FAccess);
  return static_cast<size_t>(FCount);
}

void TStartupGate::Leave(const std::string& Address) noexcept {
  const std::lock_guard Lock(FAccess);
  --FCount;
  const auto Found = FPerAddress.find(Address);
  if (Found != FPerAddress.end() && --Found->second <= 0) FPerAddress.erase(Found);
}

void TStartupGate::LogDrop(const std::string& Address, const std::string& Reason) {
  core::CoreLog(0, 304,
                "Too many unauthenticated connections " + Reason + ": new ones are dropped early, starting with [" +
                    Address + "] (one line per burst)");
}

// ---- TAccountProcesses ----

namespace {

std::mutex ProcessesAccess;
std::map<std::string, int32_t> ProcessCounts;

// One running process of an account; it leaves the count when it goes.
struct TProcessSlot {
  // Construction does not count: Enter has already raised the count that the destructor lowers.
  explicit TProcessSlot(std::string Name) : Account(std::move(Name)) {}
  ~TProcessSlot() {
    const std::lock_guard Lock(ProcessesAccess);
    const auto Found = ProcessCounts.find(Account);
    if (Found != ProcessCounts.end() && --Found->second <= 0) ProcessCounts.erase(Found);
  }
  TProcessSlot(const TProcessSlot&) = delete;
  TProcessSlot& operator=(const TProcessSlot&) = delete;
  std::string Account;
};

}  // namespace

TAccountProcesses::TToken TAccountProcesses::Enter(const std::string& Account, int32_t Limit) {
  {
    const std::lock_guard Lock(ProcessesAccess);
    const auto Found = ProcessCounts.find(Account);
    if (Found != ProcessCounts.end() && Found->second >= Limit) return nullptr;
    // An account without an entry runs nothing, so only a limit of zero or less refuses it. With
    // Limit 1 the first process enters and the second is refused above.
    if (Found == ProcessCounts.end() && Limit <= 0) return nullptr;
    ++ProcessCounts[Account];
  }
  // Copies of the token share one slot, and the count falls when the last copy goes;
  // shared_ptr<void> still runs the slot's destructor.
  return std::make_shared<TProcessSlot>(Account);
}

int32_t TAccountProcesses::Count(const std::string& Account) {
  const std::lock_guard Lock(ProcessesAccess);
  const auto Found = ProcessCounts.find(Account);
  return Found == ProcessCounts.end() ? 0 : Found->second;
}

}  // namespace corvane::server
