// Base behaviour of the provider interface: construction, the default answers and the
// one-shot operations built on Init, Update and Final.
#include "crypto/framework/provider/CryptoProv.h"

#include <algorithm>
#include <string>

#include "crypto/framework/provider/CryptoProvManager.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::FormatText;
using TRDN = TRelativeDistinguishedName;

// The base constructor calls this, and a virtual call made there does not reach an override. A
// subclass therefore has to run its own Init from its own constructor.
void TCustomCryptoProviderOptions::Init() { FMaxPublicKeySize = 8192; }

void TCustomCryptoProviderOptions::Assign(const TCustomCryptoProviderOptions& Options) {
  FMaxPublicKeySize = Options.FMaxPublicKeySize;
}

bool TCustomCryptoProvider::HashReset(TCustomCryptoContext*) { return false; }

size_t TCustomCryptoProvider::HashFinalInto(TCustomCryptoContext* Context, std::span<uint8_t> Out) {
  // The digest is finished before its length is compared with Out. When Out is too small, nothing
  // is copied, but the context has already been through HashFinal. A 32-byte digest in a 64-byte
  // Out fills the first 32 bytes and returns 32.
  const platform::ByteArray Digest = HashFinal(Context, nullptr, {}, nullptr);
  if (Digest.size() > Out.size()) throw ECryptoProviderError("Buffer too small for the digest");
  std::copy(Digest.begin(), Digest.end(), Out.begin());
  return Digest.size();
}

// Raises rather than answering false, so a key class without a comparison is not mistaken for one
// whose keys differ.
bool TCustomCryptoKey::Equals(TCustomCryptoKey&, bool, const TRDN*) {
  throw ECryptoProviderError("Unsupported operation");
}

// A provider made without CreateCryptoProvider still has options; the factory replaces
// them with the subclass's own (CreateOptions is virtual, so it cannot run here).
TCustomCryptoProvider::TCustomCryptoProvider() : FOptions(std::make_unique<TCustomCryptoProviderOptions>()) {}

// Called by the factory functions once the object is complete, so the virtual CreateOptions and
// Init reach the subclass. The order matters: defaults first, then the caller's settings over
// them, then Init, which can read the final options and may still turn FEnabled off. If Init
// raises, the factory deletes the provider without calling Deinit.
void TCustomCryptoProvider::CompleteConstruction(const TCustomCryptoProviderOptions* Options) {
  FOptions = CreateOptions();
  if (Options != nullptr) FOptions->Assign(*Options);
  FEnabled = true;
  Init();
}

void TCustomCryptoProvider::DoCreateObject(TCryptoProviderObject& Obj) {
  // Calling an empty std::function raises std::bad_function_call, so an unset handler is skipped.
  if (OnCreateObject) OnCreateObject(*this, Obj);
}

// Has to be called while Obj is still alive, since the handler receives a reference to it.
void TCustomCryptoProvider::DoDestroyObject(TCryptoProviderObject& Obj) {
  if (OnDestroyObject) OnDestroyObject(*this, Obj);
}

std::unique_ptr<TCustomCryptoProviderOptions> TCustomCryptoProvider::CreateOptions() {
  return std::make_unique<TCustomCryptoProviderOptions>();
}

void TCustomCryptoProvider::SetAsDefault() { SetDefaultProviderClass(CryptoProviderClassOf<TCustomCryptoProvider>()); }

void TCustomCryptoProvider::SetDefaultProviderClass(const TCryptoProviderClass& ProviderClass) {
  SetDefaultCryptoProviderType(ProviderClass);
}

TCustomCryptoProvider* TCustomCryptoProvider::GetDefaultInstance() {
  throw ECryptoProviderError("Failed to instantiate the type");
}

TCryptoProviderPtr<TCustomCryptoProvider> TCustomCryptoProvider::Clone() {
  throw ECryptoProviderError("Failed to instantiate the type");
}

// The support queries answer false where the property queries below raise, so a caller can probe
// for an algorithm without catching anything.
bool TCustomCryptoProvider::IsAlgorithmSupported(int32_t, int32_t) { return false; }
bool TCustomCryptoProvider::IsAlgorithmSupported(TAlgorithmBytes, TAlgorithmBytes, int32_t) { return false; }
bool TCustomCryptoProvider::IsOperationSupported(int32_t, int32_t, int32_t, TCustomCryptoKey*, const TRDN*) {
  return false;
}
bool TCustomCryptoProvider::IsOperationSupported(int32_t, TAlgorithmBytes, TAlgorithmBytes, int32_t,
                                                 TCustomCryptoKey*, const TRDN*) {
  return false;
}

ByteArray TCustomCryptoProvider::GetAlgorithmProperty(int32_t Algorithm, int32_t, std::string_view) {
  throw ECryptoProviderError(FormatText("Unsupported algorithm (%d)", Algorithm));
}

ByteArray TCustomCryptoProvider::GetAlgorithmProperty(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t,
                                                      std::string_view) {
  throw ECryptoProviderError(FormatText("Unsupported algorithm (%s)", platform::OIDToStr(AlgOID).c_str()));
}

ByteArray TCustomCryptoProvider::GetProviderProp(std::string_view PropID, const ByteArray&) {
  // The property name is copied into a std::string because a string_view need not end in a zero
  // byte, which %s relies on. The caller's default is not used: a provider that knows no
  // properties raises instead.
  throw ECryptoProviderError(FormatText("Unsupported property (%s)", std::string(PropID).c_str()));
}

void TCustomCryptoProvider::SetProviderProp(std::string_view PropID, const ByteArray&) {
  throw ECryptoProviderError(FormatText("Unsupported property (%s)", std::string(PropID).c_str()));
}

namespace {

// Runs Body and gives the context back on every path. When Body raises, its error is the
// one that reaches the caller, even if the release fails too.
template <class TBody>
auto RunAndRelease(TCustomCryptoProvider& Provider, TCustomCryptoContext* Context, TBody&& Body) {
  // The lambda runs at once and keeps its try block around Body alone. Were the normal release
  // inside it as well, a failing release would be caught and attempted a second time.
  auto Result = [&] {
    try {
      return Body();
    } catch (...) {
      try {
        Provider.ReleaseCryptoContext(Context);
      } catch (...) {
      }
      // The inner handler has ended by now, so this rethrows the error from Body and not one from
      // the release.
      throw;
    }
  }();
  // After a successful Body, an error from the release does reach the caller, and the result is
  // lost.
  Provider.ReleaseCryptoContext(Context);
  return Result;
}

using TUpdateCall = void (TCustomCryptoProvider::*)(TCustomCryptoContext*, const void*, int32_t, void*, int32_t&,
                                                    const TRDN*, const TProgressFunc&, void*);

// A provider that claims to have written more than the room it was given has not written
// it (a zero capacity reads as a size query to some providers); going on would place the
// next output, or hand the caller a count, beyond the buffer.
void CheckWritten(int32_t Written, int32_t Capacity) {
  // With a capacity of 0 and a reported 16, this raises instead of letting the caller count 16
  // bytes that were not stored.
  if (Written > Capacity) throw ECryptoProviderError("Buffer too small");
}

// The one-shot pattern of Encrypt, Decrypt, Sign and Verify: Update into the caller's
// buffer, then Final into the room that is left. Returns Final's result where it has one
// (Verify), else pkvrSuccess; pkvrFailure for a size query.
template <class TFinalCall>
int32_t RunStreamed(TCustomCryptoProvider& Provider, TCustomCryptoContext* Context, TUpdateCall Update,
                    TFinalCall Final, const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize,
                    const TRDN* Params) {
  return RunAndRelease(Provider, Context, [&]() -> int32_t {
    if (OutBuffer == nullptr) {
      // A size query still opens and releases a context, because the estimate comes from it. No
      // input is processed.
      OutSize = static_cast<int32_t>(Context->EstimateOutputSize(InSize));
      return pkvrFailure;
    }
    // Kept apart because Update overwrites its size argument: capacity going in, count coming out.
    // OutSize itself is not touched until everything has succeeded, so after an error it still
    // holds the caller's capacity.
    const int32_t Capacity = OutSize;
    int32_t Written = Capacity;
    (Provider.*Update)(Context, InBuffer, InSize, OutBuffer, Written, Params, {}, nullptr);
    CheckWritten(Written, Capacity);
    // With a capacity of 48 and 32 bytes written by Update, Final gets a Tail at offset 32 and
    // room for 16. If it writes 10, OutSize becomes 42.
    int32_t FinalSize = Capacity - Written;
    int32_t Result = pkvrSuccess;
    void* Tail = static_cast<uint8_t*>(OutBuffer) + Written;
    // VerifyFinal returns a verdict, while the other Final calls return void, which cannot be
    // assigned. The decltype only inspects the call's type and does not run it, so Final is called
    // once.
    if constexpr (std::is_void_v<decltype((Provider.*Final)(Context, Tail, FinalSize, Params, {}, nullptr))>)
      (Provider.*Final)(Context, Tail, FinalSize, Params, {}, nullptr);
    else
      Result = (Provider.*Final)(Context, Tail, FinalSize, Params, {}, nullptr);
    // The same check against the room that was left, so the sum below cannot exceed Capacity.
    CheckWritten(FinalSize, Capacity - Written);
    OutSize = Written + FinalSize;
    return Result;
  });
}

// Feeds the data once into a verification context with a detached signature and returns
// the verdict of its Final call. Scratch buffers are never empty: an empty one would turn
// the call into a size query that consumes nothing.
int32_t RunVerifyDetached(TCustomCryptoProvider& Provider, TCustomCryptoContext* Context, const void* InBuffer,
                          int32_t InSize, const TRDN* Params) {
  return RunAndRelease(Provider, Context, [&] {
    int32_t Size = 0;
    // A null output buffer only asks for the size, so the data is not consumed here; the call with
    // Scratch below is the one that feeds it.
    Provider.VerifyUpdate(Context, InBuffer, InSize, nullptr, Size, Params, {}, nullptr);
    // A size of 0 still gives a one-byte buffer, whose pointer is not null and whose capacity is
    // not 0.
    ByteArray Scratch(static_cast<size_t>(std::max(Size, 1)));
    Size = static_cast<int32_t>(Scratch.size());
    Provider.VerifyUpdate(Context, InBuffer, InSize, Scratch.data(), Size, Params, {}, nullptr);
    Size = 0;
    // Another size query. Its return value is pkvrFailure by convention and says nothing about the
    // signature, so it is ignored.
    Provider.VerifyFinal(Context, nullptr, Size, Params, {}, nullptr);
    // The output of VerifyUpdate is dropped and the buffer is sized again for Final. What Final
    // writes is dropped too, since the caller already has the data and wants the verdict alone.
    Scratch.assign(static_cast<size_t>(std::max(Size, 1)), 0);
    Size = static_cast<int32_t>(Scratch.size());
    return Provider.VerifyFinal(Context, Scratch.data(), Size, Params, {}, nullptr);
  });
}

ByteArray RunHash(TCustomCryptoProvider& Provider, TCustomCryptoContext* Context, const void* Buffer, int32_t Size,
                  const TRDN* Params) {
  // The digest is returned by value, so it outlives the context released right after. An empty
  // input still goes through one HashUpdate call.
  return RunAndRelease(Provider, Context, [&] {
    Provider.HashUpdate(Context, Buffer, Size, Params, {}, nullptr);
    return Provider.HashFinal(Context, Params, {}, nullptr);
  });
}

}  // namespace

void TCustomCryptoProvider::Encrypt(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const void* InBuffer,
                                    int32_t InSize, void* OutBuffer, int32_t& OutSize, const TRDN* Params,
                                    const TProgressFunc&, void*) {
  // EncryptInit runs before RunStreamed is entered, so if it raises there is no context to give
  // back. A size query goes through it as well and so needs a usable key and algorithm. The member
  // pointers name virtual methods, so the calls land in the subclass's overrides. The provider
  // gets an empty progress function, which means the caller's callback cannot cancel the
  // operation.
  RunStreamed(*this, EncryptInit(Algorithm, Mode, Key, Params, {}, nullptr), &TCustomCryptoProvider::EncryptUpdate,
              &TCustomCryptoProvider::EncryptFinal, InBuffer, InSize, OutBuffer, OutSize, Params);
}

void TCustomCryptoProvider::Encrypt(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                    TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize, void* OutBuffer,
                                    int32_t& OutSize, const TRDN* Params, const TProgressFunc&, void*) {
  // The identifier and its parameters matter to EncryptInit alone; from there the context carries
  // the choice and the path is the same as for a numeric algorithm.
  RunStreamed(*this, EncryptInit(AlgOID, AlgParams, Mode, Key, Params, {}, nullptr),
              &TCustomCryptoProvider::EncryptUpdate, &TCustomCryptoProvider::EncryptFinal, InBuffer, InSize,
              OutBuffer, OutSize, Params);
}

void TCustomCryptoProvider::Decrypt(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key, const void* InBuffer,
                                    int32_t InSize, void* OutBuffer, int32_t& OutSize, const TRDN* Params,
                                    const TProgressFunc&, void*) {
  // Plaintext from DecryptUpdate goes straight into OutBuffer before DecryptFinal has run. If
  // Final raises, those bytes are already there, and the caller has to discard them.
  RunStreamed(*this, DecryptInit(Algorithm, Mode, Key, Params, {}, nullptr), &TCustomCryptoProvider::DecryptUpdate,
              &TCustomCryptoProvider::DecryptFinal, InBuffer, InSize, OutBuffer, OutSize, Params);
}

void TCustomCryptoProvider::Decrypt(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                                    TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize, void* OutBuffer,
                                    int32_t& OutSize, const TRDN* Params, const TProgressFunc&, void*) {
  RunStreamed(*this, DecryptInit(AlgOID, AlgParams, Mode, Key, Params, {}, nullptr),
              &TCustomCryptoProvider::DecryptUpdate, &TCustomCryptoProvider::DecryptFinal, InBuffer, InSize,
              OutBuffer, OutSize, Params);
}

void TCustomCryptoProvider::Sign(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached, const void* InBuffer,
                                 int32_t InSize, void* OutBuffer, int32_t& OutSize, const TRDN* Params,
                                 const TProgressFunc&, void*) {
  // Detached is passed to SignInit alone; the later steps learn of it through the context. The
  // size a null OutBuffer reports is therefore the estimate for that form of signature.
  RunStreamed(*this, SignInit(Algorithm, Key, Detached, Params, {}, nullptr), &TCustomCryptoProvider::SignUpdate,
              &TCustomCryptoProvider::SignFinal, InBuffer, InSize, OutBuffer, OutSize, Params);
}

void TCustomCryptoProvider::Sign(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                 bool Detached, const void* InBuffer, int32_t InSize, void* OutBuffer,
                                 int32_t& OutSize, const TRDN* Params, const TProgressFunc&, void*) {
  RunStreamed(*this, SignInit(AlgOID, AlgParams, Key, Detached, Params, {}, nullptr),
              &TCustomCryptoProvider::SignUpdate, &TCustomCryptoProvider::SignFinal, InBuffer, InSize, OutBuffer,
              OutSize, Params);
}

int32_t TCustomCryptoProvider::Verify(int32_t Algorithm, TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize,
                                      void* OutBuffer, int32_t& OutSize, const TRDN* Params, const TProgressFunc&,
                                      void*) {
  // The null signature opens a verification that recovers the data from InBuffer. Recovered bytes
  // reach OutBuffer before VerifyFinal gives its verdict, so the caller must look at the result
  // before using them. A size query returns pkvrFailure too; a null OutBuffer is what tells it
  // from a failed check.
  return RunStreamed(*this, VerifyInit(Algorithm, Key, nullptr, 0, Params, {}, nullptr),
                     &TCustomCryptoProvider::VerifyUpdate, &TCustomCryptoProvider::VerifyFinal, InBuffer, InSize,
                     OutBuffer, OutSize, Params);
}

int32_t TCustomCryptoProvider::Verify(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                      const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize,
                                      const TRDN* Params, const TProgressFunc&, void*) {
  return RunStreamed(*this, VerifyInit(AlgOID, AlgParams, Key, nullptr, 0, Params, {}, nullptr),
                     &TCustomCryptoProvider::VerifyUpdate, &TCustomCryptoProvider::VerifyFinal, InBuffer, InSize,
                     OutBuffer, OutSize, Params);
}

int32_t TCustomCryptoProvider::VerifyDetached(int32_t Algorithm, TCustomCryptoKey* Key, const void* InBuffer,
                                              int32_t InSize, const void* SigBuffer, int32_t SigSize,
                                              const TRDN* Params, const TProgressFunc&, void*) {
  // The signature goes in with VerifyInit, so the updates carry the signed data alone. No output
  // buffer is offered to the caller: RunVerifyDetached supplies its own.
  return RunVerifyDetached(*this, VerifyInit(Algorithm, Key, SigBuffer, SigSize, Params, {}, nullptr), InBuffer,
                           InSize, Params);
}

int32_t TCustomCryptoProvider::VerifyDetached(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                              TCustomCryptoKey* Key, const void* InBuffer, int32_t InSize,
                                              const void* SigBuffer, int32_t SigSize, const TRDN* Params,
                                              const TProgressFunc&, void*) {
  return RunVerifyDetached(*this, VerifyInit(AlgOID, AlgParams, Key, SigBuffer, SigSize, Params, {}, nullptr),
                           InBuffer, InSize, Params);
}

ByteArray TCustomCryptoProvider::Hash(int32_t Algorithm, TCustomCryptoKey* Key, const void* Buffer, int32_t Size,
                                      const TRDN* Params, const TProgressFunc&, void*) {
  // Key is null for a plain hash and the MAC key for a MAC. HashInit takes the difference, and
  // RunHash treats both alike.
  return RunHash(*this, HashInit(Algorithm, Key, Params, {}, nullptr), Buffer, Size, Params);
}

ByteArray TCustomCryptoProvider::Hash(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, TCustomCryptoKey* Key,
                                      const void* Buffer, int32_t Size, const TRDN* Params, const TProgressFunc&,
                                      void*) {
  return RunHash(*this, HashInit(AlgOID, AlgParams, Key, Params, {}, nullptr), Buffer, Size, Params);
}

namespace {

// The interface counts bytes in int32_t, so a span passed through here must stay below 2^31 bytes.
int32_t SizeOf(std::span<const uint8_t> Bytes) { return static_cast<int32_t>(Bytes.size()); }

// Asks a one-shot call for its size, then runs it into a buffer of that size (never an
// empty one, which would read as another size query) and keeps what was written.
template <class TCall>
ByteArray CollectOutput(TCall&& Call) {
  // Call runs twice, and for the one-shot operations each run opens and releases its own context.
  // Key and input must therefore stay unchanged between the two.
  int32_t Size = 0;
  Call(nullptr, Size);
  ByteArray Result(static_cast<size_t>(std::max(Size, 1)));
  Size = SizeOf(Result);
  Call(Result.data(), Size);
  // The first answer is an estimate, so the buffer is cut to the real count: 48 estimated and 40
  // written gives 40 bytes. An output of 0 bytes drops the one-byte placeholder, and a negative
  // count becomes 0 instead of a huge size_t.
  Result.resize(static_cast<size_t>(std::max(Size, 0)));
  return Result;
}

}  // namespace

ByteArray TCustomCryptoProvider::Encrypt(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                         std::span<const uint8_t> In, const TRDN* Params) {
  return CollectOutput([&](void* Out, int32_t& OutSize) {
    // The pointer form is virtual, so a provider that replaces the one-shot Encrypt is used here
    // as well. The lambda captures by reference, which is enough because CollectOutput finishes
    // with it before returning.
    Encrypt(Algorithm, Mode, Key, In.data(), SizeOf(In), Out, OutSize, Params, {}, nullptr);
  });
}

ByteArray TCustomCryptoProvider::Sign(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached,
                                      std::span<const uint8_t> In, const TRDN* Params) {
  return CollectOutput([&](void* Out, int32_t& OutSize) {
    // The signature is made in the second call. The first one, with a null buffer, stops at the
    // estimate and signs nothing.
    Sign(Algorithm, Key, Detached, In.data(), SizeOf(In), Out, OutSize, Params, {}, nullptr);
  });
}

int32_t TCustomCryptoProvider::VerifyDetached(int32_t Algorithm, TCustomCryptoKey* Key, std::span<const uint8_t> In,
                                              std::span<const uint8_t> Signature, const TRDN* Params) {
  // The result is a verdict rather than bytes, so no size query is needed and the call goes
  // straight to the pointer form.
  return VerifyDetached(Algorithm, Key, In.data(), SizeOf(In), Signature.data(), SizeOf(Signature), Params, {},
                        nullptr);
}

ByteArray TCustomCryptoProvider::Hash(int32_t Algorithm, TCustomCryptoKey* Key, std::span<const uint8_t> Data,
                                      const TRDN* Params) {
  // The pointer form already returns an array of the right length, so this skips CollectOutput and
  // hashes the data once.
  return Hash(Algorithm, Key, Data.data(), SizeOf(Data), Params, {}, nullptr);
}

}  // namespace corvane::crypto
