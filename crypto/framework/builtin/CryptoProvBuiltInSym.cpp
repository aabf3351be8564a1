// The built-in symmetric key and the engine's classic modes, padding, streaming and one-shot
// operations. The mode routines work on whole blocks straight from the caller's buffers and
// allocate nothing; the transport's CBC and CTR traffic runs through them.
#include "crypto/framework/builtin/CryptoProvBuiltInSym.h"


#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltIn.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/provider/SecretKeyBlob.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/Random.h"

namespace corvane::crypto {

using platform::ByteArray;
using CryptoProvBuiltInSym::ESymmetricCryptoError;
using Mode = TBuiltInSymmetricCryptoMode;
using Operation = TBuiltInSymmetricCryptoOperation;
using Padding = TBuiltInSymmetricCipherPadding;

namespace {

[[noreturn]] void Fail(const char* Message) { throw ESymmetricCryptoError(Message); }

// Provider code <-> engine mode; the two numberings disagree on CTR/CFB8 and CCM/GCM.
struct TModeCode {
  int32_t ProviderMode;
  Mode BuiltInMode;
};
// Both lookups below scan this table from the top, and no mode appears twice on either side, so a
// known code survives a round trip in both directions. A new mode needs a row here or both lookups
// fall back to their defaults.
constexpr TModeCode ModeCodes[] = {
    {SYM_MODE_DEFAULT, Mode::cmDefault}, {SYM_MODE_ECB, Mode::cmECB},   {SYM_MODE_CBC, Mode::cmCBC},
    {SYM_MODE_CFB8, Mode::cmCFB8},       {SYM_MODE_CTR, Mode::cmCTR},   {SYM_MODE_CCM, Mode::cmCCM},
    {SYM_MODE_GCM, Mode::cmGCM},
};

// The secret-key blob codec raises the provider layer's class; this unit raises its own.
template <class TAction>
void WithSymmetricErrors(TAction&& Action) {
  // Translation covers ECryptoProviderError and its descendants and keeps just the message text.
  // Other exceptions thrown by Action pass through unchanged.
  try {
    Action();
  } catch (const ECryptoProviderError& Error) {
    throw ESymmetricCryptoError(Error.Message());
  }
}

// Zero is accepted and leads to an empty key or IV; 12 is refused because it is not a whole number
// of bytes, and a negative count is refused before it can be turned into a huge size.
void CheckBitCount(int32_t Bits) {
  if (Bits < 0 || Bits % 8 != 0) Fail("Invalid input block size");
}

// Whole-block copies on little-endian hosts keep the per-block path free of byte shuffles.
template <size_t Words>
void LoadWords(const uint8_t* P, uint32_t (&W)[Words]) {
  // The words hold the block's bytes in little-endian order on either kind of host. memcpy also
  // copes with caller buffers that are not aligned for 32-bit access, which a pointer cast would
  // not.
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(W, P, sizeof(W));
  else
    for (size_t I = 0; I < Words; ++I) W[I] = platform::LoadLE32(P + 4 * I);
}

template <size_t Words>
void StoreWords(uint8_t* P, const uint32_t (&W)[Words]) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(P, W, sizeof(W));
  else
    for (size_t I = 0; I < Words; ++I) platform::StoreLE32(P + 4 * I, W[I]);
}

// Answers a size query (null buffer or size 0) and refuses a buffer below Needed; true when
// the call was only a query.
bool AnswerSizeQuery(const void* OutBuffer, int32_t& OutSize, int64_t Needed) {
  // OutSize is a 32-bit count, so a larger need is refused before it is narrowed.
  if (Needed > std::numeric_limits<int32_t>::max()) Fail("Invalid input block size");
  if (OutBuffer == nullptr || OutSize == 0) {
    // A need of zero is answered as 1, because a caller that came back with a size of 0 would be
    // taken for another query and the operation would not run.
    OutSize = Needed == 0 ? 1 : static_cast<int32_t>(Needed);
    return true;
  }
  if (OutSize < Needed) Fail("Buffer too small");
  return false;
}

}  // namespace

// An unknown provider code gives cmDefault instead of an error. The engine's constructor then
// turns cmDefault into CBC for a block cipher.
TBuiltInSymmetricCryptoMode ProviderModeToBuiltInMode(int32_t ProviderMode) {
  for (const auto& Code : ModeCodes)
    if (Code.ProviderMode == ProviderMode) return Code.BuiltInMode;
  return Mode::cmDefault;
}

int32_t BuiltInModeToProviderMode(TBuiltInSymmetricCryptoMode BuiltInMode) {
  for (const auto& Code : ModeCodes)
    if (Code.BuiltInMode == BuiltInMode) return Code.ProviderMode;
  return SYM_MODE_DEFAULT;
}

// ---- key ----

TBuiltInSymmetricCryptoKey::TBuiltInSymmetricCryptoKey(TCustomCryptoProvider* CryptoProvider)
    : TBuiltInCryptoKey(CryptoProvider) {}

TBuiltInSymmetricCryptoKey::TBuiltInSymmetricCryptoKey(TCustomCryptoProvider* CryptoProvider,
                                                       TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams)
    : TBuiltInCryptoKey(CryptoProvider) {
  // The lookup does not have to succeed: an OID without a known number leaves the algorithm at 0.
  // The IV is taken from the parameters just when they were read successfully, and no key value is
  // set here.
  const int32_t Id = OIDToAlgorithmId(AlgOID, false);
  FAlgorithm = Id == ALG_UNKNOWN ? 0 : Id;
  int32_t EffectiveKeyBits = 0;
  ByteArray IV;
  if (ReadSymmetricCipherParameters(AlgOID, AlgParams, EffectiveKeyBits, IV)) SetIV(IV);
}

// The algorithm number stays, so the key can be filled again for the same cipher.
void TBuiltInSymmetricCryptoKey::Reset() {
  FMode = SYM_MODE_DEFAULT;
  FIV.clear();
  SetValue({});
}

void TBuiltInSymmetricCryptoKey::Generate(int32_t Bits, const TRelativeDistinguishedName*, const TProgressFunc&,
                                          void*) {
  CheckBitCount(Bits);
  // The random bytes are drawn into a wiping buffer first and handed over at the end, so a failing
  // generator leaves the previous value in place. 256 bits give 32 bytes.
  TSecretBytes Value(static_cast<size_t>(Bits / 8));
  RandomBytes(Value.data(), Bits / 8);
  SetValue(Value);
}

// Replaces the IV but not the key value. An engine that is already initialised keeps the vector it
// copied, and the new IV takes effect at its next initialisation.
void TBuiltInSymmetricCryptoKey::GenerateIV(int32_t Bits) {
  CheckBitCount(Bits);
  ByteArray IV(static_cast<size_t>(Bits / 8));
  RandomBytes(IV.data(), Bits / 8);
  FIV = std::move(IV);
}

// The blob is decoded into locals and the fields are replaced afterwards, so a malformed blob
// leaves the key as it was. The mode is not part of what is decoded and keeps its earlier setting.
void TBuiltInSymmetricCryptoKey::ImportPublic(const void* Buffer, int32_t Size, const TRelativeDistinguishedName*) {
  int32_t Algorithm = 0;
  TSecretBytes Key;
  ByteArray IV;
  WithSymmetricErrors([&] { DecodeSecretKeyBlob(Buffer, Size, Algorithm, Key, IV); });
  FAlgorithm = Algorithm;
  FValue = std::move(Key);
  FIV = std::move(IV);
}

// A symmetric key has no public half, so both imports read the same blob, key value included.
void TBuiltInSymmetricCryptoKey::ImportSecret(const void* Buffer, int32_t Size,
                                              const TRelativeDistinguishedName* Params) {
  ImportPublic(Buffer, Size, Params);
}

// Despite its name the result contains the key value itself, so callers must guard it like any
// secret. Size is updated after encoding succeeds; a failure leaves the caller's number untouched.
void TBuiltInSymmetricCryptoKey::ExportPublic(void* Buffer, int32_t& Size, const TRelativeDistinguishedName*) {
  // Without a buffer there is nowhere to write: only the size can be answered.
  int32_t Room = Buffer == nullptr ? 0 : Size;
  WithSymmetricErrors([&] { EncodeSecretKeyBlob(FAlgorithm, FValue, FIV, Buffer, Room); });
  Size = Room;
}

void TBuiltInSymmetricCryptoKey::ExportSecret(void* Buffer, int32_t& Size, const TRelativeDistinguishedName* Params) {
  ExportPublic(Buffer, Size, Params);
}

TCustomCryptoKey* TBuiltInSymmetricCryptoKey::Clone(const TRelativeDistinguishedName*) {
  // The copy is registered with (and later freed by) the built-in provider's CloneKey.
  if (dynamic_cast<TBuiltInCryptoProvider*>(CryptoProvider()) == nullptr)
    throw EBuiltInCryptoProviderError("Unsupported crypto provider");
  // The unique_ptr frees the half-built copy if one of the setters throws; ownership passes to the
  // caller at release.
  auto Copy = std::make_unique<TBuiltInSymmetricCryptoKey>(CryptoProvider());
  Copy->FAlgorithm = FAlgorithm;
  Copy->SetMode(FMode);
  Copy->SetIV(FIV);
  Copy->SetValue(FValue);
  return Copy.release();
}

TCustomCryptoKey* TBuiltInSymmetricCryptoKey::ClonePublic(const TRelativeDistinguishedName* Params) {
  return Clone(Params);
}

// There are no named properties on a symmetric key: the answer is empty whatever is asked, and the
// caller's default is ignored as well.
ByteArray TBuiltInSymmetricCryptoKey::GetKeyProp(std::string_view, const ByteArray&) { return {}; }

// Two keys match when algorithm, value and IV agree. The mode is left out, so the same key set up
// for CBC and for CTR compares equal.
bool TBuiltInSymmetricCryptoKey::Equals(TCustomCryptoKey& Source, bool, const TRelativeDistinguishedName*) {
  if (Source.Algorithm() != FAlgorithm) return false;
  return platform::CompareContent(Source.Value(), FValue) && platform::CompareContent(Source.IV(), FIV);
}

// ---- engine: construction and key ----

TBuiltInSymmetricCrypto::TBuiltInSymmetricCrypto(TBuiltInSymmetricCryptoMode InitialMode, bool StreamCipher)
    : FMode(StreamCipher                           ? Mode::cmDefault
            : InitialMode == Mode::cmDefault       ? Mode::cmCBC
                                                   : InitialMode),
      FBlockSize(StreamCipher ? 1 : 0),
      FStreamCipher(StreamCipher),
      FTagSize(FBlockSize) {}

// These buffers can hold chaining state, buffered input, unused keystream, a held plaintext block
// and the GCM hash key, so they are wiped before their memory is released.
TBuiltInSymmetricCrypto::~TBuiltInSymmetricCrypto() {
  platform::SecureZero(FVector);
  platform::SecureZero(FTail);
  platform::SecureZero(FPadBytes);
  platform::SecureZero(FGCMH.data(), FGCMH.size());
}

// The checks run before the first assignment, so a refused key leaves the engine attached to the
// one it had. The key is kept by pointer and must outlive its use here.
void TBuiltInSymmetricCrypto::SetKeyMaterial(TCustomCryptoKey* Value) {
  if (Value == nullptr) Fail("Invalid key material");
  const size_t KeyLength = Value->Value().size();
  const ByteArray IV = Value->IV();
  // A key size of 0 means not fixed yet, and the first non-empty key then fixes it below. From
  // then on a key of another length is refused: after a 16-byte key, a 32-byte one fails.
  if (FKeySize > 0 && KeyLength != static_cast<size_t>(FKeySize)) Fail("Invalid key material");
  if (!FStreamCipher) {
    if (FBlockSize > 0 && !IV.empty() && IV.size() != static_cast<size_t>(FBlockSize))
      Fail("Required IV not set in key material");
    // Of the block cipher modes, CBC, CTR and CFB8 insist on an IV at this point. ECB has no use
    // for one, and the authenticated modes are let through without it.
    const bool NeedsIV = FMode != Mode::cmDefault && FMode != Mode::cmECB && !IsAEADMode();
    if (IV.empty() && NeedsIV) Fail("Required IV not set in key material");
  }
  FKeyMaterial = Value;
  // An engine that does not know its block size yet learns it from the IV: 8 bytes select the
  // 64-bit routines and 16 the 128-bit ones. If the size was already known, the check above has
  // made the two equal.
  if (!FStreamCipher && !IV.empty()) FBlockSize = static_cast<int32_t>(IV.size());
  if (KeyLength > 0) FKeySize = static_cast<int32_t>(KeyLength);
}

TSecretBytes TBuiltInSymmetricCrypto::KeyValue() const {
  if (FKeyMaterial == nullptr) Fail("Invalid key material");
  return FKeyMaterial->Value();
}

// These two modes accept whole blocks only, are the ones that run the inverse cipher to decrypt,
// and are the ones where missing padding makes an odd input length an error.
bool TBuiltInSymmetricCrypto::IsBlockMode() const noexcept {
  return !FStreamCipher && (FMode == Mode::cmECB || FMode == Mode::cmCBC);
}

bool TBuiltInSymmetricCrypto::IsAEADMode() const noexcept {
  return !FStreamCipher && (FMode == Mode::cmGCM || FMode == Mode::cmCCM);
}

// In these modes the output is as long as the input at any length, so updates hold no input back
// and finalising produces no bytes.
bool TBuiltInSymmetricCrypto::IsPerByteMode() const noexcept {
  return FStreamCipher || FMode == Mode::cmCTR || FMode == Mode::cmCFB8;
}

void TBuiltInSymmetricCrypto::RequireOperation(TBuiltInSymmetricCryptoOperation Expected) const {
  if (FOperation != Expected) Fail("Cipher not initialized");
}

// ---- engine: initialisation ----

void TBuiltInSymmetricCrypto::BeginInitialization() {
  // The operation is cleared first and set again as the last step of initialisation. If something
  // in between throws, later updates fail with "Cipher not initialized" instead of running on
  // half-prepared state.
  FOperation = Operation::coNone;
  platform::SecureZero(FVector);
  // The vector is a working copy that the mode routines advance; reloading it from the key makes
  // each initialisation start again from the key's IV.
  FVector = FKeyMaterial != nullptr ? FKeyMaterial->IV() : ByteArray{};
  // The key is referenced, not copied: a value resized since it was attached would make the
  // key schedules read past it.
  if (FKeyMaterial != nullptr && FKeySize > 0 && KeyValue().size() != static_cast<size_t>(FKeySize))
    Fail("Invalid key material");
  platform::SecureZero(FTail);
  FTail.clear();
  // Room for the widest block, so collecting a partial block does not reallocate and leave an
  // unwiped copy behind.
  FTail.reserve(16);
  platform::SecureZero(FPadBytes);
  FPadBytes.clear();
  // FBytesLeft counts the unused bytes of the current keystream block. A full block size stands
  // for none begun, so the first byte processed starts a new block.
  if (FMode == Mode::cmCTR || FMode == Mode::cmCFB8) FBytesLeft = FBlockSize;
}

void TBuiltInSymmetricCrypto::ChooseBulkPath() {
  // Decided afresh at each initialisation. The conditions run from left to right, so BulkAESKey is
  // asked just for 16-byte blocks on a processor with the AES instructions.
  FUseBulkAES = FBlockSize == 16 && AESNIAvailable() && BulkAESKey(FBulkAES);
}

void TBuiltInSymmetricCrypto::InitializeEncryption() {
  BeginInitialization();
  // The key schedule must be in place before SelectRoutine, because setting up GCM there already
  // needs the cipher to derive its hash key.
  ExpandKeyForEncryption();
  ChooseBulkPath();
  SelectRoutine(true);
  FOperation = Operation::coEncryption;
}

void TBuiltInSymmetricCrypto::InitializeDecryption() {
  BeginInitialization();
  // CTR, cmCFB8, GCM and CCM run the forward cipher in both directions.
  if (IsBlockMode())
    ExpandKeyForDecryption();
  else
    ExpandKeyForEncryption();
  ChooseBulkPath();
  SelectRoutine(false);
  FOperation = Operation::coDecryption;
}

void TBuiltInSymmetricCrypto::SelectRoutine(bool Encrypting) {
  FRoutine = nullptr;
  // Stream ciphers go through EncryptStream and DecryptStream, so the routine pointer stays null
  // for them.
  if (FStreamCipher) return;
  using T = TBuiltInSymmetricCrypto;
  const bool Wide = FBlockSize == 16;
  // Later code relies on this limit: the held plaintext block and the padding block are fixed
  // 16-byte arrays, and the templates exist for two or four words.
  if (FBlockSize != 8 && !Wide) Fail("Invalid cipher mode of operation");
  switch (FMode) {
    case Mode::cmECB:
      FRoutine = Encrypting ? (Wide ? &T::EncryptECB<4> : &T::EncryptECB<2>)
                            : (Wide ? &T::DecryptECB<4> : &T::DecryptECB<2>);
      break;
    case Mode::cmCBC:
      FRoutine = Encrypting ? (Wide ? &T::EncryptCBC<4> : &T::EncryptCBC<2>)
                            : (Wide ? &T::DecryptCBC<4> : &T::DecryptCBC<2>);
      break;
    // Counter mode XORs the same keystream in both directions, so one routine serves both.
    case Mode::cmCTR: FRoutine = Wide ? &T::ProcessCTR<4> : &T::ProcessCTR<2>; break;
    case Mode::cmCFB8:
      FRoutine = Encrypting ? (Wide ? &T::ProcessCFB<4, true> : &T::ProcessCFB<2, true>)
                            : (Wide ? &T::ProcessCFB<4, false> : &T::ProcessCFB<2, false>);
      break;
    case Mode::cmGCM:
      // GCM is defined for 128-bit blocks only.
      if (!Wide) Fail("Invalid cipher mode of operation");
      FRoutine = Encrypting ? &T::EncryptGCM : &T::DecryptGCM;
      InitializeGCM();
      break;
    case Mode::cmCCM:
      FRoutine = Encrypting ? &T::EncryptCCM : &T::DecryptCCM;
      InitializeCCM();
      break;
    default: Fail("Invalid cipher mode of operation");
  }
}

// ---- engine: mode routines ----

template <size_t Words>
void TBuiltInSymmetricCrypto::EncryptWords(uint32_t (&W)[Words]) {
  if constexpr (Words == 2)
    EncryptBlock64(W[0], W[1]);
  else
    EncryptBlock128(W[0], W[1], W[2], W[3]);
}

template <size_t Words>
void TBuiltInSymmetricCrypto::DecryptWords(uint32_t (&W)[Words]) {
  if constexpr (Words == 2)
    DecryptBlock64(W[0], W[1]);
  else
    DecryptBlock128(W[0], W[1], W[2], W[3]);
}

// The block is loaded whole before the result is stored, so In and Out may be the same buffer; the
// CFB routine encrypts its register in place this way.
void TBuiltInSymmetricCrypto::EncryptBlockBytes(const uint8_t* In, uint8_t* Out) {
  if (FBlockSize == 8) {
    uint32_t W[2];
    LoadWords(In, W);
    EncryptWords(W);
    StoreWords(Out, W);
  } else {
    uint32_t W[4];
    LoadWords(In, W);
    EncryptWords(W);
    StoreWords(Out, W);
  }
}

template <size_t Words>
void TBuiltInSymmetricCrypto::EncryptECB(const uint8_t* In, uint8_t* Out, size_t Size) {
  if (Words == 4 && FUseBulkAES) return AESNIEncryptECB(FBulkAES, In, Out, Size / 16);
  // A remainder shorter than a block is left untouched. Callers pass whole blocks and keep the
  // rest in FTail.
  for (size_t Pos = 0; Pos + 4 * Words <= Size; Pos += 4 * Words) {
    uint32_t W[Words];
    LoadWords(In + Pos, W);
    EncryptWords(W);
    StoreWords(Out + Pos, W);
  }
}

template <size_t Words>
void TBuiltInSymmetricCrypto::DecryptECB(const uint8_t* In, uint8_t* Out, size_t Size) {
  if (Words == 4 && FUseBulkAES) return AESNIDecryptECB(FBulkAES, In, Out, Size / 16);
  for (size_t Pos = 0; Pos + 4 * Words <= Size; Pos += 4 * Words) {
    uint32_t W[Words];
    LoadWords(In + Pos, W);
    DecryptWords(W);
    StoreWords(Out + Pos, W);
  }
}

template <size_t Words>
void TBuiltInSymmetricCrypto::EncryptCBC(const uint8_t* In, uint8_t* Out, size_t Size) {
  // The vector is read below as exactly one block, so a missing IV or one of the wrong length must
  // be stopped here.
  if (FVector.size() != 4 * Words) Fail("Invalid key material");
  if (Words == 4 && FUseBulkAES) return AESNIEncryptCBC(FBulkAES, FVector.data(), In, Out, Size / 16);
  uint32_t V[Words];
  LoadWords(FVector.data(), V);
  for (size_t Pos = 0; Pos + 4 * Words <= Size; Pos += 4 * Words) {
    uint32_t P[Words];
    LoadWords(In + Pos, P);
    // V plays two parts: it is the previous ciphertext block before this XOR and the new one after
    // encryption, which is why nothing else has to be carried to the next block.
    for (size_t I = 0; I < Words; ++I) V[I] ^= P[I];
    EncryptWords(V);
    StoreWords(Out + Pos, V);
  }
  // Saving the last ciphertext block lets the next call continue the chain: 48 bytes in one call
  // give the same output as 16 and then 32.
  StoreWords(FVector.data(), V);
}

template <size_t Words>
void TBuiltInSymmetricCrypto::DecryptCBC(const uint8_t* In, uint8_t* Out, size_t Size) {
  if (FVector.size() != 4 * Words) Fail("Invalid key material");
  if (Words == 4 && FUseBulkAES) return AESNIDecryptCBC(FBulkAES, FVector.data(), In, Out, Size / 16);
  uint32_t V[Words];
  LoadWords(FVector.data(), V);
  for (size_t Pos = 0; Pos + 4 * Words <= Size; Pos += 4 * Words) {
    uint32_t C[Words];
    uint32_t P[Words];
    LoadWords(In + Pos, C);
    std::copy(C, C + Words, P);
    DecryptWords(P);
    for (size_t I = 0; I < Words; ++I) {
      P[I] ^= V[I];
      V[I] = C[I];  // the ciphertext is read before the output may overwrite it
    }
    StoreWords(Out + Pos, P);
  }
  StoreWords(FVector.data(), V);
}

// The counter block as one number over all its bytes: big-endian by default (RFC 4344),
// little-endian on request; held as the block's words, so stepping needs no byte access.
template <size_t Words>
void StepCounterWords(uint32_t (&Counter)[Words], bool LittleEndian) {
  if (LittleEndian) {
    // The loop goes on to the next word only when the current one wrapped to zero. A counter of
    // all ones becomes all zeros.
    for (size_t I = 0; I < Words && ++Counter[I] == 0; ++I) {
    }
    return;
  }
  for (size_t I = Words; I > 0; --I) {
    // The words hold the bytes in little-endian order, so the swap gives the big-endian number. A
    // last word with bytes 00 00 00 FF reads as 255, becomes 256 and is stored as 00 00 01 00; a
    // wrap to zero carries into the word before it.
    const uint32_t Value = platform::SwapUInt32(Counter[I - 1]) + 1;
    Counter[I - 1] = platform::SwapUInt32(Value);
    if (Value != 0) break;
  }
}

template <size_t Words>
void TBuiltInSymmetricCrypto::ProcessCTR(const uint8_t* In, uint8_t* Out, size_t Size) {
  constexpr size_t B = 4 * Words;
  if (FVector.size() != B) Fail("Invalid key material");
  uint32_t Counter[Words];
  LoadWords(FVector.data(), Counter);
  size_t Pos = 0;
  if (FBytesLeft < static_cast<int32_t>(B)) {
    // The rest of the keystream block that an earlier call began.
    const size_t Count = std::min(static_cast<size_t>(FBytesLeft), Size);
    // The used part lies at the front of the saved block. With 12 of 16 bytes left, the next
    // keystream byte is FTail[4].
    const uint8_t* Key = FTail.data() + (B - static_cast<size_t>(FBytesLeft));
    for (size_t I = 0; I < Count; ++I) Out[I] = In[I] ^ Key[I];
    Pos = Count;
    FBytesLeft -= static_cast<int32_t>(Count);
    // The counter still belongs to the saved block until its last byte is used; stepping it
    // earlier or twice would skip a block of keystream and break decryption.
    if (FBytesLeft == 0) {
      StepCounterWords(Counter, FCTRLittleEndian);
      FBytesLeft = FBlockSize;
    }
  }
  if (Words == 4 && FUseBulkAES && Pos + B <= Size) {
    // The fast path takes the whole blocks, which leaves the loop below nothing to do; a shorter
    // rest falls through to the last step. The counter goes out and comes back as bytes because
    // the word form is private to this unit.
    const size_t Blocks = (Size - Pos) / B;
    uint8_t CounterBytes[B];
    StoreWords(CounterBytes, Counter);
    AESNIProcessCTR(FBulkAES, CounterBytes,
                    FCTRLittleEndian ? TCounterStep::LittleEndian128 : TCounterStep::BigEndian128, In + Pos,
                    Out + Pos, Blocks);
    LoadWords(CounterBytes, Counter);
    Pos += Blocks * B;
  }
  for (; Pos + B <= Size; Pos += B) {
    uint32_t K[Words];
    uint32_t D[Words];
    std::copy(Counter, Counter + Words, K);
    EncryptWords(K);
    LoadWords(In + Pos, D);
    for (size_t I = 0; I < Words; ++I) D[I] ^= K[I];
    StoreWords(Out + Pos, D);
    StepCounterWords(Counter, FCTRLittleEndian);
  }
  if (Pos < Size) {
    // Keep the keystream block; the counter steps once it is used up.
    uint32_t K[Words];
    std::copy(Counter, Counter + Words, K);
    EncryptWords(K);
    FTail.resize(B);
    StoreWords(FTail.data(), K);
    const size_t Rest = Size - Pos;
    for (size_t I = 0; I < Rest; ++I) Out[Pos + I] = In[Pos + I] ^ FTail[I];
    // Twenty bytes from a fresh start, for example, use one whole block and then 4 bytes of the
    // next, leaving 12 for the following call.
    FBytesLeft = static_cast<int32_t>(B - Rest);
  }
  StoreWords(FVector.data(), Counter);
}

// Feedback is by whole blocks: the cipher runs once per B bytes, not once per byte. Input may
// still be split anywhere, since the register remembers a block in progress.
template <size_t Words, bool Encrypting>
void TBuiltInSymmetricCrypto::ProcessCFB(const uint8_t* In, uint8_t* Out, size_t Size) {
  constexpr size_t B = 4 * Words;
  if (FVector.size() != B) Fail("Invalid key material");
  uint8_t* Register = FVector.data();
  // Within a split block the register's front holds the unused keystream and its back the
  // ciphertext so far; each step shifts the used keystream out and the new ciphertext in.
  const auto Partial = [&](const uint8_t* Src, uint8_t* Dst, size_t Count) {
    uint8_t Cipher[B];
    for (size_t I = 0; I < Count; ++I) {
      // The ciphertext byte is taken before Dst is written, so decrypting in place still feeds
      // back the ciphertext and not the plaintext.
      const uint8_t C = Encrypting ? uint8_t(Src[I] ^ Register[I]) : Src[I];
      Dst[I] = uint8_t(Src[I] ^ Register[I]);
      Cipher[I] = C;
    }
    // With a 16-byte block and 5 bytes processed, the register becomes keystream bytes 5 to 15
    // followed by 5 ciphertext bytes. After the other 11 it holds the complete ciphertext block,
    // ready to be encrypted for the next one.
    std::memmove(Register, Register + Count, B - Count);
    std::memcpy(Register + B - Count, Cipher, Count);
  };
  size_t Pos = 0;
  if (FBytesLeft < static_cast<int32_t>(B)) {
    const size_t Count = std::min(static_cast<size_t>(FBytesLeft), Size);
    Partial(In, Out, Count);
    Pos = Count;
    FBytesLeft -= static_cast<int32_t>(Count);
    if (FBytesLeft == 0) FBytesLeft = FBlockSize;
  }
  for (; Pos + B <= Size; Pos += B) {
    uint32_t K[Words];
    uint32_t D[Words];
    LoadWords(Register, K);
    EncryptWords(K);
    LoadWords(In + Pos, D);
    // The register must receive ciphertext in both directions. When decrypting that is D before
    // the XOR, when encrypting it is D after it, hence the two stores on either side of the loop.
    if constexpr (!Encrypting) StoreWords(Register, D);
    for (size_t I = 0; I < Words; ++I) D[I] ^= K[I];
    if constexpr (Encrypting) StoreWords(Register, D);
    StoreWords(Out + Pos, D);
  }
  if (Pos < Size) {
    // The register turns into fresh keystream in place, and Partial then uses up its front.
    EncryptBlockBytes(Register, Register);
    const size_t Rest = Size - Pos;
    Partial(In + Pos, Out + Pos, Rest);
    FBytesLeft = static_cast<int32_t>(B - Rest);
  }
}

// ---- engine: streaming ----

size_t TBuiltInSymmetricCrypto::ProcessBlocks(const uint8_t* In, size_t Size, uint8_t* Out) {
  const size_t B = static_cast<size_t>(FBlockSize);
  // Associated data produces no output, so the output position does not move for it.
  const size_t OutStep = FAssociatedData ? 0 : 1;
  // Still less than one block: the input is stored and nothing is written.
  if (FTail.size() + Size < B) {
    FTail.insert(FTail.end(), In, In + Size);
    return 0;
  }
  size_t Written = 0;
  if (!FTail.empty()) {
    const size_t Fill = B - FTail.size();
    // The tail is topped up to one block and processed first. With 10 bytes waiting and 30
    // arriving, 6 complete the first block, 16 go through directly and 8 wait: 32 bytes written.
    // As 16 bytes go out after only 6 were read, Out must not overlap In while a tail is pending.
    FTail.insert(FTail.end(), In, In + Fill);
    (this->*FRoutine)(FTail.data(), Out, B);
    platform::SecureZero(FTail);
    FTail.clear();
    In += Fill;
    Size -= Fill;
    Out += B * OutStep;
    Written += B * OutStep;
  }
  const size_t Whole = Size / B * B;
  if (Whole > 0) (this->*FRoutine)(In, Out, Whole);
  Written += Whole * OutStep;
  FTail.assign(In + Whole, In + Size);
  return Written;
}

// Returns the bytes actually written, which lag one block behind the input: 32 bytes of ciphertext
// in a first call write 16 and hold 16. FinalizeDecryption strips the padding from the held block
// and releases the rest.
size_t TBuiltInSymmetricCrypto::DecryptHoldingLastBlock(const uint8_t* In, size_t Size, uint8_t* Out) {
  const size_t B = static_cast<size_t>(FBlockSize);
  size_t Written = 0;
  const TProcessingRoutine Routine = FRoutine;
  // The newest plaintext block waits in FPadBytes: it may be the padded last one.
  const auto Take = [&](const uint8_t* Block) {
    // Decrypting into a local first lets the older held block go out before the new one takes its
    // place in FPadBytes.
    uint8_t Plain[16] = {};
    (this->*Routine)(Block, Plain, B);
    if (!FPadBytes.empty()) {
      std::memcpy(Out + Written, FPadBytes.data(), B);
      Written += B;
    }
    FPadBytes.assign(Plain, Plain + B);
    platform::SecureZero(Plain, sizeof(Plain));
  };
  if (FTail.size() + Size < B) {
    FTail.insert(FTail.end(), In, In + Size);
    return 0;
  }
  if (!FTail.empty()) {
    const size_t Fill = B - FTail.size();
    FTail.insert(FTail.end(), In, In + Fill);
    Take(FTail.data());
    FTail.clear();
    In += Fill;
    Size -= Fill;
  }
  for (; Size >= B; In += B, Size -= B) Take(In);
  FTail.assign(In, In + Size);
  return Written;
}

void TBuiltInSymmetricCrypto::EncryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer,
                                            int32_t& OutSize) {
  // Empty input is accepted before the state is checked, so it succeeds even when no operation has
  // begun.
  if (InSize == 0) {
    OutSize = 0;
    return;
  }
  RequireOperation(Operation::coEncryption);
  if (InSize < 0 || InBuffer == nullptr) Fail("Invalid input block size");
  const auto* In = static_cast<const uint8_t*>(InBuffer);
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  const int64_t Size = InSize;
  int64_t Needed = Size;
  if (!IsPerByteMode()) Needed = IsAEADMode() && FAssociatedData ? 0 : (Size + int64_t(FTail.size())) / FBlockSize * FBlockSize;
  // A size query leaves the input unconsumed. Input that yields no output, such as associated data
  // or less than a block, therefore still needs a non-null buffer and a non-zero OutSize, or it is
  // not processed.
  if (AnswerSizeQuery(OutBuffer, OutSize, Needed)) return;
  // Counted after the query check, so asking for the size and then calling again does not count
  // the same bytes twice.
  if (IsAEADMode()) (FAssociatedData ? FAEADASize : FAEADPSize) += Size;
  if (FStreamCipher)
    EncryptStream(In, Out, static_cast<size_t>(Size));
  else if (IsPerByteMode())
    (this->*FRoutine)(In, Out, static_cast<size_t>(Size));
  else
    ProcessBlocks(In, static_cast<size_t>(Size), Out);
  OutSize = static_cast<int32_t>(Needed);
}

void TBuiltInSymmetricCrypto::DecryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer,
                                            int32_t& OutSize) {
  if (InSize == 0) {
    OutSize = 0;
    return;
  }
  RequireOperation(Operation::coDecryption);
  if (InSize < 0 || InBuffer == nullptr) Fail("Invalid input block size");
  const auto* In = static_cast<const uint8_t*>(InBuffer);
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  const int64_t Size = InSize;
  int64_t Needed = Size;
  if (IsAEADMode())
    Needed = 0;
  else if (!IsPerByteMode())
    Needed = (Size + int64_t(FTail.size())) / FBlockSize * FBlockSize;
  // Under PKCS#5 padding the size asked for is an upper bound: a block may be held back, and
  // OutSize then reports the smaller number written.
  if (AnswerSizeQuery(OutBuffer, OutSize, Needed)) return;
  if (IsAEADMode()) {
    // Authenticated modes release nothing before the tag is checked.
    (FAssociatedData ? FAEADASize : FAEADPSize) += Size;
    FTail.insert(FTail.end(), In, In + Size);
    OutSize = 0;
  } else if (FStreamCipher) {
    DecryptStream(In, Out, static_cast<size_t>(Size));
    OutSize = InSize;
  } else if (IsPerByteMode()) {
    (this->*FRoutine)(In, Out, static_cast<size_t>(Size));
    OutSize = InSize;
  } else if (FPadding == Padding::cpPKCS5) {
    OutSize = static_cast<int32_t>(DecryptHoldingLastBlock(In, static_cast<size_t>(Size), Out));
  } else {
    OutSize = static_cast<int32_t>(ProcessBlocks(In, static_cast<size_t>(Size), Out));
  }
}

// Nothing happens at a block boundary, where FBytesLeft equals the block size. After 20 bytes with
// 16-byte blocks, the 12 unused bytes are dropped and the counter moves on by one.
void TBuiltInSymmetricCrypto::DiscardKeystream() {
  // Drop the unused rest of a CTR keystream block, and step past it so that continuing
  // without a new initialisation never reuses keystream.
  if (FMode == Mode::cmCTR && FBytesLeft < FBlockSize) {
    if (FBlockSize == 8) {
      uint32_t Counter[2];
      LoadWords(FVector.data(), Counter);
      StepCounterWords(Counter, FCTRLittleEndian);
      StoreWords(FVector.data(), Counter);
    } else {
      uint32_t Counter[4];
      LoadWords(FVector.data(), Counter);
      StepCounterWords(Counter, FCTRLittleEndian);
      StoreWords(FVector.data(), Counter);
    }
    FBytesLeft = FBlockSize;
    platform::SecureZero(FTail);
    FTail.clear();
  }
}

void TBuiltInSymmetricCrypto::FinalizeEncryption(void* OutBuffer, int32_t& OutSize) {
  RequireOperation(Operation::coEncryption);
  if (IsPerByteMode()) {
    // The operation stays open in the per-byte modes, so further updates may follow without a new
    // initialisation.
    if (!FStreamCipher) DiscardKeystream();
    OutSize = 0;
    return;
  }
  if (IsAEADMode()) {
    FinalizeEncryptionAEAD(OutBuffer, OutSize);
    return;
  }
  const size_t B = static_cast<size_t>(FBlockSize);
  if (FPadding == Padding::cpNone) {
    // Without padding the total input must have been a multiple of the block size; leftover bytes
    // cannot be encrypted.
    if (!FTail.empty()) Fail("Invalid symmetric cipher padding");
    if (AnswerSizeQuery(OutBuffer, OutSize, 0)) return;
    OutSize = 0;
    FOperation = Operation::coNone;
    return;
  }
  // Padding adds a block even when the data ended on a boundary, so a full block of room is
  // required. The check comes before the tail is touched, so a query or a buffer that is too small
  // leaves the call repeatable.
  if (AnswerSizeQuery(OutBuffer, OutSize, FBlockSize)) return;
  if (FTail.size() >= B) Fail("Internal error");
  // PKCS#5 (RFC 8018), for any block size as in RFC 5652.
  uint8_t Block[16];
  // The pad byte is the number of bytes added: 5 waiting bytes in a 16-byte block get 11 bytes of
  // value 11, and an empty tail gives a block of sixteen 16s.
  const auto Pad = static_cast<uint8_t>(B - FTail.size());
  std::copy(FTail.begin(), FTail.end(), Block);
  std::fill(Block + FTail.size(), Block + B, Pad);
  platform::SecureZero(FTail);
  FTail.clear();
  // The tail has just been emptied, so this one block goes straight through the mode routine. The
  // operation must still be coEncryption here and is closed afterwards.
  EncryptUpdate(Block, FBlockSize, OutBuffer, OutSize);
  platform::SecureZero(Block, sizeof(Block));
  FOperation = Operation::coNone;
}

void TBuiltInSymmetricCrypto::FinalizeDecryption(void* OutBuffer, int32_t& OutSize) {
  RequireOperation(Operation::coDecryption);
  if (IsPerByteMode()) {
    if (!FStreamCipher) DiscardKeystream();
    OutSize = 0;
    return;
  }
  if (IsAEADMode()) {
    FinalizeDecryptionAEAD(OutBuffer, OutSize);
    return;
  }
  // A partial block left over means the ciphertext was not a multiple of the block size.
  if (!FTail.empty()) Fail("Invalid symmetric cipher padding");
  // There is nothing to strip when padding is off or no ciphertext block arrived; the result is
  // then empty, not an error.
  if (FPadding == Padding::cpNone || FPadBytes.empty()) {
    if (AnswerSizeQuery(OutBuffer, OutSize, 0)) return;
    OutSize = 0;
    FOperation = Operation::coNone;
    return;
  }
  // Only the last byte is read: stored files rely on this lenient form.
  const size_t Pad = FPadBytes.back();
  // A pad count above the block size cannot be right and would make the subtraction below wrap
  // around. In a 16-byte block a last byte of 5 keeps 11 bytes, and 16 keeps none.
  if (Pad > FPadBytes.size()) Fail("Invalid symmetric cipher padding");
  const size_t Keep = FPadBytes.size() - Pad;
  if (AnswerSizeQuery(OutBuffer, OutSize, static_cast<int64_t>(Keep))) return;
  if (Keep > 0) std::memcpy(OutBuffer, FPadBytes.data(), Keep);
  OutSize = static_cast<int32_t>(Keep);
  platform::SecureZero(FPadBytes);
  FPadBytes.clear();
  FOperation = Operation::coNone;
}

// ---- engine: one-shot operations ----

namespace {

// The one-shots size their output exactly, so a final call may find no room left; it must
// still run rather than be taken for a size query. The estimate leaves room for everything
// it writes, so the spare byte is never written.
void* FinalOutput(uint8_t* Out, int32_t& Room, uint8_t& Spare) {
  // After 100 bytes in CTR mode with a 100-byte buffer no room is left, so the final call gets the
  // spare byte and a room of 1 and reports 0 bytes written.
  if (Room > 0) return Out;
  Room = 1;
  return &Spare;
}

}  // namespace

void TBuiltInSymmetricCrypto::Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  // The data goes through in 64 KB steps so that OnProgress can report and cancel between them.
  // The step is a multiple of both block sizes, so no tail is pending between steps.
  constexpr int32_t Step = 65536;
  if (InSize < 0 || (InSize > 0 && InBuffer == nullptr)) Fail("Invalid input block size");
  if (IsBlockMode() && FPadding == Padding::cpNone && InSize % FBlockSize != 0)
    Fail("Invalid symmetric cipher padding");
  int64_t Estimate = InSize;
  // Padding rounds up to the next multiple, never to the same one: with 16-byte blocks, 20 bytes
  // become 32 and 32 become 48.
  if (!IsPerByteMode() && FPadding == Padding::cpPKCS5) Estimate = InSize + FBlockSize - InSize % FBlockSize;
  if (IsAEADMode()) Estimate += FTagSize;
  if (AnswerSizeQuery(OutBuffer, OutSize, Estimate)) return;
  InitializeEncryption();
  const auto* In = static_cast<const uint8_t*>(InBuffer);
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  int32_t Written = 0;
  for (int32_t Done = 0; Done < InSize;) {
    const int32_t Count = std::min(Step, InSize - Done);
    int32_t Room = OutSize - Written;
    EncryptUpdate(In + Done, Count, Out + Written, Room);
    Written += Room;
    Done += Count;
    bool Cancel = false;
    if (OnProgress) OnProgress(*this, InSize, Done, Cancel);
    // Cancelling throws after the finished steps have already been written to the output, while
    // OutSize still holds the caller's value.
    if (Cancel) Fail("Interrupted by user");
  }
  int32_t Room = OutSize - Written;
  uint8_t Spare = 0;
  FinalizeEncryption(FinalOutput(Out + Written, Room, Spare), Room);
  OutSize = Written + Room;
}

void TBuiltInSymmetricCrypto::Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  if (InSize < 0 || (InSize > 0 && InBuffer == nullptr)) Fail("Invalid input block size");
  if (IsBlockMode() && InSize % FBlockSize != 0) Fail("Invalid input block size");
  if (AnswerSizeQuery(OutBuffer, OutSize, InSize)) return;
  InitializeDecryption();
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  // Written goes in as the room available and comes back as the bytes produced. In an
  // authenticated mode that is 0, and the plaintext comes from the final call.
  int32_t Written = OutSize;
  DecryptUpdate(InBuffer, InSize, Out, Written);
  int32_t Room = OutSize - Written;
  uint8_t Spare = 0;
  FinalizeDecryption(FinalOutput(Out + Written, Room, Spare), Room);
  // A failed tag check stays -1: it must not be added to a byte count.
  OutSize = Room < 0 ? -1 : Written + Room;
}

namespace {

constexpr int32_t StreamStep = 16384;

// Bytes from the stream's position to its end.
int64_t Remaining(platform::TStream& Stream) { return Stream.Size() - Stream.Position(); }

int32_t ReadChunk(platform::TStream& Stream, uint8_t* Buffer, int64_t Wanted) {
  int64_t Got = 0;
  // A stream may return fewer bytes than asked for, so reading goes on until the chunk is full or
  // the stream gives nothing more. Wanted is at most StreamStep here, so the count fits the
  // result.
  while (Got < Wanted) {
    const int64_t Read = Stream.Read(Buffer + Got, Wanted - Got);
    if (Read <= 0) break;
    Got += Read;
  }
  return static_cast<int32_t>(Got);
}

}  // namespace

void TBuiltInSymmetricCrypto::Encrypt(platform::TStream& InStream, platform::TStream& OutStream) {
  // Encryption runs from the stream's current position, not from its start.
  const int64_t Count = Remaining(InStream);
  if (IsBlockMode() && FPadding == Padding::cpNone && Count % FBlockSize != 0)
    Fail("Invalid symmetric cipher padding");
  InitializeEncryption();
  std::vector<uint8_t> In(StreamStep);
  std::vector<uint8_t> Out(StreamStep + 32);  // room for a final block and a tag
  for (int64_t Done = 0; Done < Count;) {
    const int32_t Got = ReadChunk(InStream, In.data(), std::min<int64_t>(StreamStep, Count - Done));
    if (Got == 0) break;
    // Size carries the capacity in and the byte count out, so it has to be set again before each
    // call.
    int32_t Size = static_cast<int32_t>(Out.size());
    EncryptUpdate(In.data(), Got, Out.data(), Size);
    if (Size > 0) OutStream.Write(Out.data(), Size);
    Done += Got;
  }
  int32_t Size = static_cast<int32_t>(Out.size());
  FinalizeEncryption(Out.data(), Size);
  if (Size > 0) OutStream.Write(Out.data(), Size);
  platform::SecureZero(In);
}

void TBuiltInSymmetricCrypto::Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int64_t InCount) {
  const int64_t Rest = Remaining(InStream);
  // A count of zero or less means up to the end of the stream, and one beyond the end is cut back
  // to what is there.
  const int64_t Count = InCount <= 0 ? Rest : std::min(InCount, Rest);
  if (IsBlockMode() && Count % FBlockSize != 0) Fail("Invalid symmetric cipher padding");
  const auto Progress = [&](int64_t Total, int64_t Current) {
    bool Cancel = false;
    if (OnProgress) OnProgress(*this, Total, Current, Cancel);
    if (Cancel) Fail("Interrupted by user");
  };
  InitializeDecryption();
  // Reported before the first read, so a handler can cancel while the output stream is still
  // untouched.
  Progress(Count, 0);
  std::vector<uint8_t> In(StreamStep);
  std::vector<uint8_t> Out(StreamStep);
  int64_t Done = 0;
  while (Done < Count) {
    const int32_t Got = ReadChunk(InStream, In.data(), std::min<int64_t>(StreamStep, Count - Done));
    if (Got == 0) break;
    int32_t Size = static_cast<int32_t>(Out.size());
    DecryptUpdate(In.data(), Got, Out.data(), Size);
    if (Size > 0) OutStream.Write(Out.data(), Size);
    Done += Got;
    Progress(Count, Done);
  }
  // GCM and CCM release all their plaintext here: size the buffer for it.
  int32_t Size = 0;
  if (IsAEADMode()) {
    // A null buffer makes this a size query, after which the real call follows with enough room.
    FinalizeDecryption(nullptr, Size);
    if (Size > static_cast<int32_t>(Out.size())) Out.resize(static_cast<size_t>(Size));
  }
  // The full buffer size is passed even when the plaintext is empty, so the second call is not
  // mistaken for a query.
  Size = static_cast<int32_t>(Out.size());
  FinalizeDecryption(Out.data(), Size);
  // The update calls wrote nothing in the authenticated modes, so on a failed tag no plaintext has
  // reached the output stream.
  if (Size < 0) Fail("Invalid authentication tag");
  if (Size > 0) OutStream.Write(Out.data(), Size);
  platform::SecureZero(Out);
  // The total is given as the bytes actually processed, so the last report shows completion even
  // if the stream ended early.
  Progress(Done, Done);
}

}  // namespace corvane::crypto
