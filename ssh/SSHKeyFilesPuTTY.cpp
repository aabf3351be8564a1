// PuTTY private key files, version 2: the text layout, the AES-256-CBC protection of the
// private blob and the HMAC-SHA1 over the whole key.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/encodings/PKCS5.h"
#include "crypto/primitives/MathModular.h"
#include "crypto/primitives/Random.h"
#include "platform/Base64.h"
#include "platform/ConstantTime.h"
#include "ssh/SSHKeyFileSupport.h"
#include "ssh/SSHKeys.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace pknum = crypto::pknum;
using keyfiles::TSecretValues;
using platform::TSecretBytes;

namespace {

constexpr std::string_view HeaderLine = "PuTTY-User-Key-File-2: ";
constexpr std::string_view EncryptionLine = "Encryption: ";
constexpr std::string_view CommentLine = "Comment: ";
constexpr std::string_view PublicLinesLine = "Public-Lines: ";
constexpr std::string_view PrivateLinesLine = "Private-Lines: ";
constexpr std::string_view MACLine = "Private-MAC: ";
constexpr std::string_view RSAName = "ssh-rsa";
constexpr std::string_view DSSName = "ssh-dss";
constexpr std::string_view AESName = "aes256-cbc";
constexpr std::string_view NoEncryptionName = "none";
constexpr std::string_view MACKeyPrefix = "putty-private-key-file-mac-key";
constexpr std::string_view CRLF = "\r\n";
constexpr size_t AESBlockSize = 16;
constexpr size_t MACHexLength = 40;

std::span<const uint8_t> BytesOfText(std::string_view Text) {
  return {reinterpret_cast<const uint8_t*>(Text.data()), Text.size()};
}

// Walks the text line by line; a line ends at CR or LF, and all line-end bytes after it are
// skipped.
class TLineReader {
public:
  TLineReader(const uint8_t* Text, int32_t Size)
      : FText(reinterpret_cast<const char*>(Text), static_cast<size_t>(std::max(Size, 0))) {}

  bool AtEnd() const noexcept { return FPos >= FText.size(); }
  size_t Remaining() const noexcept { return FText.size() - FPos; }

  std::string_view NextLine() {
    const size_t End = std::min(FText.find_first_of(CRLF, FPos), FText.size());
    const std::string_view Line = FText.substr(FPos, End - FPos);
    FPos = std::min(FText.find_first_not_of(CRLF, End), FText.size());
    return Line;
  }

  // The value of the next line when it begins with Name.
  std::optional<std::string_view> Field(std::string_view Name) {
    if (AtEnd()) return std::nullopt;
    const std::string_view Line = NextLine();
    if (!Line.starts_with(Name)) return std::nullopt;
    return Line.substr(Name.size());
  }

private:
  std::string_view FText;
  size_t FPos = 0;
};

// A line count: decimal, leading blanks allowed.
std::optional<int64_t> ParseCount(std::string_view Value) {
  Value.remove_prefix(std::min(Value.find_first_not_of(' '), Value.size()));
  int64_t Count = 0;
  const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Count);
  if (Error != std::errc() || End != Value.data() + Value.size()) return std::nullopt;
  return Count;
}

// "<Name>N" and N base64 lines, decoded; nothing on any fault. A count above the bytes left
// cannot be honest, so it is refused before any line is read.
template <class TBytes>
std::optional<TBytes> ReadBase64Section(TLineReader& Reader, std::string_view Name) {
  const auto Value = Reader.Field(Name);
  if (!Value) return std::nullopt;
  const auto Count = ParseCount(*Value);
  if (!Count || *Count < 1 || static_cast<uint64_t>(*Count) > Reader.Remaining()) return std::nullopt;
  std::string Joined;
  for (int64_t I = 0; I < *Count && !Reader.AtEnd(); ++I) Joined += Reader.NextLine();
  TBytes Decoded;
  const bool Ok = !Joined.empty() && platform::Base64Decode(BytesOfText(Joined), Decoded);
  std::fill(Joined.begin(), Joined.end(), '\0');
  if (!Ok) return std::nullopt;
  return Decoded;
}

void AppendText(TSecretBytes& Out, std::string_view Text) { Out.insert(Out.end(), Text.begin(), Text.end()); }

// "<Name>N" CR LF and the base64 of Data in lines of 64 characters, each with CR LF.
void AppendBase64Section(TSecretBytes& Out, std::string_view Name, std::span<const uint8_t> Data) {
  std::string Lines = keyfiles::Base64Lines(Data, CRLF);
  AppendText(Out, Name);
  AppendText(Out, std::to_string(std::count(Lines.begin(), Lines.end(), '\n')));
  AppendText(Out, CRLF);
  AppendText(Out, Lines);
  platform::SecureZero(Lines.data(), Lines.size());
}

TSecretBytes SHA1Of(std::span<const uint8_t> Prefix, std::span<const uint8_t> Data) {
  TSecretBytes Input(Prefix.begin(), Prefix.end());
  Input.insert(Input.end(), Data.begin(), Data.end());
  return platform::TakeSecret(crypto::THashFunction::Hash(crypto::ALG_HASH_SHA1, Input));
}

// The AES-256 key: the first 32 bytes of SHA-1(00000000 || P) || SHA-1(00000001 || P).
TSecretBytes DerivePuTTYKey(std::span<const uint8_t> Passphrase) {
  static constexpr uint8_t Counter0[] = {0, 0, 0, 0};
  static constexpr uint8_t Counter1[] = {0, 0, 0, 1};
  TSecretBytes Key = SHA1Of(Counter0, Passphrase);
  const TSecretBytes Second = SHA1Of(Counter1, Passphrase);
  Key.insert(Key.end(), Second.begin(), Second.begin() + 12);
  return Key;
}

// AES-256-CBC with a zero IV over a blob whose length is a multiple of 16.
void CryptPrivateBlob(bool Encrypting, std::span<const uint8_t> Passphrase, TSecretBytes& Blob) {
  const TSecretBytes Key = DerivePuTTYKey(Passphrase);
  const uint8_t IV[AESBlockSize] = {};
  keyfiles::CryptKeyFileData(Encrypting, crypto::ALG_CIPHER_AES256, crypto::TSymmetricCryptoMode::cmCBC, Key, IV,
                             Blob);
}

// HMAC-SHA1 keyed with SHA-1("putty-private-key-file-mac-key" || P) over the SSH strings of
// the algorithm, encryption and comment texts and of both (plain) blobs.
ByteArray ComputePuTTYMAC(std::span<const uint8_t> Passphrase, std::string_view AlgorithmName,
                          std::string_view EncryptionName, std::string_view Comment,
                          std::span<const uint8_t> PublicBlob, std::span<const uint8_t> PrivateBlob) {
  const TSecretBytes MACKey = SHA1Of(BytesOfText(MACKeyPrefix), Passphrase);
  TSecretBytes Data;
  for (const std::span<const uint8_t> Field :
       {BytesOfText(AlgorithmName), BytesOfText(EncryptionName), BytesOfText(Comment), PublicBlob, PrivateBlob}) {
    uint8_t Length[4];
    platform::StoreBE32(Length, static_cast<uint32_t>(Field.size()));
    Data.insert(Data.end(), Length, Length + 4);
    Data.insert(Data.end(), Field.begin(), Field.end());
  }
  crypto::THMACKeyMaterial KeyMaterial;
  KeyMaterial.SetKey(MACKey);
  crypto::THashFunction MAC(crypto::ALG_MAC_HMAC_SHA1, KeyMaterial);
  MAC.Update(Data);
  return MAC.Finish();
}

// Reads the SSH strings of a plain private blob in order; false on a shortfall.
template <size_t Count>
bool ReadSSHStrings(std::span<const uint8_t> Blob, TSecretValues<Count>& Fields) {
  TSSHReader Reader(Blob);
  try {
    for (size_t I = 0; I < Count; ++I) Fields[I] = platform::SecretCopy(Reader.ReadStringView());
  } catch (const ESSHError&) {
    return false;
  }
  return true;
}

std::optional<ByteArray> ReadMACHex(std::string_view Value) {
  if (Value.size() != MACHexLength || !std::all_of(Value.begin(), Value.end(), [](char C) {
        return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
      }))
    return std::nullopt;
  return platform::HexToBytes(Value);
}

// x^-1 mod m in the normalised number form.
TSecretBytes InverseMod(std::span<const uint8_t> X, std::span<const uint8_t> M) {
  const pknum::TSecretLInt BigX(X), BigM(M), Gcd, Inverse, Reduced;
  crypto::LIntExtendedGCD(*BigX, *BigM, *Gcd, *Inverse);
  crypto::LIntMod(*Inverse, *BigM, *Reduced);
  ByteArray Trimmed = pknum::ToTrimmedBytes(*Reduced);
  TSecretBytes Content = platform::TakeSecret(pknum::DERIntegerContent(Trimmed));
  platform::SecureZero(Trimmed);
  return Content;
}

// RSA: the SSH strings d, p, q, iqmp with p > q (the primes swap and iqmp is recomputed when
// the stored order is the other one); DSA: the SSH string x. Empty when the key does not decode.
TSecretBytes BuildPuTTYPrivateBlob(int32_t Algorithm, std::span<const uint8_t> KeyBlob, std::span<const uint8_t> X) {
  if (Algorithm == SSH_KEY_ALG_DSS) return platform::TakeSecret(EncodeSSHString(X));
  using namespace keyfiles;
  TRSAPrivateParts Parts;
  if (!DecodeRSAPrivateParts(KeyBlob, Parts)) return {};
  const pknum::TSecretLInt BigP(Parts[rpP]), BigQ(Parts[rpQ]);
  if (crypto::LIntGreater(*BigQ, *BigP)) {
    std::swap(Parts[rpP], Parts[rpQ]);
    Parts[rpQInv] = InverseMod(Parts[rpQ], Parts[rpP]);
  }
  TSecretBytes Out;
  for (const size_t Index : {rpD, rpP, rpQ, rpQInv}) {
    const TSecretBytes Field = platform::TakeSecret(EncodeSSHString(Parts[Index]));
    Out.insert(Out.end(), Field.begin(), Field.end());
  }
  return Out;
}

}  // namespace

int32_t TSSHKey::ParsePuTTYPrivateKey(const uint8_t* Text, int32_t Size, const std::string& Passphrase) {
  TLineReader Reader(Text, Size);
  const auto AlgorithmName = Reader.Field(HeaderLine);
  if (!AlgorithmName) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  if (*AlgorithmName == RSAName)
    FAlgorithm = SSH_KEY_ALG_RSA;
  else if (*AlgorithmName == DSSName)
    FAlgorithm = SSH_KEY_ALG_DSS;
  else
    return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;

  const auto EncryptionName = Reader.Field(EncryptionLine);
  if (!EncryptionName) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  const bool Encrypted = *EncryptionName == AESName;
  if (!Encrypted && *EncryptionName != NoEncryptionName) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;

  const auto Comment = Reader.Field(CommentLine);
  if (!Comment) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  FComment.assign(Comment->begin(), Comment->end());

  const auto PublicBlob = ReadBase64Section<ByteArray>(Reader, PublicLinesLine);
  if (!PublicBlob) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  const auto PublicSize = static_cast<int32_t>(PublicBlob->size());
  if (!(FAlgorithm == SSH_KEY_ALG_RSA ? ParseRSABlob(PublicBlob->data(), PublicSize)
                                      : ParseDSSBlob(PublicBlob->data(), PublicSize)))
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;

  auto Decoded = ReadBase64Section<TSecretBytes>(Reader, PrivateLinesLine);
  if (!Decoded) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  TSecretBytes& PrivateBlob = *Decoded;
  const TSecretBytes PassBytes = Encrypted ? crypto::PasswordBytes(Passphrase) : TSecretBytes();
  if (Encrypted) {
    if (PrivateBlob.size() % AESBlockSize != 0) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
    if (Passphrase.empty()) return SSH_KEY_ERR_WRONG_PASSPHRASE;
    try {
      CryptPrivateBlob(false, PassBytes, PrivateBlob);
    } catch (const std::exception&) {
      return SSH_KEY_ERR_INTERNAL;
    }
  }

  // Damage here shows as a MAC mismatch, so it is not reported on its own.
  try {
    if (FAlgorithm == SSH_KEY_ALG_RSA) {
      if (TSecretValues<4> F; ReadSSHStrings(PrivateBlob, F)) {  // d, p, q, iqmp
        FRSAPrivateExponent = std::move(F[0]);
        NormalizeNumbers();
        SetKeyBlob(BuildRSAPrivateBlob(FRSAPublicModulus, FRSAPublicExponent, FRSAPrivateExponent, F[1], F[2], F[3],
                                       false));
      }
    } else if (TSecretValues<1> F; ReadSSHStrings(PrivateBlob, F)) {  // x
      FDSSX = std::move(F[0]);
      NormalizeNumbers();
      SetKeyBlob(BuildDSAPrivateBlob(FDSSP, FDSSQ, FDSSG, FDSSY, FDSSX));
    }
  } catch (const std::exception&) {
    SetKeyBlob({});
  }

  const auto MACValue = Reader.Field(MACLine);
  if (!MACValue) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  const auto StoredMAC = ReadMACHex(*MACValue);
  if (!StoredMAC) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  const ByteArray MAC =
      ComputePuTTYMAC(PassBytes, *AlgorithmName, *EncryptionName, *Comment, *PublicBlob, PrivateBlob);
  if (!platform::CTEqual(MAC, *StoredMAC)) return SSH_KEY_ERR_WRONG_PASSPHRASE;
  // An authentic file whose private blob does not hold a key is still no key.
  if (FKeyBlob.empty()) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  FKeyFormat = kfPuTTY;
  FIsPrivate = true;
  return SSH_KEY_OK;
}

int32_t TSSHKey::WritePuTTYPrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase) {
  if (FAlgorithm != SSH_KEY_ALG_RSA && FAlgorithm != SSH_KEY_ALG_DSS) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  const std::string_view AlgorithmName = FAlgorithm == SSH_KEY_ALG_RSA ? RSAName : DSSName;
  const std::string_view EncryptionName = Passphrase.empty() ? NoEncryptionName : AESName;

  TSecretBytes Text, PrivateBlob;
  const TSecretBytes PassBytes = crypto::PasswordBytes(Passphrase);
  try {
    AppendText(Text, HeaderLine);
    AppendText(Text, AlgorithmName);
    AppendText(Text, CRLF);
    AppendText(Text, EncryptionLine);
    AppendText(Text, EncryptionName);
    AppendText(Text, CRLF);
    AppendText(Text, CommentLine);
    AppendText(Text, FComment);
    AppendText(Text, CRLF);
    const ByteArray PublicBlob = BuildSSHKeyBlob();
    AppendBase64Section(Text, PublicLinesLine, PublicBlob);

    PrivateBlob = BuildPuTTYPrivateBlob(FAlgorithm, FKeyBlob, FDSSX);
    if (PrivateBlob.empty()) return SSH_KEY_ERR_INTERNAL;
    if (!Passphrase.empty() && PrivateBlob.size() % AESBlockSize != 0) {
      ByteArray Fill(AESBlockSize - PrivateBlob.size() % AESBlockSize);
      crypto::RandomBytes(Fill.data(), static_cast<int32_t>(Fill.size()));
      crypto::RandomSeedFromClock();
      PrivateBlob.insert(PrivateBlob.end(), Fill.begin(), Fill.end());
    }
    const ByteArray MAC = ComputePuTTYMAC(PassBytes, AlgorithmName, EncryptionName, FComment, PublicBlob, PrivateBlob);
    if (!Passphrase.empty()) CryptPrivateBlob(true, PassBytes, PrivateBlob);
    AppendBase64Section(Text, PrivateLinesLine, PrivateBlob);
    AppendText(Text, MACLine);
    AppendText(Text, platform::BytesToHex(MAC));
    AppendText(Text, CRLF);
  } catch (const std::exception&) {
    return SSH_KEY_ERR_INTERNAL;
  }
  return PutOutput(Text, Buffer, Size);
}

}  // namespace corvane::ssh
