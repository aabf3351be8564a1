// An ordered list of (type, value) byte-string pairs. Certificate names use OID types; the
// crypto providers use it to carry their parameters, with property identifiers as types.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Bytes.h"

namespace corvane::platform {

class TRelativeDistinguishedName {
public:
  size_t Add(ByteArray Type, ByteArray Value) {
    FItems.emplace_back(std::move(Type), std::move(Value));
    return FItems.size() - 1;
  }
  size_t Add(std::string_view Type, ByteArray Value) { return Add(BytesOf(Type), std::move(Value)); }

  size_t Count() const noexcept { return FItems.size(); }
  const ByteArray& Types(size_t Index) const { return FItems.at(Index).first; }
  const ByteArray& Values(size_t Index) const { return FItems.at(Index).second; }

private:
  std::vector<std::pair<ByteArray, ByteArray>> FItems;
};

}  // namespace corvane::platform
