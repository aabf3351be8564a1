// PuTTY private key files, version 2.
#include "ssh/SSHKeys.h"

namespace corvane::ssh {

// SCAFFOLD: being written.
int32_t TSSHKey::ParsePuTTYPrivateKey(const uint8_t*, int32_t, const std::string&) { return SSH_KEY_ERR_INTERNAL; }
int32_t TSSHKey::WritePuTTYPrivateKey(void*, int32_t&, const std::string&) { return SSH_KEY_ERR_INTERNAL; }

}  // namespace corvane::ssh
