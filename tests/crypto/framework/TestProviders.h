// Providers, keys and contexts for the framework tests. TStubProvider keeps every base
// answer and refuses the abstract operations; TTestProvider adds a toy cipher, signature
// and hash that follow the interface's size conventions and record how they were driven.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/framework/builtin/BuiltInCryptoKey.h"
#include "crypto/framework/provider/CryptoProv.h"

namespace corvane::crypto::test {

using platform::ByteArray;
using TRDN = TRelativeDistinguishedName;

// Lets framework code run against fakes that do no real cryptography. Each provider layer
// overrides part of the one below it: throwing stubs, then support answers taken from lists a test
// fills, then toy operations. A toy operation starts with an Init call that opens a context owned
// by the provider, feeds it through Update calls, finishes with Final and ends in
// ReleaseCryptoContext. Failure injection, call counters and recorded parameters are public state
// that a test sets or reads around those calls.
[[noreturn]] inline void NotUsed() { throw std::logic_error("not used by these tests"); }

// A built-in key whose abstract answers are a property map and fixed values.
class TTestKey : public TBuiltInCryptoKey {
public:
  using TBuiltInCryptoKey::TBuiltInCryptoKey;
  bool IsPublic() const override { return false; }
  bool IsSecret() const override { return true; }
  bool IsExportable() const override { return false; }
  bool IsPersistent() const override { return false; }
  bool IsValid() override { return true; }
  // Follows the length of the key value: 16 bytes report 128 bits, and an empty value reports 0.
  int32_t Bits() const override { return 8 * static_cast<int32_t>(FValue.size()); }
  int32_t Algorithm() const override { return 0x7005; }
  TCustomCryptoKeyStorage* KeyStorage() const override { return nullptr; }
  void Generate(int32_t, const TRDN*, const TProgressFunc&, void*) override { NotUsed(); }
  void ImportPublic(const void*, int32_t, const TRDN*) override { NotUsed(); }
  void ImportSecret(const void*, int32_t, const TRDN*) override { NotUsed(); }
  void ExportPublic(void*, int32_t&, const TRDN*) override { NotUsed(); }
  void ExportSecret(void*, int32_t&, const TRDN*) override { NotUsed(); }
  // NotUsed is [[noreturn]], so this override and the other non-void ones need no return
  // statement.
  TCustomCryptoKey* Clone(const TRDN*) override { NotUsed(); }
  TCustomCryptoKey* ClonePublic(const TRDN*) override { NotUsed(); }
  // Does nothing instead of throwing, so code that clears a key can run; FValue and Props keep
  // their contents.
  void ClearPublic() override {}
  void ClearSecret() override {}
  // Default is returned only when the property was never set; a property stored as an empty array
  // comes back empty. The id is copied because the map's default comparison cannot look up a
  // string_view.
  ByteArray GetKeyProp(std::string_view PropID, const ByteArray& Default) override {
    const auto Found = Props.find(std::string(PropID));
    return Found == Props.end() ? Default : Found->second;
  }
  void SetKeyProp(std::string_view PropID, const ByteArray& Value) override { Props[std::string(PropID)] = Value; }
  // Only counts the call; IsPersistent keeps answering false afterwards.
  void Persistentiate() override { ++PersistentiateCalls; }

  std::map<std::string, ByteArray> Props;
  int PersistentiateCalls = 0;
};

// A subclass overrides just the operations its test drives. A call that reaches one of the NotUsed
// overrides ends in std::logic_error instead of a plausible result, which exposes an unexpected
// path through the framework.
class TStubProvider : public TSoftwareCryptoProvider {
public:
  // Answers instead of throwing, so code may ask for the class of an algorithm without the test
  // preparing anything.
  int32_t GetAlgorithmClass(int32_t) override { return ALG_CLASS_NONE; }
  int32_t GetAlgorithmClass(TAlgorithmBytes, TAlgorithmBytes) override { return ALG_CLASS_NONE; }
  TCustomCryptoKey* CreateKey(int32_t, int32_t, const TRDN*) override { NotUsed(); }
  TCustomCryptoKey* CreateKey(TAlgorithmBytes, TAlgorithmBytes, const TRDN*) override { NotUsed(); }
  TCustomCryptoKey* CloneKey(TCustomCryptoKey*) override { NotUsed(); }
  // Throws before touching the reference, so the caller's pointer is unchanged.
  void ReleaseKey(TCustomCryptoKey*&) override { NotUsed(); }
  void DeleteKey(TCustomCryptoKey*&) override { NotUsed(); }
  TCustomCryptoKey* DecryptKey(const void*, int32_t, TAlgorithmBytes, TAlgorithmBytes, TCustomCryptoKey*,
                               TAlgorithmBytes, TAlgorithmBytes, const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  TCustomCryptoKeyStorage* CreateKeyStorage(bool, const TRDN*) override { NotUsed(); }
  void ReleaseKeyStorage(TCustomCryptoKeyStorage*&) override { NotUsed(); }
  void DeleteKeyStorage(TCustomCryptoKeyStorage*&) override { NotUsed(); }
  TCustomCryptoContext* EncryptInit(int32_t, int32_t, TCustomCryptoKey*, const TRDN*, const TProgressFunc&,
                                    void*) override {
    NotUsed();
  }
  TCustomCryptoContext* EncryptInit(TAlgorithmBytes, TAlgorithmBytes, int32_t, TCustomCryptoKey*, const TRDN*,
                                    const TProgressFunc&, void*) override {
    NotUsed();
  }
  TCustomCryptoContext* DecryptInit(int32_t, int32_t, TCustomCryptoKey*, const TRDN*, const TProgressFunc&,
                                    void*) override {
    NotUsed();
  }
  TCustomCryptoContext* DecryptInit(TAlgorithmBytes, TAlgorithmBytes, int32_t, TCustomCryptoKey*, const TRDN*,
                                    const TProgressFunc&, void*) override {
    NotUsed();
  }
  TCustomCryptoContext* SignInit(int32_t, TCustomCryptoKey*, bool, const TRDN*, const TProgressFunc&,
                                 void*) override {
    NotUsed();
  }
  TCustomCryptoContext* SignInit(TAlgorithmBytes, TAlgorithmBytes, TCustomCryptoKey*, bool, const TRDN*,
                                 const TProgressFunc&, void*) override {
    NotUsed();
  }
  TCustomCryptoContext* VerifyInit(int32_t, TCustomCryptoKey*, const void*, int32_t, const TRDN*,
                                   const TProgressFunc&, void*) override {
    NotUsed();
  }
  TCustomCryptoContext* VerifyInit(TAlgorithmBytes, TAlgorithmBytes, TCustomCryptoKey*, const void*, int32_t,
                                   const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  void EncryptUpdate(TCustomCryptoContext*, const void*, int32_t, void*, int32_t&, const TRDN*,
                     const TProgressFunc&, void*) override {
    NotUsed();
  }
  void DecryptUpdate(TCustomCryptoContext*, const void*, int32_t, void*, int32_t&, const TRDN*,
                     const TProgressFunc&, void*) override {
    NotUsed();
  }
  void SignUpdate(TCustomCryptoContext*, const void*, int32_t, void*, int32_t&, const TRDN*, const TProgressFunc&,
                  void*) override {
    NotUsed();
  }
  void VerifyUpdate(TCustomCryptoContext*, const void*, int32_t, void*, int32_t&, const TRDN*,
                    const TProgressFunc&, void*) override {
    NotUsed();
  }
  void EncryptFinal(TCustomCryptoContext*, void*, int32_t&, const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  void DecryptFinal(TCustomCryptoContext*, void*, int32_t&, const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  void SignFinal(TCustomCryptoContext*, void*, int32_t&, const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  int32_t VerifyFinal(TCustomCryptoContext*, void*, int32_t&, const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  TCustomCryptoContext* HashInit(int32_t, TCustomCryptoKey*, const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  TCustomCryptoContext* HashInit(TAlgorithmBytes, TAlgorithmBytes, TCustomCryptoKey*, const TRDN*,
                                 const TProgressFunc&, void*) override {
    NotUsed();
  }
  ByteArray HashFinal(TCustomCryptoContext*, const TRDN*, const TProgressFunc&, void*) override { NotUsed(); }
  void HashUpdate(TCustomCryptoContext*, const void*, int32_t, const TRDN*, const TProgressFunc&, void*) override {
    NotUsed();
  }
  void ReleaseCryptoContext(TCustomCryptoContext*&) override { NotUsed(); }
  void RandomInit(const void*, int32_t, const TRDN*) override { NotUsed(); }
  void RandomSeed(const void*, int32_t) override { NotUsed(); }
  void RandomGenerate(void*, int32_t) override { NotUsed(); }
  int32_t RandomGenerate(int32_t) override { NotUsed(); }
};

// A provider that answers support questions from two lists: algorithms by id and OIDs.
class TSupportProvider : public TStubProvider {
public:
  using TStubProvider::IsAlgorithmSupported;
  using TStubProvider::IsOperationSupported;

  // Both lists start empty, so a fresh provider supports nothing until the test fills them. The id
  // list and the OID list are independent: adding an id does not make its OID supported.
  std::set<int32_t> Algorithms;
  std::vector<ByteArray> OIDs;

  bool IsAlgorithmSupported(int32_t Algorithm, int32_t) override { return Algorithms.count(Algorithm) > 0; }
  // An OID matches only when length and bytes are equal, so a prefix of a listed OID is not
  // supported. Algorithm parameters and mode play no part.
  bool IsAlgorithmSupported(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t) override {
    return std::ranges::any_of(OIDs, [&](const ByteArray& OID) { return std::ranges::equal(OID, AlgOID); });
  }
  // Goes through the virtual IsAlgorithmSupported, so a subclass that overrides that method
  // changes this answer too. The operation and the key are ignored.
  bool IsOperationSupported(int32_t, int32_t Algorithm, int32_t Mode, TCustomCryptoKey*, const TRDN*) override {
    return IsAlgorithmSupported(Algorithm, Mode);
  }
  bool IsOperationSupported(int32_t, TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams, int32_t Mode,
                            TCustomCryptoKey*, const TRDN*) override {
    return IsAlgorithmSupported(AlgOID, AlgParams, Mode);
  }
};

// The toy operations' context: what was fed and how.
class TTestContext : public TCustomCryptoContext {
public:
  // Inside the initializer's parentheses Signature names the parameter, not the member, so the
  // argument is what gets moved.
  TTestContext(TCustomCryptoProvider* Provider, ByteArray Signature)
      : TCustomCryptoContext(Provider), Signature(std::move(Signature)) {}
  int32_t Algorithm() const override { return 0; }
  int32_t AlgorithmClass() const override { return ALG_CLASS_NONE; }
  int32_t KeySize() const override { return 0; }
  // This setter and the ones below drop their value, so the matching getter still returns its
  // fixed answer after a set.
  void SetKeySize(int32_t) override {}
  int32_t BlockSize() const override { return 0; }
  void SetBlockSize(int32_t) override {}
  int32_t DigestSize() const override { return 0; }
  void SetDigestSize(int32_t) override {}
  int32_t Mode() const override { return 0; }
  void SetMode(int32_t) override {}
  int32_t Padding() const override { return 0; }
  void SetPadding(int32_t) override {}
  // Since SetContextProp stores nothing, the caller's default comes back even for a property that
  // was just set.
  ByteArray GetContextProp(std::string_view, const ByteArray& Default) override { return Default; }
  void SetContextProp(std::string_view, const ByteArray&) override {}
  TCustomCryptoContext* Clone(const TRDN*) override { NotUsed(); }
  // Matches the toy cipher: the body keeps its length and Final adds two bytes, so 10 bytes in
  // give 12 out.
  int64_t EstimateOutputSize(int64_t InSize) override { return InSize + 2; }

  // All input so far, joined across Update calls. Hashing and verification read it back to front
  // in their Final call.
  ByteArray Fed;
  // The detached signature handed to VerifyInit; empty for the other operations.
  ByteArray Signature;
};

// Names the stage at which TTestProvider raises its injected error. The last value covers two
// stages: the Update fails, and so does the release made after it.
enum class TFailAt { Nothing, Init, Update, Final, UpdateAndRelease };

// Toy operations: "encryption" and "signing" XOR every byte with 0x5A in Update and append
// the two bytes EE FF in Final; a detached signature is valid when it equals the data
// reversed; the "hash" is the data reversed. Fail injects an ECryptoProviderError.
class TTestProvider : public TSupportProvider {
public:
  // Read afresh at each stage, so a test may change it between calls. Size queries return before
  // the check and are not affected.
  TFailAt Fail = TFailAt::Nothing;
  // Reads a capacity of 0 as a size query, as the built-in cipher engines do.
  bool ZeroCapacityIsQuery = false;
  // The contexts this provider made and has not released.
  std::map<TCustomCryptoContext*, std::unique_ptr<TTestContext>> Contexts;
  // Counts real calls, not size queries, and includes calls that then fail, because the increment
  // precedes the injected error. Hash and verify calls count here as well.
  int UpdateCalls = 0;
  int FinalCalls = 0;
  // Gets one entry for each toy Init, Update and Final call, including size queries and calls that
  // fail. The pointers are not owned and may be null.
  std::vector<const TRDN*> SeenParams;
  // Stays true once any recorded call has carried a progress function.
  bool SawProgressFunc = false;

  // Algorithm, mode, padding and key are ignored, so the toy cipher's output depends on the input
  // alone.
  TCustomCryptoContext* EncryptInit(int32_t, int32_t, TCustomCryptoKey*, const TRDN* Params,
                                    const TProgressFunc& ProgressFunc, void*) override {
    return Open(Params, ProgressFunc, {});
  }
  TCustomCryptoContext* EncryptInit(TAlgorithmBytes, TAlgorithmBytes, int32_t, TCustomCryptoKey*,
                                    const TRDN* Params, const TProgressFunc& ProgressFunc, void*) override {
    return Open(Params, ProgressFunc, {});
  }
  TCustomCryptoContext* SignInit(int32_t, TCustomCryptoKey*, bool, const TRDN* Params,
                                 const TProgressFunc& ProgressFunc, void*) override {
    return Open(Params, ProgressFunc, {});
  }
  // The signature is copied into the context, so the caller's buffer need not outlive this call.
  TCustomCryptoContext* VerifyInit(int32_t, TCustomCryptoKey*, const void* Sig, int32_t SigSize, const TRDN* Params,
                                   const TProgressFunc& ProgressFunc, void*) override {
    return Open(Params, ProgressFunc, Bytes(Sig, SigSize));
  }
  TCustomCryptoContext* VerifyInit(TAlgorithmBytes, TAlgorithmBytes, TCustomCryptoKey*, const void* Sig,
                                   int32_t SigSize, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                   void*) override {
    return Open(Params, ProgressFunc, Bytes(Sig, SigSize));
  }
  TCustomCryptoContext* HashInit(int32_t, TCustomCryptoKey*, const TRDN* Params, const TProgressFunc& ProgressFunc,
                                 void*) override {
    return Open(Params, ProgressFunc, {});
  }

  void EncryptUpdate(TCustomCryptoContext* Context, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                     const TRDN* Params, const TProgressFunc& ProgressFunc, void*) override {
    Update(Context, In, InSize, Out, OutSize, Params, ProgressFunc);
  }
  void SignUpdate(TCustomCryptoContext* Context, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                  const TRDN* Params, const TProgressFunc& ProgressFunc, void*) override {
    Update(Context, In, InSize, Out, OutSize, Params, ProgressFunc);
  }
  // Verification output: one byte a call, whatever the input.
  void VerifyUpdate(TCustomCryptoContext* Context, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
                    const TRDN* Params, const TProgressFunc& ProgressFunc, void*) override {
    Record(Params, ProgressFunc);
    // Only a null Out is a query here; ZeroCapacityIsQuery is not consulted. Returning before
    // Append keeps a query followed by the real call from feeding the same data twice.
    if (Out == nullptr) {
      OutSize = 1;
      return;
    }
    ++UpdateCalls;
    MaybeFail(TFailAt::Update);
    Append(*Context, In, InSize);
    // The real call writes nothing, although the query announced one byte, so a caller has to take
    // the size from this call and not from the query.
    OutSize = 0;
  }
  void EncryptFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                    const TProgressFunc& ProgressFunc, void*) override {
    Final(Context, Buffer, Size, Params, ProgressFunc);
  }
  void SignFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                 const TProgressFunc& ProgressFunc, void*) override {
    Final(Context, Buffer, Size, Params, ProgressFunc);
  }
  int32_t VerifyFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN* Params,
                      const TProgressFunc& ProgressFunc, void*) override {
    Record(Params, ProgressFunc);
    // The result returned with a size query is no verdict; the signature is compared only when a
    // buffer is given.
    if (Buffer == nullptr) {
      Size = 1;
      return pkvrFailure;
    }
    ++FinalCalls;
    MaybeFail(TFailAt::Final);
    // The cast relies on the context having come from Open; it is not looked up in Contexts first.
    auto& Ctx = static_cast<TTestContext&>(*Context);
    // After feeding 01 02 and then 03, the valid signature is 03 02 01. With nothing fed, only an
    // empty signature matches.
    const ByteArray Expected(Ctx.Fed.rbegin(), Ctx.Fed.rend());
    Size = 0;
    return Ctx.Signature == Expected ? pkvrSuccess : pkvrInvalidSignature;
  }
  void HashUpdate(TCustomCryptoContext* Context, const void* Buffer, int32_t Size, const TRDN* Params,
                  const TProgressFunc& ProgressFunc, void*) override {
    Record(Params, ProgressFunc);
    ++UpdateCalls;
    MaybeFail(TFailAt::Update);
    Append(*Context, Buffer, Size);
  }
  // The digest is as long as the input: 01 02 03 gives 03 02 01, and no input gives an empty
  // array. Fed is left as it was, so the context still has to be released.
  ByteArray HashFinal(TCustomCryptoContext* Context, const TRDN* Params, const TProgressFunc& ProgressFunc,
                      void*) override {
    Record(Params, ProgressFunc);
    ++FinalCalls;
    MaybeFail(TFailAt::Final);
    const auto& Fed = static_cast<TTestContext&>(*Context).Fed;
    return ByteArray(Fed.rbegin(), Fed.rend());
  }
  void ReleaseCryptoContext(TCustomCryptoContext*& Context) override {
    const auto Entry = Contexts.find(Context);
    // A null pointer, a context already released or one from another provider is not in the map,
    // so it is refused before anything changes.
    if (Entry == Contexts.end()) throw ECryptoProviderError("Invalid context");
    // Has to come before the erase, which frees the object through its unique_ptr.
    DoDestroyObject(*Context);
    Contexts.erase(Entry);
    Context = nullptr;
    // Raised last, when the context is already gone and the caller's pointer is null, so a failing
    // release leaves nothing behind in Contexts.
    if (FReleaseFails) throw ECryptoProviderError("release failed");
  }

private:
  // A size of zero or less gives an empty array without reading the buffer, so a null pointer is
  // fine with size 0.
  static ByteArray Bytes(const void* Buffer, int32_t Size) {
    const auto* P = static_cast<const uint8_t*>(Buffer);
    return Size > 0 ? ByteArray(P, P + Size) : ByteArray{};
  }

  static void Append(TCustomCryptoContext& Context, const void* In, int32_t InSize) {
    const ByteArray Data = Bytes(In, InSize);
    auto& Fed = static_cast<TTestContext&>(Context).Fed;
    Fed.insert(Fed.end(), Data.begin(), Data.end());
  }

  // Called first in each operation, so that queries and calls about to fail are recorded too.
  void Record(const TRDN* Params, const TProgressFunc& ProgressFunc) {
    SeenParams.push_back(Params);
    SawProgressFunc = SawProgressFunc || static_cast<bool>(ProgressFunc);
  }

  // UpdateAndRelease also makes the release that follows the failed Update raise.
  void MaybeFail(TFailAt Point) {
    // Recomputed at each stage. With UpdateAndRelease, Init and Final pass, while Update sets the
    // flag and throws; the flag then stays set for the release that follows. Nothing matches no
    // stage, so it never raises.
    FReleaseFails = Point == TFailAt::Update && Fail == TFailAt::UpdateAndRelease;
    if (Fail == Point || FReleaseFails) throw ECryptoProviderError("injected failure");
  }

  bool FReleaseFails = false;

  TCustomCryptoContext* Open(const TRDN* Params, const TProgressFunc& ProgressFunc, ByteArray Signature) {
    Record(Params, ProgressFunc);
    // Failing before the context exists means a failed Init leaves Contexts unchanged and gives
    // the caller nothing to release.
    MaybeFail(TFailAt::Init);
    auto Context = std::make_unique<TTestContext>(this, std::move(Signature));
    // Taken before the move, which leaves Context null.
    TTestContext* Result = Context.get();
    Contexts.emplace(Result, std::move(Context));
    DoCreateObject(*Result);
    return Result;
  }

  // Capacity is the incoming value of the size argument. With the flag off, a non-null buffer of
  // capacity 0 is a real call and can end in "Buffer too small".
  bool IsQuery(const void* Out, int32_t Capacity) const {
    return Out == nullptr || (ZeroCapacityIsQuery && Capacity == 0);
  }

  void Update(TCustomCryptoContext* Context, const void* In, int32_t InSize, void* Out, int32_t& OutSize,
              const TRDN* Params, const TProgressFunc& ProgressFunc) {
    Record(Params, ProgressFunc);
    if (IsQuery(Out, OutSize)) {
      OutSize = InSize;
      return;
    }
    ++UpdateCalls;
    MaybeFail(TFailAt::Update);
    // Checked before Append, so a refused call feeds nothing and can be repeated with a larger
    // buffer. It has already been counted in UpdateCalls.
    if (OutSize < InSize) throw ECryptoProviderError("Buffer too small");
    // The input is saved before the output is written, so encrypting in place, with Out equal to
    // In, still records the original bytes.
    Append(*Context, In, InSize);
    const auto* Source = static_cast<const uint8_t*>(In);
    auto* Target = static_cast<uint8_t*>(Out);
    // For example 41 42 becomes 1B 18; after Final the whole output is 1B 18 EE FF.
    for (int32_t Index = 0; Index < InSize; ++Index) Target[Index] = Source[Index] ^ 0x5A;
    OutSize = InSize;
  }

  // The trailer does not depend on the context or on what was fed, so an operation without input
  // still yields two bytes.
  void Final(TCustomCryptoContext*, void* Buffer, int32_t& Size, const TRDN* Params,
             const TProgressFunc& ProgressFunc) {
    Record(Params, ProgressFunc);
    if (IsQuery(Buffer, Size)) {
      Size = 2;
      return;
    }
    ++FinalCalls;
    MaybeFail(TFailAt::Final);
    // A capacity of 1 is refused whole rather than filled with half the trailer.
    if (Size < 2) throw ECryptoProviderError("Buffer too small");
    static_cast<uint8_t*>(Buffer)[0] = 0xEE;
    static_cast<uint8_t*>(Buffer)[1] = 0xFF;
    Size = 2;
  }
};

}  // namespace corvane::crypto::test
