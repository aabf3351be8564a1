// The built-in provider's symmetric key and its generic cipher engine: modes of operation
// (ECB, CBC, CTR, full-block CFB, and the authenticated GCM and CCM), PKCS#5 padding,
// streaming updates and one-shot operations. A cipher class (CryptoProvBuiltInSymCiphers.h)
// adds only its key schedule and block or stream routine through the protected hooks.
//
// Blocks reach the hooks as 32-bit words loaded little-endian from the block bytes and are
// stored back the same way; a cipher whose standard reads big-endian swaps inside its hook.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "crypto/framework/builtin/BuiltInCryptoKey.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSymGCM.h"
#include "crypto/primitives/AESNI.h"
#include "crypto/primitives/GCMCLMUL.h"
#include "platform/Bytes.h"
#include "platform/SecretBytes.h"
#include "platform/Streams.h"

namespace corvane::crypto {

// Distinct from the cipher facade's exception of the same name.
namespace CryptoProvBuiltInSym {
CORVANE_DECLARE_EXCEPTION(ESymmetricCryptoError, EBaseError);
}  // namespace CryptoProvBuiltInSym

// The engine's own mode numbers. They differ from the provider's SYM_MODE_* codes and from
// the facade's modes; convert only through the functions below. cmCFB8 is CFB whose segment
// is the whole block (CFB-64 or CFB-128), not 8-bit CFB.
enum class TBuiltInSymmetricCryptoMode : uint8_t { cmDefault = 0, cmECB, cmCBC, cmCTR, cmCFB8, cmCCM, cmGCM };
enum class TBuiltInSymmetricCipherPadding : uint8_t { cpNone = 0, cpPKCS5 };
enum class TBuiltInSymmetricCryptoOperation : uint8_t { coNone = 0, coEncryption, coDecryption };

// Provider mode code -> engine mode; unknown codes (5 included) give cmDefault.
TBuiltInSymmetricCryptoMode ProviderModeToBuiltInMode(int32_t Mode);
// Engine mode -> provider mode code (cmDefault gives SYM_MODE_DEFAULT).
int32_t BuiltInModeToProviderMode(TBuiltInSymmetricCryptoMode Mode);

using platform::TSecretBytes;
// Key schedules (and other key-derived state) wiped when their owner is freed.
using platform::TWiped;

// The key object of every symmetric cipher id: raw key bytes, an IV, the provider mode code
// and the algorithm id; exported and imported as the self-checking secret-key blob.
class TBuiltInSymmetricCryptoKey : public TBuiltInCryptoKey {
public:
  explicit TBuiltInSymmetricCryptoKey(TCustomCryptoProvider* CryptoProvider);
  // The algorithm comes from the OID (0 when unknown); DER cipher parameters may give the IV.
  TBuiltInSymmetricCryptoKey(TCustomCryptoProvider* CryptoProvider, TAlgorithmBytes AlgOID,
                             TAlgorithmBytes AlgParams);

  bool IsPublic() const override { return true; }
  bool IsSecret() const override { return true; }
  bool IsExportable() const override { return true; }
  bool IsPersistent() const override { return false; }
  bool IsValid() override { return true; }
  int32_t Bits() const override { return static_cast<int32_t>(8 * FValue.size()); }
  int32_t Algorithm() const override { return FAlgorithm; }
  TCustomCryptoKeyStorage* KeyStorage() const override { return nullptr; }

  // Mode 0, IV and value emptied; the algorithm stays.
  void Reset() override;
  // Bits must be a non-negative multiple of 8; the value becomes that many random bits.
  void Generate(int32_t Bits, const TRelativeDistinguishedName* Params, const TProgressFunc& ProgressFunc,
                void* ProgressData) override;
  void GenerateIV(int32_t Bits);
  void ImportPublic(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) override;
  void ImportSecret(const void* Buffer, int32_t Size, const TRelativeDistinguishedName* Params) override;
  // Size 0 or no buffer: only the size is reported.
  void ExportPublic(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) override;
  void ExportSecret(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) override;
  // A copy with this key's algorithm, mode, IV and value; the provider registers it.
  TCustomCryptoKey* Clone(const TRelativeDistinguishedName* Params) override;
  TCustomCryptoKey* ClonePublic(const TRelativeDistinguishedName* Params) override;
  void ClearPublic() override {}
  void ClearSecret() override {}
  platform::ByteArray GetKeyProp(std::string_view PropID, const platform::ByteArray& Default) override;
  void SetKeyProp(std::string_view, const platform::ByteArray&) override {}
  void ChangeAlgorithm(int32_t Algorithm) override { FAlgorithm = Algorithm; }
  // Same algorithm, value and IV; Source may be any key class.
  bool Equals(TCustomCryptoKey& Source, bool PublicOnly, const TRelativeDistinguishedName* Params) override;

private:
  int32_t FAlgorithm = 0;
};

// The generic engine. One object serves one job at a time with one key: initialise for a
// direction, feed updates, finalise; initialising again restarts from the key's IV.
//
// Output sizes: an update or final call with a null OutBuffer or an OutSize of 0 only
// reports the size it would write (1 when that is 0); a smaller non-zero OutSize raises
// "Buffer too small". Input and output may be the same memory when the partial block kept
// from earlier calls is empty (as with whole-block input); GCM and CCM decrypt only at the
// final call.
class TBuiltInSymmetricCrypto {
public:
  using TProgressEvent =
      std::function<void(TBuiltInSymmetricCrypto& Sender, int64_t Total, int64_t Current, bool& Cancel)>;

  virtual ~TBuiltInSymmetricCrypto();
  TBuiltInSymmetricCrypto(const TBuiltInSymmetricCrypto&) = delete;
  TBuiltInSymmetricCrypto& operator=(const TBuiltInSymmetricCrypto&) = delete;

  TCustomCryptoKey* KeyMaterial() const noexcept { return FKeyMaterial; }
  // Checks the key's lengths against the engine and attaches it (not owned, read again at
  // every initialisation). Cipher classes check their own limits first.
  virtual void SetKeyMaterial(TCustomCryptoKey* Value);

  TBuiltInSymmetricCryptoMode Mode() const noexcept { return FMode; }
  int32_t BlockSize() const noexcept { return FBlockSize; }
  int32_t KeySize() const noexcept { return FKeySize; }
  bool IsStreamCipher() const noexcept { return FStreamCipher; }
  TBuiltInSymmetricCipherPadding Padding() const noexcept { return FPadding; }
  void SetPadding(TBuiltInSymmetricCipherPadding Value) noexcept { FPadding = Value; }
  // CTR counter byte order: false (the default) counts the whole block as one big-endian
  // number (RFC 4344), true as one little-endian number.
  bool CTRLittleEndian() const noexcept { return FCTRLittleEndian; }
  void SetCTRLittleEndian(bool Value) noexcept { FCTRLittleEndian = Value; }

  // GCM and CCM settings, read at initialisation.
  bool AssociatedData() const noexcept { return FAssociatedData; }
  // Closing the associated-data phase absorbs what is buffered; it cannot be reopened.
  void SetAssociatedData(bool Value);
  int64_t AssociatedDataSize() const noexcept { return FAssociatedDataSize; }
  void SetAssociatedDataSize(int64_t Value) noexcept { FAssociatedDataSize = Value; }
  int64_t PayloadSize() const noexcept { return FPayloadSize; }
  void SetPayloadSize(int64_t Value) noexcept { FPayloadSize = Value; }
  const platform::ByteArray& Nonce() const noexcept { return FNonce; }
  void SetNonce(std::span<const uint8_t> Value) { FNonce.assign(Value.begin(), Value.end()); }
  int32_t TagSize() const noexcept { return FTagSize; }
  void SetTagSize(int32_t Value) noexcept { FTagSize = Value; }

  // Progress of the one-shot operations.
  TProgressEvent OnProgress;

  virtual void InitializeEncryption();
  virtual void InitializeDecryption();
  void EncryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void DecryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void FinalizeEncryption(void* OutBuffer, int32_t& OutSize);
  // GCM and CCM: a failed tag check (or CCM lengths other than declared) sets OutSize to -1
  // and writes nothing; the caller must test for it before using the output.
  void FinalizeDecryption(void* OutBuffer, int32_t& OutSize);

  // One-shot forms over the streaming calls. Decrypt reports a failed GCM/CCM check as
  // OutSize -1; the stream form raises instead, since it has no size to report.
  void Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  void Encrypt(platform::TStream& InStream, platform::TStream& OutStream);
  void Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize);
  // InCount 0: the rest of InStream.
  void Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int64_t InCount);

protected:
  // Stream ciphers run in cmDefault with block size 1; block ciphers turn cmDefault into
  // cmCBC, and their class sets the block size afterwards.
  TBuiltInSymmetricCrypto(TBuiltInSymmetricCryptoMode Mode, bool StreamCipher);

  // Hooks of the cipher classes; the engine's versions do nothing.
  virtual void EncryptBlock64(uint32_t&, uint32_t&) {}
  virtual void EncryptBlock128(uint32_t&, uint32_t&, uint32_t&, uint32_t&) {}
  virtual void DecryptBlock64(uint32_t&, uint32_t&) {}
  virtual void DecryptBlock128(uint32_t&, uint32_t&, uint32_t&, uint32_t&) {}
  virtual void EncryptStream(const uint8_t*, uint8_t*, size_t) {}
  virtual void DecryptStream(const uint8_t*, uint8_t*, size_t) {}
  virtual void ExpandKeyForEncryption() {}
  virtual void ExpandKeyForDecryption() {}
  // An AES cipher names the schedule it just expanded, so that whole runs of blocks take the
  // AES-NI bulk routines when the processor has them; other ciphers go block by block.
  virtual bool BulkAESKey(TAESNIKey&) const { return false; }

  // The attached key's value; raises "Invalid key material" when no key is attached.
  TSecretBytes KeyValue() const;

  TCustomCryptoKey* FKeyMaterial = nullptr;
  TBuiltInSymmetricCryptoMode FMode;
  int32_t FKeySize = 0;  // 0: taken from the key when it is attached
  int32_t FBlockSize;
  platform::ByteArray FOID;  // set when the class was created from an OID

private:
  using TProcessingRoutine = void (TBuiltInSymmetricCrypto::*)(const uint8_t* In, uint8_t* Out, size_t Size);

  bool IsBlockMode() const noexcept;  // ECB or CBC
  bool IsAEADMode() const noexcept;   // GCM or CCM
  bool IsPerByteMode() const noexcept;  // stream cipher, CTR or cmCFB8
  void RequireOperation(TBuiltInSymmetricCryptoOperation Operation) const;
  void BeginInitialization();
  void ChooseBulkPath();
  void SelectRoutine(bool Encrypting);
  size_t ProcessBlocks(const uint8_t* In, size_t Size, uint8_t* Out);
  size_t DecryptHoldingLastBlock(const uint8_t* In, size_t Size, uint8_t* Out);
  void DiscardKeystream();
  void EncryptBlockBytes(const uint8_t* In, uint8_t* Out);

  template <size_t Words> void EncryptWords(uint32_t (&W)[Words]);
  template <size_t Words> void DecryptWords(uint32_t (&W)[Words]);
  template <size_t Words> void EncryptECB(const uint8_t* In, uint8_t* Out, size_t Size);
  template <size_t Words> void DecryptECB(const uint8_t* In, uint8_t* Out, size_t Size);
  template <size_t Words> void EncryptCBC(const uint8_t* In, uint8_t* Out, size_t Size);
  template <size_t Words> void DecryptCBC(const uint8_t* In, uint8_t* Out, size_t Size);
  template <size_t Words> void ProcessCTR(const uint8_t* In, uint8_t* Out, size_t Size);
  template <size_t Words, bool Encrypting> void ProcessCFB(const uint8_t* In, uint8_t* Out, size_t Size);

  // GCM and CCM (CryptoProvBuiltInSymGCM.cpp).
  void InitializeGCM();
  void InitializeCCM();
  void EncryptGCM(const uint8_t* In, uint8_t* Out, size_t Size);
  void DecryptGCM(const uint8_t* In, uint8_t* Out, size_t Size);
  void EncryptCCM(const uint8_t* In, uint8_t* Out, size_t Size);
  void DecryptCCM(const uint8_t* In, uint8_t* Out, size_t Size);
  void FinalizeEncryptionAEAD(void* OutBuffer, int32_t& OutSize);
  void FinalizeDecryptionAEAD(void* OutBuffer, int32_t& OutSize);
  void FinishGCMTag(TAEADBlock& Tag, int64_t AssociatedBytes, int64_t PayloadBytes);
  void AbsorbGHASH(const uint8_t* Data, size_t Blocks);

  const bool FStreamCipher;
  bool FAssociatedData = false;
  bool FCTRLittleEndian = false;
  TBuiltInSymmetricCipherPadding FPadding = TBuiltInSymmetricCipherPadding::cpNone;
  TBuiltInSymmetricCryptoOperation FOperation = TBuiltInSymmetricCryptoOperation::coNone;
  TProcessingRoutine FRoutine = nullptr;
  TAESNIKey FBulkAES;  // valid when FUseBulkAES
  bool FUseBulkAES = false;
  platform::ByteArray FNonce;
  TAEADBlock FGCMH{};
  TGHASHPowers FGHASHPowers{};  // valid when FUseCLMUL
  bool FUseCLMUL = false;
  TAEADBlock FAEADY{};
  TAEADBlock FAEADCtr0{};
  int64_t FAEADASize = 0;
  int64_t FAEADPSize = 0;
  int64_t FAssociatedDataSize = 0;
  int64_t FPayloadSize = 0;
  int32_t FTagSize;
  platform::ByteArray FVector;  // CBC chaining value, CTR/GCM/CCM counter, CFB register
  int32_t FBytesLeft = 0;       // CTR, cmCFB8: unused bytes of the current keystream block
  platform::ByteArray FTail;    // partial block; CTR keystream block; GCM/CCM decryption input
  platform::ByteArray FPadBytes;  // decryption with padding: the block held back
};

}  // namespace corvane::crypto
