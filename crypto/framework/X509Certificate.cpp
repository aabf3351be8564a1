// X.509 certificate holder.
#include "crypto/framework/X509Certificate.h"

namespace corvane::crypto {

TX509Certificate::TX509Certificate() = default;
TX509Certificate::~TX509Certificate() = default;

bool TX509Certificate::LoadFromBuffer(const void*, int32_t) { return false; }

std::unique_ptr<TX509Certificate> TX509Certificate::Clone() const {
  auto Result = std::make_unique<TX509Certificate>();
  Result->FCertificate = FCertificate;
  // The cloned pointer gives up ownership, is cast to the held type and is then owned by the copy.
  // A certificate without key material yields a copy without it.
  if (FKeyMaterial) Result->FKeyMaterial.reset(static_cast<TPublicKeyMaterial*>(FKeyMaterial->Clone().release()));
  return Result;
}

// Null is tested first, so a certificate without key material answers false.
bool TX509Certificate::PrivateKeyExists() const { return FKeyMaterial && FKeyMaterial->SecretKey(); }

}  // namespace corvane::crypto
