// The built-in hash engine and the MAC key.
#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"

#include <algorithm>
#include <cstring>

#include "crypto/framework/builtin/CryptoProvBuiltIn.h"
#include "crypto/framework/builtin/StreamPieces.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/CRC32.h"
#include "crypto/primitives/Random.h"
#include "platform/OID.h"

namespace corvane::crypto {

using cryptoprovbuiltinhash::EHashFunctionError;
using cryptoprovbuiltinhash::EHashFunctionUnsupportedError;
using platform::ByteArray;
using platform::FormatText;
using TRDN = TRelativeDistinguishedName;

namespace {

// The fixed digest buffers below are sized from this. SHA-512 fills it exactly, and Store refuses
// a larger digest type at compile time.
constexpr size_t MaxDigestSize = 64;
// The primitives count in 32 bits; longer input is fed in pieces of this size.
constexpr size_t MaxPiece = size_t{1} << 30;

// Turns the pointer and signed length of the public calls into a span. The sign is checked before
// the cast because a Size of -1 would otherwise become a huge unsigned length.
std::span<const uint8_t> BytesAt(const void* Buffer, int32_t Size) {
  if (Buffer == nullptr || Size <= 0) return {};
  return {static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Size)};
}

// Feeds Data in order without copying it, so 2.5 GiB arrives as pieces of 1, 1 and 0.5 GiB. Empty
// data never calls Feed. The piece limit also fits a signed 32-bit length, which the MD2,
// RIPEMD-160 and UMAC calls take.
template <class TFeed>
void InPieces(std::span<const uint8_t> Data, TFeed&& Feed) {
  while (!Data.empty()) {
    const size_t Size = std::min(Data.size(), MaxPiece);
    Feed(Data.data(), static_cast<uint32_t>(Size));
    Data = Data.subspan(Size);
  }
}

// A range test, so the UMAC ids must stay contiguous with no other algorithm between them. Reset
// also derives the tag length from the position in this range.
bool IsUMAC(int32_t Algorithm) { return Algorithm >= ALG_MAC_UMAC32 && Algorithm <= ALG_MAC_UMAC128; }

// The plain hashes that the engine runs without a key. An id added here also needs its cases in
// HashInit, HashUpdate and HashFinal, or the constructor accepts it and then raises from Reset.
// The SSL3 pair is the one exception: FinishInto completes it instead of HashFinal.
bool IsComputedHash(int32_t Algorithm) {
  switch (Algorithm) {
    case ALG_HASH_SHA1:
    case ALG_HASH_MD5:
    case ALG_HASH_MD2:
    case ALG_HASH_SHA256:
    case ALG_HASH_SHA384:
    case ALG_HASH_SHA512:
    case ALG_HASH_SHA224:
    case ALG_HASH_RIPEMD160:
    case ALG_HASH_CRC32:
    case ALG_HASH_SSL3:
      return true;
    default:
      return false;
  }
}

// Copies the digest record as raw bytes and reports its size as the digest length, so a digest
// type must hold the digest bytes and nothing else.
template <class TDigest>
size_t Store(const TDigest& Digest, uint8_t* Out) {
  static_assert(sizeof(TDigest) <= MaxDigestSize);
  std::memcpy(Out, &Digest, sizeof(TDigest));
  return sizeof(TDigest);
}

// Being noreturn, it lets the default case of HashFinal end without a return value.
[[noreturn]] void RaiseUnsupported(int32_t Algorithm) {
  throw EHashFunctionUnsupportedError(FormatText("Unsupported algorithm (%d)", Algorithm));
}

}  // namespace

// --- TBuiltInMACKey ---

void TBuiltInMACKey::Reset() { SetValue({}); }

// Rounds up to whole bytes: 128 bits give 127 / 8 + 1 = 16 bytes and 129 give 17. The division
// truncates toward zero, so 0 bits still give one byte, and the clamp turns a negative count into
// an empty key. The 64-bit arithmetic keeps Bits - 1 from overflowing at the lowest int32_t.
void TBuiltInMACKey::Generate(int32_t Bits, const TRDN*, const TProgressFunc&, void*) {
  const int64_t Count = std::max<int64_t>((int64_t{Bits} - 1) / 8 + 1, 0);
  platform::TSecretBytes Key(static_cast<size_t>(Count));
  RandomBytes(Key.data(), static_cast<int32_t>(Count));
  SetValue(Key);
}

void TBuiltInMACKey::ImportPublic(const void* Buffer, int32_t Size, const TRDN*) {
  SetValue(BytesAt(Buffer, Size));
}

// On return Size holds the key length in both the query and the copy case, so a caller can ask
// first, allocate, and call again with the same variable.
void TBuiltInMACKey::ExportPublic(void* Buffer, int32_t& Size, const TRDN*) {
  const auto Needed = static_cast<int32_t>(FValue.size());
  if (Size == 0 || Buffer == nullptr) {
    Size = Needed;
    return;
  }
  // Checked before anything is written, so a refused export leaves the buffer and Size as they
  // were.
  if (Size < Needed) throw EBuiltInCryptoProviderError("Buffer too small");
  std::copy(FValue.begin(), FValue.end(), static_cast<uint8_t*>(Buffer));
  Size = Needed;
}

TCustomCryptoKey* TBuiltInMACKey::Clone(const TRDN*) {
  // The copy is registered with (and later freed by) the built-in provider's CloneKey.
  if (dynamic_cast<TBuiltInCryptoProvider*>(CryptoProvider()) == nullptr)
    throw EBuiltInCryptoProviderError("Unsupported crypto provider");
  // Held by a unique_ptr until both values are set, so an exception while copying them does not
  // leak the new key.
  auto Copy = std::make_unique<TBuiltInMACKey>(CryptoProvider());
  Copy->SetValue(FValue);
  Copy->SetIV(FIV);
  return Copy.release();
}

// The public-only flag makes no difference, as a MAC key has no secret half. The nonce counts too:
// two keys with equal bytes but different nonces are unequal.
bool TBuiltInMACKey::Equals(TCustomCryptoKey& Source, bool, const TRDN*) {
  return Source.Algorithm() == Algorithm() && Source.Value() == FValue && Source.IV() == FIV;
}

// --- TBuiltInHashFunction ---

TBuiltInHashFunction::TBuiltInHashFunction(int32_t Algorithm, const TRDN*, TCustomCryptoKey* Key)
    : FAlgorithm(Algorithm),
      FHash(IsMACAlgorithmId(Algorithm) && !IsUMAC(Algorithm) ? HashIdOfHMACAlgorithm(Algorithm) : Algorithm),
      FCtxMD2{},
      FCtxMD5{},
      FCtxSHA1{},
      FCtxSHA256{},
      FCtxSHA512{},
      FCtxRMD160{},
      FKeyMaterial(Key),
      FUseHMAC(IsMACAlgorithmId(Algorithm) && !IsUMAC(Algorithm)) {
  // Comes before Reset so that an unknown algorithm is reported as such, not as bad key material.
  // Reset then starts the first message and, for a MAC, fetches the key, which is why a missing
  // key already fails in the constructor.
  if (!IsAlgorithmSupported(Algorithm)) RaiseUnsupported(Algorithm);
  Reset();
}

TBuiltInHashFunction::TBuiltInHashFunction(std::span<const uint8_t> OID, const TRDN* Parameters,
                                           TCustomCryptoKey* Key)
    : TBuiltInHashFunction(HashOIDToAlgorithmId(OID), Parameters, Key) {}

// The contexts and kept HMAC states are copied by value, so the copy need not hash the pads again.
// The UMAC object sits behind a pointer and is cloned, otherwise both engines would feed the same
// computation. A new field that carries message state must be added to this list.
TBuiltInHashFunction::TBuiltInHashFunction(const TBuiltInHashFunction& Source)
    : FAlgorithm(Source.FAlgorithm),
      FHash(Source.FHash),
      FCtxMD2(Source.FCtxMD2),
      FCtxMD5(Source.FCtxMD5),
      FCtxSHA1(Source.FCtxSHA1),
      FCtxSHA256(Source.FCtxSHA256),
      FCtxSHA512(Source.FCtxSHA512),
      FCtxRMD160(Source.FCtxRMD160),
      FCRC32(Source.FCRC32),
      FDigest(Source.FDigest),
      FKeyMaterial(Source.FKeyMaterial),
      FUseHMAC(Source.FUseHMAC),
      FHMACBlockSize(Source.FHMACBlockSize),
      FCtxUMAC(Source.FCtxUMAC ? Source.FCtxUMAC->Clone() : nullptr),
      FHMACStates(Source.FHMACStates),
      FUMACKey(Source.FUMACKey) {}

// An HMAC's hash state after the inner pad stands for the key: wipe it.
TBuiltInHashFunction::~TBuiltInHashFunction() {
  platform::SecureZero(&FCtxMD5, sizeof(FCtxMD5));
  platform::SecureZero(&FCtxSHA1, sizeof(FCtxSHA1));
  platform::SecureZero(&FCtxSHA256, sizeof(FCtxSHA256));
  platform::SecureZero(&FCtxSHA512, sizeof(FCtxSHA512));
  platform::SecureZero(&FCtxRMD160, sizeof(FCtxRMD160));
  platform::SecureZero(&FHMACStates, sizeof(FHMACStates));
}

bool TBuiltInHashFunction::IsAlgorithmSupported(int32_t Algorithm) {
  // A digest size alone is not enough: the id must also be a hash run here, an HMAC over a known
  // hash, or a UMAC.
  return crypto::GetDigestSizeBits(Algorithm) > 0 &&
         (IsComputedHash(Algorithm) || HashIdOfHMACAlgorithm(Algorithm) != ALG_UNKNOWN || IsUMAC(Algorithm));
}

bool TBuiltInHashFunction::IsAlgorithmSupported(std::span<const uint8_t> OID) {
  return IsAlgorithmSupported(HashOIDToAlgorithmId(OID));
}

int32_t TBuiltInHashFunction::GetDigestSizeBits(int32_t Algorithm) {
  // The qualifier is needed: an unqualified call would find this class's own static method and
  // recurse.
  const int32_t Bits = crypto::GetDigestSizeBits(Algorithm);
  if (Bits < 0) RaiseUnsupported(Algorithm);
  return Bits;
}

int32_t TBuiltInHashFunction::GetDigestSizeBits(std::span<const uint8_t> OID) {
  const int32_t Algorithm = HashOIDToAlgorithmId(OID);
  // Handled here and not in the overload below so that the message shows the OID the caller passed
  // instead of the unknown algorithm's number.
  if (Algorithm == ALG_UNKNOWN)
    throw EHashFunctionUnsupportedError(FormatText("Unsupported algorithm (%s)", platform::OIDToStr(OID).c_str()));
  return GetDigestSizeBits(Algorithm);
}

// A null pointer fails the cast just like a key of another class, so both raise the same error.
// The key is looked up at each use, so one given to SetKeyMaterial is picked up by the next Reset
// or finish.
TBuiltInMACKey& TBuiltInHashFunction::MACKey() const {
  auto* Key = dynamic_cast<TBuiltInMACKey*>(FKeyMaterial);
  if (Key == nullptr) throw EHashFunctionError("Invalid key material");
  return *Key;
}

// SHA-224 shares its context with SHA-256, and SHA-384 with SHA-512, so one engine can run only
// one hash of each pair at a time. The SSL3 pair starts two contexts that then see the same data.
// Errors name FAlgorithm, the id the caller asked for, not the hash under an HMAC.
void TBuiltInHashFunction::HashInit(int32_t Hash) {
  switch (Hash) {
    case ALG_HASH_SHA1: SHA1Init(FCtxSHA1); break;
    case ALG_HASH_MD5: MD5Init(FCtxMD5); break;
    case ALG_HASH_MD2: MD2Init(FCtxMD2); break;
    case ALG_HASH_SHA256: SHA256Init(FCtxSHA256); break;
    case ALG_HASH_SHA224: SHA224Init(FCtxSHA256); break;
    case ALG_HASH_SHA384: SHA384Init(FCtxSHA512); break;
    case ALG_HASH_SHA512: SHA512Init(FCtxSHA512); break;
    case ALG_HASH_RIPEMD160: RIPEMD160Init(FCtxRMD160); break;
    case ALG_HASH_CRC32: FCRC32 = 0; break;
    case ALG_HASH_SSL3:
      MD5Init(FCtxMD5);
      SHA1Init(FCtxSHA1);
      break;
    default: RaiseUnsupported(FAlgorithm);
  }
}

void TBuiltInHashFunction::HashUpdate(int32_t Hash, const uint8_t* Data, uint32_t Size) {
  switch (Hash) {
    case ALG_HASH_SHA1: SHA1Update(FCtxSHA1, Data, Size); break;
    case ALG_HASH_MD5: MD5Update(FCtxMD5, Data, Size); break;
    case ALG_HASH_MD2: MD2Update(FCtxMD2, Data, static_cast<int32_t>(Size)); break;
    case ALG_HASH_SHA256: SHA256Update(FCtxSHA256, Data, Size); break;
    case ALG_HASH_SHA224: SHA224Update(FCtxSHA256, Data, Size); break;
    case ALG_HASH_SHA384: SHA384Update(FCtxSHA512, Data, Size); break;
    case ALG_HASH_SHA512: SHA512Update(FCtxSHA512, Data, Size); break;
    case ALG_HASH_RIPEMD160: RIPEMD160Update(FCtxRMD160, Data, static_cast<int32_t>(Size)); break;
    case ALG_HASH_CRC32: FCRC32 = CRC32Update(Data, Size, FCRC32); break;
    case ALG_HASH_SSL3:
      MD5Update(FCtxMD5, Data, Size);
      SHA1Update(FCtxSHA1, Data, Size);
      break;
    default: RaiseUnsupported(FAlgorithm);
  }
}

size_t TBuiltInHashFunction::HashFinal(int32_t Hash, uint8_t* Out) {
  switch (Hash) {
    case ALG_HASH_SHA1: return Store(SHA1Final(FCtxSHA1), Out);
    case ALG_HASH_MD5: return Store(MD5Final(FCtxMD5), Out);
    case ALG_HASH_MD2: return Store(MD2Final(FCtxMD2), Out);
    case ALG_HASH_SHA256: return Store(SHA256Final(FCtxSHA256), Out);
    case ALG_HASH_SHA224: return Store(SHA224Final(FCtxSHA256), Out);
    case ALG_HASH_SHA384: return Store(SHA384Final(FCtxSHA512), Out);
    case ALG_HASH_SHA512: return Store(SHA512Final(FCtxSHA512), Out);
    case ALG_HASH_RIPEMD160: return Store(RIPEMD160Final(FCtxRMD160), Out);
    case ALG_HASH_CRC32:
      // The register goes out lowest byte first on any platform: 0x12345678 becomes 78 56 34 12.
      platform::StoreLE32(Out, FCRC32);
      return 4;
    default: RaiseUnsupported(FAlgorithm);
  }
}

// With a 64-byte block, a 100-byte HMAC-SHA256 key becomes its 32-byte digest, while a key of
// exactly 64 bytes stays as it is. The hashing overwrites the running context, so call this only
// before a message starts or after its digest has been taken. The returned span points into the
// key object and is good only until the key's value changes.
std::span<const uint8_t> TBuiltInHashFunction::ShortenedKey(TBuiltInMACKey& Key) {
  if (Key.ValueBytes().size() > static_cast<size_t>(FHMACBlockSize)) {
    uint8_t Digest[MaxDigestSize];
    HashInit(FHash);
    InPieces(Key.ValueBytes(), [&](const uint8_t* Data, uint32_t Size) { HashUpdate(FHash, Data, Size); });
    Key.SetValue({Digest, HashFinal(FHash, Digest)});
    platform::SecureZero(Digest, sizeof(Digest));
  }
  return Key.ValueBytes();
}

// Key must be no longer than a block, which ShortenedKey ensures. Bytes past the key's end keep
// the plain Fill, which amounts to padding the key with zeros: a key byte 0x0B under Fill 0x36
// gives 0x3D. Only the first FHMACBlockSize bytes of the pad are hashed.
void TBuiltInHashFunction::FeedPad(std::span<const uint8_t> Key, uint8_t Fill) {
  uint8_t Pad[128];
  std::memset(Pad, Fill, sizeof(Pad));
  for (size_t Index = 0; Index < Key.size(); ++Index) Pad[Index] ^= Key[Index];
  HashUpdate(FHash, Pad, static_cast<uint32_t>(FHMACBlockSize));
  platform::SecureZero(Pad, sizeof(Pad));
}

// The hash contexts are plain records, copied byte for byte.
void TBuiltInHashFunction::SaveHashState(uint8_t* To) const {
  // Saves only the context FHash uses. The cases must match those of LoadHashState, and a hash
  // missing here cannot run under HMAC.
  switch (FHash) {
    case ALG_HASH_SHA1: std::memcpy(To, &FCtxSHA1, sizeof(FCtxSHA1)); break;
    case ALG_HASH_MD5: std::memcpy(To, &FCtxMD5, sizeof(FCtxMD5)); break;
    case ALG_HASH_SHA224:
    case ALG_HASH_SHA256: std::memcpy(To, &FCtxSHA256, sizeof(FCtxSHA256)); break;
    case ALG_HASH_SHA384:
    case ALG_HASH_SHA512: std::memcpy(To, &FCtxSHA512, sizeof(FCtxSHA512)); break;
    case ALG_HASH_RIPEMD160: std::memcpy(To, &FCtxRMD160, sizeof(FCtxRMD160)); break;
    default: RaiseUnsupported(FAlgorithm);
  }
}

void TBuiltInHashFunction::LoadHashState(const uint8_t* From) {
  switch (FHash) {
    case ALG_HASH_SHA1: std::memcpy(&FCtxSHA1, From, sizeof(FCtxSHA1)); break;
    case ALG_HASH_MD5: std::memcpy(&FCtxMD5, From, sizeof(FCtxMD5)); break;
    case ALG_HASH_SHA224:
    case ALG_HASH_SHA256: std::memcpy(&FCtxSHA256, From, sizeof(FCtxSHA256)); break;
    case ALG_HASH_SHA384:
    case ALG_HASH_SHA512: std::memcpy(&FCtxSHA512, From, sizeof(FCtxSHA512)); break;
    case ALG_HASH_RIPEMD160: std::memcpy(&FCtxRMD160, From, sizeof(FCtxRMD160)); break;
    default: RaiseUnsupported(FAlgorithm);
  }
}

void TBuiltInHashFunction::StartPadded(std::span<const uint8_t> Key, uint8_t Fill) {
  THMACStates& States = FHMACStates;
  // Valid is needed because an empty key would otherwise match the initial KeySize of 0 and load
  // states that were never computed. The sizes are compared first, which keeps the byte comparison
  // within both keys.
  const bool Known = States.Valid && States.KeySize == Key.size() && std::equal(Key.begin(), Key.end(), States.Key);
  // Both pads are computed together, since a message needs the inner one in Reset and the outer
  // one in FinishInto. Later messages with the same key then cost one state copy for each.
  if (!Known) {
    HashInit(FHash);
    FeedPad(Key, 0x5C);
    SaveHashState(States.Outer);
    HashInit(FHash);
    FeedPad(Key, 0x36);
    SaveHashState(States.Inner);
    std::copy(Key.begin(), Key.end(), States.Key);
    States.KeySize = Key.size();
    States.Valid = true;
  }
  LoadHashState(Fill == 0x36 ? States.Inner : States.Outer);
}

void TBuiltInHashFunction::Reset() {
  if (FUseHMAC) {
    // Must be set before ShortenedKey and FeedPad, which both read it: 128 bytes for SHA-384 and
    // SHA-512, 64 for the other hashes.
    FHMACBlockSize = FAlgorithm == ALG_MAC_HMAC_SHA384 || FAlgorithm == ALG_MAC_HMAC_SHA512 ? 128 : 64;
    StartPadded(ShortenedKey(MACKey()), 0x36);
  } else if (IsUMAC(FAlgorithm)) {
    const std::span<const uint8_t> Key = MACKey().ValueBytes();
    // Compares against a private copy of the key bytes, so a key changed in place inside the same
    // key object is noticed. An unchanged key keeps the existing TUMAC and only restarts its
    // message.
    if (FCtxUMAC && std::equal(Key.begin(), Key.end(), FUMACKey.begin(), FUMACKey.end())) {
      FCtxUMAC->Reset();
    } else {
      FUMACKey = platform::SecretCopy(Key);
      // The tag length in bytes follows from the id: the first UMAC id gives 4, the next 8, and so
      // on in steps of 4.
      FCtxUMAC = std::make_unique<TUMAC>(FUMACKey, 4 * (FAlgorithm - ALG_MAC_UMAC32 + 1));
    }
  } else {
    HashInit(FHash);
  }
}

void TBuiltInHashFunction::Update(const void* Buffer, int32_t Size) { Update(BytesAt(Buffer, Size)); }

void TBuiltInHashFunction::Update(std::span<const uint8_t> Data) {
  // The constructor's Reset creates FCtxUMAC for UMAC algorithms and for no others, so the pointer
  // also tells which kind of engine this is.
  if (FCtxUMAC)
    InPieces(Data, [&](const uint8_t* Piece, uint32_t Size) { FCtxUMAC->Update(Piece, static_cast<int32_t>(Size)); });
  else
    InPieces(Data, [&](const uint8_t* Piece, uint32_t Size) { HashUpdate(FHash, Piece, Size); });
}

void TBuiltInHashFunction::Update(platform::TStream& Stream, int64_t Count) {
  ReadStreamInPieces(Stream, Count, [&](const void* Piece, int32_t Size) { Update(Piece, Size); });
}

ByteArray TBuiltInHashFunction::Finish() {
  // Going through a local buffer keeps the assignment apart from FDigest, which FinishInto itself
  // uses as its work area for a UMAC tag.
  uint8_t Digest[2 * MaxDigestSize];
  const size_t Size = FinishInto(Digest);
  FDigest.assign(Digest, Digest + Size);
  return FDigest;
}

// Completes the message in one of four ways: UMAC tag, HMAC, SSL3 pair or plain digest. The length
// of Out is checked only after the computation has been finalised, so even a call that raises for
// a small Out uses up the message, and Reset is needed before the next one.
size_t TBuiltInHashFunction::FinishInto(std::span<uint8_t> Out) {
  if (FCtxUMAC) {
    // The tag's bytes are kept for reuse: after the first packet this allocates nothing.
    FCtxUMAC->Final(MACKey().NonceBytes(), FDigest);
    if (FDigest.size() > Out.size()) throw EHashFunctionError("Buffer too small for the digest");
    std::copy(FDigest.begin(), FDigest.end(), Out.begin());
    return FDigest.size();
  }
  uint8_t Digest[2 * MaxDigestSize];
  size_t Size = 0;
  if (FUseHMAC) {
    TBuiltInMACKey& Key = MACKey();
    uint8_t Inner[MaxDigestSize];
    // The inner digest must leave the context first, because ShortenedKey may hash in that context
    // and StartPadded overwrites it with the outer state. The result is the hash of the outer pad
    // followed by this inner digest.
    const size_t InnerSize = HashFinal(FHash, Inner);
    // The key is read again here; one set since Reset is shortened like any other.
    StartPadded(ShortenedKey(Key), 0x5C);
    HashUpdate(FHash, Inner, static_cast<uint32_t>(InnerSize));
    Size = HashFinal(FHash, Digest);
  } else if (FHash == ALG_HASH_SSL3) {
    // The MD5 digest comes first and SHA-1 follows directly after it, 16 + 20 = 36 bytes in all.
    Size = Store(MD5Final(FCtxMD5), Digest);
    Size += Store(SHA1Final(FCtxSHA1), Digest + Size);
  } else {
    Size = HashFinal(FHash, Digest);
  }
  if (Size > Out.size()) throw EHashFunctionError("Buffer too small for the digest");
  std::copy_n(Digest, Size, Out.begin());
  return Size;
}

std::unique_ptr<TBuiltInHashFunction> TBuiltInHashFunction::Clone() const {
  return std::make_unique<TBuiltInHashFunction>(*this);
}

void TBuiltInHashFunction::SetHashFunctionProp(std::string_view, const ByteArray&) {}

ByteArray TBuiltInHashFunction::GetHashFunctionProp(std::string_view, const ByteArray& Default) const {
  return Default;
}

}  // namespace corvane::crypto
