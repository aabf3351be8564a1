// The built-in provider's public-key engine contract: Init / Update / Final per direction, an
// output-size estimate, a key slot, the "input is a hash" switch and an output collector (a
// byte string or a stream), with one-shot operations over buffers and streams on top. The
// RSA and DSA engines (CryptoProvBuiltInPKIRSA.h, CryptoProvBuiltInPKIDSA.h) fill it in; a
// public-key context of the provider holds one and drives it.
//
// Every refusal raises EBuiltInCryptoProviderError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crypto/framework/builtin/BuiltInCryptoKey.h"
#include "crypto/framework/builtin/CryptoProvBuiltInHash.h"
#include "platform/Streams.h"

namespace corvane::crypto {

enum TBuiltInPublicKeyOperation : uint8_t {
  pkoEncrypt = 0,
  pkoDecrypt = 1,
  pkoSign = 2,  // the signature carries the data
  pkoSignDetached = 3,
  pkoVerify = 4,  // the verifier recovers the data
  pkoVerifyDetached = 5,
};

class TBuiltInPublicKeyCrypto {
public:
  TBuiltInPublicKeyCrypto() = default;
  virtual ~TBuiltInPublicKeyCrypto() = default;
  TBuiltInPublicKeyCrypto(const TBuiltInPublicKeyCrypto&) = delete;
  TBuiltInPublicKeyCrypto& operator=(const TBuiltInPublicKeyCrypto&) = delete;

  static std::string GetName() { return "Empty"; }
  static std::string GetDescription() { return "Base class for public key encryption. Do not instantiate."; }

  // The key is the provider's; the engine only uses it.
  TCustomCryptoKey* KeyMaterial() const noexcept { return FKeyMaterial; }
  virtual void SetKeyMaterial(TCustomCryptoKey* Value);
  // Base: raise "Unsupported operation".
  virtual bool SupportsEncryption() const;
  virtual bool SupportsSigning() const;
  // The data given to SignUpdate / VerifyUpdate is already the digest.
  bool InputIsHash() const noexcept { return FInputIsHash; }
  void SetInputIsHash(bool Value) noexcept { FInputIsHash = Value; }

  virtual void WriteToOutput(const void* Buffer, int32_t Size);
  // Clears the output state; concrete engines also reset their settings.
  virtual void Reset();
  void ResetOutput();

  // The contract; the base raises "Unsupported operation" from each. SignFinal computes the
  // signature once per output reset and then hands it out: an absent Buffer receives only
  // the length in Size, a Size below it raises "Buffer too small".
  virtual void SignInit(bool Detached);
  virtual void SignUpdate(const void* Buffer, int32_t Size);
  virtual void SignFinal(void* Buffer, int32_t& Size);
  virtual void EncryptInit();
  virtual void EncryptUpdate(const void* Buffer, int32_t Size);
  virtual void EncryptFinal();
  virtual void DecryptInit();
  virtual void DecryptUpdate(const void* Buffer, int32_t Size);
  virtual void DecryptFinal();
  virtual void VerifyInit(bool Detached, const void* Signature, int32_t SigSize);
  virtual void VerifyUpdate(const void* Buffer, int32_t Size);
  // A TPublicKeyVerificationResult.
  virtual int32_t VerifyFinal();
  virtual int64_t EstimateOutputSize(const void* InBuffer, int64_t InSize, TBuiltInPublicKeyOperation Operation);
  int64_t EstimateOutputSize(int64_t InSize, TBuiltInPublicKeyOperation Operation) {
    return EstimateOutputSize(nullptr, InSize, Operation);
  }

  // One-shot operations. OutSize is the room on entry and the bytes produced on return; a
  // room of 0 only asks for the size (the estimate).
  void Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void Sign(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void SignDetached(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  // The verifications return a result for any signature bytes: a signature that VerifyInit
  // refuses (ECryptoProviderInvalidSignatureError) gives pkvrInvalidSignature. Verify gives
  // pkvrFailure when it only reports the size.
  int32_t Verify(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  int32_t VerifyDetached(const void* InBuffer, int32_t InSize, const void* SigBuffer, int32_t SigSize);
  // Over streams: Count bytes from InStream's position (0: to its end), read in chunks of at
  // most 4096 bytes; the output goes to OutStream as it is produced. A stream that ends early
  // ends the input there.
  void Encrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void Sign(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  void SignDetached(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  int32_t Verify(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count);
  int32_t VerifyDetached(platform::TStream& InStream, platform::TStream& SigStream, int32_t InCount, int32_t SigCount);

protected:
  // The output rule of SignFinal over the signature collected in FOutput.
  void HandOutSignature(void* Buffer, int32_t& Size) const;

  // The data to sign or verify: hashed as it arrives with HashAlgorithm, or kept whole in
  // FSpool when the input already is a digest.
  void StartDigest(int32_t HashAlgorithm);
  void Feed(const void* Buffer, int32_t Size);
  platform::ByteArray TakeDigest();

  TCustomCryptoKey* FKeyMaterial = nullptr;
  platform::ByteArray FOutput;
  platform::TStream* FOutputStream = nullptr;
  bool FOutputIsStream = false;
  bool FFinished = false;
  bool FInputIsHash = false;
  platform::ByteArray FSpool;
  std::unique_ptr<TBuiltInHashFunction> FHashFunction;

private:
  // Capability and key checks shared by the one-shot operations.
  void CheckReady(TBuiltInPublicKeyOperation Operation) const;
  // False when the verification's Init refused the signature (the result is then invalid).
  bool InitFor(TBuiltInPublicKeyOperation Operation);
  bool StartVerify(bool Detached, const void* Signature, int32_t SigSize);
  void UpdateFor(TBuiltInPublicKeyOperation Operation, const void* Buffer, int32_t Size);
  // Runs Final even when Feed raises; Feed's error wins unless Final raises its own.
  int32_t FeedThenFinal(TBuiltInPublicKeyOperation Operation, void* SignBuffer, int32_t& SignSize,
                        const std::function<void()>& Feed);
  int32_t RunMemory(TBuiltInPublicKeyOperation Operation, const void* InBuffer, int32_t InSize, void* OutBuffer,
                    int32_t& OutSize);
  int32_t RunStream(TBuiltInPublicKeyOperation Operation, platform::TStream& InStream, platform::TStream& OutStream,
                    int32_t Count);
};

}  // namespace corvane::crypto
