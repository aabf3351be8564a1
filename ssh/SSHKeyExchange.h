// The arithmetic and hashing behind the server's key exchange: the two fixed Diffie-Hellman
// groups, the server's half of one Diffie-Hellman exchange, the exchange hash and the
// derivation of the session keys from it (RFC 4253 sections 7-8, RFC 4419). The engine's
// message handling is in SSHServerKex.cpp; these pieces hold no connection state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "crypto/framework/facades/HashFunction.h"
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"
#include "ssh/SSHClass.h"

namespace corvane::ssh {

// RFC 2409 Oakley group 2 (1024 bits) and RFC 3526 group 14 (2048 bits), both with
// generator 2, as upper-case hexadecimal text.
extern const std::string_view DHGroup1Prime;
extern const std::string_view DHGroup14Prime;

// Loads P, G and Q = (P - 1) / 2 into Params, draws the private exponent X (as many random
// bytes as P has 32-bit words) and computes the server's public value E = G^X mod P (the f of
// the exchange).
void DHStart(TDHParams& Params, std::string_view PrimeHex, uint32_t Generator);
// K = e^X mod P for the client's public value e. False, with K untouched, when e is not
// within 1 < e < P - 1: the values 0, 1 and P - 1 (and anything from P on) would force a
// shared secret that the client alone chooses.
bool DHComplete(TDHParams& Params, std::span<const uint8_t> ClientE);
// A number of Params as an unsigned big-endian byte string without leading zero bytes.
platform::TSecretBytes DHBytes(const crypto::TLInt& Number);

// The exchange hash H: the fields of a transcript in SSH encoding, fed as they are added.
class TSSHExchangeHash {
public:
  // ALG_HASH_SHA1 or ALG_HASH_SHA256 (any hash the facade serves).
  explicit TSSHExchangeHash(int32_t HashAlgorithm) : FHash(HashAlgorithm) {}

  TSSHExchangeHash& AddString(std::span<const uint8_t> Value);
  TSSHExchangeHash& AddUInt32(uint32_t Value);
  // Value is an unsigned big-endian number, fed as its minimal mpint.
  TSSHExchangeHash& AddMPInt(std::span<const uint8_t> Value);
  // Bytes fed as they are (an mpint already encoded, for instance).
  TSSHExchangeHash& AddRaw(std::span<const uint8_t> Value);
  ByteArray Finish() { return FHash.Finish(); }

private:
  crypto::THashFunction FHash;
};

// One session key (RFC 4253 section 7.2): K1 = HASH(K || H || Letter || SessionID), extended
// by HASH(K || H || K1 || ... ) until Length bytes are there, then cut to Length. K is the
// shared secret already in its mpint encoding.
platform::TSecretBytes DeriveSessionKey(int32_t HashAlgorithm, std::span<const uint8_t> K, std::span<const uint8_t> H,
                                        char Letter, std::span<const uint8_t> SessionID, size_t Length);

}  // namespace corvane::ssh
