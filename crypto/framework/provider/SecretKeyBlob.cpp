// Secret-key blob encoding and its checks.
#include "crypto/framework/provider/SecretKeyBlob.h"

#include <cstring>

#include "crypto/framework/provider/CryptoProv.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/SHA.h"
#include "platform/ConstantTime.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

// Packs a secret key and its IV into one self-checking block of bytes and unpacks it again. The
// layout is algorithm id, key length, key, IV length, IV and a SHA-256 digest of everything before
// it, with the numbers as 2-byte big-endian fields. Encoding can first be asked for the size;
// decoding checks lengths, key bounds and digest before it hands anything out.
constexpr size_t DigestSize = 32;
// The fields present in every blob take 38 bytes, so a 16-byte key with a 16-byte IV gives 70.
constexpr size_t FixedSize = 2 + 2 + 2 + DigestSize;

struct TKeyBounds {
  size_t MinKey, MaxKey, IV;
};

// Only decoding applies these bounds. An IV of 0 means the algorithm accepts none; otherwise the
// IV is absent or exactly that long. Unlisted ids accept keys of 1 to 56 bytes without an IV.
TKeyBounds BoundsOf(int32_t Algorithm) {
  switch (Algorithm) {
    case ALG_CIPHER_RC4: return {1, 32, 0};
    case ALG_CIPHER_DES: return {8, 8, 8};
    case ALG_CIPHER_3DES: return {24, 24, 8};
    case ALG_CIPHER_RC2: return {1, 16, 8};
    case ALG_CIPHER_AES128: return {16, 16, 16};
    case ALG_CIPHER_AES192: return {24, 24, 16};
    case ALG_CIPHER_AES256: return {32, 32, 16};
    case ALG_CIPHER_BLOWFISH: return {4, 56, 8};
    case ALG_CIPHER_TWOFISH:
    case 0x7012:  // reserved for a cipher this system does not build
    case ALG_CIPHER_SERPENT: return {16, 32, 16};
    case ALG_CIPHER_CAST128:
    case ALG_CIPHER_IDEA: return {16, 16, 8};
    default: return {1, 56, 0};
  }
}

void StoreBE16(uint8_t* P, size_t Value) {
  P[0] = uint8_t(Value >> 8);
  P[1] = uint8_t(Value);
}

size_t LoadBE16(const uint8_t* P) { return (size_t(P[0]) << 8) | P[1]; }

[[noreturn]] void InvalidKeyMaterial() { throw ECryptoProviderError("Invalid key material"); }

}  // namespace

void EncodeSecretKeyBlob(int32_t Algorithm, std::span<const uint8_t> Key, std::span<const uint8_t> IV, void* Buffer,
                         int32_t& Size) {
  // A length that does not fit its 2-byte field would give a blob that lies about its content.
  if (Key.size() > 0xFFFF || IV.size() > 0xFFFF) InvalidKeyMaterial();
  const size_t Total = Key.size() + IV.size() + FixedSize;
  // Size 0 asks for the required size and leaves Buffer untouched; any other size below Total
  // throws.
  if (Size < static_cast<int32_t>(Total)) {
    if (Size != 0) throw ECryptoProviderError("Buffer too small");
    Size = static_cast<int32_t>(Total);
    return;
  }
  auto* Out = static_cast<uint8_t*>(Buffer);
  StoreBE16(Out, static_cast<uint16_t>(Algorithm));
  StoreBE16(Out + 2, Key.size());
  // An empty span may have a null data pointer, which memcpy must not receive even for zero bytes.
  if (!Key.empty()) std::memcpy(Out + 4, Key.data(), Key.size());
  StoreBE16(Out + 4 + Key.size(), IV.size());
  if (!IV.empty()) std::memcpy(Out + 6 + Key.size(), IV.data(), IV.size());
  const auto Digest = SHA256Digest(Out, static_cast<uint32_t>(Total - DigestSize));
  std::memcpy(Out + Total - DigestSize, &Digest, DigestSize);
  Size = static_cast<int32_t>(Total);
}

void DecodeSecretKeyBlob(const void* Buffer, int32_t Size, int32_t& Algorithm, platform::TSecretBytes& Key,
                         ByteArray& IV) {
  if (Buffer == nullptr || Size < static_cast<int32_t>(FixedSize)) InvalidKeyMaterial();
  const auto* In = static_cast<const uint8_t*>(Buffer);
  const size_t Available = static_cast<size_t>(Size);
  const auto Id = static_cast<int32_t>(LoadBE16(In));
  const size_t KeySize = LoadBE16(In + 2);
  // This must precede the read of the IV length, whose position depends on the untrusted KeySize.
  if (Available < KeySize + FixedSize) InvalidKeyMaterial();
  const TKeyBounds Bounds = BoundsOf(Id);
  if (KeySize < Bounds.MinKey || KeySize > Bounds.MaxKey) InvalidKeyMaterial();
  const size_t IVSize = LoadBE16(In + 4 + KeySize);
  // Bytes beyond the digest are tolerated, as only a shortage is refused.
  if ((IVSize != 0 && IVSize != Bounds.IV) || Available < KeySize + IVSize + FixedSize) InvalidKeyMaterial();
  const size_t Signed = KeySize + IVSize + 6;
  const auto Digest = SHA256Digest(In, static_cast<uint32_t>(Signed));
  if (!platform::CTEqual({In + Signed, DigestSize}, {reinterpret_cast<const uint8_t*>(&Digest), DigestSize}))
    InvalidKeyMaterial();
  // Outputs are assigned last, so a failed check leaves the caller's variables unchanged.
  Algorithm = Id;
  Key.assign(In + 4, In + 4 + KeySize);
  IV.assign(In + 6 + KeySize, In + 6 + KeySize + IVSize);
}

}  // namespace corvane::crypto
