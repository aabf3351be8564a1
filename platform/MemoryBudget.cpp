// The budget and the program's operator new and delete that feed it. They allocate with malloc
// as the library's own do; outside a budget they cost one thread-local test.
#include "platform/MemoryBudget.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace corvane::platform {

namespace {

thread_local TMemoryBudget* CurrentBudget = nullptr;

// Room above the limit for unwinding and reporting once the limit has been crossed.
constexpr int64_t MinimumReserve = 1 << 20;

void* Allocate(size_t Size, bool Throws) {
  for (;;) {
    // The request is charged before it is made, so that no block past the bound is ever taken;
    // the block's real size is settled afterwards, as Release gives it back.
    TMemoryBudget* Budget = CurrentBudget;
    if (Budget != nullptr && !Budget->Take(Size)) {
      if (Throws) throw std::bad_alloc();
      return nullptr;
    }
    void* Block = std::malloc(std::max<size_t>(Size, 1));
    if (Budget != nullptr) Budget->Give(Size);
    if (Block != nullptr) {
      if (Budget != nullptr) Budget->Charge(malloc_usable_size(Block));
      return Block;
    }
    const std::new_handler Handler = std::get_new_handler();
    if (Handler == nullptr) {
      if (Throws) throw std::bad_alloc();
      return nullptr;
    }
    Handler();
  }
}

void Release(void* Block) noexcept {
  if (Block == nullptr) return;
  if (TMemoryBudget* Budget = CurrentBudget) Budget->Give(malloc_usable_size(Block));
  std::free(Block);
}

}  // namespace

TMemoryBudget::TMemoryBudget(size_t Limit) noexcept
    : FLimit(static_cast<int64_t>(std::min<size_t>(Limit, INT64_MAX / 2))), FOuter(CurrentBudget) {
  CurrentBudget = this;
}

TMemoryBudget::~TMemoryBudget() { CurrentBudget = FOuter; }

const TMemoryBudget* TMemoryBudget::Current() noexcept { return CurrentBudget; }

bool TMemoryBudget::Take(size_t Size) noexcept {
  const int64_t After = FUsed + static_cast<int64_t>(Size);
  if (After > FLimit) {
    const bool First = !FExceeded;
    FExceeded = true;
    if (First || After > FLimit + std::max(MinimumReserve, FLimit / 8)) return false;
  }
  FUsed = After;
  return true;
}

}  // namespace corvane::platform

void* operator new(size_t Size) { return corvane::platform::Allocate(Size, true); }
void* operator new[](size_t Size) { return corvane::platform::Allocate(Size, true); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  try {
    return corvane::platform::Allocate(Size, false);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t Size, const std::nothrow_t& Tag) noexcept { return operator new(Size, Tag); }
void operator delete(void* Block) noexcept { corvane::platform::Release(Block); }
void operator delete[](void* Block) noexcept { corvane::platform::Release(Block); }
void operator delete(void* Block, size_t) noexcept { corvane::platform::Release(Block); }
void operator delete[](void* Block, size_t) noexcept { corvane::platform::Release(Block); }
void operator delete(void* Block, const std::nothrow_t&) noexcept { corvane::platform::Release(Block); }
void operator delete[](void* Block, const std::nothrow_t&) noexcept { corvane::platform::Release(Block); }
