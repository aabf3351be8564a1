// The tarpit's side that lives in the server process: the credential checks under way for each
// client address, and the addresses whose failures could not be recorded. Beside the failures
// and entries stored in the configuration database it decides, for every session of the
// process at once, whether a credential may be checked at all: parallel connections of one
// address together get no more guesses than the failure threshold allows, and an address whose
// failure could not be written is refused as if tarpitted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace corvane::core {
class TCVDBObj;
}

namespace corvane::server {

// How long a check waits for the checks of its address under way before it is refused: long
// enough for many parallel logins from one address, each check taking milliseconds.
inline constexpr std::chrono::milliseconds CheckWaitLimit{30000};

class TTarpitLedger {
public:
  // A credential check admitted by the ledger; it counts for its address until it ends. End it
  // with Failed once its failure is stored, else with Release.
  class TCheck {
  public:
    TCheck() = default;
    TCheck(TCheck&& Other) noexcept;
    TCheck& operator=(TCheck&& Other) noexcept;
    TCheck(const TCheck&) = delete;
    TCheck& operator=(const TCheck&) = delete;
    ~TCheck() { Release(); }

    // The check failed and its failure is stored; Tarpitted: the address is in the tarpit now.
    void Failed(bool Tarpitted) noexcept;
    void Release() noexcept;
    bool Held() const noexcept { return FLedger != nullptr; }

  private:
    friend class TTarpitLedger;
    TCheck(TTarpitLedger& Ledger, std::string IP) : FLedger(&Ledger), FIP(std::move(IP)) {}
    void End(bool Failed, bool Tarpitted) noexcept;

    TTarpitLedger* FLedger = nullptr;
    std::string FIP;
  };

  enum class TVerdict {
    Admitted,
    // A tarpit entry, or a failure that could not be recorded, keeps the address out.
    Tarpitted,
    // The stored failures could not be read.
    Unreadable,
    // The checks under way might bring the address to the threshold, and did not end in time.
    Crowded,
  };

  struct TAdmission {
    TVerdict Verdict = TVerdict::Unreadable;
    TCheck Check;  // held when admitted
  };

  TTarpitLedger() = default;
  TTarpitLedger(const TTarpitLedger&) = delete;
  TTarpitLedger& operator=(const TTarpitLedger&) = delete;

  // Whether a credential of IP may be checked. With no check of IP under way, IP's stored
  // failures and entries decide (read through DBO): it may unless it is tarpitted, so one
  // connection's attempts follow each other as the stored count alone decides. With checks under
  // way, one more is admitted while the failures and the checks under way together stay below
  // Threshold; otherwise it waits, at most Limit, for checks to end.
  TAdmission Admit(const std::string& IP, core::TCVDBObj& DBO, int32_t Threshold,
                   std::chrono::milliseconds Limit = CheckWaitLimit);
  // A failure of IP could not be recorded: IP is refused for Minutes from now.
  void Block(const std::string& IP, int32_t Minutes);
  bool Blocked(const std::string& IP);

private:
  // An address with checks under way; failures counted as stored when its first check began,
  // and those its checks stored since.
  struct TAddress {
    int32_t Checking = 0;
    int64_t Failures = 0;
    bool Tarpitted = false;
  };

  bool BlockedLocked(const std::string& IP);
  void End(const std::string& IP, bool Failed, bool Tarpitted) noexcept;

  std::mutex FLock;
  std::condition_variable FEnded;
  std::map<std::string, TAddress> FChecking;
  std::map<std::string, std::chrono::steady_clock::time_point> FBlockedUntil;
};

}  // namespace corvane::server
