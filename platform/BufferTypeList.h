// An ordered list of byte strings (the DER writers concatenate such lists).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Bytes.h"

namespace corvane::platform {

class TBufferTypeList {
public:
  size_t Add(ByteArray Item) {
    FItems.push_back(std::move(Item));
    return FItems.size() - 1;
  }
  size_t Count() const noexcept { return FItems.size(); }
  const ByteArray& Item(size_t Index) const { return FItems.at(Index); }
  void Clear() noexcept { FItems.clear(); }

  auto begin() const noexcept { return FItems.begin(); }
  auto end() const noexcept { return FItems.end(); }

private:
  std::vector<ByteArray> FItems;
};

}  // namespace corvane::platform
