// The abstract holder of one asymmetric key: construction against a provider or a manager,
// the buffer and stream load/save entry points, the public/secret flags, the token and
// platform key handles, preparation, and asynchronous generation on a worker thread. Every
// format-specific operation raises "Unsupported operation" here; RSA and DSA fill them in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crypto/framework/provider/CryptoProvManager.h"
#include "crypto/framework/facades/KeyMaterial.h"
#include "crypto/framework/facades/PublicKeyWorkingThread.h"
#include "platform/SecretBytes.h"
#include "platform/Streams.h"

namespace corvane::crypto {

using platform::TSecretBytes;

CORVANE_DECLARE_EXCEPTION(EPublicKeyCryptoError, EBaseError);
CORVANE_DECLARE_EXCEPTION(EPublicKeyCryptoAsyncError, EPublicKeyCryptoError);

enum TKeyStoreFormat : uint8_t { ksfRaw = 0, ksfPKCS8 = 1 };


// Sender is the key material or facade whose operation ended.
using TAsyncOperationFinishedEvent = std::function<void(const void* Sender, bool Success)>;

class TPublicKeyMaterial : public TKeyMaterial {
public:
  // Prov, or the process-wide manager's default provider; no manager is recorded.
  explicit TPublicKeyMaterial(TCustomCryptoProvider* Prov);
  // Prov, or Manager's default provider (the process-wide manager when Manager is null too,
  // which is then recorded).
  TPublicKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov);
  // Stops and waits for a running generation, then releases the key object.
  ~TPublicKeyMaterial() override;

  TCustomCryptoProvider* CryptoProvider() const noexcept { return FProvider; }
  TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FProviderManager; }

  bool PublicKey() const;
  bool SecretKey() const;
  uintptr_t CertHandle() const;
  void SetCertHandle(uintptr_t Value);
  std::string KeyExchangePIN() const;
  void SetKeyExchangePIN(const std::string& Value);
  std::string SignaturePIN() const;
  void SetSignaturePIN(const std::string& Value);
  uint32_t KeyHandle() const;
  void SetKeyHandle(uint32_t Value);
  uint32_t SessionHandle() const;
  void SetSessionHandle(uint32_t Value);
  bool Busy() const noexcept { return FBusy.load(); }
  TKeyStoreFormat StoreFormat() const noexcept { return FStoreFormat; }
  void SetStoreFormat(TKeyStoreFormat Value) noexcept { FStoreFormat = Value; }
  virtual bool AsyncOperationFinished() const;
  const TAsyncOperationFinishedEvent& OnAsyncOperationFinished() const noexcept { return FOnAsyncOperationFinished; }
  void SetOnAsyncOperationFinished(TAsyncOperationFinishedEvent Value);
  const std::string& AsyncOperationError() const noexcept { return FAsyncOperationError; }

  bool Valid() const override { return false; }
  bool Exportable() const override;
  // Does nothing while busy.
  void Generate(int32_t Bits) override;
  void Save(platform::TStream& Stream) override;
  // The secret form first; when that fails, the public form from the same position.
  void Load(platform::TStream& Stream, int32_t Count) override;
  bool Equals(const TKeyMaterial& Source, bool PublicOnly) const override;
  std::unique_ptr<TKeyMaterial> Clone() const override;
  // Takes a copy of Key made by Key's provider, which becomes this material's provider.
  void AssignCryptoKey(TCustomCryptoKey* Key) override;

  // Buffer forms. The savers follow the size rule: Size 0 asks for the size; a smaller
  // non-zero Size raises "Output buffer is too small".
  virtual void LoadPublic(const void* Buffer, int32_t Size);
  virtual void LoadSecret(const void* Buffer, int32_t Size);
  virtual void SavePublic(void* Buffer, int32_t& Size);
  virtual void SaveSecret(void* Buffer, int32_t& Size);
  // Stream forms over the buffer forms; Count 0 reads to the stream's end.
  void LoadPublic(platform::TStream& Stream, int32_t Count);
  void LoadSecret(platform::TStream& Stream, int32_t Count);
  virtual void SavePublic(platform::TStream& Stream);
  virtual void SaveSecret(platform::TStream& Stream);
  virtual void LoadFromXML(const std::string& Str);
  virtual std::string SaveToXML(bool IncludePrivateKey);
  virtual void ClearSecret() {}
  virtual void ClearPublic() {}
  void Clear();
  // Raise "Async operation pending" while busy.
  virtual void PrepareForEncryption(bool MultiUse);
  virtual void PrepareForSigning(bool MultiUse);

  // Generation on a worker thread; EndGenerate waits for it and raises "Async operation
  // failed" when it failed; CancelAsyncOperation asks it to stop and waits.
  void BeginGenerate(int32_t Bits);
  void EndGenerate();
  void CancelAsyncOperation();

  // The MaxPublicKeySize option of Prov (of the process-wide default provider when null).
  static int32_t GetMaxPublicKeySize(TCustomCryptoProvider* Prov);

protected:
  virtual void InternalGenerate(int32_t Bits);
  // What the worker runs; DSA uses QBits.
  virtual void RunGeneration(int32_t Bits, int32_t QBits);
  // The progress function for a generation: the worker's hook on the worker, none otherwise.
  TProgressFunc GenerationProgress() const;
  // Starts a worker for (Bits, QBits); the caller has checked that none is pending.
  void StartGeneration(int32_t Bits, int32_t QBits);
  // Asks a running generation to stop and waits for it; every subclass destructor calls it
  // first, so the worker never sees a partly destroyed object.
  void StopWorkingThread() {
    if (FWorkingThread) FWorkingThread->WaitFor();
  }
  // Replaces the key object by a copy of Source made by Source's provider.
  void AdoptKeyCopy(TCustomCryptoKey& Source);
  // Both raise EPublicKeyCryptoError with Message.
  [[noreturn]] static void Fail(const char* Message);
  // Copies Data out under the size rule of the savers.
  static void CopyOut(std::span<const uint8_t> Data, void* Buffer, int32_t& Size);
  // The DER inside PEM text. Every failure is "Invalid PEM data", except a wrong passphrase
  // when ReportWrongPassphrase, which is "Invalid passphrase".
  static TSecretBytes DecodePEMText(const void* Buffer, int32_t Size, const std::string& Passphrase,
                                    bool ReportWrongPassphrase);
  // Data as PEM text under Header (3DES-encrypted when Encrypt), with the savers' size rule;
  // "PEM write error" when the encoder fails.
  static void PEMCopyOut(std::span<const uint8_t> Data, const std::string& Header, bool Encrypt,
                         const std::string& Passphrase, void* Buffer, int32_t& Size);
  // A PKCS#8 PrivateKeyInfo as DER, encrypted (PBES2, 3DES) when Passphrase is not empty.
  static TSecretBytes WrapPKCS8(const platform::ByteArray& Algorithm, const platform::ByteArray& Params,
                                std::span<const uint8_t> KeyMaterial, const std::string& Passphrase);
  // Replaces Field by Value, wiping the old text.
  static void ReplacePassphrase(std::string& Field, const std::string& Value);

  std::atomic<bool> FBusy{false};
  TCustomCryptoProvider* FProvider = nullptr;
  TCustomCryptoProviderManager* FProviderManager = nullptr;
  TKeyStoreFormat FStoreFormat = ksfRaw;
  std::atomic<bool> FAsyncOperationFinished{false};
  std::atomic<bool> FAsyncOperationSucceeded{false};
  std::string FAsyncOperationError;
  TAsyncOperationFinishedEvent FOnAsyncOperationFinished;
  std::unique_ptr<TPublicKeyMaterialWorkingThread> FWorkingThread;
  // Set only on the worker, for the duration of its generation.
  const TPublicKeyMaterialWorkingThread* FGeneratingThread = nullptr;

private:
  void ReleaseKey();
  void WorkingThreadFinished(TPublicKeyMaterialWorkingThread& Thread);
  // Waits for the worker and drops it.
  void ReapWorkingThread();
};

// Whether the buffer holds PEM text: "-----BEGIN" after optional tab, LF, CR and space,
// followed by at least one more byte.
bool IsPEMData(const void* Buffer, int32_t Size);

// Source's Clone with its public-key type kept.
std::unique_ptr<TPublicKeyMaterial> ClonePublicKeyMaterial(const TPublicKeyMaterial& Source);

}  // namespace corvane::crypto
