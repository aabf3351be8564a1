// The asynchronous key generation worker.
#include "crypto/framework/facades/PublicKeyWorkingThread.h"

namespace corvane::crypto {

// The thread keeps this object's address, so the object must stay in place until the body ends.
void TPublicKeyMaterialWorkingThread::Start(TBody Body) {
  FThread = std::thread([this, Body = std::move(Body)] { Body(*this); });
}

// The returned function holds a reference and must not outlive Thread.
TProgressFunc MaterialThreadProgress(const TPublicKeyMaterialWorkingThread& Thread) {
  return [&Thread](int64_t, int64_t, void*, bool& Cancel) { Cancel = Thread.Terminated(); };
}

}  // namespace corvane::crypto
