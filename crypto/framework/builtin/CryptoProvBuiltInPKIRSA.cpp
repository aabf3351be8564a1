// The built-in RSA engine.
#include "crypto/framework/builtin/CryptoProvBuiltInPKIRSA.h"

#include <array>
#include <optional>

#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSAPadding.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"
#include "platform/BufferTypeList.h"
#include "platform/ConstantTime.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using pknum::Bytes;

namespace {

const ByteArray OIDRSAEncryption = platform::StrToOID("1.2.840.113549.1.1.1");
const ByteArray OIDRSAPSS = platform::StrToOID("1.2.840.113549.1.1.10");
const ByteArray OIDRSAOAEP = platform::StrToOID("1.2.840.113549.1.1.7");
const ByteArray OIDSHA1RSAOIW = platform::StrToOID("1.3.14.3.2.29");

constexpr std::string_view FormatPKCS1 = "pkcs#1", FormatOAEP = "oaep", FormatPSS = "pss";
// PKCS#1 v1.5 padding takes at least 11 bytes: two leading bytes, eight of filler and a zero
// separator. A 256-byte modulus therefore leaves 245 bytes for the input.
constexpr int32_t PKCS1Overhead = 11;

struct TPKCS1OID {
  ByteArray OID;
  // ALG_UNKNOWN here means the OID selects the PKCS#1 scheme but names no hash, so the hash has to
  // come from the engine's setting or, when verifying, from the signature.
  int32_t Hash;
};

// The PKCS#1 OIDs and the hash each selects.
const std::array<TPKCS1OID, 9>& PKCS1OIDs() {
  static const std::array<TPKCS1OID, 9> Table = {{
      {OIDRSAEncryption, ALG_HASH_SHA1},
      {platform::StrToOID("1.2.840.113549.1.1.2"), ALG_HASH_MD2},
      {platform::StrToOID("1.2.840.113549.1.1.4"), ALG_HASH_MD5},
      {platform::StrToOID("1.2.840.113549.1.1.5"), ALG_HASH_SHA1},
      {OIDSHA1RSAOIW, ALG_UNKNOWN},
      {platform::StrToOID("1.2.840.113549.1.1.14"), ALG_HASH_SHA224},
      {platform::StrToOID("1.2.840.113549.1.1.11"), ALG_HASH_SHA256},
      {platform::StrToOID("1.2.840.113549.1.1.12"), ALG_HASH_SHA384},
      {platform::StrToOID("1.2.840.113549.1.1.13"), ALG_HASH_SHA512},
  }};
  return Table;
}

// Serves both as a lookup and as the test for the PKCS#1 scheme: null means the OID belongs to
// PSS, OAEP or something unsupported. The result points into the static table, so callers may keep
// it but not free it.
const TPKCS1OID* FindPKCS1(Bytes OID) {
  for (const TPKCS1OID& Entry : PKCS1OIDs())
    if (platform::CompareContent(Entry.OID, OID)) return &Entry;
  return nullptr;
}

// For misuse and failed operations, as opposed to RefuseSignature, which is kept for what the
// signature's own bytes cause.
[[noreturn]] void Fail(const char* Message) { throw EBuiltInCryptoProviderError(Message); }

// A refusal caused by the signature's bytes: callers turn it into an invalid-signature result.
[[noreturn]] void RefuseSignature(const std::string& Message) { throw ECryptoProviderInvalidSignatureError(Message); }

// The view borrows Value's bytes, so the array must outlive it; CheckKeyFormat holds the property
// in a local for that reason.
std::string_view TextOf(const ByteArray& Value) {
  return {reinterpret_cast<const char*>(Value.data()), Value.size()};
}

// DigestInfo ::= SEQUENCE { SEQUENCE { OID, [NULL] }, OCTET STRING digest }.
ByteArray EncodeDigestInfo(const ByteArray& OID, const ByteArray& Digest, bool WithNull = true) {
  platform::TBufferTypeList Algorithm;
  Algorithm.Add(WriteASN1Primitive(pknum::TagOID, OID));
  if (WithNull) Algorithm.Add(WriteASN1Primitive(pknum::TagNull, ByteArray{}));
  platform::TBufferTypeList Info;
  Info.Add(WriteASN1Sequence(Algorithm));
  Info.Add(WriteASN1Primitive(pknum::TagOctetString, Digest));
  return WriteASN1Sequence(Info);
}

}  // namespace

// An engine for plain rsaEncryption. As no hash is set, HashSelection finds this OID in the table
// and signs with SHA-1 until a hash is chosen.
TBuiltInRSAPublicKeyCrypto::TBuiltInRSAPublicKeyCrypto() : TBuiltInRSAPublicKeyCrypto(OIDRSAEncryption) {
  FHashFuncOID.clear();
  FSaltSize = 0;
}

TBuiltInRSAPublicKeyCrypto::TBuiltInRSAPublicKeyCrypto(std::span<const uint8_t> OID) {
  // Reset comes first because it allows both operations and selects PKCS#1; the branches below
  // then only take away what PSS or OAEP can't do. ALG_UNKNOWN after it means the hash is still to
  // be found from the OID, the key or the signature.
  TBuiltInRSAPublicKeyCrypto::Reset();
  FHashAlgorithm = ALG_UNKNOWN;
  FOID.assign(OID.begin(), OID.end());
  if (FindPKCS1(OID) != nullptr) {
    FCryptoType = rsapktPKCS1;
  } else if (platform::CompareContent(OID, OIDRSAPSS)) {
    FCryptoType = rsapktPSS;
    FSupportsEncryption = false;
  } else if (platform::CompareContent(OID, OIDRSAOAEP)) {
    FCryptoType = rsapktOAEP;
    FSupportsSigning = false;
  } else {
    throw EBuiltInCryptoProviderError(platform::FormatText("Unsupported algorithm (%s)", platform::OIDToStr(OID).c_str()));
  }
}

TBuiltInRSAPublicKeyCrypto::TBuiltInRSAPublicKeyCrypto(int32_t Alg) {
  TBuiltInRSAPublicKeyCrypto::Reset();
  FHashAlgorithm = ALG_UNKNOWN;
  switch (Alg) {
    case ALG_SIG_RSA_PSS:
      FCryptoType = rsapktPSS;
      FSupportsEncryption = false;
      FOID = OIDRSAPSS;
      break;
    case ALG_SIG_RSA_OAEP:
      FCryptoType = rsapktOAEP;
      FSupportsSigning = false;
      FOID = OIDRSAOAEP;
      break;
    default:
      // These ids keep the PKCS#1 scheme that Reset chose. The id is looked up as a key algorithm
      // first and as a signature algorithm second; an id that isn't supported gets no OID, which
      // the check after the switch turns into the exception.
      if (IsAlgorithmSupported(Alg)) {
        FOID = PublicKeyAlgorithmIdToOID(Alg);
        if (FOID.empty()) FOID = SignatureAlgorithmIdToOID(Alg);
      }
  }
  if (FOID.empty()) throw EBuiltInCryptoProviderError(platform::FormatText("Unsupported algorithm (%d)", Alg));
}

// The spool may still hold plaintext from EncryptUpdate if EncryptFinal was never reached.
TBuiltInRSAPublicKeyCrypto::~TBuiltInRSAPublicKeyCrypto() { platform::SecureZero(FSpool); }

bool TBuiltInRSAPublicKeyCrypto::IsAlgorithmSupported(int32_t Alg) {
  switch (Alg) {
    case ALG_SIG_RSA:
    case ALG_SIG_MD2_RSA:
    case ALG_SIG_MD5_RSA:
    case ALG_SIG_SHA1_RSA:
    case ALG_SIG_SHA224_RSA:
    case ALG_SIG_SHA256_RSA:
    case ALG_SIG_SHA384_RSA:
    case ALG_SIG_SHA512_RSA:
    case ALG_SIG_RSA_PSS:
    case ALG_SIG_RSA_OAEP: return true;
    default: return false;
  }
}

bool TBuiltInRSAPublicKeyCrypto::IsAlgorithmSupported(std::span<const uint8_t> OID) {
  // The OIW SHA-1 OID has a row in the table, so it must be excluded by name: 1.3.14.3.2.29
  // answers false, while 1.2.840.113549.1.1.5 answers true.
  return (FindPKCS1(OID) != nullptr && !platform::CompareContent(OID, OIDSHA1RSAOIW)) ||
         platform::CompareContent(OID, OIDRSAPSS) || platform::CompareContent(OID, OIDRSAOAEP);
}

void TBuiltInRSAPublicKeyCrypto::SetKeyMaterial(TCustomCryptoKey* Value) {
  // Null is refused too, so this call can replace a key but not detach it. The algorithm check
  // lets the other methods read the RSA key properties without testing the key's type again.
  if (Value == nullptr || Value->Algorithm() != ALG_PK_RSA) Fail("Bad key material");
  TBuiltInPublicKeyCrypto::SetKeyMaterial(Value);
}

void TBuiltInRSAPublicKeyCrypto::Reset() {
  TBuiltInPublicKeyCrypto::Reset();
  FSupportsEncryption = FSupportsSigning = true;
  FInputIsHash = false;
  FUseAlgorithmPrefix = true;
  FCryptoType = rsapktPKCS1;
  // Zero in the salt size, MGF and trailer field means "not set here" and makes PSSParameters ask
  // the key instead.
  FSaltSize = 0;
  FHashFuncOID.clear();
  FMGFAlgorithm = 0;
  FTrailerField = 0;
}

// Replaces the OID as well as the scheme, so a hash implied by the old OID is lost. An engine made
// for sha256WithRSAEncryption and set to rsapktPKCS1 ends up with rsaEncryption, and HashSelection
// then gives SHA-1 unless FHashAlgorithm is set.
void TBuiltInRSAPublicKeyCrypto::SetCryptoType(TBuiltInRSAPublicKeyCryptoType Value) {
  FCryptoType = Value;
  FSupportsEncryption = FSupportsSigning = true;
  if (Value == rsapktPSS) {
    FSupportsEncryption = false;
    FOID = OIDRSAPSS;
  } else if (Value == rsapktOAEP) {
    FSupportsSigning = false;
    FOID = OIDRSAOAEP;
  } else {
    FOID = OIDRSAEncryption;
  }
}

void TBuiltInRSAPublicKeyCrypto::CheckSigning() const {
  if (!FSupportsSigning) Fail("Unsupported operation");
}

void TBuiltInRSAPublicKeyCrypto::CheckEncryption() const {
  if (!FSupportsEncryption) Fail("Unsupported operation");
}

ByteArray TBuiltInRSAPublicKeyCrypto::KeyProp(std::string_view PropID, const ByteArray& Default) const {
  return FKeyMaterial != nullptr ? FKeyMaterial->GetKeyProp(PropID, Default) : Default;
}

// A key marked "pkcs#1", or one with no format property, works with every scheme; an "oaep" or
// "pss" key works only with its own. The init and final methods that call this must do so before
// using the key's numbers.
void TBuiltInRSAPublicKeyCrypto::CheckKeyFormat() const {
  const ByteArray Format = KeyProp(KEYPROP_KEY_FORMAT, ByteArray(FormatPKCS1.begin(), FormatPKCS1.end()));
  const std::string_view Text = TextOf(Format);
  const bool Accepted = Text == FormatPKCS1 || (FCryptoType == rsapktOAEP && Text == FormatOAEP) ||
                        (FCryptoType == rsapktPSS && Text == FormatPSS);
  if (!Accepted) Fail("Invalid key material type");
}

// Exports in two steps: a null buffer with size 0 asks for the length, then the blob is fetched
// and cut to the size reported. Callers take an empty result as a missing secret key. FKeyMaterial
// must be set, which SignInit and DecryptInit check.
platform::TSecretBytes TBuiltInRSAPublicKeyCrypto::SecretBlob() const {
  int32_t Size = 0;
  FKeyMaterial->ExportSecret(nullptr, Size, nullptr);
  platform::TSecretBytes Blob(static_cast<size_t>(std::max(Size, 0)));
  if (Size > 0) FKeyMaterial->ExportSecret(Blob.data(), Size, nullptr);
  Blob.resize(static_cast<size_t>(std::max(Size, 0)));
  return Blob;
}

// An explicitly set hash wins. Otherwise PSS takes it from the key, or SHA-1 when there is no key,
// because its OID names no hash; the other schemes take it from the OID's row in the table, and an
// OID without a row gives ALG_UNKNOWN.
int32_t TBuiltInRSAPublicKeyCrypto::HashSelection() const {
  if (FHashAlgorithm != ALG_UNKNOWN) return FHashAlgorithm;
  if (FCryptoType == rsapktPSS) {
    if (FOID != OIDRSAPSS && FOID != OIDRSAOAEP) return ALG_UNKNOWN;
    if (FKeyMaterial == nullptr) return ALG_HASH_SHA1;
    return HashOIDToAlgorithmId(KeyProp(KEYPROP_HASH_ALGORITHM));
  }
  const TPKCS1OID* Entry = FindPKCS1(FOID);
  return Entry != nullptr ? Entry->Hash : ALG_UNKNOWN;
}

ByteArray TBuiltInRSAPublicKeyCrypto::HashOID() const {
  return !FHashFuncOID.empty() ? FHashFuncOID : HashAlgorithmIdToOID(HashSelection());
}

// Each value comes from the engine if set, else from the key, else from a default. Defaults
// decides how strict the last step is: verification passes true and assumes trailer 1 and MGF1,
// while signing passes false, so a key that states neither is refused below.
TBuiltInRSAPublicKeyCrypto::TPSSParameters TBuiltInRSAPublicKeyCrypto::PSSParameters(bool Defaults) const {
  const int32_t Hash = FHashAlgorithm != ALG_UNKNOWN ? FHashAlgorithm : HashOIDToAlgorithmId(KeyProp(KEYPROP_HASH_ALGORITHM));
  // Since 0 stands for "not set", a salt of zero length can only come from the key's property. An
  // engine value of 32 beats a key value of 20; with neither, the salt is 20 bytes.
  const int32_t Salt =
      FSaltSize != 0 ? FSaltSize : PropertyBufferToInteger(KeyProp(KEYPROP_SALT_SIZE, IntegerToPropertyBuffer(20)), 20);
  int32_t Trailer = FTrailerField;
  if (Trailer == 0) {
    const ByteArray Value = KeyProp(KEYPROP_TRAILER_FIELD);
    Trailer = Value.empty() && Defaults ? 1 : PropertyBufferToInteger(Value, 0);
  }
  int32_t MGF = FMGFAlgorithm;
  if (MGF == 0) {
    const ByteArray Value = KeyProp(KEYPROP_MGF_ALGORITHM);
    MGF = Value.empty() ? (Defaults ? ALG_MGF1 : ALG_UNKNOWN) : OIDToAlgorithmId(Value, false);
  }
  // The trailer and MGF are not passed on to RSASignPSS or RSAVerifyPSS, so any other choice has
  // to stop here or it would be silently ignored.
  if (Trailer != 1 || MGF != ALG_MGF1)
    throw EBuiltInCryptoProviderError(
        platform::FormatText("Unsupported property value (%s)", platform::FormatText("%d/%d", Trailer, MGF).c_str()));
  return {Hash, Salt};
}



void TBuiltInRSAPublicKeyCrypto::SignInit(bool) {
  CheckSigning();
  if (FKeyMaterial == nullptr || !FKeyMaterial->IsSecret()) Fail("Bad key material");
  // The hash must be settled before the first SignUpdate. The key's format and PSS settings are
  // read only in SignFinal.
  StartDigest(HashSelection());
}

void TBuiltInRSAPublicKeyCrypto::SignUpdate(const void* Buffer, int32_t Size) {
  CheckSigning();
  Feed(Buffer, Size);
}

void TBuiltInRSAPublicKeyCrypto::SignFinal(void* Buffer, int32_t& Size) {
  CheckSigning();
  // The signature is made once and kept in the output; later calls only hand it out. Signing again
  // would need the digest a second time, and under PSS a fresh random salt would give different
  // bytes.
  if (!FFinished) {
    ByteArray Digest = TakeDigest();
    const platform::TSecretBytes Blob = SecretBlob();
    std::optional<ByteArray> Signature;
    CheckKeyFormat();
    if (FCryptoType == rsapktPSS) {
      if (Blob.empty()) Fail("Secret key not found");
      const TPSSParameters PSS = PSSParameters(false);
      Signature = platform::SizedCall([&](void* Out, int32_t& OutSize) {
        return RSASignPSS(Digest.data(), static_cast<int32_t>(Digest.size()), PSS.Hash, PSS.Salt, Blob.data(),
                          static_cast<int32_t>(Blob.size()), Out, OutSize);
      });
    } else {
      // PKCS#1 signs the DigestInfo, which names the hash, and not the bare digest. With the
      // prefix turned off, or under another non-PSS scheme, the digest goes in as it is.
      if (FCryptoType == rsapktPKCS1 && FUseAlgorithmPrefix) Digest = EncodeDigestInfo(HashOID(), Digest);
      if (Blob.empty()) Fail("Secret key not found");
      Signature = platform::SizedCall([&](void* Out, int32_t& OutSize) {
        return RSASignPKCS1(Digest.data(), static_cast<int32_t>(Digest.size()), Blob.data(),
                            static_cast<int32_t>(Blob.size()), Out, OutSize);
      });
    }
    if (!Signature) Fail("Signing failed");
    WriteToOutput(Signature->data(), static_cast<int32_t>(Signature->size()));
    FFinished = true;
  }
  HandOutSignature(Buffer, Size);
}

// Takes the block recovered by the public key operation, leaves the signed digest in FSignature
// and prepares the hash that VerifyUpdate will feed. Every refusal is an invalid-signature error,
// because the fault lies in the signature's bytes.
void TBuiltInRSAPublicKeyCrypto::RecoverDigestInfo(const ByteArray& Data) {
  TASN1ConstrainedTag Root;
  // Each step yields null if the one before did, so a single test of OID at the end covers the
  // whole chain. The pointers refer to nodes owned by Root.
  const TASN1ConstrainedTag* Info = Root.LoadFromBuffer(Data) && Root.Count() == 1 ? pknum::SequenceAt(Root, 0) : nullptr;
  const TASN1ConstrainedTag* Algorithm = Info != nullptr && Info->Count() == 2 ? pknum::SequenceAt(*Info, 0) : nullptr;
  const TASN1SimpleTag* Digest = Algorithm != nullptr ? pknum::PrimitiveAt(*Info, 1, pknum::TagOctetString) : nullptr;
  const TASN1SimpleTag* OID =
      Digest != nullptr && Algorithm->Count() >= 1 && Algorithm->Count() <= 2 ? pknum::PrimitiveAt(*Algorithm, 0, pknum::TagOID)
                                                                             : nullptr;
  const bool WithNull = Algorithm != nullptr && Algorithm->Count() == 2;
  if (OID == nullptr || (WithNull && pknum::PrimitiveAt(*Algorithm, 1, pknum::TagNull) == nullptr))
    RefuseSignature("Bad signature formatting");
  const ByteArray HashOIDBytes = OID->Content();
  FSignature = Digest->Content();
  // Only the one DER encoding of what was read counts: no other length forms, no padding.
  if (EncodeDigestInfo(HashOIDBytes, FSignature, WithNull) != Data) {
    // Cleared before each refusal so that no digest from a rejected signature stays behind;
    // VerifyFinal treats an empty FSignature as invalid.
    FSignature.clear();
    RefuseSignature("Bad signature formatting");
  }
  int32_t Found = HashOIDToAlgorithmId(HashOIDBytes);
  // The OID may name a signature algorithm instead of a hash; sha256WithRSAEncryption, for
  // example, is then reduced to its hash.
  if (Found == ALG_UNKNOWN) {
    const int32_t Signature = SignatureOIDToAlgorithmId(HashOIDBytes);
    if (Signature != ALG_UNKNOWN) Found = HashIdOfSignatureAlgorithm(Signature);
  }
  // Without a preset hash the signature's own is adopted, and it stays set, so the next signature
  // verified by this engine is held to the same one. A preset hash must match exactly.
  if (FHashAlgorithm == ALG_UNKNOWN) {
    FHashAlgorithm = Found;
  } else if (FHashAlgorithm != Found) {
    FSignature.clear();
    RefuseSignature(platform::FormatText("Hash algorithm mismatch (%d)", Found));
  }
  // The caller supplies a finished digest, so no hash function is needed and its support isn't
  // checked.
  if (FInputIsHash) return;
  if (!TBuiltInHashFunction::IsAlgorithmSupported(Found)) {
    FSignature.clear();
    RefuseSignature(platform::FormatText("Unsupported algorithm (%d)", Found));
  }
  FHashFunction = std::make_unique<TBuiltInHashFunction>(Found);
}

// For all schemes but PSS the public key operation runs here, before any data arrives, because
// with a DigestInfo only the recovered block tells which hash to run. PSS can be checked only
// against the finished digest, so its signature is just stored for VerifyFinal.
void TBuiltInRSAPublicKeyCrypto::VerifyInit(bool, const void* Signature, int32_t SigSize) {
  CheckSigning();
  if (FKeyMaterial == nullptr || !FKeyMaterial->IsPublic()) Fail("Bad key material");
  FSpool.clear();
  FHashFunction.reset();
  CheckKeyFormat();
  if (FCryptoType == rsapktPSS) {
    const Bytes Sig = pknum::BytesAt(Signature, SigSize);
    FSignature.assign(Sig.begin(), Sig.end());
    if (!FInputIsHash) FHashFunction = std::make_unique<TBuiltInHashFunction>(HashOID());
    return;
  }
  const ByteArray M = KeyProp(KEYPROP_RSA_M), E = KeyProp(KEYPROP_RSA_E);
  std::optional<ByteArray> Data = platform::SizedCall([&](void* Out, int32_t& OutSize) {
    return RSADecryptPKCS1(Signature, SigSize, M.data(), static_cast<int32_t>(M.size()), E.data(),
                           static_cast<int32_t>(E.size()), Out, OutSize);
  });
  if (!Data) {
    FSignature.clear();
    RefuseSignature("Invalid signature");
  }
  if (FCryptoType == rsapktPKCS1 && FUseAlgorithmPrefix) {
    RecoverDigestInfo(*Data);
    return;
  }
  // No DigestInfo is expected here, so the recovered bytes are themselves the digest to compare,
  // and the hash has to come from the engine's settings.
  FSignature = std::move(*Data);
  if (!FInputIsHash)
    FHashFunction = std::make_unique<TBuiltInHashFunction>(FCryptoType == rsapktSSL3 ? ByteArray{} : HashOID());
}

void TBuiltInRSAPublicKeyCrypto::VerifyUpdate(const void* Buffer, int32_t Size) { Feed(Buffer, Size); }

int32_t TBuiltInRSAPublicKeyCrypto::VerifyFinal() {
  CheckSigning();
  const ByteArray Digest = TakeDigest();
  CheckKeyFormat();
  // FSignature holds the recovered digest here, not the signature. The empty test keeps a cleared
  // value from counting as a match, and the comparison takes constant time.
  if (FCryptoType != rsapktPSS)
    return !FSignature.empty() && platform::CTEqual(FSignature, Digest) ? pkvrSuccess : pkvrInvalidSignature;
  const TPSSParameters PSS = PSSParameters(true);
  const ByteArray M = KeyProp(KEYPROP_RSA_M), E = KeyProp(KEYPROP_RSA_E);
  return RSAVerifyPSS(Digest.data(), static_cast<int32_t>(Digest.size()), PSS.Hash, PSS.Salt, M.data(),
                      static_cast<int32_t>(M.size()), E.data(), static_cast<int32_t>(E.size()), FSignature.data(),
                      static_cast<int32_t>(FSignature.size()))
             ? pkvrSuccess
             : pkvrInvalidSignature;
}

void TBuiltInRSAPublicKeyCrypto::EncryptInit() {
  CheckEncryption();
  // Wiped before clearing, since clear() only sets the size to zero and leaves the old plaintext
  // in memory.
  platform::SecureZero(FSpool);
  FSpool.clear();
}

// Input is only collected; EncryptFinal encrypts it in one RSA operation. The total must fit one
// block: at most 245 bytes for PKCS#1 with a 2048-bit key, however many calls deliver it.
void TBuiltInRSAPublicKeyCrypto::EncryptUpdate(const void* Buffer, int32_t Size) {
  CheckEncryption();
  const Bytes Data = pknum::BytesAt(Buffer, Size);
  FSpool.insert(FSpool.end(), Data.begin(), Data.end());
}

void TBuiltInRSAPublicKeyCrypto::EncryptFinal() {
  CheckEncryption();
  CheckKeyFormat();
  const ByteArray M = KeyProp(KEYPROP_RSA_M), E = KeyProp(KEYPROP_RSA_E);
  const auto MSize = static_cast<int32_t>(M.size()), ESize = static_cast<int32_t>(E.size());
  const auto InSize = static_cast<int32_t>(FSpool.size());
  std::optional<ByteArray> Cipher;
  if (FCryptoType == rsapktOAEP) {
    // The label and hash come from the key, not from the engine's FHashAlgorithm. DecryptFinal
    // reads the same properties, so both keys must carry equal values or the OAEP check fails.
    const ByteArray Label = KeyProp(KEYPROP_STRLABEL);
    const int32_t Hash = HashOIDToAlgorithmId(KeyProp(KEYPROP_HASH_ALGORITHM));
    Cipher = platform::SizedCall([&](void* Out, int32_t& OutSize) {
      return RSAEncryptOAEP(FSpool.data(), InSize, M.data(), MSize, E.data(), ESize, Label.data(),
                            static_cast<int32_t>(Label.size()), Hash, Out, OutSize);
    });
  } else {
    Cipher = platform::SizedCall([&](void* Out, int32_t& OutSize) {
      return RSAEncryptPKCS1(FSpool.data(), InSize, M.data(), MSize, E.data(), ESize, Out, OutSize);
    });
  }
  // Done before the result is tested, so the plaintext is wiped when encryption fails as well.
  platform::SecureZero(FSpool);
  FSpool.clear();
  if (!Cipher) Fail("Encryption failed");
  WriteToOutput(Cipher->data(), static_cast<int32_t>(Cipher->size()));
}

void TBuiltInRSAPublicKeyCrypto::DecryptInit() {
  CheckEncryption();
  if (FKeyMaterial == nullptr || !FKeyMaterial->IsSecret()) Fail("Bad key material");
  FSpool.clear();
}

// Shares the spool with encryption; here it gathers ciphertext, which is why DecryptFinal clears
// it without wiping.
void TBuiltInRSAPublicKeyCrypto::DecryptUpdate(const void* Buffer, int32_t Size) { EncryptUpdate(Buffer, Size); }

void TBuiltInRSAPublicKeyCrypto::DecryptFinal() {
  CheckEncryption();
  const platform::TSecretBytes Blob = SecretBlob();
  CheckKeyFormat();
  if (Blob.empty()) Fail("Secret key not found");
  const auto InSize = static_cast<int32_t>(FSpool.size()), BlobSize = static_cast<int32_t>(Blob.size());
  // The plaintext and the key blob are both held in the secret container, unlike the ciphertext in
  // EncryptFinal.
  std::optional<platform::TSecretBytes> Plain;
  if (FCryptoType == rsapktOAEP) {
    const ByteArray Label = KeyProp(KEYPROP_STRLABEL);
    const int32_t Hash = HashOIDToAlgorithmId(KeyProp(KEYPROP_HASH_ALGORITHM));
    Plain = platform::SizedCall<platform::TSecretBytes>([&](void* Out, int32_t& OutSize) {
      return RSADecryptOAEP(FSpool.data(), InSize, Blob.data(), BlobSize, Label.data(),
                            static_cast<int32_t>(Label.size()), Hash, Out, OutSize);
    });
  } else {
    Plain = platform::SizedCall<platform::TSecretBytes>([&](void* Out, int32_t& OutSize) {
      return RSAPrivateDecrypt(FSpool.data(), InSize, Blob.data(), BlobSize, Out, OutSize);
    });
  }
  FSpool.clear();
  // The message is the same whatever made the call fail, so a padding error isn't told apart from
  // any other.
  if (!Plain) Fail("Decryption failed");
  WriteToOutput(Plain->data(), static_cast<int32_t>(Plain->size()));
}

// The answer is the modulus length for every operation, so 256 for a 2048-bit key, which for
// decryption is an upper bound. The encryption test compares with the full modulus only; the
// tighter limit that padding sets shows up in EncryptFinal.
int64_t TBuiltInRSAPublicKeyCrypto::EstimateOutputSize(const void*, int64_t InSize,
                                                       TBuiltInPublicKeyOperation Operation) {
  if ((Operation == pkoSign || Operation == pkoVerify) && (FCryptoType == rsapktPKCS1 || FCryptoType == rsapktPSS))
    Fail("Only detached signing supported");
  const auto Length = static_cast<int64_t>(KeyProp(KEYPROP_RSA_M).size());
  if ((Operation == pkoEncrypt || Operation == pkoDecrypt) && InSize > Length) Fail("Input too long");
  // PKCS#1 and PSS signing have already been refused above, so this limit applies to the remaining
  // schemes: 245 bytes of ready-made hash input for a 256-byte modulus.
  if (Operation == pkoSign && FInputIsHash && InSize > Length - PKCS1Overhead) Fail("Input too long");
  return Length;
}

}  // namespace corvane::crypto
