// The built-in RSA and DSA keys.
#include "crypto/framework/builtin/CryptoProvBuiltInPKIKeys.h"

#include <algorithm>
#include <array>
#include <memory>

#include "crypto/framework/builtin/DSA.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/ASN1Tree.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::TSecretBytes;
using TRDN = TRelativeDistinguishedName;

namespace {

// Content octets of rsaEncryption, written into generated and imported SubjectPublicKeyInfos.
const ByteArray RSAEncryptionOID = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
// SetKeyProp and GetKeyProp share these names, so a format that was set reads back as the same
// text.
constexpr std::string_view FormatPKCS1 = "pkcs#1", FormatOAEP = "oaep", FormatPSS = "pss";

// Without leading zero bytes; an empty or all-zero number becomes the single byte 00.
template <class TBytes = ByteArray>
TBytes Trimmed(std::span<const uint8_t> Value) {
  // 00 00 01 05 becomes 01 05. One fixed form matters because Equals compares key numbers byte by
  // byte, and 00 01 05 would otherwise differ from 01 05.
  const auto First = std::find_if(Value.begin(), Value.end(), [](uint8_t B) { return B != 0; });
  return First == Value.end() ? TBytes{0x00} : TBytes(First, Value.end());
}

// A secret number without leading zero bytes; an empty one stays empty.
TSecretBytes TrimmedSecret(std::span<const uint8_t> Value) {
  return Value.empty() ? TSecretBytes{} : Trimmed<TSecretBytes>(Value);
}

// Without a provider, or with a maximum of zero or less, there is no limit. A size equal to the
// maximum passes.
void CheckPublicKeySize(TCustomCryptoProvider* Provider, int32_t Bits) {
  if (Provider == nullptr) return;
  const int32_t Max = Provider->Options().MaxPublicKeySize();
  if (Max > 0 && Bits > Max) throw EBuiltInCryptoProviderError("Public key is too long");
}

// The export rule of the keys: Size 0 (or no buffer) asks for the size.
template <class TError>
void ExportBytes(std::span<const uint8_t> Value, void* Buffer, int32_t& Size) {
  // For a 140-byte value, Size 0 returns 140, Size 100 raises and leaves Size as it was, and Size
  // 200 copies 140 bytes and returns 140.
  const auto Needed = static_cast<int32_t>(Value.size());
  if (Size == 0 || Buffer == nullptr) {
    Size = Needed;
    return;
  }
  if (Size < Needed) throw TError("Buffer too small");
  std::copy(Value.begin(), Value.end(), static_cast<uint8_t*>(Buffer));
  Size = Needed;
}

ByteArray BytesOfView(std::string_view Text) { return ByteArray(Text.begin(), Text.end()); }

// Runs a decode routine of the size protocol over N outputs (key numbers, some of them secret):
// first for the sizes, then into buffers of those sizes. Empty results when a size is not
// positive or the second call fails.
template <size_t N, class TDecode>
bool DecodeInto(std::array<TSecretBytes, N>& Values, TDecode&& Decode) {
  std::array<int32_t, N> Sizes{};
  std::array<void*, N> Buffers{};
  // The result of the size query is ignored; the sizes it leaves behind decide. Null buffers are
  // what tells the routine that only sizes are wanted.
  Decode(Buffers, Sizes);
  for (size_t I = 0; I < N; ++I) {
    if (Sizes[I] <= 0) return false;
    Values[I].assign(static_cast<size_t>(Sizes[I]), 0);
    Buffers[I] = Values[I].data();
  }
  if (!Decode(Buffers, Sizes)) return false;
  // The second call may report fewer bytes than the first, so each buffer is cut to what was
  // really written.
  for (size_t I = 0; I < N; ++I) Values[I].resize(static_cast<size_t>(Sizes[I]));
  return true;
}

// Reads the other key through its property interface, so it works for a key of another class as
// long as it answers the same property.
bool SameProperty(TCustomCryptoKey& Source, std::string_view PropID, std::span<const uint8_t> Value) {
  return platform::CompareContent(Source.GetKeyProp(PropID, {}), Value);
}

// Properties travel as ByteArray, so a secret number leaves its TSecretBytes here. The receiver
// has to wipe the copy, as the DSA engine does by wrapping it with TakeSecret.
ByteArray PlainCopy(std::span<const uint8_t> Value) { return ByteArray(Value.begin(), Value.end()); }

}  // namespace

// --- TBuiltInAsymmetricKey ---

void TBuiltInAsymmetricKey::ExportSecret(void* Buffer, int32_t& Size, const TRDN*) {
  // Hands out the stored private key blob as it stands instead of encoding the numbers again.
  ExportBytes<ECryptoKeyError>(FKeyBlob, Buffer, Size);
}

// --- TBuiltInRSACryptoKey ---

TBuiltInRSACryptoKey::TBuiltInRSACryptoKey(TCustomCryptoProvider* CryptoProvider)
    : TBuiltInAsymmetricKey(CryptoProvider) {
  // Virtual dispatch in a constructor stops at this class anyway; the qualified name makes plain
  // which Reset sets the defaults.
  TBuiltInRSACryptoKey::Reset();
}

// The passphrase is overwritten here because Reset does not touch it.
TBuiltInRSACryptoKey::~TBuiltInRSACryptoKey() { platform::SecureZero(FPassphrase.data(), FPassphrase.size()); }

// Only a key marked as secret is checked, through its private key blob. A public-only key always
// counts as valid.
bool TBuiltInRSACryptoKey::IsValid() {
  return !FSecretKey || RSAValidatePrivateKey(FKeyBlob.data(), static_cast<int32_t>(FKeyBlob.size()));
}

// Brings back an empty key with PKCS#1 format and the customary PSS defaults: SHA-1, MGF1, a
// 20-byte salt and trailer field 1. Generation and both imports start here, so such settings have
// to be applied after them. FRawPublicKey and FPassphrase keep their values.
void TBuiltInRSACryptoKey::Reset() {
  TBuiltInCryptoKey::Reset();
  platform::Wipe(FKeyBlob);
  FPublicKeyBlob.clear();
  FM.clear();
  FE.clear();
  platform::Wipe(FD);
  FPEMEncode = false;
  FStrLabel.clear();
  FSaltSize = 20;
  FHashAlgorithm = ALG_HASH_SHA1;
  FMGFAlgorithm = ALG_MGF1;
  FTrailerField = 1;
  FSecretKey = false;
  FPublicKey = false;
  FKeyFormat = rsaPKCS1;
}

// Encodes FM and FE in two passes, one for the size and one for the bytes. Raw selects the bare
// key form instead of the one wrapped with the algorithm OID. FPublicKeyBlob is replaced only on
// success, so a failure keeps the earlier blob.
bool TBuiltInRSACryptoKey::EncodePublicBlob(bool Raw) {
  int32_t Size = 0;
  RSAEncodePublicKey(FM.data(), static_cast<int32_t>(FM.size()), FE.data(), static_cast<int32_t>(FE.size()),
                     RSAEncryptionOID, nullptr, Size, Raw);
  // At least one byte, so that data() is not null and the second call cannot be taken for another
  // size query.
  ByteArray Blob(static_cast<size_t>(std::max(Size, 1)));
  if (!RSAEncodePublicKey(FM.data(), static_cast<int32_t>(FM.size()), FE.data(), static_cast<int32_t>(FE.size()),
                          RSAEncryptionOID, Blob.data(), Size, Raw))
    return false;
  Blob.resize(static_cast<size_t>(Size));
  FPublicKeyBlob = std::move(Blob);
  return true;
}

void TBuiltInRSACryptoKey::Generate(int32_t Bits, const TRDN*, const TProgressFunc&, void*) {
  // Checked before Reset, so a refused length leaves the current key intact. A failure later on
  // leaves the key empty.
  CheckPublicKeySize(CryptoProvider(), Bits);
  Reset();
  std::array<TSecretBytes, 4> Values;  // n, e, d, blob
  const bool Generated = DecodeInto(Values, [&](std::array<void*, 4>& B, std::array<int32_t, 4>& S) {
    return RSAGenerate(Bits, B[0], S[0], B[1], S[1], B[2], S[2], B[3], S[3]);
  });
  if (!Generated) throw ECryptoProviderError("Internal error");
  FM = Trimmed(Values[0]);
  FE = Trimmed(Values[1]);
  FD = Trimmed<TSecretBytes>(Values[2]);
  // The blob comes from the generator itself and is moved, not copied, so no second copy of the
  // secret is left in Values.
  FKeyBlob = std::move(Values[3]);
  FPublicKey = FSecretKey = true;
  EncodePublicBlob(false);
}

// Reset comes first, so a failed import leaves an empty key, not the previous one.
void TBuiltInRSACryptoKey::ImportPublic(const void* Buffer, int32_t Size, const TRDN*) {
  Reset();
  std::array<TSecretBytes, 2> Values;
  ByteArray AlgID;
  if (!DecodeInto(Values, [&](std::array<void*, 2>& B, std::array<int32_t, 2>& S) {
        // The decoder reports in FRawPublicKey which form the input had, and ExportPublic later
        // writes the same form. AlgID is only needed to make the call.
        return RSADecodePublicKey(Buffer, Size, B[0], S[0], B[1], S[1], AlgID, FRawPublicKey);
      }))
    throw ECryptoKeyError("Invalid public key");
  FPublicKey = true;
  FPublicKeyBlob.assign(static_cast<const uint8_t*>(Buffer), static_cast<const uint8_t*>(Buffer) + Size);
  FM = Trimmed(Values[0]);
  FE = Trimmed(Values[1]);
}

// The private key encoding also holds the modulus and public exponent, so one import gives both
// halves. The input is kept unchanged as FKeyBlob for ExportSecret and IsValid, and a public blob
// is encoded from the numbers.
void TBuiltInRSACryptoKey::ImportSecret(const void* Buffer, int32_t Size, const TRDN*) {
  Reset();
  std::array<TSecretBytes, 3> Values;
  const bool Decoded = DecodeInto(Values, [&](std::array<void*, 3>& B, std::array<int32_t, 3>& S) {
    return RSADecodePrivateKey(Buffer, Size, B[0], S[0], B[1], S[1], B[2], S[2]);
  });
  if (!Decoded) throw ECryptoKeyError("Invalid secret key");
  FPublicKey = FSecretKey = true;
  FKeyBlob.assign(static_cast<const uint8_t*>(Buffer), static_cast<const uint8_t*>(Buffer) + Size);
  FM = Trimmed(Values[0]);
  FE = Trimmed(Values[1]);
  FD = TrimmedSecret(Values[2]);
  EncodePublicBlob(false);
}

void TBuiltInRSACryptoKey::ExportPublic(void* Buffer, int32_t& Size, const TRDN*) {
  // Encoded afresh at each export, size queries included, so the result follows the current FM, FE
  // and FRawPublicKey and not a blob stored earlier.
  if (!EncodePublicBlob(FRawPublicKey)) throw ECryptoKeyError("Internal error");
  ExportBytes<ECryptoKeyError>(FPublicKeyBlob, Buffer, Size);
}

// Builds an independent key that the caller owns. The unique_ptr frees the half-filled copy if an
// assignment throws, and release passes it on at the end.
TBuiltInRSACryptoKey* TBuiltInRSACryptoKey::CopyKey(bool Secret) const {
  auto Copy = std::make_unique<TBuiltInRSACryptoKey>(CryptoProvider());
  // The private blob contains d as well, so a public copy has to go without both fields. With
  // Secret false the copy is never marked as secret.
  if (Secret) {
    Copy->FKeyBlob = FKeyBlob;
    Copy->FD = FD;
  }
  Copy->FPublicKeyBlob = FPublicKeyBlob;
  Copy->FM = FM;
  Copy->FE = FE;
  Copy->FPassphrase = FPassphrase;
  Copy->FPEMEncode = FPEMEncode;
  Copy->FStrLabel = FStrLabel;
  Copy->FSaltSize = FSaltSize;
  Copy->FHashAlgorithm = FHashAlgorithm;
  Copy->FMGFAlgorithm = FMGFAlgorithm;
  Copy->FTrailerField = FTrailerField;
  Copy->FPublicKey = FPublicKey;
  Copy->FSecretKey = Secret && FSecretKey;
  Copy->EncodePublicBlob(false);
  return Copy.release();
}

TCustomCryptoKey* TBuiltInRSACryptoKey::Clone(const TRDN*) { return CopyKey(true); }

TCustomCryptoKey* TBuiltInRSACryptoKey::ClonePublic(const TRDN*) { return CopyKey(false); }

// Leaves the modulus, exponent and public flag, so the key goes on working as a public key. The
// blob has to go along with FD because it encodes the same secret.
void TBuiltInRSACryptoKey::ClearSecret() {
  platform::Wipe(FKeyBlob);
  platform::Wipe(FD);
  FSecretKey = false;
}

// Algorithms are returned as OIDs, numbers and flags as property buffers, and key numbers as raw
// bytes. A name that is not known here gives Default, so a caller can tell an absent property from
// an empty one.
ByteArray TBuiltInRSACryptoKey::GetKeyProp(std::string_view PropID, const ByteArray& Default) {
  if (PropID == KEYPROP_KEY_FORMAT)
    return BytesOfView(FKeyFormat == rsaOAEP ? FormatOAEP : FKeyFormat == rsaPSS ? FormatPSS : FormatPKCS1);
  if (PropID == KEYPROP_HASH_ALGORITHM) return HashAlgorithmIdToOID(FHashAlgorithm);
  if (PropID == KEYPROP_MGF_ALGORITHM) return AlgorithmIdToOID(FMGFAlgorithm);
  if (PropID == KEYPROP_TRAILER_FIELD) return IntegerToPropertyBuffer(FTrailerField);
  if (PropID == KEYPROP_SALT_SIZE) return IntegerToPropertyBuffer(FSaltSize);
  if (PropID == KEYPROP_STRLABEL) return FStrLabel;
  if (PropID == KEYPROP_RSA_RAW_KEY) return BooleanToPropertyBuffer(FRawPublicKey);
  if (PropID == KEYPROP_RSA_M) return FM;
  if (PropID == KEYPROP_RSA_E) return FE;
  if (PropID == KEYPROP_RSA_D) return PlainCopy(FD);
  return Default;
}

// Allows a key to be built number by number. M and E have to be set before D: FSecretKey is worked
// out only when D arrives, so D set first leaves it false until D is set again. Unknown names are
// ignored.
void TBuiltInRSACryptoKey::SetKeyProp(std::string_view PropID, const ByteArray& Value) {
  if (PropID == KEYPROP_KEY_FORMAT) {
    const std::string_view Text(reinterpret_cast<const char*>(Value.data()), Value.size());
    // Text that is neither oaep nor pss, an empty value included, selects PKCS#1.
    FKeyFormat = Text == FormatOAEP ? rsaOAEP : Text == FormatPSS ? rsaPSS : rsaPKCS1;
  } else if (PropID == KEYPROP_HASH_ALGORITHM) {
    FHashAlgorithm = HashOIDToAlgorithmId(Value);
  } else if (PropID == KEYPROP_MGF_ALGORITHM) {
    FMGFAlgorithm = OIDToAlgorithmId(Value, false);
  } else if (PropID == KEYPROP_TRAILER_FIELD) {
    FTrailerField = PropertyBufferToInteger(Value, 0);
  } else if (PropID == KEYPROP_SALT_SIZE) {
    FSaltSize = PropertyBufferToInteger(Value, 0);
  } else if (PropID == KEYPROP_STRLABEL) {
    FStrLabel = Value;
  } else if (PropID == KEYPROP_RSA_RAW_KEY) {
    FRawPublicKey = PropertyBufferToBoolean(Value, false);
  } else if (PropID == KEYPROP_RSA_M || PropID == KEYPROP_RSA_E) {
    (PropID == KEYPROP_RSA_M ? FM : FE) = Value;
    // With only one of the two numbers set the key is not yet public, and the encoding below may
    // fail without harm: its result is ignored and the old blob stays.
    FPublicKey = !FM.empty() && !FE.empty();
    EncodePublicBlob(FRawPublicKey);
  } else if (PropID == KEYPROP_RSA_D) {
    FD = platform::SecretCopy(Value);
    FSecretKey = !FM.empty() && !FE.empty() && !FD.empty();
  }
}

// Compares the numbers, the key format and the mask function, but not the hash, salt size or
// label. Since D takes part, a key pair does not equal its own public-only copy.
bool TBuiltInRSACryptoKey::Equals(TCustomCryptoKey& Source, bool, const TRDN*) {
  if (Source.Algorithm() != ALG_PK_RSA) return false;
  return SameProperty(Source, KEYPROP_MGF_ALGORITHM, GetKeyProp(KEYPROP_MGF_ALGORITHM, {})) &&
         SameProperty(Source, KEYPROP_KEY_FORMAT, GetKeyProp(KEYPROP_KEY_FORMAT, {})) &&
         SameProperty(Source, KEYPROP_RSA_M, FM) && SameProperty(Source, KEYPROP_RSA_E, FE) &&
         SameProperty(Source, KEYPROP_RSA_D, FD);
}

// --- TBuiltInDSACryptoKey ---

TBuiltInDSACryptoKey::TBuiltInDSACryptoKey(TCustomCryptoProvider* CryptoProvider)
    : TBuiltInAsymmetricKey(CryptoProvider) {
  TBuiltInDSACryptoKey::Reset();
}

// Passes every number together with FSecretKey, which tells the validator whether a secret part is
// expected, and the strictness chosen through KEYPROP_DSA_STRICT.
bool TBuiltInDSACryptoKey::IsValid() {
  return DSAValidateKey(FP.data(), static_cast<int32_t>(FP.size()), FQ.data(), static_cast<int32_t>(FQ.size()),
                        FG.data(), static_cast<int32_t>(FG.size()), FY.data(), static_cast<int32_t>(FY.size()),
                        FX.data(), static_cast<int32_t>(FX.size()), FSecretKey, FStrictKeyValidation);
}

void TBuiltInDSACryptoKey::Reset() {
  TBuiltInCryptoKey::Reset();
  FPublicKey = FSecretKey = false;
  platform::Wipe(FKeyBlob);
  FP.clear();
  FQ.clear();
  FG.clear();
  FY.clear();
  platform::Wipe(FX);
  FStrictKeyValidation = false;
  // Zero means that no hash was chosen. GetKeyProp then derives one from the length of q, and
  // Generate goes by the key size.
  FHashAlgorithm = 0;
}

// The length of q is settled in three steps: a nonzero KEYPROP_DSA_QBITS in Params wins, then the
// hash set on the key, then the key size. Reset is not called, so a hash chosen beforehand counts
// here and survives.
void TBuiltInDSACryptoKey::Generate(int32_t Bits, const TRDN* Params, const TProgressFunc&, void*) {
  CheckPublicKeySize(CryptoProvider(), Bits);
  int32_t QBits = 0;
  if (Params != nullptr)
    for (size_t I = 0; I < Params->Count(); ++I)
      if (std::string_view(reinterpret_cast<const char*>(Params->Types(I).data()), Params->Types(I).size()) ==
          KEYPROP_DSA_QBITS) {
        // The first entry with this name is used and later duplicates are ignored. A value of 0
        // counts as not given.
        QBits = PropertyBufferToInteger(Params->Values(I), 0);
        break;
      }
  if (QBits == 0) {
    switch (FHashAlgorithm) {
      // q gets the width of the hash, so a whole digest fits it: SHA-256 leads to a 256-bit q.
      case ALG_HASH_SHA1: QBits = 160; break;
      case ALG_HASH_SHA224: QBits = 224; break;
      case ALG_HASH_SHA256: QBits = 256; break;
      case ALG_HASH_SHA384: QBits = 384; break;
      case ALG_HASH_SHA512: QBits = 512; break;
      // Without a chosen hash, or with one not listed, longer keys get a longer q: 1024 bits give
      // 160, 2048 give 256, 4096 give 384 and anything above 8192 gives 512.
      default: QBits = Bits <= 1024 ? 160 : Bits <= 3072 ? 256 : Bits <= 8192 ? 384 : 512;
    }
  }
  CheckPublicKeySize(CryptoProvider(), Bits);
  std::array<TSecretBytes, 5> Values;  // p, q, g, y, x
  if (!DecodeInto(Values, [&](std::array<void*, 5>& B, std::array<int32_t, 5>& S) {
        return DSAGenerateEx(Bits, QBits, B[0], S[0], B[1], S[1], B[2], S[2], B[3], S[3], B[4], S[4]);
      }))
    throw EBuiltInCryptoProviderError("Key generation failed");
  // The generator writes fixed-width numbers; stored as imported ones are (no leading zero
  // bytes), so that a key equals itself loaded back from any saved form.
  FP = Trimmed(Values[0]);
  FQ = Trimmed(Values[1]);
  FG = Trimmed(Values[2]);
  FY = Trimmed(Values[3]);
  FX = TrimmedSecret(Values[4]);
  // Encoded from the trimmed numbers, so the blob and the fields hold the same values.
  std::array<TSecretBytes, 1> Blob;
  DecodeInto(Blob, [&](std::array<void*, 1>& B, std::array<int32_t, 1>& S) {
    return DSAEncodePrivateKey(FP.data(), static_cast<int32_t>(FP.size()), FQ.data(), static_cast<int32_t>(FQ.size()),
                               FG.data(), static_cast<int32_t>(FG.size()), FY.data(), static_cast<int32_t>(FY.size()),
                               FX.data(), static_cast<int32_t>(FX.size()), B[0], S[0]);
  });
  FKeyBlob = std::move(Blob[0]);
  FPublicKey = FSecretKey = true;
}

// Accepts exactly one ASN.1 INTEGER, the public value y. The domain numbers p, q and g are not
// part of this form and have to come through SetKeyProp, whose flag update then marks the key as
// public once all four are present.
void TBuiltInDSACryptoKey::ImportPublic(const void* Buffer, int32_t Size, const TRDN*) {
  TASN1ConstrainedTag Root;
  if (Buffer == nullptr || Size <= 0 || !Root.LoadFromBuffer(Buffer, Size) || Root.Count() != 1 ||
      !Root.GetField(0)->CheckType(0x02, false))
    throw EBuiltInCryptoProviderError("Invalid public key");
  FY = static_cast<const TASN1SimpleTag*>(Root.GetField(0))->Content();
}

// Decodes into local values first, so a failed import leaves the existing key untouched. The hash
// choice and strict setting are kept on success too.
void TBuiltInDSACryptoKey::ImportSecret(const void* Buffer, int32_t Size, const TRDN*) {
  std::array<TSecretBytes, 5> Values;
  if (!DecodeInto(Values, [&](std::array<void*, 5>& B, std::array<int32_t, 5>& S) {
        return DSADecodePrivateKey(Buffer, Size, B[0], S[0], B[1], S[1], B[2], S[2], B[3], S[3], B[4], S[4]);
      }))
    throw ECryptoKeyError("Invalid secret key");
  FPublicKey = FSecretKey = true;
  // The caller's bytes are kept as they came, so ExportSecret returns the same encoding that was
  // imported.
  FKeyBlob = platform::SecretCopy({static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Size)});
  FP = Trimmed(Values[0]);
  FQ = Trimmed(Values[1]);
  FG = Trimmed(Values[2]);
  FY = Trimmed(Values[3]);
  FX = TrimmedSecret(Values[4]);
}

// The counterpart of ImportPublic: only y is written, so whoever loads it needs p, q and g from
// elsewhere.
void TBuiltInDSACryptoKey::ExportPublic(void* Buffer, int32_t& Size, const TRDN*) {
  ExportBytes<EBuiltInCryptoProviderError>(WriteASN1Primitive(0x02, FY), Buffer, Size);
}

// The copy belongs to the caller. The hash choice is copied too, so both keys digest data the same
// way in the engine.
TCustomCryptoKey* TBuiltInDSACryptoKey::Clone(const TRDN*) {
  auto Copy = std::make_unique<TBuiltInDSACryptoKey>(CryptoProvider());
  Copy->FKeyBlob = FKeyBlob;
  Copy->FP = FP;
  Copy->FQ = FQ;
  Copy->FG = FG;
  Copy->FY = FY;
  Copy->FX = FX;
  Copy->FPublicKey = FPublicKey;
  Copy->FSecretKey = FSecretKey;
  Copy->FHashAlgorithm = FHashAlgorithm;
  Copy->FStrictKeyValidation = FStrictKeyValidation;
  return Copy.release();
}

TCustomCryptoKey* TBuiltInDSACryptoKey::ClonePublic(const TRDN* Params) {
  // Clone returns the base type but always creates this class, so the static_cast holds. The copy
  // is complete at first and loses its secret part before it is handed out.
  auto* Copy = static_cast<TBuiltInDSACryptoKey*>(Clone(Params));
  Copy->ClearSecret();
  return Copy;
}

// p, q, g, y and the public flag stay, so verification still works. The blob is wiped with x
// because it encodes x too.
void TBuiltInDSACryptoKey::ClearSecret() {
  platform::Wipe(FX);
  platform::Wipe(FKeyBlob);
  FSecretKey = false;
}

ByteArray TBuiltInDSACryptoKey::GetKeyProp(std::string_view PropID, const ByteArray& Default) {
  if (PropID == KEYPROP_DSA_STRICT) return BooleanToPropertyBuffer(FStrictKeyValidation);
  if (PropID == KEYPROP_HASH_ALGORITHM) {
    // The hash is derived once and stored, so later calls and clones report the same one.
    if (FHashAlgorithm == 0) {
      // Trimmed, because an encoded q may carry a leading 00 byte. A 21-byte q that starts with 00
      // counts as 160 bits and gives SHA-1; untrimmed it would count as 168 and give SHA-224.
      const int32_t QBits = 8 * static_cast<int32_t>(Trimmed(FQ).size());
      FHashAlgorithm = QBits <= 160   ? ALG_HASH_SHA1
                       : QBits <= 224 ? ALG_HASH_SHA224
                       : QBits <= 256 ? ALG_HASH_SHA256
                       : QBits <= 384 ? ALG_HASH_SHA384
                                      : ALG_HASH_SHA512;
    }
    return HashAlgorithmIdToOID(FHashAlgorithm);
  }
  if (PropID == KEYPROP_DSA_P) return FP;
  if (PropID == KEYPROP_DSA_Q) return FQ;
  if (PropID == KEYPROP_DSA_G) return FG;
  if (PropID == KEYPROP_DSA_Y) return FY;
  if (PropID == KEYPROP_DSA_X) return PlainCopy(FX);
  // The DSA engine works out its signature size from this; a 20-byte q gives 160, and an empty q
  // gives 0.
  if (PropID == KEYPROP_DSA_QBITS) return IntegerToPropertyBuffer(8 * static_cast<int32_t>(FQ.size()));
  return Default;
}

void TBuiltInDSACryptoKey::SetKeyProp(std::string_view PropID, const ByteArray& Value) {
  // The bit count is computed from q, so it can only change by setting q. As a parameter of
  // Generate the same name is allowed.
  if (PropID == KEYPROP_DSA_QBITS) throw EBuiltInCryptoProviderError("Cannot modify read-only property");
  if (PropID == KEYPROP_DSA_STRICT) {
    FStrictKeyValidation = PropertyBufferToBoolean(Value, false);
  } else if (PropID == KEYPROP_HASH_ALGORITHM) {
    FHashAlgorithm = HashOIDToAlgorithmId(Value);
  } else if (PropID == KEYPROP_DSA_P) {
    FP = Value;
  } else if (PropID == KEYPROP_DSA_Q) {
    FQ = Value;
  } else if (PropID == KEYPROP_DSA_G) {
    FG = Value;
  } else if (PropID == KEYPROP_DSA_Y) {
    FY = Value;
  } else if (PropID == KEYPROP_DSA_X) {
    FX = platform::SecretCopy(Value);
  }
  // Runs after each accepted call, so the numbers may be set in any order and the flags turn true
  // when the last one needed arrives.
  UpdateFlags();
}

// Either half needs the full set p, q and g. The two flags are independent: a key with x but no y
// is secret without being public.
void TBuiltInDSACryptoKey::UpdateFlags() {
  const bool Domain = !FP.empty() && !FQ.empty() && !FG.empty();
  FPublicKey = Domain && !FY.empty();
  FSecretKey = Domain && !FX.empty();
}

// All five numbers have to match, so a key pair differs from its public-only copy. The hash choice
// and the strict setting play no part.
bool TBuiltInDSACryptoKey::Equals(TCustomCryptoKey& Source, bool, const TRDN*) {
  if (Source.Algorithm() != ALG_PK_DSA) return false;
  return SameProperty(Source, KEYPROP_DSA_P, FP) && SameProperty(Source, KEYPROP_DSA_Q, FQ) &&
         SameProperty(Source, KEYPROP_DSA_G, FG) && SameProperty(Source, KEYPROP_DSA_X, FX) &&
         SameProperty(Source, KEYPROP_DSA_Y, FY);
}

}  // namespace corvane::crypto
