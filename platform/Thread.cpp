/*
 * Runs one callable on a POSIX thread: Start stores it in the object and passes the object to Run,
 * so the object must stay put until Join returns.
 */
#include "platform/Thread.h"

#include <system_error>

namespace corvane::platform {

TThread::~TThread() { Join(); }

void TThread::Start(std::function<void()> Work, size_t StackSize) {
  FWork = std::move(Work);
  pthread_attr_t Attributes;
  int Result = pthread_attr_init(&Attributes);
  if (Result == 0) {
    Result = pthread_attr_setstacksize(&Attributes, StackSize);
    if (Result == 0) Result = pthread_create(&FHandle, &Attributes, &TThread::Run, this);
    pthread_attr_destroy(&Attributes);
  }
  if (Result != 0) throw std::system_error(Result, std::generic_category(), "pthread_create");
  // Set only after the thread exists, so Join does nothing after a failed Start.
  FStarted = true;
}

void TThread::Join() {
  if (!FStarted) return;
  pthread_join(FHandle, nullptr);
  FStarted = false;
}

void* TThread::Run(void* Self) {
  static_cast<TThread*>(Self)->FWork();
  return nullptr;
}

}  // namespace corvane::platform
