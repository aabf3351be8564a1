// HMAC (RFC 2104) with SHA-1, SHA-256 or SHA-512 over many independent messages under one key,
// computed side by side in the lanes of vector registers where the processor allows (AVX-512:
// sixteen SHA-1/SHA-256 or eight SHA-512 messages at once; AVX2: eight or four), else one after
// another on the single-message path. The results are exactly those of the single-message HMAC.
// The SSH transport uses it for the MACs of a burst of packets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane::crypto {

enum class THMACHash : uint8_t { SHA1, SHA256, SHA512 };

// One message: the concatenation of its pieces (empty ones allowed); its full HMAC value
// (DigestSize bytes) goes to Out.
struct THMACMessage {
  std::array<std::span<const uint8_t>, 3> Pieces;
  uint8_t* Out;
};

// A key made ready for many messages: the chaining values after the inner and the outer pad
// block. Wiped when destroyed.
class THMACMultiKey {
public:
  THMACMultiKey(THMACHash Hash, std::span<const uint8_t> Key);
  ~THMACMultiKey();
  THMACMultiKey(const THMACMultiKey&) = delete;
  THMACMultiKey& operator=(const THMACMultiKey&) = delete;

  THMACHash Hash() const noexcept { return FHash; }
  // Bytes of a full HMAC value: 20, 32 or 64.
  size_t DigestSize() const noexcept;

private:
  friend void HMACMany(const THMACMultiKey&, std::span<const THMACMessage>);
  THMACHash FHash;
  // The chaining values after the inner and the outer pad block, in the words of the hash.
  uint32_t FInner32[8] = {}, FOuter32[8] = {};
  uint64_t FInner64[8] = {}, FOuter64[8] = {};
};

// The HMAC value of every message.
void HMACMany(const THMACMultiKey& Key, std::span<const THMACMessage> Messages);

}  // namespace corvane::crypto
