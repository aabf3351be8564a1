// The SSH server's host key: finding the stored key for a host-key algorithm, its public-key
// blob (K_S) and the signature over the exchange hash that proves the server holds it.
#include <algorithm>

#include "crypto/framework/encodings/X509Certificate.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "ssh/SSHServer.h"

namespace corvane::ssh {

namespace {

// DSA signature halves are sent as fixed 20-byte values (RFC 4253 section 6.6).
constexpr size_t DSSHalfSize = 20;

// None is also the answer when a key is asked about through the wrong function: a certificate is
// None to PlainKind, and a plain key is None to CertificateKind.
enum class TKeyKind { None, RSA, DSA };

// What a certificate key signs with.
TKeyKind CertificateKind(const TSSHKey& Key) {
  // The format alone is not enough, because the key material is reached through the certificate
  // pointer, which must not be null.
  if (Key.KeyFormat() != kfX509 || Key.Certificate() == nullptr) return TKeyKind::None;
  const auto* Material = Key.Certificate()->KeyMaterial();
  // The kind comes from the runtime class of the key material, not from Key.Algorithm(). A null
  // material fails both casts and ends as None.
  if (dynamic_cast<const crypto::TRSAKeyMaterial*>(Material) != nullptr) return TKeyKind::RSA;
  if (dynamic_cast<const crypto::TDSAKeyMaterial*>(Material) != nullptr) return TKeyKind::DSA;
  return TKeyKind::None;
}

// The kind of a plain (not certificate) key.
TKeyKind PlainKind(const TSSHKey& Key) {
  // X.509 keys are turned away before the algorithm is looked at, so a certificate is not served
  // under the plain names.
  if (Key.KeyFormat() == kfX509) return TKeyKind::None;
  if (Key.Algorithm() == SSH_KEY_ALG_RSA) return TKeyKind::RSA;
  if (Key.Algorithm() == SSH_KEY_ALG_DSS) return TKeyKind::DSA;
  return TKeyKind::None;
}

// Tells whether a stored key can back a host-key algorithm. An RSA certificate serves
// SSH_PK_X509_RSA but not SSH_PK_RSA. Anything outside these four algorithms is refused, so
// FindHostKey can serve it only through a handler's answer.
bool Serves(const TSSHKey& Key, TSSHPublicKeyAlgorithm Algorithm) {
  switch (Algorithm) {
    case SSH_PK_RSA: return PlainKind(Key) == TKeyKind::RSA;
    case SSH_PK_DSS: return PlainKind(Key) == TKeyKind::DSA;
    case SSH_PK_X509_RSA: return CertificateKind(Key) == TKeyKind::RSA;
    case SSH_PK_X509_DSS: return CertificateKind(Key) == TKeyKind::DSA;
    default: return false;
  }
}

void Append(ByteArray& To, const ByteArray& Field) { To.insert(To.end(), Field.begin(), Field.end()); }

// The detached signature of Digest (made with HashAlgorithm), made with Crypto (its key
// material already set).
ByteArray SignDigest(crypto::TPublicKeyCrypto& Crypto, std::span<const uint8_t> Digest, int32_t HashAlgorithm) {
  // Digest is already hashed; without this setting it would be taken as a message and hashed once
  // more.
  Crypto.SetInputIsHash(true);
  Crypto.SetHashAlgorithm(HashAlgorithm);
  int32_t Size = 0;
  // With a null buffer this call only reports the size needed. The second call takes that size as
  // the room available and sets it to the length written, so the array is cut to Size afterwards.
  Crypto.SignDetached(Digest.data(), static_cast<int32_t>(Digest.size()), nullptr, Size);
  ByteArray Signature(static_cast<size_t>(Size));
  Crypto.SignDetached(Digest.data(), static_cast<int32_t>(Digest.size()), Signature.data(), Size);
  Signature.resize(static_cast<size_t>(Size));
  return Signature;
}

// r and s without leading zero bytes, each then padded to 20 bytes, one after the other.
ByteArray DSSSignatureBody(const ByteArray& DER) {
  int32_t RSize = 0, SSize = 0;
  // The first decoding only measures both halves; the second fills the arrays, and its result
  // decides whether the signature is valid.
  crypto::TDSAPublicKeyCrypto::DecodeSignature(DER.data(), static_cast<int32_t>(DER.size()), nullptr, RSize, nullptr,
                                               SSize);
  // The lower bound of 0 keeps a negative size from becoming a huge one in the cast to size_t.
  ByteArray R(static_cast<size_t>(std::max(RSize, 0))), S(static_cast<size_t>(std::max(SSize, 0)));
  if (!crypto::TDSAPublicKeyCrypto::DecodeSignature(DER.data(), static_cast<int32_t>(DER.size()), R.data(), RSize,
                                                    S.data(), SSize))
    throw ESSHError("Invalid DSA signature");
  ByteArray Body;
  for (ByteArray* Half : {&R, &S}) {
    const auto First = std::find_if(Half->begin(), Half->end(), [](uint8_t B) { return B != 0; });
    const auto Significant = static_cast<size_t>(Half->end() - First);
    // A half of 19 significant bytes gets one zero in front. A half decoded as 21 bytes with a
    // leading zero has lost that zero above and goes in as its 20 bytes. The client splits the
    // body by position, so a missing zero would shift s.
    if (Significant < DSSHalfSize) Body.insert(Body.end(), DSSHalfSize - Significant, 0);
    Body.insert(Body.end(), First, Half->end());
  }
  return Body;
}

}  // namespace

// Returns the index of a key for Algorithm, or -1. Handlers are asked first and -1 from them
// counts as no answer; then the first fitting key in storage order wins. PrepareHostKey keeps the
// index, and SignExchangeHash later signs with the key at that index.
int32_t TSSHServer::FindHostKey(TSSHPublicKeyAlgorithm Algorithm) {
  if (const auto Index = AskAuthHandlers([&](TSSHAuthHandler& Handler) { return Handler.FindHostKey(*this, Algorithm); },
                                         [](int32_t Answer) { return Answer != -1; }))
    return *Index;
  TSSHCustomKeyStorage* Storage = KeyStorage();
  if (Storage == nullptr) return -1;
  for (int32_t Index = 0; Index < Storage->Count(); ++Index) {
    const auto Key = Storage->Keys(Index);
    if (Key && Serves(*Key, Algorithm)) return Index;
  }
  return -1;
}

// Builds the blob that goes into the reply and the exchange hash, so both sides must see the same
// bytes. A handler's blob replaces the built one unless it is empty. A key of neither kind gives
// an empty blob, which PrepareHostKey turns into a failure.
ByteArray TSSHServer::GetKeyBlob(const TSSHKey& Key) {
  if (auto Answer = AskAuthHandlers([&](TSSHAuthHandler& Handler) { return Handler.GetKeyBlob(*this, Key); },
                                    [](const ByteArray& Blob) { return !Blob.empty(); }))
    return std::move(*Answer);
  ByteArray Blob;
  switch (CertificateKind(Key)) {
    case TKeyKind::RSA:
    case TKeyKind::DSA:
      Append(Blob, EncodeSSHString(PublicKeyAlgorithmNames[CertificateKind(Key) == TKeyKind::RSA ? SSH_PK_X509_RSA
                                                                                                 : SSH_PK_X509_DSS]));
      // The certificate follows the name as it is, without a length of its own.
      Append(Blob, Key.Certificate()->CertificateBinary());
      return Blob;
    case TKeyKind::None:
      break;
  }
  switch (PlainKind(Key)) {
    case TKeyKind::RSA:
      Append(Blob, EncodeSSHString(PublicKeyAlgorithmNames[SSH_PK_RSA]));
      // The order is part of the format: exponent before modulus.
      for (const ByteArray* Number : {&Key.RSAPublicExponent(), &Key.RSAPublicModulus()})
        Append(Blob, EncodeSSHString(*Number, true));
      break;
    case TKeyKind::DSA:
      Append(Blob, EncodeSSHString(PublicKeyAlgorithmNames[SSH_PK_DSS]));
      // The order p, q, g, y is fixed by the "ssh-dss" format.
      for (const ByteArray* Number : {&Key.DSSP(), &Key.DSSQ(), &Key.DSSG(), &Key.DSSY()})
        Append(Blob, EncodeSSHString(*Number, true));
      break;
    case TKeyKind::None:
      break;
  }
  return Blob;
}

// Returns the algorithm name and the signature, each as an SSH string; the caller wraps the pair
// in one more string. An empty result means failure, and only a missing key also calls Fail, which
// is why callers test FConnectionOpen after this.
ByteArray TSSHServer::SignExchangeHash(std::span<const uint8_t> H, int32_t Index) {
  TSSHCustomKeyStorage* Storage = KeyStorage();
  const auto Key = Storage != nullptr && Index >= 0 && Index < Storage->Count() ? Storage->Keys(Index) : nullptr;
  if (!Key) {
    Fail(SSH_ERROR_INTERNAL_ERROR, SSH_ERROR_INTERNAL_ERROR, "Internal error");
    return {};
  }
  try {
    // The signature hash is SHA-1 whatever hash the exchange used ("ssh-rsa", "ssh-dss"), unless
    // a handler names another.
    const auto Named = AskAuthHandlers([&](TSSHAuthHandler& Handler) { return Handler.GetSignatureHash(*this, Index); },
                                       [](const std::optional<int32_t>& Answer) { return Answer.has_value(); });
    const int32_t HashAlgorithm = Named ? **Named : crypto::ALG_HASH_SHA1;
    // H is itself a hash, but SSH signs it as a message, so it is hashed again here.
    const ByteArray Digest = crypto::THashFunction::Hash(HashAlgorithm, H);
    // A handler gets the finished digest and must return the whole encoded signature, name
    // included, since its answer is passed on unchanged.
    if (auto Signed = AskAuthHandlers(
            [&](TSSHAuthHandler& Handler) { return Handler.SignExchangeHash(*this, Digest, HashAlgorithm, Index); },
            [](const ByteArray& Signature) { return !Signature.empty(); }))
      return std::move(*Signed);
    const bool Certificate = CertificateKind(*Key) != TKeyKind::None;
    const TKeyKind Kind = Certificate ? CertificateKind(*Key) : PlainKind(*Key);
    // A fresh key material per signature: the stored key may serve several sessions at once.
    std::unique_ptr<crypto::TPublicKeyMaterial> Loaded;
    crypto::TPublicKeyMaterial* Material = nullptr;
    if (Certificate) {
      Material = Key->Certificate()->KeyMaterial();
    } else {
      if (Kind == TKeyKind::RSA)
        Loaded = std::make_unique<crypto::TRSAKeyMaterial>(FCryptoProviderManager, nullptr);
      else
        Loaded = std::make_unique<crypto::TDSAKeyMaterial>(FCryptoProviderManager, nullptr);
      Loaded->LoadSecret(Key->KeyBlob().data(), static_cast<int32_t>(Key->KeyBlob().size()));
      Material = Loaded.get();
    }
    ByteArray Result;
    if (Kind == TKeyKind::RSA) {
      crypto::TRSAPublicKeyCrypto Crypto(FCryptoProviderManager, nullptr);
      Crypto.SetKeyMaterial(Material);
      Append(Result, EncodeSSHString(PublicKeyAlgorithmNames[Certificate ? SSH_PK_X509_RSA : SSH_PK_RSA]));
      Append(Result, EncodeSSHString(SignDigest(Crypto, Digest, HashAlgorithm)));
    } else {
      crypto::TDSAPublicKeyCrypto Crypto(FCryptoProviderManager, nullptr);
      Crypto.SetKeyMaterial(Material);
      Append(Result, EncodeSSHString(PublicKeyAlgorithmNames[Certificate ? SSH_PK_X509_DSS : SSH_PK_DSS]));
      // The DSA signature is DER at this point, while SSH wants the bare 40-byte r and s, hence
      // the conversion that RSA does not need.
      Append(Result, EncodeSSHString(DSSSignatureBody(SignDigest(Crypto, Digest, HashAlgorithm))));
    }
    return Result;
  } catch (const std::exception&) {
    // The reply goes out with an empty signature, which the client refuses.
    return {};
  }
}

}  // namespace corvane::ssh
