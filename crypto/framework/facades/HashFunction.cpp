// The hash facade and the MAC key material: provider choice and forwarding.
#include "crypto/framework/facades/HashFunction.h"

#include <algorithm>

#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/builtin/StreamPieces.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

// Hashes and MAC keys have no cipher mode.
constexpr int32_t NoMode = 0;
// The provider interface counts in 32 bits; longer input is fed in pieces of this size.
constexpr size_t MaxPiece = size_t{1} << 30;

// A null manager stands for the default one throughout these facades.
TCustomCryptoProviderManager& ManagerOr(TCustomCryptoProviderManager* Manager) {
  return Manager != nullptr ? *Manager : DefaultCryptoProviderManager();
}

}  // namespace

// --- THMACKeyMaterial ---

THMACKeyMaterial::THMACKeyMaterial(TCustomCryptoProvider* Prov) { CreateProviderKey(nullptr, Prov); }

// Takes over the key: the destructor releases it, so the caller must not release it as well.
// Without an explicit provider the key's own is recorded.
THMACKeyMaterial::THMACKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProvider* Prov)
    : FKey(&Key), FCryptoProvider(Prov != nullptr ? Prov : Key.CryptoProvider()) {}

THMACKeyMaterial::THMACKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov) {
  TCustomCryptoProviderManager* Searched = CreateProviderKey(Manager, Prov);
  // Records the manager that was really searched, so two null arguments end with the default
  // manager here. When a provider was given no search took place, and the caller's manager is
  // stored as it came.
  FCryptoProviderManager = Searched != nullptr ? Searched : Manager;
}

THMACKeyMaterial::THMACKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProviderManager* Manager,
                                   TCustomCryptoProvider* Prov)
    : THMACKeyMaterial(Key, Prov) {
  // The manager is only recorded; the key already exists, so there is nothing to search for.
  FCryptoProviderManager = Manager;
}

// Returns the manager that was searched, or null when Prov was given and no search was needed.
TCustomCryptoProviderManager* THMACKeyMaterial::CreateProviderKey(TCustomCryptoProviderManager* Manager,
                                                                  TCustomCryptoProvider* Prov) {
  TCustomCryptoProviderManager* Searched = nullptr;
  if (Prov == nullptr) {
    Searched = &ManagerOr(Manager);
    Prov = &Searched->GetSuitableProvider(OP_CREATE_KEY, ALG_MAC_GENERIC, NoMode, nullptr, nullptr);
  }
  // The key is a generic MAC key, tied to no hash; the algorithm is named later, when a
  // THashFunction is built with it.
  FKey = Prov->CreateKey(ALG_MAC_GENERIC, NoMode, nullptr);
  FCryptoProvider = Prov;
  return Searched;
}

THMACKeyMaterial::~THMACKeyMaterial() {
  // A key that has no provider cannot be handed back to one, so it is left alone.
  if (FKey == nullptr || FKey->CryptoProvider() == nullptr) return;
  TCustomCryptoKey* Key = FKey;
  try {
    // The release goes to the key's own provider and not to FCryptoProvider, because the
    // constructors that wrap an existing key accept a different one. Exceptions stop here, since
    // one leaving a destructor would end the program.
    Key->CryptoProvider()->ReleaseKey(Key);
  } catch (...) {
  }
}

platform::TSecretBytes THMACKeyMaterial::Key() const { return FKey->Value(); }
void THMACKeyMaterial::SetKey(std::span<const uint8_t> Value) { FKey->SetValue(Value); }
ByteArray THMACKeyMaterial::Nonce() const { return FKey->IV(); }
// The nonce lives in the IV field of the provider key.
void THMACKeyMaterial::SetNonce(std::span<const uint8_t> Value) { FKey->SetIV(Value); }

// --- THashFunction ---

void THashFunction::TContextRelease::operator()(TCustomCryptoContext* Context) const noexcept {
  // Contexts go back to the provider they belong to instead of being deleted. The operator is
  // noexcept, so a failing release has to be swallowed here.
  try {
    Context->CryptoProvider()->ReleaseCryptoContext(Context);
  } catch (...) {
  }
}

// The short forms only fill in nulls and delegate; the constructors that take both a manager and a
// provider choose the provider and open the context.
THashFunction::THashFunction(int32_t Algorithm, TCustomCryptoProvider* CryptoProvider)
    : THashFunction(Algorithm, nullptr, nullptr, CryptoProvider) {}

THashFunction::THashFunction(int32_t Algorithm, const TRDN* Parameters, TCustomCryptoProvider* CryptoProvider)
    : THashFunction(Algorithm, Parameters, nullptr, CryptoProvider) {}

THashFunction::THashFunction(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider)
    : THashFunction(OID, nullptr, nullptr, CryptoProvider) {}

THashFunction::THashFunction(TAlgorithmBytes OID, const TRDN* Parameters, TCustomCryptoProvider* CryptoProvider)
    : THashFunction(OID, Parameters, nullptr, CryptoProvider) {}

// A given provider is used as it is and the manager is not asked. Only without one does the search
// for a provider of this algorithm run.
THashFunction::THashFunction(int32_t Algorithm, const TRDN* Parameters, TCustomCryptoProviderManager* Manager,
                             TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider != nullptr ? CryptoProvider
                                                : &ManagerOr(Manager).GetSuitableProvider(
                                                      OP_HASH, Algorithm, NoMode, nullptr, nullptr)),
      FCryptoProviderManager(Manager) {
  OpenContext(Algorithm, Parameters);
}

THashFunction::THashFunction(TAlgorithmBytes OID, const TRDN* Parameters, TCustomCryptoProviderManager* Manager,
                             TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider != nullptr ? CryptoProvider
                                                : &ManagerOr(Manager).GetSuitableProvider(
                                                      OP_HASH, OID, {}, NoMode, nullptr, nullptr)),
      FCryptoProviderManager(Manager) {
  OpenContext(OID, Parameters);
}

// Uses the provider recorded in the key material, so that key and context normally meet in the
// same provider.
THashFunction::THashFunction(int32_t Algorithm, THMACKeyMaterial& Key)
    : THashFunction(Algorithm, Key, nullptr, Key.CryptoProvider()) {}

THashFunction::THashFunction(TAlgorithmBytes OID, THMACKeyMaterial& Key)
    : THashFunction(OID, Key, nullptr, Key.CryptoProvider()) {}

THashFunction::THashFunction(int32_t Algorithm, THMACKeyMaterial& Key, TCustomCryptoProvider& CryptoProvider)
    : THashFunction(Algorithm, Key, nullptr, &CryptoProvider) {}

THashFunction::THashFunction(TAlgorithmBytes OID, THMACKeyMaterial& Key, TCustomCryptoProvider& CryptoProvider)
    : THashFunction(OID, Key, nullptr, &CryptoProvider) {}

// The provider search also receives the key, so it can take the key into account and not just the
// algorithm.
THashFunction::THashFunction(int32_t Algorithm, THMACKeyMaterial& Key, TCustomCryptoProviderManager* Manager,
                             TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider != nullptr ? CryptoProvider
                                                : &ManagerOr(Manager).GetSuitableProvider(
                                                      OP_HASH, Algorithm, NoMode, Key.ProviderKey(), nullptr)),
      FCryptoProviderManager(Manager),
      FKey(&Key) {
  // FKey has to be set by now, because OpenContext passes the provider key on to HashInit. The
  // initializer list sees to that.
  OpenContext(Algorithm, nullptr);
}

THashFunction::THashFunction(TAlgorithmBytes OID, THMACKeyMaterial& Key, TCustomCryptoProviderManager* Manager,
                             TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider != nullptr ? CryptoProvider
                                                : &ManagerOr(Manager).GetSuitableProvider(
                                                      OP_HASH, OID, {}, NoMode, Key.ProviderKey(), nullptr)),
      FCryptoProviderManager(Manager),
      FKey(&Key) {
  OpenContext(OID, nullptr);
}

THashFunction::THashFunction(TCustomCryptoProvider* CryptoProvider) : THashFunction(nullptr, CryptoProvider) {}

// Builds a facade without a context: Algorithm() gives ALG_UNKNOWN and Reset does nothing. Clone
// starts from this form.
THashFunction::THashFunction(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider != nullptr ? CryptoProvider : ManagerOr(Manager).DefaultCryptoProvider()) {}

THashFunction::~THashFunction() = default;

void THashFunction::OpenContext(int32_t Algorithm, const TRDN* Parameters) {
  if (FCryptoProvider == nullptr) throw ECryptoProviderError("Invalid cryptographic provider");
  // HashInit runs before reset takes its result, so if it throws, FContext stays as it was.
  FContext.reset(FCryptoProvider->HashInit(Algorithm, ProviderKey(), Parameters, {}, nullptr));
}

void THashFunction::OpenContext(TAlgorithmBytes OID, const TRDN* Parameters) {
  if (FCryptoProvider == nullptr) throw ECryptoProviderError("Invalid cryptographic provider");
  FContext.reset(FCryptoProvider->HashInit(OID, {}, ProviderKey(), Parameters, {}, nullptr));
}

int32_t THashFunction::Algorithm() const { return FContext ? FContext->Algorithm() : ALG_UNKNOWN; }

void THashFunction::SetKey(THMACKeyMaterial* Value) {
  // The key material is only pointed to, not owned, and must outlive its use here. An open context
  // is reopened by Reset with the new key, so input fed before this call is lost.
  FKey = Value;
  Reset();
}

// A context opened by OID is reopened by its identifier, and without the parameters given
// at creation. When the release fails, the facade is left without a context.
void THashFunction::Reset() {
  if (!FContext) return;
  // Read first, because the old context is gone once it has been released.
  const int32_t ContextAlgorithm = FContext->Algorithm();
  // Ownership is given up before the provider call. If that call throws, the deleter cannot
  // release the same context a second time, and unlike in the deleter the caller sees the error.
  TCustomCryptoContext* Old = FContext.release();
  Old->CryptoProvider()->ReleaseCryptoContext(Old);
  OpenContext(ContextAlgorithm, nullptr);
}

void THashFunction::Restart() {
  // The cheap way is to let the provider rewind the existing context. If it declines, Reset opens
  // a new one; without any context both steps come to nothing.
  if (FContext && FContext->CryptoProvider()->HashReset(FContext.get())) return;
  Reset();
}

void THashFunction::Update(const void* Buffer, int32_t Size) {
  FCryptoProvider->HashUpdate(FContext.get(), Buffer, Size, nullptr, {}, nullptr);
}

void THashFunction::Update(std::span<const uint8_t> Data) {
  while (!Data.empty()) {
    // Splitting does not alter the digest, as a hash depends only on the order of the bytes. Input
    // of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB, each fitting int32_t; empty input makes no
    // call at all.
    const size_t Size = std::min(Data.size(), MaxPiece);
    Update(Data.data(), static_cast<int32_t>(Size));
    Data = Data.subspan(Size);
  }
}

void THashFunction::UpdateStream(platform::TStream& Stream, int64_t Count) {
  ReadStreamInPieces(Stream, Count, [&](const void* Piece, int32_t Size) { Update(Piece, Size); });
}

// The facade keeps its context after finishing; call Restart or Reset before the next message.
ByteArray THashFunction::Finish() { return FCryptoProvider->HashFinal(FContext.get(), nullptr, {}, nullptr); }

size_t THashFunction::Finish(std::span<uint8_t> Out) { return FCryptoProvider->HashFinalInto(FContext.get(), Out); }

std::unique_ptr<THashFunction> THashFunction::Clone() const {
  // Starts without a context on the same provider, so no HashInit is spent on one that would be
  // replaced at once.
  auto Copy = std::make_unique<THashFunction>(FCryptoProviderManager, FCryptoProvider);
  Copy->FKey = FKey;
  // Cloning the context lets two messages share a prefix: feed "ab", clone, then add "c" to one
  // and "d" to the other to get the digests of "abc" and "abd". Both facades point to the same key
  // material.
  if (FContext) Copy->FContext.reset(FContext->Clone(nullptr));
  return Copy;
}

ByteArray THashFunction::Hash(int32_t Algorithm, const void* Buffer, int32_t Size) {
  THashFunction Function(Algorithm);
  Function.Update(Buffer, Size);
  return Function.Finish();
}

ByteArray THashFunction::Hash(int32_t Algorithm, std::span<const uint8_t> Data) {
  THashFunction Function(Algorithm);
  // The span form feeds long input in pieces, so this overload also takes data whose length does
  // not fit int32_t.
  Function.Update(Data);
  return Function.Finish();
}

bool THashFunction::IsAlgorithmSupported(int32_t Algorithm, TCustomCryptoProvider* CryptoProvider) {
  return IsAlgorithmSupported(Algorithm, nullptr, CryptoProvider);
}

bool THashFunction::IsAlgorithmSupported(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider) {
  return IsAlgorithmSupported(OID, nullptr, CryptoProvider);
}

bool THashFunction::IsAlgorithmSupported(int32_t Algorithm, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider*) {
  return ManagerOr(Manager).IsAlgorithmSupported(Algorithm, NoMode);
}

bool THashFunction::IsAlgorithmSupported(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider*) {
  return ManagerOr(Manager).IsAlgorithmSupported(OID, {}, NoMode);
}

int32_t THashFunction::GetDigestSizeBits(int32_t Algorithm, TCustomCryptoProvider* CryptoProvider) {
  return GetDigestSizeBits(Algorithm, nullptr, CryptoProvider);
}

int32_t THashFunction::GetDigestSizeBits(TAlgorithmBytes OID, TCustomCryptoProvider* CryptoProvider) {
  return GetDigestSizeBits(OID, nullptr, CryptoProvider);
}

// Picks the provider by the same rule as the constructors, so the size comes from the provider
// that would do the hashing for the same arguments.
int32_t THashFunction::GetDigestSizeBits(int32_t Algorithm, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider* CryptoProvider) {
  TCustomCryptoProvider& Prov =
      CryptoProvider != nullptr
          ? *CryptoProvider
          : ManagerOr(Manager).GetSuitableProvider(OP_HASH, Algorithm, NoMode, nullptr, nullptr);
  // Read as a property of the algorithm, so no context has to be opened and released for it.
  return PropertyBufferToInteger(Prov.GetAlgorithmProperty(Algorithm, NoMode, ALGPROP_DIGEST_SIZE), 0);
}

int32_t THashFunction::GetDigestSizeBits(TAlgorithmBytes OID, TCustomCryptoProviderManager* Manager,
                                         TCustomCryptoProvider* CryptoProvider) {
  // The search goes by OID here, with the same precedence: a given provider first, then the given
  // manager, then the default manager.
  TCustomCryptoProvider& Prov =
      CryptoProvider != nullptr
          ? *CryptoProvider
          : ManagerOr(Manager).GetSuitableProvider(OP_HASH, OID, {}, NoMode, nullptr, nullptr);
  return PropertyBufferToInteger(Prov.GetAlgorithmProperty(OID, {}, NoMode, ALGPROP_DIGEST_SIZE), 0);
}

}  // namespace corvane::crypto
