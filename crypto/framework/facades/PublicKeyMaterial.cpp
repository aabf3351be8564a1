// The public-key material base.
#include "crypto/framework/facades/PublicKeyMaterial.h"

#include <algorithm>
#include <cstring>

#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/encodings/PEM.h"
#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

// An explicit provider wins and Manager is then not touched, so Manager may be null only when Prov
// is given. Raising when there is no default means a constructed material starts with a non-null
// FProvider.
TCustomCryptoProvider* ResolveProvider(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov) {
  if (Prov != nullptr) return Prov;
  TCustomCryptoProvider* Default = Manager->DefaultCryptoProvider();
  if (Default == nullptr) throw EPublicKeyCryptoError("No crypto provider");
  return Default;
}

}  // namespace

TPublicKeyMaterial::TPublicKeyMaterial(TCustomCryptoProvider* Prov)
    : FProvider(ResolveProvider(&DefaultCryptoProviderManager(), Prov)) {}

TPublicKeyMaterial::TPublicKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov) {
  // Replaced only when both are null. With a provider but no manager, the null manager is recorded
  // as it is.
  if (Prov == nullptr && Manager == nullptr) Manager = &DefaultCryptoProviderManager();
  FProvider = ResolveProvider(Manager, Prov);
  FProviderManager = Manager;
}

TPublicKeyMaterial::~TPublicKeyMaterial() {
  // The worker's body uses this object, so it must have ended before the key is released. If a
  // subclass destructor has already stopped it, the thread is no longer joinable and this returns
  // at once.
  StopWorkingThread();
  ReleaseKey();
}

void TPublicKeyMaterial::ReleaseKey() {
  // The key goes back through FProvider, so FProvider must still be the provider the key belongs
  // to. Clearing FKey afterwards makes a second call harmless.
  if (FKey != nullptr && FProvider != nullptr) FProvider->ReleaseKey(FKey);
  FKey = nullptr;
}

void TPublicKeyMaterial::Fail(const char* Message) { throw EPublicKeyCryptoError(Message); }

// Size is the capacity on entry and the length on return. For 140 bytes of data, Size 0 or a null
// Buffer only sets Size to 140, Size 100 raises, and Size 200 copies and comes back as 140.
void TPublicKeyMaterial::CopyOut(std::span<const uint8_t> Data, void* Buffer, int32_t& Size) {
  const auto Need = static_cast<int32_t>(Data.size());
  if (Size == 0 || Buffer == nullptr) {
    Size = Need;
    return;
  }
  if (Size < Need) Fail("Output buffer is too small");
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (Need > 0) std::memcpy(Buffer, Data.data(), Data.size());
  Size = Need;
}

TSecretBytes TPublicKeyMaterial::DecodePEMText(const void* Buffer, int32_t Size, const std::string& Passphrase,
                                               bool ReportWrongPassphrase) {
  std::string Header;
  int32_t Need = 0;
  // Sizing pass with no output buffer. Its return code is ignored because the second pass decides
  // success.
  PEMDecode(Buffer, Size, nullptr, Passphrase, Need, Header);
  TSecretBytes Data(static_cast<size_t>(std::max(Need, 0)));
  int32_t Got = static_cast<int32_t>(Data.size());
  const int32_t Code = PEMDecode(Buffer, Size, Data.data(), Passphrase, Got, Header);
  if (Code == PEM_ERROR_INVALID_PASSPHRASE && ReportWrongPassphrase) Fail("Invalid passphrase");
  if (Code != 0) Fail("Invalid PEM data");
  // The length is held between 0 and the allocated size, so the result can only shrink: with 1200
  // bytes allocated and 1190 written, 1190 remain.
  Data.resize(std::min(static_cast<size_t>(std::max(Got, 0)), Data.size()));
  return Data;
}

void TPublicKeyMaterial::PEMCopyOut(std::span<const uint8_t> Data, const std::string& Header, bool Encrypt,
                                    const std::string& Passphrase, void* Buffer, int32_t& Size) {
  int32_t Need = 0;
  // The size is worked out on each call, so a caller's buffer is checked before anything is
  // written to it.
  PEMEncode(Data.data(), static_cast<int32_t>(Data.size()), nullptr, Need, Header, Encrypt, Passphrase);
  if (Size == 0 || Buffer == nullptr) {
    Size = Need;
    return;
  }
  if (Size < Need) Fail("Output buffer is too small");
  if (!PEMEncode(Data.data(), static_cast<int32_t>(Data.size()), Buffer, Size, Header, Encrypt, Passphrase))
    Fail("PEM write error");
}

TSecretBytes TPublicKeyMaterial::WrapPKCS8(const ByteArray& Algorithm, const ByteArray& Params,
                                           std::span<const uint8_t> KeyMaterial, const std::string& Passphrase) {
  TPKCS8PrivateKey Container;
  Container.SetUseNewFeatures(true);
  Container.SetSymmetricAlgorithm(ALG_CIPHER_3DES);
  Container.SetKeyAlgorithm(Algorithm);
  Container.SetKeyAlgorithmParams(Params);
  Container.SetKeyMaterial(KeyMaterial);
  int32_t Size = 0;
  // Sizing pass. Its result is dropped, and only the result of the second call, made with a real
  // buffer, goes to RaisePKCS8Error.
  Container.SaveToBuffer(nullptr, Size, Passphrase, false);
  TSecretBytes Out(static_cast<size_t>(std::max(Size, 0)));
  RaisePKCS8Error(Container.SaveToBuffer(Out.data(), Size, Passphrase, false));
  Out.resize(std::min(static_cast<size_t>(std::max(Size, 0)), Out.size()));
  return Out;
}

void TPublicKeyMaterial::ReplacePassphrase(std::string& Field, const std::string& Value) {
  // When Value is Field itself, the wipe below would destroy the text about to be copied.
  if (&Field == &Value) return;
  // Wiped before the assignment, which may free the old buffer with the old passphrase still in
  // it.
  platform::SecureZero(Field.data(), Field.size());
  Field = Value;
}

bool TPublicKeyMaterial::PublicKey() const { return FKey != nullptr && FKey->IsPublic(); }
bool TPublicKeyMaterial::SecretKey() const { return FKey != nullptr && FKey->IsSecret(); }
bool TPublicKeyMaterial::Exportable() const { return FKey != nullptr && FKey->IsExportable(); }

uintptr_t TPublicKeyMaterial::CertHandle() const {
  if (FKey == nullptr) return 0;
  const ByteArray Value = FKey->GetKeyProp(KEYPROP_WIN32_CERTCONTEXT, {});
  uintptr_t Handle = 0;
  // The bytes are read most significant first, so 01 02 gives 258. An empty property gives 0, and
  // only the last sizeof(uintptr_t) bytes can affect the result.
  for (const uint8_t B : Value) Handle = (Handle << 8) | B;
  return Handle;
}

// This value, the PINs and the token handles below are properties of the key object, not fields
// here, so setting one before a key exists does nothing.
void TPublicKeyMaterial::SetCertHandle(uintptr_t Value) {
  if (FKey != nullptr) FKey->SetKeyProp(KEYPROP_WIN32_CERTCONTEXT, Int64ToPropertyBuffer(static_cast<int64_t>(Value)));
}

std::string TPublicKeyMaterial::KeyExchangePIN() const {
  return FKey == nullptr ? std::string() : platform::StringOf(FKey->GetKeyProp(KEYPROP_WIN32_KEYEXCHANGEPIN, {}));
}
void TPublicKeyMaterial::SetKeyExchangePIN(const std::string& Value) {
  if (FKey != nullptr) FKey->SetKeyProp(KEYPROP_WIN32_KEYEXCHANGEPIN, platform::BytesOf(Value));
}
std::string TPublicKeyMaterial::SignaturePIN() const {
  return FKey == nullptr ? std::string() : platform::StringOf(FKey->GetKeyProp(KEYPROP_WIN32_SIGNATUREPIN, {}));
}
void TPublicKeyMaterial::SetSignaturePIN(const std::string& Value) {
  if (FKey != nullptr) FKey->SetKeyProp(KEYPROP_WIN32_SIGNATUREPIN, platform::BytesOf(Value));
}
// Returns 0 when there is no key, which a caller cannot tell from a stored handle of 0.
uint32_t TPublicKeyMaterial::KeyHandle() const {
  return FKey == nullptr
             ? 0
             : static_cast<uint32_t>(PropertyBufferToInteger(FKey->GetKeyProp(KEYPROP_P11_KEY_HANDLE, {}), 0));
}
void TPublicKeyMaterial::SetKeyHandle(uint32_t Value) {
  // The cast keeps the bit pattern: 0xFFFFFFFF is passed on as -1, and the cast in KeyHandle turns
  // -1 back into 0xFFFFFFFF.
  if (FKey != nullptr) FKey->SetKeyProp(KEYPROP_P11_KEY_HANDLE, IntegerToPropertyBuffer(static_cast<int32_t>(Value)));
}
uint32_t TPublicKeyMaterial::SessionHandle() const {
  return FKey == nullptr
             ? 0
             : static_cast<uint32_t>(PropertyBufferToInteger(FKey->GetKeyProp(KEYPROP_P11_SESSION_HANDLE, {}), 0));
}
void TPublicKeyMaterial::SetSessionHandle(uint32_t Value) {
  if (FKey != nullptr)
    FKey->SetKeyProp(KEYPROP_P11_SESSION_HANDLE, IntegerToPropertyBuffer(static_cast<int32_t>(Value)));
}

bool TPublicKeyMaterial::AsyncOperationFinished() const {
  if (FAsyncOperationFinished.load()) return true;
  // With no finished generation recorded here, the key object is asked about an operation of its
  // own.
  return FKey != nullptr && FKey->AsyncOperationFinished();
}

void TPublicKeyMaterial::SetOnAsyncOperationFinished(TAsyncOperationFinishedEvent Value) {
  // Ignored while busy, because the worker reads this callback when it finishes.
  if (!Busy()) FOnAsyncOperationFinished = std::move(Value);
}

// Runs on the calling thread, whereas BeginGenerate uses a worker and raises when busy instead of
// returning silently.
void TPublicKeyMaterial::Generate(int32_t Bits) {
  if (!Busy()) InternalGenerate(Bits);
}

void TPublicKeyMaterial::InternalGenerate(int32_t) { Fail("Unsupported operation"); }

// QBits is dropped here; a subclass that needs it overrides this method.
void TPublicKeyMaterial::RunGeneration(int32_t Bits, int32_t) { InternalGenerate(Bits); }

TProgressFunc TPublicKeyMaterial::GenerationProgress() const {
  // Generate does nothing while busy, so a generation it starts finds no worker here and gets an
  // empty function.
  return FGeneratingThread != nullptr ? MaterialThreadProgress(*FGeneratingThread) : TProgressFunc();
}

void TPublicKeyMaterial::Save(platform::TStream& Stream) {
  // Without a key SecretKey is false, so the call goes to SavePublic.
  if (SecretKey())
    SaveSecret(Stream);
  else
    SavePublic(Stream);
}

void TPublicKeyMaterial::Load(platform::TStream& Stream, int32_t Count) {
  const int64_t Start = Stream.Position();
  try {
    LoadSecret(Stream, Count);
    return;
  } catch (const std::exception&) {
    // Not a secret key: the public form is tried from the same place.
  }
  // The failed attempt may have consumed bytes, so the stream must support seeking back. An error
  // from the public attempt reaches the caller.
  Stream.SetPosition(Start);
  LoadPublic(Stream, Count);
}

bool TPublicKeyMaterial::Equals(const TKeyMaterial&, bool) const { Fail("Unsupported operation"); }
std::unique_ptr<TKeyMaterial> TPublicKeyMaterial::Clone() const { Fail("Unsupported operation"); }

void TPublicKeyMaterial::AdoptKeyCopy(TCustomCryptoKey& Source) {
  TCustomCryptoProvider* SourceProvider = Source.CryptoProvider();
  // Cloned before the old key is released, so a clone that raises leaves this material unchanged,
  // and Source may even be the current key.
  TCustomCryptoKey* Copy = SourceProvider->CloneKey(&Source);
  ReleaseKey();
  FKey = Copy;
  // Changed only after ReleaseKey, which needs the old provider to release the old key.
  FProvider = SourceProvider;
}

void TPublicKeyMaterial::AssignCryptoKey(TCustomCryptoKey* Key) {
  // A null Key is ignored and the current key stays.
  if (Key != nullptr) AdoptKeyCopy(*Key);
}

// The stream forms below end up in these buffer forms, so a subclass that overrides the buffer
// forms gets stream support as well.
void TPublicKeyMaterial::LoadPublic(const void*, int32_t) { Fail("Unsupported operation"); }
void TPublicKeyMaterial::LoadSecret(const void*, int32_t) { Fail("Unsupported operation"); }
void TPublicKeyMaterial::SavePublic(void*, int32_t&) { Fail("Unsupported operation"); }
void TPublicKeyMaterial::SaveSecret(void*, int32_t&) { Fail("Unsupported operation"); }
void TPublicKeyMaterial::LoadFromXML(const std::string&) { Fail("Unsupported operation"); }
std::string TPublicKeyMaterial::SaveToXML(bool) { Fail("Unsupported operation"); }

namespace {

ByteArray ReadStream(platform::TStream& Stream, int32_t Count) {
  // A negative Count is treated like 0.
  return Stream.ReadBytes(Count > 0 ? Count : Stream.Size() - Stream.Position());
}

template <class TSaver>
void SaveToStream(platform::TStream& Stream, TSaver Saver) {
  // The saver runs twice, first for the size and then for the data. The second call may lower
  // Size, and only that many bytes are written; a size of 0 writes nothing.
  int32_t Size = 0;
  Saver(nullptr, Size);
  ByteArray Data(static_cast<size_t>(Size));
  if (Size > 0) Saver(Data.data(), Size);
  if (Size > 0) Stream.Write(Data.data(), Size);
}

}  // namespace

void TPublicKeyMaterial::LoadPublic(platform::TStream& Stream, int32_t Count) {
  const ByteArray Data = ReadStream(Stream, Count);
  LoadPublic(Data.data(), static_cast<int32_t>(Data.size()));
}

void TPublicKeyMaterial::LoadSecret(platform::TStream& Stream, int32_t Count) {
  const ByteArray Data = ReadStream(Stream, Count);
  LoadSecret(Data.data(), static_cast<int32_t>(Data.size()));
}

void TPublicKeyMaterial::SavePublic(platform::TStream& Stream) {
  SaveToStream(Stream, [this](void* Buffer, int32_t& Size) { SavePublic(Buffer, Size); });
}

void TPublicKeyMaterial::SaveSecret(platform::TStream& Stream) {
  SaveToStream(Stream, [this](void* Buffer, int32_t& Size) { SaveSecret(Buffer, Size); });
}

void TPublicKeyMaterial::Clear() {
  ClearPublic();
  ClearSecret();
}

void TPublicKeyMaterial::PrepareForEncryption(bool MultiUse) {
  if (Busy()) Fail("Async operation pending");
  if (FKey != nullptr) FKey->PrepareForEncryption(MultiUse);
}

void TPublicKeyMaterial::PrepareForSigning(bool MultiUse) {
  if (Busy()) Fail("Async operation pending");
  if (FKey != nullptr) FKey->PrepareForSigning(MultiUse);
}

void TPublicKeyMaterial::BeginGenerate(int32_t Bits) {
  if (Busy()) Fail("Async operation pending");
  StartGeneration(Bits, 0);
}

void TPublicKeyMaterial::StartGeneration(int32_t Bits, int32_t QBits) {
  // An earlier worker is joined before the flags are reset, because it writes them too.
  ReapWorkingThread();
  FAsyncOperationFinished = false;
  FAsyncOperationSucceeded = false;
  FAsyncOperationError.clear();
  // Set before the thread starts and not cleared by the worker. The material stays busy after the
  // key is ready, until EndGenerate or CancelAsyncOperation is called.
  FBusy = true;
  FWorkingThread = std::make_unique<TPublicKeyMaterialWorkingThread>(Bits, QBits);
  FWorkingThread->Start([this](TPublicKeyMaterialWorkingThread& Thread) {
    // Lets GenerationProgress, called from within RunGeneration, find the stop flag of this
    // worker.
    FGeneratingThread = &Thread;
    try {
      RunGeneration(Thread.Bits(), Thread.QBits());
      Thread.SetResult(true, {});
    } catch (const std::exception& E) {
      // An exception leaving a thread's function would end the process, so it is turned into a
      // failed result with its message.
      Thread.SetResult(false, E.what());
    }
    FGeneratingThread = nullptr;
    WorkingThreadFinished(Thread);
  });
}

// Runs on the worker thread, and so does the callback. The callback must not call EndGenerate or
// CancelAsyncOperation, which would make the thread join itself.
void TPublicKeyMaterial::WorkingThreadFinished(TPublicKeyMaterialWorkingThread& Thread) {
  FAsyncOperationSucceeded = Thread.Success();
  FAsyncOperationError = Thread.ErrorMessage();
  if (FOnAsyncOperationFinished) FOnAsyncOperationFinished(this, Thread.Success());
  // Set last, so a poller that sees true can already read the outcome and error text, and the
  // callback has returned.
  FAsyncOperationFinished = true;
}

void TPublicKeyMaterial::ReapWorkingThread() {
  // Join alone does not ask the worker to stop; a caller that wants an early end calls Terminate
  // first.
  if (FWorkingThread) FWorkingThread->Join();
  FWorkingThread.reset();
}

void TPublicKeyMaterial::EndGenerate() {
  if (!Busy()) Fail("No async operation pending");
  // After the join the worker can no longer change the outcome flags read below.
  ReapWorkingThread();
  // Cleared before the possible raise, so a failed generation does not leave the material busy.
  // The cause stays available from AsyncOperationError.
  FBusy = false;
  if (!FAsyncOperationSucceeded.load()) throw EPublicKeyCryptoError("Async operation failed");
}

void TPublicKeyMaterial::CancelAsyncOperation() {
  if (Busy() && FWorkingThread) {
    // Only sets the stop flag, which the generation sees through its progress function, so the
    // join may last until the next progress call or the end of the work. The outcome is not raised
    // here.
    FWorkingThread->Terminate();
    ReapWorkingThread();
  } else if (FKey != nullptr) {
    // With no generation running, the call is passed to the key, to cancel its preparation.
    FKey->CancelPreparation();
  }
  FBusy = false;
}

int32_t TPublicKeyMaterial::GetMaxPublicKeySize(TCustomCryptoProvider* Prov) {
  if (Prov == nullptr) Prov = DefaultCryptoProviderManager().DefaultCryptoProvider();
  // Returns 0 when there is no provider to ask.
  return Prov == nullptr ? 0 : Prov->Options().MaxPublicKeySize();
}

// The cast is unchecked, so an override of Clone must return an object derived from
// TPublicKeyMaterial. The base Clone raises.
std::unique_ptr<TPublicKeyMaterial> ClonePublicKeyMaterial(const TPublicKeyMaterial& Source) {
  // Every public-key material clones into its own class.
  return std::unique_ptr<TPublicKeyMaterial>(static_cast<TPublicKeyMaterial*>(Source.Clone().release()));
}

bool IsPEMData(const void* Buffer, int32_t Size) {
  static constexpr char Marker[] = "-----BEGIN";
  // sizeof counts the terminating null, so one is taken off, which leaves 10.
  constexpr int32_t MarkerSize = sizeof(Marker) - 1;
  if (Buffer == nullptr || Size <= 0) return false;
  const auto* P = static_cast<const uint8_t*>(Buffer);
  // Size is tested before the byte is read, so a buffer of nothing but blanks stops at its end.
  while (Size > 0 && (*P == 0x09 || *P == 0x0A || *P == 0x0D || *P == 0x20)) {
    ++P;
    --Size;
  }
  // The strict comparison needs a byte after the marker, so 10 bytes fail and 11 can pass. Tested
  // first, it also keeps memcmp inside the buffer.
  return Size > MarkerSize && std::memcmp(P, Marker, MarkerSize) == 0;
}

}  // namespace corvane::crypto
