// The symmetric cipher facade: TSymmetricCrypto encrypts and decrypts with a cipher named by
// algorithm id or OID and a mode, keyed by a TSymmetricKeyMaterial, doing all cipher work
// through a provider context. The SSH transport (one object per direction, fed packet by
// packet), the key-file encryptions and PKCS#5 all go through it. Subclasses and the factory
// that picks among them are in SymmetricCryptoFactory.h.
//
// Sizes: the one-shot forms take an OutSize of 0 as a query for the size needed (and do the
// work when that need is 0). The streaming forms take a null OutBuffer as the provider's size
// query; with a real buffer, OutSize is its capacity, and a capacity of 0 is a capacity, never
// a query: input that gives no output is consumed, output that does not fit raises.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "crypto/framework/provider/CryptoProvManager.h"
#include "crypto/framework/facades/KeyMaterial.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// Distinct from the built-in engine's exception of the same name.
namespace SymmetricCrypto {
CORVANE_DECLARE_EXCEPTION(ESymmetricCryptoError, EBaseError);
}  // namespace SymmetricCrypto

// The facade's modes. Their order is not the provider's code order: convert only through
// the functions below.
enum class TSymmetricCryptoMode : uint8_t { cmDefault = 0, cmECB, cmCBC, cmCTR, cmCFB8, cmGCM, cmCCM };
enum class TSymmetricCipherPadding : uint8_t { cpNone = 0, cpPKCS5 };

int32_t ModeToProviderMode(TSymmetricCryptoMode Mode);
// Unknown codes (5 included) give cmDefault.
TSymmetricCryptoMode ProviderModeToMode(int32_t Mode);
int32_t PaddingToProviderPadding(TSymmetricCipherPadding Padding);
// Any code but SYM_PADDING_PKCS5 gives cpNone.
TSymmetricCipherPadding ProviderPaddingToPadding(int32_t Padding);

class TSymmetricCrypto : public TCustomCrypto {
 public:
  using TMode = TSymmetricCryptoMode;
  using TProgressEvent = std::function<void(TSymmetricCrypto& Sender, int64_t Total, int64_t Current, bool& Cancel)>;

  // By id: raises "Unsupported algorithm %d" when the chosen provider does not support the
  // id in that mode. The form without a manager starts with a tag size of 16, the form with
  // one with 0.
  TSymmetricCrypto(int32_t AlgID, TMode Mode, TCustomCryptoProvider* CryptoProvider = nullptr);
  TSymmetricCrypto(int32_t AlgID, TMode Mode, TCustomCryptoProviderManager* Manager,
                   TCustomCryptoProvider* CryptoProvider);
  // By OID (no parameters): "Unsupported algorithm (%s)" with the dotted OID. AlgID reads
  // ALG_UNKNOWN.
  TSymmetricCrypto(TAlgorithmBytes AlgOID, TMode Mode, TCustomCryptoProvider* CryptoProvider = nullptr);
  TSymmetricCrypto(TAlgorithmBytes AlgOID, TMode Mode, TCustomCryptoProviderManager* Manager,
                   TCustomCryptoProvider* CryptoProvider);
  // For subclasses that fix their algorithm afterwards: no support check; cmDefault becomes
  // cmCBC unless the provider calls algorithm 0 a stream cipher.
  explicit TSymmetricCrypto(TMode Mode, TCustomCryptoProvider* CryptoProvider = nullptr);
  TSymmetricCrypto(TMode Mode, TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider);
  ~TSymmetricCrypto() override;

  int32_t AlgID() const noexcept { return FAlgID; }
  const platform::ByteArray& AlgOID() const noexcept { return FAlgOID; }
  // Not owned; read at every initialisation.
  TSymmetricKeyMaterial* KeyMaterial() const noexcept { return FKeyMaterial; }
  virtual void SetKeyMaterial(TSymmetricKeyMaterial* Value) { FKeyMaterial = Value; }
  TCustomCryptoProvider* CryptoProvider() const noexcept { return FCryptoProvider; }
  void SetCryptoProvider(TCustomCryptoProvider* Value) noexcept { FCryptoProvider = Value; }
  TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FCryptoProviderManager; }
  void SetCryptoProviderManager(TCustomCryptoProviderManager* Value) noexcept { FCryptoProviderManager = Value; }

  // The live context's settings when there is one, else the object's own. Padding and
  // CTRLittleEndian written while a context lives change that context only.
  TMode Mode() const;
  int32_t BlockSize();
  int32_t KeySize();
  // cpPKCS5 unless set otherwise; the SSH transport runs with cpNone.
  TSymmetricCipherPadding Padding() const;
  void SetPadding(TSymmetricCipherPadding Value);
  bool CTRLittleEndian() const;
  void SetCTRLittleEndian(bool Value);
  // AEAD settings: kept for the next context and handed to the live one.
  platform::ByteArray Nonce() const;
  void SetNonce(std::span<const uint8_t> Value);
  int32_t TagSize() const;
  void SetTagSize(int32_t Value);
  int32_t AssociatedDataSize() const;
  void SetAssociatedDataSize(int32_t Value);
  int32_t PayloadSize() const;
  void SetPayloadSize(int32_t Value);
  // Whether the live context takes associated data; false without one, and writes without
  // a context do nothing.
  bool AssociatedData() const;
  void SetAssociatedData(bool Value);
  virtual bool IsStreamCipher();

  TProgressEvent OnProgress;

  // A fresh provider context for one message; "Key material is not set" without key
  // material.
  virtual void InitializeEncryption();
  virtual void InitializeDecryption();
  // Straight to the provider, without allocation (the SSH transport calls these per packet).
  // With cpNone and whole blocks an update returns exactly InSize bytes.
  void EncryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void DecryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  virtual void FinalizeEncryption(void* OutBuffer, int32_t& OutSize);
  // An authenticated mode reports a failed tag check as OutSize -1 with no plaintext.
  virtual void FinalizeDecryption(void* OutBuffer, int32_t& OutSize);

  // One-shot forms: OutSize 0 asks for the size needed ("Output buffer too small" below it).
  // Decrypt asks for InSize bytes and reports the unpadded length, or -1 for a failed tag.
  void Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  // From the stream's position to its end (InCount bytes when not 0 and fewer are left).
  void Encrypt(platform::TStream& InStream, platform::TStream& OutStream);
  void Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t InCount);
  // One-shot GCM and CCM; the output is the ciphertext and tag (or the plaintext).
  virtual void EncryptAEAD(const void* AssociatedData, int32_t ADataSize, const void* InBuffer, int32_t InSize,
                           void* OutBuffer, int32_t& OutSize);
  virtual void DecryptAEAD(const void* AssociatedData, int32_t ADataSize, const void* InBuffer, int32_t InSize,
                           void* OutBuffer, int32_t& OutSize);

  // One message with a throw-away object made by the factory on the default manager, with
  // PKCS#5 padding.
  static platform::ByteArray Encrypt(int32_t AlgID, std::span<const uint8_t> Key, std::span<const uint8_t> IV,
                                     TMode Mode, const void* Buffer, int32_t Size);
  static platform::ByteArray Decrypt(int32_t AlgID, std::span<const uint8_t> Key, std::span<const uint8_t> IV,
                                     TMode Mode, const void* Buffer, int32_t Size);

  // Support in mode 0 by CryptoProvider when given, else by the manager (the process-wide
  // one when null).
  static bool IsAlgorithmSupported(int32_t AlgID, TCustomCryptoProvider* CryptoProvider = nullptr);
  static bool IsAlgorithmSupported(TAlgorithmBytes AlgOID, TCustomCryptoProvider* CryptoProvider = nullptr);
  static bool IsAlgorithmSupported(int32_t AlgID, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider);
  static bool IsAlgorithmSupported(TAlgorithmBytes AlgOID, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider);
  // The provider's "default-key-size" and "block-size" in mode 0 (0 when not answered).
  static void GetDefaultKeyAndBlockLengths(int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen,
                                           TCustomCryptoProvider* CryptoProvider = nullptr);
  static void GetDefaultKeyAndBlockLengths(TAlgorithmBytes AlgOID, int32_t& KeyLen, int32_t& BlockLen,
                                           TCustomCryptoProvider* CryptoProvider = nullptr);
  static void GetDefaultKeyAndBlockLengths(int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen,
                                           TCustomCryptoProviderManager* Manager,
                                           TCustomCryptoProvider* CryptoProvider);
  static void GetDefaultKeyAndBlockLengths(TAlgorithmBytes AlgOID, int32_t& KeyLen, int32_t& BlockLen,
                                           TCustomCryptoProviderManager* Manager,
                                           TCustomCryptoProvider* CryptoProvider);

 protected:
  // Padding cpPKCS5, counter big-endian.
  virtual void SetDefaults();
  // The provider that serves the next operation: the fixed one, else the key material's
  // (when the manager allows it), else the manager's default.
  TCustomCryptoProvider& ChooseProvider() const;
  // Keystream bytes the context discards after keying; only RC4 objects have any.
  virtual int32_t KeystreamBytesToSkip() const { return 0; }

  int32_t FAlgID = ALG_UNKNOWN;
  TMode FMode = TMode::cmDefault;

 private:
  struct TContextRelease {
    void operator()(TCustomCryptoContext* Context) const noexcept;
  };
  using TContextPtr = std::unique_ptr<TCustomCryptoContext, TContextRelease>;

  // The constructors' shared steps (Support: check the algorithm first).
  void SetUp(TMode Mode, bool Support);
  void Initialize(bool Encrypting);
  // Update and final calls into Capacity bytes at Out (Out may be null only with a
  // Capacity of 0); return the count written (-1: failed tag check).
  int32_t UpdateInto(bool Encrypting, const void* In, int32_t InSize, void* Out, int32_t Capacity);
  int32_t FinalInto(bool Encrypting, void* Out, int32_t Capacity);
  TCustomCryptoProvider& ContextProvider() const;
  int32_t ExpectedOutputSize(int32_t InSize, bool Encrypting);
  // Answers the one-shot size query; true when the caller has only asked.
  static bool AnswerSizeQuery(int64_t Needed, int32_t& OutSize);
  void ReportProgress(int64_t Total, int64_t Current);
  // Updates in one-shot pieces, reporting progress as Before + bytes consumed of Total.
  int32_t FeedInPieces(bool Encrypting, const uint8_t* In, int32_t InSize, uint8_t* Out, int32_t Capacity,
                       int64_t Total, int64_t Before);
  void RunStream(bool Encrypting, platform::TStream& InStream, platform::TStream& OutStream, int64_t Count);
  void RunAEAD(bool Encrypting, const void* AssociatedData, int32_t ADataSize, const void* InBuffer, int32_t InSize,
               void* OutBuffer, int32_t& OutSize);
  platform::ByteArray AlgorithmProperty(std::string_view PropID, int32_t ProviderMode);
  int32_t IntegerContextProp(std::string_view PropID, int32_t Own) const;
  void SetIntegerContextProp(std::string_view PropID, int32_t Value);
  static platform::ByteArray RunOneShot(bool Encrypting, int32_t AlgID, std::span<const uint8_t> Key,
                                        std::span<const uint8_t> IV, TMode Mode, const void* Buffer, int32_t Size);

  TSymmetricKeyMaterial* FKeyMaterial = nullptr;
  TCustomCryptoProvider* FCryptoProvider = nullptr;
  TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
  platform::ByteArray FAlgOID;
  TContextPtr FContext;
  TSymmetricCipherPadding FPadding = TSymmetricCipherPadding::cpPKCS5;
  bool FCTRLittleEndian = false;
  platform::ByteArray FNonce;
  int32_t FTagSize = 0;
  int32_t FAssociatedDataSize = 0;
  int32_t FPayloadSize = 0;
};

}  // namespace corvane::crypto
