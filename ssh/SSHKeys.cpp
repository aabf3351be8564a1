// The SSH key object: numbers, public-key blob, key material, loads and copies.
#include "ssh/SSHKeys.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "crypto/framework/builtin/DSA.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/encodings/X509Certificate.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/MathModular.h"
#include "platform/Charset.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "ssh/SSHKeyFileSupport.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace pknum = crypto::pknum;
using keyfiles::DSSBlobPrefix;
using keyfiles::RSABlobPrefix;
using keyfiles::CallWithSizes;
using keyfiles::StartsWith;
using keyfiles::TSecretValues;

namespace {

// Brings a big-endian number to its shortest form that still reads as non-negative: leading zeros
// go, and one zero byte returns if the top bit is set. So 00 00 7F becomes 7F, 80 becomes 00 80,
// and 00 00 becomes a single 00. An empty number stays empty, which keeps "not set" distinct from
// zero.
template <class TBytes>
void Normalize(TBytes& Number) {
  if (Number.empty()) return;
  const auto First = std::find_if(Number.begin(), Number.end(), [](uint8_t B) { return B != 0; });
  Number.erase(Number.begin(), First);
  if (Number.empty() || Number[0] >= 0x80) Number.insert(Number.begin(), 0);
}

void AppendMPInt(ByteArray& Blob, const ByteArray& Number) {
  const ByteArray Field = EncodeSSHString(Number, true);
  Blob.insert(Blob.end(), Field.begin(), Field.end());
}

// Reads the numbers of an "ssh-rsa"/"ssh-dss" blob after its 11-byte prefix. Their length
// fields are bounded by the blob only, not by the wire size limit.
bool ParseBlobNumbers(std::span<const uint8_t> Prefix, const void* Buffer, int32_t Size,
                      std::initializer_list<ByteArray*> Numbers) {
  // Clearing first means a wrong prefix leaves the outputs empty instead of holding an earlier
  // key's numbers. A blob that breaks off later can leave the first numbers filled, so callers
  // must go by the result.
  for (ByteArray* Number : Numbers) Number->clear();
  if (!StartsWith(static_cast<const uint8_t*>(Buffer), Size, Prefix)) return false;
  TSSHReader Reader(Buffer, Size);
  try {
    Reader.Skip(Prefix.size());
    // The order of the list is the order of the fields in the blob. Bytes after the last number
    // are not examined.
    for (ByteArray* Number : Numbers) {
      const auto Field = Reader.ReadBytes(Reader.ReadUInt32());
      Number->assign(Field.begin(), Field.end());
    }
  } catch (const ESSHError&) {
    return false;
  }
  return true;
}

int32_t SizeOf(std::span<const uint8_t> Value) { return static_cast<int32_t>(Value.size()); }

// The whole file (a private key file is a secret), or nothing when it cannot be opened or read.
std::optional<platform::TSecretBytes> ReadWholeFile(const std::string& FileName) {
  try {
    platform::TFileStream File(FileName, platform::fmOpenRead);
    const int64_t Size = File.Size();
    // Callers pass the length on as int32_t, so a larger file is refused here before the cast
    // could cut it.
    if (Size < 0 || Size > std::numeric_limits<int32_t>::max()) return std::nullopt;
    platform::TSecretBytes Data(static_cast<size_t>(Size));
    // A short read counts as failure, so a partly read key never reaches the parser. An empty file
    // gives an empty buffer, not nullopt.
    if (Size > 0 && File.Read(Data.data(), Size) != Size) return std::nullopt;
    return Data;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Sizes with SizingCall, then writes with WritingCall; the file is made only when that works.
template <class TSizingCall, class TWritingCall>
int32_t SaveToFile(const std::string& FileName, TSizingCall&& SizingCall, TWritingCall&& WritingCall) {
  int32_t Size = 0;
  // The result is ignored because a call without a buffer is expected to report that it is too
  // small; only Size matters.
  SizingCall(nullptr, Size);
  platform::TSecretBytes Data(static_cast<size_t>(std::max(Size, 0)));
  // Size goes in as the capacity and comes back as the length produced. The two may differ, so the
  // file gets Size bytes and not the whole buffer.
  Size = static_cast<int32_t>(Data.size());
  int32_t Result = WritingCall(Data.empty() ? nullptr : Data.data(), Size);
  if (Result == SSH_KEY_OK) {
    try {
      platform::TFileStream File(FileName, platform::fmCreate);
      if (Size > 0 && File.Write(Data.data(), Size) != Size) Result = SSH_KEY_ERR_FILE_WRITE;
    } catch (const std::exception&) {
      Result = SSH_KEY_ERR_FILE_WRITE;
    }
  }
  return Result;
}

}  // namespace

TSSHKey::TSSHKey() = default;

TSSHKey::~TSSHKey() = default;

void TSSHKey::SetKeyMaterial(std::unique_ptr<crypto::TPublicKeyMaterial> Value) { FKeyMaterial = std::move(Value); }

// Treats the numbers of both algorithms alike; those not in use are empty and stay so. Running it
// again changes nothing.
void TSSHKey::NormalizeNumbers() {
  for (ByteArray* Number : {&FRSAPublicExponent, &FRSAPublicModulus, &FDSSP, &FDSSQ, &FDSSG, &FDSSY})
    Normalize(*Number);
  Normalize(FRSAPrivateExponent);
  Normalize(FDSSX);
}

// Builds the SSH wire blob from the numbers and, as a side effect, refreshes FPublicKeyBlob, the
// form that UpdateKeyMaterial loads for a public key. With any other algorithm the result is empty
// and FPublicKeyBlob keeps its value.
ByteArray TSSHKey::BuildSSHKeyBlob() {
  ByteArray Blob;
  if (FAlgorithm == SSH_KEY_ALG_RSA) {
    Blob.assign(std::begin(RSABlobPrefix), std::end(RSABlobPrefix));
    // The wire blob has the exponent before the modulus, while the encoder below takes the modulus
    // first.
    AppendMPInt(Blob, FRSAPublicExponent);
    AppendMPInt(Blob, FRSAPublicModulus);
    if (auto Der = platform::SizedCall([&](void* Out, int32_t& OutSize) {
          return crypto::RSAEncodePublicKey(FRSAPublicModulus.data(), static_cast<int32_t>(FRSAPublicModulus.size()),
                                            FRSAPublicExponent.data(),
                                            static_cast<int32_t>(FRSAPublicExponent.size()), {}, Out, OutSize, true);
        }))
      FPublicKeyBlob = std::move(*Der);
  } else if (FAlgorithm == SSH_KEY_ALG_DSS) {
    Blob.assign(std::begin(DSSBlobPrefix), std::end(DSSBlobPrefix));
    for (const ByteArray* Number : {&FDSSP, &FDSSQ, &FDSSG, &FDSSY}) AppendMPInt(Blob, *Number);
    // For DSS this field holds just y as an ASN.1 INTEGER; p, q and g are not in it and must be
    // handed over separately.
    FPublicKeyBlob = crypto::WriteASN1Primitive(pknum::TagInteger, FDSSY);
  }
  return Blob;
}

void TSSHKey::UpdateSSHKeyBlob() { FSSHKeyBlob = BuildSSHKeyBlob(); }

// Rebuilds the crypto object from the current fields. A public key is read from FPublicKeyBlob, so
// BuildSSHKeyBlob must have run on the current numbers first; a private key is read from FKeyBlob,
// so FIsPrivate must be set before the call.
void TSSHKey::UpdateKeyMaterial() {
  FKeyMaterial.reset();
  // A certificate's key material takes precedence over the key's own numbers.
  if (FCert && FCert->KeyMaterial() != nullptr) {
    FKeyMaterial = crypto::ClonePublicKeyMaterial(*FCert->KeyMaterial());
    return;
  }
  try {
    if (FAlgorithm == SSH_KEY_ALG_RSA) {
      auto Material = std::make_unique<crypto::TRSAKeyMaterial>(FCryptoProviderManager, nullptr);
      Material->SetRawPublicKey(true);
      if (FIsPrivate)
        Material->LoadSecret(FKeyBlob.data(), static_cast<int32_t>(FKeyBlob.size()));
      else
        Material->LoadPublic(FPublicKeyBlob.data(), static_cast<int32_t>(FPublicKeyBlob.size()));
      FKeyMaterial = std::move(Material);
    } else if (FAlgorithm == SSH_KEY_ALG_DSS) {
      auto Material = std::make_unique<crypto::TDSAKeyMaterial>(FCryptoProviderManager, nullptr);
      if (FIsPrivate) {
        Material->LoadSecret(FKeyBlob.data(), static_cast<int32_t>(FKeyBlob.size()));
      } else {
        Material->LoadPublic(FPublicKeyBlob.data(), static_cast<int32_t>(FPublicKeyBlob.size()));
        // FPublicKeyBlob carries only y, so the domain parameters come from the fields.
        Material->SetP(FDSSP);
        Material->SetQ(FDSSQ);
        Material->SetG(FDSSG);
        Material->SetY(FDSSY);
      }
      FKeyMaterial = std::move(Material);
    }
  } catch (const std::exception&) {
    // Failure leaves a null key material and is not reported; the loads and Generate still return
    // SSH_KEY_OK.
    FKeyMaterial.reset();
  }
}

bool TSSHKey::ParseRSABlob(const void* Buffer, int32_t Size) {
  if (!ParseBlobNumbers(RSABlobPrefix, Buffer, Size, {&FRSAPublicExponent, &FRSAPublicModulus})) return false;
  NormalizeNumbers();
  return true;
}

bool TSSHKey::ParseDSSBlob(const void* Buffer, int32_t Size) {
  if (!ParseBlobNumbers(DSSBlobPrefix, Buffer, Size, {&FDSSP, &FDSSQ, &FDSSG, &FDSSY})) return false;
  NormalizeNumbers();
  return true;
}

// Encodes an RSA private key from its numbers, deriving the two CRT exponents that the inputs
// lack. U has to be the inverse of the second prime modulo the first; with CheckOrder the primes
// are exchanged when they do not fit U. An empty result means that encoding failed.
platform::TSecretBytes TSSHKey::BuildRSAPrivateBlob(std::span<const uint8_t> N, std::span<const uint8_t> E,
                                                    std::span<const uint8_t> D, std::span<const uint8_t> P,
                                                    std::span<const uint8_t> Q, std::span<const uint8_t> U,
                                                    bool CheckOrder) {
  const pknum::TSecretLInt BigP(P), BigQ(Q), BigD(D);
  const pknum::TSecretLInt* Prime1 = &BigP;
  const pknum::TSecretLInt* Prime2 = &BigQ;
  std::span<const uint8_t> Bytes1 = P, Bytes2 = Q;
  if (CheckOrder) {
    // Tests whether Q * U mod P is 1. With P=11, Q=3, U=4 the product 12 leaves 1 and the order
    // stands. With P=3, Q=11, U=4 the product 44 leaves 2, so the primes are swapped and 11
    // becomes the first.
    const pknum::TSecretLInt BigU(U), Product, Remainder;
    crypto::LIntMul(*BigQ, *BigU, *Product);
    crypto::LIntMod(*Product, *BigP, *Remainder);
    // The test below looks at Length, so leading zero digits must go first or a remainder of 1
    // could be missed.
    crypto::LIntTrim(*Remainder);
    if (!(Remainder->Length == 1 && Remainder->Digits[0] == 1)) {
      // The numbers and their byte forms must be swapped together: the exponents are derived from
      // the former, and the latter are what gets encoded.
      std::swap(Prime1, Prime2);
      std::swap(Bytes1, Bytes2);
    }
  }
  // Gives D mod (prime - 1). With D=7, the prime 11 gives 7 mod 10 = 7 and the prime 3 gives 7 mod
  // 2 = 1. The decrement works on a copy because the prime itself is still needed.
  const auto CRTExponent = [&](const pknum::TSecretLInt& Prime) {
    const pknum::TSecretLInt PrimeLess1, Exponent;
    crypto::LIntCopy(*PrimeLess1, *Prime);
    crypto::LIntDecrement(*PrimeLess1);
    crypto::LIntMod(*BigD, *PrimeLess1, *Exponent);
    return platform::TakeSecret(pknum::ToDigitBytes(*Exponent));
  };
  // Taken after the possible swap, so that DP belongs to the prime encoded first and DQ to the
  // second.
  const platform::TSecretBytes DP = CRTExponent(*Prime1), DQ = CRTExponent(*Prime2);
  auto Blob = platform::SizedCall<platform::TSecretBytes>([&](void* Out, int32_t& OutSize) {
    return crypto::RSAEncodePrivateKey(N.data(), static_cast<int32_t>(N.size()), E.data(),
                                       static_cast<int32_t>(E.size()), D.data(), static_cast<int32_t>(D.size()),
                                       Bytes1.data(), static_cast<int32_t>(Bytes1.size()), Bytes2.data(),
                                       static_cast<int32_t>(Bytes2.size()), DP.data(),
                                       static_cast<int32_t>(DP.size()), DQ.data(), static_cast<int32_t>(DQ.size()),
                                       U.data(), static_cast<int32_t>(U.size()), Out, OutSize);
  });
  return Blob ? std::move(*Blob) : platform::TSecretBytes{};
}

// All five DSA numbers are given, so nothing is derived or checked here. As with RSA, an empty
// result means failure.
platform::TSecretBytes TSSHKey::BuildDSAPrivateBlob(std::span<const uint8_t> P, std::span<const uint8_t> Q,
                                                    std::span<const uint8_t> G, std::span<const uint8_t> Y,
                                                    std::span<const uint8_t> X) {
  auto Blob = platform::SizedCall<platform::TSecretBytes>([&](void* Out, int32_t& OutSize) {
    return crypto::DSAEncodePrivateKey(P.data(), static_cast<int32_t>(P.size()), Q.data(),
                                       static_cast<int32_t>(Q.size()), G.data(), static_cast<int32_t>(G.size()),
                                       Y.data(), static_cast<int32_t>(Y.size()), X.data(),
                                       static_cast<int32_t>(X.size()), Out, OutSize);
  });
  return Blob ? std::move(*Blob) : platform::TSecretBytes{};
}

// Implements the caller's side of the two-call size protocol. A null or short buffer receives
// nothing and Size becomes the length needed: 7 bytes of text with Size 5 set Size to 7 and return
// SSH_KEY_ERR_BUFFER_TOO_SMALL. A null buffer gives that code even for empty text. On success Size
// is the number of bytes written.
int32_t TSSHKey::PutOutput(std::span<const uint8_t> Text, void* Buffer, int32_t& Size) {
  const auto Need = static_cast<int32_t>(Text.size());
  if (Buffer == nullptr || Size < Need) {
    Size = Need;
    return SSH_KEY_ERR_BUFFER_TOO_SMALL;
  }
  std::copy(Text.begin(), Text.end(), static_cast<uint8_t*>(Buffer));
  Size = Need;
  return SSH_KEY_OK;
}

// emNone, like any value outside the enumeration, gives CRLF, so the result is never empty.
std::string_view TSSHKey::EOLText(TEOLMarker EOLMarker) {
  switch (EOLMarker) {
    case emCR:
      return "\r";
    case emLF:
      return "\n";
    case emCRLF:
    case emNone:
      break;
  }
  return "\r\n";
}

// Runs before parsing, so a failed load does not bring the previous key back and its comment,
// subject and headers cannot end up on the new one.
void TSSHKey::ResetForPublicLoad() {
  SetKeyBlob({});
  FPublicKeyBlob.clear();
  FIsPrivate = false;
  FAlgorithm = SSH_KEY_ALG_NONE;
  FComment.clear();
  FSubject.clear();
  FHeaders.clear();
  // UpdateKeyMaterial prefers a certificate, so one left from an earlier key would override the
  // numbers about to be loaded.
  FCert.reset();
}

void TSSHKey::ResetForPrivateLoad() {
  FHeaders.clear();
  FComment.clear();
  FSubject.clear();
  SetKeyBlob({});
  FKeyFormat = kfOpenSSH;
  // The private numbers are secrets, so they go through Wipe; a plain clear() would only drop the
  // length and leave the bytes in memory.
  platform::Wipe(FDSSX);
  platform::Wipe(FRSAPrivateExponent);
  FCert.reset();
  FKeyMaterial.reset();
}

int32_t TSSHKey::LoadPublicKey(const void* Buffer, int32_t Size) {
  ResetForPublicLoad();
  // A null Buffer is parsed as empty text, whatever Size says.
  if (!ParsePublicKeyText(static_cast<const uint8_t*>(Buffer), Buffer == nullptr ? 0 : Size))
    return SSH_KEY_ERR_INVALID_PUBLIC_KEY;
  // This must come before UpdateKeyMaterial, because building the blob also fills the
  // FPublicKeyBlob that a public key's material is loaded from.
  UpdateSSHKeyBlob();
  UpdateKeyMaterial();
  return SSH_KEY_OK;
}

int32_t TSSHKey::LoadPrivateKey(const void* Buffer, int32_t Size, const std::string& Passphrase) {
  ResetForPrivateLoad();
  const int32_t Result =
      ParsePrivateKeyText(static_cast<const uint8_t*>(Buffer), Buffer == nullptr ? 0 : Size, Passphrase);
  if (Result != SSH_KEY_OK) return Result;
  // Whatever the file's format: primes that are not the modulus's factors make no key, and
  // would cost every later step on them (inverses when saving) time without bound.
  if (FAlgorithm == SSH_KEY_ALG_RSA && !keyfiles::RSAPrimesMatchModulus(FKeyBlob)) {
    // The parser has already stored numbers and a key blob, so they are dropped again. The reset
    // does not touch FIsPrivate, which may still be true from an earlier key, hence the separate
    // assignment.
    ResetForPrivateLoad();
    FIsPrivate = false;
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  }
  // Set before UpdateKeyMaterial, which uses it to choose between the private blob and the public
  // one.
  FIsPrivate = true;
  UpdateKeyMaterial();
  UpdateSSHKeyBlob();
  return SSH_KEY_OK;
}

// Hashes a freshly built wire blob instead of the cached FSSHKeyBlob, so the result follows the
// current numbers. The rebuild also writes FPublicKeyBlob, so a key shared between threads needs
// exclusive access here.
crypto::TMessageDigest128 TSSHKey::FingerprintMD5() { return crypto::MD5DigestOfString(BuildSSHKeyBlob()); }

crypto::TMessageDigest160 TSSHKey::FingerprintSHA1() { return crypto::SHA1DigestOfString(BuildSSHKeyBlob()); }

// The key size is the bit length of the modulus for RSA and of p for DSS; without either algorithm
// it is 0.
int32_t TSSHKey::Bits() const {
  const ByteArray* Number = FAlgorithm == SSH_KEY_ALG_RSA   ? &FRSAPublicModulus
                            : FAlgorithm == SSH_KEY_ALG_DSS ? &FDSSP
                                                            : nullptr;
  return Number == nullptr ? 0 : pknum::BitLength(*Number);
}

// How much is checked depends on the key. A private RSA key is validated through its key blob and
// a DSS key through its numbers, with FIsPrivate passed along. Other private keys are rejected,
// while a public key that is not DSS gets true without any test.
bool TSSHKey::IsKeyValid() const {
  const bool DSA = FAlgorithm == SSH_KEY_ALG_DSS;
  if (FIsPrivate && FAlgorithm == SSH_KEY_ALG_RSA) return crypto::RSAValidatePrivateKey(FKeyBlob.data(), SizeOf(FKeyBlob));
  if (FIsPrivate && !DSA) return false;
  if (!DSA) return true;
  return crypto::DSAValidateKey(FDSSP.data(), SizeOf(FDSSP), FDSSQ.data(), SizeOf(FDSSQ), FDSSG.data(), SizeOf(FDSSG),
                                FDSSY.data(), SizeOf(FDSSY), FDSSX.data(), SizeOf(FDSSX), FIsPrivate, false);
}

int32_t TSSHKey::Generate(int32_t Algorithm, int32_t Bits) {
  FHeaders.clear();
  if (Algorithm != SSH_KEY_ALG_RSA && Algorithm != SSH_KEY_ALG_DSS) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  // A non-positive size would overflow the generators' size arithmetic.
  if (Bits <= 0) return SSH_KEY_ERR_INTERNAL;
  try {
    if (Algorithm == SSH_KEY_ALG_RSA) {
      // The generator writes into temporaries that are wiped on scope exit. The key's fields are
      // assigned only after it succeeds, so a failed generation leaves the earlier numbers in
      // place, though the headers are already cleared.
      TSecretValues<4> V;  // n, e, d, key blob
      if (!CallWithSizes(V, [&](void* const* B, int32_t* S) {
            return crypto::RSAGenerate(Bits, B[0], S[0], B[1], S[1], B[2], S[2], B[3], S[3]);
          }))
        return SSH_KEY_ERR_INTERNAL;
      // Secrets are moved out of the temporaries, while public numbers are copied into their
      // fields.
      SetKeyBlob(std::move(V[3]));
      FRSAPublicModulus.assign(V[0].begin(), V[0].end());
      FRSAPublicExponent.assign(V[1].begin(), V[1].end());
      FRSAPrivateExponent = std::move(V[2]);
    } else {
      TSecretValues<6> V;  // p, q, g, y, x, key blob
      if (!CallWithSizes(V, [&](void* const* B, int32_t* S) {
            return crypto::DSAGenerate(Bits, B[0], S[0], B[1], S[1], B[2], S[2], B[3], S[3], B[4], S[4], B[5], S[5]);
          }))
        return SSH_KEY_ERR_INTERNAL;
      SetKeyBlob(std::move(V[5]));
      FDSSP.assign(V[0].begin(), V[0].end());
      FDSSQ.assign(V[1].begin(), V[1].end());
      FDSSG.assign(V[2].begin(), V[2].end());
      FDSSY.assign(V[3].begin(), V[3].end());
      FDSSX = std::move(V[4]);
    }
  } catch (const std::exception&) {
    return SSH_KEY_ERR_INTERNAL;
  }
  FAlgorithm = Algorithm;
  // The steps from here depend on their order: the blob is built from normalized numbers, and the
  // key material needs FIsPrivate set to load the new private blob.
  NormalizeNumbers();
  UpdateSSHKeyBlob();
  FIsPrivate = true;
  UpdateKeyMaterial();
  return SSH_KEY_OK;
}

// Keeps its own clone, so the caller's certificate may change or go away. Whether the key counts
// as private follows from the certificate; the number fields are left alone.
void TSSHKey::Import(const crypto::TX509Certificate& Certificate) {
  FCert = Certificate.Clone();
  FKeyFormat = kfX509;
  FIsPrivate = FCert->PrivateKeyExists();
}

int32_t TSSHKey::LoadPublicKeyFromBlob(const std::string& AlgName, const void* Buffer, int32_t Size) {
  FAlgorithm = SSH_KEY_ALG_NONE;
  const auto* Blob = static_cast<const uint8_t*>(Buffer);
  int32_t Selected = SSH_KEY_ALG_NONE;
  // A given name decides alone, and only an empty name lets the blob's prefix choose. The prefix
  // is still tested while parsing, so "ssh-rsa" with a DSS blob selects RSA and then returns
  // SSH_KEY_ERR_INVALID_PUBLIC_KEY.
  if (AlgName == "ssh-rsa" || (AlgName.empty() && StartsWith(Blob, Size, RSABlobPrefix)))
    Selected = SSH_KEY_ALG_RSA;
  else if (AlgName == "ssh-dss" || (AlgName.empty() && StartsWith(Blob, Size, DSSBlobPrefix)))
    Selected = SSH_KEY_ALG_DSS;
  if (Selected == SSH_KEY_ALG_NONE) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  FAlgorithm = Selected;
  if (!(Selected == SSH_KEY_ALG_RSA ? ParseRSABlob(Buffer, Size) : ParseDSSBlob(Buffer, Size)))
    return SSH_KEY_ERR_INVALID_PUBLIC_KEY;
  // Caches the bytes as received, so SavePublicKeyToBlob returns them unchanged even where
  // normalizing altered a number.
  FSSHKeyBlob.assign(Blob, Blob + Size);
  return SSH_KEY_OK;
}

int32_t TSSHKey::SavePublicKeyToBlob(std::string& AlgName, void* Buffer, int32_t& Size) {
  // The blob is built on first use if no load has cached one.
  if (FSSHKeyBlob.empty()) UpdateSSHKeyBlob();
  const int32_t Result = PutOutput(FSSHKeyBlob, Buffer, Size);
  if (Result != SSH_KEY_OK) return Result;
  // AlgName is set only on success, so a call that just asks for the size leaves it as it was.
  AlgName = FAlgorithm == SSH_KEY_ALG_RSA ? "ssh-rsa" : FAlgorithm == SSH_KEY_ALG_DSS ? "ssh-dss" : "";
  return SSH_KEY_OK;
}

int32_t TSSHKey::LoadPublicKey(const std::string& PublicKeyFile) {
  const auto Text = ReadWholeFile(PublicKeyFile);
  // An unreadable file returns before any reset, so the key held so far stays intact. An empty
  // file is not a read error and goes on to the parser.
  if (!Text) return SSH_KEY_ERR_FILE_READ;
  return LoadPublicKey(Text->data(), SizeOf(*Text));
}

int32_t TSSHKey::LoadPrivateKey(const std::string& PrivateKeyFile, const std::string& Passphrase) {
  const auto Text = ReadWholeFile(PrivateKeyFile);
  if (!Text) return SSH_KEY_ERR_FILE_READ;
  return LoadPrivateKey(Text->data(), SizeOf(*Text), Passphrase);
}

// Sizes with CRLF, the longest line end, so the buffer is large enough for each marker. Writing
// with LF or CR then needs one byte less per line end, and SaveToFile stores only the length
// reported.
int32_t TSSHKey::SavePublicKey(const std::string& PublicKeyFile, TEOLMarker EOLMarker) {
  return SaveToFile(
      PublicKeyFile, [&](void* Buffer, int32_t& Size) { return SavePublicKey(Buffer, Size, emCRLF); },
      [&](void* Buffer, int32_t& Size) { return SavePublicKey(Buffer, Size, EOLMarker); });
}

int32_t TSSHKey::SavePrivateKey(const std::string& PrivateKeyFile, const std::string& Passphrase) {
  // One call serves both passes, so the size is measured with the same passphrase that the output
  // is written with.
  const auto Save = [&](void* Buffer, int32_t& Size) { return SavePrivateKey(Buffer, Size, Passphrase); };
  return SaveToFile(PrivateKeyFile, Save, Save);
}

// Copies only the numbers of the current algorithm; Dest's numbers for the other one are not
// touched. The certificate and key material are cloned, so the two keys do not share these
// objects.
void TSSHKey::Copy(TSSHKey& Dest) const {
  Dest.FAlgorithm = FAlgorithm;
  Dest.FIsPrivate = FIsPrivate;
  Dest.FCryptoProviderManager = FCryptoProviderManager;
  if (FAlgorithm == SSH_KEY_ALG_RSA) {
    Dest.FRSAPublicExponent = FRSAPublicExponent;
    Dest.FRSAPublicModulus = FRSAPublicModulus;
    Dest.FRSAPrivateExponent = FRSAPrivateExponent;
  } else if (FAlgorithm == SSH_KEY_ALG_DSS) {
    Dest.FDSSP = FDSSP;
    Dest.FDSSQ = FDSSQ;
    Dest.FDSSG = FDSSG;
    Dest.FDSSY = FDSSY;
    Dest.FDSSX = FDSSX;
  }
  Dest.SetKeyBlob(FKeyBlob);
  Dest.FPublicKeyBlob = FPublicKeyBlob;
  Dest.FComment = FComment;
  Dest.FSubject = FSubject;
  Dest.FHeaders = FHeaders;
  Dest.FKeyFormat = FKeyFormat;
  if (FCert) Dest.FCert = FCert->Clone();
  if (FKeyMaterial)
    Dest.FKeyMaterial = crypto::ClonePublicKeyMaterial(*FKeyMaterial);
  Dest.FSSHKeyBlob = FSSHKeyBlob;
}

void TSSHKey::Clear() {
  FAlgorithm = SSH_KEY_ALG_NONE;
  SetKeyBlob({});
  FPublicKeyBlob.clear();
  FSSHKeyBlob.clear();
  FIsPrivate = false;
  FComment.clear();
  FSubject.clear();
  FHeaders.clear();
  FKeyFormat = kfOpenSSH;
  for (ByteArray* Number : {&FRSAPublicExponent, &FRSAPublicModulus, &FDSSP, &FDSSQ, &FDSSG, &FDSSY}) Number->clear();
  // As in ResetForPrivateLoad, secret numbers are wiped, whereas clearing is enough for the public
  // ones.
  platform::Wipe(FRSAPrivateExponent);
  platform::Wipe(FDSSX);
}

std::unique_ptr<TSSHKey> TSSHKey::Clone() const {
  auto Result = CreateObjectInstance();
  Copy(*Result);
  return Result;
}

// Supplies the blank key that Clone, and the key storage when adding, then fill through Copy.
std::unique_ptr<TSSHKey> TSSHKey::CreateObjectInstance() const { return std::make_unique<TSSHKey>(); }

}  // namespace corvane::ssh
