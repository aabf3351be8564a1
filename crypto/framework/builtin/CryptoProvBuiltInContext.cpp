// The built-in provider's operation context: engine choice, accessors, context properties,
// output estimates and cloning.
#include "crypto/framework/builtin/CryptoProvBuiltInContext.h"

#include <algorithm>
#include <string>

#include "crypto/framework/builtin/CryptoProvBuiltIn.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKIDSA.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSymCiphers.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::FormatText;
using TRDN = TRelativeDistinguishedName;
using Type = TBuiltInCryptoContextType;
using SymMode = TBuiltInSymmetricCryptoMode;

namespace {

// Because this does not return, value-returning functions such as PublicKeyOperationOf and
// EstimateOutputSize can end a branch with it and need no dummy return.
[[noreturn]] void Fail(const char* Message) { throw EBuiltInCryptoProviderError(Message); }

// Runs while the delegating constructor's arguments are evaluated, so an unknown OID throws before
// any engine is built.
int32_t ContextAlgorithmOf(TAlgorithmBytes AlgOID) {
  const int32_t Algorithm = OIDToAlgorithmId(AlgOID, true);
  if (Algorithm == ALG_UNKNOWN)
    throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%s)", platform::OIDToStr(AlgOID).c_str()));
  return Algorithm;
}

// The getters and setters share these two names, so a value read from a context can be written
// back to one.
constexpr std::string_view PKCS5PaddingName = "pkcs#5";
constexpr std::string_view SSLHashName = "ssl-hash";

[[noreturn]] void RaiseUnsupportedValue(const ByteArray& Value) {
  throw EBuiltInCryptoProviderError(FormatText("Unsupported property value (%s)", platform::StringOf(Value).c_str()));
}

bool Equal(const ByteArray& Value, std::string_view Text) {
  return platform::CompareContent(Value, platform::BytesOf(Text));
}

// An id can pass IsPublicKeyAlgorithmId in CreateEngine and still have no engine here; it is then
// refused by number.
std::unique_ptr<TBuiltInPublicKeyCrypto> CreatePublicKeyEngine(int32_t Algorithm) {
  switch (Algorithm) {
    case ALG_PK_RSA: return std::make_unique<TBuiltInRSAPublicKeyCrypto>();
    case ALG_PK_DSA: return std::make_unique<TBuiltInDSAPublicKeyCrypto>();
    default: throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%d)", Algorithm));
  }
}

// Output estimates for public-key contexts go through this mapping. ccoHash, or any other
// operation not listed, throws, so the context's operation must be set to one of these six first.
TBuiltInPublicKeyOperation PublicKeyOperationOf(TBuiltInCryptoContextOperation Operation) {
  using Op = TBuiltInCryptoContextOperation;
  switch (Operation) {
    case Op::ccoEncrypt: return pkoEncrypt;
    case Op::ccoDecrypt: return pkoDecrypt;
    case Op::ccoSign: return pkoSign;
    case Op::ccoVerify: return pkoVerify;
    case Op::ccoSignDetached: return pkoSignDetached;
    case Op::ccoVerifyDetached: return pkoVerifyDetached;
    default: Fail("Invalid context");
  }
}

}  // namespace

// The engine must exist before Params are applied: SetContextProp picks its target by
// FContextType, which CreateEngine sets. If a parameter is refused, the exception leaves the
// constructor and the engine is destroyed with the members, so no half-configured context remains.
TBuiltInCryptoContext::TBuiltInCryptoContext(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                             TCustomCryptoProvider& Prov, const TRDN* Params)
    : TCustomCryptoContext(&Prov), FAlgorithm(Algorithm) {
  CreateEngine(Mode, Key, Params);
  ForEachParam(Params, [&](std::string_view PropID, const ByteArray& Value) { SetContextProp(PropID, Value); });
}

// The OID's own algorithm parameters are not read here; settings reach the engine through Params
// alone.
TBuiltInCryptoContext::TBuiltInCryptoContext(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode,
                                             TCustomCryptoKey* Key, TCustomCryptoProvider& Prov, const TRDN* Params)
    : TBuiltInCryptoContext(ContextAlgorithmOf(AlgOID), Mode, Key, Prov, Params) {}

TBuiltInCryptoContext::~TBuiltInCryptoContext() = default;

// Tries the id as a cipher, a public-key algorithm, a hash and a MAC, in that order, and creates
// one engine. FContextType is set once that engine exists, and the accessors test it, not the
// pointer, before they dereference.
void TBuiltInCryptoContext::CreateEngine(int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params) {
  if (IsSymmetricAlgorithmId(FAlgorithm)) {
    // The cipher comes from the provider's virtual factory method, so a derived provider can
    // change which cipher classes its contexts use. That method belongs to TBuiltInCryptoProvider,
    // hence the cast. The factory is a temporary that dies at the end of the creating statement,
    // so a cipher must not keep a reference to it.
    auto* BuiltIn = dynamic_cast<TBuiltInCryptoProvider*>(CryptoProvider());
    if (BuiltIn == nullptr) Fail("Invalid cryptographic provider");
    FSymCrypto = BuiltIn->CreateSymmetricCryptoFactory()->CreateInstance(FAlgorithm, ProviderModeToBuiltInMode(Mode));
    // The generic id names a key not yet bound to a cipher: there is nothing to run.
    if (!FSymCrypto) throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%d)", FAlgorithm));
    FContextType = Type::cctSymCrypto;
    FSymCrypto->SetKeyMaterial(Key);
  } else if (IsPublicKeyAlgorithmId(FAlgorithm)) {
    // A public-key operation has nothing to work with without its key.
    if (Key == nullptr) Fail("Invalid key material");
    // A limit of zero or less means no limit. With a limit of 4096, a 4096-bit key passes and a
    // 4097-bit key is refused before an engine is made.
    const int32_t Max = CryptoProvider()->Options().MaxPublicKeySize();
    if (Max > 0 && Key->Bits() > Max) Fail("Public key is too long");
    FPKICrypto = CreatePublicKeyEngine(FAlgorithm);
    FContextType = Type::cctPKICrypto;
    FPKICrypto->SetKeyMaterial(Key);
  } else if (IsHashAlgorithmId(FAlgorithm)) {
    // A plain hash takes no key, so Key is dropped here. Params still reach the engine through
    // SetContextProp once the constructor goes on.
    FHashFunction = std::make_unique<TBuiltInHashFunction>(FAlgorithm);
  } else if (IsMACAlgorithmId(FAlgorithm)) {
    // The cast yields null both for a missing key and for a key of another kind, so one test
    // refuses both.
    if (dynamic_cast<TBuiltInMACKey*>(Key) == nullptr) Fail("Invalid key material");
    FHashFunction = std::make_unique<TBuiltInHashFunction>(FAlgorithm, Params, Key);
  } else {
    throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%d)", FAlgorithm));
  }
  // Hashes and MACs have a single direction, so their operation is known already. For ciphers and
  // public-key engines FOperation is not set here, because the direction is not known yet.
  if (FHashFunction) {
    FContextType = Type::cctHash;
    FOperation = TBuiltInCryptoContextOperation::ccoHash;
  }
}

// Takes ownership of Engine and destroys the old one. FAlgorithm stays as it was and DigestSize
// reads it, so the new engine must compute the same algorithm. It must not be null either, since
// the property calls dereference it unchecked.
void TBuiltInCryptoContext::ReplaceHashFunction(std::unique_ptr<TBuiltInHashFunction> Engine) {
  if (FContextType != Type::cctHash) Fail("Not a hash context");
  FHashFunction = std::move(Engine);
}

TBuiltInSymmetricCrypto& TBuiltInCryptoContext::RequireSymCrypto() const {
  if (FContextType != Type::cctSymCrypto) Fail("Not a symmetric cipher context");
  return *FSymCrypto;
}

// The caller supplies the error text, so the same check can report a different message for
// different properties.
TBuiltInPublicKeyCrypto& TBuiltInCryptoContext::RequirePKICrypto(const char* Refusal) const {
  if (FContextType != Type::cctPKICrypto) Fail(Refusal);
  return *FPKICrypto;
}

// Two refusals are possible: a context with no public-key engine fails with Refusal, while a DSA
// context passes that check and fails with "Not a RSA context".
TBuiltInRSAPublicKeyCrypto& TBuiltInCryptoContext::RequireRSA(const char* Refusal) const {
  auto* RSA = dynamic_cast<TBuiltInRSAPublicKeyCrypto*>(&RequirePKICrypto(Refusal));
  if (RSA == nullptr) Fail("Not a RSA context");
  return *RSA;
}

// With CCMOnly false both CCM and GCM pass; with it true GCM is refused too. The two size
// properties ask for CCM alone because CCM encodes the payload and associated data lengths in its
// first block and must know them before it starts.
TBuiltInSymmetricCrypto& TBuiltInCryptoContext::RequireAEADMode(bool CCMOnly) const {
  TBuiltInSymmetricCrypto& Cipher = RequireSymCrypto();
  if (Cipher.Mode() != SymMode::cmCCM && (CCMOnly || Cipher.Mode() != SymMode::cmGCM))
    Fail("Invalid cipher mode of operation");
  return Cipher;
}

// --- accessors ---

int32_t TBuiltInCryptoContext::AlgorithmClass() const { return CryptoProvider()->GetAlgorithmClass(FAlgorithm); }

// Unlike BlockSize and DigestSize this does not throw for the wrong kind of context: a hash or MAC
// context, or a public-key engine without a key, gives 0.
int32_t TBuiltInCryptoContext::KeySize() const {
  if (FContextType == Type::cctSymCrypto) return FSymCrypto->KeySize();
  if (FContextType == Type::cctPKICrypto && FPKICrypto->KeyMaterial() != nullptr)
    return FPKICrypto->KeyMaterial()->Bits();
  return 0;
}

int32_t TBuiltInCryptoContext::BlockSize() const { return RequireSymCrypto().BlockSize(); }

// The size is in bits and comes from the algorithm id, not from the running engine, so it can be
// asked at any stage of the hash.
int32_t TBuiltInCryptoContext::DigestSize() const {
  if (FContextType != Type::cctHash) Fail("Not a hash context");
  return TBuiltInHashFunction::GetDigestSizeBits(FAlgorithm);
}

int32_t TBuiltInCryptoContext::Mode() const { return BuiltInModeToProviderMode(RequireSymCrypto().Mode()); }

int32_t TBuiltInCryptoContext::Padding() const {
  return RequireSymCrypto().Padding() == TBuiltInSymmetricCipherPadding::cpPKCS5 ? SYM_PADDING_PKCS5
                                                                                   : SYM_PADDING_NONE;
}

// Any value other than SYM_PADDING_PKCS5 turns padding off without an error. The padding property
// in SetContextProp is stricter and refuses names it does not know.
void TBuiltInCryptoContext::SetPadding(int32_t Value) {
  RequireSymCrypto().SetPadding(Value == SYM_PADDING_PKCS5 ? TBuiltInSymmetricCipherPadding::cpPKCS5
                                                           : TBuiltInSymmetricCipherPadding::cpNone);
}

// Key size, block size, digest size and mode follow from the algorithm, key and mode given at
// creation, so these four setters throw whatever the context or value.
void TBuiltInCryptoContext::SetKeySize(int32_t) { Fail("Cannot change read-only property"); }
void TBuiltInCryptoContext::SetBlockSize(int32_t) { Fail("Cannot change read-only property"); }
void TBuiltInCryptoContext::SetDigestSize(int32_t) { Fail("Cannot change read-only property"); }
void TBuiltInCryptoContext::SetMode(int32_t) { Fail("Cannot change read-only property"); }

// --- properties ---

ByteArray TBuiltInCryptoContext::GetContextProp(std::string_view PropID, const ByteArray& Default) {
  // Hash and MAC contexts hand over every property id, so none of the ids below is examined for
  // them.
  if (FContextType == Type::cctHash) return FHashFunction->GetHashFunctionProp(PropID, Default);
  if (PropID == CTXPROP_SKIP_KEYSTREAM_BYTES) {
    // In a public-key context FSymCrypto is null and the cast gives null as well, so that case
    // ends in the same refusal as a cipher other than RC4.
    auto* RC4 = dynamic_cast<TBuiltInRC4SymmetricCrypto*>(FSymCrypto.get());
    if (RC4 == nullptr) Fail("Not a RC4 context");
    return IntegerToPropertyBuffer(RC4->SkipKeystreamBytes());
  }
  if (PropID == CTXPROP_CTR_LITTLE_ENDIAN) return BooleanToPropertyBuffer(RequireSymCrypto().CTRLittleEndian());
  if (PropID == CTXPROP_AEAD_NONCE) return RequireAEADMode(false).Nonce();
  if (PropID == CTXPROP_AEAD_TAG_SIZE) return IntegerToPropertyBuffer(RequireAEADMode(false).TagSize());
  if (PropID == CTXPROP_AEAD_ASSOCIATED_DATA) return BooleanToPropertyBuffer(RequireAEADMode(false).AssociatedData());
  if (PropID == CTXPROP_CCM_A_SIZE)
    return IntegerToPropertyBuffer(static_cast<int32_t>(RequireAEADMode(true).AssociatedDataSize()));
  if (PropID == CTXPROP_CCM_PAYLOAD_SIZE)
    return IntegerToPropertyBuffer(static_cast<int32_t>(RequireAEADMode(true).PayloadSize()));
  if (PropID == CTXPROP_PADDING_TYPE)
    return Padding() == SYM_PADDING_PKCS5 ? platform::BytesOf(PKCS5PaddingName) : ByteArray{};
  // Default is returned just for ids that neither this method nor GetPKIProp knows. A known
  // property whose value is empty comes back empty, not as Default.
  ByteArray Value;
  if (GetPKIProp(PropID, Value)) return Value;
  return Default;
}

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
    // Checked before the value is looked at, so a context that is not a cipher is refused for its
    // kind even when the value is unsupported too. An empty value means no padding, which is also
    // what the getter returns for it.
    RequireSymCrypto();
    if (platform::CompareContent(Value, platform::BytesOf(PKCS5PaddingName)))
      SetPadding(SYM_PADDING_PKCS5);
    else if (Value.empty())
      SetPadding(SYM_PADDING_NONE);
    else
      RaiseUnsupportedValue(Value);
  } else {
    SetPKIProp(PropID, Value);
  }
}

// The public-key rows of the property table. Reading "hash-algorithm" or "hash-func-oid"
// from a context of another kind gives an empty value (writing is ignored); the others
// refuse such a context.
bool TBuiltInCryptoContext::GetPKIProp(std::string_view PropID, ByteArray& Value) const {
  const bool PublicKey = FContextType == Type::cctPKICrypto;
  if (PropID == CTXPROP_USE_ALGORITHM_PREFIX) {
    Value = BooleanToPropertyBuffer(RequireRSA("Not a RSA context").UseAlgorithmPrefix());
  } else if (PropID == CTXPROP_INPUT_IS_HASH) {
    Value = BooleanToPropertyBuffer(RequirePKICrypto("Not a public key operation context").InputIsHash());
  } else if (PropID == CTXPROP_HASH_ALGORITHM) {
    // FPKICrypto is null in a cipher context, and a DSA engine fails the cast, so both give the
    // empty value. The SSL3 scheme is reported by name instead of by a hash OID.
    auto* RSA = dynamic_cast<TBuiltInRSAPublicKeyCrypto*>(FPKICrypto.get());
    Value = RSA == nullptr                    ? ByteArray{}
            : RSA->CryptoType() == rsapktSSL3 ? platform::BytesOf(SSLHashName)
                                              : HashAlgorithmIdToOID(RSA->HashAlgorithm());
  } else if (PropID == CTXPROP_HASH_FUNC_OID) {
    // A DSA context is a public-key context, so it is refused here, although the same context
    // reads "hash-algorithm" as empty.
    Value = PublicKey ? RequireRSA("Not a RSA context").HashFuncOID() : ByteArray{};
  } else if (PropID == CTXPROP_ALG_SCHEME) {
    const TBuiltInRSAPublicKeyCryptoType Scheme = RequireRSA("Invalid context").CryptoType();
    // Schemes other than OAEP and PSS all read as "pkcs#1", rsapktSSL3 included. Writing that
    // value back to an SSL3 context would therefore change its scheme to rsapktPKCS1.
    Value = platform::BytesOf(Scheme == rsapktOAEP ? "oaep" : Scheme == rsapktPSS ? "pss" : "pkcs#1");
  } else if (PropID == CTXPROP_SALT_SIZE) {
    Value = IntegerToPropertyBuffer(RequireRSA("Invalid context").SaltSize());
  } else if (PropID == CTXPROP_TRAILER_FIELD) {
    Value = IntegerToPropertyBuffer(RequireRSA("Invalid context").TrailerField());
  } else if (PropID == CTXPROP_MGF_ALGORITHM) {
    Value = AlgorithmIdToOID(RequireRSA("Invalid context").MGFAlgorithm());
  } else {
    // Tells GetContextProp that the id is unknown, so that it falls back to the caller's default.
    return false;
  }
  return true;
}

// An id that matches no row is ignored without an error, so a misspelt property in Params goes
// unnoticed on cipher and public-key contexts.
void TBuiltInCryptoContext::SetPKIProp(std::string_view PropID, const ByteArray& Value) {
  const bool PublicKey = FContextType == Type::cctPKICrypto;
  if (PropID == CTXPROP_USE_ALGORITHM_PREFIX) {
    RequireRSA("Not a RSA context").SetUseAlgorithmPrefix(PropertyBufferToBoolean(Value, false));
  } else if (PropID == CTXPROP_INPUT_IS_HASH) {
    RequirePKICrypto("Not a public key operation context").SetInputIsHash(PropertyBufferToBoolean(Value, false));
  } else if (PropID == CTXPROP_HASH_ALGORITHM) {
    // Any hash resets the scheme: a caller wanting OAEP or PSS names the hash first.
    if (auto* RSA = dynamic_cast<TBuiltInRSAPublicKeyCrypto*>(FPKICrypto.get())) {
      if (Equal(Value, SSLHashName)) {
        RSA->SetCryptoType(rsapktSSL3);
      } else {
        // Setting "alg-scheme" to "pss" and then a hash OID ends with rsapktPKCS1; the hash first
        // and "pss" second ends with rsapktPSS.
        RSA->SetCryptoType(rsapktPKCS1);
        RSA->SetHashAlgorithm(HashOIDToAlgorithmId(Value));
      }
    }
  } else if (PropID == CTXPROP_HASH_FUNC_OID) {
    if (PublicKey) RequireRSA("Not a RSA context").SetHashFuncOID(Value);
  } else if (PropID == CTXPROP_ALG_SCHEME) {
    // The context is checked before the value. SSL3 cannot be chosen through this property; it is
    // selected by writing "ssl-hash" as the hash algorithm.
    TBuiltInRSAPublicKeyCrypto& RSA = RequireRSA("Invalid context");
    if (Equal(Value, "pkcs#1"))
      RSA.SetCryptoType(rsapktPKCS1);
    else if (Equal(Value, "oaep"))
      RSA.SetCryptoType(rsapktOAEP);
    else if (Equal(Value, "pss"))
      RSA.SetCryptoType(rsapktPSS);
    else
      RaiseUnsupportedValue(Value);
  } else if (PropID == CTXPROP_SALT_SIZE) {
    RequireRSA("Invalid context").SetSaltSize(PropertyBufferToInteger(Value, 0));
  } else if (PropID == CTXPROP_TRAILER_FIELD) {
    RequireRSA("Invalid context").SetTrailerField(PropertyBufferToInteger(Value, 0));
  } else if (PropID == CTXPROP_MGF_ALGORITHM) {
    RequireRSA("Invalid context").SetMGFAlgorithm(OIDToAlgorithmId(Value, false));
  }
}

// --- cloning and sizes ---

TCustomCryptoContext* TBuiltInCryptoContext::Clone(const TRDN*) {
  // Cipher and public-key contexts are refused, because the copy is made by opening a new hash
  // context and swapping its engine.
  if (FContextType != Type::cctHash) Fail("Cannot clone a context");
  TCustomCryptoProvider& Prov = *CryptoProvider();
  // Going through the provider lets it register the copy and own it, so the caller gives it back
  // with ReleaseCryptoContext and does not delete it. A MAC needs its key here, or CreateEngine
  // would refuse the new context. No parameters are passed, since the engine started here is
  // replaced by a clone of this one.
  TCustomCryptoContext* Copy = Prov.HashInit(FAlgorithm, FHashFunction->KeyMaterial(), nullptr, {}, nullptr);
  try {
    auto* BuiltIn = dynamic_cast<TBuiltInCryptoContext*>(Copy);
    if (BuiltIn == nullptr) Fail("Invalid context");
    BuiltIn->ReplaceHashFunction(FHashFunction->Clone());
  } catch (...) {
    // The copy already belongs to the provider, so without this release a failed clone would stay
    // registered there with no caller holding it.
    Prov.ReleaseCryptoContext(Copy);
    throw;
  }
  return Copy;
}

// The result for ciphers is meant for sizing a buffer and can exceed the real output. For hashes
// InSize plays no part.
int64_t TBuiltInCryptoContext::EstimateOutputSize(int64_t InSize) {
  switch (FContextType) {
    case Type::cctSymCrypto: {
      // Raises a block size of 0 to 1, which avoids a division by zero below.
      const int64_t Block = std::max(FSymCrypto->BlockSize(), 1);
      // Rounds up to whole blocks, counting a negative size as 0. With 16-byte blocks, 16 gives
      // (15 / 16 + 1) * 16 = 16 and 20 gives 32. Zero gives 16, because -1 / 16 truncates to 0;
      // with a block of 1 it gives 0.
      int64_t Size = ((std::max<int64_t>(InSize, 0) - 1) / Block + 1) * Block;
      if (FOperation == TBuiltInCryptoContextOperation::ccoEncrypt) {
        // PKCS#5 padding adds a full block when the input already fills its last one: 16 bytes
        // become 32. For 20 bytes the sum is 48 though the padded output is 32, so the estimate
        // errs upwards.
        if (Padding() == SYM_PADDING_PKCS5) Size += Block;
        // An authenticated mode appends its tag to the ciphertext.
        const SymMode Mode = FSymCrypto->Mode();
        if (Mode == SymMode::cmGCM || Mode == SymMode::cmCCM) Size += FSymCrypto->TagSize();
      }
      return Size;
    }
    case Type::cctPKICrypto:
      return FPKICrypto->EstimateOutputSize(InSize, PublicKeyOperationOf(FOperation));
    case Type::cctHash:
      // Converts bits to bytes, so a 256-bit digest gives 32.
      return TBuiltInHashFunction::GetDigestSizeBits(FAlgorithm) / 8;
    default:
      Fail("Invalid context");
  }
}

}  // namespace corvane::crypto
