// PEM armour with the traditional header encryption.
#include "crypto/framework/encodings/PEM.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/encodings/PKCS5.h"
#include "crypto/framework/facades/SymmetricCryptoFactory.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/Random.h"
#include "platform/Base64.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::TSecretBytes;

namespace {

// Turns binary data into a BEGIN/END text block with a base64 body and back, with optional
// passphrase encryption announced in header lines. The shorter encoders hand over to PEMEncodeEx,
// which pads, encrypts and armours the data. PEMDecode splits off the BEGIN line first, then takes
// the plain or the encrypted path by whether the text goes on with "Proc-Type". Both directions
// use the same cipher table and derive the key from passphrase and IV in the same way, so a change
// on one side must be matched on the other. No state is kept between calls.
struct TDEKCipher {
  std::string_view Name;
  int32_t Algorithm;
  TSymmetricCryptoMode Mode;
  int32_t KeySize;
  int32_t BlockSize;
};

// The names are written to and matched against the DEK-Info line as they stand, so changing one
// makes existing blocks unreadable. Sizes are in bytes. 3DES has two rows, which is why encoding
// looks up algorithm and mode together.
constexpr std::array<TDEKCipher, 6> DEKCiphers{{
    {"DES-CBC", ALG_CIPHER_DES, TSymmetricCryptoMode::cmCBC, 8, 8},
    {"DES-EDE3-CBC", ALG_CIPHER_3DES, TSymmetricCryptoMode::cmCBC, 24, 8},
    {"DES-EDE3-CFB", ALG_CIPHER_3DES, TSymmetricCryptoMode::cmCFB8, 24, 8},
    {"AES-128-CBC", ALG_CIPHER_AES128, TSymmetricCryptoMode::cmCBC, 16, 16},
    {"AES-192-CBC", ALG_CIPHER_AES192, TSymmetricCryptoMode::cmCBC, 24, 16},
    {"AES-256-CBC", ALG_CIPHER_AES256, TSymmetricCryptoMode::cmCBC, 32, 16},
}};

// Matching is exact and case-sensitive. The result points into the constant table, so callers
// never free it, and nullptr means the name is unknown.
const TDEKCipher* FindCipher(std::string_view Name) {
  const auto It = std::find_if(DEKCiphers.begin(), DEKCiphers.end(), [&](const auto& C) { return C.Name == Name; });
  return It == DEKCiphers.end() ? nullptr : &*It;
}

const TDEKCipher* FindCipher(int32_t Algorithm, TSymmetricCryptoMode Mode) {
  const auto It = std::find_if(DEKCiphers.begin(), DEKCiphers.end(),
                               [&](const auto& C) { return C.Algorithm == Algorithm && C.Mode == Mode; });
  return It == DEKCiphers.end() ? nullptr : &*It;
}

constexpr std::string_view BeginMarker = "-----BEGIN ";
constexpr std::string_view EndMarker = "-----END ";
constexpr std::string_view CRLF = "\r\n";
// 64 base64 characters carry 48 bytes, so a full line ends on a whole 4-character group.
constexpr size_t LineLength = 64;

// One pass of the cipher without padding.
TSecretBytes RunCipher(bool Encrypting, const TDEKCipher& Cipher, std::span<const uint8_t> Key,
                       std::span<const uint8_t> IV, const uint8_t* Data, size_t Size) {
  // The factory is asked for algorithm and mode together. The exception ends up as a false result
  // in PEMEncodeEx, while the decoding path lets it through to the caller.
  const auto Crypto = TSymmetricCryptoFactory().CreateInstance(Cipher.Algorithm, Cipher.Mode);
  if (!Crypto) throw EPEMError("Unsupported data encryption method", PEM_ERROR_UNKNOWN_CIPHER);
  TSymmetricKeyMaterial KeyMaterial;
  KeyMaterial.SetKey(Key);
  KeyMaterial.SetIV(IV);
  Crypto->SetKeyMaterial(&KeyMaterial);
  // Padding is off because PEMEncodeEx adds the pad bytes itself and DecodeEncrypted checks and
  // strips them. CBC input must therefore arrive as whole blocks.
  Crypto->SetPadding(TSymmetricCipherPadding::cpNone);
  TSecretBytes Out(Size);
  // OutSize goes in as the capacity and comes back as the count written, and the buffer is then
  // cut to that count. Empty input skips the cipher call and gives an empty result.
  int32_t OutSize = static_cast<int32_t>(Size);
  if (Size > 0) {
    Encrypting ? Crypto->Encrypt(Data, OutSize, Out.data(), OutSize) : Crypto->Decrypt(Data, OutSize, Out.data(), OutSize);
    Out.resize(static_cast<size_t>(std::max(OutSize, 0)));
  }
  return Out;
}

std::string HexUpper(const ByteArray& Bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Out;
  for (uint8_t B : Bytes) {
    Out += Digits[B >> 4];
    Out += Digits[B & 15];
  }
  return Out;
}

// Lower-case digits are accepted too, although HexUpper writes upper case. The value -1 marks any
// other character.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Hex text to bytes; nullopt for an odd length or a character that is no hex digit.
std::optional<ByteArray> ReadHex(std::string_view Text) {
  // Empty text passes this test and yields an empty array, not nullopt. DecodeEncrypted catches
  // that case by comparing the IV length with the block size.
  if (Text.size() % 2 != 0) return std::nullopt;
  ByteArray Out;
  for (size_t I = 0; I < Text.size(); I += 2) {
    const int High = HexDigit(Text[I]), Low = HexDigit(Text[I + 1]);
    if (High < 0 || Low < 0) return std::nullopt;
    Out.push_back(static_cast<uint8_t>(High * 16 + Low));
  }
  return Out;
}

// Base64 body, CR, LF and NUL skipped; Strict wants whole 4-character groups. Decodes into
// Out when the capacity holds three bytes per four characters.
int32_t DecodeBody(std::string_view Body, bool Strict, TSecretBytes& Out, int32_t& Capacity) {
  std::string Text;
  for (char C : Body)
    if (C != '\r' && C != '\n' && C != '\0') Text += C;
  if (Strict && Text.size() % 4 != 0) return PEM_ERROR_INVALID_FORMAT;
  // Upper bound for the decoded size, with '=' counted like any other character. Six characters
  // need 3 + 2 * 3 / 4 = 4 bytes, and "TQ==" needs 3 although it decodes to one. A caller must
  // offer this much room even if the final data is shorter.
  const size_t Need = Text.size() / 4 * 3 + (Text.size() % 4) * 3 / 4;
  if (Need > static_cast<size_t>(std::max(Capacity, 0))) {
    Capacity = static_cast<int32_t>(Need);
    return PEM_ERROR_NO_SPACE;
  }
  platform::TBase64Decoder Decoder;
  Out.clear();
  if (!Decoder.Update({reinterpret_cast<const uint8_t*>(Text.data()), Text.size()}, Out) || !Decoder.Final(Out))
    return PEM_ERROR_INVALID_FORMAT;
  return 0;
}

// The earliest line end of S from Pos: its position and length.
std::optional<std::pair<size_t, size_t>> FirstLineEnd(std::string_view S, size_t Pos) {
  std::optional<std::pair<size_t, size_t>> Best;
  // The three endings overlap, so the smallest position wins. In "A\r\r\nB" they are found at 1, 2
  // and 3, and the result is position 1 with length 3, which keeps stray CRs out of the line.
  for (std::string_view End : {std::string_view("\r\r\n"), std::string_view("\r\n"), std::string_view("\n")}) {
    const size_t At = S.find(End, Pos);
    if (At != std::string_view::npos && (!Best || At < Best->first)) Best = {At, End.size()};
  }
  return Best;
}

// The BEGIN line's label and the text after that line; nothing when there is no whole BEGIN line.
// Text before the BEGIN line (such as attribute lines) is not part of the block.
std::optional<std::pair<std::string_view, std::string_view>> SplitBeginLine(const void* InBuffer, int32_t InSize) {
  if (InBuffer == nullptr || InSize <= 0) return std::nullopt;
  const std::string_view All(static_cast<const char*>(InBuffer), static_cast<size_t>(InSize));
  // The search covers the whole buffer, so leading text is tolerated here, unlike in HasPEMHeader.
  const size_t Begin = All.find(BeginMarker);
  if (Begin == std::string_view::npos) return std::nullopt;
  const std::string_view S = All.substr(Begin);
  const auto LineEnd = FirstLineEnd(S, 0);
  // The line must have room for the marker and five closing dashes, otherwise the length computed
  // below would wrap around. For "-----BEGIN X-----" the line end is at 17 and the label length is
  // 17 - 5 - 11 = 1. The returned views point into the caller's buffer and live no longer than it
  // does.
  if (!LineEnd || LineEnd->first < BeginMarker.size() + 5) return std::nullopt;
  return std::pair{S.substr(BeginMarker.size(), LineEnd->first - 5 - BeginMarker.size()),
                   S.substr(LineEnd->first + LineEnd->second)};
}

int32_t CopyOut(std::span<const uint8_t> Data, void* OutBuffer, int32_t& OutSize) {
  // A null buffer works as a size query: the exact length goes to OutSize and the code is
  // PEM_ERROR_NO_SPACE, even for empty data.
  if (OutBuffer == nullptr || static_cast<size_t>(std::max(OutSize, 0)) < Data.size()) {
    OutSize = static_cast<int32_t>(Data.size());
    return PEM_ERROR_NO_SPACE;
  }
  if (!Data.empty()) std::memcpy(OutBuffer, Data.data(), Data.size());
  OutSize = static_cast<int32_t>(Data.size());
  return 0;
}

// The encrypted block after "Proc-Type": S starts at the header lines.
int32_t DecodeEncrypted(std::string_view S, void* OutBuffer, const std::string& Passphrase, int32_t& OutSize) {
  // The header ends at the first blank line, tried in three line-ending styles. The order of the
  // tries matters when styles are mixed, because a later style is looked for just when the earlier
  // ones are absent from the whole text.
  size_t Blank = S.find("\r\r\n\r\r\n");
  if (Blank == std::string_view::npos) Blank = S.find("\n\n");
  if (Blank == std::string_view::npos) Blank = S.find("\r\n\r\n");
  if (Blank == std::string_view::npos) return PEM_ERROR_INVALID_FORMAT;
  std::string_view H = S.substr(0, Blank);
  const size_t DEK = H.find("DEK-Info:");
  if (DEK == std::string_view::npos) return PEM_ERROR_INVALID_FORMAT;
  // Lines before "DEK-Info:" are skipped; only whole lines count.
  const size_t LineStart = DEK == 0 ? 0 : H.rfind('\n', DEK);
  if (LineStart == std::string_view::npos) return PEM_ERROR_INVALID_FORMAT;
  H = H.substr(DEK == 0 ? 0 : LineStart + 1);
  if (!H.starts_with("DEK-Info:")) return PEM_ERROR_INVALID_FORMAT;
  H = H.substr(0, H.find('\n'));
  const size_t Space = H.find(' ');
  const std::string_view Spec = Space == std::string_view::npos ? std::string_view{} : H.substr(Space + 1);
  // Spec has the form "AES-128-CBC,<hex IV>". Without a comma the whole text is taken as the name
  // and the IV is empty, which fails the length check. An unknown cipher is reported before a bad
  // IV.
  const size_t Comma = Spec.find(',');
  const TDEKCipher* Cipher = FindCipher(Spec.substr(0, Comma));
  if (Cipher == nullptr) return PEM_ERROR_UNKNOWN_CIPHER;
  const std::optional<ByteArray> IV =
      ReadHex(Comma == std::string_view::npos ? std::string_view{} : Spec.substr(Comma + 1));
  if (!IV || IV->size() != static_cast<size_t>(Cipher->BlockSize)) return PEM_ERROR_INVALID_FORMAT;

  // Two characters step over "\n\n" fully. With the CR styles a few CR and LF characters remain in
  // front of the body, and DecodeBody drops them.
  const size_t BodyStart = std::min(Blank + 2, S.size());
  const size_t End = S.find(EndMarker, BodyStart);
  if (End == std::string_view::npos) return PEM_ERROR_INVALID_FORMAT;
  TSecretBytes Body;
  // The capacity is tested against the ciphertext, which includes padding. Five bytes under DES
  // become one 8-byte block, 12 base64 characters and a need of 9, so a 5-byte buffer is answered
  // with 9.
  int32_t Capacity = OutSize;
  if (const int32_t Code = DecodeBody(S.substr(BodyStart, End - BodyStart), true, Body, Capacity); Code != 0) {
    if (Code == PEM_ERROR_NO_SPACE) OutSize = Capacity;
    return Code;
  }
  // A CBC body must be non-empty whole blocks, since the padding check below reads the last byte.
  // An empty CBC body is reported as a wrong passphrase, a partial block as a format error.
  const bool CBC = Cipher->Mode == TSymmetricCryptoMode::cmCBC;
  if (Body.empty() || (CBC && Body.size() % static_cast<size_t>(Cipher->BlockSize) != 0))
    return CBC && Body.empty() ? PEM_ERROR_INVALID_PASSPHRASE : PEM_ERROR_INVALID_FORMAT;
  const TSecretBytes Key = PEMDeriveKey(PasswordBytes(Passphrase), *IV, Cipher->KeySize);
  TSecretBytes Plain = RunCipher(false, *Cipher, Key, *IV, Body.data(), Body.size());
  // A wrong passphrase normally shows up here as broken padding. CFB has no padding, so it skips
  // the check and its output is returned as decrypted.
  if (CBC) {
    // Full PKCS#5 padding check: every pad byte must carry the pad length.
    const uint8_t Pad = Plain.back();
    const bool Valid = Pad >= 1 && Pad <= Cipher->BlockSize &&
                       std::all_of(Plain.end() - Pad, Plain.end(), [&](uint8_t B) { return B == Pad; });
    if (!Valid) return PEM_ERROR_INVALID_PASSPHRASE;
    Plain.resize(Plain.size() - Pad);
  }
  return CopyOut(Plain, OutBuffer, OutSize);
}

}  // namespace

// Chains MD5 until the key is long enough: D1 = MD5(password, salt), then D2 = MD5(D1, password,
// salt), and so on. A 24-byte key takes all 16 bytes of D1 and the first 8 of D2. A zero or
// negative length gives an empty key.
TSecretBytes PEMDeriveKey(std::span<const uint8_t> Password, std::span<const uint8_t> Salt, int32_t KeyLength) {
  TSecretBytes Key, D;
  while (Key.size() < static_cast<size_t>(std::max(KeyLength, 0))) {
    THashFunction MD5(ALG_HASH_MD5);
    MD5.Update(D);
    MD5.Update(Password);
    // The salt is the IV, but just its first 8 bytes count. A 16-byte AES IV is thus used in full
    // by the cipher and by half here, and both directions depend on that.
    if (!Salt.empty()) MD5.Update(Salt.first(std::min<size_t>(Salt.size(), 8)));
    D = platform::TakeSecret(MD5.Finish());
    const size_t Take = std::min(D.size(), static_cast<size_t>(KeyLength) - Key.size());
    Key.insert(Key.end(), D.begin(), D.begin() + static_cast<std::ptrdiff_t>(Take));
  }
  return Key;
}

bool PEMEncodeEx(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const std::string& Header,
                 int32_t Algorithm, TSymmetricCryptoMode Mode, const std::string& Passphrase) {
  const auto* In = static_cast<const uint8_t*>(InBuffer);
  // A null input or a negative size is treated as empty data.
  const size_t Size = InBuffer == nullptr ? 0 : static_cast<size_t>(std::max(InSize, 0));
  TSecretBytes BodyBytes;
  std::string HeaderBlock;
  if (Algorithm == ALG_CIPHER_IDENTITY) {
    BodyBytes.assign(In, In + Size);
  } else {
    const TDEKCipher* Cipher = FindCipher(Algorithm, Mode);
    if (Cipher == nullptr) {
      // Zero tells this failure apart from a short buffer, where false comes with the needed size.
      OutSize = 0;
      return false;
    }
    ByteArray IV(static_cast<size_t>(Cipher->BlockSize));
    // Each call draws a new IV, which also salts the key, so the same input gives different text
    // every time. The text length does not change, so a size query stays valid for the following
    // call.
    RandomBytes(IV.data(), Cipher->BlockSize);
    const TSecretBytes Key = PEMDeriveKey(PasswordBytes(Passphrase), IV, Cipher->KeySize);
    TSecretBytes Plain(In, In + Size);
    if (Cipher->Mode == TSymmetricCryptoMode::cmCBC) {
      // The pad is 1 to BlockSize bytes, each holding the pad length. Five bytes with block size 8
      // get three bytes of 3, and 16 bytes with block size 16 get a whole extra block, so the
      // decoder can remove it without doubt.
      const size_t Pad = static_cast<size_t>(Cipher->BlockSize) - Size % static_cast<size_t>(Cipher->BlockSize);
      Plain.insert(Plain.end(), Pad, static_cast<uint8_t>(Pad));
    }
    try {
      BodyBytes = RunCipher(true, *Cipher, Key, IV, Plain.data(), Plain.size());
    } catch (const platform::EBaseError&) {
      OutSize = 0;
      return false;
    }
    // The closing blank line is what DecodeEncrypted looks for to find the end of the header.
    HeaderBlock = "Proc-Type: 4,ENCRYPTED\r\nDEK-Info: " + std::string(Cipher->Name) + "," + HexUpper(IV) + "\r\n\r\n";
  }
  platform::TBase64Encoder Encoder;
  ByteArray Base64 = Encoder.Update(BodyBytes);
  const ByteArray Tail = Encoder.Final();
  Base64.insert(Base64.end(), Tail.begin(), Tail.end());
  std::string Body;
  for (size_t I = 0; I < Base64.size(); I += LineLength) {
    // The break goes in front of later lines, not after each one, because the final CRLF is added
    // when the text is put together.
    if (I > 0) Body += CRLF;
    Body.append(reinterpret_cast<const char*>(Base64.data()) + I, std::min(LineLength, Base64.size() - I));
  }
  std::string Name;
  for (unsigned char C : Header) Name += static_cast<char>(C);
  const std::string Text = std::string(BeginMarker) + Name + "-----\r\n" + HeaderBlock + Body + "\r\n" +
                           std::string(EndMarker) + Name + "-----\r\n";
  // The whole text is built before this test, so the reported size is exact. No terminating NUL is
  // written or counted.
  if (OutBuffer == nullptr || static_cast<size_t>(std::max(OutSize, 0)) < Text.size()) {
    OutSize = static_cast<int32_t>(Text.size());
    return false;
  }
  std::memcpy(OutBuffer, Text.data(), Text.size());
  OutSize = static_cast<int32_t>(Text.size());
  return true;
}

bool PEMEncodeWithAlgorithm(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize,
                            const std::string& Header, int32_t Algorithm, const std::string& Passphrase) {
  return PEMEncodeEx(InBuffer, InSize, OutBuffer, OutSize, Header, Algorithm, TSymmetricCryptoMode::cmCBC,
                     Passphrase);
}

bool PEMEncode(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const std::string& Header,
               bool Encrypt, const std::string& Passphrase) {
  return PEMEncodeWithAlgorithm(InBuffer, InSize, OutBuffer, OutSize, Header,
                                Encrypt ? ALG_CIPHER_3DES : ALG_CIPHER_IDENTITY, Passphrase);
}

int32_t PEMDecode(const void* InBuffer, int32_t InSize, void* OutBuffer, const std::string& Passphrase,
                  int32_t& OutSize, std::string& Header) {
  const auto Split = SplitBeginLine(InBuffer, InSize);
  if (!Split) {
    OutSize = 0;
    return PEM_ERROR_INVALID_FORMAT;
  }
  // The label is set before the body is looked at, so the caller gets it even when decoding then
  // fails.
  Header.assign(Split->first);
  const std::string_view Rest = Split->second;
  if (Rest.starts_with("Proc-Type")) return DecodeEncrypted(Rest, OutBuffer, Passphrase, OutSize);
  const size_t End = Rest.find(EndMarker);
  if (End == std::string_view::npos) return PEM_ERROR_INVALID_FORMAT;
  TSecretBytes Data;
  // A null buffer counts as no capacity, which makes DecodeBody report the needed size for a
  // non-empty body. The non-strict flag lets an unencrypted body end in an incomplete group.
  int32_t Capacity = OutBuffer == nullptr ? 0 : OutSize;
  if (const int32_t Code = DecodeBody(Rest.substr(0, End), false, Data, Capacity); Code != 0) {
    if (Code == PEM_ERROR_NO_SPACE) OutSize = Capacity;
    return Code;
  }
  return CopyOut(Data, OutBuffer, OutSize);
}

// Codes outside the list, including 0 for success, return quietly, so a caller can pass any
// PEMDecode result straight in.
void RaisePEMError(int32_t Code) {
  switch (Code) {
    case PEM_ERROR_INVALID_FORMAT: throw EPEMError("Invalid file format (possibly not a PEM?)", Code);
    case PEM_ERROR_INVALID_PASSPHRASE: throw EPEMError("Incorrect password", Code);
    case PEM_ERROR_NO_SPACE: throw EPEMError("Not enough buffer space", Code);
    case PEM_ERROR_UNKNOWN_CIPHER: throw EPEMError("Unsupported data encryption method", Code);
    default: break;
  }
}

bool IsPEMEncrypted(const void* Buffer, int32_t Size) {
  const auto Split = SplitBeginLine(Buffer, Size);
  return Split && Split->second.starts_with("Proc-Type");
}

// The marker must be at the very start of the buffer. PEMDecode may therefore accept data for
// which this returns false.
bool HasPEMHeader(const void* Buffer, int32_t Size) {
  return Buffer != nullptr && Size >= static_cast<int32_t>(BeginMarker.size()) &&
         std::memcmp(Buffer, BeginMarker.data(), BeginMarker.size()) == 0;
}

namespace {

// Accepts line breaks anywhere, up to two '=' after the data, and NUL characters once an '=' was
// seen. "TQ==" passes, while "TQ=A" and "T===" fail. Group length is not checked, and empty text
// passes.
template <typename TChar>
bool IsBase64Chars(const TChar* Text, int32_t Size) {
  int Equals = 0;
  for (int32_t I = 0; I < Size; ++I) {
    const auto Wide = static_cast<uint32_t>(Text[I]);
    // Must come before the narrowing to char, otherwise a wide character such as U+0141 would be
    // cut to 0x41 and pass as 'A'.
    if (Wide > 0xFF) return false;
    const char C = static_cast<char>(Wide);
    if (C == '\r' || C == '\n') continue;
    if (C == '\0' && Equals > 0) continue;
    const bool Alphabet = C == '+' || C == '/' || (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') ||
                          (C >= 'a' && C <= 'z');
    if (Alphabet && Equals == 0) continue;
    if (C == '=' && ++Equals <= 2) continue;
    return false;
  }
  return true;
}

}  // namespace

bool IsBase64Text(const void* Buffer, int32_t Size) {
  return Buffer == nullptr || IsBase64Chars(static_cast<const uint8_t*>(Buffer), Size);
}

bool IsBase64WideText(const void* Buffer, int32_t Size) {
  return Buffer == nullptr || IsBase64Chars(static_cast<const uint16_t*>(Buffer), Size);
}

}  // namespace corvane::crypto
