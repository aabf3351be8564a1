/*
 * Hands out write turns by ticket: Enter appends a ticket and sleeps until it is at the front,
 * Leave drops the front one and wakes the sleepers. A turn object keeps the queue pointer only
 * after a successful Enter, so its release calls Leave once, and never for a turn it did not get.
 */
#include "core/SQLiteWriteQueue.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

namespace corvane::core {

std::shared_ptr<TSQLiteWriteQueue> TSQLiteWriteQueue::ForFile(const std::string& FileName) {
  struct stat Status {};
  if (::stat(FileName.c_str(), &Status) != 0) return nullptr;
  static std::mutex RegistryLock;
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<TSQLiteWriteQueue>> Registry;
  std::lock_guard Guard(RegistryLock);
  // Entries are weak, so a queue dies with its last user; sweeping the dead ones keeps the map
  // from growing.
  std::erase_if(Registry, [](const auto& Entry) { return Entry.second.expired(); });
  std::weak_ptr<TSQLiteWriteQueue>& Entry = Registry[{Status.st_dev, Status.st_ino}];
  std::shared_ptr<TSQLiteWriteQueue> Queue = Entry.lock();
  if (!Queue) {
    Queue = std::make_shared<TSQLiteWriteQueue>();
    Entry = Queue;
  }
  return Queue;
}

bool TSQLiteWriteQueue::Enter(std::chrono::milliseconds Limit) {
  std::unique_lock Lock(FLock);
  if (!FWaiting.empty() && FHolder == std::this_thread::get_id()) return false;
  const uint64_t Ticket = FNextTicket++;
  FWaiting.push_back(Ticket);
  if (!FChanged.wait_for(Lock, Limit, [&] { return FWaiting.front() == Ticket; })) {
    // Not at the front, so nobody waits for this ticket to go.
    FWaiting.erase(std::find(FWaiting.begin(), FWaiting.end(), Ticket));
    return false;
  }
  FHolder = std::this_thread::get_id();
  return true;
}

void TSQLiteWriteQueue::Leave() noexcept {
  {
    std::lock_guard Guard(FLock);
    FWaiting.pop_front();
    FHolder = {};
  }
  // Everyone is woken because a single wake-up could reach a thread whose ticket is not at the
  // front.
  FChanged.notify_all();
}

TSQLiteWriteTurn::TSQLiteWriteTurn(std::shared_ptr<TSQLiteWriteQueue> Queue, std::chrono::milliseconds Limit) {
  if (Queue && Queue->Enter(Limit)) FQueue = std::move(Queue);
}

TSQLiteWriteTurn& TSQLiteWriteTurn::operator=(TSQLiteWriteTurn&& Other) noexcept {
  if (this != &Other) {
    Release();
    FQueue = std::move(Other.FQueue);
  }
  return *this;
}

void TSQLiteWriteTurn::Release() noexcept {
  if (FQueue) std::exchange(FQueue, nullptr)->Leave();
}

}  // namespace corvane::core
