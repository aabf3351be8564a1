// PKCS#5 password-based encryption.
#include "crypto/framework/encodings/PKCS5.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include "crypto/framework/encodings/DERAlgorithmIdentifier.h"
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/RC2.h"
#include "crypto/primitives/Random.h"
#include "platform/Charset.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::TSecretBytes;

namespace {

// Encrypts and decrypts data under a password with the PKCS#5 schemes and reads or writes their
// parameters as DER. An object is built either from an OID with its parameters, which are parsed
// and checked, or from a chosen cipher, for which a random salt and new parameters are made. Both
// ways fill the same fields, and Encrypt and Decrypt derive key and IV from those and the password
// on each call, then run CBC. The scheme table row picks the path: PBES1 takes key and IV from
// PBKDF1, while PBES2 takes the key from PBKDF2 and uses the stored IV.
struct TSchemeRow {
  int32_t Id;
  const char* OID;
  int32_t Scheme;
  int32_t Digest;
  int32_t Cipher;
};

// Row positions matter: the cipher constructor picks rows 2 and 5 by number, and PBES2Row must
// stay the index of the last row. The PBES2 row leaves digest and cipher unknown because they come
// from its parameters.
constexpr std::array<TSchemeRow, 7> SchemeTable{{
    {ALG_PBE_MD2_DES, "1.2.840.113549.1.5.1", ALG_PBES1, ALG_HASH_MD2, ALG_CIPHER_DES},
    {ALG_PBE_MD5_DES, "1.2.840.113549.1.5.3", ALG_PBES1, ALG_HASH_MD5, ALG_CIPHER_DES},
    {ALG_PBE_SHA1_DES, "1.2.840.113549.1.5.10", ALG_PBES1, ALG_HASH_SHA1, ALG_CIPHER_DES},
    {ALG_PBE_MD2_RC2, "1.2.840.113549.1.5.4", ALG_PBES1, ALG_HASH_MD2, ALG_CIPHER_RC2},
    {ALG_PBE_MD5_RC2, "1.2.840.113549.1.5.6", ALG_PBES1, ALG_HASH_MD5, ALG_CIPHER_RC2},
    {ALG_PBE_SHA1_RC2, "1.2.840.113549.1.5.11", ALG_PBES1, ALG_HASH_SHA1, ALG_CIPHER_RC2},
    {ALG_PBES2, "1.2.840.113549.1.5.13", ALG_PBES2, ALG_UNKNOWN, ALG_UNKNOWN},
}};
constexpr int32_t PBES2Row = 6;

struct TCipherRow {
  int32_t Id;
  const char* OID;
  int32_t KeyLength;
  int32_t IVLength;
};

// Lengths are in bytes. The RC2 key length applies to newly made parameters, while parameters that
// are read carry their own effective bits.
constexpr std::array<TCipherRow, 6> PBES2Ciphers{{
    {ALG_CIPHER_DES, "1.3.14.3.2.7", 8, 8},
    {ALG_CIPHER_3DES, "1.2.840.113549.3.7", 24, 8},
    {ALG_CIPHER_RC2, "1.2.840.113549.3.2", 16, 8},
    {ALG_CIPHER_AES128, "2.16.840.1.101.3.4.1.2", 16, 16},
    {ALG_CIPHER_AES192, "2.16.840.1.101.3.4.1.22", 24, 16},
    {ALG_CIPHER_AES256, "2.16.840.1.101.3.4.1.42", 32, 16},
}};

constexpr const char* PBKDF2OID = "1.2.840.113549.1.5.12";
constexpr const char* HMACSHA1OID = "1.2.840.113549.2.7";
constexpr int32_t RC2EffectiveBits = 128;
constexpr int32_t PBKDF1SaltLength = 8;

const TCipherRow* FindCipher(int32_t Id) {
  const auto It = std::find_if(PBES2Ciphers.begin(), PBES2Ciphers.end(), [&](const auto& R) { return R.Id == Id; });
  return It == PBES2Ciphers.end() ? nullptr : &*It;
}

// Returns the table index that is stored in FIndex, or -1 for an OID that is not listed.
int32_t FindRow(std::span<const uint8_t> OID) {
  for (size_t I = 0; I < SchemeTable.size(); ++I)
    if (platform::IsOID(OID, SchemeTable[I].OID)) return static_cast<int32_t>(I);
  return -1;
}

[[noreturn]] void Unsupported(const std::string& What) {
  throw EPKCS5UnsupportedError(platform::FormatText("Unsupported algorithm: %s", What.c_str()));
}
[[noreturn]] void Unsupported(int32_t Id) { Unsupported(std::to_string(Id)); }
[[noreturn]] void UnsupportedOID(std::span<const uint8_t> OID) { Unsupported(platform::OIDToStr(OID)); }
[[noreturn]] void InvalidParameters() { throw EPKCS5InvalidParameterError("Invalid parameters"); }
[[noreturn]] void InvalidSaltOrCount() { throw EPKCS5InvalidParameterError("Invalid salt or iteration count"); }

// An iteration count from a file: positive and bounded.
int32_t ReadIterationCount(const TASN1CustomTag* Tag) {
  // The tag must be a primitive INTEGER, and a missing field is refused as well. The checks come
  // before the cast below.
  if (Tag == nullptr || !Tag->CheckType(0x02, false)) InvalidParameters();
  const ByteArray Content = static_cast<const TASN1SimpleTag*>(Tag)->Content();
  // At most four content bytes fit a 32-bit integer, so the length is tested before the value is
  // read. A negative number then fails the lower bound.
  if (Content.empty() || Content.size() > 4) InvalidParameters();
  // The upper bound limits how much hashing a file can demand, since the count drives the loops in
  // PBKDF1 and PBKDF2.
  const int32_t Value = ASN1ReadInteger(*Tag);
  if (Value < 1 || Value > PKCS5_MAX_ITERATION_COUNT) InvalidParameters();
  return Value;
}

}  // namespace

// Each UTF-16 code unit is cut to its low byte, so U+00E9 becomes E9 and U+20AC becomes AC. The
// PEM code derives its keys from the same bytes, so a change here affects both formats.
TSecretBytes PasswordBytes(const std::string& Password) {
  std::u16string Wide = platform::UTF8ToUTF16(Password);
  TSecretBytes Out(Wide.size());
  std::transform(Wide.begin(), Wide.end(), Out.begin(), [](char16_t C) { return static_cast<uint8_t>(C); });
  // The wide copy holds the password in a plain string, which does not wipe itself, so it is
  // cleared before it is released.
  platform::SecureZero(Wide.data(), Wide.size() * sizeof(char16_t));
  return Out;
}

TPKCS5PBE::TPKCS5PBE(std::span<const uint8_t> OID, std::span<const uint8_t> Params) {
  // The row must be known before any parsing, as it decides which reader runs and supplies digest
  // and cipher for PBES1. The OID and parameters are also kept as given.
  FIndex = FindRow(OID);
  if (FIndex < 0) UnsupportedOID(OID);
  FEncryptionAlgorithm.assign(OID.begin(), OID.end());
  FEncryptionAlgorithmParams.assign(Params.begin(), Params.end());
  if (FIndex == PBES2Row)
    ReadPBES2Params(Params);
  else
    ReadPBES1Params(Params);
}

TPKCS5PBE::TPKCS5PBE(int32_t StreamAlg, int32_t /*HashAlg*/, bool UseNewVersion) {
  const TCipherRow* Cipher = FindCipher(StreamAlg);
  // PBES2 takes any cipher in the table. PBES1 is limited to DES and RC2, always with SHA-1. Any
  // other combination throws.
  if (UseNewVersion && Cipher != nullptr) {
    FIndex = PBES2Row;
    FKeyLength = Cipher->KeyLength;
    FKeyDerivationFunction = ALG_PBKDF2;
    FPseudoRandomFunction = ALG_MAC_HMAC_SHA1;
    FPseudoRandomFunctionSize = 20;
    // PBES2 stores a random IV in its parameters. The PBES1 branch leaves FIV alone, since its IV
    // comes out of the key derivation.
    FIV.resize(static_cast<size_t>(Cipher->IVLength));
    RandomBytes(FIV.data(), Cipher->IVLength);
    FVersion = p5v2;
  } else if (!UseNewVersion && (StreamAlg == ALG_CIPHER_DES || StreamAlg == ALG_CIPHER_RC2)) {
    FIndex = StreamAlg == ALG_CIPHER_DES ? 2 : 5;
    FKeyLength = StreamAlg == ALG_CIPHER_DES ? 8 : 16;
    FKeyDerivationFunction = ALG_PBKDF1;
    FVersion = p5v1;
  } else {
    Unsupported(StreamAlg);
  }
  FAlgorithm = StreamAlg;
  // Cipher is not null here: the first branch tests it, and the second admits just DES and RC2,
  // which are both in the table.
  FSymmetricAlgorithm = platform::StrToOID(Cipher->OID);
  FHashFunction = ALG_HASH_SHA1;
  FEncryptionAlgorithm = platform::StrToOID(SchemeTable[static_cast<size_t>(FIndex)].OID);
  FIterationCount = 2048;
  FSalt.resize(PBKDF1SaltLength);
  RandomBytes(FSalt.data(), PBKDF1SaltLength);
  // Must be last, because it encodes the salt, count, IV and OID set above.
  WriteParams();
}

TPKCS5PBE::~TPKCS5PBE() { platform::SecureZero(FIV); }

void TPKCS5PBE::WriteParams() {
  // Salt and iteration count open the sequence in both versions. For PBES1 these two fields are
  // the whole parameter set, as ReadPBES1Params expects.
  ByteArray Body = DERElement(0x04, FSalt);
  const ByteArray Count = WriteASN1IntegerValue(static_cast<uint32_t>(FIterationCount));
  Body.insert(Body.end(), Count.begin(), Count.end());
  if (FVersion == p5v1) {
    FEncryptionAlgorithmParams = DERElement(0x30, Body);
    return;
  }
  // PBES2 nests one level deeper: the sequence of salt, count and PRF becomes the parameters of
  // PBKDF2, and that identifier stands before the one for the cipher. No key length is written,
  // and ReadKeyDerivation accepts its absence.
  const ByteArray PRF = DERAlgorithmIdentifier(platform::StrToOID(HMACSHA1OID), {});
  Body.insert(Body.end(), PRF.begin(), PRF.end());
  const ByteArray KDF = DERAlgorithmIdentifier(platform::StrToOID(PBKDF2OID), DERElement(0x30, Body));
  ByteArray CipherParams;
  // RC2 needs its effective key bits stored next to the IV, and 128 bits read back as a 16-byte
  // key. The other ciphers store the IV alone as an OCTET STRING.
  if (FAlgorithm == ALG_CIPHER_RC2)
    RC2WriteParameters(FIV, RC2EffectiveBits, CipherParams);
  else
    CipherParams = DERElement(0x04, FIV);
  ByteArray Scheme = KDF;
  const ByteArray Enc = DERAlgorithmIdentifier(FSymmetricAlgorithm, CipherParams);
  Scheme.insert(Scheme.end(), Enc.begin(), Enc.end());
  FEncryptionAlgorithmParams = DERElement(0x30, Scheme);
}

void TPKCS5PBE::ReadPBES1Params(std::span<const uint8_t> Params) {
  const TSchemeRow& Row = SchemeTable[static_cast<size_t>(FIndex)];
  TASN1ConstrainedTag Root;
  const TASN1ConstrainedTag* Seq = ParseDERSequence(Root, Params);
  // Exactly two fields are accepted, and the salt must be 8 bytes, which PBKDF1 demands again
  // later. Digest and cipher come from the table row, not from the parameters.
  if (Seq == nullptr || Seq->Count() != 2 || !DERPrimitive(Seq->GetField(0), 0x04, FSalt) ||
      FSalt.size() != PBKDF1SaltLength)
    InvalidParameters();
  FIterationCount = ReadIterationCount(Seq->GetField(1));
  FHashFunction = Row.Digest;
  FAlgorithm = Row.Cipher;
  FKeyLength = Row.Cipher == ALG_CIPHER_DES ? 8 : 16;
  FVersion = p5v1;
}

void TPKCS5PBE::ReadPBES2Params(std::span<const uint8_t> Params) {
  TASN1ConstrainedTag Root;
  const TASN1ConstrainedTag* Seq = ParseDERSequence(Root, Params);
  ByteArray KDFOID, KDFParams, EncOID, EncParams;
  if (Seq == nullptr || Seq->Count() != 2 || !ReadAlgorithmIdentifier(Seq->GetField(0), KDFOID, KDFParams) ||
      !ReadAlgorithmIdentifier(Seq->GetField(1), EncOID, EncParams))
    InvalidParameters();
  // The key derivation is read first and the cipher second, in the order in which they are stored.
  // Either reader throws on bad input, so the version is set after both have succeeded.
  ReadKeyDerivation(KDFOID, KDFParams);
  ReadEncryptionScheme(EncOID, EncParams);
  FVersion = p5v2;
}

void TPKCS5PBE::ReadKeyDerivation(std::span<const uint8_t> OID, std::span<const uint8_t> Params) {
  if (!platform::IsOID(OID, PBKDF2OID)) UnsupportedOID(OID);
  TASN1ConstrainedTag Root;
  const TASN1ConstrainedTag* Seq = ParseDERSequence(Root, Params);
  if (Seq == nullptr || Seq->Count() < 2 || !DERPrimitive(Seq->GetField(0), 0x04, FSalt)) InvalidParameters();
  FIterationCount = ReadIterationCount(Seq->GetField(1));
  // Next walks over the optional fields in their fixed order. With salt, count, key length and PRF
  // it goes from 2 to 4. Anything left over, or out of order, fails the final comparison with
  // Count.
  int32_t Next = 2;
  // An optional keyLength: the cipher fixes the key length, so its value is not used.
  if (Next < Seq->Count() && Seq->GetField(Next)->CheckType(0x02, false)) ++Next;
  // Without a PRF field HMAC-SHA1 applies, and a named PRF must be HMAC-SHA1 as well. The
  // assignments at the end are therefore right in both cases.
  if (Next < Seq->Count() && Seq->GetField(Next)->CheckType(0x30, true)) {
    ByteArray PRFOID, PRFParams;
    if (!ReadAlgorithmIdentifier(Seq->GetField(Next), PRFOID, PRFParams)) InvalidParameters();
    if (!platform::IsOID(PRFOID, HMACSHA1OID)) UnsupportedOID(PRFOID);
    ++Next;
  }
  if (Next != Seq->Count()) InvalidParameters();
  FPseudoRandomFunction = ALG_MAC_HMAC_SHA1;
  FPseudoRandomFunctionSize = 20;
  FKeyDerivationFunction = ALG_PBKDF2;
}

void TPKCS5PBE::ReadEncryptionScheme(std::span<const uint8_t> OID, std::span<const uint8_t> Params) {
  // The OID is looked up among the general algorithm ids first, and the cipher table then narrows
  // the result to those with a known key length.
  const int32_t Cipher = OIDToAlgorithmId(OID, false);
  if (Cipher == ALG_UNKNOWN) UnsupportedOID(OID);
  if (Cipher == ALG_CIPHER_RC2) {
    int32_t Bits = 0;
    if (!RC2ReadParameters(Params, FIV, Bits)) throw EPKCS5UnsupportedError("Invalid parameters");
    // RC2 keys run from 1 to 128 bytes.
    if (Bits < 8 || Bits > PKCS5_MAX_KEY_LENGTH * 8) throw EPKCS5UnsupportedError("Invalid parameters");
    // Whole bytes count, so 128 effective bits give 16 and 40 give 5. The lower bound of 8 keeps
    // the key from being empty.
    FKeyLength = Bits / 8;
  } else {
    TASN1ConstrainedTag Root;
    // The parameters are one bare OCTET STRING, so it is loaded as the single child of Root and
    // its content becomes the IV.
    if (Params.empty() || !Root.LoadFromBuffer(Params.data(), static_cast<int32_t>(Params.size())) ||
        Root.Count() != 1 || !DERPrimitive(Root.GetField(0), 0x04, FIV))
      throw EPKCS5UnsupportedError("Invalid parameters");
    const TCipherRow* Row = FindCipher(Cipher);
    if (Row == nullptr || Cipher == ALG_CIPHER_RC2) UnsupportedOID(OID);
    FKeyLength = Row->KeyLength;
  }
  FSymmetricAlgorithm.assign(OID.begin(), OID.end());
  FAlgorithm = Cipher;
}

TSecretBytes TPKCS5PBE::PBKDF1(std::span<const uint8_t> Password, int32_t Length) const {
  // The output is cut from one digest and cannot be longer. KeyAndIV asks for 16 bytes: MD2 and
  // MD5 supply just that, and SHA-1 leaves 4 of its 20 unused.
  if (THashFunction::GetDigestSizeBits(FHashFunction) / 8 < Length)
    throw EPKCS5InternalError("Digest too short");
  if (FSalt.size() != PBKDF1SaltLength || FIterationCount < 1) InvalidSaltOrCount();
  TSecretBytes T = platform::SecretCopy(Password);
  T.insert(T.end(), FSalt.begin(), FSalt.end());
  // The first round hashes password and salt together, and each later round hashes the previous
  // digest alone. A count of 1 is thus a single hash.
  for (int32_t I = 0; I < FIterationCount; ++I) {
    T = platform::TakeSecret(THashFunction::Hash(FHashFunction, T));
  }
  T.resize(static_cast<size_t>(Length));
  return T;
}

TSecretBytes TPKCS5PBE::PBKDF2(std::span<const uint8_t> Password, int32_t Length) const {
  if (FIterationCount < 1) InvalidSaltOrCount();
  if (FPseudoRandomFunction != ALG_MAC_HMAC_SHA1) Unsupported(FPseudoRandomFunction);
  THMACKeyMaterial Key;
  Key.SetKey(Password);
  THashFunction PRF(ALG_MAC_HMAC_SHA1, Key);
  const int32_t HLen = FPseudoRandomFunctionSize;
  TSecretBytes Out;
  // Each block adds 20 bytes, and the surplus is cut off at the end. A 24-byte key needs two
  // blocks, 40 bytes, of which 16 are dropped. Numbering must start at 1, as the number is part of
  // the hashed input.
  for (uint32_t Block = 1; static_cast<int32_t>(Out.size()) < Length; ++Block) {
    TSecretBytes U(FSalt.begin(), FSalt.end());
    U.resize(U.size() + 4);
    // The block number follows the salt as four big-endian bytes, so block 1 ends in 00 00 00 01.
    // This applies to the first round, after which U is replaced by the PRF output.
    platform::StoreBE32(U.data() + U.size() - 4, Block);
    TSecretBytes T(static_cast<size_t>(HLen), 0);
    for (int32_t I = 0; I < FIterationCount; ++I) {
      PRF.Reset();
      PRF.Update(U);
      U = platform::TakeSecret(PRF.Finish());
      // T collects the XOR of all rounds, so it has to start as zeros for each block.
      for (int32_t J = 0; J < HLen; ++J) T[static_cast<size_t>(J)] ^= U[static_cast<size_t>(J)];
    }
    Out.insert(Out.end(), T.begin(), T.end());
  }
  Out.resize(static_cast<size_t>(Length));
  return Out;
}

TSecretBytes TPKCS5PBE::DeriveKey(const std::string& Password, int32_t Bits) {
  if (Bits < 1) InvalidParameters();
  const std::span<const uint8_t> Bytes(reinterpret_cast<const uint8_t*>(Password.data()), Password.size());
  // Rounds bits up to whole bytes: 8 gives 1, 9 gives 2 and 128 gives 16. Subtracting first avoids
  // overflow near the largest integer, and values below 1 were refused above.
  const int32_t Length = (Bits - 1) / 8 + 1;
  return FKeyDerivationFunction == ALG_PBKDF2 ? PBKDF2(Bytes, Length) : PBKDF1(Bytes, Length);
}

void TPKCS5PBE::KeyAndIV(const std::string& Password, TSecretBytes& Key, ByteArray& IV) const {
  const TSecretBytes Bytes = PasswordBytes(Password);
  // The table row decides here, since ReadPBES1Params leaves FKeyDerivationFunction unset. For
  // PBES1 the 16 derived bytes split into an 8-byte key and an 8-byte IV, for RC2 as well as DES,
  // so FKeyLength plays no part.
  if (SchemeTable[static_cast<size_t>(FIndex)].Scheme == ALG_PBES1) {
    const TSecretBytes DK = PBKDF1(Bytes, 16);
    Key.assign(DK.begin(), DK.begin() + 8);
    IV.assign(DK.begin() + 8, DK.end());
  } else {
    if (FKeyDerivationFunction != ALG_PBKDF2) Unsupported(FKeyDerivationFunction);
    Key = PBKDF2(Bytes, FKeyLength);
    IV = FIV;
  }
}

namespace {

// Runs the one-shot cipher and copies into the caller's buffer.
void RunCipher(bool Encrypting, int32_t Algorithm, const TSecretBytes& Key, const ByteArray& IV,
               const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  if (!TSymmetricCrypto::IsAlgorithmSupported(Algorithm)) Unsupported(Algorithm);
  ByteArray Out = Encrypting
                      ? TSymmetricCrypto::Encrypt(Algorithm, Key, IV, TSymmetricCryptoMode::cmCBC, InBuffer, InSize)
                      : TSymmetricCrypto::Decrypt(Algorithm, Key, IV, TSymmetricCryptoMode::cmCBC, InBuffer, InSize);
  // The result is complete before its size is tested, so a short buffer stays untouched. Out may
  // hold plaintext in an ordinary array, so it is wiped on this way out as well as at the end.
  if (static_cast<size_t>(OutSize) < Out.size()) {
    platform::SecureZero(Out);
    throw EPKCS5Error("Output buffer too small");
  }
  if (!Out.empty()) std::memcpy(OutBuffer, Out.data(), Out.size());
  OutSize = static_cast<int32_t>(Out.size());
  platform::SecureZero(Out);
}

}  // namespace

void TPKCS5PBE::Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize,
                        const std::string& Password) {
  // A size query, answered before any key is derived. The 32 extra bytes leave room for the
  // ciphertext to outgrow the input, and the exact length is set by the real call.
  if (OutSize == 0 || OutBuffer == nullptr) {
    OutSize = InSize + 32;
    return;
  }
  TSecretBytes Key;
  ByteArray IV;
  KeyAndIV(Password, Key, IV);
  RunCipher(true, FAlgorithm, Key, IV, InBuffer, InSize, OutBuffer, OutSize);
}

void TPKCS5PBE::Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize,
                        const std::string& Password) {
  // The input length serves as the estimate here, with no extra room added. After the real call
  // OutSize holds the actual plaintext length.
  if (OutSize == 0 || OutBuffer == nullptr) {
    OutSize = InSize;
    return;
  }
  TSecretBytes Key;
  ByteArray IV;
  KeyAndIV(Password, Key, IV);
  RunCipher(false, FAlgorithm, Key, IV, InBuffer, InSize, OutBuffer, OutSize);
}

// Expects the id of a scheme, such as ALG_PBE_SHA1_DES or ALG_PBES2. A bare cipher id is not
// matched, even one the cipher constructor accepts.
bool TPKCS5PBE::IsAlgorithmSupported(int32_t Alg) {
  return std::any_of(SchemeTable.begin(), SchemeTable.end(), [&](const auto& R) { return R.Id == Alg; });
}

bool TPKCS5PBE::IsAlgorithmSupported(std::span<const uint8_t> OID) { return FindRow(OID) >= 0; }

// All PBES2 data maps to the one id ALG_PBES2. The cipher inside is known after the parameters are
// parsed by the constructor.
int32_t TPKCS5PBE::GetAlgorithmByOID(std::span<const uint8_t> OID) {
  const int32_t Row = FindRow(OID);
  return Row < 0 ? ALG_UNKNOWN : SchemeTable[static_cast<size_t>(Row)].Id;
}

}  // namespace corvane::crypto
