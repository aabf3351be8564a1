// Memory for secrets. TSecretBytes, the one container for secret bytes (keys, passphrases,
// decrypted key files, key derivations), is a byte vector whose allocator overwrites every
// block with zeros before it returns it: the wipe is tied to the memory, not to an owner, so a
// secret leaves nothing behind when it goes, when it moves to another vector or when it grows
// into a larger block. TWiped holds one fixed-size secret value (a key schedule) in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/Bytes.h"

namespace corvane::platform {

// Base is the allocator that provides the memory (tests put a checking one underneath).
template <class T, class Base = std::allocator<T>>
class TWipingAllocator {
public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = TWipingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  TWipingAllocator() noexcept = default;
  template <class U, class OtherBase>
  TWipingAllocator(const TWipingAllocator<U, OtherBase>&) noexcept {}  // NOLINT: allocators convert implicitly

  T* allocate(size_t Count) { return Base().allocate(Count); }
  void deallocate(T* Block, size_t Count) noexcept {
    SecureZero(Block, Count * sizeof(T));
    Base().deallocate(Block, Count);
  }

  template <class U, class OtherBase>
  bool operator==(const TWipingAllocator<U, OtherBase>&) const noexcept {
    return true;
  }
};

using TSecretBytes = std::vector<uint8_t, TWipingAllocator<uint8_t>>;

// A secret copy of bytes.
inline TSecretBytes SecretCopy(std::span<const uint8_t> Bytes) { return TSecretBytes(Bytes.begin(), Bytes.end()); }

// Empties a secret at once: its block is wiped and given back. (clear(), or an assign() of
// fewer bytes, keeps the old bytes in the block until it is freed; to replace a secret, assign
// a new container, as in X = SecretCopy(Bytes).)
inline void Wipe(TSecretBytes& Secret) { TSecretBytes().swap(Secret); }

// Takes over a secret that an interface handed out as plain bytes: copies it into secret
// memory and wipes the plain copy.
inline TSecretBytes TakeSecret(ByteArray&& Plain) {
  TSecretBytes Secret(Plain.begin(), Plain.end());
  SecureZero(Plain);
  return Secret;
}

// A value (trivially copyable, such as an expanded key) zeroed when its owner goes.
template <class T>
struct TWiped {
  T Value{};
  TWiped() = default;
  ~TWiped() { SecureZero(&Value, sizeof(Value)); }
  TWiped(const TWiped&) = delete;
  TWiped& operator=(const TWiped&) = delete;
};

}  // namespace corvane::platform
