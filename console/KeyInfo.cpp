/*
 * Loads a public key from text and reads its SHA-1 fingerprint and length; a failed load and a
 * standard exception both come back as false, so callers need no handler of their own.
 */
#include "console/KeyInfo.h"

#include <exception>

#include "crypto/primitives/SHA.h"
#include "platform/Bytes.h"
#include "ssh/SSHKeys.h"

namespace corvane::console {

bool GetPubKeyInfo(const std::string& PubKey, std::string& Fingerprint, int32_t& Bits) {
  try {
    ssh::TSSHKey Key;
    if (Key.LoadPublicKey(PubKey.data(), static_cast<int32_t>(PubKey.size())) != ssh::SSH_KEY_OK) return false;
    Fingerprint = platform::BytesToHex(crypto::DigestBytes(Key.FingerprintSHA1()));
    Bits = Key.Bits();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace corvane::console
