// Provider registration and the choice of a provider for an operation.
#include "crypto/framework/provider/CryptoProvManager.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "crypto/framework/provider/CryptoProvDefault.h"
#include "platform/OID.h"

namespace corvane::crypto {

using platform::ByteArray;
using platform::FormatText;
using platform::TReadLock;
using platform::TWriteLock;

namespace {

// Keeps the provider list with its default and finds which provider serves an operation or
// algorithm. Lookups wrap the question in a predicate: those that must name a provider go through
// ChooseProvider, which tries the default first, and throw when it finds none, while plain queries
// go through FirstEnabled and report failure in their result. The list and the default are shared
// state guarded by FLock. Several methods call others that take FLock again, a read or write lock
// inside a write lock or a read lock inside a read lock, so this code depends on the lock being
// re-entrant.
[[noreturn]] void RaiseUnsupported(int32_t Operation, int32_t Algorithm, int32_t Mode) {
  throw ECryptoProviderManagerError(FormatText(
      "Unsupported cryptographic operation. Operation: %d, Algorithm: %d, Mode: %d.", Operation, Algorithm, Mode));
}

[[noreturn]] void RaiseUnsupported(int32_t Operation, TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                   int32_t Mode) {
  std::string Params = platform::BytesToHex(AlgParams);
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char may hold.
  std::transform(Params.begin(), Params.end(), Params.begin(), [](unsigned char C) { return std::toupper(C); });
  throw ECryptoProviderManagerError(
      FormatText("Unsupported cryptographic operation. Operation: %d, Algorithm: %s, Params: %s, Mode: %d.",
                 Operation, platform::OIDToStr(AlgOID).c_str(), Params.c_str(), Mode));
}

}  // namespace

// Callers hold FLock from this check until they have used the index, so the list cannot shrink in
// between. An index equal to the size is refused, and so is every index into an empty list.
size_t TCustomCryptoProviderManager::CheckedIndex(int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FProviders.size())
    throw ECryptoProviderManagerError(FormatText("List index out of bounds (%d)", Index));
  return static_cast<size_t>(Index);
}

int32_t TCustomCryptoProviderManager::Count() {
  TReadLock Guard(FLock);
  return static_cast<int32_t>(FProviders.size());
}

TCustomCryptoProvider& TCustomCryptoProviderManager::GetCryptoProvider(int32_t Index) {
  TReadLock Guard(FLock);
  return *FProviders[CheckedIndex(Index)];
}

TCustomCryptoProvider* TCustomCryptoProviderManager::DefaultCryptoProvider() {
  TReadLock Guard(FLock);
  return FDefaultProvider;
}

// The returned index is a position, not a lasting handle: with three entries the last has index 2,
// and unregistering the first moves it to 1.
int32_t TCustomCryptoProviderManager::RegisterCryptoProvider(TCustomCryptoProvider& Prov) {
  TWriteLock Guard(FLock);
  Prov.SetCryptoProviderManager(this);
  FProviders.push_back(&Prov);
  // Only the first registration sets the default here; later ones leave it alone, so registration
  // order matters at startup.
  if (FDefaultProvider == nullptr) FDefaultProvider = &Prov;
  return static_cast<int32_t>(FProviders.size() - 1);
}

// The default is refused before anything changes, so the exception leaves the list and the
// provider's manager link as they were. This also keeps the default pointer on a listed provider;
// to remove the default, make another provider the default first.
void TCustomCryptoProviderManager::UnregisterCryptoProvider(TCustomCryptoProvider& Prov) {
  TWriteLock Guard(FLock);
  // DefaultCryptoProvider takes a read lock while this thread already holds the write lock.
  if (&Prov == DefaultCryptoProvider())
    throw ECryptoProviderManagerError("Cannot unregister the default cryptographic provider");
  const auto Entry = std::find(FProviders.begin(), FProviders.end(), &Prov);
  if (Entry == FProviders.end()) return;
  Prov.SetCryptoProviderManager(nullptr);
  FProviders.erase(Entry);
}

void TCustomCryptoProviderManager::UnregisterCryptoProvider(int32_t Index) {
  TWriteLock Guard(FLock);
  TCustomCryptoProvider* Prov = FProviders[CheckedIndex(Index)];
  // The comparison is by provider, not by position, so a second entry of the default provider is
  // refused as well.
  if (Prov == DefaultCryptoProvider())
    throw ECryptoProviderManagerError("Cannot unregister the default cryptographic provider");
  Prov->SetCryptoProviderManager(nullptr);
  FProviders.erase(FProviders.begin() + Index);
}

void TCustomCryptoProviderManager::SetDefaultCryptoProvider(TCustomCryptoProvider& Prov) {
  TWriteLock Guard(FLock);
  // RegisterCryptoProvider takes the write lock again inside this one. Holding it throughout keeps
  // the search, the registration and the change of default one step for other threads.
  if (std::find(FProviders.begin(), FProviders.end(), &Prov) == FProviders.end()) RegisterCryptoProvider(Prov);
  FDefaultProvider = &Prov;
}

void TCustomCryptoProviderManager::SetDefaultCryptoProvider(int32_t Index) {
  TWriteLock Guard(FLock);
  // CheckedIndex throws before the assignment, so a bad index leaves the old default in place.
  FDefaultProvider = FProviders[CheckedIndex(Index)];
}

void TCustomCryptoProviderManager::SetDefaultCryptoProviderType(const TCryptoProviderClass& Value) {
  // The current default is read under the lock too: a lock-free read would race with writers.
  TWriteLock Guard(FLock);
  if (FDefaultProvider != nullptr && Value.IsInstance(*FDefaultProvider)) return;
  // Enabled is not consulted here, so a disabled provider of the class can become the default, and
  // ChooseProvider will then still offer it operations.
  for (TCustomCryptoProvider* Prov : FProviders) {
    if (Value.IsInstance(*Prov)) {
      FDefaultProvider = Prov;
      return;
    }
  }
  // The object from Create is a temporary that is destroyed at the end of this statement. The
  // manager stores only a plain pointer, so the instance returned by GetDefaultInstance has to
  // outlive that temporary.
  TCustomCryptoProvider* Shared = Value.Create()->GetDefaultInstance();
  // Registration returns an index, so this picks the index overload of SetDefaultCryptoProvider.
  // The write lock is still held, so the index cannot go stale between the two calls.
  SetDefaultCryptoProvider(RegisterCryptoProvider(*Shared));
}

// The default is asked without looking at Enabled. When it declines, the search starts from the
// front of the list and may ask it a second time as an ordinary entry. Null means that nobody
// supports the request; the GetSuitableProvider overloads turn that into an exception.
TCustomCryptoProvider* TCustomCryptoProviderManager::ChooseProvider(const TSupports& Supports) {
  TReadLock Guard(FLock);
  if (FDefaultProvider != nullptr && Supports(*FDefaultProvider)) return FDefaultProvider;
  return FirstEnabled(Supports);
}

// Supports runs while the list is being walked, so a provider's answer must not register or
// unregister providers: that would change the vector under the loop. Disabled entries are skipped
// before Supports is called.
TCustomCryptoProvider* TCustomCryptoProviderManager::FirstEnabled(const TSupports& Supports) {
  TReadLock Guard(FLock);
  for (TCustomCryptoProvider* Prov : FProviders)
    if (Prov->Enabled() && Supports(*Prov)) return Prov;
  return nullptr;
}

TCustomCryptoProvider& TCustomCryptoProviderManager::GetSuitableProvider(int32_t Operation, int32_t Algorithm,
                                                                         int32_t Mode, TCustomCryptoKey* Key,
                                                                         const TRDN* Params) {
  // The lambda captures the arguments by reference, which is enough because ChooseProvider uses it
  // only during the call. The lock is released before the reference is returned, so the provider
  // must be kept alive by its owner while the caller uses it.
  TCustomCryptoProvider* Prov = ChooseProvider([&](TCustomCryptoProvider& Candidate) {
    return Candidate.IsOperationSupported(Operation, Algorithm, Mode, Key, Params);
  });
  if (Prov == nullptr) RaiseUnsupported(Operation, Algorithm, Mode);
  return *Prov;
}

TCustomCryptoProvider& TCustomCryptoProviderManager::GetSuitableProvider(int32_t Operation, TAlgorithmBytes AlgOID,
                                                                         TAlgorithmBytes AlgParams, int32_t Mode,
                                                                         TCustomCryptoKey* Key, const TRDN* Params) {
  TCustomCryptoProvider* Prov = ChooseProvider([&](TCustomCryptoProvider& Candidate) {
    return Candidate.IsOperationSupported(Operation, AlgOID, AlgParams, Mode, Key, Params);
  });
  if (Prov == nullptr) RaiseUnsupported(Operation, AlgOID, AlgParams, Mode);
  return *Prov;
}

TCustomCryptoProvider& TCustomCryptoProviderManager::GetSuitableProvider(int32_t Algorithm, int32_t Mode) {
  TCustomCryptoProvider* Prov = ChooseProvider(
      [&](TCustomCryptoProvider& Candidate) { return Candidate.IsAlgorithmSupported(Algorithm, Mode); });
  // No operation is involved in this overload, so OP_NONE fills that place in the message.
  if (Prov == nullptr) RaiseUnsupported(OP_NONE, Algorithm, Mode);
  return *Prov;
}

TCustomCryptoProvider& TCustomCryptoProviderManager::GetSuitableProvider(TAlgorithmBytes AlgOID,
                                                                         TAlgorithmBytes AlgParams, int32_t Mode) {
  TCustomCryptoProvider* Prov = ChooseProvider(
      [&](TCustomCryptoProvider& Candidate) { return Candidate.IsAlgorithmSupported(AlgOID, AlgParams, Mode); });
  if (Prov == nullptr) RaiseUnsupported(OP_NONE, AlgOID, AlgParams, Mode);
  return *Prov;
}

// This can disagree with GetSuitableProvider: if the only supporting provider is a disabled
// default, this returns false while GetSuitableProvider still returns that provider.
bool TCustomCryptoProviderManager::IsOperationSupported(int32_t Operation, int32_t Algorithm, int32_t Mode,
                                                        TCustomCryptoKey* Key, const TRDN* Params) {
  return FirstEnabled([&](TCustomCryptoProvider& Candidate) {
           return Candidate.IsOperationSupported(Operation, Algorithm, Mode, Key, Params);
         }) != nullptr;
}

bool TCustomCryptoProviderManager::IsOperationSupported(int32_t Operation, TAlgorithmBytes AlgOID,
                                                        TAlgorithmBytes AlgParams, int32_t Mode,
                                                        TCustomCryptoKey* Key, const TRDN* Params) {
  return FirstEnabled([&](TCustomCryptoProvider& Candidate) {
           return Candidate.IsOperationSupported(Operation, AlgOID, AlgParams, Mode, Key, Params);
         }) != nullptr;
}

bool TCustomCryptoProviderManager::IsAlgorithmSupported(int32_t Algorithm, int32_t Mode) {
  return FirstEnabled([&](TCustomCryptoProvider& Candidate) {
           return Candidate.IsAlgorithmSupported(Algorithm, Mode);
         }) != nullptr;
}

bool TCustomCryptoProviderManager::IsAlgorithmSupported(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                        int32_t Mode) {
  return FirstEnabled([&](TCustomCryptoProvider& Candidate) {
           return Candidate.IsAlgorithmSupported(AlgOID, AlgParams, Mode);
         }) != nullptr;
}

// The answering provider is asked while the read lock is still held, as for the choice.
ByteArray TCustomCryptoProviderManager::GetAlgorithmProperty(int32_t Algorithm, int32_t Mode,
                                                             std::string_view PropID) {
  TReadLock Guard(FLock);
  TCustomCryptoProvider* Prov = FirstEnabled(
      [&](TCustomCryptoProvider& Candidate) { return Candidate.IsAlgorithmSupported(Algorithm, Mode); });
  // An empty result does not say why it is empty: a missing provider and a provider that answers
  // with no bytes look the same to the caller.
  return Prov != nullptr ? Prov->GetAlgorithmProperty(Algorithm, Mode, PropID) : ByteArray{};
}

ByteArray TCustomCryptoProviderManager::GetAlgorithmProperty(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams,
                                                             int32_t Mode, std::string_view PropID) {
  TReadLock Guard(FLock);
  TCustomCryptoProvider* Prov = FirstEnabled([&](TCustomCryptoProvider& Candidate) {
    return Candidate.IsAlgorithmSupported(AlgOID, AlgParams, Mode);
  });
  return Prov != nullptr ? Prov->GetAlgorithmProperty(AlgOID, AlgParams, Mode, PropID) : ByteArray{};
}

int32_t TCustomCryptoProviderManager::GetAlgorithmClass(int32_t Algorithm) {
  TReadLock Guard(FLock);
  // Support is tested with SYM_MODE_DEFAULT, so a provider that supports the algorithm only in
  // some other mode is passed over.
  TCustomCryptoProvider* Prov = FirstEnabled(
      [&](TCustomCryptoProvider& Candidate) { return Candidate.IsAlgorithmSupported(Algorithm, SYM_MODE_DEFAULT); });
  return Prov != nullptr ? Prov->GetAlgorithmClass(Algorithm) : ALG_CLASS_NONE;
}

int32_t TCustomCryptoProviderManager::GetAlgorithmClass(TAlgorithmBytes AlgOID, TAlgorithmBytes AlgParams) {
  TReadLock Guard(FLock);
  TCustomCryptoProvider* Prov = FirstEnabled([&](TCustomCryptoProvider& Candidate) {
    return Candidate.IsAlgorithmSupported(AlgOID, AlgParams, SYM_MODE_DEFAULT);
  });
  return Prov != nullptr ? Prov->GetAlgorithmClass(AlgOID, AlgParams) : ALG_CLASS_NONE;
}

bool TCustomCryptoProviderManager::IsProviderAllowed(TCustomCryptoProvider&) { return true; }

// On first use the manager registers its built-in provider before this request runs, so a default
// already exists. If that default is of the requested class, nothing changes.
void SetDefaultCryptoProviderType(const TCryptoProviderClass& Value) {
  DefaultCryptoProviderManager().SetDefaultCryptoProviderType(Value);
}

}  // namespace corvane::crypto
