// A minimal symmetric provider for the facade tests: contexts that drive the built-in cipher
// engine directly (made by the extended cipher factory), with the provider mode codes,
// padding codes and context properties the facade uses. EnsureSymmetricProvider registers
// it with the process-wide manager when that has no provider serving ciphers.
#pragma once

#include <algorithm>
#include <map>
#include <memory>

#include "TestProviders.h"
#include "crypto/framework/CryptoProvBuiltInEx.h"
#include "crypto/framework/CryptoProvBuiltInSymFactory.h"
#include "crypto/framework/CryptoProvDefault.h"
#include "crypto/framework/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"

namespace corvane::crypto::test {

// Lets facade tests reach the built-in cipher engines through the provider interface. Both
// directions start in Open, which builds a context around a new engine, gives it the key and the
// properties, initialises it and registers it. Update and final calls then find the engine through
// the context they are handed, until ReleaseCryptoContext destroys it. The provider owns its keys
// and contexts in maps keyed by raw pointer, and callers hold only those pointers.
// EnsureSymmetricProvider installs one such provider for the whole process.
class TSymEngineContext : public TCustomCryptoContext {
public:
  TSymEngineContext(TCustomCryptoProvider* Provider, int32_t Algorithm, TBuiltInSymmetricCryptoPtr Engine)
      : TCustomCryptoContext(Provider), FAlgorithm(Algorithm), Engine(std::move(Engine)) {}
  int32_t Algorithm() const override { return FAlgorithm; }
  int32_t AlgorithmClass() const override { return Engine->IsStreamCipher() ? ALG_CLASS_STREAM : ALG_CLASS_BLOCK; }
  int32_t KeySize() const override { return Engine->KeySize(); }
  void SetKeySize(int32_t) override { NotUsed(); }
  int32_t BlockSize() const override { return Engine->BlockSize(); }
  void SetBlockSize(int32_t) override { NotUsed(); }
  // NotUsed() takes the place of a return statement here, so it must not return normally: running
  // off the end of a function with a result is undefined behaviour.
  int32_t DigestSize() const override { NotUsed(); }
  void SetDigestSize(int32_t) override { NotUsed(); }
  int32_t Mode() const override { return BuiltInModeToProviderMode(Engine->Mode()); }
  void SetMode(int32_t) override { NotUsed(); }
  // Two codes only: 1 for PKCS5 and 0 for whatever else the engine reports.
  int32_t Padding() const override { return Engine->Padding() == TBuiltInSymmetricCipherPadding::cpPKCS5 ? 1 : 0; }
  // A value other than 1 turns padding off. Padding is not among the properties SetContextProp
  // handles, so Open never sets it from Params; it has to be set on the context.
  void SetPadding(int32_t Value) override {
    Engine->SetPadding(Value == 1 ? TBuiltInSymmetricCipherPadding::cpPKCS5 : TBuiltInSymmetricCipherPadding::cpNone);
  }
  // A property not listed here gives back the caller's Default, and that includes
  // CTXPROP_SKIP_KEYSTREAM_BYTES, which can be set but not read.
  ByteArray GetContextProp(std::string_view PropID, const ByteArray& Default) override {
    if (PropID == CTXPROP_CTR_LITTLE_ENDIAN) return BooleanToPropertyBuffer(Engine->CTRLittleEndian());
    if (PropID == CTXPROP_AEAD_NONCE) return Engine->Nonce();
    if (PropID == CTXPROP_AEAD_TAG_SIZE) return IntegerToPropertyBuffer(Engine->TagSize());
    if (PropID == CTXPROP_AEAD_ASSOCIATED_DATA) return BooleanToPropertyBuffer(Engine->AssociatedData());
    if (PropID == CTXPROP_CCM_A_SIZE) return IntegerToPropertyBuffer(int32_t(Engine->AssociatedDataSize()));
    if (PropID == CTXPROP_CCM_PAYLOAD_SIZE) return IntegerToPropertyBuffer(int32_t(Engine->PayloadSize()));
    return Default;
  }
  // A property id that matches no branch is ignored without an error.
  void SetContextProp(std::string_view PropID, const ByteArray& Value) override {
    if (PropID == CTXPROP_SKIP_KEYSTREAM_BYTES)
      dynamic_cast<TBuiltInRC4SymmetricCrypto&>(*Engine).SetSkipKeystreamBytes(PropertyBufferToInteger(Value, 0));
    else if (PropID == CTXPROP_CTR_LITTLE_ENDIAN)
      Engine->SetCTRLittleEndian(PropertyBufferToBoolean(Value, false));
    else if (PropID == CTXPROP_AEAD_NONCE)
      Engine->SetNonce(Value);
    else if (PropID == CTXPROP_AEAD_TAG_SIZE)
      Engine->SetTagSize(PropertyBufferToInteger(Value, 0));
    else if (PropID == CTXPROP_AEAD_ASSOCIATED_DATA)
      Engine->SetAssociatedData(PropertyBufferToBoolean(Value, false));
    else if (PropID == CTXPROP_CCM_A_SIZE)
      Engine->SetAssociatedDataSize(PropertyBufferToInteger(Value, 0));
    else if (PropID == CTXPROP_CCM_PAYLOAD_SIZE)
      Engine->SetPayloadSize(PropertyBufferToInteger(Value, 0));
  }
  TCustomCryptoContext* Clone(const TRDN*) override { NotUsed(); }
  int64_t EstimateOutputSize(int64_t) override { NotUsed(); }

  int32_t FAlgorithm;
  TBuiltInSymmetricCryptoPtr Engine;
};

// The using declarations keep the base class overloads visible; the overrides below would
// otherwise hide them by name.
class TSymEngineProvider : public TStubProvider {
public:
  using TStubProvider::GetAlgorithmProperty;
  using TStubProvider::IsAlgorithmSupported;

  // The generic id is accepted without asking the factory; other ids must first pass the symmetric
  // id test. The mode plays no part in the answer.
  bool IsAlgorithmSupported(int32_t Algorithm, int32_t) override {
    return Algorithm == ALG_CIPHER_GENERIC || (IsSymmetricAlgorithmId(Algorithm) && FFactory.IsAlgorithmSupported(Algorithm));
  }
  // The OID forms turn the OID into an id and pass it to the id form, so both give the same
  // answer. The algorithm parameters are ignored.
  bool IsAlgorithmSupported(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode) override {
    return IsAlgorithmSupported(OIDToAlgorithmId(AlgOID, true), Mode);
  }
  int32_t GetAlgorithmClass(int32_t Algorithm) override {
    if (!IsSymmetricAlgorithmId(Algorithm)) return ALG_CLASS_NONE;
    // Decided from the id because no engine exists yet; a context asks its engine instead, so a
    // new stream cipher has to be added here as well.
    return Algorithm == ALG_CIPHER_RC4 || Algorithm == ALG_CIPHER_IDENTITY ? ALG_CLASS_STREAM : ALG_CLASS_BLOCK;
  }
  int32_t GetAlgorithmClass(TAlgorithmBytes AlgOID, TAlgorithmBytes) override {
    return GetAlgorithmClass(OIDToAlgorithmId(AlgOID, true));
  }
  // An id without default lengths throws, with the id in decimal: 0x7099 appears as 28825. A known
  // id with an unlisted property gives an empty array.
  ByteArray GetAlgorithmProperty(int32_t Algorithm, int32_t, std::string_view PropID) override {
    int32_t KeyLen = 0, BlockLen = 0;
    if (!FFactory.GetDefaultKeyAndBlockLengths(Algorithm, KeyLen, BlockLen))
      throw ECryptoProviderError(platform::FormatText("Unsupported algorithm (%d)", Algorithm));
    if (PropID == ALGPROP_DEFAULT_KEY_SIZE) return IntegerToPropertyBuffer(KeyLen);
    if (PropID == ALGPROP_BLOCK_SIZE) return IntegerToPropertyBuffer(BlockLen);
    return {};
  }
  ByteArray GetAlgorithmProperty(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode, std::string_view PropID) override {
    return GetAlgorithmProperty(OIDToAlgorithmId(AlgOID, true), Mode, PropID);
  }

  // The key stays owned by FKeys; the caller gets a plain pointer and gives it back through
  // ReleaseKey.
  TCustomCryptoKey* CreateKey(int32_t Algorithm, int32_t Mode, const TRDN*) override {
    auto Key = std::make_unique<TBuiltInSymmetricCryptoKey>(this);
    Key->ChangeAlgorithm(Algorithm);
    Key->SetMode(Mode);
    return Register(FKeys, std::move(Key));
  }
  void ReleaseKey(TCustomCryptoKey*& Key) override {
    // A key that is not in FKeys, null included, is left as it is without an error, unlike an
    // unknown context, which throws.
    if (Unregister(FKeys, Key)) Key = nullptr;
  }

  TCustomCryptoContext* EncryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                                    const TProgressFunc&, void*) override {
    return Open(Algorithm, Mode, Key, Params, true);
  }
  TCustomCryptoContext* EncryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode, TCustomCryptoKey* Key,
                                    const TRDN* Params, const TProgressFunc&, void*) override {
    return Open(OIDToAlgorithmId(AlgOID, true), Mode, Key, Params, true);
  }
  TCustomCryptoContext* DecryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                                    const TProgressFunc&, void*) override {
    return Open(Algorithm, Mode, Key, Params, false);
  }
  TCustomCryptoContext* DecryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode, TCustomCryptoKey* Key,
                                    const TRDN* Params, const TProgressFunc&, void*) override {
    return Open(OIDToAlgorithmId(AlgOID, true), Mode, Key, Params, false);
  }
  // Pointers and sizes go to the engine unchanged, so its size query works through the provider
  // too: a null Out asks only for the size.
  void EncryptUpdate(TCustomCryptoContext* Context, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                     const TRDN*, const TProgressFunc&, void*) override {
    Engine(Context).EncryptUpdate(In, InSize, Out, OutSize);
  }
  void DecryptUpdate(TCustomCryptoContext* Context, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                     const TRDN*, const TProgressFunc&, void*) override {
    Engine(Context).DecryptUpdate(In, InSize, Out, OutSize);
  }
  void EncryptFinal(TCustomCryptoContext* Context, void* Out, int32_t& Size, const TRDN*, const TProgressFunc&,
                    void*) override {
    Engine(Context).FinalizeEncryption(Out, Size);
  }
  // Size comes back as the engine sets it. RunJob in the engine tests reads a negative value as
  // failed authentication.
  void DecryptFinal(TCustomCryptoContext* Context, void* Out, int32_t& Size, const TRDN*, const TProgressFunc&,
                    void*) override {
    Engine(Context).FinalizeDecryption(Out, Size);
  }
  void ReleaseCryptoContext(TCustomCryptoContext*& Context) override {
    // Throws for null, for a context of another provider and for one already released, since none
    // of them is in FContexts.
    if (!Unregister(FContexts, Context)) throw ECryptoProviderError("Invalid context");
    Context = nullptr;
  }

private:
  template <class TMap, class TObject>
  TObject* Register(TMap& Objects, std::unique_ptr<TObject> Object) {
    // Taken before the move, which leaves Object empty.
    TObject* Raw = Object.get();
    // Runs while Object still owns the instance, so an exception here frees it and leaves no map
    // entry.
    DoCreateObject(*Raw);
    Objects.emplace(Raw, std::move(Object));
    return Raw;
  }
  template <class TMap, class TObject>
  bool Unregister(TMap& Objects, TObject* Object) {
    // Looks up the address without touching the object, so a foreign pointer just gives false.
    const auto Found = Objects.find(Object);
    if (Found == Objects.end()) return false;
    // Has to come before erase, which destroys the object.
    DoDestroyObject(*Object);
    Objects.erase(Found);
    return true;
  }

  TBuiltInSymmetricCrypto& Engine(TCustomCryptoContext* Context) {
    // The cast gives null both for a null context and for one of another class, so the two share
    // one error.
    auto* Own = dynamic_cast<TSymEngineContext*>(Context);
    if (Own == nullptr) throw ECryptoProviderError("Invalid context");
    return *Own->Engine;
  }

  TCustomCryptoContext* Open(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                             bool Encrypting) {
    if (!IsAlgorithmSupported(Algorithm, Mode))
      throw ECryptoProviderError(platform::FormatText("Unsupported algorithm (%d)", Algorithm));
    auto Context = std::make_unique<TSymEngineContext>(
        this, Algorithm, FFactory.CreateInstance(Algorithm, ProviderModeToBuiltInMode(Mode)));
    // Key and properties go in before initialisation, so that the engine starts with its nonce,
    // tag size and counter order in place.
    Context->Engine->SetKeyMaterial(Key);
    // A null Params means no properties. Entries are applied in order, so of two with the same id
    // the later one is set last.
    for (size_t I = 0; Params != nullptr && I < Params->Count(); ++I)
      Context->SetContextProp(platform::StringOf(Params->Types(I)), Params->Values(I));
    // Fixes the direction; the update and final calls on this context have to match it.
    Encrypting ? Context->Engine->InitializeEncryption() : Context->Engine->InitializeDecryption();
    // Registered only after every step has succeeded; an exception before this destroys the
    // context with its unique_ptr.
    return Register(FContexts, std::move(Context));
  }

  TBuiltInExtendedSymmetricCryptoFactory FFactory;
  std::map<TCustomCryptoKey*, std::unique_ptr<TCustomCryptoKey>> FKeys;
  // Declared after FKeys and so destroyed before it: remaining contexts go while the keys given to
  // their engines still exist.
  std::map<TCustomCryptoContext*, std::unique_ptr<TSymEngineContext>> FContexts;
};

// Registers one TSymEngineProvider as the process-wide manager's default unless that
// manager already has a provider that serves ciphers.
inline void EnsureSymmetricProvider() {
  // The static initialiser runs once, on the first call, even with several threads; later changes
  // of the default provider are not looked at.
  static const bool Done = [] {
    TBuiltInCryptoProviderManager& Manager = DefaultCryptoProviderManager();
    TCustomCryptoProvider* Default = Manager.DefaultCryptoProvider();
    // AES-128 in CBC mode is the probe for a provider that serves ciphers.
    if (Default == nullptr || !Default->IsAlgorithmSupported(ALG_CIPHER_AES128, SYM_MODE_CBC)) {
      // Static because the manager is given a reference to the object, which has to outlive this
      // call.
      static auto Provider = CreateCryptoProvider<TSymEngineProvider>();
      Manager.SetDefaultCryptoProvider(*Provider);
    }
    return true;
  }();
  (void)Done;
}

}  // namespace corvane::crypto::test
