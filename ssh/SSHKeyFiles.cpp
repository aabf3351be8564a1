// Key-file detection and dispatch, and the OpenSSH, RFC 4716/IETF, PKCS#8, PEM and raw DER
// formats.
#include <algorithm>
#include <string_view>

#include "ssh/SSHKeys.h"

namespace corvane::ssh {

namespace {

bool StartsWith(const uint8_t* Text, int32_t Size, std::string_view Prefix) {
  return Size >= static_cast<int32_t>(Prefix.size()) && std::equal(Prefix.begin(), Prefix.end(), Text);
}

constexpr std::string_view BeginArmourPrefix = "---- B";
constexpr std::string_view PuTTYPrefix = "PuTTY-User-Key-File-2: ";
constexpr std::string_view SSH1Identifier = "SSH PRIVATE KEY FILE FORMAT 1.1\n";

}  // namespace

bool TSSHKey::ParsePublicKeyText(const uint8_t* Text, int32_t Size) {
  if (Size < 8) return false;
  if (StartsWith(Text, Size, BeginArmourPrefix)) return ParseRFC4716Key(Text, Size, {});
  if (ParseSSH1PublicKey(Text, Size)) return true;
  FKeyFormat = kfOpenSSH;
  return ParseOpenSSHPublicKey(Text, Size);
}

int32_t TSSHKey::ParsePrivateKeyText(const uint8_t* Text, int32_t Size, const std::string& Passphrase) {
  if (StartsWith(Text, Size, BeginArmourPrefix)) {
    if (!ParseRFC4716Key(Text, Size, Passphrase)) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
    if (FIsPrivate) return SSH_KEY_OK;
    Clear();
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  }
  if (Size > static_cast<int32_t>(PuTTYPrefix.size()) && StartsWith(Text, Size, PuTTYPrefix))
    return ParsePuTTYPrivateKey(Text, Size, Passphrase);
  if (Size > static_cast<int32_t>(SSH1Identifier.size()) && StartsWith(Text, Size, SSH1Identifier))
    return ParseSSH1PrivateKey(Text, Size, Passphrase);
  return ParsePEMPrivateKey(Text, Size, Passphrase);
}

int32_t TSSHKey::SavePublicKey(void* Buffer, int32_t& Size, TEOLMarker EOLMarker) {
  if (FKeyFormat == kfSSH1) return WriteSSH1PublicKey(Buffer, Size);
  if (FAlgorithm != SSH_KEY_ALG_RSA && FAlgorithm != SSH_KEY_ALG_DSS) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  switch (FKeyFormat) {
    case kfOpenSSH:
      return WriteOpenSSHPublicKey(Buffer, Size);
    case kfIETF:
    case kfPuTTY:
      return WriteRFC4716PublicKey(Buffer, Size, EOLMarker);
    default:
      return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  }
}

int32_t TSSHKey::SavePrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase) {
  if (FKeyBlob.empty()) return SSH_KEY_ERR_NO_PRIVATE_KEY;
  switch (FKeyFormat) {
    case kfSSH1:
      return WriteSSH1PrivateKey(Buffer, Size, Passphrase);
    case kfBinary:
      return PutOutput(FKeyBlob, Buffer, Size);
    case kfPuTTY:
      return WritePuTTYPrivateKey(Buffer, Size, Passphrase);
    case kfIETF:
      return WriteIETFPrivateKey(Buffer, Size, Passphrase);
    case kfOpenSSH:
      return WritePEMPrivateKey(Buffer, Size, Passphrase);
    default:
      return SSH_KEY_ERR_INTERNAL;
  }
}

// SCAFFOLD: the formats below are being written.
bool TSSHKey::ParseRFC4716Key(const uint8_t*, int32_t, const std::string&) { return false; }
bool TSSHKey::ParseOpenSSHPublicKey(const uint8_t*, int32_t) { return false; }
int32_t TSSHKey::ParsePEMPrivateKey(const uint8_t*, int32_t, const std::string&) { return SSH_KEY_ERR_INTERNAL; }
bool TSSHKey::ParseIETFPrivateBlob(const ByteArray&, const std::string&) { return false; }
bool TSSHKey::ParsePKCS8PrivateKey(const ByteArray&, const std::string&) { return false; }
int32_t TSSHKey::WriteOpenSSHPublicKey(void*, int32_t&) { return SSH_KEY_ERR_INTERNAL; }
int32_t TSSHKey::WriteRFC4716PublicKey(void*, int32_t&, TEOLMarker) { return SSH_KEY_ERR_INTERNAL; }
void TSSHKey::SyncRFC4716Headers() {}
int32_t TSSHKey::WritePEMPrivateKey(void*, int32_t&, const std::string&) { return SSH_KEY_ERR_INTERNAL; }
int32_t TSSHKey::WriteIETFPrivateKey(void*, int32_t&, const std::string&) { return SSH_KEY_ERR_INTERNAL; }

}  // namespace corvane::ssh
