/*
 * Formats printf-style text in two passes, one to measure and one to fill a string of that size.
 */
#include "platform/Exceptions.h"

#include <cstdarg>
#include <cstdio>

namespace corvane::platform {

std::string FormatText(const char* Format, ...) {
  va_list Args;
  va_start(Args, Format);
  // The measuring pass uses up its argument list, so it gets a copy.
  va_list Copy;
  va_copy(Copy, Args);
  const int Needed = std::vsnprintf(nullptr, 0, Format, Copy);
  va_end(Copy);
  std::string Result;
  if (Needed > 0) {
    // The extra byte holds the terminator vsnprintf writes; it is cut off afterwards.
    Result.resize(static_cast<size_t>(Needed) + 1);
    std::vsnprintf(Result.data(), Result.size(), Format, Args);
    Result.resize(static_cast<size_t>(Needed));
  }
  va_end(Args);
  return Result;
}

}  // namespace corvane::platform
