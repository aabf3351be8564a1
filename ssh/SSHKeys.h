// One SSH key: an RSA or DSA key pair, a bare public key, or an X.509 certificate standing for a
// key. Holds the numbers, builds the RFC 4253 public-key blob and fingerprints, generates keys,
// bridges to the crypto framework's key material, and reads and writes the key-file formats
// (OpenSSH, RFC 4716/IETF, PKCS#8, PEM, raw DER, PuTTY, SSH1).
//
// The implementation is split by concern: SSHKeys.cpp (the object), SSHKeyFiles.cpp (format
// detection, OpenSSH, PKCS#8, PEM, raw DER), SSHKeyFilesIETF.cpp (RFC 4716 and IETF armours),
// SSHKeyFilesPuTTY.cpp and SSHKeyFilesSSH1.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "crypto/primitives/MD5.h"
#include "crypto/primitives/SHA.h"
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {
class TCustomCryptoProviderManager;
class TPublicKeyMaterial;
class TX509Certificate;
}  // namespace corvane::crypto

namespace corvane::ssh {

using platform::ByteArray;

enum TSSHKeyFormat : uint8_t { kfOpenSSH = 0, kfIETF = 1, kfPuTTY = 2, kfX509 = 3, kfBinary = 4, kfSSH1 = 5, kfPGP = 6 };
enum TEOLMarker : uint8_t { emCRLF = 0, emCR = 1, emLF = 2, emNone = 3 };

inline constexpr int32_t SSH_KEY_ALG_RSA = 0;
inline constexpr int32_t SSH_KEY_ALG_DSS = 1;
inline constexpr int32_t SSH_KEY_ALG_NONE = 65535;

// Results of the load, save and generate operations (TSSHKeyErrorCode).
using TSSHKeyErrorCode = int32_t;
inline constexpr int32_t SSH_KEY_OK = 0;
inline constexpr int32_t SSH_KEY_ERR_INVALID_PUBLIC_KEY = 3329;
inline constexpr int32_t SSH_KEY_ERR_INVALID_PRIVATE_KEY = 3330;
inline constexpr int32_t SSH_KEY_ERR_FILE_READ = 3331;
inline constexpr int32_t SSH_KEY_ERR_FILE_WRITE = 3332;
inline constexpr int32_t SSH_KEY_ERR_UNSUPPORTED_ALGORITHM = 3333;
inline constexpr int32_t SSH_KEY_ERR_INTERNAL = 3334;
inline constexpr int32_t SSH_KEY_ERR_BUFFER_TOO_SMALL = 3335;
inline constexpr int32_t SSH_KEY_ERR_NO_PRIVATE_KEY = 3336;
inline constexpr int32_t SSH_KEY_ERR_WRONG_PASSPHRASE = 3337;
inline constexpr int32_t SSH_KEY_ERR_UNSUPPORTED_ENCRYPTION = 3338;

// Passphrases are UTF-8 strings throughout. Output buffers follow one protocol: a null Buffer
// or a Size below the need gives SSH_KEY_ERR_BUFFER_TOO_SMALL with Size set to the need.
class TSSHKey {
public:
  TSSHKey();
  virtual ~TSSHKey();
  TSSHKey(const TSSHKey&) = delete;
  TSSHKey& operator=(const TSSHKey&) = delete;

  // Numbers: big-endian, normalised as an mpint body (see NormalizeNumbers); empty when unset.
  const ByteArray& RSAPublicExponent() const noexcept { return FRSAPublicExponent; }
  void SetRSAPublicExponent(std::span<const uint8_t> Value) { FRSAPublicExponent.assign(Value.begin(), Value.end()); }
  const ByteArray& RSAPublicModulus() const noexcept { return FRSAPublicModulus; }
  void SetRSAPublicModulus(std::span<const uint8_t> Value) { FRSAPublicModulus.assign(Value.begin(), Value.end()); }
  const platform::TSecretBytes& RSAPrivateExponent() const noexcept { return FRSAPrivateExponent; }
  void SetRSAPrivateExponent(std::span<const uint8_t> Value) { FRSAPrivateExponent = platform::SecretCopy(Value); }
  const ByteArray& DSSP() const noexcept { return FDSSP; }
  void SetDSSP(std::span<const uint8_t> Value) { FDSSP.assign(Value.begin(), Value.end()); }
  const ByteArray& DSSQ() const noexcept { return FDSSQ; }
  void SetDSSQ(std::span<const uint8_t> Value) { FDSSQ.assign(Value.begin(), Value.end()); }
  const ByteArray& DSSG() const noexcept { return FDSSG; }
  void SetDSSG(std::span<const uint8_t> Value) { FDSSG.assign(Value.begin(), Value.end()); }
  const ByteArray& DSSY() const noexcept { return FDSSY; }
  void SetDSSY(std::span<const uint8_t> Value) { FDSSY.assign(Value.begin(), Value.end()); }
  const platform::TSecretBytes& DSSX() const noexcept { return FDSSX; }
  void SetDSSX(std::span<const uint8_t> Value) { FDSSX = platform::SecretCopy(Value); }

  // Digests of a freshly built public-key blob (the public DER field is rebuilt on the way).
  crypto::TMessageDigest128 FingerprintMD5();
  crypto::TMessageDigest160 FingerprintSHA1();

  int32_t Algorithm() const noexcept { return FAlgorithm; }
  virtual void SetAlgorithm(int32_t Value) { FAlgorithm = Value; }
  int32_t Bits() const;
  // Comment and Subject hold UTF-8 bytes; readers store a file's bytes unchanged.
  const std::string& Comment() const noexcept { return FComment; }
  void SetComment(std::string Value) { FComment = std::move(Value); }
  const std::string& Subject() const noexcept { return FSubject; }
  void SetSubject(std::string Value) { FSubject = std::move(Value); }
  TSSHKeyFormat KeyFormat() const noexcept { return FKeyFormat; }
  void SetKeyFormat(TSSHKeyFormat Value) noexcept { FKeyFormat = Value; }
  int32_t KeyProtectionAlgorithm() const noexcept { return FKeyProtectionAlgorithm; }
  void SetKeyProtectionAlgorithm(int32_t Value) noexcept { FKeyProtectionAlgorithm = Value; }
  bool IsPrivate() const noexcept { return FIsPrivate; }
  virtual bool IsExtractable() const { return true; }
  std::vector<std::string>& Headers() noexcept { return FHeaders; }
  const std::vector<std::string>& Headers() const noexcept { return FHeaders; }
  crypto::TX509Certificate* Certificate() const noexcept { return FCert.get(); }
  crypto::TPublicKeyMaterial* KeyMaterial() const noexcept { return FKeyMaterial.get(); }
  crypto::TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FCryptoProviderManager; }
  void SetCryptoProviderManager(crypto::TCustomCryptoProviderManager* Value) noexcept {
    FCryptoProviderManager = Value;
  }

  int32_t LoadPublicKey(const std::string& PublicKeyFile);
  int32_t LoadPublicKey(const void* Buffer, int32_t Size);
  int32_t LoadPrivateKey(const std::string& PrivateKeyFile, const std::string& Passphrase);
  int32_t LoadPrivateKey(const void* Buffer, int32_t Size, const std::string& Passphrase);
  int32_t SavePublicKey(void* Buffer, int32_t& Size, TEOLMarker EOLMarker);
  int32_t SavePublicKey(const std::string& PublicKeyFile, TEOLMarker EOLMarker);
  int32_t SavePrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase);
  int32_t SavePrivateKey(const std::string& PrivateKeyFile, const std::string& Passphrase);
  int32_t LoadPublicKeyFromBlob(const std::string& AlgName, const void* Buffer, int32_t Size);
  int32_t SavePublicKeyToBlob(std::string& AlgName, void* Buffer, int32_t& Size);
  int32_t Generate(int32_t Algorithm, int32_t Bits);
  bool IsKeyValid() const;
  void Import(const crypto::TX509Certificate& Certificate);

  virtual void SetKeyMaterial(std::unique_ptr<crypto::TPublicKeyMaterial> Value);
  virtual void SetIsPrivate(bool Value) { FIsPrivate = Value; }
  virtual void Copy(TSSHKey& Dest) const;
  virtual void Clear();
  virtual std::unique_ptr<TSSHKey> Clone() const;
  virtual std::unique_ptr<TSSHKey> CreateObjectInstance() const;

  // Building blocks shared by the key-file readers and writers.

  // Drops redundant leading zero bytes of every number and gives a top-bit-set number one.
  void NormalizeNumbers();
  // The RFC 4253 blob for the algorithm; also rebuilds the public DER field.
  ByteArray BuildSSHKeyBlob();
  void UpdateSSHKeyBlob();
  void UpdateKeyMaterial();
  // Read "ssh-rsa" / "ssh-dss" blobs into the numbers; false on any shortfall.
  bool ParseRSABlob(const void* Buffer, int32_t Size);
  bool ParseDSSBlob(const void* Buffer, int32_t Size);
  // The PKCS#1 RSAPrivateKey; with CheckOrder, p and q swap when u is not q^-1 mod p.
  // Empty when the values do not encode.
  static platform::TSecretBytes BuildRSAPrivateBlob(std::span<const uint8_t> N, std::span<const uint8_t> E,
                                                    std::span<const uint8_t> D, std::span<const uint8_t> P,
                                                    std::span<const uint8_t> Q, std::span<const uint8_t> U,
                                                    bool CheckOrder);
  // SEQUENCE { INTEGER 0, p, q, g, y, x }; empty when the values do not encode.
  static platform::TSecretBytes BuildDSAPrivateBlob(std::span<const uint8_t> P, std::span<const uint8_t> Q,
                                                    std::span<const uint8_t> G, std::span<const uint8_t> Y,
                                                    std::span<const uint8_t> X);
  // Copies Text out under the buffer protocol.
  static int32_t PutOutput(std::span<const uint8_t> Text, void* Buffer, int32_t& Size);
  static std::string_view EOLText(TEOLMarker EOLMarker);

  const platform::TSecretBytes& KeyBlob() const noexcept { return FKeyBlob; }
  void SetKeyBlob(platform::TSecretBytes Value) { FKeyBlob = std::move(Value); }
  const ByteArray& PublicKeyBlob() const noexcept { return FPublicKeyBlob; }

private:
  void ResetForPublicLoad();
  void ResetForPrivateLoad();

  // Format detection and the formats of SSHKeyFiles.cpp.
  bool ParsePublicKeyText(const uint8_t* Text, int32_t Size);
  int32_t ParsePrivateKeyText(const uint8_t* Text, int32_t Size, const std::string& Passphrase);
  bool ParseRFC4716Key(const uint8_t* Text, int32_t Size, const std::string& Passphrase);
  bool ParseOpenSSHPublicKey(const uint8_t* Text, int32_t Size);
  int32_t ParsePEMPrivateKey(const uint8_t* Text, int32_t Size, const std::string& Passphrase);
  bool ParseIETFPrivateBlob(std::span<const uint8_t> Blob, const std::string& Passphrase);
  bool ParsePKCS8PrivateKey(std::span<const uint8_t> Blob, const std::string& Passphrase);
  int32_t WriteOpenSSHPublicKey(void* Buffer, int32_t& Size);
  int32_t WriteRFC4716PublicKey(void* Buffer, int32_t& Size, TEOLMarker EOLMarker);
  void SyncRFC4716Headers();
  int32_t WritePEMPrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase);
  int32_t WriteIETFPrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase);

  // SSHKeyFilesPuTTY.cpp.
  int32_t ParsePuTTYPrivateKey(const uint8_t* Text, int32_t Size, const std::string& Passphrase);
  int32_t WritePuTTYPrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase);

  // SSHKeyFilesSSH1.cpp.
  bool ParseSSH1PublicKey(const uint8_t* Text, int32_t Size);
  int32_t WriteSSH1PublicKey(void* Buffer, int32_t& Size);
  int32_t ParseSSH1PrivateKey(const uint8_t* Text, int32_t Size, const std::string& Passphrase);
  int32_t WriteSSH1PrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase);

  int32_t FAlgorithm = SSH_KEY_ALG_NONE;
  platform::TSecretBytes FKeyBlob;
  ByteArray FPublicKeyBlob;
  bool FIsPrivate = false;
  std::string FComment;
  std::string FSubject;
  std::vector<std::string> FHeaders;
  TSSHKeyFormat FKeyFormat = kfOpenSSH;
  ByteArray FRSAPublicExponent;
  platform::TSecretBytes FRSAPrivateExponent;
  ByteArray FRSAPublicModulus;
  ByteArray FDSSP;
  ByteArray FDSSQ;
  ByteArray FDSSG;
  ByteArray FDSSY;
  platform::TSecretBytes FDSSX;
  std::unique_ptr<crypto::TX509Certificate> FCert;
  ByteArray FSSHKeyBlob;
  std::unique_ptr<crypto::TPublicKeyMaterial> FKeyMaterial;
  int32_t FKeyProtectionAlgorithm = 0x7FFF;
  crypto::TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
};

}  // namespace corvane::ssh
