// SSH1 key files: the decimal public-key line and "SSH PRIVATE KEY FILE FORMAT 1.1" with its
// check bytes and ciphers.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/encodings/PKCS5.h"
#include "crypto/primitives/Random.h"
#include "ssh/SSHKeyFileSupport.h"
#include "ssh/SSHKeys.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace pknum = crypto::pknum;
using crypto::TSymmetricCryptoMode;
using keyfiles::CryptKeyFileData;
using keyfiles::TSecretValues;
using platform::TSecretBytes;

namespace {

// The newline belongs to the identifier, while the zero byte that follows it in a file does not: a
// string_view of a literal leaves the terminator out, so the parser tests that byte and the writer
// appends it separately.
constexpr std::string_view Identifier = "SSH PRIVATE KEY FILE FORMAT 1.1\n";
// Terminator, cipher number, four reserved bytes and the uint32 bit count.
constexpr size_t HeaderFieldsSize = 10;
// These numbers are the byte after the terminator. All five can be read, but WriteSSH1PrivateKey
// produces only CipherNone and Cipher3DES.
constexpr uint8_t CipherNone = 0;
constexpr uint8_t CipherIDEA = 1;
constexpr uint8_t Cipher3DES = 3;
constexpr uint8_t CipherRC4 = 4;
constexpr uint8_t CipherBlowfish = 6;
constexpr size_t PartAlignment = 8;

// Decimal numbers longer than this cannot fit a big integer and are refused unread.
constexpr size_t MaxDecimalDigits = 7000;
// Nine digits are the most that any uint32_t can hold, since 10^10 is above 2^32 - 1.
constexpr uint32_t DecimalChunk = 1000000000;  // 10^9, nine digits per word step
constexpr size_t DecimalChunkDigits = 9;

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }

// Big-endian magnitude (no leading zero byte) of a string of decimal digits.
ByteArray DecimalToBytes(std::string_view Digits) {
  // Takes up to nine digits per round and computes Value * 10^Count + Chunk, with Scaled holding
  // the product in between. "12345678901" gives 123456789 first, then 123456789 * 100 + 1.
  // Characters are not checked here, so the caller must pass digits only; an empty string yields
  // zero.
  const pknum::TSecretLInt Value, Scaled;
  crypto::LIntSetZero(*Value);
  size_t Pos = 0;
  while (Pos < Digits.size()) {
    const size_t Count = std::min(DecimalChunkDigits, Digits.size() - Pos);
    uint32_t Chunk = 0, Scale = 1;
    for (size_t I = 0; I < Count; ++I, ++Pos) {
      Chunk = Chunk * 10 + static_cast<uint32_t>(Digits[Pos] - '0');
      Scale *= 10;
    }
    crypto::LIntMulWord(*Value, Scale, *Scaled);
    crypto::LIntAddWord(*Scaled, Chunk, *Value);
  }
  return pknum::ToTrimmedBytes(*Value);
}

std::string BytesToDecimal(std::span<const uint8_t> Number) {
  // Splits off the lowest nine digits per round by dividing by 10^9, collects digits from the
  // lowest up and reverses them at the end.
  const pknum::TSecretLInt Value(Number), Quotient, Remainder;
  std::string Reversed;
  do {
    crypto::LIntDivModWord(*Value, DecimalChunk, *Quotient, *Remainder);
    crypto::LIntCopy(*Value, *Quotient);
    uint32_t Chunk = Remainder->Length > 0 ? Remainder->Digits[0] : 0;
    const bool Last = crypto::LIntIsZero(*Value);
    // Every chunk but the last must give all nine digits, zeros included, or inner zeros would
    // vanish. 5000000012 leaves chunk 12, pushed as "210000000", then the last chunk 5, pushed as
    // "5". The I == 0 test makes the number zero come out as "0".
    for (size_t I = 0; I < DecimalChunkDigits && (!Last || Chunk != 0 || I == 0); ++I, Chunk /= 10)
      Reversed.push_back(static_cast<char>('0' + Chunk % 10));
  } while (!crypto::LIntIsZero(*Value));
  return {Reversed.rbegin(), Reversed.rend()};
}

// A uint16 bit count and ceil(bits / 8) bytes; a number of no bits is no key number either.
template <class TBytes>
TBytes ReadSSH1Integer(TSSHReader& Reader) {
  // Rounds up to whole bytes: 1023 bits take 128 bytes and 1025 bits take 129.
  const auto Field = Reader.ReadBytes((size_t{Reader.ReadUInt16()} + 7) / 8);
  // Uses the reader's own exception type, so that callers handle an empty number and malformed
  // data in one catch.
  if (Field.empty()) throw ESSHError("Invalid size");
  return TBytes(Field.begin(), Field.end());
}

// The uint16 bit count and the low-order ceil(bits / 8) bytes of Number; nothing when the count
// does not fit the field.
template <class TBytes>
std::optional<TBytes> EncodeSSH1Integer(std::span<const uint8_t> Number) {
  const auto Bits = pknum::BitLength(Number);
  if (Bits > 0xFFFF) return std::nullopt;
  // Drops leading zero bytes, which the bit count does not cover. 00 01 00 01 has 17 bits, so the
  // last three bytes are kept behind the count 00 11. Zero becomes a bare count of 0, which
  // ReadSSH1Integer refuses.
  const std::span<const uint8_t> Magnitude = Number.last((static_cast<size_t>(Bits) + 7) / 8);
  TBytes Out{static_cast<uint8_t>(Bits >> 8), static_cast<uint8_t>(Bits)};
  Out.insert(Out.end(), Magnitude.begin(), Magnitude.end());
  return Out;
}

// SSH1 triple DES: three DES-CBC passes, each from a zero IV, with k1 = key[0..8) and
// k2 = key[8..16): decrypt-encrypt-decrypt k1, k2, k1 to read, the mirror to write.
void CryptSSH13DES(bool Encrypting, std::span<const uint8_t> Key, TSecretBytes& Data) {
  // Key must hold at least 16 bytes, which the MD5 digest from PassphraseKey does. Each pass runs
  // over the whole buffer before the next one starts, so chaining happens inside each DES pass;
  // one CBC run over a combined triple-DES block would give different bytes. As K1 is used first
  // and last, reversing the direction flag is enough to undo the operation.
  const std::span<const uint8_t> K1 = Key.first(8), K2 = Key.subspan(8, 8);
  const uint8_t IV[8] = {};
  CryptKeyFileData(Encrypting, crypto::ALG_CIPHER_DES, TSymmetricCryptoMode::cmCBC, K1, IV, Data);
  CryptKeyFileData(!Encrypting, crypto::ALG_CIPHER_DES, TSymmetricCryptoMode::cmCBC, K2, IV, Data);
  CryptKeyFileData(Encrypting, crypto::ALG_CIPHER_DES, TSymmetricCryptoMode::cmCBC, K1, IV, Data);
}

void DecryptPrivatePart(uint8_t Cipher, std::span<const uint8_t> Key, TSecretBytes& Part) {
  const uint8_t IV[8] = {};
  // RC4 is a stream cipher and takes no IV; the block ciphers start from a zero one. A number
  // without a case leaves Part unchanged, so this list has to stay in step with IsKnownCipher.
  switch (Cipher) {
    case CipherIDEA:
      return CryptKeyFileData(false, crypto::ALG_CIPHER_IDEA, TSymmetricCryptoMode::cmCBC, Key, IV, Part);
    case Cipher3DES:
      return CryptSSH13DES(false, Key, Part);
    case CipherRC4:
      return CryptKeyFileData(false, crypto::ALG_CIPHER_RC4, TSymmetricCryptoMode::cmDefault, Key, {}, Part);
    case CipherBlowfish:
      return CryptKeyFileData(false, crypto::ALG_CIPHER_BLOWFISH, TSymmetricCryptoMode::cmCBC, Key, IV, Part);
    default:
      break;
  }
}

bool IsKnownCipher(uint8_t Cipher) {
  return Cipher == CipherNone || Cipher == CipherIDEA || Cipher == Cipher3DES || Cipher == CipherRC4 ||
         Cipher == CipherBlowfish;
}

TSecretBytes PassphraseKey(const std::string& Passphrase) {
  // MD5 gives 16 bytes, used whole by IDEA, RC4 and Blowfish and as two 8-byte DES keys by
  // CryptSSH13DES.
  return platform::TakeSecret(crypto::THashFunction::Hash(crypto::ALG_HASH_MD5, crypto::PasswordBytes(Passphrase)));
}

// Check bytes, d, qInv, q, p and zero fill to a multiple of 8; nothing when the key does not
// decode.
std::optional<TSecretBytes> BuildSSH1PrivatePart(std::span<const uint8_t> KeyBlob) {
  using namespace keyfiles;
  TRSAPrivateParts Parts;
  if (!DecodeRSAPrivateParts(KeyBlob, Parts)) return std::nullopt;
  const uint32_t Check = crypto::RandomValue(65535);
  const auto C1 = static_cast<uint8_t>(Check >> 8), C2 = static_cast<uint8_t>(Check);
  // The same two bytes are stored twice, so that a reader can compare byte 0 with 2 and byte 1
  // with 3 to tell whether decryption worked.
  TSecretBytes Part{C1, C2, C1, C2};
  // The order is part of the format, as the parser tells the numbers apart by position only. The
  // coefficient is the inverse of q modulo p, so q has to come as the first prime.
  for (const size_t Index : {rpD, rpQInv, rpQ, rpP}) {
    const auto Field = EncodeSSH1Integer<TSecretBytes>(Parts[Index]);
    if (!Field) return std::nullopt;
    Part.insert(Part.end(), Field->begin(), Field->end());
  }
  // Rounds up to the next multiple of 8, for example 333 to 336 bytes, which the DES passes need.
  // It is done for unencrypted output too.
  Part.resize((Part.size() + PartAlignment - 1) / PartAlignment * PartAlignment, 0);
  return Part;
}

void AppendUInt32(TSecretBytes& Out, uint32_t Value) {
  uint8_t Bytes[4];
  platform::StoreBE32(Bytes, Value);
  Out.insert(Out.end(), Bytes, Bytes + 4);
}

}  // namespace

// Reads "bits e n comment" up to the first newline and ignores what follows. Members are assigned
// only after the last check, so a false result leaves the key as it was.
bool TSSHKey::ParseSSH1PublicKey(const uint8_t* Text, int32_t Size) {
  const std::span<const uint8_t> Data(Text, static_cast<size_t>(std::max(Size, 0)));
  size_t Pos = 0;
  const auto Digits = [&] {
    const size_t Start = Pos;
    while (Pos < Data.size() && IsDigit(Data[Pos])) ++Pos;
    return std::string_view(reinterpret_cast<const char*>(Data.data()) + Start, Pos - Start);
  };
  const auto Blanks = [&] {
    const size_t Start = Pos;
    while (Pos < Data.size() && Data[Pos] == ' ') ++Pos;
    return Pos > Start;
  };
  const std::string_view BitsText = Digits();
  // The bit count needs at least three digits: 1024 is accepted, 99 is not.
  if (BitsText.size() < 3 || Pos >= Data.size() || !Blanks()) return false;
  const std::string_view EText = Digits();
  // This also refuses a missing number: the previous Blanks call took every space, so none is left
  // to find after an empty Digits result.
  if (!Blanks()) return false;
  const std::string_view NText = Digits();
  if (!Blanks()) return false;
  const auto LineEnd = std::find(Data.begin() + static_cast<ptrdiff_t>(Pos), Data.end(), uint8_t('\n'));
  if (LineEnd == Data.end()) return false;
  if (EText.size() > MaxDecimalDigits || NText.size() > MaxDecimalDigits) return false;
  // Leading zeros are stripped so that "01024" matches 1024. A text of zeros only becomes empty,
  // which is why the comparison below treats a zero modulus separately.
  const std::string_view DeclaredBits = BitsText.substr(std::min(BitsText.find_first_not_of('0'), BitsText.size()));
  ByteArray E, N;
  try {
    E = DecimalToBytes(EText);
    N = DecimalToBytes(NText);
  } catch (const std::exception&) {
    return false;
  }
  const int32_t NBits = pknum::BitLength(N);
  if (NBits == 0 ? !DeclaredBits.empty() : std::to_string(NBits) != DeclaredBits) return false;
  FRSAPublicExponent = std::move(E);
  FRSAPublicModulus = std::move(N);
  FComment.assign(Data.begin() + static_cast<ptrdiff_t>(Pos), LineEnd);
  FAlgorithm = SSH_KEY_ALG_RSA;
  FIsPrivate = false;
  FKeyFormat = kfSSH1;
  return true;
}

int32_t TSSHKey::WriteSSH1PublicKey(void* Buffer, int32_t& Size) {
  if (FAlgorithm != SSH_KEY_ALG_RSA) {
    Size = 0;
    return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  }
  std::string Line;
  try {
    // The space after the modulus is written even when the comment is empty, because
    // ParseSSH1PublicKey requires a blank there.
    Line = std::to_string(pknum::BitLength(FRSAPublicModulus)) + ' ' + BytesToDecimal(FRSAPublicExponent) + ' ' +
           BytesToDecimal(FRSAPublicModulus) + ' ' + FComment + '\n';
  } catch (const std::exception&) {
    return SSH_KEY_ERR_INTERNAL;
  }
  return PutOutput({reinterpret_cast<const uint8_t*>(Line.data()), Line.size()}, Buffer, Size);
}

int32_t TSSHKey::ParseSSH1PrivateKey(const uint8_t* Text, int32_t Size, const std::string& Passphrase) {
  const std::span<const uint8_t> Data(Text, static_cast<size_t>(std::max(Size, 0)));
  // The size test comes first, as it keeps the comparison and the reads of the terminator and
  // cipher bytes within the data.
  if (Data.size() <= Identifier.size() + 13 || !std::equal(Identifier.begin(), Identifier.end(), Data.begin()) ||
      Data[Identifier.size()] != 0)
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  const uint8_t Cipher = Data[Identifier.size() + 1];
  if (!IsKnownCipher(Cipher)) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;

  TSSHReader Reader(Data);
  ByteArray N, E;
  std::span<const uint8_t> Comment;
  try {
    Reader.Skip(Identifier.size() + HeaderFieldsSize);
    N = ReadSSH1Integer<ByteArray>(Reader);
    E = ReadSSH1Integer<ByteArray>(Reader);
    // Comment only refers to the bytes; they are copied into FComment once the key has been built.
    Comment = Reader.ReadBytes(Reader.ReadUInt32());
  } catch (const ESSHError&) {
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  }
  if (Reader.Remaining() < 4) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;

  TSecretBytes Part = platform::SecretCopy(Reader.Rest());
  if (Cipher == CipherNone) {
    // Without encryption, unequal check bytes mean a damaged file; after decryption the same
    // mismatch is reported as a wrong passphrase.
    if (Part[0] != Part[2] || Part[1] != Part[3]) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  } else {
    try {
      DecryptPrivatePart(Cipher, PassphraseKey(Passphrase), Part);
    } catch (const std::exception&) {
      return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
    }
    if (Part.size() < 4 || Part[0] != Part[2] || Part[1] != Part[3]) return SSH_KEY_ERR_WRONG_PASSPHRASE;
  }

  TSSHReader PartReader(Part);
  PartReader.Skip(4);
  TSecretValues<4> Numbers;  // d, u, first prime, second prime
  try {
    for (size_t I = 0; I < 4; ++I) Numbers[I] = ReadSSH1Integer<TSecretBytes>(PartReader);
  } catch (const ESSHError&) {
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  }
  TSecretBytes& D = Numbers[0];
  TSecretBytes Blob;
  try {
    // The file stores the coefficient before the primes, while the builder takes it after them,
    // hence index 1 comes last. N, E and D are still needed here, so they are moved into the
    // members only afterwards.
    Blob = BuildRSAPrivateBlob(N, E, D, Numbers[2], Numbers[3], Numbers[1], true);
  } catch (const std::exception&) {
    // Numbers no key has (a zero prime, values beyond the big-integer capacity).
    platform::Wipe(Blob);
  }
  // Covers both a caught exception and a builder that returned nothing. No member has been changed
  // up to this point.
  if (Blob.empty()) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  SetKeyBlob(std::move(Blob));
  FRSAPublicExponent = std::move(E);
  FRSAPublicModulus = std::move(N);
  FRSAPrivateExponent = std::move(D);
  FComment.assign(Comment.begin(), Comment.end());
  FAlgorithm = SSH_KEY_ALG_RSA;
  FKeyFormat = kfSSH1;
  return SSH_KEY_OK;
}

int32_t TSSHKey::WriteSSH1PrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase) {
  if (FAlgorithm != SSH_KEY_ALG_RSA) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  std::optional<TSecretBytes> Part = BuildSSH1PrivatePart(FKeyBlob);
  const auto NField = EncodeSSH1Integer<ByteArray>(FRSAPublicModulus);
  const auto EField = EncodeSSH1Integer<ByteArray>(FRSAPublicExponent);
  if (!Part || !NField || !EField) return SSH_KEY_ERR_INTERNAL;
  if (!Passphrase.empty()) {
    try {
      CryptSSH13DES(true, PassphraseKey(Passphrase), *Part);
    } catch (const std::exception&) {
      return SSH_KEY_ERR_INTERNAL;
    }
  }
  // The 18 bytes are terminator 1, cipher 1, reserved 4, bit count 4, two integer counts of 2 each
  // and comment length 4. The integer counts are already inside NField and EField, so 2 is taken
  // off each.
  const size_t Need = Identifier.size() + FComment.size() + (NField->size() - 2) + (EField->size() - 2) +
                      Part->size() + 18;
  if (Need > static_cast<size_t>(INT32_MAX)) return SSH_KEY_ERR_INTERNAL;
  // A null or short buffer is a size query: Size receives the required length, and the file text
  // is not assembled.
  if (Buffer == nullptr || Size < static_cast<int32_t>(Need)) {
    Size = static_cast<int32_t>(Need);
    return SSH_KEY_ERR_BUFFER_TOO_SMALL;
  }
  TSecretBytes Text(Identifier.begin(), Identifier.end());
  Text.push_back(0);
  // Must name the cipher applied to Part above, since the parser picks its decryption from this
  // byte.
  Text.push_back(Passphrase.empty() ? CipherNone : Cipher3DES);
  AppendUInt32(Text, 0);
  AppendUInt32(Text, static_cast<uint32_t>(pknum::BitLength(FRSAPublicModulus)));
  Text.insert(Text.end(), NField->begin(), NField->end());
  Text.insert(Text.end(), EField->begin(), EField->end());
  AppendUInt32(Text, static_cast<uint32_t>(FComment.size()));
  Text.insert(Text.end(), FComment.begin(), FComment.end());
  Text.insert(Text.end(), Part->begin(), Part->end());
  return PutOutput(Text, Buffer, Size);
}

}  // namespace corvane::ssh
