// A bound on the heap memory one piece of work takes on its thread. While a budget is open,
// every operator new on the thread is counted against it (and every operator delete counted
// back), so everything the work holds is seen, in whatever container it grows. The allocation
// that first crosses the limit fails with std::bad_alloc; a small reserve above the limit then
// lets the work unwind and report, and an allocation past that fails too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::platform {

class TMemoryBudget {
public:
  // Opens a budget of Limit bytes on the calling thread; the budget open before it (if any)
  // is suspended until this one closes.
  explicit TMemoryBudget(size_t Limit) noexcept;
  ~TMemoryBudget();
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  // Bytes taken since the budget opened, less those given back (negative when the work freed
  // more than it took).
  int64_t Used() const noexcept { return FUsed; }
  // Whether an allocation has crossed the limit.
  bool Exceeded() const noexcept { return FExceeded; }

  // The budget open on the calling thread, or null.
  static const TMemoryBudget* Current() noexcept;

  // The allocator's side: Take is false when Size more bytes may not be taken; Charge counts
  // bytes already taken (a block's size beyond what was asked), Give returns them.
  bool Take(size_t Size) noexcept;
  void Charge(size_t Size) noexcept { FUsed += static_cast<int64_t>(Size); }
  void Give(size_t Size) noexcept { FUsed -= static_cast<int64_t>(Size); }

private:
  int64_t FLimit;
  int64_t FUsed = 0;
  bool FExceeded = false;
  TMemoryBudget* FOuter;
};

}  // namespace corvane::platform
