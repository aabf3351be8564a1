// The built-in DSA engine.
#include "crypto/framework/builtin/CryptoProvBuiltInPKIDSA.h"

#include <optional>

#include "crypto/framework/builtin/DSA.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

// Signs and verifies with a DSA key by filling in the Init, Update and Final contract of the base
// engine. Init checks the key and picks the hash from the key's properties, Update passes data to
// the base digest helpers, and Final takes the digest and reads the key numbers to do the
// arithmetic. SignFinal keeps its result in the base output state so that it can be handed out
// again; verification keeps a copy of the signature from Init to Final. The detached flag is
// ignored, because a DSA signature does not carry the data.
const ByteArray OIDDSA = platform::StrToOID("1.2.840.10040.4.1");
const ByteArray OIDDSASHA1 = platform::StrToOID("1.2.840.10040.4.3");
constexpr int32_t DefaultQBits = 160;

[[noreturn]] void Fail(const char* Message) { throw EBuiltInCryptoProviderError(Message); }

int32_t Len(std::span<const uint8_t> Value) { return static_cast<int32_t>(Value.size()); }

}  // namespace

TBuiltInDSAPublicKeyCrypto::TBuiltInDSAPublicKeyCrypto() : TBuiltInDSAPublicKeyCrypto(OIDDSA) {}

TBuiltInDSAPublicKeyCrypto::TBuiltInDSAPublicKeyCrypto(std::span<const uint8_t> OID) : FOID(OID.begin(), OID.end()) {
  if (!IsAlgorithmSupported(OID))
    throw EBuiltInCryptoProviderError(platform::FormatText("Unsupported algorithm (%s)", platform::OIDToStr(OID).c_str()));
}

// Looks the identifier up as a public-key algorithm first and as a signature algorithm only if
// that gives no OID. An unsupported Alg skips both lookups, so the empty FOID covers both ways to
// fail.
TBuiltInDSAPublicKeyCrypto::TBuiltInDSAPublicKeyCrypto(int32_t Alg) {
  if (IsAlgorithmSupported(Alg)) {
    FOID = PublicKeyAlgorithmIdToOID(Alg);
    if (FOID.empty()) FOID = SignatureAlgorithmIdToOID(Alg);
  }
  if (FOID.empty()) throw EBuiltInCryptoProviderError(platform::FormatText("Unsupported algorithm (%d)", Alg));
}

bool TBuiltInDSAPublicKeyCrypto::IsAlgorithmSupported(int32_t Alg) {
  return Alg == ALG_SIG_DSA || Alg == ALG_SIG_DSA_SHA1;
}

bool TBuiltInDSAPublicKeyCrypto::IsAlgorithmSupported(std::span<const uint8_t> OID) {
  return platform::CompareContent(OID, OIDDSA) || platform::CompareContent(OID, OIDDSASHA1);
}

bool TBuiltInDSAPublicKeyCrypto::EncodeSignature(const void* R, int32_t RSize, const void* S, int32_t SSize,
                                                 void* Sig, int32_t& SigSize) {
  return DSAEncodeSignature(R, RSize, S, SSize, Sig, SigSize);
}

bool TBuiltInDSAPublicKeyCrypto::DecodeSignature(const void* Sig, int32_t SigSize, void* R, int32_t& RSize, void* S,
                                                 int32_t& SSize) {
  return DSADecodeSignature(Sig, SigSize, R, RSize, S, SSize);
}

// Stricter than the base: null is refused too, and since the check comes first, a refused key
// leaves the previous one in place.
void TBuiltInDSAPublicKeyCrypto::SetKeyMaterial(TCustomCryptoKey* Value) {
  if (Value == nullptr || Value->Algorithm() != ALG_PK_DSA) Fail("Bad key material");
  TBuiltInPublicKeyCrypto::SetKeyMaterial(Value);
}

// Besides the output state this restores hashing of the input, so a caller that passes ready
// digests has to set FInputIsHash again after each Reset.
void TBuiltInDSAPublicKeyCrypto::Reset() {
  TBuiltInPublicKeyCrypto::Reset();
  FInputIsHash = false;
}

// Without a key this gives an empty value instead of failing, which lets EstimateOutputSize fall
// back to its default.
ByteArray TBuiltInDSAPublicKeyCrypto::KeyProp(std::string_view PropID) const {
  return FKeyMaterial != nullptr ? FKeyMaterial->GetKeyProp(PropID, {}) : ByteArray{};
}

// The key decides the hash, so signer and verifier agree only if their keys report the same one.
// An OID that maps to no known hash falls back to SHA-1.
int32_t TBuiltInDSAPublicKeyCrypto::HashSelection() const {
  if (FKeyMaterial == nullptr) return ALG_UNKNOWN;
  const int32_t Hash = HashOIDToAlgorithmId(KeyProp(KEYPROP_HASH_ALGORITHM));
  return Hash == ALG_UNKNOWN ? ALG_HASH_SHA1 : Hash;
}




// Does not clear FFinished: after a finished signature, ResetOutput or Reset has to come before
// the next one, or SignFinal hands out the old bytes.
void TBuiltInDSAPublicKeyCrypto::SignInit(bool) {
  if (FKeyMaterial == nullptr || !FKeyMaterial->IsSecret()) Fail("Bad key material");
  StartDigest(HashSelection());
}

void TBuiltInDSAPublicKeyCrypto::SignUpdate(const void* Buffer, int32_t Size) { Feed(Buffer, Size); }

void TBuiltInDSAPublicKeyCrypto::SignFinal(void* Buffer, int32_t& Size) {
  // TakeDigest consumes the data, so a repeated call, such as a size query followed by the fetch,
  // could not sign again. It skips to handing out the stored signature.
  if (!FFinished) {
    const ByteArray Digest = TakeDigest();
    const ByteArray P = KeyProp(KEYPROP_DSA_P), Q = KeyProp(KEYPROP_DSA_Q), G = KeyProp(KEYPROP_DSA_G);
    const platform::TSecretBytes X = platform::TakeSecret(KeyProp(KEYPROP_DSA_X));
    // Both r and s are smaller than q, so buffers of q's length always fit them. An empty q is
    // caught below before DSASign is called.
    ByteArray R(Q.size()), S(Q.size());
    int32_t RSize = Len(R), SSize = Len(S);
    const bool Signed = !Q.empty() && DSASign(Digest.data(), Len(Digest), P.data(), Len(P), Q.data(), Len(Q),
                                              G.data(), Len(G), X.data(), Len(X), R.data(), RSize, S.data(), SSize);
    if (!Signed) Fail("Signing failed");
    // The DER length varies with the values: leading zero bytes go, and a set top bit adds a 00
    // byte. The buffer is therefore sized through SizedCall.
    const std::optional<ByteArray> Signature = platform::SizedCall([&](void* Out, int32_t& OutSize) {
      return DSAEncodeSignature(R.data(), RSize, S.data(), SSize, Out, OutSize);
    });
    if (!Signature) Fail("Signing failed");
    WriteToOutput(Signature->data(), Len(*Signature));
    FFinished = true;
  }
  HandOutSignature(Buffer, Size);
}

void TBuiltInDSAPublicKeyCrypto::VerifyInit(bool, const void* Signature, int32_t SigSize) {
  if (FKeyMaterial == nullptr || !FKeyMaterial->IsPublic()) Fail("Bad key material");
  const pknum::Bytes Sig = pknum::BytesAt(Signature, SigSize);
  // Copied because it is used only in VerifyFinal, when the caller's buffer may be gone.
  FSignature.assign(Sig.begin(), Sig.end());
  StartDigest(HashSelection());
}

void TBuiltInDSAPublicKeyCrypto::VerifyUpdate(const void* Buffer, int32_t Size) { Feed(Buffer, Size); }

int32_t TBuiltInDSAPublicKeyCrypto::VerifyFinal() {
  if (FKeyMaterial == nullptr || !FKeyMaterial->IsPublic()) Fail("Bad key material");
  // Taken before the signature is looked at, so the digest state is released on the early returns
  // too.
  const ByteArray Digest = TakeDigest();
  if (FSignature.empty()) return pkvrInvalidSignature;
  // Each number is part of the encoded signature and cannot be longer than the whole, so the
  // signature's length is enough room for either.
  ByteArray R(FSignature.size()), S(FSignature.size());
  int32_t RSize = Len(R), SSize = Len(S);
  if (!DSADecodeSignature(FSignature.data(), Len(FSignature), R.data(), RSize, S.data(), SSize) || RSize == 0 ||
      SSize == 0)
    return pkvrInvalidSignature;
  const ByteArray P = KeyProp(KEYPROP_DSA_P), Q = KeyProp(KEYPROP_DSA_Q), G = KeyProp(KEYPROP_DSA_G),
                  Y = KeyProp(KEYPROP_DSA_Y);
  return DSAVerify(Digest.data(), Len(Digest), P.data(), Len(P), Q.data(), Len(Q), G.data(), Len(G), Y.data(), Len(Y),
                   R.data(), RSize, S.data(), SSize)
             ? pkvrSuccess
             : pkvrInvalidSignature;
}

// An upper bound for the DER form. For a 160-bit q it is 20 * 2 + 16 = 56, while two 21-byte
// integers with their headers take at most 48. A missing or zero bit count is taken as 160.
int64_t TBuiltInDSAPublicKeyCrypto::EstimateOutputSize(const void*, int64_t, TBuiltInPublicKeyOperation Operation) {
  if (Operation == pkoEncrypt || Operation == pkoDecrypt || Operation == pkoVerify) Fail("Unsupported operation");
  if (Operation == pkoSign && (FKeyMaterial == nullptr || !FKeyMaterial->IsSecret())) Fail("Bad key material");
  int32_t QBits = PropertyBufferToInteger(KeyProp(KEYPROP_DSA_QBITS), 0);
  if (QBits == 0) QBits = DefaultQBits;
  return static_cast<int64_t>(QBits / 8) * 2 + 16;
}

}  // namespace corvane::crypto
