// The base handler answers nothing: the engine's own procedures run.
#include "ssh/SSHAuthHandler.h"

#include "ssh/SSHKeys.h"

namespace corvane::ssh {

// Supplies the "no answer" defaults, so a handler that overrides one question leaves the others to
// the next handler or the engine.
int32_t TSSHAuthHandler::FindHostKey(TSSHClass&, TSSHPublicKeyAlgorithm) { return -1; }

ByteArray TSSHAuthHandler::GetKeyBlob(TSSHClass&, const TSSHKey&) { return {}; }

std::optional<int32_t> TSSHAuthHandler::GetSignatureHash(TSSHClass&, int32_t) { return std::nullopt; }

ByteArray TSSHAuthHandler::SignExchangeHash(TSSHClass&, std::span<const uint8_t>, int32_t, int32_t) { return {}; }

std::unique_ptr<TSSHKey> TSSHAuthHandler::KeyFromBlob(TSSHClass&, std::string_view, std::span<const uint8_t>) {
  return nullptr;
}

// An empty optional is not the same as false: false is an answer, that the signature is invalid,
// and would keep later handlers from being asked.
std::optional<bool> TSSHAuthHandler::CheckSignature(TSSHClass&, std::string_view, std::span<const uint8_t>,
                                                    std::span<const uint8_t>, std::span<const uint8_t>) {
  return std::nullopt;
}

}  // namespace corvane::ssh
