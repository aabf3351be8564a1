// DSA key material.
#include "crypto/framework/facades/DSAKeyMaterial.h"

#include <algorithm>
#include <cstring>

#include "crypto/framework/builtin/DSA.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/encodings/XMLKeyValue.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;

// The provider is settled by the base constructor, so the key object can only be made in the body.
// Strict checking is switched off explicitly here, which makes the ordinary check the starting
// state whatever the provider would choose.
TDSAKeyMaterial::TDSAKeyMaterial(TCustomCryptoProvider* Prov) : TPublicKeyMaterial(Prov) {
  FKey = FProvider->CreateKey(ALG_PK_DSA, 0, nullptr);
  FKey->SetKeyProp(KEYPROP_DSA_STRICT, BooleanToPropertyBuffer(false));
}

TDSAKeyMaterial::TDSAKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov)
    : TPublicKeyMaterial(Manager, Prov) {
  FKey = FProvider->CreateKey(ALG_PK_DSA, 0, nullptr);
  FKey->SetKeyProp(KEYPROP_DSA_STRICT, BooleanToPropertyBuffer(false));
}

TDSAKeyMaterial::~TDSAKeyMaterial() {
  // A running generation works through this object's own overrides, such as RunGeneration, so the
  // worker has to end while this part of the object still exists. Stopping it only in the base
  // destructor would be too late.
  StopWorkingThread();
  // Wiped in place after the worker has ended, before the string gives its memory back.
  platform::SecureZero(FPassphrase.data(), FPassphrase.size());
}

void TDSAKeyMaterial::SetPassphrase(const std::string& Value) {
  // While a generation runs the new value is dropped without an error; a caller that must know has
  // to test Busy() first.
  if (!Busy()) ReplacePassphrase(FPassphrase, Value);
}

void TDSAKeyMaterial::SetPEMEncode(bool Value) {
  if (!Busy()) FPEMEncode = Value;
}

ByteArray TDSAKeyMaterial::KeyProp(std::string_view PropID) const { return FKey->GetKeyProp(PropID, {}); }

int32_t TDSAKeyMaterial::QBits() const { return PropertyBufferToInteger(KeyProp(KEYPROP_DSA_QBITS), 0); }
int32_t TDSAKeyMaterial::HashAlgorithm() const { return OIDToAlgorithmId(KeyProp(KEYPROP_HASH_ALGORITHM), false); }
void TDSAKeyMaterial::SetHashAlgorithm(int32_t Value) {
  FKey->SetKeyProp(KEYPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(Value));
}
bool TDSAKeyMaterial::StrictKeyValidation() const {
  return PropertyBufferToBoolean(KeyProp(KEYPROP_DSA_STRICT), false);
}
void TDSAKeyMaterial::SetStrictKeyValidation(bool Value) {
  if (!Busy()) FKey->SetKeyProp(KEYPROP_DSA_STRICT, BooleanToPropertyBuffer(Value));
}
ByteArray TDSAKeyMaterial::P() const { return KeyProp(KEYPROP_DSA_P); }
void TDSAKeyMaterial::SetP(const ByteArray& Value) { FKey->SetKeyProp(KEYPROP_DSA_P, Value); }
ByteArray TDSAKeyMaterial::Q() const { return KeyProp(KEYPROP_DSA_Q); }
void TDSAKeyMaterial::SetQ(const ByteArray& Value) { FKey->SetKeyProp(KEYPROP_DSA_Q, Value); }
ByteArray TDSAKeyMaterial::G() const { return KeyProp(KEYPROP_DSA_G); }
void TDSAKeyMaterial::SetG(const ByteArray& Value) { FKey->SetKeyProp(KEYPROP_DSA_G, Value); }
ByteArray TDSAKeyMaterial::Y() const { return KeyProp(KEYPROP_DSA_Y); }
void TDSAKeyMaterial::SetY(const ByteArray& Value) { FKey->SetKeyProp(KEYPROP_DSA_Y, Value); }
ByteArray TDSAKeyMaterial::X() const { return KeyProp(KEYPROP_DSA_X); }
void TDSAKeyMaterial::SetX(const ByteArray& Value) { FKey->SetKeyProp(KEYPROP_DSA_X, Value); }

bool TDSAKeyMaterial::Valid() const { return FKey->IsValid(); }
int32_t TDSAKeyMaterial::Bits() const { return FKey->Bits(); }

void TDSAKeyMaterial::Generate(int32_t Bits) {
  if (!Busy()) InternalGenerate(Bits);
}

void TDSAKeyMaterial::Generate(int32_t PBits, int32_t QBits) {
  if (!Busy()) InternalGenerateEx(PBits, QBits);
}

void TDSAKeyMaterial::BeginGenerate(int32_t PBits, int32_t QBits) {
  if (!Busy()) StartGeneration(PBits, QBits);
}

// A Q size of 0 means that none was chosen, so both ways of generating meet in InternalGenerateEx.
void TDSAKeyMaterial::InternalGenerate(int32_t Bits) { InternalGenerateEx(Bits, 0); }

void TDSAKeyMaterial::InternalGenerateEx(int32_t PBits, int32_t QBits) {
  TRelativeDistinguishedName Params;
  // The key object's Generate takes a single size, that of P, so the size of Q travels beside it
  // as a named parameter. It is added even when it is 0.
  Params.Add(KEYPROP_DSA_QBITS, IntegerToPropertyBuffer(QBits));
  FKey->Generate(PBits, &Params, GenerationProgress(), nullptr);
}

// Uses the Internal methods because the public Generate does nothing while Busy() holds. Sizes
// 2048 and 256 go straight to InternalGenerateEx; 2048 and 0 pass through InternalGenerate and
// arrive there as 2048 and 0.
void TDSAKeyMaterial::RunGeneration(int32_t Bits, int32_t QBits) {
  if (QBits != 0)
    InternalGenerateEx(Bits, QBits);
  else
    InternalGenerate(Bits);
}

void TDSAKeyMaterial::Assign(const TKeyMaterial& Source) {
  // The type is tested before anything is changed, so a source of another kind leaves this object
  // as it was. Fail must not return, since DSA is dereferenced right after it.
  const auto* DSA = dynamic_cast<const TDSAKeyMaterial*>(&Source);
  if (DSA == nullptr) Fail("Invalid key material type");
  FKeyFormat = DSA->FKeyFormat;
  ReplacePassphrase(FPassphrase, DSA->FPassphrase);
  FPEMEncode = DSA->FPEMEncode;
  AdoptKeyCopy(*DSA->FKey);
  FProviderManager = DSA->FProviderManager;
}

bool TDSAKeyMaterial::Equals(const TKeyMaterial& Source, bool PublicOnly) const {
  const auto* DSA = dynamic_cast<const TDSAKeyMaterial*>(&Source);
  if (DSA == nullptr || DSA->FKey->IsPublic() != FKey->IsPublic()) return false;
  // The key object compares the private part only if both sides have one and the caller did not
  // ask for the public part alone. A private key set against a public-only key therefore falls
  // through to the four public values, even with PublicOnly false.
  if (FKey->IsSecret() && DSA->FKey->IsSecret() && !PublicOnly) return FKey->Equals(*DSA->FKey, false, nullptr);
  return P() == DSA->P() && Q() == DSA->Q() && G() == DSA->G() && Y() == DSA->Y();
}

std::unique_ptr<TKeyMaterial> TDSAKeyMaterial::Clone() const {
  // Made on the same provider and then filled by Assign, so a setting added to Assign reaches
  // clones as well.
  auto Copy = std::make_unique<TDSAKeyMaterial>(FProvider);
  Copy->Assign(*this);
  return Copy;
}

void TDSAKeyMaterial::LoadPublic(const void* Buffer, int32_t Size) {
  FKeyFormat = dsaFIPS;
  FStoreFormat = ksfRaw;
  TASN1ConstrainedTag Root;
  // Null or empty input is refused before the parser sees it. The content must then be exactly one
  // element with tag 0x02, an INTEGER, in primitive form; that test is also what allows the cast
  // to TASN1SimpleTag below.
  if (Buffer == nullptr || Size <= 0 || !Root.LoadFromBuffer(Buffer, Size) || Root.Count() != 1 ||
      !Root.GetField(0)->CheckType(0x02, false))
    Fail("Invalid public key");
  // Y without the sign octet that a DER INTEGER puts in front of a set top bit, as every
  // other source of Y gives it; otherwise a key would not equal itself after a round trip.
  ByteArray Y = static_cast<const TASN1SimpleTag&>(*Root.GetField(0)).Content();
  const auto First = std::find_if(Y.begin(), Y.end(), [](uint8_t B) { return B != 0; });
  // Removes all leading zero bytes but keeps one byte of a zero value: 00 8F 12 becomes 8F 12, and
  // 00 00 becomes 00. The min keeps the iterator arithmetic in range when Y is empty.
  Y.erase(Y.begin(), First == Y.end() ? Y.end() - std::min<size_t>(Y.size(), 1) : First);
  FKey->SetKeyProp(KEYPROP_DSA_Y, Y);
}

void TDSAKeyMaterial::LoadSecret(const void* Buffer, int32_t Size) {
  // Loading resets the output form as well: after PEM input SaveSecret writes binary again until
  // SetPEMEncode(true) is called.
  FPEMEncode = false;
  FKeyFormat = dsaFIPS;
  FStoreFormat = ksfRaw;
  if (IsPEMData(Buffer, Size)) {
    // An encrypted PEM text is opened with the current passphrase, so SetPassphrase has to come
    // before the load.
    const TSecretBytes Data = DecodePEMText(Buffer, Size, FPassphrase, true);
    FKey->ImportSecret(Data.data(), static_cast<int32_t>(Data.size()), nullptr);
    return;
  }
  FKey->ImportSecret(Buffer, Size, nullptr);
}

void TDSAKeyMaterial::SavePublic(void* Buffer, int32_t& Size) {
  // A DER INTEGER is signed: Y with its top bit set needs a zero byte in front.
  CopyOut(IntegerToASN1Content(Y()), Buffer, Size);
}

void TDSAKeyMaterial::SaveSecret(void* Buffer, int32_t& Size) {
  TSecretBytes Blob;
  if (FStoreFormat == ksfRaw) {
    int32_t Need = 0;
    // The call without a buffer only asks for the size; the second one fills Blob.
    FKey->ExportSecret(nullptr, Need, nullptr);
    Blob.resize(static_cast<size_t>(std::max(Need, 0)));
    if (Need > 0) FKey->ExportSecret(Blob.data(), Need, nullptr);
    // The second call may report less than the first. If 450 was announced and 447 written, Blob
    // is cut to 447; the min keeps it from growing past what was allocated, and a negative count
    // becomes 0.
    Blob.resize(std::min(static_cast<size_t>(std::max(Need, 0)), Blob.size()));
  } else if (SecretKey()) {
    // In PKCS#8 the domain values P, Q and G are the parameters of the algorithm identifier, as a
    // SEQUENCE of three INTEGERs, and the key itself is X alone. Y is not written.
    platform::TBufferTypeList Domain;
    for (const ByteArray& Value : {P(), Q(), G()}) Domain.Add(IntegerToASN1Content(Value));
    // Both the raw X and its INTEGER form pass through TakeSecret, so that the private number ends
    // up in TSecretBytes and not in a plain ByteArray.
    const TSecretBytes Key = platform::TakeSecret(IntegerToASN1Content(platform::TakeSecret(X())));
    Blob = WrapPKCS8(PublicKeyAlgorithmIdToOID(ALG_PK_DSA), WriteASN1Sequence(Domain), Key, FPassphrase);
  }
  if (FPEMEncode)
    PEMCopyOut(Blob, "DSA PRIVATE KEY", !FPassphrase.empty(), FPassphrase, Buffer, Size);
  else
    CopyOut(Blob, Buffer, Size);
}

void TDSAKeyMaterial::ClearSecret() { FKey->ClearSecret(); }
void TDSAKeyMaterial::ClearPublic() { FKey->ClearPublic(); }

std::string TDSAKeyMaterial::SaveToXML(bool IncludePrivateKey) {
  // With nothing to export the result is an empty string, not an empty document. A key that has
  // only its private part counts as nothing unless IncludePrivateKey is set.
  if (!PublicKey() && !(IncludePrivateKey && SecretKey())) return {};
  // A zero value still gets its element, with no text in it; LoadFromXML refuses that for P, Q, G
  // and Y.
  std::string Out = "<DSAKeyValue><P>" + BytesToXMLValue(P()) + "</P><Q>" + BytesToXMLValue(Q()) + "</Q><G>" +
                    BytesToXMLValue(G()) + "</G><Y>" + BytesToXMLValue(Y()) + "</Y>";
  if (IncludePrivateKey && SecretKey()) {
    Out += "<X>" + BytesToXMLValue(platform::TakeSecret(X())) + "</X>";
  }
  return Out + "</DSAKeyValue>";
}

void TDSAKeyMaterial::LoadFromXML(const std::string& Str) {
  // Clearing comes before parsing, so a refused document does not leave the former key in place.
  Clear();
  // The order of these names fixes the indexes used below: 0 to 3 are P, Q, G and Y, and 4 is X.
  const TXMLParamValues Values = ParseXMLKeyValue(Str, "DSAKeyValue", {"P", "Q", "G", "Y", "X"});
  if (Values.size() != 5) Fail("Invalid XML string");
  // Stops before index 4, because a missing X is no error: it marks a public key.
  for (size_t I = 0; I < 4; ++I)
    if (Values[I].empty()) Fail("Invalid XML string");
  const auto Data = [&](size_t I) { return Values[I].data(); };
  const auto Size = [&](size_t I) { return static_cast<int32_t>(Values[I].size()); };
  if (Values[4].empty()) {
    ImportPublicKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Data(3), Size(3));
    return;
  }
  // A private key is first encoded into one blob and then enters through ImportSecret, the same
  // way as in LoadSecret, instead of through five separate setters.
  const std::optional<TSecretBytes> Blob = platform::SizedCall<TSecretBytes>([&](void* Out, int32_t& OutSize) {
    return EncodePrivateKey(Data(0), Size(0), Data(1), Size(1), Data(2), Size(2), Data(3), Size(3), Data(4), Size(4),
                            Out, OutSize);
  });
  if (!Blob) Fail("Invalid secret key");
  FKey->ImportSecret(Blob->data(), static_cast<int32_t>(Blob->size()), nullptr);
}

void TDSAKeyMaterial::ImportPublicKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G,
                                      int32_t GSize, const void* Y, int32_t YSize) {
  const auto Bytes = [](const void* Data, int32_t Size) {
    const auto* B = static_cast<const uint8_t*>(Data);
    // A null pointer or a size of 0 or less gives an empty value, not an error.
    return B == nullptr || Size <= 0 ? ByteArray() : ByteArray(B, B + Size);
  };
  SetP(Bytes(P, PSize));
  SetQ(Bytes(Q, QSize));
  SetG(Bytes(G, GSize));
  SetY(Bytes(Y, YSize));
  // Without this, the private number of the former key would stay beside the new public values.
  SetX({});
}

void TDSAKeyMaterial::ExportPublicKey(void* P, int32_t& PSize, void* Q, int32_t& QSize, void* G, int32_t& GSize,
                                      void* Y, int32_t& YSize) {
  // The values are read once, so the sizes checked and the bytes copied belong together. The
  // this-> is needed because the parameters P, Q, G and Y hide the methods of the same names.
  const ByteArray Values[4] = {this->P(), this->Q(), this->G(), this->Y()};
  void* Buffers[4] = {P, Q, G, Y};
  int32_t* Sizes[4] = {&PSize, &QSize, &GSize, &YSize};
  // PSize alone decides that this is a size query; whatever the other three hold is overwritten.
  if (PSize == 0) {
    for (int I = 0; I < 4; ++I) *Sizes[I] = static_cast<int32_t>(Values[I].size());
    return;
  }
  // All four buffers are checked before the first copy, so a failure leaves the buffers and sizes
  // untouched. A null buffer is accepted only for an empty value.
  for (int I = 0; I < 4; ++I)
    if (*Sizes[I] < static_cast<int32_t>(Values[I].size()) || (Buffers[I] == nullptr && !Values[I].empty()))
      Fail("Output buffer is too small");
  for (int I = 0; I < 4; ++I) {
    // Empty values are skipped because memcpy must not be given a null pointer, even for zero
    // bytes.
    if (!Values[I].empty()) std::memcpy(Buffers[I], Values[I].data(), Values[I].size());
    *Sizes[I] = static_cast<int32_t>(Values[I].size());
  }
}

bool TDSAKeyMaterial::EncodePrivateKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G,
                                       int32_t GSize, const void* Y, int32_t YSize, const void* X, int32_t XSize,
                                       void* OutBuffer, int32_t& OutSize) {
  return DSAEncodePrivateKey(P, PSize, Q, QSize, G, GSize, Y, YSize, X, XSize, OutBuffer, OutSize);
}

bool TDSAKeyMaterial::DecodePrivateKey(const void* Blob, int32_t BlobSize, void* P, int32_t& PSize, void* Q,
                                       int32_t& QSize, void* G, int32_t& GSize, void* Y, int32_t& YSize, void* X,
                                       int32_t& XSize) {
  return DSADecodePrivateKey(Blob, BlobSize, P, PSize, Q, QSize, G, GSize, Y, YSize, X, XSize);
}

}  // namespace corvane::crypto
