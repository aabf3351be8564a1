// Key-file detection and dispatch, and the OpenSSH one-line, PEM and PKCS#8 formats. The
// RFC 4716 and IETF armours live in SSHKeyFilesIETF.cpp.
#include <algorithm>
#include <string_view>

#include "crypto/framework/builtin/DSA.h"
#include "crypto/framework/encodings/PEM.h"
#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/primitives/MathModular.h"
#include "platform/Base64.h"
#include "platform/OID.h"
#include "ssh/SSHKeyFileSupport.h"
#include "ssh/SSHKeys.h"

namespace corvane::ssh {

namespace pknum = crypto::pknum;
using keyfiles::CallWithSizes;
using keyfiles::StartsWith;
using keyfiles::TSecretValues;

namespace {

// Matches the first line of both the public and the private armour. A PEM file does not match,
// because its fifth character is a dash and not a space.
constexpr std::string_view BeginArmourPrefix = "---- B";
constexpr std::string_view PuTTYPrefix = "PuTTY-User-Key-File-2: ";
constexpr std::string_view SSH1Identifier = "SSH PRIVATE KEY FILE FORMAT 1.1\n";
// This prefix and the DSS one have the same length, eight characters, which ParseOpenSSHPublicKey
// relies on when it skips either of them by the size of this one.
constexpr std::string_view RSAPrefix = "ssh-rsa ";
constexpr std::string_view DSSPrefix = "ssh-dss ";
constexpr std::string_view RSAPEMLabel = "RSA PRIVATE KEY";
constexpr std::string_view DSAPEMLabel = "DSA PRIVATE KEY";

constexpr std::string_view RSAEncryptionOID = "1.2.840.113549.1.1.1";
constexpr std::string_view IdDSAOID = "1.2.840.10040.4.1";


// Expects a failure code: the caller handles 0 itself, and here it would fall into the default
// case. Lack of space counts as an internal error because the caller supplies a buffer as large as
// the text.
int32_t PEMResultToKeyResult(int32_t Code) {
  switch (Code) {
    case crypto::PEM_ERROR_INVALID_PASSPHRASE:
      return SSH_KEY_ERR_WRONG_PASSPHRASE;
    case crypto::PEM_ERROR_NO_SPACE:
      return SSH_KEY_ERR_INTERNAL;
    case crypto::PEM_ERROR_UNKNOWN_CIPHER:
      return SSH_KEY_ERR_UNSUPPORTED_ENCRYPTION;
    default:
      return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  }
}

bool DecodeRSANumbers(std::span<const uint8_t> Der, TSecretValues<3>& Values) {  // n, e, d
  return CallWithSizes(Values, [&](void* const* Buffers, int32_t* Sizes) {
    return crypto::RSADecodePrivateKey(Der.data(), static_cast<int32_t>(Der.size()), Buffers[0], Sizes[0], Buffers[1],
                                       Sizes[1], Buffers[2], Sizes[2]);
  });
}

bool DecodeDSANumbers(std::span<const uint8_t> Der, TSecretValues<5>& Values) {  // p, q, g, y, x
  return CallWithSizes(Values, [&](void* const* Buffers, int32_t* Sizes) {
    return crypto::DSADecodePrivateKey(Der.data(), static_cast<int32_t>(Der.size()), Buffers[0], Sizes[0], Buffers[1],
                                       Sizes[1], Buffers[2], Sizes[2], Buffers[3], Sizes[3], Buffers[4], Sizes[4]);
  });
}

// Decode a private key's numbers into Key: Algorithm and the numbers of that algorithm, in
// the normalised form (the DSA decoder drops the DER sign byte, normalising restores it).
bool LoadRSANumbers(TSSHKey& Key, std::span<const uint8_t> Der) {
  // The algorithm is set before decoding, so it stays changed when this returns false. The key
  // blob is left to the caller, which stores it only after the numbers have loaded.
  Key.SetAlgorithm(SSH_KEY_ALG_RSA);
  TSecretValues<3> Numbers;
  if (!DecodeRSANumbers(Der, Numbers)) return false;
  Key.SetRSAPublicModulus(Numbers[0]);
  Key.SetRSAPublicExponent(Numbers[1]);
  Key.SetRSAPrivateExponent(Numbers[2]);
  Key.NormalizeNumbers();
  return true;
}

// Expects the order p, q, g, y, x, and leaves both the algorithm and the key blob alone.
// Normalising comes last because it works on the numbers just stored.
void StoreDSANumbers(TSSHKey& Key, const TSecretValues<5>& Numbers) {
  Key.SetDSSP(Numbers[0]);
  Key.SetDSSQ(Numbers[1]);
  Key.SetDSSG(Numbers[2]);
  Key.SetDSSY(Numbers[3]);
  Key.SetDSSX(Numbers[4]);
  Key.NormalizeNumbers();
}

bool LoadDSANumbers(TSSHKey& Key, std::span<const uint8_t> Der) {
  // Set even when decoding then fails. ParsePKCS8PrivateKey relies on this when it falls back to a
  // key that holds only x.
  Key.SetAlgorithm(SSH_KEY_ALG_DSS);
  TSecretValues<5> Numbers;
  if (!DecodeDSANumbers(Der, Numbers)) return false;
  StoreDSANumbers(Key, Numbers);
  return true;
}

// The INTEGER that Root holds as its only element, or null.
const crypto::TASN1SimpleTag* SingleInteger(const crypto::TASN1ConstrainedTag& Root) {
  // The count is checked first, so an INTEGER followed by further elements is refused too.
  return Root.Count() == 1 ? pknum::PrimitiveAt(Root, 0, pknum::TagInteger) : nullptr;
}

// A PKCS#8 DSA key that carries only x, with p, q and g in the algorithm parameters: Values
// receives p, q, g, y, x, y being g^x mod p.
bool CompleteDSAFromPKCS8(std::span<const uint8_t> KeyMaterial, std::span<const uint8_t> Params,
                          TSecretValues<5>& Values) {
  // Both trees have to outlive the function's work, since X and Domain point into them. On failure
  // Values may be partly filled, and the caller then discards it.
  crypto::TASN1ConstrainedTag KeyRoot, ParamsRoot;
  if (!KeyRoot.LoadFromBuffer(KeyMaterial.data(), static_cast<int32_t>(KeyMaterial.size()))) return false;
  const crypto::TASN1SimpleTag* X = SingleInteger(KeyRoot);
  if (X == nullptr) return false;
  if (!ParamsRoot.LoadFromBuffer(Params.data(), static_cast<int32_t>(Params.size())) || ParamsRoot.Count() != 1)
    return false;
  const crypto::TASN1ConstrainedTag* Domain = pknum::SequenceAt(ParamsRoot, 0);
  // The parameters have to be one SEQUENCE of exactly three INTEGERs. They are copied in their
  // stored order, p, q, g, into the first three places of Values.
  if (Domain == nullptr || Domain->Count() != 3 || !pknum::AllIntegers(*Domain)) return false;
  for (int32_t I = 0; I < 3; ++I)
    Values[I] = platform::SecretCopy(static_cast<const crypto::TASN1SimpleTag*>(Domain->GetField(I))->Content());
  Values[4] = platform::TakeSecret(X->Content());
  const crypto::PLInt P = pknum::ToLInt(Values[0]), G = pknum::ToLInt(Values[2]), Y = pknum::NewLInt();
  // A modulus of 0 or 1 has fewer than two bits and leaves no usable arithmetic, so it is refused
  // before the power is computed.
  if (crypto::LIntBitCount(*P) < 2) return false;
  const pknum::TSecretLInt XNumber(Values[4]);
  crypto::LIntModPower(*G, *XNumber, *P, *Y);
  // The computed y is a bare magnitude, while the other four values are DER INTEGER contents, so
  // it is brought into that form too. With p = 23, g = 4 and x = 3, y would be 64 mod 23 = 18.
  Values[3] = platform::SecretCopy(pknum::DERIntegerContent(pknum::ToTrimmedBytes(*Y)));
  return true;
}

}  // namespace

// The formats are tried from the most recognisable to the least. A failed SSH1 attempt is not
// final, as the text may still be an OpenSSH line, whose parser gives the last answer.
bool TSSHKey::ParsePublicKeyText(const uint8_t* Text, int32_t Size) {
  // Eight characters is the length of "ssh-rsa " alone, so shorter text cannot hold a key.
  if (Size < 8) return false;
  if (StartsWith(Text, Size, BeginArmourPrefix)) return ParseRFC4716Key(Text, Size, {});
  if (ParseSSH1PublicKey(Text, Size)) return true;
  FKeyFormat = kfOpenSSH;
  return ParseOpenSSHPublicKey(Text, Size);
}

int32_t TSSHKey::ParsePrivateKeyText(const uint8_t* Text, int32_t Size, const std::string& Passphrase) {
  if (StartsWith(Text, Size, BeginArmourPrefix)) {
    if (!ParseRFC4716Key(Text, Size, Passphrase)) return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
    // The armour parser also accepts public keys. One of those is cleared again here, so that the
    // object does not keep a public key after a private load has failed. The parser answers only
    // true or false, so a wrong passphrase in an armour is reported as an invalid key.
    if (FIsPrivate) return SSH_KEY_OK;
    Clear();
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  }
  // The size has to exceed the prefix, so a file that ends right after it is not handed to the
  // PuTTY parser. It falls through to the PEM parser at the end, as does every text that matches
  // none of the prefixes.
  if (Size > static_cast<int32_t>(PuTTYPrefix.size()) && StartsWith(Text, Size, PuTTYPrefix))
    return ParsePuTTYPrivateKey(Text, Size, Passphrase);
  if (Size > static_cast<int32_t>(SSH1Identifier.size()) && StartsWith(Text, Size, SSH1Identifier))
    return ParseSSH1PrivateKey(Text, Size, Passphrase);
  return ParsePEMPrivateKey(Text, Size, Passphrase);
}

int32_t TSSHKey::SavePublicKey(void* Buffer, int32_t& Size, TEOLMarker EOLMarker) {
  // SSH1 keys have their own writer and leave before the algorithm check, which applies to the
  // SSH2 formats below.
  if (FKeyFormat == kfSSH1) return WriteSSH1PublicKey(Buffer, Size);
  if (FAlgorithm != SSH_KEY_ALG_RSA && FAlgorithm != SSH_KEY_ALG_DSS) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  switch (FKeyFormat) {
    case kfOpenSSH:
      return WriteOpenSSHPublicKey(Buffer, Size);
    // PuTTY and IETF keys share the RFC 4716 form for their public half. A key in the binary
    // format reaches the default case and is refused.
    case kfIETF:
    case kfPuTTY:
      return WriteRFC4716PublicKey(Buffer, Size, EOLMarker);
    default:
      return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  }
}

int32_t TSSHKey::SavePrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase) {
  // The blob is the private key in encoded form, and an empty one means that only a public key was
  // loaded, or none at all.
  if (FKeyBlob.empty()) return SSH_KEY_ERR_NO_PRIVATE_KEY;
  switch (FKeyFormat) {
    case kfSSH1:
      return WriteSSH1PrivateKey(Buffer, Size, Passphrase);
    // The blob goes out as it is, so the passphrase has no effect in this format.
    case kfBinary:
      return PutOutput(FKeyBlob, Buffer, Size);
    case kfPuTTY:
      return WritePuTTYPrivateKey(Buffer, Size, Passphrase);
    case kfIETF:
      return WriteIETFPrivateKey(Buffer, Size, Passphrase);
    case kfOpenSSH:
      return WritePEMPrivateKey(Buffer, Size, Passphrase);
    default:
      return SSH_KEY_ERR_INTERNAL;
  }
}

bool TSSHKey::ParseOpenSSHPublicKey(const uint8_t* Text, int32_t Size) {
  const bool IsDSS = StartsWith(Text, Size, DSSPrefix);
  if (!IsDSS && !StartsWith(Text, Size, RSAPrefix)) {
    FAlgorithm = SSH_KEY_ALG_NONE;
    return false;
  }
  FAlgorithm = IsDSS ? SSH_KEY_ALG_DSS : SSH_KEY_ALG_RSA;
  const uint8_t* const End = Text + Size;
  // Right for both algorithms, as their prefixes are equally long.
  const uint8_t* const BodyBegin = Text + RSAPrefix.size();
  // The base64 body ends at the first space. Without a space it runs to the end of the text, and
  // the comment is left as it was.
  const uint8_t* const BodyEnd = std::find(BodyBegin, End, ' ');
  ByteArray Blob;
  if (!platform::Base64Decode({BodyBegin, BodyEnd}, Blob)) return false;
  const auto BlobSize = static_cast<int32_t>(Blob.size());
  // The blob parser is chosen by the text prefix, so the name in front of the body decides how the
  // blob is read.
  if (!(IsDSS ? ParseDSSBlob(Blob.data(), BlobSize) : ParseRSABlob(Blob.data(), BlobSize))) return false;
  if (BodyEnd != End) {
    const uint8_t* const CommentBegin = BodyEnd + 1;
    // The comment may itself contain spaces; only a line break or the end of the text closes it.
    const uint8_t* const CommentEnd =
        std::find_if(CommentBegin, End, [](uint8_t C) { return C == '\r' || C == '\n'; });
    FComment.assign(CommentBegin, CommentEnd);
  }
  return true;
}

int32_t TSSHKey::WriteOpenSSHPublicKey(void* Buffer, int32_t& Size) {
  const ByteArray Body = platform::Base64Encode(BuildSSHKeyBlob());
  // Everything but DSS is written as RSA, which holds because SavePublicKey has already turned
  // away other algorithms.
  std::string Text(FAlgorithm == SSH_KEY_ALG_DSS ? DSSPrefix : RSAPrefix);
  Text.append(Body.begin(), Body.end());
  if (!FComment.empty()) Text.append(" ").append(FComment);
  Text.push_back('\n');
  return PutOutput({reinterpret_cast<const uint8_t*>(Text.data()), Text.size()}, Buffer, Size);
}

int32_t TSSHKey::ParsePEMPrivateKey(const uint8_t* Text, int32_t Size, const std::string& Passphrase) {
  TSecretValues<1> Der;  // as large as the text: the decoder then always has room
  Der[0].assign(static_cast<size_t>(std::max(Size, 0)), 0);
  int32_t DerSize = static_cast<int32_t>(Der[0].size());
  std::string Label;
  const int32_t Code = crypto::PEMDecode(Text, std::max(Size, 0), Der[0].data(), Passphrase, DerSize, Label);
  if (Code != 0) return PEMResultToKeyResult(Code);
  // The reported size is held between 0 and the size of the buffer before it is used to cut the
  // buffer.
  Der[0].resize(static_cast<size_t>(std::clamp(DerSize, 0, static_cast<int32_t>(Der[0].size()))));
  // The label is looked at only after decoding, so a wrong passphrase is reported as such even for
  // a kind of key that is not supported. Only the two traditional labels pass; "PRIVATE KEY", the
  // PKCS#8 label, does not.
  if (Label != RSAPEMLabel && Label != DSAPEMLabel) return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  try {
    if (!(Label == RSAPEMLabel ? LoadRSANumbers(*this, Der[0]) : LoadDSANumbers(*this, Der[0])))
      return SSH_KEY_ERR_INVALID_PRIVATE_KEY;
  } catch (const std::exception&) {
    return SSH_KEY_ERR_INVALID_PRIVATE_KEY;  // numbers beyond the big-number capacity
  }
  // The DER is moved only now because the numbers were decoded from it. It becomes the blob that
  // SavePrivateKey later writes.
  SetKeyBlob(std::move(Der[0]));
  return SSH_KEY_OK;
}

int32_t TSSHKey::WritePEMPrivateKey(void* Buffer, int32_t& Size, const std::string& Passphrase) {
  std::string_view Label;
  if (FAlgorithm == SSH_KEY_ALG_RSA)
    Label = RSAPEMLabel;
  else if (FAlgorithm == SSH_KEY_ALG_DSS)
    Label = DSAPEMLabel;
  else
    return SSH_KEY_ERR_UNSUPPORTED_ALGORITHM;
  const auto BlobSize = static_cast<int32_t>(FKeyBlob.size());
  // The first call serves two cases: no passphrase, where the encryption flag is false, and a
  // passphrase without a recorded cipher, where the encoder is given no cipher. Only a passphrase
  // together with a recorded cipher takes the second call, which names the cipher.
  const bool Written =
      FKeyProtectionAlgorithm == crypto::ALG_UNKNOWN || Passphrase.empty()
          ? crypto::PEMEncode(FKeyBlob.data(), BlobSize, Buffer, Size, std::string(Label), !Passphrase.empty(),
                              Passphrase)
          : crypto::PEMEncodeWithAlgorithm(FKeyBlob.data(), BlobSize, Buffer, Size, std::string(Label),
                                           FKeyProtectionAlgorithm, Passphrase);
  return Written ? SSH_KEY_OK : SSH_KEY_ERR_BUFFER_TOO_SMALL;
}

bool TSSHKey::ParsePKCS8PrivateKey(std::span<const uint8_t> Blob, const std::string& Passphrase) try {
  crypto::TPKCS8PrivateKey Key;
  if (Key.LoadFromBuffer(Blob.data(), static_cast<int32_t>(Blob.size()), Passphrase) != 0) return false;
  if (platform::IsOID(Key.KeyAlgorithm(), RSAEncryptionOID)) {
    if (!LoadRSANumbers(*this, Key.KeyMaterial())) return false;
    SetKeyBlob(Key.KeyMaterial());
    return true;
  }
  if (!platform::IsOID(Key.KeyAlgorithm(), IdDSAOID)) return false;
  // Key material with all five numbers is tried first and kept as the blob unchanged. If it does
  // not decode that way, the x-only form is tried below.
  if (LoadDSANumbers(*this, Key.KeyMaterial())) {
    SetKeyBlob(Key.KeyMaterial());
    return true;
  }
  TSecretValues<5> Numbers;
  if (!CompleteDSAFromPKCS8(Key.KeyMaterial(), Key.KeyAlgorithmParams(), Numbers)) return false;
  // The blob is rebuilt with all five numbers, so that later readers of it find the same layout
  // whichever form was loaded. It is built before the numbers are stored, so a failed build leaves
  // the key's numbers alone.
  platform::TSecretBytes DSABlob = BuildDSAPrivateBlob(Numbers[0], Numbers[1], Numbers[2], Numbers[3], Numbers[4]);
  if (DSABlob.empty()) return false;
  // Does not set the algorithm; the failed LoadDSANumbers call above has already set it to DSS.
  StoreDSANumbers(*this, Numbers);
  SetKeyBlob(std::move(DSABlob));
  return true;
} catch (const std::exception&) {
  // Numbers beyond the big-number capacity.
  return false;
}

}  // namespace corvane::ssh
