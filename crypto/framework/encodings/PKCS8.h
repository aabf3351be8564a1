// PKCS#8 private keys: the PrivateKeyInfo and EncryptedPrivateKeyInfo structures, as DER or
// PEM, with PKCS#5 password-based encryption (or RC4 under an MD5 key) for the encrypted form.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include "crypto/primitives/ASN1Tree.h"
#include "platform/Bytes.h"
#include "platform/Exceptions.h"
#include "platform/SecretBytes.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// The codes from here to PKCS8_ERROR_BUFFER_TOO_SMALL must stay consecutive, because
// RaisePKCS8Error uses them as indexes into its message table.
constexpr int32_t PKCS8_ERROR_INVALID_ASN_DATA = 0x2301;
constexpr int32_t PKCS8_ERROR_INVALID_FORMAT = 0x2302;
constexpr int32_t PKCS8_ERROR_UNSUPPORTED_ALGORITHM = 0x2303;
constexpr int32_t PKCS8_ERROR_INVALID_PASSWORD = 0x2304;
constexpr int32_t PKCS8_ERROR_INVALID_VERSION = 0x2305;
constexpr int32_t PKCS8_ERROR_INVALID_PARAMETER = 0x2306;
constexpr int32_t PKCS8_ERROR_UNKNOWN = 0x2307;
constexpr int32_t PKCS8_ERROR_BUFFER_TOO_SMALL = 0x2308;
// An AlgorithmIdentifier that is not well formed.
constexpr int32_t PKCS8_ERROR_INVALID_ALGORITHM_IDENTIFIER = 0x1E0E;

CORVANE_DECLARE_EXCEPTION(EPKCS8Error, EBaseError);

// Turns a result code into an EPKCS8Error; the load and save methods themselves return codes or
// bool.
void RaisePKCS8Error(int32_t Code);

// The unencrypted structure. Its version is checked on load and written as 0, but not stored.
class TPKCS8PrivateKeyInfo {
public:
  int32_t LoadFromBuffer(const void* Buffer, int32_t Size);
  bool SaveToBuffer(void* Buffer, int32_t& Size) const;
  int32_t LoadFromStream(platform::TStream& Stream, int32_t Count);
  bool SaveToStream(platform::TStream& Stream) const;

  // Empty until a key is loaded or set, and TPKCS8PrivateKey refuses to save while it is.
  platform::ByteArray PrivateKeyAlgorithm;
  platform::ByteArray PrivateKeyAlgorithmParams;
  // The content of the OCTET STRING, without its tag and length; its inner format depends on the
  // algorithm and is not examined here.
  platform::TSecretBytes PrivateKey;

  platform::TSecretBytes Encode() const;
};

// The encrypted structure. It carries ciphertext and the scheme's parameters without interpreting
// them; TPKCS8PrivateKey does the cryptography.
class TPKCS8EncryptedPrivateKeyInfo {
public:
  int32_t LoadFromBuffer(const void* Buffer, int32_t Size);
  bool SaveToBuffer(void* Buffer, int32_t& Size) const;
  int32_t LoadFromStream(platform::TStream& Stream, int32_t Count);
  bool SaveToStream(platform::TStream& Stream) const;
  // Takes an already parsed SEQUENCE, for a structure that sits inside a larger ASN.1 tree.
  int32_t LoadFromTag(const TASN1ConstrainedTag& Tag);
  bool SaveToTag(TASN1ConstrainedTag& Tag) const;

  platform::ByteArray EncryptionAlgorithm;
  platform::ByteArray EncryptionAlgorithmParams;
  platform::ByteArray EncryptedData;

  platform::ByteArray Encode() const;
};

// Holds one key in both forms: a load ends with the plain form filled, and a save with a
// passphrase rebuilds the encrypted form from it.
class TPKCS8PrivateKey {
public:
  TPKCS8PrivateKey();
  ~TPKCS8PrivateKey();
  TPKCS8PrivateKey(const TPKCS8PrivateKey&) = delete;
  TPKCS8PrivateKey& operator=(const TPKCS8PrivateKey&) = delete;

  // Passphrases are UTF-8. All results are 0 or a PKCS8_ERROR_* / PEM_ERROR_* code.
  int32_t LoadFromBuffer(const void* Buffer, int32_t Size, const std::string& Passphrase);
  int32_t SaveToBuffer(void* Buffer, int32_t& Size, const std::string& Passphrase, bool UsePEMEnvelope);
  int32_t LoadFromStream(platform::TStream& Stream, const std::string& Passphrase, int32_t Count);
  int32_t SaveToStream(platform::TStream& Stream, const std::string& Passphrase, bool UsePEMEnvelope);

  // The reference follows the object: a later load or SetKeyMaterial changes what it shows.
  const platform::TSecretBytes& KeyMaterial() const noexcept { return FKeyInfo->PrivateKey; }
  void SetKeyMaterial(std::span<const uint8_t> Value) { FKeyInfo->PrivateKey.assign(Value.begin(), Value.end()); }
  const platform::ByteArray& KeyAlgorithm() const noexcept { return FKeyInfo->PrivateKeyAlgorithm; }
  void SetKeyAlgorithm(std::span<const uint8_t> Value) {
    FKeyInfo->PrivateKeyAlgorithm.assign(Value.begin(), Value.end());
  }
  const platform::ByteArray& KeyAlgorithmParams() const noexcept { return FKeyInfo->PrivateKeyAlgorithmParams; }
  void SetKeyAlgorithmParams(std::span<const uint8_t> Value) {
    FKeyInfo->PrivateKeyAlgorithmParams.assign(Value.begin(), Value.end());
  }
  int32_t SymmetricAlgorithm() const noexcept { return FAlgorithm; }
  // Chooses the cipher for the next save with a passphrase. A load overwrites it, so set it after
  // loading.
  void SetSymmetricAlgorithm(int32_t Value) noexcept { FAlgorithm = Value; }
  bool UseNewFeatures() const noexcept { return FUseNewFeatures; }
  // True selects PBES2 and false PBES1 when saving; RC4 ignores it. Decrypting a PKCS#5 key sets
  // it to match the input.
  void SetUseNewFeatures(bool Value) noexcept { FUseNewFeatures = Value; }

private:
  // Reads FEncryptedKeyInfo, so that must be loaded first; besides filling Plain it sets
  // FAlgorithm.
  int32_t Decrypt(const std::string& Passphrase, platform::TSecretBytes& Plain);
  int32_t Encrypt(const std::string& Passphrase);

  std::unique_ptr<TPKCS8PrivateKeyInfo> FKeyInfo;
  std::unique_ptr<TPKCS8EncryptedPrivateKeyInfo> FEncryptedKeyInfo;
  int32_t FAlgorithm = 0;
  bool FUseNewFeatures = false;
};

}  // namespace corvane::crypto
