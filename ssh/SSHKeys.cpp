// The SSH key object: numbers, public-key blob, key material, loads and copies.
#include "ssh/SSHKeys.h"

#include <algorithm>

#include "crypto/framework/DSA.h"
#include "crypto/framework/DSAKeyMaterial.h"
#include "crypto/framework/PublicKeyNumbers.h"
#include "crypto/framework/RSA.h"
#include "crypto/framework/RSAKeyMaterial.h"
#include "crypto/framework/X509Certificate.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/MathModular.h"
#include "platform/Charset.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace pknum = crypto::pknum;

namespace {

constexpr uint8_t RSABlobPrefix[] = {0, 0, 0, 7, 's', 's', 'h', '-', 'r', 's', 'a'};
constexpr uint8_t DSSBlobPrefix[] = {0, 0, 0, 7, 's', 's', 'h', '-', 'd', 's', 's'};

void Normalize(ByteArray& Number) {
  if (Number.empty()) return;
  const auto First = std::find_if(Number.begin(), Number.end(), [](uint8_t B) { return B != 0; });
  Number.erase(Number.begin(), First);
  if (Number.empty() || Number[0] >= 0x80) Number.insert(Number.begin(), 0);
}

void AppendMPInt(ByteArray& Blob, const ByteArray& Number) {
  const ByteArray Field = EncodeSSHString(Number, true);
  Blob.insert(Blob.end(), Field.begin(), Field.end());
}

// Reads the numbers of an "ssh-rsa"/"ssh-dss" blob after its 11-byte prefix.
bool ParseBlobNumbers(std::span<const uint8_t> Prefix, const void* Buffer, int32_t Size,
                      std::initializer_list<ByteArray*> Numbers) {
  for (ByteArray* Number : Numbers) Number->clear();
  const auto* Blob = static_cast<const uint8_t*>(Buffer);
  const auto PrefixSize = static_cast<int32_t>(Prefix.size());
  if (Blob == nullptr || Size < PrefixSize || !std::equal(Prefix.begin(), Prefix.end(), Blob)) return false;
  int32_t Offset = PrefixSize;
  for (ByteArray* Number : Numbers) {
    if (Size - Offset < 4) return false;
    const uint32_t Length = platform::LoadBE32(Blob + Offset);
    if (Length >= 0x80000000u || Length > static_cast<uint32_t>(Size - Offset - 4)) return false;
    Number->assign(Blob + Offset + 4, Blob + Offset + 4 + Length);
    Offset += 4 + static_cast<int32_t>(Length);
  }
  return true;
}

}  // namespace

TSSHKey::TSSHKey() = default;

TSSHKey::~TSSHKey() {
  platform::SecureZero(FKeyBlob);
  platform::SecureZero(FRSAPrivateExponent);
  platform::SecureZero(FDSSX);
}

void TSSHKey::SetKeyMaterial(std::unique_ptr<crypto::TPublicKeyMaterial> Value) { FKeyMaterial = std::move(Value); }

void TSSHKey::SetKeyBlob(ByteArray Value) {
  platform::SecureZero(FKeyBlob);
  FKeyBlob = std::move(Value);
}

void TSSHKey::NormalizeNumbers() {
  for (ByteArray* Number : {&FRSAPublicExponent, &FRSAPrivateExponent, &FRSAPublicModulus, &FDSSP, &FDSSQ, &FDSSG,
                            &FDSSY, &FDSSX})
    Normalize(*Number);
}

ByteArray TSSHKey::BuildSSHKeyBlob() {
  ByteArray Blob;
  if (FAlgorithm == SSH_KEY_ALG_RSA) {
    Blob.assign(std::begin(RSABlobPrefix), std::end(RSABlobPrefix));
    AppendMPInt(Blob, FRSAPublicExponent);
    AppendMPInt(Blob, FRSAPublicModulus);
    if (auto Der = pknum::SizedCall([&](void* Out, int32_t& OutSize) {
          return crypto::RSAEncodePublicKey(FRSAPublicModulus.data(), static_cast<int32_t>(FRSAPublicModulus.size()),
                                            FRSAPublicExponent.data(),
                                            static_cast<int32_t>(FRSAPublicExponent.size()), {}, Out, OutSize, true);
        }))
      FPublicKeyBlob = std::move(*Der);
  } else if (FAlgorithm == SSH_KEY_ALG_DSS) {
    Blob.assign(std::begin(DSSBlobPrefix), std::end(DSSBlobPrefix));
    for (const ByteArray* Number : {&FDSSP, &FDSSQ, &FDSSG, &FDSSY}) AppendMPInt(Blob, *Number);
    FPublicKeyBlob = crypto::WriteASN1Primitive(pknum::TagInteger, FDSSY);
  }
  return Blob;
}

void TSSHKey::UpdateSSHKeyBlob() { FSSHKeyBlob = BuildSSHKeyBlob(); }

void TSSHKey::UpdateKeyMaterial() {
  FKeyMaterial.reset();
  if (FCert && FCert->KeyMaterial() != nullptr) {
    FKeyMaterial.reset(static_cast<crypto::TPublicKeyMaterial*>(FCert->KeyMaterial()->Clone().release()));
    return;
  }
  try {
    if (FAlgorithm == SSH_KEY_ALG_RSA) {
      auto Material = std::make_unique<crypto::TRSAKeyMaterial>(FCryptoProviderManager, nullptr);
      Material->SetRawPublicKey(true);
      if (FIsPrivate)
        Material->LoadSecret(FKeyBlob.data(), static_cast<int32_t>(FKeyBlob.size()));
      else
        Material->LoadPublic(FPublicKeyBlob.data(), static_cast<int32_t>(FPublicKeyBlob.size()));
      FKeyMaterial = std::move(Material);
    } else if (FAlgorithm == SSH_KEY_ALG_DSS) {
      auto Material = std::make_unique<crypto::TDSAKeyMaterial>(FCryptoProviderManager, nullptr);
      if (FIsPrivate) {
        Material->LoadSecret(FKeyBlob.data(), static_cast<int32_t>(FKeyBlob.size()));
      } else {
        Material->LoadPublic(FPublicKeyBlob.data(), static_cast<int32_t>(FPublicKeyBlob.size()));
        Material->SetP(FDSSP);
        Material->SetQ(FDSSQ);
        Material->SetG(FDSSG);
        Material->SetY(FDSSY);
      }
      FKeyMaterial = std::move(Material);
    }
  } catch (const std::exception&) {
    FKeyMaterial.reset();
  }
}

bool TSSHKey::ParseRSABlob(const void* Buffer, int32_t Size) {
  if (!ParseBlobNumbers(RSABlobPrefix, Buffer, Size, {&FRSAPublicExponent, &FRSAPublicModulus})) return false;
  NormalizeNumbers();
  return true;
}

bool TSSHKey::ParseDSSBlob(const void* Buffer, int32_t Size) {
  if (!ParseBlobNumbers(DSSBlobPrefix, Buffer, Size, {&FDSSP, &FDSSQ, &FDSSG, &FDSSY})) return false;
  NormalizeNumbers();
  return true;
}

ByteArray TSSHKey::BuildRSAPrivateBlob(const ByteArray& N, const ByteArray& E, const ByteArray& D, const ByteArray& P,
                                       const ByteArray& Q, const ByteArray& U, bool CheckOrder) {
  const pknum::TSecretLInt BigP(P), BigQ(Q), BigD(D);
  const pknum::TSecretLInt* Prime1 = &BigP;
  const pknum::TSecretLInt* Prime2 = &BigQ;
  const ByteArray* Bytes1 = &P;
  const ByteArray* Bytes2 = &Q;
  if (CheckOrder) {
    const pknum::TSecretLInt BigU(U), Product, Remainder;
    crypto::LIntMul(*BigQ, *BigU, *Product);
    crypto::LIntMod(*Product, *BigP, *Remainder);
    crypto::LIntTrim(*Remainder);
    if (!(Remainder->Length == 1 && Remainder->Digits[0] == 1)) {
      std::swap(Prime1, Prime2);
      std::swap(Bytes1, Bytes2);
    }
  }
  const auto CRTExponent = [&](const pknum::TSecretLInt& Prime) {
    const pknum::TSecretLInt PrimeLess1, Exponent;
    crypto::LIntCopy(*PrimeLess1, *Prime);
    crypto::LIntDecrement(*PrimeLess1);
    crypto::LIntMod(*BigD, *PrimeLess1, *Exponent);
    return pknum::ToDigitBytes(*Exponent);
  };
  ByteArray DP = CRTExponent(*Prime1);
  ByteArray DQ = CRTExponent(*Prime2);
  auto Blob = pknum::SizedCall([&](void* Out, int32_t& OutSize) {
    return crypto::RSAEncodePrivateKey(N.data(), static_cast<int32_t>(N.size()), E.data(),
                                       static_cast<int32_t>(E.size()), D.data(), static_cast<int32_t>(D.size()),
                                       Bytes1->data(), static_cast<int32_t>(Bytes1->size()), Bytes2->data(),
                                       static_cast<int32_t>(Bytes2->size()), DP.data(),
                                       static_cast<int32_t>(DP.size()), DQ.data(), static_cast<int32_t>(DQ.size()),
                                       U.data(), static_cast<int32_t>(U.size()), Out, OutSize);
  });
  platform::SecureZero(DP);
  platform::SecureZero(DQ);
  return Blob ? std::move(*Blob) : ByteArray{};
}

ByteArray TSSHKey::BuildDSAPrivateBlob(const ByteArray& P, const ByteArray& Q, const ByteArray& G, const ByteArray& Y,
                                       const ByteArray& X) {
  auto Blob = pknum::SizedCall([&](void* Out, int32_t& OutSize) {
    return crypto::DSAEncodePrivateKey(P.data(), static_cast<int32_t>(P.size()), Q.data(),
                                       static_cast<int32_t>(Q.size()), G.data(), static_cast<int32_t>(G.size()),
                                       Y.data(), static_cast<int32_t>(Y.size()), X.data(),
                                       static_cast<int32_t>(X.size()), Out, OutSize);
  });
  return Blob ? std::move(*Blob) : ByteArray{};
}

ByteArray TSSHKey::PassphraseBytes(const std::string& Passphrase) {
  std::u16string Units = platform::UTF8ToUTF16(Passphrase);
  ByteArray Bytes(Units.size());
  std::transform(Units.begin(), Units.end(), Bytes.begin(), [](char16_t C) { return static_cast<uint8_t>(C); });
  std::fill(Units.begin(), Units.end(), u'\0');
  return Bytes;
}

int32_t TSSHKey::PutOutput(std::span<const uint8_t> Text, void* Buffer, int32_t& Size) {
  const auto Need = static_cast<int32_t>(Text.size());
  if (Buffer == nullptr || Size < Need) {
    Size = Need;
    return SSH_KEY_ERR_BUFFER_TOO_SMALL;
  }
  std::copy(Text.begin(), Text.end(), static_cast<uint8_t*>(Buffer));
  Size = Need;
  return SSH_KEY_OK;
}

std::string_view TSSHKey::EOLText(TEOLMarker EOLMarker) {
  switch (EOLMarker) {
    case emCR:
      return "\r";
    case emLF:
      return "\n";
    case emCRLF:
    case emNone:
      break;
  }
  return "\r\n";
}

void TSSHKey::ResetForPublicLoad() {
  SetKeyBlob({});
  FPublicKeyBlob.clear();
  FIsPrivate = false;
  FAlgorithm = SSH_KEY_ALG_NONE;
  FComment.clear();
  FSubject.clear();
  FHeaders.clear();
  FCert.reset();
}

void TSSHKey::ResetForPrivateLoad() {
  FHeaders.clear();
  FComment.clear();
  FSubject.clear();
  SetKeyBlob({});
  FKeyFormat = kfOpenSSH;
  platform::SecureZero(FDSSX);
  FDSSX.clear();
  platform::SecureZero(FRSAPrivateExponent);
  FRSAPrivateExponent.clear();
  FCert.reset();
  FKeyMaterial.reset();
}

int32_t TSSHKey::LoadPublicKey(const void* Buffer, int32_t Size) {
  ResetForPublicLoad();
  if (!ParsePublicKeyText(static_cast<const uint8_t*>(Buffer), Buffer == nullptr ? 0 : Size))
    return SSH_KEY_ERR_INVALID_PUBLIC_KEY;
  UpdateSSHKeyBlob();
  UpdateKeyMaterial();
  return SSH_KEY_OK;
}

int32_t TSSHKey::LoadPrivateKey(const void* Buffer, int32_t Size, const std::string& Passphrase) {
  ResetForPrivateLoad();
  const int32_t Result =
      ParsePrivateKeyText(static_cast<const uint8_t*>(Buffer), Buffer == nullptr ? 0 : Size, Passphrase);
  if (Result != SSH_KEY_OK) return Result;
  FIsPrivate = true;
  UpdateKeyMaterial();
  UpdateSSHKeyBlob();
  return SSH_KEY_OK;
}

void TSSHKey::Copy(TSSHKey& Dest) const {
  Dest.FAlgorithm = FAlgorithm;
  Dest.FIsPrivate = FIsPrivate;
  Dest.FCryptoProviderManager = FCryptoProviderManager;
  if (FAlgorithm == SSH_KEY_ALG_RSA) {
    Dest.FRSAPublicExponent = FRSAPublicExponent;
    Dest.FRSAPublicModulus = FRSAPublicModulus;
    Dest.FRSAPrivateExponent = FRSAPrivateExponent;
  } else if (FAlgorithm == SSH_KEY_ALG_DSS) {
    Dest.FDSSP = FDSSP;
    Dest.FDSSQ = FDSSQ;
    Dest.FDSSG = FDSSG;
    Dest.FDSSY = FDSSY;
    Dest.FDSSX = FDSSX;
  }
  Dest.SetKeyBlob(FKeyBlob);
  Dest.FPublicKeyBlob = FPublicKeyBlob;
  Dest.FComment = FComment;
  Dest.FSubject = FSubject;
  Dest.FHeaders = FHeaders;
  Dest.FKeyFormat = FKeyFormat;
  if (FCert) Dest.FCert = FCert->Clone();
  if (FKeyMaterial)
    Dest.FKeyMaterial.reset(static_cast<crypto::TPublicKeyMaterial*>(FKeyMaterial->Clone().release()));
  Dest.FSSHKeyBlob = FSSHKeyBlob;
}

void TSSHKey::Clear() {
  FAlgorithm = SSH_KEY_ALG_NONE;
  SetKeyBlob({});
  FPublicKeyBlob.clear();
  FSSHKeyBlob.clear();
  FIsPrivate = false;
  FComment.clear();
  FSubject.clear();
  FHeaders.clear();
  FKeyFormat = kfOpenSSH;
  for (ByteArray* Number : {&FRSAPublicExponent, &FRSAPrivateExponent, &FRSAPublicModulus, &FDSSP, &FDSSQ, &FDSSG,
                            &FDSSY, &FDSSX}) {
    platform::SecureZero(*Number);
    Number->clear();
  }
}

std::unique_ptr<TSSHKey> TSSHKey::Clone() const {
  auto Result = CreateObjectInstance();
  Copy(*Result);
  return Result;
}

std::unique_ptr<TSSHKey> TSSHKey::CreateObjectInstance() const { return std::make_unique<TSSHKey>(); }

}  // namespace corvane::ssh
