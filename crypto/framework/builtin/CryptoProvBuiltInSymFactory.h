// The symmetric cipher factory: an ordered list of cipher classes, asked by algorithm id or
// OID whether an algorithm is served, for its default lengths, and for a new engine object.
// A class is registered through its descriptor, which answers without an instance.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "crypto/framework/builtin/CryptoProvBuiltInSym.h"

namespace corvane::crypto {

using TBuiltInSymmetricCryptoPtr = std::unique_ptr<TBuiltInSymmetricCrypto>;

// A cipher class: its class-level operations and its two constructors.
struct TBuiltInSymmetricCryptoClass {
  bool (*IsAlgorithmSupported)(int32_t AlgID);
  bool (*IsAlgorithmSupportedOID)(std::span<const uint8_t> OID);
  bool (*ClassIsStreamCipher)();
  void (*GetDefaultKeyAndBlockLengths)(int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen);
  void (*GetDefaultKeyAndBlockLengthsOID)(std::span<const uint8_t> OID, int32_t& KeyLen, int32_t& BlockLen);
  TBuiltInSymmetricCryptoPtr (*Create)(int32_t AlgID, TBuiltInSymmetricCryptoMode Mode);
  TBuiltInSymmetricCryptoPtr (*CreateOID)(std::span<const uint8_t> OID, TBuiltInSymmetricCryptoMode Mode);
};

// The descriptor of cipher class TCipher (one per class, made on first use).
template <class TCipher>
const TBuiltInSymmetricCryptoClass& BuiltInSymmetricCryptoClass() {
  using TOID = std::span<const uint8_t>;
  using TMode = TBuiltInSymmetricCryptoMode;
  static const TBuiltInSymmetricCryptoClass Class{
      [](int32_t AlgID) { return TCipher::IsAlgorithmSupported(AlgID); },
      [](TOID OID) { return TCipher::IsAlgorithmSupported(OID); },
      [] { return TCipher::ClassIsStreamCipher(); },
      [](int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen) {
        TCipher::GetDefaultKeyAndBlockLengths(AlgID, KeyLen, BlockLen);
      },
      [](TOID OID, int32_t& KeyLen, int32_t& BlockLen) { TCipher::GetDefaultKeyAndBlockLengths(OID, KeyLen, BlockLen); },
      [](int32_t AlgID, TMode Mode) -> TBuiltInSymmetricCryptoPtr { return std::make_unique<TCipher>(AlgID, Mode); },
      [](TOID OID, TMode Mode) -> TBuiltInSymmetricCryptoPtr { return std::make_unique<TCipher>(OID, Mode); },
  };
  return Class;
}

class TBuiltInSymmetricCryptoFactory {
public:
  TBuiltInSymmetricCryptoFactory() { RegisterDefaultClasses(); }
  virtual ~TBuiltInSymmetricCryptoFactory() = default;
  TBuiltInSymmetricCryptoFactory(const TBuiltInSymmetricCryptoFactory&) = delete;
  TBuiltInSymmetricCryptoFactory& operator=(const TBuiltInSymmetricCryptoFactory&) = delete;

  // Appends a class; lookups stop at its first position.
  void RegisterClass(const TBuiltInSymmetricCryptoClass& Cls) { FRegisteredClasses.push_back(&Cls); }
  int32_t RegisteredClassCount() const noexcept { return static_cast<int32_t>(FRegisteredClasses.size()); }
  // Raises "List index out of bounds (%d)" outside the list.
  const TBuiltInSymmetricCryptoClass& RegisteredClasses(int32_t Index) const;

  // An engine of the first class that serves the algorithm; null when none does.
  TBuiltInSymmetricCryptoPtr CreateInstance(int32_t Alg, TBuiltInSymmetricCryptoMode Mode) const;
  TBuiltInSymmetricCryptoPtr CreateInstance(std::span<const uint8_t> OID, TBuiltInSymmetricCryptoMode Mode) const;
  bool IsAlgorithmSupported(int32_t Alg) const;
  bool IsAlgorithmSupported(std::span<const uint8_t> OID) const;
  // Lengths in bytes; false (and the arguments untouched) when no class serves it.
  bool GetDefaultKeyAndBlockLengths(int32_t Alg, int32_t& KeyLen, int32_t& BlockLen) const;
  bool GetDefaultKeyAndBlockLengths(std::span<const uint8_t> OID, int32_t& KeyLen, int32_t& BlockLen) const;

protected:
  struct TNoRegistration {};
  // For a subclass whose constructor runs its own RegisterDefaultClasses.
  explicit TBuiltInSymmetricCryptoFactory(TNoRegistration) {}
  // The built-in classes in lookup order; a subclass registers these first, then its own.
  virtual void RegisterDefaultClasses();

private:
  const TBuiltInSymmetricCryptoClass* FindClass(int32_t Alg) const;
  const TBuiltInSymmetricCryptoClass* FindClass(std::span<const uint8_t> OID) const;

  std::vector<const TBuiltInSymmetricCryptoClass*> FRegisteredClasses;
};

}  // namespace corvane::crypto
