// Authentication handlers: objects an endpoint may carry (through ISSHAuthHandlerContainer)
// that take over, question by question, what the engine otherwise does itself with host keys
// during key exchange and with client keys during public-key authentication. The endpoint asks
// its handlers in the order they were added; the first that answers decides, and without an
// answer the engine's own procedure runs. Every question has a "no answer" value, which is what
// this base gives, so a handler overrides only what it takes over. The server registers none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/Bytes.h"
#include "ssh/SSHConstants.h"

namespace corvane::ssh {

using platform::ByteArray;

class TSSHClass;
class TSSHKey;

class TSSHAuthHandler {
public:
  virtual ~TSSHAuthHandler() = default;

  // Key exchange. The index in the endpoint's KeyStorage of the key that serves the host-key
  // Algorithm; -1: no answer.
  virtual int32_t FindHostKey(TSSHClass& Endpoint, TSSHPublicKeyAlgorithm Algorithm);
  // The public-key blob of Key (K_S, or K_T of RSA key exchange); empty: no answer.
  virtual ByteArray GetKeyBlob(TSSHClass& Endpoint, const TSSHKey& Key);
  // The hash algorithm (ALG_HASH_...) that the exchange hash is signed with, with the key at
  // KeyIndex; nothing: no answer.
  virtual std::optional<int32_t> GetSignatureHash(TSSHClass& Endpoint, int32_t KeyIndex);
  // The signature blob over Digest (the exchange hash hashed with HashAlgorithm) made with the
  // key at KeyIndex; empty: no answer.
  virtual ByteArray SignExchangeHash(TSSHClass& Endpoint, std::span<const uint8_t> Digest, int32_t HashAlgorithm,
                                     int32_t KeyIndex);

  // Public-key authentication. The key of Blob, whose algorithm name is AlgorithmName; null: no
  // answer.
  virtual std::unique_ptr<TSSHKey> KeyFromBlob(TSSHClass& Endpoint, std::string_view AlgorithmName,
                                               std::span<const uint8_t> Blob);
  // Whether Signature (a signature blob) is a valid signature with the key of Blob over the
  // signed data whose SHA-1 digest is Digest (20 bytes); nothing: no answer.
  virtual std::optional<bool> CheckSignature(TSSHClass& Endpoint, std::string_view AlgorithmName,
                                             std::span<const uint8_t> Blob, std::span<const uint8_t> Signature,
                                             std::span<const uint8_t> Digest);
};

// The endpoint's list of handlers; it holds them, it does not own them (each must outlive its
// place in the list).
class ISSHAuthHandlerContainer {
public:
  // The endpoint itself.
  virtual TSSHClass& GetSSHClass() = 0;
  // Appends Handler unless the list holds it already; its index.
  virtual int32_t AddAuthHandler(TSSHAuthHandler* Handler) = 0;
  // Takes Handler out of the list; its former index, -1 when it was not there.
  virtual int32_t RemoveAuthHandler(TSSHAuthHandler* Handler) = 0;
  // The handler at Index; null outside the list.
  virtual TSSHAuthHandler* GetAuthHandler(int32_t Index) = 0;

protected:
  ~ISSHAuthHandlerContainer() = default;
};

}  // namespace corvane::ssh
