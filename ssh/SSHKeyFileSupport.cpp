// Unpadded cipher passes and RSA private-key numbers for the PuTTY and SSH1 key files.
#include "ssh/SSHKeyFileSupport.h"

#include <algorithm>
#include <array>

#include "crypto/framework/RSA.h"
#include "crypto/framework/SymmetricCryptoFactory.h"
#include "crypto/framework/SymmetricKeyMaterial.h"

namespace corvane::ssh {

void CryptKeyFileData(bool Encrypting, int32_t AlgID, crypto::TSymmetricCryptoMode Mode,
                      std::span<const uint8_t> Key, std::span<const uint8_t> IV, ByteArray& Data) {
  const auto Cipher = crypto::TSymmetricCryptoFactory().CreateInstance(AlgID, Mode);
  if (!Cipher) throw crypto::SymmetricCrypto::ESymmetricCryptoError("Unsupported algorithm");
  crypto::TSymmetricKeyMaterial KeyMaterial;
  KeyMaterial.SetKey(Key);
  if (!IV.empty()) KeyMaterial.SetIV(IV);
  Cipher->SetKeyMaterial(&KeyMaterial);
  Cipher->SetPadding(crypto::TSymmetricCipherPadding::cpNone);
  if (Data.empty()) return;
  ByteArray Out(Data.size());
  int32_t OutSize = static_cast<int32_t>(Out.size());
  const auto InSize = static_cast<int32_t>(Data.size());
  Encrypting ? Cipher->Encrypt(Data.data(), InSize, Out.data(), OutSize)
             : Cipher->Decrypt(Data.data(), InSize, Out.data(), OutSize);
  if (OutSize != InSize) {
    platform::SecureZero(Out);
    throw crypto::SymmetricCrypto::ESymmetricCryptoError("Unexpected cipher output size");
  }
  platform::SecureZero(Data);
  Data = std::move(Out);
}

TRSAPrivateParts::~TRSAPrivateParts() {
  for (ByteArray* Secret : {&D, &P, &Q, &DP, &DQ, &QInv}) platform::SecureZero(*Secret);
}

bool DecodeRSAPrivateParts(const ByteArray& KeyBlob, TRSAPrivateParts& Parts) {
  const std::array<ByteArray*, 8> Numbers{&Parts.N, &Parts.E, &Parts.D, &Parts.P, &Parts.Q, &Parts.DP, &Parts.DQ,
                                          &Parts.QInv};
  std::array<int32_t, 8> Sizes{};
  const auto Decode = [&](bool Sizing) {
    const auto At = [&](size_t I) -> void* { return Sizing ? nullptr : Numbers[I]->data(); };
    return crypto::RSADecodePrivateKeyEx(KeyBlob.data(), static_cast<int32_t>(KeyBlob.size()), At(0), Sizes[0],
                                         At(1), Sizes[1], At(2), Sizes[2], At(3), Sizes[3], At(4), Sizes[4], At(5),
                                         Sizes[5], At(6), Sizes[6], At(7), Sizes[7]);
  };
  Decode(true);
  if (std::any_of(Sizes.begin(), Sizes.end(), [](int32_t Size) { return Size <= 0; })) return false;
  for (size_t I = 0; I < Numbers.size(); ++I) Numbers[I]->resize(static_cast<size_t>(Sizes[I]));
  if (!Decode(false)) return false;
  for (size_t I = 0; I < Numbers.size(); ++I) Numbers[I]->resize(static_cast<size_t>(Sizes[I]));
  return true;
}

}  // namespace corvane::ssh
