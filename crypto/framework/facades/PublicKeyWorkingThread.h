// The worker that runs one asynchronous key generation of a public-key material, and the
// progress hook through which a cancel request reaches the provider's generation.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "crypto/framework/provider/CryptoProv.h"

namespace corvane::crypto {

// Owned by the material that started it; its destructor asks it to stop and waits, so the
// material outlives the work in every case.
class TPublicKeyMaterialWorkingThread {
public:
  // Body runs on the new thread with this object; Finished runs there after it.
  using TBody = std::function<void(TPublicKeyMaterialWorkingThread& Thread)>;

  TPublicKeyMaterialWorkingThread(int32_t Bits, int32_t QBits) : FBits(Bits), FQBits(QBits) {}
  ~TPublicKeyMaterialWorkingThread() { WaitFor(); }
  TPublicKeyMaterialWorkingThread(const TPublicKeyMaterialWorkingThread&) = delete;
  TPublicKeyMaterialWorkingThread& operator=(const TPublicKeyMaterialWorkingThread&) = delete;

  void Start(TBody Body);
  void Terminate() { FStop.request_stop(); }
  bool Terminated() const { return FStop.stop_requested(); }
  // Waits for the body to end (without asking it to stop).
  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  void WaitFor() {
    Terminate();
    Join();
  }

  int32_t Bits() const noexcept { return FBits; }
  int32_t QBits() const noexcept { return FQBits; }
  // Written by the worker before its owner is told it finished.
  bool Success() const noexcept { return FSuccess; }
  const std::string& ErrorMessage() const noexcept { return FErrorMessage; }
  void SetResult(bool Success, std::string ErrorMessage) {
    FSuccess = Success;
    FErrorMessage = std::move(ErrorMessage);
  }

private:
  int32_t FBits;
  int32_t FQBits;
  bool FSuccess = false;
  std::string FErrorMessage;
  std::stop_source FStop;
  std::thread FThread;
};

// Runs one asynchronous operation of a public-key facade. Owned by the facade that started
// it, which waits for it before it goes; the streams are the caller's and must outlive the
// operation.
class TPublicKeyCryptoWorkingThread {
public:
  using TBody = std::function<void(TPublicKeyCryptoWorkingThread& Thread)>;

  ~TPublicKeyCryptoWorkingThread() { WaitFor(); }
  TPublicKeyCryptoWorkingThread() = default;
  TPublicKeyCryptoWorkingThread(const TPublicKeyCryptoWorkingThread&) = delete;
  TPublicKeyCryptoWorkingThread& operator=(const TPublicKeyCryptoWorkingThread&) = delete;

  void Start(TBody Body) {
    FThread = std::thread([this, Body = std::move(Body)] { Body(*this); });
  }
  // The facade's operations do not poll it: a cancel waits for the operation to end.
  void Terminate() { FStop.request_stop(); }
  bool Terminated() const { return FStop.stop_requested(); }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  void WaitFor() {
    Terminate();
    Join();
  }

private:
  std::stop_source FStop;
  std::thread FThread;
};

// A progress function that answers every call with Cancel = Thread's terminated flag.
TProgressFunc MaterialThreadProgress(const TPublicKeyMaterialWorkingThread& Thread);

}  // namespace corvane::crypto
