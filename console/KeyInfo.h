// What the key grid shows of a stored public key.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::console {

// The SHA-1 fingerprint (40 lower-case hex digits) and bit length of a public-key text; false
// when the text does not load as a public key.
bool GetPubKeyInfo(const std::string& PubKey, std::string& Fingerprint, int32_t& Bits);

}  // namespace corvane::console
