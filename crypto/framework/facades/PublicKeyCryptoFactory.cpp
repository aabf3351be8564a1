// The public-key factory.
#include "crypto/framework/facades/PublicKeyCryptoFactory.h"

#include <algorithm>

#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

namespace {

// The material when it takes Buffer as a secret or a public key, else null.
template <class TMaterial>
std::unique_ptr<TPublicKeyMaterial> LoadAs(const void* Buffer, int32_t Size, const std::string& Password) {
  // Built without the factory's own provider or manager, since this free function has no access to
  // either.
  auto Material = std::make_unique<TMaterial>(nullptr);
  // Neither load call takes a password, so it has to be in place before the first attempt.
  Material->SetPassphrase(Password);
  try {
    // A load reports failure by raising, so reaching the return means the bytes were accepted as a
    // secret key.
    Material->LoadSecret(Buffer, Size);
    return Material;
  } catch (const std::exception&) {
  }
  // The second attempt reuses the same object, with the passphrase still set.
  try {
    Material->LoadPublic(Buffer, Size);
    return Material;
  } catch (const std::exception&) {
  }
  return nullptr;
}

}  // namespace

TPublicKeyCryptoFactory::TPublicKeyCryptoFactory(TCustomCryptoProvider* CryptoProvider)
    : TPublicKeyCryptoFactory(nullptr, CryptoProvider) {}

TPublicKeyCryptoFactory::TPublicKeyCryptoFactory(TCustomCryptoProviderManager* Manager,
                                                 TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider), FCryptoProviderManager(Manager) {
  // Lookups stop at the first match, so this order decides which class wins if two accept the same
  // identifier.
  RegisterClass(PublicKeyCryptoClassOf<TRSAPublicKeyCrypto>());
  RegisterClass(PublicKeyCryptoClassOf<TDSAPublicKeyCrypto>());
}

// Duplicates are not checked. An entry's index is its position: RSA is 0, DSA is 1 and the first
// class added later is 2. Growing the vector can invalidate references obtained from
// GetRegisteredClass.
void TPublicKeyCryptoFactory::RegisterClass(TPublicKeyCryptoClass Cls) { FRegisteredClasses.push_back(std::move(Cls)); }

std::unique_ptr<TPublicKeyCrypto> TPublicKeyCryptoFactory::CreateInstance(TAlgorithmBytes OID) const {
  for (const TPublicKeyCryptoClass& Cls : FRegisteredClasses)
    if (Cls.IsAlgorithmSupportedOID(OID)) return Cls.CreateOID(OID, FCryptoProviderManager, FCryptoProvider);
  return nullptr;
}

std::unique_ptr<TPublicKeyCrypto> TPublicKeyCryptoFactory::CreateInstance(int32_t Alg) const {
  for (const TPublicKeyCryptoClass& Cls : FRegisteredClasses)
    if (Cls.IsAlgorithmSupportedAlg(Alg)) return Cls.CreateAlg(Alg, FCryptoProviderManager, FCryptoProvider);
  return nullptr;
}

// Asks the same question of the same list as CreateInstance, but builds no facade.
bool TPublicKeyCryptoFactory::IsAlgorithmSupported(TAlgorithmBytes OID) const {
  return std::any_of(FRegisteredClasses.begin(), FRegisteredClasses.end(),
                     [&](const TPublicKeyCryptoClass& Cls) { return Cls.IsAlgorithmSupportedOID(OID); });
}

bool TPublicKeyCryptoFactory::IsAlgorithmSupported(int32_t Alg) const {
  return std::any_of(FRegisteredClasses.begin(), FRegisteredClasses.end(),
                     [&](const TPublicKeyCryptoClass& Cls) { return Cls.IsAlgorithmSupportedAlg(Alg); });
}

const TPublicKeyCryptoClass& TPublicKeyCryptoFactory::GetRegisteredClass(int32_t Index) const {
  // at() raises std::out_of_range for a bad index. A negative one is caught too, because -1
  // becomes the largest size_t.
  return FRegisteredClasses.at(static_cast<size_t>(Index));
}

std::unique_ptr<TPublicKeyMaterial> TPublicKeyCryptoFactory::CreateKeyInstance(const void* Buffer, int32_t Size,
                                                                               const std::string& Password) const {
  // LoadAs handles failed loads itself. This outer catch covers what is raised outside its two try
  // blocks, such as while constructing the material or setting the passphrase.
  try {
    if (auto Material = LoadAs<TRSAKeyMaterial>(Buffer, Size, Password)) return Material;
    return LoadAs<TDSAKeyMaterial>(Buffer, Size, Password);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<TPublicKeyMaterial> TPublicKeyCryptoFactory::CreateKeyInstance(platform::TStream& Stream,
                                                                               const std::string& Password,
                                                                               int32_t Count) const {
  // With size 5000 and position 1000 this gives 4000. A position past the end gives 0 instead of a
  // negative count, and a huge remainder becomes INT32_MAX, which the next check rejects, instead
  // of wrapping to a small number in the cast.
  if (Count == 0) Count = static_cast<int32_t>(std::clamp<int64_t>(Stream.Size() - Stream.Position(), 0, INT32_MAX));
  // Exactly 1048576 bytes is still accepted.
  if (Count > MaxKeyInstanceSize) return nullptr;
  const platform::ByteArray Data = Stream.ReadBytes(Count);
  return CreateKeyInstance(Data.data(), static_cast<int32_t>(Data.size()), Password);
}

std::unique_ptr<TPublicKeyMaterial> TPublicKeyCryptoFactory::CreateKeyInstance(int32_t Alg) const {
  switch (PublicKeyIdOfSignatureAlgorithm(Alg)) {
    // Unlike material loaded from bytes, empty material gets the factory's own manager and
    // provider.
    case ALG_PK_RSA: return std::make_unique<TRSAKeyMaterial>(FCryptoProviderManager, FCryptoProvider);
    case ALG_PK_DSA: return std::make_unique<TDSAKeyMaterial>(FCryptoProviderManager, FCryptoProvider);
    default: return nullptr;
  }
}

}  // namespace corvane::crypto
