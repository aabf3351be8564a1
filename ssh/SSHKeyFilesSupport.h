// Small helpers shared by the key-file readers and writers: prefix tests, multi-value decoder
// calls and wiping of secret intermediate bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/Bytes.h"

namespace corvane::ssh::keyfiles {

using platform::ByteArray;

inline bool StartsWith(const uint8_t* Text, int32_t Size, std::string_view Prefix) {
  return Text != nullptr && Size >= static_cast<int32_t>(Prefix.size()) &&
         std::equal(Prefix.begin(), Prefix.end(), Text);
}

inline bool StartsWith(std::string_view Text, std::string_view Prefix) { return Text.substr(0, Prefix.size()) == Prefix; }

// Byte arrays that are wiped when they go out of scope.
template <size_t Count>
struct TSecretValues {
  std::array<ByteArray, Count> Items;
  TSecretValues() = default;
  TSecretValues(const TSecretValues&) = delete;
  TSecretValues& operator=(const TSecretValues&) = delete;
  ~TSecretValues() {
    for (ByteArray& Item : Items) platform::SecureZero(Item);
  }
  ByteArray& operator[](size_t Index) { return Items[Index]; }
  const ByteArray& operator[](size_t Index) const { return Items[Index]; }
};

// Runs a decoder with Count outputs under the in/out size protocol: once with no buffers for
// the sizes, which must all be positive, then into buffers of those sizes.
// Call(void* const* Buffers, int32_t* Sizes) returns the decoder's answer.
template <size_t Count, class TCall>
bool DecodeValues(TSecretValues<Count>& Values, TCall&& Call) {
  std::array<void*, Count> Buffers{};
  std::array<int32_t, Count> Sizes{};
  Call(Buffers.data(), Sizes.data());
  for (size_t I = 0; I < Count; ++I) {
    if (Sizes[I] <= 0) return false;
    Values[I].assign(static_cast<size_t>(Sizes[I]), 0);
    Buffers[I] = Values[I].data();
  }
  if (!Call(Buffers.data(), Sizes.data())) return false;
  for (size_t I = 0; I < Count; ++I) Values[I].resize(static_cast<size_t>(std::max(Sizes[I], 0)));
  return true;
}

}  // namespace corvane::ssh::keyfiles
