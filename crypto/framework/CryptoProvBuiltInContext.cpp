// The built-in provider's operation context: engine choice, accessors, context properties,
// output estimates and cloning.
#include "crypto/framework/CryptoProvBuiltInContext.h"

#include <algorithm>
#include <string>

#include "crypto/framework/CryptoProvBuiltIn.h"
#include "crypto/framework/CryptoProvBuiltInSymCiphers.h"
#include "crypto/framework/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::FormatText;
using TRDN = TRelativeDistinguishedName;
using Type = TBuiltInCryptoContextType;
using SymMode = TBuiltInSymmetricCryptoMode;

namespace {

// Being noreturn, it lets value-returning functions end in a call to it, as the default case of
// EstimateOutputSize does.
[[noreturn]] void Fail(const char* Message) { throw EBuiltInCryptoProviderError(Message); }

// Runs while the delegating constructor's arguments are evaluated, so an unsupported OID raises
// before any part of the context exists.
int32_t ContextAlgorithmOf(TAlgorithmBytes AlgOID) {
  const int32_t Algorithm = OIDToAlgorithmId(AlgOID, true);
  if (Algorithm == ALG_UNKNOWN)
    throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%s)", platform::OIDToStr(AlgOID).c_str()));
  return Algorithm;
}

// Shared by the getter and the setter of the padding property, so a value that was read can be set
// again. No padding is an empty value.
constexpr std::string_view PKCS5PaddingName = "pkcs#5";

}  // namespace

// The engine has to exist before the parameters are applied, because SetContextProp chooses its
// path by FContextType and works on the engine. A parameter that does not suit the engine raises
// here and the construction fails.
TBuiltInCryptoContext::TBuiltInCryptoContext(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                             TCustomCryptoProvider& Prov, const TRDN* Params)
    : TCustomCryptoContext(&Prov), FAlgorithm(Algorithm) {
  CreateEngine(Mode, Key, Params);
  ForEachParam(Params, [&](std::string_view PropID, const ByteArray& Value) { SetContextProp(PropID, Value); });
}

TBuiltInCryptoContext::TBuiltInCryptoContext(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode,
                                             TCustomCryptoKey* Key, TCustomCryptoProvider& Prov, const TRDN* Params)
    : TBuiltInCryptoContext(ContextAlgorithmOf(AlgOID), Mode, Key, Prov, Params) {}

TBuiltInCryptoContext::~TBuiltInCryptoContext() = default;

// Builds one engine, FSymCrypto or FHashFunction, and sets FContextType to match; the other
// methods rely on that pairing. A hash or MAC context also gets its operation here, while a
// cipher's FOperation is not touched.
void TBuiltInCryptoContext::CreateEngine(int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params) {
  if (IsSymmetricAlgorithmId(FAlgorithm)) {
    // The cipher factory comes from the built-in provider class, so another provider, or none,
    // makes the cast null and is refused.
    auto* BuiltIn = dynamic_cast<TBuiltInCryptoProvider*>(CryptoProvider());
    if (BuiltIn == nullptr) Fail("Invalid cryptographic provider");
    FSymCrypto = BuiltIn->CreateSymmetricCryptoFactory()->CreateInstance(FAlgorithm, ProviderModeToBuiltInMode(Mode));
    // The generic id names a key not yet bound to a cipher: there is nothing to run.
    if (!FSymCrypto) throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%d)", FAlgorithm));
    FContextType = Type::cctSymCrypto;
    FSymCrypto->SetKeyMaterial(Key);
  } else if (IsHashAlgorithmId(FAlgorithm)) {
    FHashFunction = std::make_unique<TBuiltInHashFunction>(FAlgorithm);
  } else if (IsMACAlgorithmId(FAlgorithm)) {
    // A null key fails this cast as well, so a MAC context cannot exist without a MAC key. A plain
    // hash takes no notice of Key.
    if (dynamic_cast<TBuiltInMACKey*>(Key) == nullptr) Fail("Invalid key material");
    // The engine gets Params at once, and the constructor then applies the same entries again
    // through SetContextProp.
    FHashFunction = std::make_unique<TBuiltInHashFunction>(FAlgorithm, Params, Key);
  } else {
    throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%d)", FAlgorithm));
  }
  if (FHashFunction) {
    FContextType = Type::cctHash;
    FOperation = TBuiltInCryptoContextOperation::ccoHash;
  }
}

// Takes ownership of Engine and destroys the previous one. Engine must not be null and must be for
// the same algorithm, since FAlgorithm stays as it is and the digest size is derived from it.
void TBuiltInCryptoContext::ReplaceHashFunction(std::unique_ptr<TBuiltInHashFunction> Engine) {
  if (FContextType != Type::cctHash) Fail("Not a hash context");
  FHashFunction = std::move(Engine);
}

// The gate to FSymCrypto, which is null in a hash context; callers that have not checked the type
// themselves go through here.
TBuiltInSymmetricCrypto& TBuiltInCryptoContext::RequireSymCrypto() const {
  if (FContextType != Type::cctSymCrypto) Fail("Not a symmetric cipher context");
  return *FSymCrypto;
}

// CCM passes either way. GCM passes only with CCMOnly false, and every other mode raises.
TBuiltInSymmetricCrypto& TBuiltInCryptoContext::RequireAEADMode(bool CCMOnly) const {
  TBuiltInSymmetricCrypto& Cipher = RequireSymCrypto();
  if (Cipher.Mode() != SymMode::cmCCM && (CCMOnly || Cipher.Mode() != SymMode::cmGCM))
    Fail("Invalid cipher mode of operation");
  return Cipher;
}

// --- accessors ---

int32_t TBuiltInCryptoContext::AlgorithmClass() const { return CryptoProvider()->GetAlgorithmClass(FAlgorithm); }

// A hash or MAC context answers 0 here, where BlockSize raises.
int32_t TBuiltInCryptoContext::KeySize() const {
  return FContextType == Type::cctSymCrypto ? FSymCrypto->KeySize() : 0;
}

int32_t TBuiltInCryptoContext::BlockSize() const { return RequireSymCrypto().BlockSize(); }

// The result is in bits, unlike EstimateOutputSize, which divides the same figure by 8.
int32_t TBuiltInCryptoContext::DigestSize() const {
  if (FContextType != Type::cctHash) Fail("Not a hash context");
  return TBuiltInHashFunction::GetDigestSizeBits(FAlgorithm);
}

// Translates back to the provider's mode numbers, the reverse of the conversion made in
// CreateEngine.
int32_t TBuiltInCryptoContext::Mode() const { return BuiltInModeToProviderMode(RequireSymCrypto().Mode()); }

int32_t TBuiltInCryptoContext::Padding() const {
  return RequireSymCrypto().Padding() == TBuiltInSymmetricCipherPadding::cpPKCS5 ? SYM_PADDING_PKCS5
                                                                                   : SYM_PADDING_NONE;
}

// Any value other than SYM_PADDING_PKCS5 switches padding off without an error. The padding
// property is stricter and raises on a name it does not know.
void TBuiltInCryptoContext::SetPadding(int32_t Value) {
  RequireSymCrypto().SetPadding(Value == SYM_PADDING_PKCS5 ? TBuiltInSymmetricCipherPadding::cpPKCS5
                                                           : TBuiltInSymmetricCipherPadding::cpNone);
}

// These four values follow from the algorithm, key and mode given at construction, so the setters
// raise whatever the value, even the current one.
void TBuiltInCryptoContext::SetKeySize(int32_t) { Fail("Cannot change read-only property"); }
void TBuiltInCryptoContext::SetBlockSize(int32_t) { Fail("Cannot change read-only property"); }
void TBuiltInCryptoContext::SetDigestSize(int32_t) { Fail("Cannot change read-only property"); }
void TBuiltInCryptoContext::SetMode(int32_t) { Fail("Cannot change read-only property"); }

// --- properties ---

ByteArray TBuiltInCryptoContext::GetContextProp(std::string_view PropID, const ByteArray& Default) {
  // A hash or MAC context leaves every property to its engine, so the lines below deal with
  // ciphers and may use FSymCrypto directly.
  if (FContextType == Type::cctHash) return FHashFunction->GetHashFunctionProp(PropID, Default);
  if (PropID == CTXPROP_SKIP_KEYSTREAM_BYTES) {
    // The engine's class decides, not the algorithm id: a cast that gives null means another
    // cipher, which has no keystream skip.
    auto* RC4 = dynamic_cast<TBuiltInRC4SymmetricCrypto*>(FSymCrypto.get());
    if (RC4 == nullptr) Fail("Not a RC4 context");
    return IntegerToPropertyBuffer(RC4->SkipKeystreamBytes());
  }
  if (PropID == CTXPROP_CTR_LITTLE_ENDIAN) return BooleanToPropertyBuffer(RequireSymCrypto().CTRLittleEndian());
  if (PropID == CTXPROP_AEAD_NONCE) return RequireAEADMode(false).Nonce();
  if (PropID == CTXPROP_AEAD_TAG_SIZE) return IntegerToPropertyBuffer(RequireAEADMode(false).TagSize());
  if (PropID == CTXPROP_AEAD_ASSOCIATED_DATA) return BooleanToPropertyBuffer(RequireAEADMode(false).AssociatedData());
  // CCM authenticates the lengths of the associated data and the payload ahead of the data itself,
  // so they are properties of the context. GCM needs neither in advance, and asking for them there
  // raises.
  if (PropID == CTXPROP_CCM_A_SIZE)
    return IntegerToPropertyBuffer(static_cast<int32_t>(RequireAEADMode(true).AssociatedDataSize()));
  if (PropID == CTXPROP_CCM_PAYLOAD_SIZE)
    return IntegerToPropertyBuffer(static_cast<int32_t>(RequireAEADMode(true).PayloadSize()));
  if (PropID == CTXPROP_PADDING_TYPE)
    return Padding() == SYM_PADDING_PKCS5 ? platform::BytesOf(PKCS5PaddingName) : ByteArray{};
  // The public-key properties, on a context that is not a public-key one.
  if (PropID == CTXPROP_USE_ALGORITHM_PREFIX) Fail("Not a RSA context");
  if (PropID == CTXPROP_INPUT_IS_HASH) Fail("Not a public key operation context");
  // These two read as empty instead of raising, and the caller's Default is not used.
  // SetContextProp accepts them without effect.
  if (PropID == CTXPROP_HASH_ALGORITHM || PropID == CTXPROP_HASH_FUNC_OID) return {};
  if (PropID == CTXPROP_ALG_SCHEME || PropID == CTXPROP_SALT_SIZE || PropID == CTXPROP_TRAILER_FIELD ||
      PropID == CTXPROP_MGF_ALGORITHM)
    Fail("Invalid context");
  return Default;
}

// Mirrors GetContextProp, with the same checks for each property. An id that no branch names is
// ignored for a cipher, so a parameter list may carry entries meant for something else.
void TBuiltInCryptoContext::SetContextProp(std::string_view PropID, const ByteArray& Value) {
  if (FContextType == Type::cctHash) {
    FHashFunction->SetHashFunctionProp(PropID, Value);
    return;
  }
  if (PropID == CTXPROP_SKIP_KEYSTREAM_BYTES) {
    auto* RC4 = dynamic_cast<TBuiltInRC4SymmetricCrypto*>(FSymCrypto.get());
    if (RC4 == nullptr) Fail("Not a RC4 context");
    RC4->SetSkipKeystreamBytes(PropertyBufferToInteger(Value, 0));
  } else if (PropID == CTXPROP_CTR_LITTLE_ENDIAN) {
    RequireSymCrypto().SetCTRLittleEndian(PropertyBufferToBoolean(Value, false));
  } else if (PropID == CTXPROP_AEAD_NONCE) {
    RequireAEADMode(false).SetNonce(Value);
  } else if (PropID == CTXPROP_AEAD_TAG_SIZE) {
    RequireAEADMode(false).SetTagSize(PropertyBufferToInteger(Value, 0));
  } else if (PropID == CTXPROP_AEAD_ASSOCIATED_DATA) {
    RequireAEADMode(false).SetAssociatedData(PropertyBufferToBoolean(Value, false));
  } else if (PropID == CTXPROP_CCM_A_SIZE) {
    RequireAEADMode(true).SetAssociatedDataSize(PropertyBufferToInteger(Value, 0));
  } else if (PropID == CTXPROP_CCM_PAYLOAD_SIZE) {
    RequireAEADMode(true).SetPayloadSize(PropertyBufferToInteger(Value, 0));
  } else if (PropID == CTXPROP_PADDING_TYPE) {
    RequireSymCrypto();
    // The name turns padding on, an empty value turns it off, and anything else, such as pkcs#7,
    // raises and leaves the padding unchanged.
    if (platform::CompareContent(Value, platform::BytesOf(PKCS5PaddingName)))
      SetPadding(SYM_PADDING_PKCS5);
    else if (Value.empty())
      SetPadding(SYM_PADDING_NONE);
    else
      throw EBuiltInCryptoProviderError(
          FormatText("Unsupported property value (%s)", platform::StringOf(Value).c_str()));
  } else if (PropID == CTXPROP_USE_ALGORITHM_PREFIX) {
    Fail("Not a RSA context");
  } else if (PropID == CTXPROP_INPUT_IS_HASH) {
    Fail("Not a public key operation context");
  } else if (PropID == CTXPROP_ALG_SCHEME || PropID == CTXPROP_SALT_SIZE || PropID == CTXPROP_TRAILER_FIELD ||
             PropID == CTXPROP_MGF_ALGORITHM) {
    Fail("Invalid context");
  }
}

// --- cloning and sizes ---

TCustomCryptoContext* TBuiltInCryptoContext::Clone(const TRDN*) {
  // Only a hash or MAC can be copied midway; a cipher context raises.
  if (FContextType != Type::cctHash) Fail("Cannot clone a context");
  TCustomCryptoProvider& Prov = *CryptoProvider();
  // The provider makes the new context, so it can be released through the provider like any other.
  // The key goes along because a MAC engine cannot be built without it. The fresh engine is only a
  // placeholder until the copy of the running one replaces it.
  TCustomCryptoContext* Copy = Prov.HashInit(FAlgorithm, FHashFunction->KeyMaterial(), nullptr, {}, nullptr);
  try {
    auto* BuiltIn = dynamic_cast<TBuiltInCryptoContext*>(Copy);
    if (BuiltIn == nullptr) Fail("Invalid context");
    BuiltIn->ReplaceHashFunction(FHashFunction->Clone());
  } catch (...) {
    // Until it is returned, Copy is a raw pointer that nobody else will release, so any failure
    // has to give it back to the provider before the exception goes on.
    Prov.ReleaseCryptoContext(Copy);
    throw;
  }
  return Copy;
}

// For ciphers this is a size to reserve, which can exceed what is really produced; for hashes it
// is the digest length.
int64_t TBuiltInCryptoContext::EstimateOutputSize(int64_t InSize) {
  switch (FContextType) {
    case Type::cctSymCrypto: {
      // At least 1, so an engine that reports a block size of 0 does not cause a division by zero.
      const int64_t Block = std::max(FSymCrypto->BlockSize(), 1);
      // Rounds up to whole blocks: with 16-byte blocks, 16 stays 16 and 17 becomes 32. A negative
      // size counts as 0. For 0 the division -1 / 16 truncates to 0, so one full block results,
      // while a block size of 1 gives 0.
      int64_t Size = ((std::max<int64_t>(InSize, 0) - 1) / Block + 1) * Block;
      if (FOperation == TBuiltInCryptoContextOperation::ccoEncrypt) {
        // PKCS#5 adds a full block when the input already fills its last one: 16 bytes become 32.
        // For 17 bytes the estimate is 48, although the padded text takes 32.
        if (Padding() == SYM_PADDING_PKCS5) Size += Block;
        // An authenticated mode appends its tag to the ciphertext.
        const SymMode Mode = FSymCrypto->Mode();
        if (Mode == SymMode::cmGCM || Mode == SymMode::cmCCM) Size += FSymCrypto->TagSize();
      }
      return Size;
    }
    case Type::cctHash:
      // The length of the input plays no part: a 256-bit digest gives 32 bytes.
      return TBuiltInHashFunction::GetDigestSizeBits(FAlgorithm) / 8;
    default:
      Fail("Invalid context");
  }
}

}  // namespace corvane::crypto
