// SSH1 key files: the decimal public-key line and "SSH PRIVATE KEY FILE FORMAT 1.1".
#include "ssh/SSHKeys.h"

namespace corvane::ssh {

// SCAFFOLD: being written.
bool TSSHKey::ParseSSH1PublicKey(const uint8_t*, int32_t) { return false; }
int32_t TSSHKey::WriteSSH1PublicKey(void*, int32_t&) { return SSH_KEY_ERR_INTERNAL; }
int32_t TSSHKey::ParseSSH1PrivateKey(const uint8_t*, int32_t, const std::string&) { return SSH_KEY_ERR_INTERNAL; }
int32_t TSSHKey::WriteSSH1PrivateKey(void*, int32_t&, const std::string&) { return SSH_KEY_ERR_INTERNAL; }

}  // namespace corvane::ssh
