// The symmetric cipher factory's registration order and lookups.
#include "crypto/framework/builtin/CryptoProvBuiltInSymFactory.h"

#include "crypto/framework/builtin/CryptoProvBuiltInSymCiphers.h"

namespace corvane::crypto {

// Order matters because FindClass returns the first match: if two classes claim the same id or
// OID, the earlier one here wins. The list holds addresses, which stay valid because each
// descriptor is a function-local static. When the base constructor makes this call, virtual
// dispatch reaches this version and not a subclass override. A second call would append every
// class again, raising the count without changing lookups.
void TBuiltInSymmetricCryptoFactory::RegisterDefaultClasses() {
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInAESSymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInIdentitySymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInBlowfishSymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInTwofishSymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInCAST128SymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInRC2SymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInRC4SymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInDESSymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltIn3DESSymmetricCrypto>());
  RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInSerpentSymmetricCrypto>());
}

const TBuiltInSymmetricCryptoClass& TBuiltInSymmetricCryptoFactory::RegisteredClasses(int32_t Index) const {
  // The negative test has to come before the cast to size_t, which would turn -1 into a huge
  // index. With only the ten default classes, 9 is the last valid index and 10 throws.
  if (Index < 0 || Index >= RegisteredClassCount())
    throw platform::EBaseError(platform::FormatText("List index out of bounds (%d)", Index));
  return *FRegisteredClasses[static_cast<size_t>(Index)];
}

// Linear scan shared by the id-based calls, so support checks, default lengths and creation agree
// on the class. The pointer refers to a registered descriptor and is not owned by the caller.
const TBuiltInSymmetricCryptoClass* TBuiltInSymmetricCryptoFactory::FindClass(int32_t Alg) const {
  for (const auto* Cls : FRegisteredClasses)
    if (Cls->IsAlgorithmSupported(Alg)) return Cls;
  return nullptr;
}

const TBuiltInSymmetricCryptoClass* TBuiltInSymmetricCryptoFactory::FindClass(std::span<const uint8_t> OID) const {
  for (const auto* Cls : FRegisteredClasses)
    if (Cls->IsAlgorithmSupportedOID(OID)) return Cls;
  return nullptr;
}

TBuiltInSymmetricCryptoPtr TBuiltInSymmetricCryptoFactory::CreateInstance(int32_t Alg,
                                                                          TBuiltInSymmetricCryptoMode Mode) const {
  const auto* Cls = FindClass(Alg);
  // The id is passed on because one class can serve several ids, and the id may fix the key size.
  // Mode plays no part in the lookup; an exception from the cipher's constructor propagates
  // instead of becoming null.
  return Cls != nullptr ? Cls->Create(Alg, Mode) : nullptr;
}

TBuiltInSymmetricCryptoPtr TBuiltInSymmetricCryptoFactory::CreateInstance(std::span<const uint8_t> OID,
                                                                          TBuiltInSymmetricCryptoMode Mode) const {
  const auto* Cls = FindClass(OID);
  // Creation by OID keeps its own path because a table row holds a separate key size for it.
  return Cls != nullptr ? Cls->CreateOID(OID, Mode) : nullptr;
}

bool TBuiltInSymmetricCryptoFactory::IsAlgorithmSupported(int32_t Alg) const { return FindClass(Alg) != nullptr; }

bool TBuiltInSymmetricCryptoFactory::IsAlgorithmSupported(std::span<const uint8_t> OID) const {
  return FindClass(OID) != nullptr;
}

bool TBuiltInSymmetricCryptoFactory::GetDefaultKeyAndBlockLengths(int32_t Alg, int32_t& KeyLen,
                                                                  int32_t& BlockLen) const {
  const auto* Cls = FindClass(Alg);
  // Returning before the class is asked leaves both output arguments as the caller set them.
  if (Cls == nullptr) return false;
  Cls->GetDefaultKeyAndBlockLengths(Alg, KeyLen, BlockLen);
  return true;
}

bool TBuiltInSymmetricCryptoFactory::GetDefaultKeyAndBlockLengths(std::span<const uint8_t> OID, int32_t& KeyLen,
                                                                  int32_t& BlockLen) const {
  const auto* Cls = FindClass(OID);
  if (Cls == nullptr) return false;
  Cls->GetDefaultKeyAndBlockLengthsOID(OID, KeyLen, BlockLen);
  return true;
}

}  // namespace corvane::crypto
