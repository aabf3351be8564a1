// Password-based encryption of PKCS#5 (PBES1 with PBKDF1, PBES2 with PBKDF2-HMAC-SHA1): reads
// the scheme from an algorithm identifier or picks one for new data, derives keys and
// encrypts or decrypts one buffer under a password.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {

using platform::EBaseError;
CORVANE_DECLARE_EXCEPTION(EPKCS5Error, EBaseError);
CORVANE_DECLARE_EXCEPTION(EPKCS5UnsupportedError, EPKCS5Error);
CORVANE_DECLARE_EXCEPTION(EPKCS5InternalError, EPKCS5Error);
CORVANE_DECLARE_EXCEPTION(EPKCS5InvalidParameterError, EPKCS5Error);
CORVANE_DECLARE_EXCEPTION(EPKCS5InvalidPasswordError, EPKCS5Error);

enum TPKCS5Version : uint8_t { p5v1 = 0, p5v2 = 1 };

// Limits on what a key file may ask for, so that a crafted file can neither hang the
// derivation nor make it allocate without bound.
constexpr int32_t PKCS5_MAX_ITERATION_COUNT = 1'000'000;
constexpr int32_t PKCS5_MAX_KEY_LENGTH = 128;

// The passphrase bytes of the password-based formats: the low 8 bits of each UTF-16 code unit
// of the UTF-8 text.
platform::TSecretBytes PasswordBytes(const std::string& Password);

class TPKCS5PBE {
public:
  // An object for existing data: the scheme's OID content octets and its DER parameters.
  TPKCS5PBE(std::span<const uint8_t> OID, std::span<const uint8_t> Params);
  // An object for new data with a fresh salt (and IV); HashAlg is not used.
  TPKCS5PBE(int32_t StreamAlg, int32_t HashAlg, bool UseNewVersion);
  ~TPKCS5PBE();
  TPKCS5PBE(const TPKCS5PBE&) = delete;
  TPKCS5PBE& operator=(const TPKCS5PBE&) = delete;

  // With OutSize 0 or no OutBuffer only the needed size is reported; otherwise OutSize is the
  // capacity on entry and the length written on return. Password is UTF-8; each UTF-16 code
  // unit contributes its low 8 bits.
  void Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const std::string& Password);
  void Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const std::string& Password);
  // Bits/8 rounded up bytes from the password's UTF-8 bytes.
  platform::TSecretBytes DeriveKey(const std::string& Password, int32_t Bits);

  static bool IsAlgorithmSupported(int32_t Alg);
  static bool IsAlgorithmSupported(std::span<const uint8_t> OID);
  static int32_t GetAlgorithmByOID(std::span<const uint8_t> OID);

  int32_t Algorithm() const noexcept { return FAlgorithm; }
  TPKCS5Version Version() const noexcept { return FVersion; }
  const platform::ByteArray& EncryptionAlgorithmOID() const noexcept { return FEncryptionAlgorithm; }
  const platform::ByteArray& EncryptionAlgorithmParams() const noexcept { return FEncryptionAlgorithmParams; }
  const platform::ByteArray& Salt() const noexcept { return FSalt; }
  void SetSalt(const platform::ByteArray& Value) { FSalt = Value; }
  int32_t IterationCount() const noexcept { return FIterationCount; }
  void SetIterationCount(int32_t Value) noexcept { FIterationCount = Value; }

private:
  platform::TSecretBytes PBKDF1(std::span<const uint8_t> Password, int32_t Length) const;
  platform::TSecretBytes PBKDF2(std::span<const uint8_t> Password, int32_t Length) const;
  // The cipher key and IV for Password's bytes.
  void KeyAndIV(const std::string& Password, platform::TSecretBytes& Key, platform::ByteArray& IV) const;
  void ReadPBES1Params(std::span<const uint8_t> Params);
  void ReadPBES2Params(std::span<const uint8_t> Params);
  void ReadKeyDerivation(std::span<const uint8_t> OID, std::span<const uint8_t> Params);
  void ReadEncryptionScheme(std::span<const uint8_t> OID, std::span<const uint8_t> Params);
  void WriteParams();

  int32_t FAlgorithm = 0;
  int32_t FKeyLength = 0;
  int32_t FIterationCount = 0;
  platform::ByteArray FSalt;
  int32_t FKeyDerivationFunction = 0;
  int32_t FPseudoRandomFunction = 0;
  int32_t FPseudoRandomFunctionSize = 0;
  int32_t FHashFunction = 0;
  int32_t FIndex = 0;
  platform::ByteArray FIV;
  platform::ByteArray FEncryptionAlgorithm;
  platform::ByteArray FEncryptionAlgorithmParams;
  platform::ByteArray FSymmetricAlgorithm;
  TPKCS5Version FVersion = p5v1;
};

}  // namespace corvane::crypto
