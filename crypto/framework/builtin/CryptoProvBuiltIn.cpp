// The built-in crypto provider: support answers, key and context registries, the Init /
// Update / Final steps over its contexts, and its random generator.
#include "crypto/framework/builtin/CryptoProvBuiltIn.h"

#include <cstring>

#include "crypto/framework/builtin/CryptoProvBuiltInPKIKeys.h"
#include "crypto/framework/provider/CryptoProvManager.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Clock.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::FormatText;
using TRDN = TRelativeDistinguishedName;
using Type = TBuiltInCryptoContextType;
using Operation = TBuiltInCryptoContextOperation;

namespace {

// Marked noreturn so that callers can use it as a guard and carry on below without an else branch.
[[noreturn]] void RaiseUnsupported(int32_t Algorithm) {
  throw ECryptoProviderError(FormatText("Unsupported algorithm (%d)", Algorithm));
}

// The OID form of the same error, for algorithms that have no numeric id to print.
[[noreturn]] void RaiseUnsupported(TAlgorithmBytes AlgOID) {
  throw ECryptoProviderError(FormatText("Unsupported algorithm (%s)", platform::OIDToStr(AlgOID).c_str()));
}

// The interface asks for a size only with a null buffer; the cipher engine also takes a size
// of 0 as that question (and answers 1 for nothing). A buffer with no room left (the last
// step of a one-shot call whose estimate was exact) runs against one spare byte, so output
// that would need room is refused rather than reported as a size.
template <class TCall>
void RunCipherStep(TCall&& Call, void* Buffer, int32_t& Size) {
  // Both ordinary cases go straight through: a null buffer is the size question, and a non-zero
  // Size is real room. Only a buffer with Size 0 continues below, because the engine would read
  // that 0 as a question and do no work.
  if (Buffer == nullptr || Size != 0) {
    Call(Buffer, Size);
    return;
  }
  // For a last step with nothing left to write, the engine answers Needed = 1, the real run gets
  // Room = 1 and sets it to 0, and the caller sees Size = 0. A larger Needed is refused here,
  // before the real run.
  int32_t Needed = 0;
  Call(nullptr, Needed);
  if (Needed > 1) throw EBuiltInCryptoProviderError("Buffer too small");
  uint8_t Spare = 0;
  int32_t Room = 1;
  Call(&Spare, Room);
  // The spare byte may hold a byte of plaintext, so it is wiped before the outcome is judged.
  platform::SecureZero(&Spare, sizeof(Spare));
  // An answer of 1 can mean either nothing or one real byte, and only the run tells them apart. A
  // byte that was really produced has nowhere to go, so this is an error.
  if (Room > 0) throw EBuiltInCryptoProviderError("Buffer too small");
  Size = Room;  // 0, or -1 for a failed authentication
}

}  // namespace

// The check that the signature and hash steps make before they touch an engine. dynamic_cast gives
// null both for a null Context and for another provider's class, so those two and a context of the
// wrong type all end in the same exception.
TBuiltInCryptoContext& BuiltInContext(TCustomCryptoContext* Context, TBuiltInCryptoContextType Type) {
  auto* BuiltIn = dynamic_cast<TBuiltInCryptoContext*>(Context);
  if (BuiltIn == nullptr || BuiltIn->ContextType() != Type) throw EBuiltInCryptoProviderError("Invalid context");
  return *BuiltIn;
}

// --- registries ---

template <class T>
void TBuiltInCryptoProvider::TRegistry<T>::Add(std::unique_ptr<T> Object) {
  // The address is read before the move, because Object is null afterwards. It becomes the index
  // key, so lookups by raw pointer need no walk through the list.
  T* Key = Object.get();
  FObjects.push_back(std::move(Object));
  try {
    FIndex.emplace(Key, std::prev(FObjects.end()));
  } catch (...) {
    FObjects.back().release();  // the caller still owns it
    FObjects.pop_back();
    throw;
  }
}

// Gives ownership back to the caller, or null for an object that is not registered. The index
// holds list iterators, which stay valid while other elements come and go; that is what allows an
// erase from the middle.
template <class T>
std::unique_ptr<T> TBuiltInCryptoProvider::TRegistry<T>::Remove(T* Object) {
  const auto Found = FIndex.find(Object);
  if (Found == FIndex.end()) return nullptr;
  std::unique_ptr<T> Result = std::move(*Found->second);
  // The list node goes first, since its iterator is stored in the index entry that the next line
  // erases.
  FObjects.erase(Found->second);
  FIndex.erase(Found);
  return Result;
}

// Empties the registry in one step and hands all its objects to the caller. The index is cleared
// as well, so no entry is left pointing at an object about to be freed.
template <class T>
std::list<std::unique_ptr<T>> TBuiltInCryptoProvider::TRegistry<T>::TakeAll() {
  FIndex.clear();
  return std::move(FObjects);
}

// The way in for new keys and contexts: the registry becomes the owner and the caller gets a plain
// pointer, valid until the object is released or the provider is shut down. DoCreateObject runs
// under the write lock, when the object is already registered.
template <class T>
T* TBuiltInCryptoProvider::Register(TRegistry<T>& Registry, std::unique_ptr<T> Object) {
  T* Result = Object.get();
  platform::TWriteLock Guard(FLock);
  Registry.Add(std::move(Object));
  DoCreateObject(*Result);
  return Result;
}

// Frees what users never released. Each object is announced to DoDestroyObject while it is still
// alive, and pop_front then deletes it. Since pop_front also follows a caught exception, the loop
// always moves on and ends.
template <class T>
void TBuiltInCryptoProvider::Sweep(TRegistry<T>& Registry) {
  platform::TWriteLock Guard(FLock);
  auto Objects = Registry.TakeAll();
  while (!Objects.empty()) {
    try {
      DoDestroyObject(*Objects.front());
    } catch (...) {
      // A failing handler must not keep the rest from being freed.
    }
    Objects.pop_front();
  }
}

// --- lifetime ---

void TBuiltInCryptoProvider::Init() {
  // The base is set up first. The fork generation is stored next to the fresh seed so that
  // RandomGenerate can later tell whether it is running in a process forked since then.
  TSoftwareCryptoProvider::Init();
  FRandom = std::make_unique<TRandom>();
  RandomSeedFromOS(*FRandom);
  FRandomForkGeneration = RandomForkGeneration();
}

// Undoes Init in reverse, after freeing the keys and contexts that are still registered. Pointers
// to them that callers kept are dangling from here on, and the random methods have no generator
// until Init or RandomInit makes one.
void TBuiltInCryptoProvider::Deinit() {
  Sweep(FKeys);
  Sweep(FContexts);
  FRandom.reset();
  TSoftwareCryptoProvider::Deinit();
}

void TBuiltInCryptoProvider::SetAsDefault() {
  SetDefaultProviderClass(CryptoProviderClassOf<TBuiltInCryptoProvider>());
}

// Immortal on purpose: facades in other static objects may still release into it at exit.
TCustomCryptoProvider* TBuiltInCryptoProvider::GetDefaultInstance() {
  // Built by the first call; the language makes concurrent first calls wait for it. release()
  // drops the smart pointer, so no destructor runs at exit.
  static TBuiltInCryptoProvider* const Instance = CreateCryptoProvider<TBuiltInCryptoProvider>().release();
  return Instance;
}

// The support and property queries both get their cipher knowledge through this factory, so its
// registered classes decide which ciphers the provider reports.
std::unique_ptr<TBuiltInSymmetricCryptoFactory> TBuiltInCryptoProvider::CreateSymmetricCryptoFactory() {
  return std::make_unique<TBuiltInSymmetricCryptoFactory>();
}

// --- support and properties ---

bool TBuiltInCryptoProvider::IsAlgorithmSupported(int32_t Algorithm, int32_t) {
  // Ids are sorted by family and each family is asked in its own place: ciphers in the factory,
  // hashes and MACs in the hash function class. The two generic ids are accepted without asking
  // either. The mode parameter is unnamed and has no influence on the answer.
  if (IsSymmetricAlgorithmId(Algorithm))
    return Algorithm == ALG_CIPHER_GENERIC || CreateSymmetricCryptoFactory()->IsAlgorithmSupported(Algorithm);
  if (IsHashAlgorithmId(Algorithm) || IsMACAlgorithmId(Algorithm))
    return Algorithm == ALG_MAC_GENERIC || TBuiltInHashFunction::IsAlgorithmSupported(Algorithm);
  // Of the public-key families, this system builds RSA and DSA.
  return Algorithm == ALG_PK_RSA || Algorithm == ALG_PK_DSA;
}

// Maps the OID to an id and asks the overload above. An OID that maps to ALG_UNKNOWN is
// unsupported, and the algorithm parameters are not looked at.
bool TBuiltInCryptoProvider::IsAlgorithmSupported(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode) {
  const int32_t Algorithm = OIDToAlgorithmId(AlgOID, true);
  return Algorithm != ALG_UNKNOWN && IsAlgorithmSupported(Algorithm, Mode);
}

bool TBuiltInCryptoProvider::IsOperationSupported(int32_t Operation, int32_t Algorithm, int32_t Mode,
                                                  TCustomCryptoKey* Key, const TRDN*) {
  // These three are answered before the algorithm is examined, so its value does not matter for
  // them: OP_NONE and OP_RANDOM give true, OP_KEYSTORAGE_CREATE gives false.
  if (Operation == OP_NONE || Operation == OP_RANDOM || Operation == OP_KEYSTORAGE_CREATE)
    return Operation != OP_KEYSTORAGE_CREATE;
  // Only detached signatures are offered.
  if (Operation == OP_SIGN || Operation == OP_VERIFY) return false;
  // From here the tests narrow step by step: a known algorithm, then a key if the operation needs
  // one, then the secret part of that key. An operation that needs no key is settled without
  // looking at Key, which may then be null.
  if (!IsAlgorithmSupported(Algorithm, Mode)) return false;
  const auto Code = static_cast<uint32_t>(Operation);
  if (!OperationNeedsKey(Code)) return true;
  if (Key == nullptr) return false;
  // A key that is secret but not exportable is refused too: both answers must be true for an
  // operation on the secret key.
  if (OperationNeedsSecretKey(Code) && !(Key->IsSecret() && Key->IsExportable())) return false;
  if ((Operation == OP_ENCRYPT || Operation == OP_DECRYPT) && (Algorithm == ALG_PK_DSA || Algorithm == 0x7406))
    return false;
  return true;
}

// The OID is resolved without a check of its own. An unknown one reaches the overload above as
// ALG_UNKNOWN, so OP_RANDOM, for example, is still answered true.
bool TBuiltInCryptoProvider::IsOperationSupported(int32_t Operation, TAlgorithmBytes AlgOID, TAlgorithmBytes,
                                                  int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params) {
  return IsOperationSupported(Operation, OIDToAlgorithmId(AlgOID, true), Mode, Key, Params);
}

ByteArray TBuiltInCryptoProvider::GetAlgorithmProperty(int32_t Algorithm, int32_t, std::string_view PropID) {
  // Hashes and MACs have a single property, the digest size, and throw for any other name.
  if (IsHashAlgorithmId(Algorithm) || IsMACAlgorithmId(Algorithm)) {
    if (PropID != ALGPROP_DIGEST_SIZE)
      throw ECryptoProviderError(FormatText("Unknown algorithm property (%s)", std::string(PropID).c_str()));
    return IntegerToPropertyBuffer(GetDigestSizeBits(Algorithm));
  }
  // Public-key ids end here with an exception, since only ciphers have the lengths read below.
  if (!IsSymmetricAlgorithmId(Algorithm)) RaiseUnsupported(Algorithm);
  int32_t KeyLen = 0;
  int32_t BlockLen = 0;
  CreateSymmetricCryptoFactory()->GetDefaultKeyAndBlockLengths(Algorithm, KeyLen, BlockLen);
  if (PropID == ALGPROP_DEFAULT_KEY_SIZE) return IntegerToPropertyBuffer(KeyLen);
  if (PropID == ALGPROP_BLOCK_SIZE) return IntegerToPropertyBuffer(BlockLen);
  // An unknown property of a cipher gives an empty buffer, whereas the hash branch throws. Callers
  // have to handle both.
  return {};
}

ByteArray TBuiltInCryptoProvider::GetAlgorithmProperty(TAlgorithmBytes AlgOID, TAlgorithmBytes, int32_t Mode,
                                                       std::string_view PropID) {
  const int32_t Algorithm = OIDToAlgorithmId(AlgOID, true);
  if (Algorithm == ALG_UNKNOWN) RaiseUnsupported(AlgOID);
  return GetAlgorithmProperty(Algorithm, Mode, PropID);
}

// Sorts by id range only and does not ask IsAlgorithmSupported, so a class other than
// ALG_CLASS_NONE does not mean that the provider can run the algorithm. Every cipher except RC4
// and identity counts as a block cipher.
int32_t TBuiltInCryptoProvider::GetAlgorithmClass(int32_t Algorithm) {
  if (IsSymmetricAlgorithmId(Algorithm))
    return Algorithm == ALG_CIPHER_RC4 || Algorithm == ALG_CIPHER_IDENTITY ? ALG_CLASS_STREAM : ALG_CLASS_BLOCK;
  if (IsPublicKeyAlgorithmId(Algorithm)) return ALG_CLASS_PUBLICKEY;
  if (IsHashAlgorithmId(Algorithm) || IsMACAlgorithmId(Algorithm)) return ALG_CLASS_HASH;
  return ALG_CLASS_NONE;
}

int32_t TBuiltInCryptoProvider::GetAlgorithmClass(TAlgorithmBytes AlgOID, TAlgorithmBytes) {
  const int32_t Algorithm = OIDToAlgorithmId(AlgOID, true);
  return Algorithm == ALG_UNKNOWN ? ALG_CLASS_NONE : GetAlgorithmClass(Algorithm);
}

// --- keys ---

TCustomCryptoKey* TBuiltInCryptoProvider::CreateKeyFor(int32_t Algorithm, TAlgorithmBytes AlgOID,
                                                       TAlgorithmBytes AlgParams, int32_t Mode, const TRDN* Params) {
  // ALG_UNKNOWN is how the OID form of CreateKey says that the algorithm has still to be found
  // from AlgOID.
  if (Algorithm == ALG_UNKNOWN) Algorithm = OIDToAlgorithmId(AlgOID, false);
  std::unique_ptr<TBuiltInCryptoKey> Key;
  if (Algorithm == ALG_PK_RSA) {
    Key = std::make_unique<TBuiltInRSACryptoKey>(this);
  } else if (Algorithm == ALG_PK_DSA) {
    Key = std::make_unique<TBuiltInDSACryptoKey>(this);
  } else if (IsSymmetricAlgorithmId(Algorithm)) {
    // A key requested by id gets the OID that belongs to the id. The bytes sit in a local so that
    // they last through the constructor call below.
    const ByteArray OwnOID = AlgOID.empty() ? AlgorithmIdToOID(Algorithm) : ByteArray{};
    Key = std::make_unique<TBuiltInSymmetricCryptoKey>(this, AlgOID.empty() ? TAlgorithmBytes(OwnOID) : AlgOID,
                                                       AlgParams);
  } else if (IsMACAlgorithmId(Algorithm)) {
    Key = std::make_unique<TBuiltInMACKey>(this);
  } else {
    throw EBuiltInCryptoProviderError(FormatText("Unsupported algorithm (%d)", Algorithm));
  }
  // Mode and parameters are set while the unique_ptr still owns the key. If a parameter is
  // rejected with an exception, the key is freed and the registry never sees it.
  Key->SetMode(Mode);
  ForEachParam(Params, [&](std::string_view PropID, const ByteArray& Value) { Key->SetKeyProp(PropID, Value); });
  return Register<TCustomCryptoKey>(FKeys, std::move(Key));
}

TCustomCryptoKey* TBuiltInCryptoProvider::CreateKey(int32_t Algorithm, int32_t Mode, const TRDN* Params) {
  return CreateKeyFor(Algorithm, {}, {}, Mode, Params);
}

TCustomCryptoKey* TBuiltInCryptoProvider::CreateKey(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                    const TRDN* Params) {
  // This form has no mode argument, so the key starts with SYM_MODE_DEFAULT.
  return CreateKeyFor(ALG_UNKNOWN, AlgOID, AlgParams, SYM_MODE_DEFAULT, Params);
}

TCustomCryptoKey* TBuiltInCryptoProvider::CloneKey(TCustomCryptoKey* Key) {
  {
    // A key that this provider does not hold is refused before it is used. The read lock ends with
    // this block because Clone below may register the copy itself, and registering takes the write
    // lock.
    platform::TReadLock Guard(FLock);
    if (!FKeys.Contains(Key)) throw EBuiltInCryptoProviderError("Invalid key material");
  }
  // The copy stays in a unique_ptr until it is known who owns it, so an exception in between does
  // not leak it.
  std::unique_ptr<TCustomCryptoKey> Copy(Key->Clone(nullptr));
  TCustomCryptoKey* Result = Copy.get();
  platform::TWriteLock Guard(FLock);
  // Exactly one owner may remain. If the registry already has the copy, the local pointer lets go
  // of it; otherwise it is added now.
  if (FKeys.Contains(Result))
    Copy.release();  // the key's Clone registered it already
  else
    FKeys.Add(std::move(Copy));
  DoCreateObject(*Result);
  return Result;
}

void TBuiltInCryptoProvider::ReleaseKey(TCustomCryptoKey*& Key) {
  platform::TWriteLock Guard(FLock);
  // A null or foreign key is ignored without an error and the caller's pointer keeps its value. A
  // key of this provider is announced, removed and freed, all under the lock, and the caller's
  // pointer becomes null.
  if (!FKeys.Contains(Key)) return;
  DoDestroyObject(*Key);
  FKeys.Remove(Key);
  Key = nullptr;
}

TCustomCryptoKey* TBuiltInCryptoProvider::DecryptKey(const void* EncKey, int32_t EncKeySize,
                                                     TAlgorithmBytes EncKeyAlgOID, TAlgorithmBytes EncKeyAlgParams,
                                                     TCustomCryptoKey* Key, TAlgorithmBytes KeyAlgOID,
                                                     TAlgorithmBytes KeyAlgParams, const TRDN* Params,
                                                     const TProgressFunc& ProgressFunc, void* ProgressData) {
  // Two algorithms are in play: KeyAlgOID with Key does the decrypting, while EncKeyAlgOID
  // describes the key that comes out. The support check concerns the first.
  if (!IsOperationSupported(OP_DECRYPT_KEY, KeyAlgOID, KeyAlgParams, SYM_MODE_DEFAULT, Key, Params))
    throw EBuiltInCryptoProviderError("Decryption failed");
  int32_t Size = 0;
  // The null buffer makes this a size question. The progress callback is left out, so it is
  // attached only to the real decryption below.
  Decrypt(KeyAlgOID, KeyAlgParams, SYM_MODE_DEFAULT, Key, EncKey, EncKeySize, nullptr, Size, Params, {}, nullptr);
  // At least one byte is allocated even for a size of 0, because a null buffer would turn the
  // second call into another size question.
  platform::TSecretBytes Buffer(static_cast<size_t>(std::max(Size, 1)));
  // Size now goes in as the room available and comes back as the number of bytes written.
  Size = static_cast<int32_t>(Buffer.size());
  Decrypt(KeyAlgOID, KeyAlgParams, SYM_MODE_DEFAULT, Key, EncKey, EncKeySize, Buffer.data(), Size, Params,
          ProgressFunc, ProgressData);
  // A failed authentication tag reports -1: no key comes out of it.
  if (Size < 0) throw EBuiltInCryptoProviderError("Decryption failed");
  TCustomCryptoKey* Result = CreateKey(EncKeyAlgOID, EncKeyAlgParams, Params);
  try {
    // The first call gives only an estimate, so just the written part is used: with a buffer of 32
    // bytes and Size back at 24, the key value is the first 24.
    Result->SetValue(std::span<const uint8_t>(Buffer).first(static_cast<size_t>(Size)));
  } catch (...) {
    // CreateKey has already registered the new key, so it must be released through the provider;
    // otherwise it would stay in the registry until Deinit.
    ReleaseKey(Result);
    throw;
  }
  return Result;
}

// --- contexts ---

template <class TAlgorithm>
std::unique_ptr<TBuiltInCryptoContext> TBuiltInCryptoProvider::MakeContext(const TAlgorithm& Algorithm,
                                                                         TAlgorithmBytes AlgParams, int32_t Mode,
                                                                         TCustomCryptoKey* Key, const TRDN* Params) {
  // One body serves both ways of naming an algorithm, chosen at compile time. The numeric form
  // ignores AlgParams, which its callers pass empty. Support is checked first, so an unsupported
  // algorithm throws before a context is built.
  if constexpr (std::is_same_v<TAlgorithm, int32_t>) {
    if (!IsAlgorithmSupported(Algorithm, Mode)) RaiseUnsupported(Algorithm);
    return std::make_unique<TBuiltInCryptoContext>(Algorithm, Mode, Key, *this, Params);
  } else {
    if (!IsAlgorithmSupported(Algorithm, AlgParams, Mode)) RaiseUnsupported(Algorithm);
    return std::make_unique<TBuiltInCryptoContext>(Algorithm, AlgParams, Mode, Key, *this, Params);
  }
}

// Common start of the four EncryptInit and DecryptInit forms. A cipher engine is initialized for
// its direction at once, whereas a public-key context only gets an empty spool, as its work waits
// for Final. Registration comes last, so a failure before it frees the context and leaves no trace
// in the registry.
template <class TAlgorithm>
TCustomCryptoContext* TBuiltInCryptoProvider::CipherInit(const TAlgorithm& Algorithm, TAlgorithmBytes AlgParams,
                                                         int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                                                         bool Encrypting) {
  std::unique_ptr<TBuiltInCryptoContext> Context = MakeContext(Algorithm, AlgParams, Mode, Key, Params);
  if (Context->ContextType() == Type::cctSymCrypto)
    Encrypting ? Context->SymCrypto()->InitializeEncryption() : Context->SymCrypto()->InitializeDecryption();
  else if (Context->ContextType() == Type::cctPKICrypto)
    Context->Spool().clear();
  else
    throw EBuiltInCryptoProviderError("Invalid algorithm");
  // Recorded only after the engine has started successfully.
  Context->SetOperation(Encrypting ? Operation::ccoEncrypt : Operation::ccoDecrypt);
  return Register<TCustomCryptoContext>(FContexts, std::move(Context));
}

// Common start of signing and verifying. Only public-key contexts pass; a cipher or hash algorithm
// throws even though the provider supports it. Start initializes the engine and returns the
// operation to record, which keeps this function independent of the direction.
template <class TAlgorithm>
TCustomCryptoContext* TBuiltInCryptoProvider::SignatureInit(const TAlgorithm& Algorithm, TAlgorithmBytes AlgParams,
                                                            TCustomCryptoKey* Key, const TRDN* Params,
                                                            const TSignatureStart& Start) {
  std::unique_ptr<TBuiltInCryptoContext> Context = MakeContext(Algorithm, AlgParams, SYM_MODE_DEFAULT, Key, Params);
  if (Context->ContextType() != Type::cctPKICrypto) throw EBuiltInCryptoProviderError("Invalid algorithm");
  Context->SetOperation(Start(*Context->PKICrypto()));
  return Register<TCustomCryptoContext>(FContexts, std::move(Context));
}

// The Init calls take progress arguments for the interface but do not use them.
TCustomCryptoContext* TBuiltInCryptoProvider::EncryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                                          const TRDN* Params, const TProgressFunc&, void*) {
  return CipherInit(Algorithm, {}, Mode, Key, Params, true);
}

TCustomCryptoContext* TBuiltInCryptoProvider::EncryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                          int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                                                          const TProgressFunc&, void*) {
  return CipherInit(AlgOID, AlgParams, Mode, Key, Params, true);
}

// Decryption follows the same path as encryption; the final false selects InitializeDecryption and
// ccoDecrypt.
TCustomCryptoContext* TBuiltInCryptoProvider::DecryptInit(int32_t Algorithm, int32_t Mode, TCustomCryptoKey* Key,
                                                          const TRDN* Params, const TProgressFunc&, void*) {
  return CipherInit(Algorithm, {}, Mode, Key, Params, false);
}

TCustomCryptoContext* TBuiltInCryptoProvider::DecryptInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                          int32_t Mode, TCustomCryptoKey* Key, const TRDN* Params,
                                                          const TProgressFunc&, void*) {
  return CipherInit(AlgOID, AlgParams, Mode, Key, Params, false);
}

namespace {

// Shared by the id and OID forms of SignInit, so that the engine's detached flag and the recorded
// operation cannot disagree.
TBuiltInCryptoContextOperation StartSigning(TBuiltInPublicKeyCrypto& Engine, bool Detached) {
  Engine.SignInit(Detached);
  return Detached ? Operation::ccoSignDetached : Operation::ccoSign;
}

// A verification with a signature is the detached form.
TBuiltInCryptoContextOperation StartVerifying(TBuiltInPublicKeyCrypto& Engine, const void* SigBuffer,
                                              int32_t SigSize) {
  // SigSize alone decides, not SigBuffer: with 256 the engine gets true and ccoVerifyDetached is
  // recorded, with 0 it gets false and ccoVerify.
  Engine.VerifyInit(SigSize != 0, SigBuffer, SigSize);
  return SigSize == 0 ? Operation::ccoVerify : Operation::ccoVerifyDetached;
}

}  // namespace

TCustomCryptoContext* TBuiltInCryptoProvider::SignInit(int32_t Algorithm, TCustomCryptoKey* Key, bool Detached,
                                                       const TRDN* Params, const TProgressFunc&, void*) {
  return SignatureInit(Algorithm, {}, Key, Params,
                       [&](TBuiltInPublicKeyCrypto& Engine) { return StartSigning(Engine, Detached); });
}

TCustomCryptoContext* TBuiltInCryptoProvider::SignInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                       TCustomCryptoKey* Key, bool Detached, const TRDN* Params,
                                                       const TProgressFunc&, void*) {
  return SignatureInit(AlgOID, AlgParams, Key, Params,
                       [&](TBuiltInPublicKeyCrypto& Engine) { return StartSigning(Engine, Detached); });
}

// The signature is handed over here, at the start; VerifyUpdate then brings only the data.
TCustomCryptoContext* TBuiltInCryptoProvider::VerifyInit(int32_t Algorithm, TCustomCryptoKey* Key,
                                                         const void* SigBuffer, int32_t SigSize, const TRDN* Params,
                                                         const TProgressFunc&, void*) {
  return SignatureInit(Algorithm, {}, Key, Params, [&](TBuiltInPublicKeyCrypto& Engine) {
    return StartVerifying(Engine, SigBuffer, SigSize);
  });
}

TCustomCryptoContext* TBuiltInCryptoProvider::VerifyInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                         TCustomCryptoKey* Key, const void* SigBuffer, int32_t SigSize,
                                                         const TRDN* Params, const TProgressFunc&, void*) {
  return SignatureInit(AlgOID, AlgParams, Key, Params, [&](TBuiltInPublicKeyCrypto& Engine) {
    return StartVerifying(Engine, SigBuffer, SigSize);
  });
}

namespace {

// Encryption and decryption accept two context types, so BuiltInContext with its single type does
// not fit. Null, foreign and hash contexts are refused alike.
TBuiltInCryptoContext& CipherOrPublicKeyContext(TCustomCryptoContext* Context) {
  auto* BuiltIn = dynamic_cast<TBuiltInCryptoContext*>(Context);
  if (BuiltIn == nullptr || (BuiltIn->ContextType() != Type::cctSymCrypto &&
                             BuiltIn->ContextType() != Type::cctPKICrypto))
    throw EBuiltInCryptoProviderError("Invalid context");
  return *BuiltIn;
}

// Public-key work happens at Final, over the whole input: Update only collects it. Without
// an output buffer the call takes nothing and asks for one (size 1).
void Spool(TBuiltInCryptoContext& Context, const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  if (OutBuffer == nullptr) {
    OutSize = 1;
    return;
  }
  // Null or empty input is accepted and adds nothing.
  if (InBuffer != nullptr && InSize > 0) {
    const auto* Bytes = static_cast<const uint8_t*>(InBuffer);
    Context.Spool().insert(Context.Spool().end(), Bytes, Bytes + InSize);
  }
  OutSize = 0;
}

// The output rule of the public-key Finals: the size needed (1 for none) without a buffer,
// "Buffer too small" before any work for a smaller one, else Produce writes it.
template <class TProduce>
void HandOut(int32_t Needed, void* Buffer, int32_t& Size, TProduce&& Produce) {
  // With Needed = 256, a null buffer returns Size = 256, a buffer of 128 throws, and one of 256 or
  // more runs Produce. A need of 0 is reported as 1 so that the caller allocates something and
  // comes back with a non-null buffer.
  if (Buffer == nullptr) {
    Size = Needed == 0 ? 1 : Needed;
    return;
  }
  if (Size < Needed) throw EBuiltInCryptoProviderError("Buffer too small");
  Produce();
}

using TOneShot = void (TBuiltInPublicKeyCrypto::*)(const void*, int32_t, void*, int32_t&);

// Run is the engine's Encrypt or Decrypt, called first without a buffer for the size and then, if
// HandOut agrees, for the output. The spool is not cleared, so a caller can ask for the size and
// then call Final again on the same input.
void PublicKeyFinal(TBuiltInCryptoContext& Context, TOneShot Run, void* Buffer, int32_t& Size) {
  TBuiltInPublicKeyCrypto& Engine = *Context.PKICrypto();
  const ByteArray& Input = Context.Spool();
  const auto InSize = static_cast<int32_t>(Input.size());
  int32_t Needed = 0;
  (Engine.*Run)(Input.data(), InSize, nullptr, Needed);
  HandOut(Needed, Buffer, Size, [&] { (Engine.*Run)(Input.data(), InSize, Buffer, Size); });
}

}  // namespace

void TBuiltInCryptoProvider::EncryptUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize,
                                           void* OutBuffer, int32_t& OutSize, const TRDN*, const TProgressFunc&,
                                           void*) {
  TBuiltInCryptoContext& BuiltIn = CipherOrPublicKeyContext(Context);
  // Public-key input is only collected, so the cipher code below sees nothing but cctSymCrypto
  // contexts.
  if (BuiltIn.ContextType() == Type::cctPKICrypto) return Spool(BuiltIn, InBuffer, InSize, OutBuffer, OutSize);
  TBuiltInSymmetricCrypto& Cipher = *BuiltIn.SymCrypto();
  // The lambda has a size parameter of its own because RunCipherStep may call it twice; the
  // question in the first call must not overwrite OutSize.
  RunCipherStep([&](void* Out, int32_t& Size) { Cipher.EncryptUpdate(InBuffer, InSize, Out, Size); }, OutBuffer,
                OutSize);
}

void TBuiltInCryptoProvider::DecryptUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize,
                                           void* OutBuffer, int32_t& OutSize, const TRDN*, const TProgressFunc&,
                                           void*) {
  TBuiltInCryptoContext& BuiltIn = CipherOrPublicKeyContext(Context);
  if (BuiltIn.ContextType() == Type::cctPKICrypto) return Spool(BuiltIn, InBuffer, InSize, OutBuffer, OutSize);
  // Mirrors EncryptUpdate with the decrypting call, including the treatment of a buffer without
  // room.
  TBuiltInSymmetricCrypto& Cipher = *BuiltIn.SymCrypto();
  RunCipherStep([&](void* Out, int32_t& Size) { Cipher.DecryptUpdate(InBuffer, InSize, Out, Size); }, OutBuffer,
                OutSize);
}

void TBuiltInCryptoProvider::SignUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize,
                                        void* OutBuffer, int32_t& OutSize, const TRDN*, const TProgressFunc&, void*) {
  TBuiltInPublicKeyCrypto& Engine = *BuiltInContext(Context, Type::cctPKICrypto).PKICrypto();
  // Signing writes no output here, yet the buffer pointer matters: without one the call is a size
  // question, answers 1 and does not take the input. Data counts only when OutBuffer is non-null.
  OutSize = OutBuffer == nullptr ? 1 : 0;
  if (OutBuffer != nullptr) Engine.SignUpdate(InBuffer, InSize);
}

void TBuiltInCryptoProvider::VerifyUpdate(TCustomCryptoContext* Context, const void* InBuffer, int32_t InSize,
                                          void* OutBuffer, int32_t& OutSize, const TRDN*, const TProgressFunc&,
                                          void*) {
  TBuiltInPublicKeyCrypto& Engine = *BuiltInContext(Context, Type::cctPKICrypto).PKICrypto();
  // The same convention as in SignUpdate: a null OutBuffer leaves the data unread, so the caller
  // must repeat the call with a buffer.
  OutSize = OutBuffer == nullptr ? 1 : 0;
  if (OutBuffer != nullptr) Engine.VerifyUpdate(InBuffer, InSize);
}

void TBuiltInCryptoProvider::EncryptFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN*,
                                          const TProgressFunc&, void*) {
  TBuiltInCryptoContext& BuiltIn = CipherOrPublicKeyContext(Context);
  // The member pointer selects the engine method; size question and output rule are the same for
  // both directions.
  if (BuiltIn.ContextType() == Type::cctPKICrypto)
    return PublicKeyFinal(BuiltIn, &TBuiltInPublicKeyCrypto::Encrypt, Buffer, Size);
  TBuiltInSymmetricCrypto& Cipher = *BuiltIn.SymCrypto();
  RunCipherStep([&](void* Out, int32_t& Room) { Cipher.FinalizeEncryption(Out, Room); }, Buffer, Size);
}

void TBuiltInCryptoProvider::DecryptFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN*,
                                          const TProgressFunc&, void*) {
  TBuiltInCryptoContext& BuiltIn = CipherOrPublicKeyContext(Context);
  if (BuiltIn.ContextType() == Type::cctPKICrypto)
    return PublicKeyFinal(BuiltIn, &TBuiltInPublicKeyCrypto::Decrypt, Buffer, Size);
  TBuiltInSymmetricCrypto& Cipher = *BuiltIn.SymCrypto();
  // For a failed authentication Size comes back as -1 instead of an exception, so callers must
  // check its sign before using the output, as DecryptKey does.
  RunCipherStep([&](void* Out, int32_t& Room) { Cipher.FinalizeDecryption(Out, Room); }, Buffer, Size);
}

void TBuiltInCryptoProvider::SignFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN*,
                                       const TProgressFunc&, void*) {
  TBuiltInPublicKeyCrypto& Engine = *BuiltInContext(Context, Type::cctPKICrypto).PKICrypto();
  int32_t Needed = 0;
  // The size is asked first so that a buffer that is too small is refused before the engine
  // produces a signature.
  Engine.SignFinal(nullptr, Needed);
  HandOut(Needed, Buffer, Size, [&] { Engine.SignFinal(Buffer, Size); });
}

int32_t TBuiltInCryptoProvider::VerifyFinal(TCustomCryptoContext* Context, void* Buffer, int32_t& Size, const TRDN*,
                                            const TProgressFunc&, void*) {
  TBuiltInPublicKeyCrypto& Engine = *BuiltInContext(Context, Type::cctPKICrypto).PKICrypto();
  // With a null buffer nothing is verified. The pkvrFailure returned here accompanies the size
  // answer and is no verdict on the signature; the verdict needs a second call with a non-null
  // buffer.
  if (Buffer == nullptr) {
    Size = 1;
    return pkvrFailure;
  }
  // The result travels in the return value alone, and nothing is written to Buffer.
  Size = 0;
  return Engine.VerifyFinal();
}

TCustomCryptoContext* TBuiltInCryptoProvider::HashInit(int32_t Algorithm, TCustomCryptoKey* Key, const TRDN* Params,
                                                       const TProgressFunc&, void*) {
  // Two checks, because the first one also accepts ciphers, RSA and DSA. Those are supported by
  // the provider but cannot hash, and the second check stops them.
  if (!IsAlgorithmSupported(Algorithm, SYM_MODE_DEFAULT)) RaiseUnsupported(Algorithm);
  if (!IsHashAlgorithmId(Algorithm) && !IsMACAlgorithmId(Algorithm))
    throw EBuiltInCryptoProviderError(FormatText("Unsupported hash algorithm (%d)", Algorithm));
  return Register<TCustomCryptoContext>(
      FContexts, std::make_unique<TBuiltInCryptoContext>(Algorithm, SYM_MODE_DEFAULT, Key, *this, Params));
}

TCustomCryptoContext* TBuiltInCryptoProvider::HashInit(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                       TCustomCryptoKey* Key, const TRDN* Params,
                                                       const TProgressFunc&, void*) {
  if (!IsAlgorithmSupported(AlgOID, AlgParams, SYM_MODE_DEFAULT)) RaiseUnsupported(AlgOID);
  const int32_t Algorithm = OIDToAlgorithmId(AlgOID, true);
  if (!IsHashAlgorithmId(Algorithm) && !IsMACAlgorithmId(Algorithm) && Algorithm != ALG_UNKNOWN)
    throw EBuiltInCryptoProviderError(FormatText("Unsupported hash algorithm (%d)", Algorithm));
  return Register<TCustomCryptoContext>(
      FContexts, std::make_unique<TBuiltInCryptoContext>(AlgOID, AlgParams, SYM_MODE_DEFAULT, Key, *this, Params));
}

void TBuiltInCryptoProvider::HashUpdate(TCustomCryptoContext* Context, const void* Buffer, int32_t Size, const TRDN*,
                                        const TProgressFunc&, void*) {
  // Cipher and public-key contexts are refused here, as in the other hash steps, so HashFunction()
  // is used only on a context of type cctHash.
  BuiltInContext(Context, Type::cctHash).HashFunction()->Update(Buffer, Size);
}

bool TBuiltInCryptoProvider::HashReset(TCustomCryptoContext* Context) {
  BuiltInContext(Context, Type::cctHash).HashFunction()->Reset();
  return true;
}

ByteArray TBuiltInCryptoProvider::HashFinal(TCustomCryptoContext* Context, const TRDN*, const TProgressFunc&, void*) {
  return BuiltInContext(Context, Type::cctHash).HashFunction()->Finish();
}

size_t TBuiltInCryptoProvider::HashFinalInto(TCustomCryptoContext* Context, std::span<uint8_t> Out) {
  // Writes into the caller's span instead of returning an allocated array as HashFinal does.
  return BuiltInContext(Context, Type::cctHash).HashFunction()->FinishInto(Out);
}

void TBuiltInCryptoProvider::ReleaseCryptoContext(TCustomCryptoContext*& Context) {
  // Stricter than ReleaseKey: a null pointer or another provider's context throws.
  if (dynamic_cast<TBuiltInCryptoContext*>(Context) == nullptr) throw EBuiltInCryptoProviderError("Invalid context");
  // Declared outside the locked block so that it outlives the guard.
  std::unique_ptr<TCustomCryptoContext> Released;
  {
    platform::TWriteLock Guard(FLock);
    // A built-in context that is not in this provider's registry, such as one from another
    // instance, is left alone and the caller's pointer is kept.
    if (!FContexts.Contains(Context)) return;
    DoDestroyObject(*Context);
    Released = FContexts.Remove(Context);
  }
  // The engine is freed (and its key schedule wiped) outside the lock.
  Released.reset();
  Context = nullptr;
}

// --- random ---

void TBuiltInCryptoProvider::RandomInit(const void* BaseData, int32_t BaseDataSize, const TRDN*) {
  // Starts over with a new generator, so the state of the old one is gone. It is fed from three
  // sources in turn: the caller's data, the clock block and the operating system.
  platform::TWriteLock Guard(FRandomAccess);
  FRandom = std::make_unique<TRandom>();
  RandomSeed(BaseData, BaseDataSize);
  // Four copies of (tick count, local time), both read once.
  const uint32_t Ticks = HighResolutionTicks();
  const platform::TDateTime Time = platform::Now();
  uint8_t Block[4 * (sizeof(Ticks) + sizeof(Time))];
  for (size_t Offset = 0; Offset < sizeof(Block); Offset += sizeof(Ticks) + sizeof(Time)) {
    // Copying the two values one after the other leaves no padding, so every byte of Block is set
    // before it is used as seed.
    std::memcpy(Block + Offset, &Ticks, sizeof(Ticks));
    std::memcpy(Block + Offset + sizeof(Ticks), &Time, sizeof(Time));
  }
  RandomSeed(Block, sizeof(Block));
  // Done whatever the caller supplied, so weak or empty base data is never the only seed.
  RandomSeedFromOS(*FRandom);
  FRandomForkGeneration = RandomForkGeneration();
}

// Adds to the current generator without replacing it. There must be one already, from Init or
// RandomInit, as FRandom is not checked.
void TBuiltInCryptoProvider::RandomSeed(const void* Data, int32_t DataSize) {
  platform::TWriteLock Guard(FRandomAccess);
  FRandom->Seed(Data, DataSize);
}

void TBuiltInCryptoProvider::RandomGenerate(void* Buffer, int32_t Size) {
  // Exclusive even though callers only read random bytes: generating advances the generator's
  // state, and the fork check may reseed it.
  platform::TWriteLock Guard(FRandomAccess);
  // A forked child must not repeat the parent's stream.
  if (const uint32_t Now = RandomForkGeneration(); Now != FRandomForkGeneration) {
    // The new generation is stored after the reseed, so each fork costs one reseed and later calls
    // go straight to Generate.
    RandomSeedFromOS(*FRandom);
    FRandomForkGeneration = Now;
  }
  FRandom->Generate(Buffer, Size);
}

int32_t TBuiltInCryptoProvider::RandomGenerate(int32_t MaxValue) {
  int32_t Value = 0;
  // Going through the buffer overload gives this form the same lock and fork check.
  RandomGenerate(&Value, sizeof(Value));
  // 0 means no limit and returns the full 32-bit value; it also has to leave here because the
  // remainder below would divide by zero.
  if (MaxValue == 0) return Value;
  // INT_MIN % -1 overflows; its remainder is 0.
  if (MaxValue == -1) return 0;
  return Value % MaxValue;
}

}  // namespace corvane::crypto
