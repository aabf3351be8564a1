// The RFC 4716 public-key armour and the IETF encrypted private-key armour with its blob
// (bit-count integers, optionally under 3DES-CBC keyed from the passphrase with MD5).
#include <algorithm>
#include <string_view>

#include "crypto/framework/builtin/DSA.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/framework/encodings/PKCS5.h"
#include "crypto/primitives/MD5.h"
#include "crypto/primitives/Random.h"
#include "crypto/primitives/SHA.h"
#include "platform/Base64.h"
#include "ssh/SSHKeyFileSupport.h"
#include "ssh/SSHKeys.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace pknum = crypto::pknum;
using keyfiles::CallWithSizes;
using keyfiles::DSSBlobPrefix;
using keyfiles::RSABlobPrefix;
using keyfiles::StartsWith;
using keyfiles::TSecretValues;
using platform::TSecretBytes;

namespace {

constexpr std::string_view PublicBegin = "---- BEGIN SSH2 PUBLIC KEY ----";
constexpr std::string_view PublicEnd = "---- END SSH2 PUBLIC KEY ----";
constexpr std::string_view PrivateBegin = "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----";
constexpr std::string_view PrivateEnd = "---- END SSH2 ENCRYPTED PRIVATE KEY ----";
constexpr std::string_view SubjectHeader = "Subject: ";
constexpr std::string_view CommentHeader = "Comment: ";
constexpr std::string_view CRLF = "\r\n";
constexpr size_t ArmourLineLength = 64;

constexpr uint8_t IETFMagic[] = {0x3F, 0x6F, 0xF9, 0xEB};
// The writer uses this name and the first DSA one. The two alternatives are accepted only when
// reading and lead to the same algorithm.
constexpr std::string_view IETFRSAKeyType = "if-modn{sign{rsa-pkcs1-sha1},encrypt{rsa-pkcs1v2-oaep}}";
constexpr std::string_view IETFRSAKeyTypeAlt = "if-modn{sign{rsa-pkcs1-sha1},encrypt{rsa-pkcs1-none}}";
constexpr std::string_view IETFDSAKeyType = "dl-modp{sign{dsa-nist-sha1},dh{plain}}";
constexpr std::string_view IETFDSAKeyTypeAlt = "dl-modp{sign{dsa-nist-sha1}}";
constexpr std::string_view CipherNone = "none";
constexpr std::string_view Cipher3DES = "3des-cbc";
// The 3DES block size in bytes. The reader demands encrypted data in multiples of it and the
// writer fills up to it.
constexpr size_t IETFCipherBlock = 8;

template <class TBytes>
void Append(TBytes& Out, std::span<const uint8_t> Bytes) {
  Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

TSecretBytes MD5Of(std::span<const uint8_t> Data) {
  return platform::TakeSecret(crypto::DigestBytes(crypto::MD5DigestOfString(Data)));
}

// The 3DES key: MD5(P) followed by the first 8 bytes of MD5(P || MD5(P)).
TSecretBytes DeriveIETFKey(std::span<const uint8_t> Passphrase) {
  TSecretBytes Key = MD5Of(Passphrase);
  TSecretBytes Joined = platform::SecretCopy(Passphrase);
  Append(Joined, Key);
  const TSecretBytes Second = MD5Of(Joined);
  // MD5 gives 16 bytes, and 8 more make the 24 bytes of a three-key 3DES key.
  Key.insert(Key.end(), Second.begin(), Second.begin() + 8);
  return Key;
}

// 3DES-CBC with a zero IV and no padding over whole blocks of Data, in place.
void RunIETFCipher(bool Encrypting, const std::string& Passphrase, TSecretBytes& Data) {
  // Returns before any key is derived. Otherwise the length has to be a multiple of eight, which
  // both callers see to.
  if (Data.empty()) return;
  const TSecretBytes Key = DeriveIETFKey(crypto::PasswordBytes(Passphrase));
  const uint8_t IV[IETFCipherBlock] = {};
  keyfiles::CryptKeyFileData(Encrypting, crypto::ALG_CIPHER_3DES, crypto::TSymmetricCryptoMode::cmCBC, Key, IV, Data);
}

// A uint32 bit count, then the magnitude in ceil(bits / 8) bytes.
TSecretBytes ReadBitCountInteger(TSSHReader& Reader) {
  // The count is widened before 7 is added, so with a 64-bit size_t a count near the top of uint32
  // does not wrap to a small length. For example 17 bits take (17 + 7) / 8 = 3 bytes, and 0 bits
  // take none.
  return platform::SecretCopy(Reader.ReadBytes((size_t{Reader.ReadUInt32()} + 7) / 8));
}

void WriteBitCountInteger(TSecretBytes& Out, std::span<const uint8_t> Value) {
  // Leading zeros, such as a DER sign byte, have to go so that the bit count matches the number of
  // bytes: 00 01 00 01 is written as the count 17 and the bytes 01 00 01. Zero becomes a count of
  // 0 alone.
  const pknum::Bytes Magnitude = pknum::StripLeadingZeros(Value);
  Append(Out, EncodeSSHUInt32(static_cast<uint32_t>(pknum::BitLength(Magnitude))));
  Append(Out, Magnitude);
}

// An empty value counts as zero as well, which covers a prime stored with a bit count of 0.
bool IsZero(std::span<const uint8_t> Value) {
  return std::all_of(Value.begin(), Value.end(), [](uint8_t B) { return B == 0; });
}

// The key numbers of the IETF blob from a DER private key: RSA e, d, n, u, p, q; DSA a zero
// word, then p, g, q, y, x. Empty when the DER does not decode.
TSecretBytes BuildIETFKeyData(int32_t Algorithm, std::span<const uint8_t> Der) {
  const auto DerSize = static_cast<int32_t>(Der.size());
  TSecretBytes Data;
  if (Algorithm == SSH_KEY_ALG_RSA) {
    using namespace keyfiles;
    TRSAPrivateParts V;
    if (!DecodeRSAPrivateParts(Der, V)) return {};
    // The order is that of the blob, not of the DER; the coefficient rpQInv is written in the
    // place of u. The exponents rpDP and rpDQ are decoded but not written.
    for (const size_t Index : {rpE, rpD, rpN, rpQInv, rpP, rpQ}) WriteBitCountInteger(Data, V[Index]);
  } else {
    TSecretValues<5> V;  // p, q, g, y, x
    if (!CallWithSizes(V, [&](void* const* B, int32_t* S) {
          return crypto::DSADecodePrivateKey(Der.data(), DerSize, B[0], S[0], B[1], S[1], B[2], S[2], B[3], S[3],
                                             B[4], S[4]);
        }))
      return {};
    Append(Data, EncodeSSHUInt32(0));
    // The decoder gives p, q, g while the blob wants p, g, q, hence the swapped indices 2 and 1.
    for (const size_t Index : {0, 2, 1, 3, 4}) WriteBitCountInteger(Data, V[Index]);
  }
  return Data;
}

// The IETF header folding: short values on one line, long ones quoted and continued with
// backslashes over lines of at most 70 characters.
std::string FoldIETFHeader(std::string_view Name, std::string_view Value) {
  if (Value.empty()) return {};
  const size_t NameLength = Name.size();
  std::string Text(Name);
  if (Value.size() + NameLength < 70) return Text.append(Value).append(CRLF);
  // Leaves room for the opening quote and the backslash. With a name of 9 characters the first
  // piece has 59, so the line is 9 + 1 + 59 + 1 = 70. A value that gets here has at least 61
  // characters, so the cut stays inside it.
  const size_t FirstPiece = 68 - NameLength;
  Text.append("\"").append(Value.substr(0, FirstPiece)).append("\\").append(CRLF);
  Value.remove_prefix(FirstPiece);
  // The last piece keeps between 1 and 69 characters, so the closing quote still fits within 70. A
  // value of 200 characters after a 9-character name is cut into 59, 69, 69 and 3.
  while (Value.size() > 69) {
    Text.append(Value.substr(0, 69)).append("\\").append(CRLF);
    Value.remove_prefix(69);
  }
  return Text.append(Value).append("\"").append(CRLF);
}

int32_t PutText(const std::string& Text, void* Buffer, int32_t& Size) {
  return TSSHKey::PutOutput({reinterpret_cast<const uint8_t*>(Text.data()), Text.size()}, Buffer, Size);
}

// HeaderOrBody is the state between complete headers, Continuation the one inside a header and
// Body the one after the first line without a colon. There is no way back from Body.
enum class TArmourState : uint8_t { HeaderOrBody, Continuation, Body };

}  // namespace

// Reads the armour line by line, gathers the headers, joins the body and passes the decoded blob
// to the parser for its kind. FIsPrivate, FKeyFormat and the two header fields are set only once
// that parser has succeeded; FHeaders is filled on the way.
bool TSSHKey::ParseRFC4716Key(const uint8_t* Text, int32_t Size, const std::string& Passphrase) {
  // The private opening line, at 42 characters, is the longer one. Using it for both kinds loses
  // no public key, since the public opening and closing lines take 31 + 29 = 60 characters
  // together.
  if (Text == nullptr || Size < static_cast<int32_t>(PrivateBegin.size())) return false;
  const bool IsPrivateArmour = StartsWith(Text, Size, PrivateBegin);
  if (!IsPrivateArmour && !StartsWith(Text, Size, PublicBegin)) return false;
  const std::string_view EndLine = IsPrivateArmour ? PrivateEnd : PublicEnd;
  const std::string_view All(reinterpret_cast<const char*>(Text), static_cast<size_t>(Size));
  size_t Position = IsPrivateArmour ? PrivateBegin.size() : PublicBegin.size();

  TArmourState State = TArmourState::HeaderOrBody;
  std::string Accumulator;
  bool Ended = false;
  while (Position < All.size()) {
    // Skipping whole runs of CR and LF lets all line-end styles work and drops blank lines. It
    // also means that Line is not empty, which Line.back() below depends on.
    Position = All.find_first_not_of("\r\n", Position);
    if (Position == std::string_view::npos) break;
    const size_t LineEnd = std::min(All.find_first_of("\r\n", Position), All.size());
    const std::string_view Line = All.substr(Position, LineEnd - Position);
    Position = LineEnd;
    // Tested before the state, so the closing line is recognised even inside an unfinished header.
    if (StartsWith(Line, EndLine)) {
      Ended = true;
      break;
    }
    if (State == TArmourState::HeaderOrBody) {
      Accumulator.clear();
      // Base64 text has no colon, so the first line without one starts the body. A line with one
      // is a header and is handled by the branches below in this same pass.
      if (Line.find(':') == std::string_view::npos) {
        Accumulator = Line;
        State = TArmourState::Body;
        continue;
      }
      State = TArmourState::Continuation;
    }
    if (State == TArmourState::Body) {
      // Body lines are joined without separators, and a colon no longer has a special meaning
      // here.
      Accumulator.append(Line);
    } else if (Line.back() == '\\') {
      // The trailing backslash marks a header that goes on in the next line. It is dropped, so
      // "Comment: ab\" followed by "cd" gives "Comment: abcd".
      Accumulator.append(Line.substr(0, Line.size() - 1));
    } else {
      Accumulator.append(Line);
      FHeaders.push_back(Accumulator);
      State = TArmourState::HeaderOrBody;
    }
  }
  // An armour without body (only headers before the END line) has nothing to decode.
  if (!Ended || State != TArmourState::Body) return false;

  // The lines no longer hold CR or LF, but a NUL can remain, for instance from a padded buffer,
  // and it is not counted. The rest has to form complete base64 groups of four.
  const auto Significant = std::count_if(Accumulator.begin(), Accumulator.end(),
                                         [](char C) { return C != '\r' && C != '\n' && C != '\0'; });
  TSecretValues<1> Blob;
  if (Significant % 4 != 0 ||
      !platform::Base64Decode({reinterpret_cast<const uint8_t*>(Accumulator.data()), Accumulator.size()}, Blob[0]))
    return false;

  if (IsPrivateArmour) {
    // The private armour may carry either kind of blob. The IETF one is tried first, as its magic
    // number tells it apart at once, and any failure there leads to the PKCS#8 attempt.
    if (!ParseIETFPrivateBlob(Blob[0], Passphrase) && !ParsePKCS8PrivateKey(Blob[0], Passphrase)) return false;
  } else {
    const auto BlobSize = static_cast<int32_t>(Blob[0].size());
    // Both name prefixes are 11 bytes long, so this minimum serves DSS as well.
    if (BlobSize < static_cast<int32_t>(sizeof(RSABlobPrefix))) return false;
    if (StartsWith(Blob[0].data(), BlobSize, RSABlobPrefix)) {
      FAlgorithm = SSH_KEY_ALG_RSA;
      if (!ParseRSABlob(Blob[0].data(), BlobSize)) return false;
    } else if (StartsWith(Blob[0].data(), BlobSize, DSSBlobPrefix)) {
      FAlgorithm = SSH_KEY_ALG_DSS;
      if (!ParseDSSBlob(Blob[0].data(), BlobSize)) return false;
    } else {
      FAlgorithm = SSH_KEY_ALG_NONE;
      return false;
    }
  }

  // ParsePrivateKeyText reads this flag to tell a private armour from a public one.
  FIsPrivate = IsPrivateArmour;
  FKeyFormat = kfIETF;
  // The names have to match exactly, including case and the space after the colon. If a header
  // occurs more than once, the last one wins.
  for (const std::string& Header : FHeaders) {
    if (StartsWith(Header, SubjectHeader)) FSubject = Header.substr(SubjectHeader.size());
    if (StartsWith(Header, CommentHeader)) FComment = Header.substr(CommentHeader.size());
  }
  return true;
}

// Brings the stored header lines into line with FSubject and FComment before writing. Existing
// lines are changed in place, so the order and unrelated headers survive; a missing line is added
// at the end, and only when its value is not empty.
void TSSHKey::SyncRFC4716Headers() {
  bool SawSubject = false;
  bool SawComment = false;
  const auto Sync = [](std::string& Header, std::string_view Name, const std::string& Value, bool& Seen) {
    if (!StartsWith(Header, Name)) return;
    Seen = true;
    if (std::string_view(Header).substr(Name.size()) != Value) Header = std::string(Name) + Value;
  };
  for (std::string& Header : FHeaders) {
    Sync(Header, SubjectHeader, FSubject, SawSubject);
    Sync(Header, CommentHeader, FComment, SawComment);
  }
  if (!SawSubject && !FSubject.empty()) FHeaders.push_back(std::string(SubjectHeader) + FSubject);
  if (!SawComment && !FComment.empty()) FHeaders.push_back(std::string(CommentHeader) + FComment);
}

int32_t TSSHKey::WriteRFC4716PublicKey(void* Buffer, int32_t& Size, TEOLMarker EOLMarker) {
  SyncRFC4716Headers();
  const std::string_view EOL = EOLText(EOLMarker);
  std::string Text(PublicBegin);
  Text.append(EOL);
  for (std::string_view Header : FHeaders) {
    // A header of exactly 64 characters stays on one line. One of 150 is written as 64, 64 and 22
    // characters, the first two followed by a backslash, and ParseRFC4716Key joins them again.
    // Header is a view, so cutting it leaves FHeaders unchanged.
    while (Header.size() > ArmourLineLength) {
      Text.append(Header.substr(0, ArmourLineLength)).append("\\").append(EOL);
      Header.remove_prefix(ArmourLineLength);
    }
    Text.append(Header).append(EOL);
  }
  Text.append(keyfiles::Base64Lines(BuildSSHKeyBlob(), EOL));
  Text.append(PublicEnd).append(EOL);
  return PutText(Text, Buffer, Size);
}

bool TSSHKey::ParseIETFPrivateBlob(std::span<const uint8_t> Blob, const std::string& Passphrase) try {
  TSSHReader Reader(Blob);
  const auto Magic = Reader.ReadBytes(std::size(IETFMagic));
  // The length field counts the whole blob, the magic number and the field itself included, so a
  // blob that is cut short or has extra bytes is refused here.
  if (!std::equal(Magic.begin(), Magic.end(), std::begin(IETFMagic)) || Reader.ReadUInt32() != Blob.size())
    return false;
  const ByteArray KeyType = Reader.ReadString();
  const ByteArray Cipher = Reader.ReadString();
  TSecretValues<2> Secrets;  // key data, key numbers
  Secrets[0] = platform::SecretCopy(Reader.ReadStringView());

  const std::string_view KeyTypeText(reinterpret_cast<const char*>(KeyType.data()), KeyType.size());
  if (KeyTypeText == IETFRSAKeyType || KeyTypeText == IETFRSAKeyTypeAlt)
    FAlgorithm = SSH_KEY_ALG_RSA;
  else if (KeyTypeText == IETFDSAKeyType || KeyTypeText == IETFDSAKeyTypeAlt)
    FAlgorithm = SSH_KEY_ALG_DSS;
  else
    return false;

  const std::string_view CipherText(reinterpret_cast<const char*>(Cipher.data()), Cipher.size());
  if (CipherText == Cipher3DES) {
    // CBC without padding works on whole blocks only, so any other length is turned away before
    // the cipher runs.
    if (Secrets[0].size() % IETFCipherBlock != 0) return false;
    RunIETFCipher(false, Passphrase, Secrets[0]);
  } else if (CipherText != CipherNone) {
    return false;
  }
  // Inside the protected data the key numbers are a string with a length of its own. Reading that
  // string leaves behind the fill bytes that were added to complete the last cipher block.
  Secrets[1] = platform::SecretCopy(TSSHReader(Secrets[0]).ReadStringView());
  TSSHReader Data(Secrets[1]);

  if (FAlgorithm == SSH_KEY_ALG_DSS) {
    if (Data.ReadUInt32() != 0) return false;
    TSecretValues<5> V;  // p, g, q, y, x as stored
    for (size_t I = 0; I < 5; ++I) V[I] = ReadBitCountInteger(Data);
    // The stored order has g before q, unlike the p, q, g order of the DER, so each value is
    // assigned to its field by name.
    FDSSP.assign(V[0].begin(), V[0].end());
    FDSSG.assign(V[1].begin(), V[1].end());
    FDSSQ.assign(V[2].begin(), V[2].end());
    FDSSY.assign(V[3].begin(), V[3].end());
    FDSSX = std::move(V[4]);
    // The stored magnitudes have no sign byte, so the fields are normalised before the DER blob is
    // built from them.
    NormalizeNumbers();
    TSecretBytes KeyBlob = BuildDSAPrivateBlob(FDSSP, FDSSQ, FDSSG, FDSSY, FDSSX);
    if (KeyBlob.empty()) return false;
    SetKeyBlob(std::move(KeyBlob));
    return true;
  }
  TSecretValues<6> V;  // e, d, n, u, p, q
  for (size_t I = 0; I < 6; ++I) V[I] = ReadBitCountInteger(Data);
  // Zero primes would only fail deep inside the arithmetic.
  if (IsZero(V[4]) || IsZero(V[5])) return false;
  FRSAPublicExponent.assign(V[0].begin(), V[0].end());
  FRSAPrivateExponent = std::move(V[1]);
  FRSAPublicModulus.assign(V[2].begin(), V[2].end());
  NormalizeNumbers();
  // The arguments are put into the builder's order, with p and q at V[4] and V[5] and the
  // coefficient u at V[3]. The blob stores neither of the two reduced private exponents, so none
  // can be passed on.
  TSecretBytes KeyBlob =
      BuildRSAPrivateBlob(FRSAPublicModulus, FRSAPublicExponent, FRSAPrivateExponent, V[4], V[5], V[3], true);
  if (KeyBlob.empty()) return false;
  SetKeyBlob(std::move(KeyBlob));
  return true;
} catch (const std::exception&) {
  // Malformed input and failing arithmetic both end as a plain false. The algorithm and some
  // numbers may already have been set by then, and the PKCS#8 attempt that can follow sets its
  // own.
  return false;
}

int32_t TSSHKey::WriteIETFPrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase) {
  std::string_view KeyType;
  if (FAlgorithm == SSH_KEY_ALG_RSA)
    KeyType = IETFRSAKeyType;
  else if (FAlgorithm == SSH_KEY_ALG_DSS)
    KeyType = IETFDSAKeyType;
  else
    return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;

  TSecretValues<2> Secrets;  // key numbers, protected key data
  try {
    Secrets[0] = BuildIETFKeyData(FAlgorithm, FKeyBlob);
  } catch (const std::exception&) {
    // A decoder that throws is treated like one that returns nothing: the partial data is wiped,
    // and the empty check below reports an invalid key.
    platform::Wipe(Secrets[0]);
  }
  if (Secrets[0].empty()) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  // The numbers get their length in front before any fill is added, so that the reader can tell
  // where they end.
  Secrets[1] = platform::TakeSecret(EncodeSSHString(Secrets[0]));

  std::string_view Cipher = CipherNone;
  if (!Passphrase.empty()) {
    Cipher = Cipher3DES;
    // The outer remainder turns a fill of 8 into 0 when the data already ends on a block: 812
    // bytes get 4 more, 816 get none. Unencrypted data is not filled.
    const size_t Fill = (IETFCipherBlock - Secrets[1].size() % IETFCipherBlock) % IETFCipherBlock;
    if (Fill > 0) {
      const size_t Start = Secrets[1].size();
      Secrets[1].resize(Start + Fill);
      crypto::RandomBytes(Secrets[1].data() + Start, static_cast<int32_t>(Fill));
      crypto::RandomSeedFromClock();
    }
    try {
      RunIETFCipher(true, Passphrase, Secrets[1]);
    } catch (const std::exception&) {
      return SSH_KEY_ERR_INTERNAL;
    }
  }

  // Without a passphrase the blob carries the key in the clear.
  TSecretValues<2> Wrapped;  // body after the length field, whole blob
  // The body is built first because the length field in front of it depends on its size.
  TSecretBytes& Body = Wrapped[0];
  Append(Body, EncodeSSHString(KeyType));
  Append(Body, EncodeSSHString(Cipher));
  Append(Body, EncodeSSHString(Secrets[1]));
  TSecretBytes& Blob = Wrapped[1];
  Append(Blob, IETFMagic);
  // The 8 stands for the four bytes of the magic number and the four of this field, which makes it
  // the total that ParseIETFPrivateBlob compares with the blob size.
  Append(Blob, EncodeSSHUInt32(static_cast<uint32_t>(Body.size() + 8)));
  Append(Blob, Body);

  std::string Text(PrivateBegin);
  Text.append(CRLF);
  // Only the subject and the comment are written to a private armour, taken from their fields and
  // not from FHeaders. An empty one yields no line at all.
  Text.append(FoldIETFHeader(SubjectHeader, FSubject));
  Text.append(FoldIETFHeader(CommentHeader, FComment));
  Text.append(keyfiles::Base64Lines(Blob, CRLF));
  Text.append(PrivateEnd).append(CRLF);
  return PutText(Text, Buffer, Size);
}

}  // namespace corvane::ssh
