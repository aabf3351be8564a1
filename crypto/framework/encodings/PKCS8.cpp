// PKCS#8 private-key structures and their password protection.
#include "crypto/framework/encodings/PKCS8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include "crypto/framework/encodings/DERAlgorithmIdentifier.h"
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/encodings/PEM.h"
#include "crypto/framework/encodings/PKCS5.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/RC4.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::TSecretBytes;

namespace {

// FAlgorithm holds this value from the start of a load until the kind of protection is known, so
// SymmetricAlgorithm() reports it after a load that fails before that point.
constexpr int32_t UnknownProtection = 0xFFFF;
constexpr const char* RC4OID = "1.2.840.113549.3.4";
// The cipher's padding check is where a wrong password shows.
constexpr std::string_view PaddingFailure = "Invalid symmetric cipher padding";

// Count bytes of the stream (its whole size when 0), handed to Load.
template <typename TLoad>
int32_t LoadCount(platform::TStream& Stream, int32_t Count, int64_t Whole, TLoad Load) {
  // The wanted length is kept in 64 bits so that a stream too long for the int32_t sizes used here
  // is refused instead of cut. An empty stream with Count 0 gives 0 and a negative Count stays
  // negative; both end as an invalid format.
  const int64_t Want = Count == 0 ? Whole : Count;
  if (Want < 1 || Want > std::numeric_limits<int32_t>::max()) return PKCS8_ERROR_INVALID_FORMAT;
  const ByteArray Data = Stream.ReadBytes(Want);
  // A short read must not reach Load, which is told that Want bytes are there.
  if (static_cast<int64_t>(Data.size()) != Want) return PKCS8_ERROR_INVALID_FORMAT;
  return Load(Data.data(), static_cast<int32_t>(Want));
}

// Size is set to the needed length whether or not the copy took place, so a caller can pass a null
// Buffer, read Size and call again. With 100 bytes of Data and a Size of 60 on entry, nothing is
// copied, Size becomes 100 and the result is false. A negative Size counts as 0; without the max
// it would turn into a huge size_t and pass the check.
bool CopyOut(std::span<const uint8_t> Data, void* Buffer, int32_t& Size) {
  const bool Fits = Buffer != nullptr && static_cast<size_t>(std::max(Size, 0)) >= Data.size();
  if (Fits && !Data.empty()) std::memcpy(Buffer, Data.data(), Data.size());
  Size = static_cast<int32_t>(Data.size());
  return Fits;
}

bool SaveEncoded(std::span<const uint8_t> Data, platform::TStream& Stream) {
  Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  return true;
}

// RC4 XORs the data with a key stream, so this one function serves both Encrypt and Decrypt, and
// the output is as long as the input. The key is the 16-byte MD5 digest of PasswordBytes. There is
// no padding to check: a wrong passphrase gives meaningless bytes and shows when they are parsed.
TSecretBytes RC4Crypt(const std::string& Passphrase, std::span<const uint8_t> In) {
  const TSecretBytes Key = platform::TakeSecret(THashFunction::Hash(ALG_HASH_MD5, PasswordBytes(Passphrase)));
  platform::TWiped<TRC4Context> Context;
  RC4Initialize(Context.Value, Key);
  TSecretBytes Out(In.size());
  RC4Decrypt(Context.Value, In.data(), Out.data(), In.size());
  return Out;
}


}  // namespace

// Codes 0x2301 to 0x2308 index Messages by their distance from the first, so 0x2304 gives entry 3,
// "Invalid password"; the table must keep the order of the constants. Other nonzero codes go into
// the text in decimal: 0x1E0E becomes "PKCS8 error#7694". Zero means success and returns.
void RaisePKCS8Error(int32_t Code) {
  static constexpr const char* Messages[] = {"Invalid ASN.1 sequence", "Invalid format",
                                             "Unsupported algorithm",  "Invalid password",
                                             "Invalid version",        "Invalid internal parameters",
                                             "Unknown error",          "Buffer too small"};
  if (Code == 0) return;
  if (Code >= PKCS8_ERROR_INVALID_ASN_DATA && Code <= PKCS8_ERROR_BUFFER_TOO_SMALL)
    throw EPKCS8Error(Messages[Code - PKCS8_ERROR_INVALID_ASN_DATA], Code);
  throw EPKCS8Error("PKCS8 error#" + std::to_string(Code), Code);
}

// --- PrivateKeyInfo ---

int32_t TPKCS8PrivateKeyInfo::LoadFromBuffer(const void* Buffer, int32_t Size) {
  // The old contents go first, so a failed load does not leave an earlier key behind. A failure at
  // the key field still leaves the newly read algorithm fields set.
  PrivateKeyAlgorithm.clear();
  PrivateKeyAlgorithmParams.clear();
  platform::Wipe(PrivateKey);
  TASN1ConstrainedTag Root;
  if (Buffer == nullptr || Size <= 0 || !Root.LoadFromBuffer(Buffer, Size)) return PKCS8_ERROR_INVALID_ASN_DATA;
  if (Root.Count() != 1 || !Root.GetField(0)->CheckType(0x30, true)) return PKCS8_ERROR_INVALID_FORMAT;
  const auto& Seq = static_cast<const TASN1ConstrainedTag&>(*Root.GetField(0));
  // The fields are version, algorithm, key and optional attributes. Attributes are accepted but
  // not kept, so Encode writes three fields.
  if (Seq.Count() < 3 || Seq.Count() > 4) return PKCS8_ERROR_INVALID_FORMAT;
  ByteArray Version;
  if (!DERPrimitive(Seq.GetField(0), 0x02, Version)) return PKCS8_ERROR_INVALID_FORMAT;
  if (Version != ByteArray{0x00}) return PKCS8_ERROR_INVALID_VERSION;
  if (!ReadAlgorithmIdentifier(Seq.GetField(1), PrivateKeyAlgorithm, PrivateKeyAlgorithmParams))
    return PKCS8_ERROR_INVALID_ALGORITHM_IDENTIFIER;
  const TASN1CustomTag* Key = Seq.GetField(2);
  if (Key == nullptr || !Key->CheckType(0x04, false)) return PKCS8_ERROR_INVALID_FORMAT;
  // Content() leaves out the tag and length of the OCTET STRING, which Encode puts back.
  PrivateKey = platform::TakeSecret(static_cast<const TASN1SimpleTag*>(Key)->Content());
  return 0;
}

// The body starts with 02 01 00, the DER of INTEGER 0, which is the version LoadFromBuffer insists
// on. The buffers that hold the key are TSecretBytes, hence the explicit template argument of
// DERElement.
TSecretBytes TPKCS8PrivateKeyInfo::Encode() const {
  TSecretBytes Body{0x02, 0x01, 0x00};
  const ByteArray Alg = DERAlgorithmIdentifier(PrivateKeyAlgorithm, PrivateKeyAlgorithmParams);
  Body.insert(Body.end(), Alg.begin(), Alg.end());
  const TSecretBytes Key = DERElement<TSecretBytes>(0x04, PrivateKey);
  Body.insert(Body.end(), Key.begin(), Key.end());
  return DERElement<TSecretBytes>(0x30, Body);
}

bool TPKCS8PrivateKeyInfo::SaveToBuffer(void* Buffer, int32_t& Size) const { return CopyOut(Encode(), Buffer, Size); }

// Count 0 asks for the stream's full size, not for the rest after its position, so the stream has
// to stand at its start.
int32_t TPKCS8PrivateKeyInfo::LoadFromStream(platform::TStream& Stream, int32_t Count) {
  return LoadCount(Stream, Count, Stream.Size(), [&](const void* B, int32_t S) { return LoadFromBuffer(B, S); });
}

bool TPKCS8PrivateKeyInfo::SaveToStream(platform::TStream& Stream) const { return SaveEncoded(Encode(), Stream); }

// --- EncryptedPrivateKeyInfo ---

int32_t TPKCS8EncryptedPrivateKeyInfo::LoadFromBuffer(const void* Buffer, int32_t Size) {
  TASN1ConstrainedTag Root;
  if (Buffer == nullptr || Size <= 0 || !Root.LoadFromBuffer(Buffer, Size)) return PKCS8_ERROR_INVALID_ASN_DATA;
  if (Root.Count() != 1 || !Root.GetField(0)->CheckType(0x30, true)) return PKCS8_ERROR_INVALID_FORMAT;
  return LoadFromTag(static_cast<const TASN1ConstrainedTag&>(*Root.GetField(0)));
}

int32_t TPKCS8EncryptedPrivateKeyInfo::LoadFromTag(const TASN1ConstrainedTag& Tag) {
  // A PrivateKeyInfo has at least three fields and fails here, just as this two-field form fails
  // in TPKCS8PrivateKeyInfo. That lets TPKCS8PrivateKey::LoadFromBuffer tell the two apart by
  // trying one after the other.
  if (Tag.Count() != 2 || !Tag.GetField(0)->CheckType(0x30, true) || !Tag.GetField(1)->CheckType(0x04, false))
    return PKCS8_ERROR_INVALID_FORMAT;
  if (!ReadAlgorithmIdentifier(Tag.GetField(0), EncryptionAlgorithm, EncryptionAlgorithmParams))
    return PKCS8_ERROR_INVALID_ALGORITHM_IDENTIFIER;
  // The tag was checked above, so the result is not tested.
  DERPrimitive(Tag.GetField(1), 0x04, EncryptedData);
  return 0;
}

ByteArray TPKCS8EncryptedPrivateKeyInfo::Encode() const {
  TASN1ConstrainedTag Seq;
  SaveToTag(Seq);
  return DEREncoding(Seq);
}

// The two fields are encoded, joined and parsed back as the children of Tag, which is cleared
// first so that it holds nothing else. Encode relies on this to get a tree for DEREncoding.
bool TPKCS8EncryptedPrivateKeyInfo::SaveToTag(TASN1ConstrainedTag& Tag) const {
  ByteArray Body = DERAlgorithmIdentifier(EncryptionAlgorithm, EncryptionAlgorithmParams);
  const ByteArray Data = DERElement(0x04, EncryptedData);
  Body.insert(Body.end(), Data.begin(), Data.end());
  Tag.Clear();
  Tag.SetTagId(0x30);
  return Tag.LoadFromBuffer(Body.data(), static_cast<int32_t>(Body.size()));
}

bool TPKCS8EncryptedPrivateKeyInfo::SaveToBuffer(void* Buffer, int32_t& Size) const {
  return CopyOut(Encode(), Buffer, Size);
}

int32_t TPKCS8EncryptedPrivateKeyInfo::LoadFromStream(platform::TStream& Stream, int32_t Count) {
  return LoadCount(Stream, Count, Stream.Size(), [&](const void* B, int32_t S) { return LoadFromBuffer(B, S); });
}

bool TPKCS8EncryptedPrivateKeyInfo::SaveToStream(platform::TStream& Stream) const {
  return SaveEncoded(Encode(), Stream);
}

// --- PrivateKey container ---

TPKCS8PrivateKey::TPKCS8PrivateKey()
    : FKeyInfo(std::make_unique<TPKCS8PrivateKeyInfo>()),
      FEncryptedKeyInfo(std::make_unique<TPKCS8EncryptedPrivateKeyInfo>()) {}

TPKCS8PrivateKey::~TPKCS8PrivateKey() = default;

// The input may be PEM or DER, and the key in it plain or encrypted; this tries PEM, then the
// plain structure, then the encrypted one. The same Passphrase opens an encrypted PEM envelope and
// the PKCS#8 encryption. A key that turns out to be plain DER loads whatever the passphrase is.
int32_t TPKCS8PrivateKey::LoadFromBuffer(const void* Buffer, int32_t Size, const std::string& Passphrase) {
  FAlgorithm = UnknownProtection;
  if (Buffer == nullptr || Size <= 0) return PKCS8_ERROR_INVALID_ASN_DATA;
  // Decoded PEM is shorter than its text, so the input size is enough room.
  TSecretBytes Work(static_cast<size_t>(Size));
  int32_t WorkSize = Size;
  std::string Header;
  const int32_t PEMCode = PEMDecode(Buffer, Size, Work.data(), Passphrase, WorkSize, Header);
  // This code means that the input is not PEM, so it is taken as DER, copied afresh over whatever
  // Work holds. Other PEM errors end the load.
  if (PEMCode == PEM_ERROR_INVALID_FORMAT) {
    Work.assign(static_cast<const uint8_t*>(Buffer), static_cast<const uint8_t*>(Buffer) + Size);
  } else if (PEMCode != 0) {
    return PEMCode;
  } else {
    Work.resize(static_cast<size_t>(WorkSize));
  }
  // This call also drops the key of an earlier load, so it is gone even if the decryption below
  // fails.
  int32_t Code = FKeyInfo->LoadFromBuffer(Work.data(), static_cast<int32_t>(Work.size()));
  if (Code == 0) {
    FAlgorithm = ALG_CIPHER_IDENTITY;
    return 0;
  }
  Code = FEncryptedKeyInfo->LoadFromBuffer(Work.data(), static_cast<int32_t>(Work.size()));
  // A wrong passphrase passes the armour's padding check one time in 256 and yields bytes that
  // parse as neither form.
  if (Code != 0) return PEMCode == 0 && IsPEMEncrypted(Buffer, Size) ? PEM_ERROR_INVALID_PASSPHRASE : Code;
  TSecretBytes Plain;
  Code = Decrypt(Passphrase, Plain);
  if (Code != 0) return Code;
  Code = FKeyInfo->LoadFromBuffer(Plain.data(), static_cast<int32_t>(Plain.size()));
  // A wrong password yields bytes that do not parse.
  return Code == PKCS8_ERROR_INVALID_ASN_DATA ? PKCS8_ERROR_INVALID_PASSWORD : Code;
}

int32_t TPKCS8PrivateKey::Decrypt(const std::string& Passphrase, TSecretBytes& Plain) {
  const TPKCS8EncryptedPrivateKeyInfo& Info = *FEncryptedKeyInfo;
  if (TPKCS5PBE::IsAlgorithmSupported(Info.EncryptionAlgorithm)) {
    try {
      TPKCS5PBE PBE(Info.EncryptionAlgorithm, Info.EncryptionAlgorithmParams);
      const auto InSize = static_cast<int32_t>(Info.EncryptedData.size());
      // The first call, with no buffer, reports the size to allocate; the second decrypts and sets
      // OutSize to the length written, to which Plain is then cut.
      int32_t OutSize = 0;
      PBE.Decrypt(Info.EncryptedData.data(), InSize, nullptr, OutSize, Passphrase);
      Plain.resize(static_cast<size_t>(std::max(OutSize, 1)));
      // The scheme is recorded before the real decryption, so it is known even when the password
      // proves wrong. A later save with a passphrase uses the same scheme again.
      FAlgorithm = PBE.Algorithm();
      FUseNewFeatures = PBE.Version() == p5v2;
      PBE.Decrypt(Info.EncryptedData.data(), InSize, Plain.data(), OutSize, Passphrase);
      Plain.resize(static_cast<size_t>(OutSize));
      return 0;
    } catch (const EPKCS5UnsupportedError&) {
      // The three specific exceptions descend from EBaseError, so their handlers have to stand
      // before the general one.
      return PKCS8_ERROR_UNSUPPORTED_ALGORITHM;
    } catch (const EPKCS5InvalidParameterError&) {
      return PKCS8_ERROR_INVALID_PARAMETER;
    } catch (const EPKCS5InvalidPasswordError&) {
      return PKCS8_ERROR_INVALID_PASSWORD;
    } catch (const platform::EBaseError& E) {
      // The cipher's padding exception is told from other failures by its text alone. If
      // PaddingFailure and the cipher's message drift apart, a wrong password is reported as an
      // unknown error.
      return E.Message() == PaddingFailure ? PKCS8_ERROR_INVALID_PASSWORD : PKCS8_ERROR_UNKNOWN;
    }
  }
  if (platform::IsOID(Info.EncryptionAlgorithm, RC4OID)) {
    // Success here says nothing about the passphrase; LoadFromBuffer finds out by parsing Plain.
    Plain = RC4Crypt(Passphrase, Info.EncryptedData);
    FAlgorithm = ALG_CIPHER_RC4;
    return 0;
  }
  return PKCS8_ERROR_UNSUPPORTED_ALGORITHM;
}

// Encodes FKeyInfo and fills FEncryptedKeyInfo from it, with the cipher in FAlgorithm, which comes
// from SetSymmetricAlgorithm or the last load.
int32_t TPKCS8PrivateKey::Encrypt(const std::string& Passphrase) {
  TPKCS8EncryptedPrivateKeyInfo& Info = *FEncryptedKeyInfo;
  const TSecretBytes Plain = FKeyInfo->Encode();
  if (FAlgorithm == ALG_CIPHER_RC4) {
    const TSecretBytes Cipher = RC4Crypt(Passphrase, Plain);
    Info.EncryptedData.assign(Cipher.begin(), Cipher.end());
    Info.EncryptionAlgorithm = platform::StrToOID(RC4OID);
    Info.EncryptionAlgorithmParams.clear();
    return 0;
  }
  int32_t Code = 0;
  try {
    // One PBE object has to serve both calls and the parameters read below, because its
    // constructor draws the salt that the ciphertext depends on.
    TPKCS5PBE PBE(FAlgorithm, ALG_HASH_SHA1, FUseNewFeatures);
    const auto InSize = static_cast<int32_t>(Plain.size());
    int32_t OutSize = 0;
    PBE.Encrypt(Plain.data(), InSize, nullptr, OutSize, Passphrase);
    ByteArray Cipher(static_cast<size_t>(OutSize));
    PBE.Encrypt(Plain.data(), InSize, Cipher.data(), OutSize, Passphrase);
    Cipher.resize(static_cast<size_t>(OutSize));
    // The fields are replaced after encryption has succeeded, so an exception from it leaves the
    // earlier ones in place.
    Info.EncryptedData = std::move(Cipher);
    Info.EncryptionAlgorithm = PBE.EncryptionAlgorithmOID();
    Info.EncryptionAlgorithmParams = PBE.EncryptionAlgorithmParams();
  } catch (const platform::EBaseError&) {
    Code = PKCS8_ERROR_UNSUPPORTED_ALGORITHM;
  }
  return Code;
}

// An empty Passphrase means that the key is written unencrypted, whatever FAlgorithm says. A null
// or short Buffer gives PKCS8_ERROR_BUFFER_TOO_SMALL with the needed length in Size, which is how
// callers ask for the size; on the other errors Size is left as it was.
int32_t TPKCS8PrivateKey::SaveToBuffer(void* Buffer, int32_t& Size, const std::string& Passphrase,
                                       bool UsePEMEnvelope) {
  if (FKeyInfo->PrivateKeyAlgorithm.empty()) return PKCS8_ERROR_UNSUPPORTED_ALGORITHM;
  TSecretBytes Der;
  std::string Name;
  if (Passphrase.empty()) {
    Der = FKeyInfo->Encode();
    Name = "PRIVATE KEY";
  } else {
    if (const int32_t Code = Encrypt(Passphrase); Code != 0) return Code;
    const ByteArray Encrypted = FEncryptedKeyInfo->Encode();
    Der.assign(Encrypted.begin(), Encrypted.end());
    Name = "ENCRYPTED PRIVATE KEY";
  }
  TSecretBytes Out;
  if (UsePEMEnvelope) {
    int32_t Need = 0;
    PEMEncode(Der.data(), static_cast<int32_t>(Der.size()), nullptr, Need, Name, false, {});
    Out.resize(static_cast<size_t>(Need));
    PEMEncode(Der.data(), static_cast<int32_t>(Der.size()), Out.data(), Need, Name, false, {});
    Out.resize(static_cast<size_t>(Need));
  } else {
    Out = Der;
  }
  return CopyOut(Out, Buffer, Size) ? 0 : PKCS8_ERROR_BUFFER_TOO_SMALL;
}

int32_t TPKCS8PrivateKey::LoadFromStream(platform::TStream& Stream, const std::string& Passphrase, int32_t Count) {
  // Count 0 takes what is left after the current position, so a key can follow other data in the
  // stream.
  return LoadCount(Stream, Count, Stream.Size() - Stream.Position(),
                   [&](const void* B, int32_t S) { return LoadFromBuffer(B, S, Passphrase); });
}

int32_t TPKCS8PrivateKey::SaveToStream(platform::TStream& Stream, const std::string& Passphrase,
                                       bool UsePEMEnvelope) {
  int32_t Size = 0;
  // The result can be ignored: if this call fails for a reason other than the missing buffer, Size
  // stays 0 and the second call returns the error. With a passphrase each call encrypts anew under
  // a fresh salt, and the bytes of the second are the ones written.
  SaveToBuffer(nullptr, Size, Passphrase, UsePEMEnvelope);
  TSecretBytes Data(static_cast<size_t>(Size));
  const int32_t Code = SaveToBuffer(Data.data(), Size, Passphrase, UsePEMEnvelope);
  if (Code == 0) Stream.WriteBuffer(Data.data(), Size);
  return Code;
}

}  // namespace corvane::crypto
