// RSA key material: the object, its settings and numbers, and the dispatch of loading and
// saving to the forms. The forms are split like the SSH key files: RSAKeyMaterialDER.cpp (the
// PKCS#1 and SubjectPublicKeyInfo blobs), RSAKeyMaterialPKCS8.cpp (the PKCS#8 container with
// its PSS and OAEP parameters) and RSAKeyMaterialXML.cpp (the RSAKeyValue document); PEM text
// wraps any of the DER forms through the base class.
#include "crypto/framework/facades/RSAKeyMaterial.h"

#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;

// Holds an RSA key as a provider key object, FKey, and keeps only the passphrase and the format
// choices beside it. The base constructor has to settle FProvider first, because FKey is created
// from it. Loading resets the formats, peels off PEM, tries PKCS#8 for private keys and ends in an
// import into FKey. Saving runs the other way: ExportBlob fetches the plain blob, a container may
// go round it, and PEM comes last. Hash, salt, label and the numbers are read from and written to
// FKey as property buffers.
TRSAKeyMaterial::TRSAKeyMaterial(TCustomCryptoProvider* Prov) : TPublicKeyMaterial(Prov) {
  FKey = FProvider->CreateKey(ALG_PK_RSA, 0, nullptr);
}

TRSAKeyMaterial::TRSAKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov)
    : TPublicKeyMaterial(Manager, Prov) {
  FKey = FProvider->CreateKey(ALG_PK_RSA, 0, nullptr);
}

TRSAKeyMaterial::~TRSAKeyMaterial() {
  // The thread has to end first, since a generation still running works on this object, whose
  // members are destroyed right after this body.
  StopWorkingThread();
  // Overwrites the characters while the string still owns them; its own destructor would only
  // release the memory.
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

// Nothing is cached on this side: the getters below ask the key object each time, so they show at
// once what an import or LoadPKCS8 has put there.
ByteArray TRSAKeyMaterial::KeyProp(std::string_view PropID) const { return FKey->GetKeyProp(PropID, {}); }

// The one place where the property setters test for a running generation. LoadPKCS8 writes to FKey
// directly instead, as part of a load.
void TRSAKeyMaterial::SetKeyPropUnlessBusy(std::string_view PropID, const ByteArray& Value) {
  if (!Busy()) FKey->SetKeyProp(PropID, Value);
}

// The key object stores the hash as OID bytes, while callers deal in algorithm ids, so getter and
// setter convert in opposite directions.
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
  // Refuses foreign material before anything is changed, so a failed Assign leaves this object as
  // it was.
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
  // Only two private keys compared with PublicOnly false get here. In the other cases the private
  // exponent is not looked at, so a key pair can equal its own public half.
  if (FKey->IsSecret() && RSA->FKey->IsSecret() && !PublicOnly) return FKey->Equals(*RSA->FKey, false, nullptr);
  // The format counts as well as the numbers: the same modulus and exponent under rsaPKCS1 and
  // rsaPSS are not equal.
  return MGFAlgorithm() == RSA->MGFAlgorithm() && FKeyFormat == RSA->FKeyFormat &&
         PublicModulus() == RSA->PublicModulus() && PublicExponent() == RSA->PublicExponent();
}

std::unique_ptr<TKeyMaterial> TRSAKeyMaterial::Clone() const {
  auto Copy = std::make_unique<TRSAKeyMaterial>(FProvider);
  Copy->Assign(*this);
  return Copy;
}

void TRSAKeyMaterial::InternalGenerate(int32_t Bits) { FKey->Generate(Bits, nullptr, GenerationProgress(), nullptr); }

// Each load calls this first, so that the formats of the previous key do not stick to the new one;
// LoadPKCS8 then sets those its container names. A key read from PEM is therefore saved as DER
// until PEMEncode is set again. The passphrase is kept, because the load still needs it.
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

void TRSAKeyMaterial::LoadSecret(const void* Buffer, int32_t Size) {
  ResetFormats();
  const bool PEM = IsPEMData(Buffer, Size);
  const TSecretBytes Decoded = PEM ? DecodePEMText(Buffer, Size, FPassphrase, true) : TSecretBytes();
  // Points into Decoded when the input was PEM, so Decoded has to live until the import below is
  // done.
  const void* Data = PEM ? Decoded.data() : Buffer;
  const int32_t DataSize = PEM ? static_cast<int32_t>(Decoded.size()) : Size;
  TPKCS8PrivateKey Container;
  const int32_t Code = Container.LoadFromBuffer(Data, DataSize, FPassphrase);
  // Has to be tested before the fallback: a container that merely failed to decrypt would
  // otherwise be imported as if it were PKCS#1.
  if (Code == PKCS8_ERROR_INVALID_PASSWORD) Fail("Invalid passphrase");
  // Any other non-zero code is taken to mean that the data is no PKCS#8 container, and the same
  // bytes go to the provider as a bare key blob.
  if (Code == 0)
    LoadPKCS8(Container);
  else
    FKey->ImportSecret(Data, DataSize, nullptr);
}

// Asks for the size with a null buffer, then exports into a buffer of that size. When the provider
// reports size 0 the result is empty, which SaveToXML checks for.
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
  // The second call may report fewer bytes than the first one asked for; the surplus must not end
  // up in the saved blob.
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
  // The container goes round the DER blob before any PEM encoding, matching LoadSecret, which
  // removes PEM first and then opens the container.
  if (FStoreFormat == ksfPKCS8) Blob = WrapAsPKCS8(Blob);
  if (FPEMEncode)
    PEMCopyOut(Blob, "RSA PRIVATE KEY", !FPassphrase.empty(), FPassphrase, Buffer, Size);
  else
    CopyOut(Blob, Buffer, Size);
}

void TRSAKeyMaterial::ClearSecret() { FKey->ClearSecret(); }
void TRSAKeyMaterial::ClearPublic() { FKey->ClearPublic(); }

}  // namespace corvane::crypto
