// The symmetric cipher facade: provider choice, contexts, and the one-shot, stream and AEAD
// forms over the provider's update and final calls.
#include "crypto/framework/facades/SymmetricCrypto.h"

#include <algorithm>
#include <array>
#include <limits>

#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/facades/SymmetricCryptoFactory.h"
#include "platform/OID.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

using platform::ByteArray;
using SymmetricCrypto::ESymmetricCryptoError;
using TMode = TSymmetricCryptoMode;

namespace {

// One-shot forms feed the provider in pieces of this size so that progress can be reported;
// stream forms read and write in buffers of StreamStep.
constexpr int32_t OneShotStep = 65536;
// Serves as both the read size and the output capacity of one step in RunStream.
constexpr int32_t StreamStep = 16384;

// Lets the class-level calls accept a null manager and fall back to the process default.
TCustomCryptoProviderManager& ManagerOr(TCustomCryptoProviderManager* Manager) {
  return Manager != nullptr ? *Manager : DefaultCryptoProviderManager();
}

[[noreturn]] void OutputBufferTooSmall() { throw ESymmetricCryptoError("Output buffer too small"); }

// A null buffer is accepted when the size is 0, so empty input is valid. Negative sizes are
// refused before they can reach the loops and size arithmetic.
void CheckInput(const void* Buffer, int32_t Size) {
  if (Size < 0 || (Size > 0 && Buffer == nullptr)) throw ESymmetricCryptoError("Invalid input block size");
}

bool IsAEADMode(TMode Mode) { return Mode == TMode::cmGCM || Mode == TMode::cmCCM; }

// A stream buffer that is wiped when it goes out of scope.
using TStreamBuffer = platform::TWiped<std::array<uint8_t, StreamStep>>;

}  // namespace

// --- conversions: explicit tables, since the orders differ (CTR/CFB8, GCM/CCM) ---

int32_t ModeToProviderMode(TSymmetricCryptoMode Mode) {
  // There is no default label, so a compiler that checks enum switches can point out a mode added
  // without a mapping. The return below catches values outside the enumeration.
  switch (Mode) {
    case TMode::cmDefault: return SYM_MODE_DEFAULT;
    case TMode::cmECB: return SYM_MODE_ECB;
    case TMode::cmCBC: return SYM_MODE_CBC;
    case TMode::cmCTR: return SYM_MODE_CTR;
    case TMode::cmCFB8: return SYM_MODE_CFB8;
    case TMode::cmGCM: return SYM_MODE_GCM;
    case TMode::cmCCM: return SYM_MODE_CCM;
  }
  return SYM_MODE_DEFAULT;
}

// A provider mode without a counterpart, SYM_MODE_DEFAULT included, comes back as cmDefault, so
// the conversion does not round-trip for unknown values.
TSymmetricCryptoMode ProviderModeToMode(int32_t Mode) {
  switch (Mode) {
    case SYM_MODE_ECB: return TMode::cmECB;
    case SYM_MODE_CBC: return TMode::cmCBC;
    case SYM_MODE_CTR: return TMode::cmCTR;
    case SYM_MODE_CFB8: return TMode::cmCFB8;
    case SYM_MODE_GCM: return TMode::cmGCM;
    case SYM_MODE_CCM: return TMode::cmCCM;
    default: return TMode::cmDefault;
  }
}

int32_t PaddingToProviderPadding(TSymmetricCipherPadding Padding) {
  return Padding == TSymmetricCipherPadding::cpPKCS5 ? SYM_PADDING_PKCS5 : SYM_PADDING_NONE;
}

// Anything other than PKCS5 reads as no padding.
TSymmetricCipherPadding ProviderPaddingToPadding(int32_t Padding) {
  return Padding == SYM_PADDING_PKCS5 ? TSymmetricCipherPadding::cpPKCS5 : TSymmetricCipherPadding::cpNone;
}

// --- construction ---

void TSymmetricCrypto::TContextRelease::operator()(TCustomCryptoContext* Context) const noexcept {
  // A context is released by the provider that made it, whatever provider the facade would choose
  // now. Exceptions are swallowed because this runs in a noexcept deleter, where one escaping
  // would end the program.
  try {
    Context->CryptoProvider()->ReleaseCryptoContext(Context);
  } catch (...) {
  }
}

TSymmetricCrypto::TSymmetricCrypto(int32_t AlgID, TMode Mode, TCustomCryptoProvider* CryptoProvider)
    : TSymmetricCrypto(AlgID, Mode, nullptr, CryptoProvider) {
  // Runs after the delegated constructor, which leaves the tag size alone. With 16 bytes, sealing
  // 100 bytes of payload needs 116 bytes of output.
  FTagSize = 16;
}

TSymmetricCrypto::TSymmetricCrypto(int32_t AlgID, TMode Mode, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider), FCryptoProviderManager(Manager) {
  // ChooseProvider reads the provider and manager pointers, which the initializer list has already
  // set. The support check covers the algorithm together with the mode, so a known cipher in an
  // unsupported mode is refused as well.
  if (!ChooseProvider().IsAlgorithmSupported(AlgID, ModeToProviderMode(Mode)))
    throw ESymmetricCryptoError(platform::FormatText("Unsupported algorithm %d", AlgID));
  FAlgID = AlgID;
  FMode = Mode;
  SetDefaults();
}

TSymmetricCrypto::TSymmetricCrypto(TAlgorithmBytes AlgOID, TMode Mode, TCustomCryptoProvider* CryptoProvider)
    : TSymmetricCrypto(AlgOID, Mode, nullptr, CryptoProvider) {
  FTagSize = 16;
}

TSymmetricCrypto::TSymmetricCrypto(TAlgorithmBytes AlgOID, TMode Mode, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider), FCryptoProviderManager(Manager) {
  if (!ChooseProvider().IsAlgorithmSupported(AlgOID, {}, ModeToProviderMode(Mode)))
    throw ESymmetricCryptoError(platform::FormatText("Unsupported algorithm (%s)", platform::OIDToStr(AlgOID).c_str()));
  // A filled FAlgOID is what later makes the calls address the algorithm by OID. The numeric
  // constructors leave it empty.
  FAlgOID.assign(AlgOID.begin(), AlgOID.end());
  FMode = Mode;
  SetDefaults();
}

TSymmetricCrypto::TSymmetricCrypto(TMode Mode, TCustomCryptoProvider* CryptoProvider)
    : TSymmetricCrypto(Mode, nullptr, CryptoProvider) {}

TSymmetricCrypto::TSymmetricCrypto(TMode Mode, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider), FCryptoProviderManager(Manager) {
  // These forms name no algorithm, so the provider is asked about number 0. A stream cipher has no
  // block mode and gets cmDefault whatever was requested. Otherwise an unspecified mode becomes
  // CBC and an explicit one is kept.
  if (ChooseProvider().GetAlgorithmClass(0) == ALG_CLASS_STREAM)
    FMode = TMode::cmDefault;
  else
    FMode = Mode == TMode::cmDefault ? TMode::cmCBC : Mode;
  SetDefaults();
}

TSymmetricCrypto::~TSymmetricCrypto() = default;

void TSymmetricCrypto::SetDefaults() {
  FPadding = TSymmetricCipherPadding::cpPKCS5;
  FCTRLittleEndian = false;
}

// An explicit provider wins outright. Next comes the provider of the key material, which a manager
// may veto, and last the default of the given manager or of the global one. Nothing is cached, so
// setting other key material can change the answer of the next call.
TCustomCryptoProvider& TSymmetricCrypto::ChooseProvider() const {
  if (FCryptoProvider != nullptr) return *FCryptoProvider;
  TCustomCryptoProvider* KeyProvider = FKeyMaterial != nullptr ? FKeyMaterial->CryptoProvider() : nullptr;
  TCustomCryptoProvider* Default = nullptr;
  if (FCryptoProviderManager != nullptr) {
    if (KeyProvider != nullptr && FCryptoProviderManager->IsProviderAllowed(*KeyProvider)) return *KeyProvider;
    Default = FCryptoProviderManager->DefaultCryptoProvider();
  } else {
    if (KeyProvider != nullptr) return *KeyProvider;
    Default = DefaultCryptoProviderManager().DefaultCryptoProvider();
  }
  // Reached when neither an explicit provider nor usable key material was given and the manager
  // has no default. The exception type differs from the other failures here, which matters to
  // callers that catch by type.
  if (Default == nullptr) throw ECryptoProviderError("Invalid cryptographic provider");
  return *Default;
}

// Calls without a context go to the provider that would make one, which refuses them.
TCustomCryptoProvider& TSymmetricCrypto::ContextProvider() const {
  // Once a context is open its own provider must be used, even if the key material has been
  // replaced since and ChooseProvider would now pick another one.
  return FContext ? *FContext->CryptoProvider() : ChooseProvider();
}

// --- settings ---

TSymmetricCryptoMode TSymmetricCrypto::Mode() const { return FContext ? ProviderModeToMode(FContext->Mode()) : FMode; }

// Picks the lookup by OID or by number according to whether FAlgOID is filled, so callers need not
// know how the object was created.
ByteArray TSymmetricCrypto::AlgorithmProperty(std::string_view PropID, int32_t ProviderMode) {
  TCustomCryptoProvider& Provider = ChooseProvider();
  return FAlgOID.empty() ? Provider.GetAlgorithmProperty(FAlgID, ProviderMode, PropID)
                         : Provider.GetAlgorithmProperty(FAlgOID, {}, ProviderMode, PropID);
}

// An open context reports its actual block size. Before that, the value comes from the algorithm
// properties for the chosen mode, with 0 as the fallback of the conversion.
int32_t TSymmetricCrypto::BlockSize() {
  return FContext ? FContext->BlockSize()
                  : PropertyBufferToInteger(AlgorithmProperty(ALGPROP_BLOCK_SIZE, ModeToProviderMode(FMode)), 0);
}

// Before a context exists this is the default key size of the algorithm, which can differ from the
// length of the key that is set later.
int32_t TSymmetricCrypto::KeySize() {
  return FContext ? FContext->KeySize()
                  : PropertyBufferToInteger(AlgorithmProperty(ALGPROP_DEFAULT_KEY_SIZE, ModeToProviderMode(FMode)), 0);
}

TSymmetricCipherPadding TSymmetricCrypto::Padding() const {
  return FContext ? ProviderPaddingToPadding(FContext->Padding()) : FPadding;
}

// With an open context the value goes to that context alone and FPadding stays as it was.
// Initialize applies FPadding, so a value meant for the next context has to be set while none is
// open.
void TSymmetricCrypto::SetPadding(TSymmetricCipherPadding Value) {
  if (FContext)
    FContext->SetPadding(PaddingToProviderPadding(Value));
  else
    FPadding = Value;
}

bool TSymmetricCrypto::CTRLittleEndian() const {
  return FContext ? PropertyBufferToBoolean(FContext->GetContextProp(CTXPROP_CTR_LITTLE_ENDIAN, {}), false)
                  : FCTRLittleEndian;
}

void TSymmetricCrypto::SetCTRLittleEndian(bool Value) {
  if (FContext)
    FContext->SetContextProp(CTXPROP_CTR_LITTLE_ENDIAN, BooleanToPropertyBuffer(Value));
  else
    FCTRLittleEndian = Value;
}

ByteArray TSymmetricCrypto::Nonce() const {
  return FContext ? FContext->GetContextProp(CTXPROP_AEAD_NONCE, {}) : FNonce;
}

// The field is updated in either case, because Initialize builds the next context from FNonce. An
// open context is told as well.
void TSymmetricCrypto::SetNonce(std::span<const uint8_t> Value) {
  FNonce.assign(Value.begin(), Value.end());
  if (FContext) FContext->SetContextProp(CTXPROP_AEAD_NONCE, FNonce);
}

// Own is returned only when no context is open. With one, a property that cannot be converted
// gives 0 and not the stored value.
int32_t TSymmetricCrypto::IntegerContextProp(std::string_view PropID, int32_t Own) const {
  return FContext ? PropertyBufferToInteger(FContext->GetContextProp(PropID, {}), 0) : Own;
}

void TSymmetricCrypto::SetIntegerContextProp(std::string_view PropID, int32_t Value) {
  if (FContext) FContext->SetContextProp(PropID, IntegerToPropertyBuffer(Value));
}

int32_t TSymmetricCrypto::TagSize() const { return IntegerContextProp(CTXPROP_AEAD_TAG_SIZE, FTagSize); }

void TSymmetricCrypto::SetTagSize(int32_t Value) {
  FTagSize = Value;
  SetIntegerContextProp(CTXPROP_AEAD_TAG_SIZE, Value);
}

int32_t TSymmetricCrypto::AssociatedDataSize() const {
  return IntegerContextProp(CTXPROP_CCM_A_SIZE, FAssociatedDataSize);
}

// CCM needs this length when the context is created. RunAEAD therefore calls it before Initialize,
// which copies the field into the parameters.
void TSymmetricCrypto::SetAssociatedDataSize(int32_t Value) {
  FAssociatedDataSize = Value;
  SetIntegerContextProp(CTXPROP_CCM_A_SIZE, Value);
}

int32_t TSymmetricCrypto::PayloadSize() const { return IntegerContextProp(CTXPROP_CCM_PAYLOAD_SIZE, FPayloadSize); }

void TSymmetricCrypto::SetPayloadSize(int32_t Value) {
  FPayloadSize = Value;
  SetIntegerContextProp(CTXPROP_CCM_PAYLOAD_SIZE, Value);
}

// Held by the context alone. Without one the getter answers false and the setter has no effect, so
// it must be set after Initialize.
bool TSymmetricCrypto::AssociatedData() const {
  return FContext && PropertyBufferToBoolean(FContext->GetContextProp(CTXPROP_AEAD_ASSOCIATED_DATA, {}), false);
}

void TSymmetricCrypto::SetAssociatedData(bool Value) {
  if (FContext) FContext->SetContextProp(CTXPROP_AEAD_ASSOCIATED_DATA, BooleanToPropertyBuffer(Value));
}

bool TSymmetricCrypto::IsStreamCipher() {
  if (FContext) return FContext->AlgorithmClass() == ALG_CLASS_STREAM;
  TCustomCryptoProvider& Provider = ChooseProvider();
  const int32_t Class = FAlgOID.empty() ? Provider.GetAlgorithmClass(FAlgID) : Provider.GetAlgorithmClass(FAlgOID, {});
  return Class == ALG_CLASS_STREAM;
}

// --- streaming calls ---

void TSymmetricCrypto::InitializeEncryption() { Initialize(true); }
void TSymmetricCrypto::InitializeDecryption() { Initialize(false); }

// Starts a fresh operation from the stored fields, encrypting or decrypting. Nonce, tag size and
// CCM lengths travel as creation parameters, while padding and counter byte order are set on the
// finished context.
void TSymmetricCrypto::Initialize(bool Encrypting) {
  // The old context goes first, so a failure further down leaves no context at all instead of one
  // that belongs to an earlier message.
  FContext.reset();
  if (FKeyMaterial == nullptr) throw ESymmetricCryptoError("Key material is not set");
  TRelativeDistinguishedName Params;
  if (IsAEADMode(FMode)) {
    Params.Add(CTXPROP_AEAD_NONCE, FNonce);
    Params.Add(CTXPROP_AEAD_TAG_SIZE, IntegerToPropertyBuffer(FTagSize));
  }
  if (FMode == TMode::cmCCM) {
    Params.Add(CTXPROP_CCM_A_SIZE, IntegerToPropertyBuffer(FAssociatedDataSize));
    Params.Add(CTXPROP_CCM_PAYLOAD_SIZE, IntegerToPropertyBuffer(FPayloadSize));
  }
  // Nothing is sent when there is nothing to skip, so providers see this property only for a
  // positive count.
  if (const int32_t Skip = KeystreamBytesToSkip(); Skip > 0)
    Params.Add(CTXPROP_SKIP_KEYSTREAM_BYTES, IntegerToPropertyBuffer(Skip));

  TCustomCryptoProvider& Provider = ChooseProvider();
  const int32_t ProviderMode = ModeToProviderMode(FMode);
  TCustomCryptoKey* Key = FKeyMaterial->ProviderKey();
  if (!FAlgOID.empty())
    FContext.reset(Encrypting ? Provider.EncryptInit(FAlgOID, {}, ProviderMode, Key, &Params, {}, nullptr)
                              : Provider.DecryptInit(FAlgOID, {}, ProviderMode, Key, &Params, {}, nullptr));
  else
    FContext.reset(Encrypting ? Provider.EncryptInit(FAlgID, ProviderMode, Key, &Params, {}, nullptr)
                              : Provider.DecryptInit(FAlgID, ProviderMode, Key, &Params, {}, nullptr));
  FContext->SetPadding(PaddingToProviderPadding(FPadding));
  FContext->SetContextProp(CTXPROP_CTR_LITTLE_ENDIAN, BooleanToPropertyBuffer(FCTRLittleEndian));
}

// A zero capacity would read as a size query to the provider, which would then consume
// nothing: the call is made with a one-byte scratch buffer instead, after making sure that
// (as far as the provider's size answer tells) nothing comes out.
int32_t TSymmetricCrypto::UpdateInto(bool Encrypting, const void* In, int32_t InSize, void* Out, int32_t Capacity) {
  TCustomCryptoProvider& Provider = ContextProvider();
  const auto Update = [&](void* Target, int32_t& Size) {
    if (Encrypting)
      Provider.EncryptUpdate(FContext.get(), In, InSize, Target, Size, nullptr, {}, nullptr);
    else
      Provider.DecryptUpdate(FContext.get(), In, InSize, Target, Size, nullptr, {}, nullptr);
  };
  int32_t Size = Capacity;
  if (Capacity > 0 && Out != nullptr) {
    Update(Out, Size);
    return Size;
  }
  Size = 0;
  // A null target asks for the size and consumes no input, which is why the same input can be
  // passed again below.
  Update(nullptr, Size);
  // An answer of 1 is still tried, since the scratch byte can hold it. Anything larger could not
  // be stored and is refused before input is consumed.
  if (Size > 1) OutputBufferTooSmall();
  uint8_t Scratch = 0;
  Size = 1;
  Update(&Scratch, Size);
  platform::SecureZero(&Scratch, 1);
  // The scratch byte did receive output, which the caller has no room for. It has been wiped by
  // now, because it may be plaintext.
  if (Size > 0) OutputBufferTooSmall();
  return Size;
}

// Works like UpdateInto for the closing call, but its result can also be negative: callers take
// that as a failed authentication tag.
int32_t TSymmetricCrypto::FinalInto(bool Encrypting, void* Out, int32_t Capacity) {
  TCustomCryptoProvider& Provider = ContextProvider();
  const auto Final = [&](void* Target, int32_t& Size) {
    if (Encrypting)
      Provider.EncryptFinal(FContext.get(), Target, Size, nullptr, {}, nullptr);
    else
      Provider.DecryptFinal(FContext.get(), Target, Size, nullptr, {}, nullptr);
  };
  int32_t Size = Capacity;
  if (Capacity > 0 && Out != nullptr) {
    Final(Out, Size);
    return Size;
  }
  Size = 0;
  Final(nullptr, Size);
  if (Size > 1) OutputBufferTooSmall();
  uint8_t Scratch = 0;
  Size = 1;
  Final(&Scratch, Size);
  platform::SecureZero(&Scratch, 1);
  // Only a positive size is an error here. A negative one passes through to the caller, so a
  // failed tag is still reported when there is no output space.
  if (Size > 0) OutputBufferTooSmall();
  return Size;
}

// A null buffer is a size query and goes straight to the provider. A non-null buffer with OutSize
// 0 is a real update that consumes the input, and UpdateInto handles that case. The decrypting
// form draws the same line.
void TSymmetricCrypto::EncryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  if (OutBuffer == nullptr)
    ContextProvider().EncryptUpdate(FContext.get(), InBuffer, InSize, nullptr, OutSize, nullptr, {}, nullptr);
  else
    OutSize = UpdateInto(true, InBuffer, InSize, OutBuffer, OutSize);
}

void TSymmetricCrypto::DecryptUpdate(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  if (OutBuffer == nullptr)
    ContextProvider().DecryptUpdate(FContext.get(), InBuffer, InSize, nullptr, OutSize, nullptr, {}, nullptr);
  else
    OutSize = UpdateInto(false, InBuffer, InSize, OutBuffer, OutSize);
}

void TSymmetricCrypto::FinalizeEncryption(void* OutBuffer, int32_t& OutSize) {
  if (OutBuffer == nullptr)
    ContextProvider().EncryptFinal(FContext.get(), nullptr, OutSize, nullptr, {}, nullptr);
  else
    OutSize = FinalInto(true, OutBuffer, OutSize);
}

// After a real call OutSize can be negative, which stands for a failed tag, so callers must test
// the sign before using it as a length.
void TSymmetricCrypto::FinalizeDecryption(void* OutBuffer, int32_t& OutSize) {
  if (OutBuffer == nullptr)
    ContextProvider().DecryptFinal(FContext.get(), nullptr, OutSize, nullptr, {}, nullptr);
  else
    OutSize = FinalInto(false, OutBuffer, OutSize);
}

// --- one-shot forms ---

int32_t TSymmetricCrypto::ExpectedOutputSize(int32_t InSize, bool Encrypting) {
  const TMode Current = Mode();
  if (IsStreamCipher() || Current == TMode::cmCTR || Current == TMode::cmCFB8) return InSize;
  // Asked with the default mode because the block size belongs to the cipher itself. A value below
  // 1 would make the modulo below meaningless or divide by zero.
  const int32_t Block = FContext ? FContext->BlockSize()
                                 : PropertyBufferToInteger(AlgorithmProperty(ALGPROP_BLOCK_SIZE, SYM_MODE_DEFAULT), 0);
  if (Block < 1) throw ESymmetricCryptoError("Internal exception");
  if (!Encrypting || Padding() == TSymmetricCipherPadding::cpNone) return InSize;
  // PKCS5 padding adds between one byte and a full block. With 16-byte blocks 20 becomes 20 + 16 -
  // 4 = 32, 32 becomes 48 and 0 becomes 16. The 64-bit sum matters near the limit: 2147483647
  // gives 2147483648, which is refused instead of wrapping.
  const int64_t Padded = int64_t{InSize} + Block - InSize % Block;
  if (Padded > std::numeric_limits<int32_t>::max()) OutputBufferTooSmall();
  return static_cast<int32_t>(Padded);
}

// A need of 0 is no question: the work runs (a failed tag check must still be reported).
bool TSymmetricCrypto::AnswerSizeQuery(int64_t Needed, int32_t& OutSize) {
  if (Needed > std::numeric_limits<int32_t>::max()) OutputBufferTooSmall();
  if (OutSize == 0 && Needed > 0) {
    OutSize = static_cast<int32_t>(Needed);
    return true;
  }
  if (OutSize < Needed) OutputBufferTooSmall();
  return false;
}

// Cancelling is done by exception, so it unwinds whatever loop made the report. Output from
// earlier pieces has already been delivered at that point.
void TSymmetricCrypto::ReportProgress(int64_t Total, int64_t Current) {
  if (!OnProgress) return;
  bool Cancel = false;
  OnProgress(*this, Total, Current, Cancel);
  if (Cancel) throw ESymmetricCryptoError("Interrupted by user");
}

// Input of 150000 bytes goes in as 65536, 65536 and 18928. The output position moves by what the
// provider produced and not by what was fed, since a block cipher may hold bytes back. Before
// shifts the reported position, so that associated data counts towards the same total.
int32_t TSymmetricCrypto::FeedInPieces(bool Encrypting, const uint8_t* In, int32_t InSize, uint8_t* Out,
                                       int32_t Capacity, int64_t Total, int64_t Before) {
  int32_t Written = 0;
  for (int32_t Done = 0; Done < InSize;) {
    const int32_t Count = std::min(OneShotStep, InSize - Done);
    Written += UpdateInto(Encrypting, In + Done, Count, Out + Written, Capacity - Written);
    Done += Count;
    ReportProgress(Total, Before + Done);
  }
  return Written;
}

void TSymmetricCrypto::Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  CheckInput(InBuffer, InSize);
  // Answered before initialization, so a size query needs no key material and leaves an open
  // context untouched.
  if (AnswerSizeQuery(ExpectedOutputSize(InSize, true), OutSize)) return;
  InitializeEncryption();
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  const int32_t Written = FeedInPieces(true, static_cast<const uint8_t*>(InBuffer), InSize, Out, OutSize, InSize, 0);
  // The final call gets what is left of the caller's capacity, because the last padded block or
  // the tag comes out here. OutSize is the capacity up to this line and the byte count after it.
  OutSize = Written + FinalInto(true, Out + Written, OutSize - Written);
}

void TSymmetricCrypto::Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  CheckInput(InBuffer, InSize);
  if (AnswerSizeQuery(ExpectedOutputSize(InSize, false), OutSize)) return;
  InitializeDecryption();
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  // Decryption hands over the whole input in one call and reports no progress, unlike Encrypt.
  const int32_t Written = UpdateInto(false, InBuffer, InSize, Out, OutSize);
  const int32_t Last = FinalInto(false, Out + Written, OutSize - Written);
  // A failed tag is reported as OutSize -1 and not as an exception. RunOneShot turns it into one
  // for the class-level calls.
  OutSize = Last < 0 ? -1 : Written + Last;
}

// --- stream forms ---

void TSymmetricCrypto::Encrypt(platform::TStream& InStream, platform::TStream& OutStream) {
  RunStream(true, InStream, OutStream, InStream.Size() - InStream.Position());
}

void TSymmetricCrypto::Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t InCount) {
  if (InCount < 0) throw ESymmetricCryptoError("Invalid input block size");
  const int64_t Left = InStream.Size() - InStream.Position();
  // A count of 0 means everything up to the end of the stream, and a larger count is cut to what
  // is left: asking for 100 bytes with 60 remaining decrypts 60.
  RunStream(false, InStream, OutStream, InCount != 0 ? std::min<int64_t>(InCount, Left) : Left);
}

// A stream that ends before its counted size raises the stream's read error rather than
// yield a shortened result.
void TSymmetricCrypto::RunStream(bool Encrypting, platform::TStream& InStream, platform::TStream& OutStream,
                                 int64_t Count) {
  Encrypting ? InitializeEncryption() : InitializeDecryption();
  // The first report comes before any data is read, so the callback can cancel an operation at
  // position 0.
  ReportProgress(Count, 0);
  TStreamBuffer In;
  TStreamBuffer Out;
  int64_t Done = 0;
  while (Done < Count) {
    // A count of 40000 is read as 16384, 16384 and 7232. The minimum is taken in 64 bits, so the
    // cast to 32 bits cannot lose anything.
    const auto Piece = static_cast<int32_t>(std::min<int64_t>(StreamStep, Count - Done));
    InStream.ReadBuffer(In.Value.data(), Piece);
    const int32_t Produced = UpdateInto(Encrypting, In.Value.data(), Piece, Out.Value.data(), StreamStep);
    if (Produced > 0) OutStream.WriteBuffer(Out.Value.data(), Produced);
    Done += Piece;
    ReportProgress(Count, Done);
  }
  const int32_t Last = FinalInto(Encrypting, Out.Value.data(), StreamStep);
  // The tag is judged after the earlier pieces have been written to OutStream, so a caller must
  // not use that output until this method has returned normally.
  if (Last < 0) throw ESymmetricCryptoError("Invalid authentication tag");
  if (Last > 0) OutStream.WriteBuffer(Out.Value.data(), Last);
  ReportProgress(Done, Done);
}

// --- AEAD ---

void TSymmetricCrypto::EncryptAEAD(const void* AssociatedData, int32_t ADataSize, const void* InBuffer, int32_t InSize,
                                   void* OutBuffer, int32_t& OutSize) {
  RunAEAD(true, AssociatedData, ADataSize, InBuffer, InSize, OutBuffer, OutSize);
}

void TSymmetricCrypto::DecryptAEAD(const void* AssociatedData, int32_t ADataSize, const void* InBuffer, int32_t InSize,
                                   void* OutBuffer, int32_t& OutSize) {
  RunAEAD(false, AssociatedData, ADataSize, InBuffer, InSize, OutBuffer, OutSize);
}

// CCM declares its lengths up front; the payload length is the plaintext's, so on
// decryption the tag is not counted in it.
void TSymmetricCrypto::RunAEAD(bool Encrypting, const void* AssociatedData, int32_t ADataSize, const void* InBuffer,
                               int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  // Mode and tag size are read while an earlier context may still be open. Initialization further
  // down drops that context and builds the new one from the stored fields.
  const TMode Current = Mode();
  if (!IsAEADMode(Current)) throw ESymmetricCryptoError("Invalid cipher mode of operation");
  CheckInput(AssociatedData, ADataSize);
  CheckInput(InBuffer, InSize);
  const int32_t Tag = TagSize();
  // Sealing 100 bytes with a 16-byte tag needs 116, and opening 116 needs 100. Input shorter than
  // the tag, such as 10 bytes, is clamped to 0 and still runs, so that the failure is reported.
  const int64_t Needed = Encrypting ? int64_t{InSize} + Tag : std::max<int64_t>(int64_t{InSize} - Tag, 0);
  if (AnswerSizeQuery(Needed, OutSize)) return;
  // The lengths have to be in the fields before initialization, since a CCM context receives them
  // as creation parameters.
  if (Current == TMode::cmCCM) {
    SetAssociatedDataSize(ADataSize);
    SetPayloadSize(Encrypting ? InSize : static_cast<int32_t>(Needed));
  }
  Encrypting ? InitializeEncryption() : InitializeDecryption();

  const int64_t Total = int64_t{ADataSize} + InSize;
  const auto* AData = static_cast<const uint8_t*>(AssociatedData);
  TCustomCryptoProvider& Provider = ContextProvider();
  // Associated data goes through the ordinary update call ahead of the payload. It yields no
  // output to keep, but a capacity of 0 would turn the call into a size query, hence the one-byte
  // scratch.
  for (int32_t Done = 0; Done < ADataSize;) {
    const int32_t Count = std::min(OneShotStep, ADataSize - Done);
    uint8_t Scratch = 0;
    int32_t ScratchSize = 1;
    if (Encrypting)
      Provider.EncryptUpdate(FContext.get(), AData + Done, Count, &Scratch, ScratchSize, nullptr, {}, nullptr);
    else
      Provider.DecryptUpdate(FContext.get(), AData + Done, Count, &Scratch, ScratchSize, nullptr, {}, nullptr);
    Done += Count;
    ReportProgress(Total, Done);
  }
  // Marks the end of the associated data; input after this counts as payload. It must stand after
  // the loop and before the first payload piece, and it runs even when there was no associated
  // data.
  SetAssociatedData(false);

  auto* Out = static_cast<uint8_t*>(OutBuffer);
  const int32_t Written =
      FeedInPieces(Encrypting, static_cast<const uint8_t*>(InBuffer), InSize, Out, OutSize, Total, ADataSize);
  const int32_t Last = FinalInto(Encrypting, Out + Written, OutSize - Written);
  // As in Decrypt, -1 stands for a failed tag. The payload is already in OutBuffer by then, and
  // the caller has to discard it.
  OutSize = Last < 0 ? -1 : Written + Last;
}

// --- class-level operations ---

ByteArray TSymmetricCrypto::RunOneShot(bool Encrypting, int32_t AlgID, std::span<const uint8_t> Key,
                                       std::span<const uint8_t> IV, TMode Mode, const void* Buffer, int32_t Size) {
  const std::unique_ptr<TSymmetricCrypto> Cipher = TSymmetricCryptoFactory().CreateInstance(AlgID, Mode);
  if (!Cipher) throw ESymmetricCryptoError(platform::FormatText("Unsupported algorithm %d", AlgID));
  TSymmetricKeyMaterial KeyMaterial;
  KeyMaterial.SetKey(Key);
  KeyMaterial.SetIV(IV);
  Cipher->SetKeyMaterial(&KeyMaterial);
  Cipher->SetPadding(TSymmetricCipherPadding::cpPKCS5);
  const auto Run = [&](void* Out, int32_t& OutSize) {
    Encrypting ? Cipher->Encrypt(Buffer, Size, Out, OutSize) : Cipher->Decrypt(Buffer, Size, Out, OutSize);
    // Must come before OutSize is converted to size_t, where -1 would become an enormous length.
    if (OutSize < 0) throw ESymmetricCryptoError("Invalid authentication tag");
  };
  int32_t OutSize = 0;
  // Usually just a size query. When the needed size is 0, as for decrypting empty input, this call
  // already does the work and the second one is skipped.
  Run(nullptr, OutSize);
  ByteArray Result(static_cast<size_t>(OutSize));
  if (OutSize > 0) {
    Run(Result.data(), OutSize);
    // The first answer can be too large: 32 bytes of PKCS5 ciphertext are sized as 32 but may
    // decrypt to 20, so the result is cut to the true length.
    Result.resize(static_cast<size_t>(OutSize));
  }
  return Result;
}

ByteArray TSymmetricCrypto::Encrypt(int32_t AlgID, std::span<const uint8_t> Key, std::span<const uint8_t> IV,
                                    TMode Mode, const void* Buffer, int32_t Size) {
  return RunOneShot(true, AlgID, Key, IV, Mode, Buffer, Size);
}

ByteArray TSymmetricCrypto::Decrypt(int32_t AlgID, std::span<const uint8_t> Key, std::span<const uint8_t> IV,
                                    TMode Mode, const void* Buffer, int32_t Size) {
  return RunOneShot(false, AlgID, Key, IV, Mode, Buffer, Size);
}

bool TSymmetricCrypto::IsAlgorithmSupported(int32_t AlgID, TCustomCryptoProvider* CryptoProvider) {
  return IsAlgorithmSupported(AlgID, nullptr, CryptoProvider);
}

bool TSymmetricCrypto::IsAlgorithmSupported(TAlgorithmBytes AlgOID, TCustomCryptoProvider* CryptoProvider) {
  return IsAlgorithmSupported(AlgOID, nullptr, CryptoProvider);
}

// A given provider is asked alone and the manager is then ignored. The query uses the default
// mode, so a true answer says nothing about a particular mode, which the constructor checks for
// itself.
bool TSymmetricCrypto::IsAlgorithmSupported(int32_t AlgID, TCustomCryptoProviderManager* Manager,
                                            TCustomCryptoProvider* CryptoProvider) {
  return CryptoProvider != nullptr ? CryptoProvider->IsAlgorithmSupported(AlgID, SYM_MODE_DEFAULT)
                                   : ManagerOr(Manager).IsAlgorithmSupported(AlgID, SYM_MODE_DEFAULT);
}

bool TSymmetricCrypto::IsAlgorithmSupported(TAlgorithmBytes AlgOID, TCustomCryptoProviderManager* Manager,
                                            TCustomCryptoProvider* CryptoProvider) {
  return CryptoProvider != nullptr ? CryptoProvider->IsAlgorithmSupported(AlgOID, {}, SYM_MODE_DEFAULT)
                                   : ManagerOr(Manager).IsAlgorithmSupported(AlgOID, {}, SYM_MODE_DEFAULT);
}

void TSymmetricCrypto::GetDefaultKeyAndBlockLengths(int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen,
                                                    TCustomCryptoProvider* CryptoProvider) {
  GetDefaultKeyAndBlockLengths(AlgID, KeyLen, BlockLen, nullptr, CryptoProvider);
}

void TSymmetricCrypto::GetDefaultKeyAndBlockLengths(TAlgorithmBytes AlgOID, int32_t& KeyLen, int32_t& BlockLen,
                                                    TCustomCryptoProvider* CryptoProvider) {
  GetDefaultKeyAndBlockLengths(AlgOID, KeyLen, BlockLen, nullptr, CryptoProvider);
}

// Without an explicit provider the manager picks one suited to the algorithm, and both lengths are
// then read from that same provider so that they belong together. A property that cannot be
// converted gives 0.
void TSymmetricCrypto::GetDefaultKeyAndBlockLengths(int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen,
                                                    TCustomCryptoProviderManager* Manager,
                                                    TCustomCryptoProvider* CryptoProvider) {
  TCustomCryptoProvider& Provider =
      CryptoProvider != nullptr ? *CryptoProvider : ManagerOr(Manager).GetSuitableProvider(AlgID, SYM_MODE_DEFAULT);
  KeyLen = PropertyBufferToInteger(Provider.GetAlgorithmProperty(AlgID, SYM_MODE_DEFAULT, ALGPROP_DEFAULT_KEY_SIZE), 0);
  BlockLen = PropertyBufferToInteger(Provider.GetAlgorithmProperty(AlgID, SYM_MODE_DEFAULT, ALGPROP_BLOCK_SIZE), 0);
}

// The same lookup by OID. The empty argument after the OID stands for absent algorithm parameters,
// so the lengths are those of the bare identifier.
void TSymmetricCrypto::GetDefaultKeyAndBlockLengths(TAlgorithmBytes AlgOID, int32_t& KeyLen, int32_t& BlockLen,
                                                    TCustomCryptoProviderManager* Manager,
                                                    TCustomCryptoProvider* CryptoProvider) {
  TCustomCryptoProvider& Provider = CryptoProvider != nullptr
                                        ? *CryptoProvider
                                        : ManagerOr(Manager).GetSuitableProvider(AlgOID, {}, SYM_MODE_DEFAULT);
  KeyLen =
      PropertyBufferToInteger(Provider.GetAlgorithmProperty(AlgOID, {}, SYM_MODE_DEFAULT, ALGPROP_DEFAULT_KEY_SIZE), 0);
  BlockLen =
      PropertyBufferToInteger(Provider.GetAlgorithmProperty(AlgOID, {}, SYM_MODE_DEFAULT, ALGPROP_BLOCK_SIZE), 0);
}

}  // namespace corvane::crypto
