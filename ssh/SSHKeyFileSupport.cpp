// RSA private-key numbers, unpadded cipher passes and base64 lines for the key files.
#include "ssh/SSHKeyFileSupport.h"

#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/framework/facades/SymmetricCryptoFactory.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "platform/Base64.h"

namespace corvane::ssh::keyfiles {

namespace {

constexpr size_t Base64LineLength = 64;

}  // namespace

bool DecodeRSAPrivateParts(std::span<const uint8_t> KeyBlob, TRSAPrivateParts& Parts) {
  // The lambda runs twice, first with null buffers to learn the sizes and then to fill Parts. The
  // indices follow the argument order of the decoder, so the enum and this call have to change
  // together.
  return CallWithSizes(Parts, [&](void* const* B, int32_t* S) {
    return crypto::RSADecodePrivateKeyEx(KeyBlob.data(), static_cast<int32_t>(KeyBlob.size()), B[rpN], S[rpN],
                                         B[rpE], S[rpE], B[rpD], S[rpD], B[rpP], S[rpP], B[rpQ], S[rpQ], B[rpDP],
                                         S[rpDP], B[rpDQ], S[rpDQ], B[rpQInv], S[rpQInv]);
  });
}

bool RSAPrimesMatchModulus(std::span<const uint8_t> KeyBlob) {
  namespace pknum = crypto::pknum;
  crypto::rsa::TRSAPrivateKey Key;
  if (!crypto::rsa::LoadPrivateKey(KeyBlob, crypto::rsa::TBlobForm::Any, Key)) return false;
  // Only a key with both primes absent passes here; one that has a single prime goes on to the
  // checks below.
  if (Key.P.empty() && Key.Q.empty()) return true;
  // A product has as many bits as its two factors together, or one fewer.
  const int32_t FactorBits = pknum::BitLength(Key.P) + pknum::BitLength(Key.Q);
  const int32_t ModulusBits = pknum::BitLength(Key.N);
  // For example 3 * 3 = 9 takes 2 + 2 = 4 bits, while 2 * 2 = 4 takes only 3, so the factors may
  // have one bit more than the modulus.
  if (FactorBits != ModulusBits && FactorBits != ModulusBits + 1) return false;
  const pknum::TSecretLInt P(Key.P), Q(Key.Q), N(Key.N), Product;
  crypto::LIntMul(*P, *Q, *Product);
  // Leading zero words are dropped from both numbers so that the comparison sees the same form of
  // each.
  crypto::LIntTrim(*Product);
  crypto::LIntTrim(*N);
  return crypto::LIntEqual(*Product, *N);
}

void CryptKeyFileData(bool Encrypting, int32_t AlgID, crypto::TSymmetricCryptoMode Mode,
                      std::span<const uint8_t> Key, std::span<const uint8_t> IV, platform::TSecretBytes& Data) {
  const auto Cipher = crypto::TSymmetricCryptoFactory().CreateInstance(AlgID, Mode);
  if (!Cipher) throw crypto::SymmetricCrypto::ESymmetricCryptoError("Unsupported algorithm");
  crypto::TSymmetricKeyMaterial KeyMaterial;
  KeyMaterial.SetKey(Key);
  if (!IV.empty()) KeyMaterial.SetIV(IV);
  Cipher->SetKeyMaterial(&KeyMaterial);
  Cipher->SetPadding(crypto::TSymmetricCipherPadding::cpNone);
  // This comes after the set-up, so an unsupported algorithm is reported even when there is no
  // data.
  if (Data.empty()) return;
  platform::TSecretBytes Out(Data.size());
  int32_t OutSize = static_cast<int32_t>(Out.size());
  const auto InSize = static_cast<int32_t>(Data.size());
  Encrypting ? Cipher->Encrypt(Data.data(), InSize, Out.data(), OutSize)
             : Cipher->Decrypt(Data.data(), InSize, Out.data(), OutSize);
  // Without padding the output has to be as long as the input. Data is replaced only after this
  // check, so an error leaves the caller's bytes as they were.
  if (OutSize != InSize) throw crypto::SymmetricCrypto::ESymmetricCryptoError("Unexpected cipher output size");
  Data = std::move(Out);
}

std::string Base64Lines(std::span<const uint8_t> Data, std::string_view LineEnd) {
  ByteArray Encoded = platform::Base64Encode(Data);
  std::string Text;
  // The last line may be shorter but still gets LineEnd: 50 bytes encode to 68 characters, written
  // as lines of 64 and 4. Empty data gives empty text.
  for (size_t Offset = 0; Offset < Encoded.size(); Offset += Base64LineLength) {
    const size_t Count = std::min(Base64LineLength, Encoded.size() - Offset);
    Text.append(reinterpret_cast<const char*>(Encoded.data()) + Offset, Count).append(LineEnd);
  }
  // The encoded bytes may spell out a private key, so this working copy is cleared before it is
  // released.
  platform::SecureZero(Encoded);
  return Text;
}

}  // namespace corvane::ssh::keyfiles
