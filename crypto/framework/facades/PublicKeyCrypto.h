// The public-key facade: encryption, decryption, detached and attached signing and
// verification over buffers or streams, with optional Base64 input and output. It never
// computes or hashes; it prepares the input, answers size queries from EstimateOutputSize
// and drives the Init / Update / Final hooks that the RSA and DSA classes implement on a
// provider context chosen by SelectCryptoProvider.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/framework/provider/CryptoProvManager.h"
#include "crypto/framework/facades/KeyMaterial.h"
#include "crypto/framework/facades/PublicKeyMaterial.h"
#include "crypto/framework/facades/PublicKeyWorkingThread.h"
#include "platform/Base64.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// The built-in engine names its operations alike (CryptoProvBuiltInPKI.h); write these as
// TPublicKeyOperation::pkoSign.
namespace publickeycrypto {
enum TPublicKeyOperation : uint8_t {
  pkoEncrypt = 0,
  pkoDecrypt = 1,
  pkoSign = 2,
  pkoSignDetached = 3,
  pkoVerify = 4,
  pkoVerifyDetached = 5,
  pkoDecryptKey = 6,
};
}  // namespace publickeycrypto
using publickeycrypto::TPublicKeyOperation;

enum TPublicKeyCryptoEncoding : uint8_t { pkeBinary = 0, pkeBase64 = 1 };

class TPublicKeyCrypto : public TCustomCrypto {
public:
  using TRDN = TRelativeDistinguishedName;

  explicit TPublicKeyCrypto(TCustomCryptoProvider* CryptoProvider = nullptr);
  TPublicKeyCrypto(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);
  // Waits for an asynchronous operation still running, then releases a context still open.
  ~TPublicKeyCrypto() override;

  TPublicKeyMaterial* KeyMaterial() const noexcept { return FKeyMaterial; }
  // The material is not owned and must outlive its use here. Ignored while busy.
  virtual void SetKeyMaterial(TPublicKeyMaterial* Value);
  // Base: raise "Unsupported operation".
  virtual bool SupportsEncryption() const;
  virtual bool SupportsSigning() const;
  bool InputIsHash() const noexcept { return FInputIsHash; }
  void SetInputIsHash(bool Value);
  TPublicKeyCryptoEncoding InputEncoding() const noexcept { return FInputEncoding; }
  void SetInputEncoding(TPublicKeyCryptoEncoding Value);
  TPublicKeyCryptoEncoding OutputEncoding() const noexcept { return FOutputEncoding; }
  void SetOutputEncoding(TPublicKeyCryptoEncoding Value);
  bool Busy() const noexcept { return FBusy.load(); }
  int32_t HashAlgorithm() const;
  void SetHashAlgorithm(int32_t Value);
  bool AsyncOperationFinished() const noexcept { return FAsyncOperationFinished.load(); }
  const TAsyncOperationFinishedEvent& OnAsyncOperationFinished() const noexcept { return FOnAsyncOperationFinished; }
  void SetOnAsyncOperationFinished(TAsyncOperationFinishedEvent Value);

  static bool IsAlgorithmSupported(int32_t) { return false; }
  static bool IsAlgorithmSupported(TAlgorithmBytes) { return false; }
  static std::string GetName() { return "Empty"; }
  static std::string GetDescription() { return "Base class for public key encryption. Do not instantiate."; }

  // Buffer operations. OutSize 0 asks for the size (only EstimateOutputSize runs); a
  // smaller non-zero OutSize raises "Output buffer is too small".
  void Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void Sign(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void SignDetached(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  // pkvrFailure for a size query.
  TPublicKeyVerificationResult Verify(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  TPublicKeyVerificationResult VerifyDetached(const void* InBuffer, int32_t InSize, const void* SigBuffer,
                                              int32_t SigSize);
  // Stream operations; Count 0 means to the stream's end, and a stream that ends early ends
  // the data there.
  void Encrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void Sign(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void SignDetached(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  TPublicKeyVerificationResult Verify(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  TPublicKeyVerificationResult VerifyDetached(platform::TStream& InStream, platform::TStream& SigStream,
                                              int32_t InCount, int32_t SigCount);

  // Asynchronous forms: Begin checks and takes the input as the synchronous operation does,
  // then runs the operation on a worker; End waits for it and hands over the result. A
  // buffer End with OutSize 0 (or too small, which raises) leaves the result pending.
  // Begin while busy raises "Async operation pending"; End while idle "No async operation
  // pending"; End of another operation or input form "Incorrect function call".
  void BeginEncrypt(const void* InBuffer, int32_t InSize);
  void BeginDecrypt(const void* InBuffer, int32_t InSize);
  void BeginSign(const void* InBuffer, int32_t InSize);
  void BeginSignDetached(const void* InBuffer, int32_t InSize);
  void BeginVerify(const void* InBuffer, int32_t InSize);
  // The signature is checked by the provider here; a refusal raises at once.
  void BeginVerifyDetached(const void* InBuffer, int32_t InSize, const void* SigBuffer, int32_t SigSize);
  void BeginEncrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void BeginDecrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void BeginSign(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void BeginSignDetached(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void BeginVerify(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void BeginVerifyDetached(platform::TStream& InStream, platform::TStream& SigStream, int32_t InCount,
                           int32_t SigCount);
  bool EndEncrypt(void* OutBuffer, int32_t& OutSize);
  bool EndDecrypt(void* OutBuffer, int32_t& OutSize);
  bool EndSign(void* OutBuffer, int32_t& OutSize);
  bool EndSignDetached(void* OutBuffer, int32_t& OutSize);
  bool EndVerify(void* OutBuffer, int32_t& OutSize, TPublicKeyVerificationResult& VerificationResult);
  void EndEncrypt();
  void EndDecrypt();
  void EndSign();
  void EndSignDetached();
  TPublicKeyVerificationResult EndVerify();
  // Either input form.
  TPublicKeyVerificationResult EndVerifyDetached();
  // Waits for a running operation and drops its result; the facade is idle afterwards.
  void CancelAsyncOperation();
  const std::string& AsyncOperationError() const noexcept { return FAsyncOperationError; }

  // Unwraps an encrypted key into new key material; the base raises "Unsupported operation".
  virtual std::unique_ptr<TKeyMaterial> DecryptKey(const void* EncKey, int32_t EncKeySize,
                                                   TAlgorithmBytes EncKeyAlgOID, TAlgorithmBytes EncKeyAlgParams);

  // Stream signing and verification feed the hooks in pieces of at most this many bytes.
  static constexpr int32_t StreamChunkSize = 262144;

protected:
  // Appends ("input-is-hash", InputIsHash); subclasses call it first.
  virtual void WriteContextParams(TRDN& Params);
  virtual void ReadContextParams() {}
  // Hooks; the base raises "Unsupported operation" from each. A Final hook runs also after
  // its Update hook raised and must release the context then too.
  virtual void SignInit(bool Detached);
  virtual void SignUpdate(const void* Buffer, int32_t Size);
  virtual void SignFinal();
  virtual void EncryptInit();
  virtual void EncryptUpdate(const void* Buffer, int32_t Size);
  virtual void EncryptFinal();
  virtual void DecryptInit();
  virtual void DecryptUpdate(const void* Buffer, int32_t Size);
  virtual void DecryptFinal();
  virtual void VerifyInit(bool Detached, const void* Signature, int32_t SigSize);
  virtual void VerifyUpdate(const void* Buffer, int32_t Size);
  virtual TPublicKeyVerificationResult VerifyFinal();
  // An upper bound of the unencoded output; raises to refuse the input.
  virtual int32_t EstimateOutputSize(const void* InBuffer, int32_t InSize, TPublicKeyOperation Operation);
  // The only output path: Base64 when asked, then to the stream or FOutput.
  virtual void WriteOutput(const void* Buffer, int32_t Size);
  virtual TCustomCryptoProvider& SelectCryptoProvider(TPublicKeyOperation Operation, int32_t Algorithm,
                                                      const TRDN* Params);
  // Releases FContext through its provider.
  void ReleaseContext();
  // The provider calls of the algorithm classes on FContext: each asks for the output size
  // first, then appends the output to Spool. ContextFinal releases the context, also when
  // the provider raises, and returns the verification result (pkvrSuccess for the others).
  enum class TContextStep { Encrypt, Decrypt, Sign, Verify };
  void ContextUpdate(TContextStep Step, platform::ByteArray& Spool, const void* Buffer, int32_t Size);
  TPublicKeyVerificationResult ContextFinal(TContextStep Step, platform::ByteArray& Spool);
  [[noreturn]] static void Fail(const char* Message);
  // Waits for a running operation; every subclass destructor calls it first, so the worker
  // never runs a hook of a partly destroyed object.
  void StopWorkingThread() {
    if (FWorkingThread) FWorkingThread->WaitFor();
  }

  TPublicKeyMaterial* FKeyMaterial = nullptr;
  platform::ByteArray FOutput;
  platform::TStream* FOutputStream = nullptr;
  bool FOutputIsStream = false;
  bool FInputIsHash = false;
  TPublicKeyCryptoEncoding FInputEncoding = pkeBinary;
  TPublicKeyCryptoEncoding FOutputEncoding = pkeBinary;
  platform::TBase64Decoder FInB64Ctx;
  platform::TBase64Encoder FOutB64Ctx;
  platform::ByteArray FInputSpool;
  std::atomic<bool> FBusy{false};
  std::atomic<bool> FAsyncOperationFinished{false};
  std::atomic<bool> FAsyncOperationSucceeded{false};
  // Written by the worker before it sets FAsyncOperationFinished.
  std::string FAsyncOperationError;
  TPublicKeyVerificationResult FVerificationResult = pkvrFailure;
  TPublicKeyOperation FAsyncOperation = publickeycrypto::pkoEncrypt;
  // The input form of the pending operation; unlike FOutputIsStream, which the pipelines
  // set, only the caller's thread touches it.
  bool FAsyncStreamInput = false;
  TAsyncOperationFinishedEvent FOnAsyncOperationFinished;
  std::unique_ptr<TPublicKeyCryptoWorkingThread> FWorkingThread;
  TCustomCryptoProvider* FCryptoProvider = nullptr;
  TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
  TCustomCryptoContext* FContext = nullptr;
  int32_t FHashAlg = 0;

private:
  enum class TPart { Public, Secret };
  void CheckReady(bool Capable, TPart Part) const;
  void SpoolInput(const void* Buffer, int32_t Size);
  void TakeInput(const void* Buffer, int32_t Size, bool Unchanged);
  void FinishOutput();
  void ResetOutput();
  void RunBuffer(TPublicKeyOperation Operation, bool Capable, TPart Part, const void* InBuffer, int32_t InSize,
                 void* OutBuffer, int32_t& OutSize);
  void RunPipeline(TPublicKeyOperation Operation);
  // VerifyInit; false when the provider rejects the signature at once.
  bool StartVerify(bool Detached, const void* Signature, int32_t SigSize);
  void RunWholeStream(TPublicKeyOperation Operation, platform::TStream& InStream, platform::TStream& OutStream,
                      int32_t Count);
  void StreamWhole(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count,
                   TPublicKeyOperation Operation);
  // The buffer pipelines on the spool; the verifications return their result.
  TPublicKeyVerificationResult RunSpooled(TPublicKeyOperation Operation);
  TPublicKeyVerificationResult VerifyDetachedStream(platform::TStream& InStream, platform::TStream& SigStream,
                                                    int32_t InCount, int32_t SigCount);
  void BeginBuffer(TPublicKeyOperation Operation, bool Capable, TPart Part, const void* InBuffer, int32_t InSize);
  // Marks the facade busy and starts Work on a worker.
  void StartAsync(TPublicKeyOperation Operation, bool OutputIsStream,
                  std::function<TPublicKeyVerificationResult()> Work);
  void WaitForWorker();
  // Clears busy and raises the stored failure when the operation failed.
  void CheckAsyncSucceeded();
  bool EndBuffer(TPublicKeyOperation Operation, void* OutBuffer, int32_t& OutSize);
  TPublicKeyVerificationResult EndStream(TPublicKeyOperation Operation);
  TPublicKeyVerificationResult RunChunkedStream(TPublicKeyOperation Operation, platform::TStream& InStream,
                                                platform::TStream* OutStream, int32_t Count);
};

}  // namespace corvane::crypto
