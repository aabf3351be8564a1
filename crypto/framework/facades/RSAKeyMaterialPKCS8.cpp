// RSA key material: the PKCS#8 container, with the RSASSA-PSS and RSAES-OAEP parameters that
// travel in its algorithm identifier.
#include "crypto/framework/facades/RSAKeyMaterial.h"

#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/BufferTypeList.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

// Moves RSA private keys into and out of PKCS#8 containers and translates the PSS and OAEP
// parameters in their algorithm identifier. On loading, the algorithm OID picks the key format,
// the key itself is imported, and the parameters read from the container are then set on FKey. On
// saving, WrapAsPKCS8 goes from the key format back to an OID and parameters. Small helpers build
// the DER pieces for writing, while ReadTaggedParams walks the shared outer structure and leaves
// each field to a callback of the PSS or OAEP reader.
const ByteArray MGF1OID = platform::StrToOID("1.2.840.113549.1.1.8");
// Marks a label that is given explicitly, the only label source ReadOAEPParams accepts.
const ByteArray PSpecifiedOID = platform::StrToOID("1.2.840.113549.1.1.9");

// The items have to be encoded elements already; they are put in the sequence in the order given.
ByteArray Sequence(std::initializer_list<ByteArray> Items) {
  platform::TBufferTypeList List;
  for (const ByteArray& Item : Items) List.Add(Item);
  return WriteASN1Sequence(List);
}

// Tag is the whole identifier byte, not the bare number: 0xA0 stands for [0] and 0xA2 for [2],
// context-specific and constructed.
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
  // DER leaves out fields that equal their default. The readers start from SHA-1, so the missing
  // fields come back as the same hash.
  if (Hash == ALG_HASH_SHA1) return;
  List.Add(Explicit(0xA0, HashIdentifier(Hash)));
  List.Add(Explicit(0xA1, Sequence({WriteASN1OID(MGF1OID), HashIdentifier(Hash)})));
}

// The check has to come before the static_cast, which tests nothing itself. A null Tag gives null,
// so callers can pass on a field and test only the result.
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
  // The NULL after the OID may be missing on reading, although HashIdentifier always writes it.
  if (OID == nullptr || (Seq->Count() == 2 && Primitive(Seq->GetField(1), 0x05) == nullptr)) return false;
  Hash = HashOIDToAlgorithmId(OID->Content());
  return true;
}

// [1] { SEQUENCE { id-mgf1, hash identifier } }.
bool ReadMGF1(const TASN1CustomTag* Tag, int32_t& MGFHash) {
  const auto* Seq = Constructed(Tag, 0x30);
  if (Seq == nullptr || Seq->Count() != 2) return false;
  const auto* OID = Primitive(Seq->GetField(0), 0x06);
  // A mask function other than MGF1 is refused here, so the readers have no other value to report.
  return OID != nullptr && OID->Content() == MGF1OID && ReadHashIdentifier(Seq->GetField(1), MGFHash);
}

// The single top-level element of Buffer: NULL (true, nothing to read) or a SEQUENCE of at
// most three context-tagged elements, each with one child, in increasing tag order; Read
// takes (tag number, child) and answers whether it was acceptable.
template <class TRead>
bool ReadTaggedParams(const void* Buffer, int32_t Size, TRead Read) {
  TASN1ConstrainedTag Root;
  // Root is only a holder for the top-level elements; a count other than 1 means that nothing was
  // there or that something follows the parameters.
  if (Buffer == nullptr || Size <= 0 || !Root.LoadFromBuffer(Buffer, Size) || Root.Count() != 1) return false;
  if (Primitive(Root.GetField(0), 0x05) != nullptr) return true;
  const auto* Seq = Constructed(Root.GetField(0), 0x30);
  if (Seq == nullptr || Seq->Count() > 3) return false;
  // Next is the lowest tag number still allowed. For [0], [2] it goes 0, 1, 3 and both are
  // accepted; for [1], [1] the second has 1 < 2 and is refused as a duplicate, and [2], [0] fails
  // on order in the same way. An empty SEQUENCE never enters the loop and is valid.
  int Next = 0;
  for (int32_t I = 0; I < Seq->Count(); ++I) {
    const TASN1CustomTag* Element = Seq->GetField(I);
    const int Number = Element->TagId() - 0xA0;
    // Tags below 0xA0 give a negative number and fail the comparison with Next. IsConstrained is
    // what makes the cast on the next line valid.
    if (!Element->IsConstrained() || Number < Next || Number > 3) return false;
    const auto* Wrapper = static_cast<const TASN1ConstrainedTag*>(Element);
    if (Wrapper->Count() != 1 || !Read(Number, Wrapper->GetField(0))) return false;
    Next = Number + 1;
  }
  return true;
}

}  // namespace

void TRSAKeyMaterial::LoadPKCS8(const TPKCS8PrivateKey& Container) {
  const int32_t Algorithm = PublicKeyOIDToAlgorithmId(Container.KeyAlgorithm());
  // Tested before the import, so a container for another kind of key does not replace the numbers
  // already in FKey.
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
    // Set even when the container relied on the default: a PSS key without parameters gets salt 20
    // and SHA-1 explicitly.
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
  // Makes a later SaveSecret write a container again. For a plain RSA key the format stays at the
  // rsaPKCS1 that ResetFormats chose before this call.
  FStoreFormat = ksfPKCS8;
}

TSecretBytes TRSAKeyMaterial::WrapAsPKCS8(std::span<const uint8_t> Blob) const {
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
    // rsaPKCS1 and rsaX509 both end here: the plain RSA algorithm, whose parameters are an
    // explicit NULL.
    default:
      Algorithm = PublicKeyAlgorithmIdToOID(ALG_SIG_RSA);
      Params = ASN1NullContent();
      break;
  }
  return WrapPKCS8(Algorithm, Params, Blob, FPassphrase);
}

// Writes the fields in increasing tag order, as ReadTaggedParams demands. SHA-256 with salt 32 and
// trailer 1 gives [0] hash, [1] MGF1 with SHA-256 and [2] 32, three elements in all.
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
      // A trailer field may be present only with the value 1, which TrailerField already holds, so
      // nothing is stored.
      default: return Primitive(Child, 0x02) != nullptr && ASN1ReadInteger(*Child) == 1;
    }
  });
}

ByteArray TRSAKeyMaterial::WriteOAEPParams(int32_t HashAlgorithm, int32_t, const std::string& StrLabel) {
  platform::TBufferTypeList List;
  AddHashAndMGF(List, HashAlgorithm);
  // An empty label is the default and stays out; ReadOAEPParams clears StrLabel first and so gives
  // the empty label back.
  if (!StrLabel.empty())
    List.Add(
        Explicit(0xA2, Sequence({WriteASN1OID(PSpecifiedOID), WriteASN1OctetString(platform::BytesOf(StrLabel))})));
  // With SHA-1 and no label nothing was added, and NULL is written in place of an empty SEQUENCE;
  // ReadTaggedParams accepts both.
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
        // The label is stored only after both its source OID and its octet string have been
        // checked, so a refused field leaves StrLabel empty.
        if (OID == nullptr || OID->Content() != PSpecifiedOID || Label == nullptr) return false;
        StrLabel = platform::StringOf(Label->Content());
        return true;
      }
      // ReadTaggedParams lets [3] through for the PSS trailer; OAEP has no such field.
      default: return false;
    }
  });
}

}  // namespace corvane::crypto
