// The crypto provider interface: the abstract provider, its options, keys, key storages and
// operation contexts, and the exceptions of the provider layer. Facades never compute; they
// pick a provider (CryptoProvManager.h) and drive it through Init, Update and Final calls.
//
// Buffers keep the pointer + size form with the size conventions of the interface:
// - Update and Final: a null output buffer only asks for the size needed (stored in the
//   size argument); otherwise the size is the capacity on entry and the count written on
//   return, and a provider refuses a capacity that is too small.
// - Key exports: a size of 0 asks for the size; a smaller non-zero size raises "Buffer too
//   small".
// Subclasses that override one form of an overloaded operation bring the others back into
// scope with a using-declaration.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "crypto/framework/provider/CryptoProvConsts.h"
#include "platform/Bytes.h"
#include "platform/Exceptions.h"
#include "platform/RelativeDistinguishedName.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

using platform::EBaseError;
CORVANE_DECLARE_EXCEPTION(ECryptoProviderError, EBaseError);
CORVANE_DECLARE_EXCEPTION(ECryptoKeyError, ECryptoProviderError);
CORVANE_DECLARE_EXCEPTION(ECryptoProviderManagerError, ECryptoProviderError);
CORVANE_DECLARE_EXCEPTION(ECryptoProviderInvalidSignatureError, ECryptoProviderError);

// Parameters of a provider call: (property identifier, value) pairs in order; null for none.
using platform::TRelativeDistinguishedName;
// Algorithm OIDs and their DER parameters.
using TAlgorithmBytes = std::span<const uint8_t>;

// Progress of a long operation: total and current work and the caller's data; setting
// Cancel asks the operation to stop.
using TProgressFunc = std::function<void(int64_t Total, int64_t Current, void* Data, bool& Cancel)>;

class TCustomCryptoProvider;
class TCustomCryptoProviderManager;
class TCustomCryptoKeyStorage;
struct TCryptoProviderClass;

// Providers and managers have virtual construction hooks: Init runs on the complete object
// (inside their Create functions) and Deinit before any part of it is torn down (here).
struct THookedDeleter {
  template <class T>
  void operator()(T* Object) const noexcept {
    Object->Deinit();
    delete Object;
  }
};
template <class T>
using THookedPtr = std::unique_ptr<T, THookedDeleter>;
template <class T>
using TCryptoProviderPtr = THookedPtr<T>;

// Common root of the objects a provider makes, so that its lifetime events can name them.
class TCryptoProviderObject {
public:
  virtual ~TCryptoProviderObject() = default;
  TCryptoProviderObject(const TCryptoProviderObject&) = delete;
  TCryptoProviderObject& operator=(const TCryptoProviderObject&) = delete;

protected:
  TCryptoProviderObject() = default;
};

class TCustomCryptoProviderOptions {
public:
  TCustomCryptoProviderOptions() { Init(); }
  virtual ~TCustomCryptoProviderOptions() = default;

  // Sets the defaults; a subclass calls the base first, then sets its own.
  virtual void Init();
  // Copies the settings; a subclass also copies its own when Options is of its class.
  virtual void Assign(const TCustomCryptoProviderOptions& Options);

  // Largest public key in bits that the provider accepts; 0 or less means no limit.
  int32_t MaxPublicKeySize() const noexcept { return FMaxPublicKeySize; }
  void SetMaxPublicKeySize(int32_t Value) noexcept { FMaxPublicKeySize = Value; }

private:
  int32_t FMaxPublicKeySize = 8192;
};

// A key held by one provider; made and released through that provider.
class TCustomCryptoKey : public TCryptoProviderObject {
public:
  explicit TCustomCryptoKey(TCustomCryptoProvider* CryptoProvider) : FCryptoProvider(CryptoProvider) {}

  TCustomCryptoProvider* CryptoProvider() const noexcept { return FCryptoProvider; }

  virtual bool IsPublic() const = 0;
  virtual bool IsSecret() const = 0;
  virtual bool IsExportable() const = 0;
  virtual bool IsPersistent() const = 0;
  virtual bool IsValid() = 0;
  virtual int32_t Bits() const = 0;
  virtual int32_t Algorithm() const = 0;
  virtual TCustomCryptoKeyStorage* KeyStorage() const = 0;
  virtual int32_t Mode() const = 0;
  virtual void SetMode(int32_t Value) = 0;
  virtual platform::ByteArray IV() const = 0;
  virtual void SetIV(std::span<const uint8_t> Value) = 0;
  virtual platform::TSecretBytes Value() const = 0;
  virtual void SetValue(std::span<const uint8_t> Value) = 0;

  virtual void Reset() = 0;
  virtual void Generate(int32_t Bits, const TRelativeDistinguishedName* Params,
                        const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual void ImportPublic(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) = 0;
  virtual void ImportSecret(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) = 0;
  virtual void ExportPublic(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) = 0;
  virtual void ExportSecret(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) = 0;
  // New key objects of the same provider; released through it.
  virtual TCustomCryptoKey* Clone(const TRelativeDistinguishedName* Params) = 0;
  virtual TCustomCryptoKey* ClonePublic(const TRelativeDistinguishedName* Params) = 0;
  virtual void ClearPublic() = 0;
  virtual void ClearSecret() = 0;
  virtual platform::ByteArray GetKeyProp(std::string_view PropID, const platform::ByteArray& Default) = 0;
  virtual void SetKeyProp(std::string_view PropID, const platform::ByteArray& Value) = 0;
  virtual void ChangeAlgorithm(int32_t Algorithm) = 0;
  virtual void PrepareForEncryption(bool MultiUse) = 0;
  virtual void PrepareForSigning(bool MultiUse) = 0;
  virtual void CancelPreparation() = 0;
  virtual bool AsyncOperationFinished() = 0;
  // Base: raises "Unsupported operation".
  virtual bool Equals(TCustomCryptoKey& Key, bool PublicOnly, const TRelativeDistinguishedName* Params);
  virtual void Persistentiate() = 0;

private:
  TCustomCryptoProvider* FCryptoProvider;
};

// A container of keys of one provider.
class TCustomCryptoKeyStorage {
public:
  explicit TCustomCryptoKeyStorage(TCustomCryptoProvider* CryptoProvider) : FCryptoProvider(CryptoProvider) {}
  virtual ~TCustomCryptoKeyStorage() = default;
  TCustomCryptoKeyStorage(const TCustomCryptoKeyStorage&) = delete;
  TCustomCryptoKeyStorage& operator=(const TCustomCryptoKeyStorage&) = delete;

  TCustomCryptoProvider* CryptoProvider() const noexcept { return FCryptoProvider; }

  virtual bool IsPersistent() const = 0;
  virtual TCustomCryptoKey* GetKey(int32_t Index) = 0;
  virtual int32_t Count() const = 0;
  virtual int32_t AddKey(TCustomCryptoKey* Key, const TRelativeDistinguishedName* Params) = 0;
  virtual void RemoveKey(int32_t Index, const TRelativeDistinguishedName* Params) = 0;
  virtual void RemoveKey(TCustomCryptoKey* Key, const TRelativeDistinguishedName* Params) = 0;
  virtual void Clear() = 0;
  virtual TCustomCryptoKeyStorage* Clone(const TRelativeDistinguishedName* Params) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual platform::ByteArray GetStorageProp(std::string_view PropID, const platform::ByteArray& Default) = 0;
  virtual void SetStorageProp(std::string_view PropID, const platform::ByteArray& Value) = 0;

private:
  TCustomCryptoProvider* FCryptoProvider;
};

// The state of one running operation, from its Init call to ReleaseCryptoContext.
class TCustomCryptoContext : public TCryptoProviderObject {
public:
  explicit TCustomCryptoContext(TCustomCryptoProvider* Provider) : FProvider(Provider) {}

  TCustomCryptoProvider* CryptoProvider() const noexcept { return FProvider; }

  virtual int32_t Algorithm() const = 0;
  virtual int32_t AlgorithmClass() const = 0;
  virtual int32_t KeySize() const = 0;
  virtual void SetKeySize(int32_t Value) = 0;
  virtual int32_t BlockSize() const = 0;
  virtual void SetBlockSize(int32_t Value) = 0;
  virtual int32_t DigestSize() const = 0;
  virtual void SetDigestSize(int32_t Value) = 0;
  virtual int32_t Mode() const = 0;
  virtual void SetMode(int32_t Value) = 0;
  virtual int32_t Padding() const = 0;
  virtual void SetPadding(int32_t Value) = 0;
  virtual platform::ByteArray GetContextProp(std::string_view PropID, const platform::ByteArray& Default) = 0;
  virtual void SetContextProp(std::string_view PropID, const platform::ByteArray& Value) = 0;
  virtual TCustomCryptoContext* Clone(const TRelativeDistinguishedName* Params) = 0;
  // Output bytes the context would produce for InSize more input bytes.
  virtual int64_t EstimateOutputSize(int64_t InSize) = 0;

private:
  TCustomCryptoProvider* FProvider;
};

using TCryptoProviderObjectEvent = std::function<void(TCustomCryptoProvider& Sender, TCryptoProviderObject& Obj)>;

class TCustomCryptoProvider {
public:
  using TRDN = TRelativeDistinguishedName;

  virtual ~TCustomCryptoProvider() = default;
  TCustomCryptoProvider(const TCustomCryptoProvider&) = delete;
  TCustomCryptoProvider& operator=(const TCustomCryptoProvider&) = delete;

  // The manager that registered this provider last; kept by the manager.
  TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FCryptoProviderManager; }
  void SetCryptoProviderManager(TCustomCryptoProviderManager* Value) noexcept { FCryptoProviderManager = Value; }
  TCustomCryptoProviderOptions& Options() const noexcept { return *FOptions; }
  // Whether a manager may choose this provider (it stays usable as a manager's default).
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value) noexcept { FEnabled = Value; }

  // Raised when the provider creates a key or context, and before it destroys one.
  TCryptoProviderObjectEvent OnCreateObject;
  TCryptoProviderObjectEvent OnDestroyObject;
  void DoCreateObject(TCryptoProviderObject& Obj);
  void DoDestroyObject(TCryptoProviderObject& Obj);

  virtual std::unique_ptr<TCustomCryptoProviderOptions> CreateOptions();
  // Makes the class the default provider type of the process-wide manager. Every provider
  // class supplies its own; this one names the base type, which any default already is.
  static void SetAsDefault();
  // One shared instance of the provider's own class, made on first use (base: raises).
  virtual TCustomCryptoProvider* GetDefaultInstance();
  // Base: raises "Failed to instantiate the type".
  virtual TCryptoProviderPtr<TCustomCryptoProvider> Clone();

  virtual bool IsAlgorithmSupported(int32_t Algorithm, int32_t Mode);
  virtual bool IsAlgorithmSupported(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode);
  virtual bool IsOperationSupported(int32_t Operation, int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                    const TRDN* Params);
  virtual bool IsOperationSupported(int32_t Operation, TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                    int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params);
  virtual platform::ByteArray GetAlgorithmProperty(int32_t Algorithm, int32_t Mode, std::string_view PropID);
  virtual platform::ByteArray GetAlgorithmProperty(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                                   std::string_view PropID);
  // One of the ALG_CLASS_* codes; ALG_CLASS_NONE for an unknown algorithm.
  virtual int32_t GetAlgorithmClass(int32_t Algorithm) = 0;
  virtual int32_t GetAlgorithmClass(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams) = 0;
  virtual platform::ByteArray GetProviderProp(std::string_view PropID, const platform::ByteArray& Default);
  virtual void SetProviderProp(std::string_view PropID, const platform::ByteArray& Value);

  // Keys and key storages belong to the provider until released through it.
  virtual TCustomCryptoKey* CreateKey(int32_t Algorithm, int32_t Mode, const TRDN* Params) = 0;
  virtual TCustomCryptoKey* CreateKey(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, const TRDN* Params) = 0;
  virtual TCustomCryptoKey* CloneKey(TCustomCryptoKey* Key) = 0;
  virtual void ReleaseKey(TCustomCryptoKey*& Key) = 0;
  virtual void DeleteKey(TCustomCryptoKey*& Key) = 0;
  // A new key holding the unwrapped key.
  virtual TCustomCryptoKey* DecryptKey(const void* EncKey, int32_t EncKeySize, TAlgorithmBytes EncKeyAlgOID,
                                       TAlgorithmBytes EncKeyAlgParams, TCustomCryptoKey* Key,
                                       TAlgorithmBytes KeyAlgOID, TAlgorithmBytes KeyAlgParams, const TRDN* Params,
                                       const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual TCustomCryptoKeyStorage* CreateKeyStorage(bool Persistent, const TRDN* Params) = 0;
  virtual void ReleaseKeyStorage(TCustomCryptoKeyStorage*& KeyStorage) = 0;
  virtual void DeleteKeyStorage(TCustomCryptoKeyStorage*& KeyStorage) = 0;

  // Init calls make a context that the caller gives back with ReleaseCryptoContext.
  virtual TCustomCryptoContext* EncryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                            const TRDN* Params, const TProgressFunc& ProgressFunc,
                                            void* ProgressData) = 0;
  virtual TCustomCryptoContext* EncryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                            TCustomCryptoKey* Key, const TRDN* Params,
                                            const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual TCustomCryptoContext* DecryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                            const TRDN* Params, const TProgressFunc& ProgressFunc,
                                            void* ProgressData) = 0;
  virtual TCustomCryptoContext* DecryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                            TCustomCryptoKey* Key, const TRDN* Params,
                                            const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual TCustomCryptoContext* SignInit(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached,
                                         const TRDN* Params, const TProgressFunc& ProgressFunc,
                                         void* ProgressData) = 0;
  virtual TCustomCryptoContext* SignInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                         bool Detached, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                         void* ProgressData) = 0;
  // SigBuffer null and SigSize 0 open a verification that recovers the signed data.
  virtual TCustomCryptoContext* VerifyInit(int32_t Algorithm, TCustomCryptoKey* Key, const void* SigBuffer,
                                           int32_t SigSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                           void* ProgressData) = 0;
  virtual TCustomCryptoContext* VerifyInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                           TCustomCryptoKey* Key, const void* SigBuffer, int32_t SigSize,
                                           const TRDN* Params, const TProgressFunc& ProgressFunc,
                                           void* ProgressData) = 0;

  virtual void EncryptUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                             int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                             void* ProgressData) = 0;
  virtual void DecryptUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                             int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                             void* ProgressData) = 0;
  virtual void SignUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                          int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                          void* ProgressData) = 0;
  virtual void VerifyUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                            int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                            void* ProgressData) = 0;
  virtual void EncryptFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                            const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual void DecryptFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                            const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual void SignFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                         const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  // A verification result (pkvr*); pkvrFailure with a null buffer.
  virtual int32_t VerifyFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                              const TProgressFunc& ProgressFunc, void* ProgressData) = 0;

  // One-shot operations over Init, Update and Final. A null OutBuffer asks for the size
  // (the context's estimate for InSize) and processes nothing. The progress arguments are
  // taken but not passed on.
  virtual void Encrypt(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize,
                       void* OutBuffer, int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                       void* ProgressData);
  virtual void Encrypt(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode, TCustomCryptoKey* Key,
                       const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const TRDN* Params,
                       const TProgressFunc& ProgressFunc, void* ProgressData);
  virtual void Decrypt(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize,
                       void* OutBuffer, int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                       void* ProgressData);
  virtual void Decrypt(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode, TCustomCryptoKey* Key,
                       const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const TRDN* Params,
                       const TProgressFunc& ProgressFunc, void* ProgressData);
  virtual void Sign(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached, const void* InBuffer, int32_t InSize,
                    void* OutBuffer, int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                    void* ProgressData);
  virtual void Sign(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key, bool Detached,
                    const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const TRDN* Params,
                    const TProgressFunc& ProgressFunc, void* ProgressData);
  // Recovers the signed data into OutBuffer; returns pkvrFailure for a size query.
  virtual int32_t Verify(int32_t Algorithm, TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize,
                         void* OutBuffer, int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                         void* ProgressData);
  virtual int32_t Verify(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                         const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize, const TRDN* Params,
                         const TProgressFunc& ProgressFunc, void* ProgressData);
  virtual int32_t VerifyDetached(int32_t Algorithm, TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize,
                                 const void* SigBuffer, int32_t SigSize, const TRDN* Params,
                                 const TProgressFunc& ProgressFunc, void* ProgressData);
  virtual int32_t VerifyDetached(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                 const void* InBuffer, int32_t InSize, const void* SigBuffer, int32_t SigSize,
                                 const TRDN* Params, const TProgressFunc& ProgressFunc, void* ProgressData);

  // Hash and MAC contexts (Key is the MAC key or null); HashFinal gives the digest or MAC.
  virtual TCustomCryptoContext* HashInit(int32_t Algorithm, TCustomCryptoKey* Key, const TRDN* Params,
                                         const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual TCustomCryptoContext* HashInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                         const TRDN* Params, const TProgressFunc& ProgressFunc,
                                         void* ProgressData) = 0;
  virtual platform::ByteArray HashFinal(TCustomCryptoContext* Context, const TRDN* Params,
                                        const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  virtual void HashUpdate(TCustomCryptoContext* Context, const void* Buffer, int32_t Size, const TRDN* Params,
                          const TProgressFunc& ProgressFunc, void* ProgressData) = 0;
  // Starts a new message in Context with its algorithm and key, keeping what the context has
  // prepared (a MAC's keyed state). False when the provider cannot: the caller then opens a
  // new context. The base answers false.
  virtual bool HashReset(TCustomCryptoContext* Context);
  // Writes the digest or MAC of Context into Out and gives its length; raises when Out is too
  // small. The base copies what HashFinal gives; a provider that can writes it straight in,
  // so a per-packet MAC allocates nothing.
  virtual size_t HashFinalInto(TCustomCryptoContext* Context, std::span<uint8_t> Out);
  virtual platform::ByteArray Hash(int32_t Algorithm, TCustomCryptoKey* Key, const void* Buffer, int32_t Size,
                                   const TRDN* Params, const TProgressFunc& ProgressFunc, void* ProgressData);
  virtual platform::ByteArray Hash(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                   const void* Buffer, int32_t Size, const TRDN* Params,
                                   const TProgressFunc& ProgressFunc, void* ProgressData);

  // Frees a context this provider made and clears the caller's pointer.
  virtual void ReleaseCryptoContext(TCustomCryptoContext*& Context) = 0;

  virtual void RandomInit(const void* BaseData, int32_t BaseDataSize, const TRDN* Params) = 0;
  virtual void RandomSeed(const void* Data, int32_t DataSize) = 0;
  virtual void RandomGenerate(void* Buffer, int32_t Size) = 0;
  virtual int32_t RandomGenerate(int32_t MaxValue) = 0;

  // Byte-array forms of one-shot operations for callers that hold their data in memory: the
  // size is asked first and the result trimmed to what was written. Decryption has none: its
  // count of -1 for a failed authentication tag has no place in a byte array.
  platform::ByteArray Encrypt(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, std::span<const uint8_t> In,
                              const TRDN* Params = nullptr);
  platform::ByteArray Sign(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached, std::span<const uint8_t> In,
                           const TRDN* Params = nullptr);
  int32_t VerifyDetached(int32_t Algorithm, TCustomCryptoKey* Key, std::span<const uint8_t> In,
                         std::span<const uint8_t> Signature, const TRDN* Params = nullptr);
  platform::ByteArray Hash(int32_t Algorithm, TCustomCryptoKey* Key, std::span<const uint8_t> Data,
                           const TRDN* Params = nullptr);

  // Hooks at the end of construction and at the start of destruction; empty here.
  virtual void Init() {}
  virtual void Deinit() {}

protected:
  TCustomCryptoProvider();

  // What each class's SetAsDefault does with its own class.
  static void SetDefaultProviderClass(const TCryptoProviderClass& ProviderClass);

private:
  template <class T, class... TArgs>
  friend TCryptoProviderPtr<T> CreateCryptoProvider(TArgs&&... Args);
  template <class T, class... TArgs>
  friend TCryptoProviderPtr<T> CreateCryptoProviderWithOptions(const TCustomCryptoProviderOptions& Options,
                                                               TArgs&&... Args);

  void CompleteConstruction(const TCustomCryptoProviderOptions* Options);

  TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
  std::unique_ptr<TCustomCryptoProviderOptions> FOptions;
  bool FEnabled = true;
};

// Makes a provider: its own options object (CreateOptions), enabled, then Init.
template <class T, class... TArgs>
TCryptoProviderPtr<T> CreateCryptoProvider(TArgs&&... Args) {
  auto Provider = std::make_unique<T>(std::forward<TArgs>(Args)...);
  Provider->CompleteConstruction(nullptr);
  return TCryptoProviderPtr<T>(Provider.release());
}

// As above, with the new options object copying Options before Init runs.
template <class T, class... TArgs>
TCryptoProviderPtr<T> CreateCryptoProviderWithOptions(const TCustomCryptoProviderOptions& Options,
                                                      TArgs&&... Args) {
  auto Provider = std::make_unique<T>(std::forward<TArgs>(Args)...);
  Provider->CompleteConstruction(&Options);
  return TCryptoProviderPtr<T>(Provider.release());
}

// The provider classes that derive from this one compute in code; those backed by an outside
// engine derive from TExternalCryptoProvider.
class TSoftwareCryptoProvider : public TCustomCryptoProvider {};
class TExternalCryptoProvider : public TSoftwareCryptoProvider {};

}  // namespace corvane::crypto
