// The DSA public-key facade.
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"

#include <algorithm>

#include "crypto/framework/builtin/DSA.h"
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

namespace {

constexpr std::string_view IdDSA = "1.2.840.10040.4.1";
// This identifier names the hash together with the signature scheme, whereas IdDSA names only the
// key type and leaves the hash open.
constexpr std::string_view DSAWithSHA1 = "1.2.840.10040.4.3";

}  // namespace

TDSAPublicKeyCrypto::TDSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(Manager, CryptoProvider) {
  InitByOID(OID);
}

TDSAPublicKeyCrypto::TDSAPublicKeyCrypto(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(CryptoProvider) {
  InitByOID(OID);
}

TDSAPublicKeyCrypto::TDSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(Manager, CryptoProvider) {
  InitByAlg(Alg);
}

TDSAPublicKeyCrypto::TDSAPublicKeyCrypto(int32_t Alg, TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyAlgorithmCrypto(CryptoProvider) {
  InitByAlg(Alg);
}

// The delegated constructor checks the identifier and sets FOID. Since id-dsa brings no hash,
// SHA-1 is set afterwards in the body.
TDSAPublicKeyCrypto::TDSAPublicKeyCrypto(TCustomCryptoProvider* CryptoProvider)
    : TDSAPublicKeyCrypto(platform::StrToOID(IdDSA), CryptoProvider) {
  FHashAlg = ALG_HASH_SHA1;
}

TDSAPublicKeyCrypto::TDSAPublicKeyCrypto(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider)
    : TDSAPublicKeyCrypto(platform::StrToOID(IdDSA), Manager, CryptoProvider) {
  FHashAlg = ALG_HASH_SHA1;
}

void TDSAPublicKeyCrypto::InitByOID(TAlgorithmBytes OID) {
  FOID.assign(OID.begin(), OID.end());
  // A throw here ends construction, so no object with an unsupported FOID comes into being.
  if (!IsAlgorithmSupported(OID))
    throw EPublicKeyCryptoError(platform::FormatText("Unsupported algorithm: %s", platform::OIDToStr(OID).c_str()));
  const int32_t Hash = HashIdOfSignatureAlgorithm(OIDToAlgorithmId(OID, false));
  // An identifier without a hash gives ALG_UNKNOWN, and FHashAlg then keeps the value it had
  // before.
  if (Hash != ALG_UNKNOWN) FHashAlg = Hash;
}

void TDSAPublicKeyCrypto::InitByAlg(int32_t Alg) {
  if (IsAlgorithmSupported(Alg)) {
    FOID = PublicKeyAlgorithmIdToOID(Alg);
    // The number may stand for a key type or for a signature scheme, so the signature table is
    // asked only when the key table has no answer.
    if (FOID.empty()) FOID = SignatureAlgorithmIdToOID(Alg);
  }
  const int32_t Hash = HashIdOfSignatureAlgorithm(Alg);
  if (Hash != ALG_UNKNOWN) FHashAlg = Hash;
  // One test covers both failures: a number that is not supported, and a supported one for which
  // neither table has an OID.
  if (FOID.empty()) throw EPublicKeyCryptoError(platform::FormatText("Unsupported algorithm: %d", Alg));
}

bool TDSAPublicKeyCrypto::IsAlgorithmSupported(int32_t Alg) {
  return Alg == ALG_SIG_DSA || Alg == ALG_SIG_DSA_SHA1 || Alg == ALG_PK_DSA;
}

bool TDSAPublicKeyCrypto::IsAlgorithmSupported(TAlgorithmBytes OID) {
  return platform::IsOID(OID, IdDSA) || platform::IsOID(OID, DSAWithSHA1);
}

bool TDSAPublicKeyCrypto::EncodeSignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Sig,
                                          int32_t& SigSize) {
  // An upper bound, not the exact length. With a 256-bit Q it is 32 + 32 + 16 = 80, while the DER
  // form takes at most 72: three two-byte headers, two sign bytes and the 64 value bytes. A null
  // Sig asks for this bound.
  const int32_t Need = RSize + SSize + 16;
  if (Sig == nullptr || SigSize < Need) {
    SigSize = Need;
    return false;
  }
  return DSAEncodeSignature(R, RSize, S, SSize, Sig, SigSize);
}

bool TDSAPublicKeyCrypto::DecodeSignature(const void* Sig, int32_t SigSize, void* R, int32_t& RSize, void* S,
                                          int32_t& SSize) {
  return DSADecodeSignature(Sig, SigSize, R, RSize, S, SSize);
}

void TDSAPublicKeyCrypto::WriteContextParams(TRDN& Params) {
  TPublicKeyCrypto::WriteContextParams(Params);
  // The hash reaches the provider as an OID in the parameter list, because the contexts are opened
  // with ALG_PK_DSA, which names no hash.
  Params.Add(CTXPROP_HASH_ALGORITHM, AlgorithmIdToOID(FHashAlg));
}

void TDSAPublicKeyCrypto::SignInit(bool Detached) {
  // The key is fetched before OpenContext, so a failure here opens no context.
  TDSAKeyMaterial& Key = TypedKey(true);
  OpenContext(Detached ? pkoSignDetached : pkoSign, [&](TCustomCryptoProvider& Provider, TRDN& Params) {
    return Provider.SignInit(ALG_PK_DSA, Key.Key(), Detached, &Params, {}, nullptr);
  });
}

// The signature is handed over when the context is opened, so the caller must have it before
// feeding any data.
void TDSAPublicKeyCrypto::VerifyInit(bool Detached, const void* Signature, int32_t SigSize) {
  TDSAKeyMaterial& Key = TypedKey(false);
  OpenContext(Detached ? pkoVerifyDetached : pkoVerify, [&](TCustomCryptoProvider& Provider, TRDN& Params) {
    return Provider.VerifyInit(ALG_PK_DSA, Key.Key(), Signature, SigSize, &Params, {}, nullptr);
  });
}

int32_t TDSAPublicKeyCrypto::EstimateOutputSize(const void*, int32_t InSize, TPublicKeyOperation Operation) {
  // Only the two detached operations pass this point.
  if (Operation == pkoEncrypt || Operation == pkoDecrypt || Operation == pkoSign || Operation == pkoVerify)
    Fail("Unsupported operation");
  auto* Key = dynamic_cast<TDSAKeyMaterial*>(FKeyMaterial);
  if (Key == nullptr) Fail("Invalid key material type");
  if (Operation == pkoSignDetached && !Key->SecretKey()) Fail("Bad key material");
  // The same bound as in EncodeSignature, taken from the size of Q: 256 bits give 256 / 8 * 2 + 16
  // = 80, and 160 bits give 56. Verification starts from 0.
  const int32_t Start = Operation == pkoSignDetached ? Key->QBits() / 8 * 2 + 16 : 0;
  int64_t ContextEstimate = 0;
  try {
    TRDN Params;
    WriteContextParams(Params);
    TCustomCryptoProvider& Provider = SelectCryptoProvider(pkoSignDetached, ALG_PK_DSA, &Params);
    // A trial context is opened just to ask for its estimate. It is a signing context for
    // verification too; if it cannot be opened, the outer handler leaves the estimate at 0 and the
    // start value decides.
    TCustomCryptoContext* Context = Provider.SignInit(ALG_PK_DSA, Key->Key(), true, &Params, {}, nullptr);
    // This inner handler exists so that a failing estimate still reaches the release below.
    try {
      ContextEstimate = Context->EstimateOutputSize(InSize);
    } catch (...) {
      // The start value stands.
    }
    Provider.ReleaseCryptoContext(Context);
  } catch (...) {
    // Any failure to ask a context leaves the start value.
  }
  // The larger of the two figures wins: with a start of 80, an estimate of 72 gives 80 and one of
  // 96 gives 96. The upper limit keeps the narrowing cast from changing the value.
  return static_cast<int32_t>(std::clamp<int64_t>(ContextEstimate, Start, INT32_MAX));
}

// The worker is stopped here, while the overrides of this class can still be called.
TDSAPublicKeyCrypto::~TDSAPublicKeyCrypto() { StopWorkingThread(); }

}  // namespace corvane::crypto
