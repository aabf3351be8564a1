// A minimal X.509 certificate holder: the DER certificate and the RSA or DSA key material of
// its subject public key (with the private key when one was attached).
#pragma once

#include <cstdint>
#include <memory>

#include "crypto/framework/facades/PublicKeyMaterial.h"
#include "platform/Bytes.h"

namespace corvane::crypto {

class TX509Certificate {
public:
  TX509Certificate();
  ~TX509Certificate();
  TX509Certificate(const TX509Certificate&) = delete;
  TX509Certificate& operator=(const TX509Certificate&) = delete;

  // A DER certificate whose subject key is RSA or DSA; false (and empty) otherwise.
  bool LoadFromBuffer(const void* Buffer, int32_t Size);
  const platform::ByteArray& CertificateBinary() const noexcept { return FCertificate; }
  // A copy, the private key included.
  std::unique_ptr<TX509Certificate> Clone() const;
  bool PrivateKeyExists() const;
  // The subject key; null when no certificate is loaded.
  TPublicKeyMaterial* KeyMaterial() const noexcept { return FKeyMaterial.get(); }

private:
  platform::ByteArray FCertificate;
  std::unique_ptr<TPublicKeyMaterial> FKeyMaterial;
};

}  // namespace corvane::crypto
