// The RSA public-key facade.
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"

#include <algorithm>
#include <array>

#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using publickeycrypto::pkoDecrypt;
using publickeycrypto::pkoEncrypt;
using publickeycrypto::pkoSign;
using publickeycrypto::pkoSignDetached;
using publickeycrypto::pkoVerify;
using publickeycrypto::pkoVerifyDetached;
using rsapublickeycrypto::rsapktOAEP;
using rsapublickeycrypto::rsapktPKCS1;
using rsapublickeycrypto::rsapktPSS;
using rsapublickeycrypto::rsapktSSL3;

namespace {

// Dotted text form. The constructors turn it into encoded bytes with StrToOID, while the checks
// below leave it as text and let IsOID compare it with the encoded bytes of the caller.
constexpr std::string_view RSAEncryption = "1.2.840.113549.1.1.1";
constexpr std::string_view RSASSAPSS = "1.2.840.113549.1.1.10";
constexpr std::string_view RSAESOAEP = "1.2.840.113549.1.1.7";
// Signature OIDs that sign with PKCS#1 v1.5, as IsAlgorithmSupported answers them.
constexpr std::array<std::string_view, 8> PKCS1SignatureOIDs = {
    "1.2.840.113549.1.1.2",  "1.2.840.113549.1.1.4",  "1.2.840.113549.1.1.5",  "1.2.840.113549.1.1.14",
    "1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13", "1.3.36.3.4.3.2.2"};
// Also accepted at creation.
constexpr std::string_view OIWSHA1WithRSA = "1.3.14.3.2.29";
// The SSL3 pseudo hash of the provider.
constexpr std::string_view SSLHash = "ssl-hash";

// Takes encoded OID bytes and compares them with each dotted entry in turn until one matches.
// InitByOID and the OID form of IsAlgorithmSupported share this list, so an entry added here
// changes both.
bool IsPKCS1SignatureOID(TAlgorithmBytes OID) {
  return std::any_of(PKCS1SignatureOIDs.begin(), PKCS1SignatureOIDs.end(),
                     [&](std::string_view Dotted) { return platform::IsOID(OID, Dotted); });
}

const char* SchemeName(TRSAPublicKeyCryptoType Type) {
  switch (Type) {
    case rsapktOAEP: return "oaep";
    case rsapktPSS: return "pss";
    // Covers PKCS#1 v1.5. The SSL3 type would land here too, but both callers branch on it first,
    // because that form is expressed through the hash property and not through a scheme name.
    default: return "pkcs#1";
  }
}

}  // namespace

TRSAPublicKeyCrypto::TRSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(Manager, CryptoProvider) {
  // Throws for an unknown OID. The constructor then fails as a whole, so the destructor of this
  // class does not run for the half-built object.
  InitByOID(OID);
}

TRSAPublicKeyCrypto::TRSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(CryptoProvider) {
  InitByOID(OID);
}

TRSAPublicKeyCrypto::TRSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(Manager, CryptoProvider) {
  InitByAlg(Alg);
}

TRSAPublicKeyCrypto::TRSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(CryptoProvider) {
  InitByAlg(Alg);
}

// The encoded OID is a temporary that lives until the delegated constructor returns. That is long
// enough because InitByOID copies the bytes into FOID.
TRSAPublicKeyCrypto::TRSAPublicKeyCrypto(TCustomCryptoProvider* CryptoProvider)
    : TRSAPublicKeyCrypto(platform::StrToOID(RSAEncryption), CryptoProvider) {}

TRSAPublicKeyCrypto::TRSAPublicKeyCrypto(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider)
    : TRSAPublicKeyCrypto(platform::StrToOID(RSAEncryption), Manager, CryptoProvider) {}

void TRSAPublicKeyCrypto::SetSupports(bool Encryption, bool Signing) {
  FSupportsEncryption = Encryption;
  FSupportsSigning = Signing;
}

// Derives the scheme, the permitted operations and the hash from the OID. PKCS#1 v1.5 identifiers
// allow both encryption and signing, PSS allows signing alone and OAEP encryption alone. The Init
// methods later refuse an operation whose flag is off.
void TRSAPublicKeyCrypto::InitByOID(TAlgorithmBytes OID) {
  FOID.assign(OID.begin(), OID.end());
  if (platform::IsOID(OID, RSAEncryption) || platform::IsOID(OID, OIWSHA1WithRSA) || IsPKCS1SignatureOID(OID)) {
    SetSupports(true, true);
    FCryptoType = rsapktPKCS1;
  } else if (platform::IsOID(OID, RSASSAPSS)) {
    SetSupports(false, true);
    FCryptoType = rsapktPSS;
  } else if (platform::IsOID(OID, RSAESOAEP)) {
    SetSupports(true, false);
    FCryptoType = rsapktOAEP;
  } else {
    throw EPublicKeyCryptoError(platform::FormatText("Unsupported algorithm: %s", platform::OIDToStr(OID).c_str()));
  }
  // The OID is mapped to an algorithm number first, since the hash lookup works on numbers.
  // WriteContextParams turns the resulting FHashAlg back into an OID for the provider.
  FHashAlg = HashIdOfSignatureAlgorithm(OIDToAlgorithmId(OID, false));
}

// The numeric counterpart of InitByOID. It must also find an OID for the number, and an FOID that
// is still empty after the switch is the sign of failure.
void TRSAPublicKeyCrypto::InitByAlg(int32_t Alg) {
  switch (Alg) {
    case ALG_SIG_RSA:
    case ALG_SIG_MD2_RSA:
    case ALG_SIG_MD5_RSA:
    case ALG_SIG_SHA1_RSA:
    case ALG_SIG_SHA224_RSA:
    case ALG_SIG_SHA256_RSA:
    case ALG_SIG_SHA384_RSA:
    case ALG_SIG_SHA512_RSA:
    case ALG_SIG_RIPEMD160_RSA:
      SetSupports(true, true);
      FOID = PublicKeyAlgorithmIdToOID(Alg);
      // The number may name a key algorithm or a signature algorithm. The key table is asked first
      // and the signature table only when that gives nothing.
      if (FOID.empty()) FOID = SignatureAlgorithmIdToOID(Alg);
      FCryptoType = rsapktPKCS1;
      break;
    case ALG_SIG_RSA_PSS:
      SetSupports(false, true);
      FOID = platform::StrToOID(RSASSAPSS);
      FCryptoType = rsapktPSS;
      break;
    case ALG_SIG_RSA_OAEP:
      SetSupports(true, false);
      FOID = platform::StrToOID(RSAESOAEP);
      FCryptoType = rsapktOAEP;
      break;
    default: break;
  }
  // Catches two cases at once: a number the switch does not list, and a listed PKCS#1 number for
  // which neither table returned an OID.
  if (FOID.empty()) throw EPublicKeyCryptoError(platform::FormatText("Unsupported algorithm: %d", Alg));
  FHashAlg = HashIdOfSignatureAlgorithm(Alg);
}

bool TRSAPublicKeyCrypto::IsAlgorithmSupported(int32_t Alg) {
  constexpr int32_t Supported[] = {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, ALG_PK_RSA};
  return std::find(std::begin(Supported), std::end(Supported), Alg) != std::end(Supported);
}

bool TRSAPublicKeyCrypto::IsAlgorithmSupported(TAlgorithmBytes OID) {
  return platform::IsOID(OID, RSAEncryption) || platform::IsOID(OID, RSASSAPSS) || platform::IsOID(OID, RSAESOAEP) ||
         IsPKCS1SignatureOID(OID);
}

// Without an open context this does nothing. Setters therefore store the value in their field
// before calling it, and it is the field that outlives the context.
void TRSAPublicKeyCrypto::SetContextProp(std::string_view PropID, const ByteArray& Value) {
  if (FContext != nullptr) FContext->SetContextProp(PropID, Value);
}

// Dereferences FContext without a check, so a caller must test it for null first, as the four
// getters below do.
ByteArray TRSAPublicKeyCrypto::ContextProp(std::string_view PropID) const {
  return FContext->GetContextProp(PropID, {});
}

void TRSAPublicKeyCrypto::SetCryptoType(TRSAPublicKeyCryptoType Value) {
  if (Busy()) return;
  FCryptoType = Value;
  // Keeps the flags in step with the scheme: PSS gives (false, true), OAEP gives (true, false),
  // and PKCS#1 and SSL3 give (true, true).
  SetSupports(Value != rsapktPSS, Value != rsapktOAEP);
  if (FContext == nullptr) return;
  // The SSL3 form is selected by the pseudo hash name, the other schemes by their scheme name.
  // WriteContextParams makes the same split for a context that is still to be opened.
  if (Value == rsapktSSL3)
    SetContextProp(CTXPROP_HASH_ALGORITHM, platform::BytesOf(SSLHash));
  else
    SetContextProp(CTXPROP_ALG_SCHEME, platform::BytesOf(SchemeName(Value)));
}

void TRSAPublicKeyCrypto::SetUseAlgorithmPrefix(bool Value) {
  if (Busy()) return;
  FUseAlgorithmPrefix = Value;
  SetContextProp(CTXPROP_USE_ALGORITHM_PREFIX, BooleanToPropertyBuffer(Value));
}

void TRSAPublicKeyCrypto::SetHashFuncOID(const ByteArray& Value) {
  if (Busy()) return;
  FHashFuncOID = Value;
  SetContextProp(CTXPROP_HASH_FUNC_OID, Value);
}

int32_t TRSAPublicKeyCrypto::SaltSize() {
  // Refreshes the field from the open context, with the old field value as the fallback of the
  // conversion. While an operation is running the context is left alone and the last stored value
  // is returned.
  if (!Busy() && FContext != nullptr) FSaltSize = PropertyBufferToInteger(ContextProp(CTXPROP_SALT_SIZE), FSaltSize);
  return FSaltSize;
}

void TRSAPublicKeyCrypto::SetSaltSize(int32_t Value) {
  if (Busy()) return;
  FSaltSize = Value;
  SetContextProp(CTXPROP_SALT_SIZE, IntegerToPropertyBuffer(Value));
}

std::string TRSAPublicKeyCrypto::StrLabel() {
  if (!Busy() && FContext != nullptr) FStrLabel = platform::StringOf(ContextProp(CTXPROP_STR_LABEL));
  return FStrLabel;
}

void TRSAPublicKeyCrypto::SetStrLabel(const std::string& Value) {
  if (Busy()) return;
  FStrLabel = Value;
  SetContextProp(CTXPROP_STR_LABEL, platform::BytesOf(Value));
}

int32_t TRSAPublicKeyCrypto::TrailerField() {
  if (!Busy() && FContext != nullptr)
    FTrailerField = PropertyBufferToInteger(ContextProp(CTXPROP_TRAILER_FIELD), FTrailerField);
  return FTrailerField;
}

void TRSAPublicKeyCrypto::SetTrailerField(int32_t Value) {
  if (Busy()) return;
  FTrailerField = Value;
  SetContextProp(CTXPROP_TRAILER_FIELD, IntegerToPropertyBuffer(Value));
}

int32_t TRSAPublicKeyCrypto::MGFAlgorithm() {
  // The context holds this property as an OID, so it is converted to a number here and back to an
  // OID in the setter.
  if (!Busy() && FContext != nullptr) FMGFAlgorithm = OIDToAlgorithmId(ContextProp(CTXPROP_MGF_ALGORITHM), false);
  return FMGFAlgorithm;
}

void TRSAPublicKeyCrypto::SetMGFAlgorithm(int32_t Value) {
  if (Busy()) return;
  FMGFAlgorithm = Value;
  SetContextProp(CTXPROP_MGF_ALGORITHM, AlgorithmIdToOID(Value));
}

// Supplies the settings a new context starts with. The base class writes its own first. For SSL3
// the method returns early, so neither a scheme name nor PSS parameters are sent.
void TRSAPublicKeyCrypto::WriteContextParams(TRDN& Params) {
  TPublicKeyCrypto::WriteContextParams(Params);
  Params.Add(CTXPROP_USE_ALGORITHM_PREFIX, BooleanToPropertyBuffer(FUseAlgorithmPrefix));
  Params.Add(CTXPROP_HASH_FUNC_OID, FHashFuncOID);
  if (FCryptoType == rsapktSSL3) {
    Params.Add(CTXPROP_HASH_ALGORITHM, platform::BytesOf(SSLHash));
    return;
  }
  Params.Add(CTXPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(FHashAlg));
  Params.Add(CTXPROP_ALG_SCHEME, platform::BytesOf(SchemeName(FCryptoType)));
  if (FCryptoType == rsapktPSS) {
    // Zero means not set for these three PSS values. A zero is left out, so the provider receives
    // no value for it instead of an explicit 0.
    if (FSaltSize != 0) Params.Add(CTXPROP_SALT_SIZE, IntegerToPropertyBuffer(FSaltSize));
    if (FTrailerField != 0) Params.Add(CTXPROP_TRAILER_FIELD, IntegerToPropertyBuffer(FTrailerField));
    if (FMGFAlgorithm != 0) Params.Add(CTXPROP_MGF_ALGORITHM, AlgorithmIdToOID(FMGFAlgorithm));
  }
}

// Checks run before any context is opened: signing must be allowed by the scheme, the key material
// must fit, and the request must be detached. The lambda captures locals by reference, so
// OpenContext has to call it before this method returns.
void TRSAPublicKeyCrypto::SignInit(bool Detached) {
  if (!FSupportsSigning) Fail("Unsupported operation");
  TRSAKeyMaterial& Key = TypedKey(true);
  if (!Detached) Fail("Only detached signatures are supported");
  OpenContext(pkoSignDetached, [&](TCustomCryptoProvider& Provider, TRDN& Params) {
    return Provider.SignInit(ALG_PK_RSA, Key.Key(), Detached, &Params, {}, nullptr);
  });
}

void TRSAPublicKeyCrypto::EncryptInit() {
  // Encryption needs just the public half, so the type of the key material is checked directly
  // instead of through TypedKey(true), which signing and decryption use. Null key material also
  // fails this cast.
  if (dynamic_cast<TRSAKeyMaterial*>(FKeyMaterial) == nullptr) Fail("Bad key material");
  if (!FSupportsEncryption) Fail("Unsupported operation");
  OpenContext(pkoEncrypt, [&](TCustomCryptoProvider& Provider, TRDN& Params) {
    return Provider.EncryptInit(ALG_PK_RSA, 0, FKeyMaterial->Key(), &Params, {}, nullptr);
  });
}

void TRSAPublicKeyCrypto::DecryptInit() {
  if (!FSupportsEncryption) Fail("Unsupported operation");
  TRSAKeyMaterial& Key = TypedKey(true);
  OpenContext(pkoDecrypt, [&](TCustomCryptoProvider& Provider, TRDN& Params) {
    return Provider.DecryptInit(ALG_PK_RSA, 0, Key.Key(), &Params, {}, nullptr);
  });
}

// The detached flag is ignored and the context is opened for detached verification in either case.
// The signature goes to the provider here, before the signed data is fed.
void TRSAPublicKeyCrypto::VerifyInit(bool, const void* Signature, int32_t SigSize) {
  TRSAKeyMaterial& Key = TypedKey(false);
  if (!FSupportsSigning) Fail("Unsupported operation");
  OpenContext(pkoVerifyDetached, [&](TCustomCryptoProvider& Provider, TRDN& Params) {
    return Provider.VerifyInit(ALG_PK_RSA, Key.Key(), Signature, SigSize, &Params, {}, nullptr);
  });
}

void TRSAPublicKeyCrypto::EncryptUpdate(const void* Buffer, int32_t Size) {
  ContextUpdate(TContextStep::Encrypt, FSpool, Buffer, Size);
}
void TRSAPublicKeyCrypto::DecryptUpdate(const void* Buffer, int32_t Size) {
  ContextUpdate(TContextStep::Decrypt, FSpool, Buffer, Size);
}
void TRSAPublicKeyCrypto::EncryptFinal() { FinishContext(TContextStep::Encrypt); }
void TRSAPublicKeyCrypto::DecryptFinal() { FinishContext(TContextStep::Decrypt); }

std::unique_ptr<TKeyMaterial> TRSAPublicKeyCrypto::DecryptKey(const void* EncKey, int32_t EncKeySize,
                                                              TAlgorithmBytes EncKeyAlgOID,
                                                              TAlgorithmBytes EncKeyAlgParams) {
  TCustomCryptoProvider& Provider = SelectCryptoProvider(publickeycrypto::pkoDecryptKey, ALG_PK_RSA, nullptr);
  // Key material is optional at this point. Without it the provider receives a null key, and the
  // key algorithm falls back to ALG_PK_RSA.
  TCustomCryptoKey* RSAKey = FKeyMaterial != nullptr ? FKeyMaterial->Key() : nullptr;
  const ByteArray KeyOID = AlgorithmIdToOID(RSAKey != nullptr ? RSAKey->Algorithm() : ALG_PK_RSA);
  TCustomCryptoKey* Key = Provider.DecryptKey(EncKey, EncKeySize, EncKeyAlgOID, EncKeyAlgParams, RSAKey, KeyOID, {},
                                              nullptr, {}, nullptr);
  // The unwrapped key is queried and released through its own provider, which need not be the one
  // selected above.
  TCustomCryptoProvider& KeyProvider = *Key->CryptoProvider();
  const int32_t Class = KeyProvider.GetAlgorithmClass(Key->Algorithm());
  if (Class != ALG_CLASS_BLOCK && Class != ALG_CLASS_STREAM) {
    // Release comes before Fail, because Fail throws and the key would otherwise have no owner
    // left to free it.
    KeyProvider.ReleaseKey(Key);
    Fail("Unsupported key material");
  }
  // Until the key material object exists this method owns the key, so a failed construction has to
  // release it. After success the key is no longer released here.
  try {
    return std::make_unique<TSymmetricKeyMaterial>(*Key);
  } catch (...) {
    KeyProvider.ReleaseKey(Key);
    throw;
  }
}

// The answer is the modulus size for each operation, whatever the input length: a 2048-bit key
// gives 256. Attached signing and verification are refused for PKCS#1 and PSS, while their
// detached forms pass this check.
int32_t TRSAPublicKeyCrypto::EstimateOutputSize(const void*, int32_t InSize, TPublicKeyOperation Operation) {
  if ((Operation == pkoSign || Operation == pkoVerify) && (FCryptoType == rsapktPKCS1 || FCryptoType == rsapktPSS))
    Fail("Only detached signatures are supported");
  const auto* Key = dynamic_cast<TRSAKeyMaterial*>(FKeyMaterial);
  if (Key == nullptr) Fail("Bad key material");
  const int32_t ModulusBytes = Key->Bits() / 8;
  if ((Operation == pkoEncrypt || Operation == pkoDecrypt) && InSize > ModulusBytes) Fail("Input is too long");
  // PKCS#1 v1.5 padding takes at least 11 bytes of the block: three fixed bytes and eight of
  // filler. With a 2048-bit key a hash input may thus be at most 256 - 11 = 245 bytes.
  if (Operation == pkoSign && FInputIsHash && InSize > ModulusBytes - 11) Fail("Input is too long");
  return ModulusBytes;
}

// The worker has to stop here and not in a base destructor. By then the fields of this class would
// be gone and virtual calls would no longer reach its overrides.
TRSAPublicKeyCrypto::~TRSAPublicKeyCrypto() { StopWorkingThread(); }

}  // namespace corvane::crypto
