/*
 * Limits parallel credential checks per client address. Admit reads an address's stored standing
 * when its first check begins, then counts in memory while checks overlap, and hands out a
 * move-only TCheck. Ending that check updates the count and wakes the waiting callers. One mutex
 * guards both maps, and blocked addresses are refused before anything else is looked at.
 */
#include "server/TarpitLedger.h"

#include <algorithm>
#include <utility>

#include "core/CVDBObject.h"

namespace corvane::server {

TTarpitLedger::TCheck::TCheck(TCheck&& Other) noexcept
    : FLedger(std::exchange(Other.FLedger, nullptr)), FIP(std::move(Other.FIP)) {}

TTarpitLedger::TCheck& TTarpitLedger::TCheck::operator=(TCheck&& Other) noexcept {
  if (this != &Other) {
    // The check held so far ends first; otherwise its address would stay counted forever.
    Release();
    FLedger = std::exchange(Other.FLedger, nullptr);
    FIP = std::move(Other.FIP);
  }
  return *this;
}

void TTarpitLedger::TCheck::Failed(bool Tarpitted) noexcept { End(true, Tarpitted); }

void TTarpitLedger::TCheck::Release() noexcept { End(false, false); }

void TTarpitLedger::TCheck::End(bool Failed, bool Tarpitted) noexcept {
  // The pointer is cleared before the call, so a check ends once: after Failed, the destructor's
  // Release does nothing.
  if (FLedger != nullptr) std::exchange(FLedger, nullptr)->End(FIP, Failed, Tarpitted);
}

TTarpitLedger::TAdmission TTarpitLedger::Admit(const std::string& IP, core::TCVDBObj& DBO, int32_t Threshold,
                                               std::chrono::milliseconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  std::unique_lock Lock(FLock);
  for (;;) {
    if (BlockedLocked(IP)) return {TVerdict::Tarpitted, {}};
    // Looked up anew after each wait, since End may have erased the entry meanwhile.
    const auto Found = FChecking.find(IP);
    if (Found == FChecking.end()) {
      // Read under the lock, so no other check of IP begins meanwhile; checks of an address
      // under way keep its count from here on, so waiting checks need no database.
      TAddress Address;
      if (!DBO.TarpitStanding(IP, Address.Failures, Address.Tarpitted)) return {TVerdict::Unreadable, {}};
      if (Address.Tarpitted) return {TVerdict::Tarpitted, {}};
      Address.Checking = 1;
      FChecking.emplace(IP, Address);
      return {TVerdict::Admitted, TCheck(*this, IP)};
    }
    TAddress& Address = Found->second;
    if (Address.Tarpitted) return {TVerdict::Tarpitted, {}};
    // With Threshold 5, 3 failures and 1 check, 4 < 5 admits another; the next caller sees 5 and
    // waits. A failure keeps the sum at 5, a release lowers it.
    if (Address.Failures + Address.Checking < Threshold) {
      ++Address.Checking;
      return {TVerdict::Admitted, TCheck(*this, IP)};
    }
    // The deadline is fixed at entry, so repeated wake-ups do not extend the wait.
    if (FEnded.wait_until(Lock, Deadline) == std::cv_status::timeout) return {TVerdict::Crowded, {}};
  }
}

void TTarpitLedger::End(const std::string& IP, bool Failed, bool Tarpitted) noexcept {
  {
    const std::lock_guard Lock(FLock);
    const auto Found = FChecking.find(IP);
    if (Found == FChecking.end()) return;
    TAddress& Address = Found->second;
    if (Failed) ++Address.Failures;
    Address.Tarpitted = Address.Tarpitted || Tarpitted;
    // The last check ends: the next one reads the stored state again (expired failures, the
    // console's changes).
    if (--Address.Checking <= 0) FChecking.erase(Found);
  }
  // Waiters for different addresses share this condition, so all must wake and look again.
  FEnded.notify_all();
}

void TTarpitLedger::Block(const std::string& IP, int32_t Minutes) {
  {
    const std::lock_guard Lock(FLock);
    FBlockedUntil[IP] = std::chrono::steady_clock::now() + std::chrono::minutes(std::max(Minutes, 0));
  }
  FEnded.notify_all();
}

bool TTarpitLedger::Blocked(const std::string& IP) {
  const std::lock_guard Lock(FLock);
  return BlockedLocked(IP);
}

bool TTarpitLedger::BlockedLocked(const std::string& IP) {
  const auto Found = FBlockedUntil.find(IP);
  if (Found == FBlockedUntil.end()) return false;
  // Expired blocks are removed when next looked up.
  if (std::chrono::steady_clock::now() < Found->second) return true;
  FBlockedUntil.erase(Found);
  return false;
}

}  // namespace corvane::server
