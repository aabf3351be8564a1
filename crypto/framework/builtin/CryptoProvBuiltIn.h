// The built-in crypto provider: every hash, MAC and cipher of the system computed by the
// system's own code, reached through the provider interface by algorithm id or OID. It keeps
// every key and context it made until they are released (or it goes away), and a private
// random generator.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

#include "crypto/framework/builtin/CryptoProvBuiltInContext.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSymFactory.h"
#include "crypto/primitives/Random.h"
#include "platform/SharedResource.h"

namespace corvane::crypto {

class TBuiltInCryptoProvider : public TSoftwareCryptoProvider {
public:
  using TRDN = TRelativeDistinguishedName;
  using TCustomCryptoProvider::Decrypt;
  using TCustomCryptoProvider::Encrypt;
  using TCustomCryptoProvider::Hash;
  using TCustomCryptoProvider::Sign;
  using TCustomCryptoProvider::VerifyDetached;

  void Init() override;
  void Deinit() override;
  static void SetAsDefault();
  // The process-wide plain built-in provider, made by the first call; it lives until the
  // process ends and is not registered anywhere by this call.
  TCustomCryptoProvider* GetDefaultInstance() override;

  bool IsAlgorithmSupported(int32_t Algorithm, int32_t Mode) override;
  bool IsAlgorithmSupported(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode) override;
  bool IsOperationSupported(int32_t Operation, int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                            const TRDN* Params) override;
  bool IsOperationSupported(int32_t Operation, TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                            TCustomCryptoKey* Key, const TRDN* Params) override;
  // "digest-size" of hashes and MACs in bits; "default-key-size" and "block-size" of ciphers.
  platform::ByteArray GetAlgorithmProperty(int32_t Algorithm, int32_t Mode, std::string_view PropID) override;
  platform::ByteArray GetAlgorithmProperty(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                           std::string_view PropID) override;
  int32_t GetAlgorithmClass(int32_t Algorithm) override;
  int32_t GetAlgorithmClass(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams) override;

  TCustomCryptoKey* CreateKey(int32_t Algorithm, int32_t Mode, const TRDN* Params) override;
  TCustomCryptoKey* CreateKey(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, const TRDN* Params) override;
  TCustomCryptoKey* CloneKey(TCustomCryptoKey* Key) override;
  // A key that this provider did not register is left alone.
  void ReleaseKey(TCustomCryptoKey*& Key) override;
  void DeleteKey(TCustomCryptoKey*& Key) override { ReleaseKey(Key); }
  TCustomCryptoKey* DecryptKey(const void* EncKey, int32_t EncKeySize, TAlgorithmBytes EncKeyAlgOID,
                               TAlgorithmBytes EncKeyAlgParams, TCustomCryptoKey* Key, TAlgorithmBytes KeyAlgOID,
                               TAlgorithmBytes KeyAlgParams, const TRDN* Params, const TProgressFunc& ProgressFunc,
                               void* ProgressData) override;
  // No key storages here.
  TCustomCryptoKeyStorage* CreateKeyStorage(bool, const TRDN*) override { return nullptr; }
  void ReleaseKeyStorage(TCustomCryptoKeyStorage*&) override {}
  void DeleteKeyStorage(TCustomCryptoKeyStorage*&) override {}

  TCustomCryptoContext* EncryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                                    const TProgressFunc& ProgressFunc, void* ProgressData) override;
  TCustomCryptoContext* EncryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                    TCustomCryptoKey* Key, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                    void* ProgressData) override;
  TCustomCryptoContext* DecryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                                    const TProgressFunc& ProgressFunc, void* ProgressData) override;
  TCustomCryptoContext* DecryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                    TCustomCryptoKey* Key, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                    void* ProgressData) override;
  TCustomCryptoContext* SignInit(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached, const TRDN* Params,
                                 const TProgressFunc& ProgressFunc, void* ProgressData) override;
  TCustomCryptoContext* SignInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                 bool Detached, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                 void* ProgressData) override;
  TCustomCryptoContext* VerifyInit(int32_t Algorithm, TCustomCryptoKey* Key, const void* SigBuffer, int32_t SigSize,
                                   const TRDN* Params, const TProgressFunc& ProgressFunc,
                                   void* ProgressData) override;
  TCustomCryptoContext* VerifyInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                   const void* SigBuffer, int32_t SigSize, const TRDN* Params,
                                   const TProgressFunc& ProgressFunc, void* ProgressData) override;
  void EncryptUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                     int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                     void* ProgressData) override;
  void DecryptUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                     int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                     void* ProgressData) override;
  void SignUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                  int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                  void* ProgressData) override;
  void VerifyUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize, void* OutBuffer,
                    int32_t& OutSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                    void* ProgressData) override;
  void EncryptFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                    const TProgressFunc& ProgressFunc, void* ProgressData) override;
  void DecryptFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                    const TProgressFunc& ProgressFunc, void* ProgressData) override;
  void SignFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                 const TProgressFunc& ProgressFunc, void* ProgressData) override;
  int32_t VerifyFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                      const TProgressFunc& ProgressFunc, void* ProgressData) override;

  TCustomCryptoContext* HashInit(int32_t Algorithm, TCustomCryptoKey* Key, const TRDN* Params,
                                 const TProgressFunc& ProgressFunc, void* ProgressData) override;
  TCustomCryptoContext* HashInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                 const TRDN* Params, const TProgressFunc& ProgressFunc,
                                 void* ProgressData) override;
  platform::ByteArray HashFinal(TCustomCryptoContext* Context, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                void* ProgressData) override;
  void HashUpdate(TCustomCryptoContext* Context, const void* Buffer, int32_t Size, const TRDN* Params,
                  const TProgressFunc& ProgressFunc, void* ProgressData) override;
  bool HashReset(TCustomCryptoContext* Context) override;
  size_t HashFinalInto(TCustomCryptoContext* Context, std::span<uint8_t> Out) override;

  // A built-in context that this provider did not register is left alone.
  void ReleaseCryptoContext(TCustomCryptoContext*& Context) override;

  // A new generator seeded with BaseData, the clock and the operating system.
  void RandomInit(const void* BaseData, int32_t BaseDataSize, const TRDN* Params) override;
  void RandomSeed(const void* Data, int32_t DataSize) override;
  void RandomGenerate(void* Buffer, int32_t Size) override;
  // A signed 32-bit draw; its remainder by MaxValue (sign kept) unless MaxValue is 0.
  int32_t RandomGenerate(int32_t MaxValue) override;

  // A new factory of the cipher classes this provider serves; the caller owns it.
  virtual std::unique_ptr<TBuiltInSymmetricCryptoFactory> CreateSymmetricCryptoFactory();

private:
  // Objects in registration order, found by address in constant time (the SSH transport opens
  // and releases a MAC context for every packet).
  template <class T>
  class TRegistry {
  public:
    bool Contains(T* Object) const { return FIndex.contains(Object); }
    void Add(std::unique_ptr<T> Object);
    // Null when Object is not listed.
    std::unique_ptr<T> Remove(T* Object);
    std::list<std::unique_ptr<T>> TakeAll();

  private:
    std::list<std::unique_ptr<T>> FObjects;
    std::unordered_map<T*, typename std::list<std::unique_ptr<T>>::iterator> FIndex;
  };

  template <class T>
  T* Register(TRegistry<T>& Registry, std::unique_ptr<T> Object);
  template <class T>
  void Sweep(TRegistry<T>& Registry);
  TCustomCryptoKey* CreateKeyFor(int32_t Algorithm, TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                 const TRDN* Params);
  // A context for a supported algorithm (by id or OID); unregistered.
  template <class TAlgorithm>
  std::unique_ptr<TBuiltInCryptoContext> MakeContext(const TAlgorithm& Algorithm, TAlgorithmBytes AlgParams,
                                                     int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params);
  // Makes, prepares for the direction and registers a cipher or public-key context.
  template <class TAlgorithm>
  TCustomCryptoContext* CipherInit(const TAlgorithm& Algorithm, TAlgorithmBytes AlgParams, int32_t Mode,
                                   TCustomCryptoKey* Key, const TRDN* Params, bool Encrypting);
  // Makes a public-key context, starts its engine through Start (which names the operation)
  // and registers it.
  using TSignatureStart = std::function<TBuiltInCryptoContextOperation(TBuiltInPublicKeyCrypto&)>;
  template <class TAlgorithm>
  TCustomCryptoContext* SignatureInit(const TAlgorithm& Algorithm, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                      const TRDN* Params, const TSignatureStart& Start);

  TRegistry<TCustomCryptoKey> FKeys;
  TRegistry<TCustomCryptoContext> FContexts;
  std::unique_ptr<TRandom> FRandom;
  uint32_t FRandomForkGeneration = 0;  // RandomForkGeneration when FRandom was last keyed
  platform::TSharedResource FRandomAccess;
  platform::TSharedResource FLock;
};

// The built-in provider's context of the expected kind, else "Invalid context".
TBuiltInCryptoContext& BuiltInContext(TCustomCryptoContext* Context, TBuiltInCryptoContextType Type);

}  // namespace corvane::crypto
