#include "core/SSHCollections.h"

#include "ssh/SSHKeys.h"

namespace corvane::core {

void TSSHPubKeyCollectionItem::SetPubKey(const std::string& Value) {
  ssh::TSSHKey Key;
  const bool Loads = Key.LoadPublicKey(Value.data(), static_cast<int32_t>(Value.size())) == ssh::SSH_KEY_OK;
  FPubKey = Loads ? Value : std::string();
}

}  // namespace corvane::core
