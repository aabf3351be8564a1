// RSA key material.
#include "crypto/framework/facades/RSAKeyMaterial.h"

#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/framework/encodings/XMLKeyValue.h"
#include "crypto/primitives/MathModular.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

const ByteArray RSAEncryptionOID = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const ByteArray MGF1OID = platform::StrToOID("1.2.840.113549.1.1.8");
const ByteArray PSpecifiedOID = platform::StrToOID("1.2.840.113549.1.1.9");

ByteArray Sequence(std::initializer_list<ByteArray> Items) {
  platform::TBufferTypeList List;
  for (const ByteArray& Item : Items) List.Add(Item);
  return WriteASN1Sequence(List);
}

ByteArray Explicit(uint8_t Tag, const ByteArray& Inner) {
  platform::TBufferTypeList List;
  List.Add(Inner);
  return WriteASN1ListTag(Tag, List);
}

ByteArray HashIdentifier(int32_t Hash) {
  return Sequence({WriteASN1OID(HashAlgorithmIdToOID(Hash)), ASN1NullContent()});
}

// [0] hash and [1] MGF1 with that hash, both left out for SHA-1.
void AddHashAndMGF(platform::TBufferTypeList& List, int32_t Hash) {
  if (Hash == ALG_HASH_SHA1) return;
  List.Add(Explicit(0xA0, HashIdentifier(Hash)));
  List.Add(Explicit(0xA1, Sequence({WriteASN1OID(MGF1OID), HashIdentifier(Hash)})));
}

const TASN1ConstrainedTag* Constructed(const TASN1CustomTag* Tag, uint8_t TagId) {
  return Tag != nullptr && Tag->CheckType(TagId, true) ? static_cast<const TASN1ConstrainedTag*>(Tag) : nullptr;
}

const TASN1SimpleTag* Primitive(const TASN1CustomTag* Tag, uint8_t TagId) {
  return Tag != nullptr && Tag->CheckType(TagId, false) ? static_cast<const TASN1SimpleTag*>(Tag) : nullptr;
}

// SEQUENCE { OID, NULL OPTIONAL } naming a hash.
bool ReadHashIdentifier(const TASN1CustomTag* Tag, int32_t& Hash) {
  const auto* Seq = Constructed(Tag, 0x30);
  if (Seq == nullptr || Seq->Count() < 1 || Seq->Count() > 2) return false;
  const auto* OID = Primitive(Seq->GetField(0), 0x06);
  if (OID == nullptr || (Seq->Count() == 2 && Primitive(Seq->GetField(1), 0x05) == nullptr)) return false;
  Hash = HashOIDToAlgorithmId(OID->Content());
  return true;
}

// [1] { SEQUENCE { id-mgf1, hash identifier } }.
bool ReadMGF1(const TASN1CustomTag* Tag, int32_t& MGFHash) {
  const auto* Seq = Constructed(Tag, 0x30);
  if (Seq == nullptr || Seq->Count() != 2) return false;
  const auto* OID = Primitive(Seq->GetField(0), 0x06);
  return OID != nullptr && OID->Content() == MGF1OID && ReadHashIdentifier(Seq->GetField(1), MGFHash);
}

// The single top-level element of Buffer: NULL (true, nothing to read) or a SEQUENCE of at
// most three context-tagged elements, each with one child, in increasing tag order; Read
// takes (tag number, child) and answers whether it was acceptable.
template <class TRead>
bool ReadTaggedParams(const void* Buffer, int32_t Size, TRead Read) {
  TASN1ConstrainedTag Root;
  if (Buffer == nullptr || Size <= 0 || !Root.LoadFromBuffer(Buffer, Size) || Root.Count() != 1) return false;
  if (Primitive(Root.GetField(0), 0x05) != nullptr) return true;
  const auto* Seq = Constructed(Root.GetField(0), 0x30);
  if (Seq == nullptr || Seq->Count() > 3) return false;
  int Next = 0;
  for (int32_t I = 0; I < Seq->Count(); ++I) {
    const TASN1CustomTag* Element = Seq->GetField(I);
    const int Number = Element->TagId() - 0xA0;
    if (!Element->IsConstrained() || Number < Next || Number > 3) return false;
    const auto* Wrapper = static_cast<const TASN1ConstrainedTag*>(Element);
    if (Wrapper->Count() != 1 || !Read(Number, Wrapper->GetField(0))) return false;
    Next = Number + 1;
  }
  return true;
}

}  // namespace

TRSAKeyMaterial::TRSAKeyMaterial(TCustomCryptoProvider* Prov) : TPublicKeyMaterial(Prov) {
  FKey = FProvider->CreateKey(ALG_PK_RSA, 0, nullptr);
}

TRSAKeyMaterial::TRSAKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov)
    : TPublicKeyMaterial(Manager, Prov) {
  FKey = FProvider->CreateKey(ALG_PK_RSA, 0, nullptr);
}

TRSAKeyMaterial::~TRSAKeyMaterial() {
  StopWorkingThread();
  platform::SecureZero(FPassphrase.data(), FPassphrase.size());
}

void TRSAKeyMaterial::SetPassphrase(const std::string& Value) {
  if (!Busy()) ReplacePassphrase(FPassphrase, Value);
}

void TRSAKeyMaterial::SetPEMEncode(bool Value) {
  if (!Busy()) FPEMEncode = Value;
}

void TRSAKeyMaterial::SetKeyFormat(TRSAKeyFormat Value) {
  if (!Busy()) FKeyFormat = Value;
}

ByteArray TRSAKeyMaterial::KeyProp(std::string_view PropID) const { return FKey->GetKeyProp(PropID, {}); }

void TRSAKeyMaterial::SetKeyPropUnlessBusy(std::string_view PropID, const ByteArray& Value) {
  if (!Busy()) FKey->SetKeyProp(PropID, Value);
}

int32_t TRSAKeyMaterial::HashAlgorithm() const { return HashOIDToAlgorithmId(KeyProp(KEYPROP_HASH_ALGORITHM)); }
void TRSAKeyMaterial::SetHashAlgorithm(int32_t Value) {
  SetKeyPropUnlessBusy(KEYPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(Value));
}
int32_t TRSAKeyMaterial::MGFAlgorithm() const { return OIDToAlgorithmId(KeyProp(KEYPROP_MGF_ALGORITHM), false); }
void TRSAKeyMaterial::SetMGFAlgorithm(int32_t Value) {
  SetKeyPropUnlessBusy(KEYPROP_MGF_ALGORITHM, AlgorithmIdToOID(Value));
}
int32_t TRSAKeyMaterial::SaltSize() const { return PropertyBufferToInteger(KeyProp(KEYPROP_SALT_SIZE), 0); }
void TRSAKeyMaterial::SetSaltSize(int32_t Value) {
  SetKeyPropUnlessBusy(KEYPROP_SALT_SIZE, IntegerToPropertyBuffer(Value));
}
int32_t TRSAKeyMaterial::TrailerField() const { return PropertyBufferToInteger(KeyProp(KEYPROP_TRAILER_FIELD), 0); }
void TRSAKeyMaterial::SetTrailerField(int32_t Value) {
  SetKeyPropUnlessBusy(KEYPROP_TRAILER_FIELD, IntegerToPropertyBuffer(Value));
}
std::string TRSAKeyMaterial::StrLabel() const { return platform::StringOf(KeyProp(KEYPROP_STRLABEL)); }
void TRSAKeyMaterial::SetStrLabel(const std::string& Value) {
  SetKeyPropUnlessBusy(KEYPROP_STRLABEL, platform::BytesOf(Value));
}
bool TRSAKeyMaterial::RawPublicKey() const { return PropertyBufferToBoolean(KeyProp(KEYPROP_RSA_RAW_KEY), false); }
void TRSAKeyMaterial::SetRawPublicKey(bool Value) {
  SetKeyPropUnlessBusy(KEYPROP_RSA_RAW_KEY, BooleanToPropertyBuffer(Value));
}
ByteArray TRSAKeyMaterial::PublicModulus() const { return KeyProp(KEYPROP_RSA_M); }
ByteArray TRSAKeyMaterial::PublicExponent() const { return KeyProp(KEYPROP_RSA_E); }
ByteArray TRSAKeyMaterial::PrivateExponent() const { return KeyProp(KEYPROP_RSA_D); }

bool TRSAKeyMaterial::Valid() const { return FKey->IsValid(); }
int32_t TRSAKeyMaterial::Bits() const { return FKey->Bits(); }

void TRSAKeyMaterial::Assign(const TKeyMaterial& Source) {
  const auto* RSA = dynamic_cast<const TRSAKeyMaterial*>(&Source);
  if (RSA == nullptr) Fail("Invalid key material type");
  ReplacePassphrase(FPassphrase, RSA->FPassphrase);
  FPEMEncode = RSA->FPEMEncode;
  FKeyFormat = RSA->FKeyFormat;
  FStoreFormat = RSA->FStoreFormat;
  AdoptKeyCopy(*RSA->FKey);
  FProviderManager = RSA->FProviderManager;
}

bool TRSAKeyMaterial::Equals(const TKeyMaterial& Source, bool PublicOnly) const {
  const auto* RSA = dynamic_cast<const TRSAKeyMaterial*>(&Source);
  if (RSA == nullptr || RSA->FKey->IsPublic() != FKey->IsPublic()) return false;
  if (FKey->IsSecret() && RSA->FKey->IsSecret() && !PublicOnly) return FKey->Equals(*RSA->FKey, false, nullptr);
  return MGFAlgorithm() == RSA->MGFAlgorithm() && FKeyFormat == RSA->FKeyFormat &&
         PublicModulus() == RSA->PublicModulus() && PublicExponent() == RSA->PublicExponent();
}

std::unique_ptr<TKeyMaterial> TRSAKeyMaterial::Clone() const {
  auto Copy = std::make_unique<TRSAKeyMaterial>(FProvider);
  Copy->Assign(*this);
  return Copy;
}

void TRSAKeyMaterial::InternalGenerate(int32_t Bits) { FKey->Generate(Bits, nullptr, GenerationProgress(), nullptr); }

void TRSAKeyMaterial::ResetFormats() {
  FPEMEncode = false;
  FKeyFormat = TRSAKeyFormat::rsaPKCS1;
  FStoreFormat = ksfRaw;
}

void TRSAKeyMaterial::LoadPublic(const void* Buffer, int32_t Size) {
  ResetFormats();
  if (IsPEMData(Buffer, Size)) {
    const TSecretBytes Data = DecodePEMText(Buffer, Size, FPassphrase, false);
    FKey->ImportPublic(Data.data(), static_cast<int32_t>(Data.size()), nullptr);
    return;
  }
  FKey->ImportPublic(Buffer, Size, nullptr);
}

void TRSAKeyMaterial::LoadPublic(const void* Modulus, int32_t ModulusSize, const void* Exponent, int32_t ExponentSize) {
  int32_t Size = 0;
  RSAEncodePublicKey(Modulus, ModulusSize, Exponent, ExponentSize, RSAEncryptionOID, nullptr, Size, false);
  ByteArray Blob(static_cast<size_t>(Size));
  if (Size == 0 ||
      !RSAEncodePublicKey(Modulus, ModulusSize, Exponent, ExponentSize, RSAEncryptionOID, Blob.data(), Size, false))
    Fail("Invalid public key");
  LoadPublic(Blob.data(), Size);
}

void TRSAKeyMaterial::LoadSecret(const void* Buffer, int32_t Size) {
  ResetFormats();
  const bool PEM = IsPEMData(Buffer, Size);
  const TSecretBytes Decoded = PEM ? DecodePEMText(Buffer, Size, FPassphrase, true) : TSecretBytes();
  const void* Data = PEM ? Decoded.data() : Buffer;
  const int32_t DataSize = PEM ? static_cast<int32_t>(Decoded.size()) : Size;
  TPKCS8PrivateKey Container;
  const int32_t Code = Container.LoadFromBuffer(Data, DataSize, FPassphrase);
  if (Code == PKCS8_ERROR_INVALID_PASSWORD) Fail("Invalid passphrase");
  if (Code != 0) {
    FKey->ImportSecret(Data, DataSize, nullptr);
    return;
  }
  const int32_t Algorithm = PublicKeyOIDToAlgorithmId(Container.KeyAlgorithm());
  if (Algorithm != ALG_SIG_RSA && Algorithm != ALG_SIG_RSA_PSS && Algorithm != ALG_SIG_RSA_OAEP)
    throw EPublicKeyCryptoError(
        platform::FormatText("Unsupported algorithm: %s", platform::OIDToStr(Container.KeyAlgorithm()).c_str()));
  const TSecretBytes& Key = Container.KeyMaterial();
  FKey->ImportSecret(Key.data(), static_cast<int32_t>(Key.size()), nullptr);
  // The import reset the key's settings; those of the container go in after it.
  const ByteArray& Params = Container.KeyAlgorithmParams();
  const auto ParamsSize = static_cast<int32_t>(Params.size());
  int32_t Hash = ALG_HASH_SHA1, MGFHash = ALG_HASH_SHA1;
  if (Algorithm == ALG_SIG_RSA_PSS) {
    int32_t Salt = 20, MGF = ALG_MGF1, Trailer = 1;
    ReadPSSParams(Params.data(), ParamsSize, Hash, Salt, MGF, MGFHash, Trailer);
    FKey->SetKeyProp(KEYPROP_SALT_SIZE, IntegerToPropertyBuffer(Salt));
    FKey->SetKeyProp(KEYPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(Hash));
    FKeyFormat = TRSAKeyFormat::rsaPSS;
  } else if (Algorithm == ALG_SIG_RSA_OAEP) {
    std::string Label;
    ReadOAEPParams(Params.data(), ParamsSize, Hash, MGFHash, Label);
    FKey->SetKeyProp(KEYPROP_STRLABEL, platform::BytesOf(Label));
    FKey->SetKeyProp(KEYPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(Hash));
    FKeyFormat = TRSAKeyFormat::rsaOAEP;
  }
  FStoreFormat = ksfPKCS8;
}

TSecretBytes TRSAKeyMaterial::ExportBlob(bool Secret) const {
  int32_t Size = 0;
  if (Secret)
    FKey->ExportSecret(nullptr, Size, nullptr);
  else
    FKey->ExportPublic(nullptr, Size, nullptr);
  TSecretBytes Blob(static_cast<size_t>(Size));
  if (Size > 0) {
    if (Secret)
      FKey->ExportSecret(Blob.data(), Size, nullptr);
    else
      FKey->ExportPublic(Blob.data(), Size, nullptr);
  }
  Blob.resize(static_cast<size_t>(Size));
  return Blob;
}

void TRSAKeyMaterial::SavePublic(void* Buffer, int32_t& Size) {
  const TSecretBytes Blob = ExportBlob(false);
  if (FPEMEncode)
    PEMCopyOut(Blob, "PUBLIC KEY", false, {}, Buffer, Size);
  else
    CopyOut(Blob, Buffer, Size);
}

void TRSAKeyMaterial::SaveSecret(void* Buffer, int32_t& Size) {
  TSecretBytes Blob = ExportBlob(true);
  if (FStoreFormat == ksfPKCS8) {
    ByteArray Algorithm, Params;
    switch (FKeyFormat) {
      case TRSAKeyFormat::rsaOAEP:
        Algorithm = PublicKeyAlgorithmIdToOID(ALG_SIG_RSA_OAEP);
        Params = WriteOAEPParams(HashAlgorithm(), HashAlgorithm(), StrLabel());
        break;
      case TRSAKeyFormat::rsaPSS:
        // MGF1 and trailer 1 are the only forms the key's schemes use.
        Algorithm = PublicKeyAlgorithmIdToOID(ALG_SIG_RSA_PSS);
        Params = WritePSSParams(HashAlgorithm(), SaltSize(), ALG_MGF1, 1);
        break;
      default:
        Algorithm = RSAEncryptionOID;
        Params = ASN1NullContent();
        break;
    }
    Blob = WrapPKCS8(Algorithm, Params, Blob, FPassphrase);
  }
  if (FPEMEncode)
    PEMCopyOut(Blob, "RSA PRIVATE KEY", !FPassphrase.empty(), FPassphrase, Buffer, Size);
  else
    CopyOut(Blob, Buffer, Size);
}

void TRSAKeyMaterial::ClearSecret() { FKey->ClearSecret(); }
void TRSAKeyMaterial::ClearPublic() { FKey->ClearPublic(); }

bool TRSAKeyMaterial::EncodePublicKey(const void* PublicModulus, int32_t PublicModulusSize, const void* PublicExponent,
                                      int32_t PublicExponentSize, std::span<const uint8_t> AlgID, void* OutBuffer,
                                      int32_t& OutSize, bool InnerValuesOnly) {
  return RSAEncodePublicKey(PublicModulus, PublicModulusSize, PublicExponent, PublicExponentSize, AlgID, OutBuffer,
                            OutSize, InnerValuesOnly);
}

bool TRSAKeyMaterial::EncodePrivateKey(const void* PublicModulus, int32_t PublicModulusSize, const void* PublicExponent,
                                       int32_t PublicExponentSize, const void* PrivateExponent,
                                       int32_t PrivateExponentSize, void* OutBuffer, int32_t& OutSize) {
  return RSAEncodePrivateKeyShort(PublicModulus, PublicModulusSize, PublicExponent, PublicExponentSize, PrivateExponent,
                                  PrivateExponentSize, OutBuffer, OutSize);
}

bool TRSAKeyMaterial::EncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D,
                                       int32_t DSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
                                       void* OutBuffer, int32_t& OutSize) {
  using pknum::BytesAt;
  using pknum::TSecretLInt;
  try {
    const TSecretLInt PNum(BytesAt(P, PSize)), QNum(BytesAt(Q, QSize));
    if (LIntBitCount(*PNum) < 2 || LIntBitCount(*QNum) < 2) return false;
    const TSecretLInt PMinus1, QMinus1, Phi, G, DNum, DP, DQ, QInv, Coefficient;
    LIntSubWord(*PNum, 1, *PMinus1);
    LIntSubWord(*QNum, 1, *QMinus1);
    if (DSize > 0) {
      LIntCopy(*DNum, *TSecretLInt(BytesAt(D, DSize)));
    } else {
      LIntMul(*PMinus1, *QMinus1, *Phi);
      LIntExtendedGCD(*pknum::ToLInt(BytesAt(E, ESize)), *Phi, *G, *Coefficient);
      if (LIntBitCount(*G) != 1) return false;
      LIntMod(*Coefficient, *Phi, *DNum);
    }
    LIntExtendedGCD(*QNum, *PNum, *G, *Coefficient);
    if (LIntBitCount(*G) != 1) return false;
    LIntMod(*Coefficient, *PNum, *QInv);
    LIntMod(*DNum, *PMinus1, *DP);
    LIntMod(*DNum, *QMinus1, *DQ);
    const TSecretBytes Values[] = {
        platform::TakeSecret(pknum::ToDigitBytes(*DNum)), platform::TakeSecret(pknum::ToDigitBytes(*DP)),
        platform::TakeSecret(pknum::ToDigitBytes(*DQ)), platform::TakeSecret(pknum::ToDigitBytes(*QInv))};
    const auto Size = [](const TSecretBytes& Value) { return static_cast<int32_t>(Value.size()); };
    return RSAEncodePrivateKey(N, NSize, E, ESize, Values[0].data(), Size(Values[0]), P, PSize, Q, QSize,
                               Values[1].data(), Size(Values[1]), Values[2].data(), Size(Values[2]), Values[3].data(),
                               Size(Values[3]), OutBuffer, OutSize);
  } catch (const EMathException&) {
    return false;
  }
}

bool TRSAKeyMaterial::EncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D,
                                       int32_t DSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
                                       const void* DP, int32_t DPSize, const void* DQ, int32_t DQSize, const void* QInv,
                                       int32_t QInvSize, void* OutBuffer, int32_t& OutSize) {
  return RSAEncodePrivateKey(N, NSize, E, ESize, D, DSize, P, PSize, Q, QSize, DP, DPSize, DQ, DQSize, QInv, QInvSize,
                             OutBuffer, OutSize);
}

namespace {

constexpr std::string_view XMLNames[] = {"Modulus", "Exponent", "D", "P", "Q", "DP", "DQ", "InverseQ"};
enum TXMLValue { xvModulus, xvExponent, xvD, xvP, xvQ, xvDP, xvDQ, xvInverseQ, xvCount };

// The encoder run for the size, then into a buffer; Message when it fails.
template <class TCall>
TSecretBytes EncodeOrFail(TCall&& Call, const char* Message) {
  std::optional<TSecretBytes> Blob = platform::SizedCall<TSecretBytes>(Call);
  if (!Blob) throw EPublicKeyCryptoError(Message);
  return std::move(*Blob);
}

std::string XMLDocument(std::initializer_list<std::pair<std::string_view, std::span<const uint8_t>>> Values) {
  std::string Out = "<RSAKeyValue>";
  for (const auto& [Name, Value] : Values)
    Out += "<" + std::string(Name) + ">" + BytesToXMLValue(Value) + "</" + std::string(Name) + ">";
  return Out + "</RSAKeyValue>";
}

}  // namespace

std::string TRSAKeyMaterial::SaveToXML(bool IncludePrivateKey) {
  if (IncludePrivateKey && SecretKey()) {
    const TSecretBytes Blob = ExportBlob(true);
    if (Blob.empty()) Fail("Invalid secret key");
    int32_t Sizes[xvCount] = {};
    const auto Decode = [&](TSecretBytes* Values) {
      const auto At = [&](int I) { return Values == nullptr ? nullptr : Values[I].data(); };
      return DecodePrivateKey(Blob.data(), static_cast<int32_t>(Blob.size()), At(0), Sizes[0], At(1), Sizes[1], At(2),
                              Sizes[2], At(3), Sizes[3], At(4), Sizes[4], At(5), Sizes[5], At(6), Sizes[6], At(7),
                              Sizes[7]);
    };
    Decode(nullptr);
    TSecretBytes Values[xvCount];
    for (int I = 0; I < xvCount; ++I) Values[I].resize(static_cast<size_t>(std::max(Sizes[I], 0)));
    std::string Out;
    if (Decode(Values)) {
      for (int I = 0; I < xvCount; ++I) Values[I].resize(static_cast<size_t>(Sizes[I]));
      Out = XMLDocument({{XMLNames[xvModulus], Values[xvModulus]},
                         {XMLNames[xvExponent], Values[xvExponent]},
                         {XMLNames[xvD], Values[xvD]},
                         {XMLNames[xvP], Values[xvP]},
                         {XMLNames[xvQ], Values[xvQ]},
                         {XMLNames[xvDP], Values[xvDP]},
                         {XMLNames[xvDQ], Values[xvDQ]},
                         {XMLNames[xvInverseQ], Values[xvInverseQ]}});
    } else {
      const ByteArray N = PublicModulus(), E = PublicExponent();
      const TSecretBytes D = platform::TakeSecret(PrivateExponent());
      Out = XMLDocument({{XMLNames[xvModulus], N}, {XMLNames[xvExponent], E}, {XMLNames[xvD], D}});
    }
    return Out;
  }
  if (PublicKey()) {
    const ByteArray N = PublicModulus(), E = PublicExponent();
    return XMLDocument({{XMLNames[xvModulus], N}, {XMLNames[xvExponent], E}});
  }
  return {};
}

void TRSAKeyMaterial::LoadFromXML(const std::string& Str) {
  Clear();
  const TXMLParamValues Values =
      ParseXMLKeyValue(Str, "RSAKeyValue", std::vector<std::string_view>(std::begin(XMLNames), std::end(XMLNames)));
  if (Values.size() != xvCount || Values[xvModulus].empty() || Values[xvExponent].empty())
    Fail("Invalid XML string");
  const auto Data = [&](int I) { return Values[static_cast<size_t>(I)].data(); };
  const auto Size = [&](int I) { return static_cast<int32_t>(Values[static_cast<size_t>(I)].size()); };
  const auto Has = [&](int I) { return !Values[static_cast<size_t>(I)].empty(); };
  const auto Require = [&](std::initializer_list<int> Needed) {
    for (const int I : Needed)
      if (!Has(I)) Fail("Invalid secret key");
  };
  TSecretBytes Blob;
  if (Has(xvDP) || Has(xvDQ) || Has(xvInverseQ)) {
    Require({xvD, xvP, xvQ, xvDP, xvDQ, xvInverseQ});
    Blob = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePrivateKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Data(3), Size(3), Data(4),
                                  Size(4), Data(5), Size(5), Data(6), Size(6), Data(7), Size(7), Out, OutSize);
        },
        "Invalid secret key");
  } else if (Has(xvP) || Has(xvQ)) {
    Require({xvP, xvQ});
    Blob = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePrivateKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Data(3), Size(3), Data(4),
                                  Size(4), Out, OutSize);
        },
        "Invalid secret key");
  } else if (!Has(xvD)) {
    const TSecretBytes Public = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePublicKey(Data(0), Size(0), Data(1), Size(1), RSAEncryptionOID, Out, OutSize, false);
        },
        "Invalid public key");
    FKey->ImportPublic(Public.data(), static_cast<int32_t>(Public.size()), nullptr);
    return;
  } else {
    Blob = EncodeOrFail(
        [&](void* Out, int32_t& OutSize) {
          return EncodePrivateKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Out, OutSize);
        },
        "Invalid secret key");
  }
  FKey->ImportSecret(Blob.data(), static_cast<int32_t>(Blob.size()), nullptr);
}

ByteArray TRSAKeyMaterial::WritePSSParams(int32_t HashAlgorithm, int32_t SaltSize, int32_t MGFAlgorithm,
                                          int32_t TrailerField) {
  if (MGFAlgorithm != ALG_MGF1) return {};
  platform::TBufferTypeList List;
  AddHashAndMGF(List, HashAlgorithm);
  List.Add(Explicit(0xA2, WriteASN1IntegerValue(static_cast<uint32_t>(SaltSize))));
  if (TrailerField != 1) List.Add(Explicit(0xA3, WriteASN1IntegerValue(static_cast<uint32_t>(TrailerField))));
  return WriteASN1Sequence(List);
}

bool TRSAKeyMaterial::ReadPSSParams(const void* InBuffer, int32_t InBufferSize, int32_t& HashAlgorithm,
                                    int32_t& SaltSize, int32_t& MGF, int32_t& MGFHashAlgorithm, int32_t& TrailerField) {
  HashAlgorithm = ALG_HASH_SHA1;
  SaltSize = 20;
  MGF = ALG_MGF1;
  MGFHashAlgorithm = ALG_HASH_SHA1;
  TrailerField = 1;
  return ReadTaggedParams(InBuffer, InBufferSize, [&](int Number, const TASN1CustomTag* Child) {
    switch (Number) {
      case 0: return ReadHashIdentifier(Child, HashAlgorithm);
      case 1: return ReadMGF1(Child, MGFHashAlgorithm);
      case 2:
        if (Primitive(Child, 0x02) == nullptr) return false;
        SaltSize = ASN1ReadInteger(*Child);
        return true;
      default: return Primitive(Child, 0x02) != nullptr && ASN1ReadInteger(*Child) == 1;
    }
  });
}

ByteArray TRSAKeyMaterial::WriteOAEPParams(int32_t HashAlgorithm, int32_t, const std::string& StrLabel) {
  platform::TBufferTypeList List;
  AddHashAndMGF(List, HashAlgorithm);
  if (!StrLabel.empty())
    List.Add(
        Explicit(0xA2, Sequence({WriteASN1OID(PSpecifiedOID), WriteASN1OctetString(platform::BytesOf(StrLabel))})));
  return List.Count() == 0 ? ASN1NullContent() : WriteASN1Sequence(List);
}

bool TRSAKeyMaterial::ReadOAEPParams(const void* InBuffer, int32_t InBufferSize, int32_t& HashAlgorithm,
                                     int32_t& MGFHashAlgorithm, std::string& StrLabel) {
  HashAlgorithm = ALG_HASH_SHA1;
  MGFHashAlgorithm = ALG_HASH_SHA1;
  StrLabel.clear();
  return ReadTaggedParams(InBuffer, InBufferSize, [&](int Number, const TASN1CustomTag* Child) {
    switch (Number) {
      case 0: return ReadHashIdentifier(Child, HashAlgorithm);
      case 1: return ReadMGF1(Child, MGFHashAlgorithm);
      case 2: {
        const auto* Seq = Constructed(Child, 0x30);
        if (Seq == nullptr || Seq->Count() != 2) return false;
        const auto* OID = Primitive(Seq->GetField(0), 0x06);
        const auto* Label = Primitive(Seq->GetField(1), 0x04);
        if (OID == nullptr || OID->Content() != PSpecifiedOID || Label == nullptr) return false;
        StrLabel = platform::StringOf(Label->Content());
        return true;
      }
      default: return false;
    }
  });
}

bool TRSAKeyMaterial::DecodePrivateKey(const void* Blob, int32_t BlobSize, void* N, int32_t& NSize, void* E,
                                       int32_t& ESize, void* D, int32_t& DSize, void* P, int32_t& PSize, void* Q,
                                       int32_t& QSize, void* DP, int32_t& DPSize, void* DQ, int32_t& DQSize, void* QInv,
                                       int32_t& QInvSize) {
  return RSADecodePrivateKeyEx(Blob, BlobSize, N, NSize, E, ESize, D, DSize, P, PSize, Q, QSize, DP, DPSize, DQ, DQSize,
                               QInv, QInvSize);
}

}  // namespace corvane::crypto
