// A memory stream for tests of stream loaders: it records the largest read asked of it, so a
// test can show that a loader sized its buffer by what the stream holds, not by a count it
// was given.
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/Streams.h"

namespace corvane::test {

class TReadLimitStream : public platform::TMemoryStream {
public:
  explicit TReadLimitStream(std::string_view Content) {
    WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
    SetPosition(0);
  }
  int64_t Read(void* Buffer, int64_t Count) override {
    FLargestRead = std::max(FLargestRead, Count);
    return TMemoryStream::Read(Buffer, Count);
  }
  int64_t LargestRead() const noexcept { return FLargestRead; }

private:
  int64_t FLargestRead = 0;
};

}  // namespace corvane::test
