// PEM armour: DER data in a BEGIN/END text block with a base64 body, optionally under the
// traditional "Proc-Type: 4,ENCRYPTED" / "DEK-Info" header encryption keyed from a passphrase.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "platform/Bytes.h"
#include "platform/Exceptions.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

constexpr int32_t PEM_ERROR_INVALID_FORMAT = 0x1D01;
constexpr int32_t PEM_ERROR_INVALID_PASSPHRASE = 0x1D02;
constexpr int32_t PEM_ERROR_NO_SPACE = 0x1D03;
constexpr int32_t PEM_ERROR_UNKNOWN_CIPHER = 0x1D04;

CORVANE_DECLARE_EXCEPTION(EPEMError, EBaseError);

// Passphrases are UTF-8; each UTF-16 code unit contributes its low 8 bits.
bool PEMEncodeEx(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const std::string& Header,
                 int32_t Algorithm, TSymmetricCryptoMode Mode, const std::string& Passphrase);
bool PEMEncodeWithAlgorithm(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize,
                            const std::string& Header, int32_t Algorithm, const std::string& Passphrase);
bool PEMEncode(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const std::string& Header,
               bool Encrypt, const std::string& Passphrase);
// OutSize is the capacity on entry and the DER length on success; returns 0 or PEM_ERROR_*.
int32_t PEMDecode(const void* InBuffer, int32_t InSize, void* OutBuffer, const std::string& Passphrase,
                  int32_t& OutSize, std::string& Header);
platform::TSecretBytes PEMDeriveKey(std::span<const uint8_t> Password, std::span<const uint8_t> Salt,
                                    int32_t KeyLength);
void RaisePEMError(int32_t Code);
bool HasPEMHeader(const void* Buffer, int32_t Size);
// Whether the block is under the "Proc-Type" header encryption.
bool IsPEMEncrypted(const void* Buffer, int32_t Size);
bool IsBase64Text(const void* Buffer, int32_t Size);
// Size counts 16-bit characters.
bool IsBase64WideText(const void* Buffer, int32_t Size);

}  // namespace corvane::crypto
