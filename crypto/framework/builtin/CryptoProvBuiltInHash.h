// The built-in provider's hash engine and its MAC key. TBuiltInHashFunction computes every
// hash and MAC that the built-in provider serves (MD5, MD2, SHA-1/2, RIPEMD-160, the CRC-32
// register, the MD5+SHA-1 "ssl-hash" pair, HMAC and UMAC); a hash context holds one. MAC
// algorithms take their key and nonce from a TBuiltInMACKey.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "crypto/framework/builtin/BuiltInCryptoKey.h"
#include "crypto/primitives/MD2.h"
#include "crypto/primitives/MD5.h"
#include "crypto/primitives/RIPEMD160.h"
#include "crypto/primitives/SHA.h"
#include "crypto/primitives/UMAC.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// The engine's own errors; the hash facade has a pair of the same names (HashFunction.h).
namespace cryptoprovbuiltinhash {
CORVANE_DECLARE_EXCEPTION(EHashFunctionError, ECryptoProviderError);
CORVANE_DECLARE_EXCEPTION(EHashFunctionUnsupportedError, EHashFunctionError);
}  // namespace cryptoprovbuiltinhash

// A MAC key: the key bytes (the base's value) and, for UMAC, the nonce (the base's IV). It
// counts as a public, exportable key of algorithm 0 whose only export is the raw key.
class TBuiltInMACKey : public TBuiltInCryptoKey {
public:
  using TBuiltInCryptoKey::TBuiltInCryptoKey;

  bool IsPublic() const override { return true; }
  bool IsSecret() const override { return false; }
  bool IsExportable() const override { return true; }
  bool IsPersistent() const override { return false; }
  bool IsValid() override { return true; }
  int32_t Bits() const override { return 8 * static_cast<int32_t>(FValue.size()); }
  int32_t Algorithm() const override { return 0; }
  TCustomCryptoKeyStorage* KeyStorage() const override { return nullptr; }
  int32_t Mode() const override { return 0; }
  void SetMode(int32_t) override {}

  // The key and nonce without a copy, for the engine's per-message work.
  std::span<const uint8_t> ValueBytes() const noexcept { return FValue; }
  const platform::ByteArray& NonceBytes() const noexcept { return FIV; }

  // Empties the key; the nonce stays.
  void Reset() override;
  // ((Bits - 1) div 8) + 1 random bytes.
  void Generate(int32_t Bits, const TRelativeDistinguishedName* Params, const TProgressFunc& ProgressFunc,
                void* ProgressData) override;
  // The key := the Size bytes at Buffer.
  void ImportPublic(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) override;
  void ImportSecret(const void*, int32_t, const TRelativeDistinguishedName*) override {}
  // The raw key; Size 0 or no buffer asks for the length; a shorter non-zero Size raises
  // EBuiltInCryptoProviderError "Buffer too small".
  void ExportPublic(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) override;
  void ExportSecret(void*, int32_t& Size, const TRelativeDistinguishedName*) override { Size = 0; }
  // A new key of the same provider with copies of the key and the nonce.
  TCustomCryptoKey* Clone(const TRelativeDistinguishedName* Params) override;
  TCustomCryptoKey* ClonePublic(const TRelativeDistinguishedName* Params) override { return Clone(Params); }
  void ClearPublic() override { Reset(); }
  void ClearSecret() override {}
  platform::ByteArray GetKeyProp(std::string_view, const platform::ByteArray& Default) override { return Default; }
  void SetKeyProp(std::string_view, const platform::ByteArray&) override {}
  void ChangeAlgorithm(int32_t) override {}
  // Same algorithm (0), key bytes and nonce.
  bool Equals(TCustomCryptoKey& Source, bool PublicOnly, const TRelativeDistinguishedName* Params) override;
};

class TBuiltInHashFunction {
public:
  // Raises EHashFunctionUnsupportedError "Unsupported algorithm (%d)" for an algorithm that
  // IsAlgorithmSupported refuses, and EHashFunctionError "Invalid key material" for a MAC
  // without a TBuiltInMACKey. Parameters are read by no algorithm built here. Key is not
  // owned: it must outlive the object.
  explicit TBuiltInHashFunction(int32_t Algorithm, const TRelativeDistinguishedName* Parameters = nullptr,
                                TCustomCryptoKey* Key = nullptr);
  // Only hash OIDs are understood; any other OID is the unknown algorithm.
  explicit TBuiltInHashFunction(std::span<const uint8_t> OID, const TRelativeDistinguishedName* Parameters = nullptr,
                                TCustomCryptoKey* Key = nullptr);
  // A copy continues the computation independently of the source; both share the key.
  TBuiltInHashFunction(const TBuiltInHashFunction& Source);
  TBuiltInHashFunction& operator=(const TBuiltInHashFunction&) = delete;
  ~TBuiltInHashFunction();

  // True for the algorithms of the digest-size table that this engine computes.
  static bool IsAlgorithmSupported(int32_t Algorithm);
  static bool IsAlgorithmSupported(std::span<const uint8_t> OID);
  // Raise EHashFunctionUnsupportedError for an algorithm without a digest size.
  static int32_t GetDigestSizeBits(int32_t Algorithm);
  static int32_t GetDigestSizeBits(std::span<const uint8_t> OID);

  int32_t Algorithm() const noexcept { return FAlgorithm; }
  TCustomCryptoKey* KeyMaterial() const noexcept { return FKeyMaterial; }
  void SetKeyMaterial(TCustomCryptoKey* Value) noexcept { FKeyMaterial = Value; }

  // Starts a new message. An HMAC key longer than the hash's block is replaced, in the key
  // object itself, by its digest.
  void Reset();
  // A Size of 0 or below feeds nothing.
  void Update(const void* Buffer, int32_t Size);
  void Update(std::span<const uint8_t> Data);
  // Count bytes from the stream's position (all that is left when Count is 0 or larger).
  void Update(platform::TStream& Stream, int64_t Count);
  // The digest or MAC; a UMAC tag uses the key's nonce as it is now. Reset before reuse.
  platform::ByteArray Finish();
  // The same into Out, giving its length; raises EHashFunctionError when Out is too small.
  size_t FinishInto(std::span<uint8_t> Out);
  // An independent copy in the same state, sharing the key.
  std::unique_ptr<TBuiltInHashFunction> Clone() const;

  // No algorithm built here has properties: writes are ignored, reads give Default.
  void SetHashFunctionProp(std::string_view PropID, const platform::ByteArray& Value);
  platform::ByteArray GetHashFunctionProp(std::string_view PropID, const platform::ByteArray& Default) const;

private:
  TBuiltInMACKey& MACKey() const;
  void HashInit(int32_t Hash);
  void HashUpdate(int32_t Hash, const uint8_t* Data, uint32_t Size);
  // Writes the digest to Out (room for 64 bytes) and returns its length.
  size_t HashFinal(int32_t Hash, uint8_t* Out);
  // The HMAC key, first replaced in the key object by its digest when longer than a block.
  // Uses the hash context.
  std::span<const uint8_t> ShortenedKey(TBuiltInMACKey& Key);
  // Feeds one HMAC pad (a block of Fill xor the key) to the hash.
  void FeedPad(std::span<const uint8_t> Key, uint8_t Fill);
  // Brings the hash context to the state after the inner (Fill 0x36) or outer (0x5C) pad of
  // Key: a copy of the state kept from the last time, or computed and kept when the key bytes
  // are not those it was computed from.
  void StartPadded(std::span<const uint8_t> Key, uint8_t Fill);
  void SaveHashState(uint8_t* To) const;
  void LoadHashState(const uint8_t* From);

  int32_t FAlgorithm;
  // The hash that runs: the algorithm itself, or the hash under an HMAC.
  int32_t FHash;
  TMD2Context FCtxMD2;
  TMD5Context FCtxMD5;
  TSHA1Context FCtxSHA1;
  TSHA256Context FCtxSHA256;
  TSHA512Context FCtxSHA512;
  TRMD160Context FCtxRMD160;
  uint32_t FCRC32 = 0;
  platform::ByteArray FDigest;
  TCustomCryptoKey* FKeyMaterial;
  bool FUseHMAC;
  int32_t FHMACBlockSize = 64;
  std::unique_ptr<TUMAC> FCtxUMAC;

  // The keyed HMAC states, so a packet's MAC starts from a copy instead of hashing the pads.
  static constexpr size_t MaxHashState = sizeof(TSHA1Context) > sizeof(TSHA512Context) ? sizeof(TSHA1Context)
                                                                                          : sizeof(TSHA512Context);
  struct THMACStates {
    uint8_t Key[128];  // the (shortened) key the states belong to
    size_t KeySize = 0;
    bool Valid = false;
    alignas(8) uint8_t Inner[MaxHashState];
    alignas(8) uint8_t Outer[MaxHashState];
  };
  THMACStates FHMACStates{};
  platform::TSecretBytes FUMACKey;  // the key FCtxUMAC was made with
};

}  // namespace corvane::crypto
