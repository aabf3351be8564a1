// X.509 certificate holder: reads the subject public key of a DER certificate into RSA or DSA
// key material. Nothing else of the certificate (validity, extensions, signature) is examined.
#include "crypto/framework/encodings/X509Certificate.h"

#include <algorithm>

#include "crypto/framework/encodings/DERAlgorithmIdentifier.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

namespace {

using platform::ByteArray;
using pknum::PrimitiveAt;
using pknum::SequenceAt;

constexpr uint8_t TagVersion = 0xA0;  // [0] EXPLICIT Version

// Certificate -> tbsCertificate -> subjectPublicKeyInfo; null when the layout does not match.
const TASN1ConstrainedTag* SubjectPublicKeyInfo(const TASN1ConstrainedTag& Root) {
  // Root holds the top-level elements of the input; a second one would be data after the
  // certificate.
  if (Root.Count() != 1) return nullptr;
  const TASN1ConstrainedTag* Certificate = SequenceAt(Root, 0);
  // A certificate is tbsCertificate, signatureAlgorithm and signatureValue; the last two are
  // counted but not read.
  if (Certificate == nullptr || Certificate->Count() != 3) return nullptr;
  const TASN1ConstrainedTag* TBS = SequenceAt(*Certificate, 0);
  if (TBS == nullptr || TBS->Count() < 1) return nullptr;
  // [version,] serialNumber, signature, issuer, validity, subject, subjectPublicKeyInfo
  const int32_t First = TBS->GetField(0)->CheckType(TagVersion, true) ? 1 : 0;
  if (PrimitiveAt(*TBS, First, pknum::TagInteger) == nullptr) return nullptr;
  // The version is left out of v1 certificates, which shifts the later fields by one. With it
  // First is 1, the serial number is field 1, the four SEQUENCEs are fields 2 to 5 and the key is
  // field 6; without it they are 0, 1 to 4 and 5.
  for (int32_t I = First + 1; I <= First + 4; ++I)
    if (SequenceAt(*TBS, I) == nullptr) return nullptr;
  return SequenceAt(*TBS, First + 5);
}

// The parameters SEQUENCE { p, q, g } and the INTEGER y inside the BIT STRING.
std::unique_ptr<TPublicKeyMaterial> LoadDSAKey(const TASN1ConstrainedTag& Algorithm, const TASN1SimpleTag& Key) {
  const TASN1ConstrainedTag* Params = SequenceAt(Algorithm, 1);
  // The key must carry its own p, q and g. A certificate that leaves the parameters out is
  // refused, since there is no issuer here to take them from.
  if (Algorithm.Count() != 2 || Params == nullptr || Params->Count() != 3 || !pknum::AllIntegers(*Params))
    return nullptr;
  const ByteArray Bits = Key.Content();
  // The first octet of a BIT STRING counts the unused bits at its end. It must be 0 for whole
  // bytes, and at least one byte of the INTEGER has to follow.
  if (Bits.size() < 2 || Bits[0] != 0) return nullptr;
  TASN1ConstrainedTag YRoot;
  if (!YRoot.LoadFromBuffer(Bits.data() + 1, static_cast<int32_t>(Bits.size() - 1)) || YRoot.Count() != 1)
    return nullptr;
  const TASN1SimpleTag* YTag = PrimitiveAt(YRoot, 0, pknum::TagInteger);
  if (YTag == nullptr) return nullptr;
  ByteArray Values[4];
  for (int32_t I = 0; I < 3; ++I) Values[I] = static_cast<const TASN1SimpleTag&>(*Params->GetField(I)).Content();
  Values[3] = YTag->Content();
  // DER puts a zero octet before a positive number whose top bit is set, so 00 8F becomes 8F here.
  // A value of zero has nothing left after stripping and makes the key invalid.
  for (ByteArray& Value : Values) {
    const auto Magnitude = pknum::StripLeadingZeros(Value);
    if (Magnitude.empty()) return nullptr;
    Value.assign(Magnitude.begin(), Magnitude.end());
  }
  auto Material = std::make_unique<TDSAKeyMaterial>();
  // The order is p, q, g, y, as Values was filled.
  Material->ImportPublicKey(Values[0].data(), static_cast<int32_t>(Values[0].size()), Values[1].data(),
                            static_cast<int32_t>(Values[1].size()), Values[2].data(),
                            static_cast<int32_t>(Values[2].size()), Values[3].data(),
                            static_cast<int32_t>(Values[3].size()));
  return Material;
}

// Chooses the loader by the algorithm's OID. The result is null for other algorithms and for a
// layout that does not match; the key loaders may also throw, which LoadFromBuffer catches.
std::unique_ptr<TPublicKeyMaterial> LoadSubjectKey(const TASN1ConstrainedTag& SPKI) {
  const TASN1ConstrainedTag* Algorithm = SequenceAt(SPKI, 0);
  const TASN1SimpleTag* Key = PrimitiveAt(SPKI, 1, pknum::TagBitString);
  if (SPKI.Count() != 2 || Algorithm == nullptr || Key == nullptr) return nullptr;
  const TASN1SimpleTag* OID = PrimitiveAt(*Algorithm, 0, pknum::TagOID);
  if (OID == nullptr) return nullptr;
  switch (PublicKeyOIDToAlgorithmId(OID->Content())) {
    case ALG_SIG_RSA: {
      // LoadPublic is given the whole SubjectPublicKeyInfo, unlike the DSA branch, which passes
      // separate numbers.
      const ByteArray Encoded = DEREncoding(SPKI);  // the input's own bytes: it was DER
      auto Material = std::make_unique<TRSAKeyMaterial>();
      Material->LoadPublic(Encoded.data(), static_cast<int32_t>(Encoded.size()));
      return Material;
    }
    case ALG_SIG_DSA:
      return LoadDSAKey(*Algorithm, *Key);
    default:
      return nullptr;
  }
}

}  // namespace

TX509Certificate::TX509Certificate() = default;
TX509Certificate::~TX509Certificate() = default;

bool TX509Certificate::LoadFromBuffer(const void* Buffer, int32_t Size) {
  // The object is emptied before the checks, so a failed load does not leave the previous
  // certificate in place.
  FCertificate.clear();
  FKeyMaterial.reset();
  if (Buffer == nullptr || Size <= 0) return false;
  try {
    TASN1ConstrainedTag Root;
    if (!Root.LoadFromBuffer(Buffer, Size)) return false;
    // SPKI points into the tree owned by Root, so Root has to outlive the key loading below.
    const TASN1ConstrainedTag* SPKI = SubjectPublicKeyInfo(Root);
    if (SPKI == nullptr) return false;
    auto Material = LoadSubjectKey(*SPKI);
    if (!Material || !Material->PublicKey()) return false;
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    // Both members are set after the checks have passed. The copy, which can throw, comes before
    // the move, so the key is not stored without its certificate.
    FCertificate.assign(Bytes, Bytes + Size);
    FKeyMaterial = std::move(Material);
    return true;
  } catch (const std::exception&) {
    // Exceptions from parsing or key import count as an unusable certificate.
    return false;
  }
}

// The key material is cloned rather than shared, so the copy can outlive this object. An empty
// certificate gives an empty copy.
std::unique_ptr<TX509Certificate> TX509Certificate::Clone() const {
  auto Result = std::make_unique<TX509Certificate>();
  Result->FCertificate = FCertificate;
  if (FKeyMaterial) Result->FKeyMaterial = ClonePublicKeyMaterial(*FKeyMaterial);
  return Result;
}

// False when nothing is loaded, since FKeyMaterial is then null.
bool TX509Certificate::PrivateKeyExists() const { return FKeyMaterial && FKeyMaterial->SecretKey(); }

}  // namespace corvane::crypto
