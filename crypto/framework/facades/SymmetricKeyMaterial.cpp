// Symmetric key material: provider key ownership, generation and the stored form.
#include "crypto/framework/facades/SymmetricKeyMaterial.h"

#include <optional>

#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/encodings/PKCS5.h"
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/Random.h"

namespace corvane::crypto {

using platform::ByteArray;
using SymmetricCrypto::ESymmetricCryptoError;

namespace {

// The stored form: id (2), key length (2), key, IV length (2), IV, SHA-256 (32).
constexpr int32_t StoredFormOverhead = 38;

// Joins two bytes, high byte first, so 0x01 0x00 gives 256. The result lies between 0 and 65535,
// which keeps the int32_t size sums in Load far from overflow.
int32_t ReadBE16(const uint8_t* Bytes) { return (int32_t{Bytes[0]} << 8) | Bytes[1]; }

}  // namespace

TSymmetricKeyMaterial::TSymmetricKeyMaterial(TCustomCryptoProvider* Prov) { CreateProviderKey(nullptr, Prov); }

TSymmetricKeyMaterial::TSymmetricKeyMaterial(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov)
    : FProviderManager(Manager) {
  CreateProviderKey(Manager, Prov);
}

// FKey comes from the base class, so it is set in the body rather than in the initializer list.
// Prov changes what CryptoProvider() reports; the destructor still releases through the key's own
// provider.
TSymmetricKeyMaterial::TSymmetricKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProvider* Prov)
    : FProvider(Prov != nullptr ? Prov : Key.CryptoProvider()) {
  FKey = &Key;
}

TSymmetricKeyMaterial::TSymmetricKeyMaterial(TCustomCryptoKey& Key, TCustomCryptoProviderManager* Manager,
                                             TCustomCryptoProvider* Prov)
    : TSymmetricKeyMaterial(Key, Prov) {
  // A delegating constructor can have no other initializers, so the manager is stored afterwards.
  FProviderManager = Manager;
}

void TSymmetricKeyMaterial::CreateProviderKey(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* Prov) {
  if (Prov == nullptr) {
    // With no manager given, the default one is used for this search but not stored, so
    // CryptoProviderManager() stays null.
    TCustomCryptoProviderManager& Searched = Manager != nullptr ? *Manager : DefaultCryptoProviderManager();
    Prov = &Searched.GetSuitableProvider(ALG_CIPHER_GENERIC, SYM_MODE_DEFAULT);
  }
  FKey = Prov->CreateKey(ALG_CIPHER_GENERIC, SYM_MODE_DEFAULT, nullptr);
  FProvider = Prov;
}

TSymmetricKeyMaterial::~TSymmetricKeyMaterial() {
  if (FKey == nullptr || FKey->CryptoProvider() == nullptr) return;
  // ReleaseKey takes the pointer by reference, so it is handed a local copy. An exception leaving
  // a destructor would end the program, which is why errors from the release are dropped here.
  TCustomCryptoKey* Key = FKey;
  try {
    Key->CryptoProvider()->ReleaseKey(Key);
  } catch (...) {
  }
}

void TSymmetricKeyMaterial::Generate(int32_t Bits) { FKey->Generate(Bits, nullptr, {}, nullptr); }

void TSymmetricKeyMaterial::GenerateIV(int32_t Bits) {
  // The sign needs its own test: -8 % 8 is 0, and the cast to size_t below would turn -1 into a
  // huge length. 128 gives a 16-byte IV, 0 an empty one, and 12 raises.
  if (Bits < 0 || Bits % 8 != 0) throw ESymmetricCryptoError("Invalid input block size");
  ByteArray Value(static_cast<size_t>(Bits / 8));
  RandomBytes(Value.data(), static_cast<int32_t>(Value.size()));
  FKey->SetIV(Value);
}

void TSymmetricKeyMaterial::Save(void* Buffer, int32_t& Size) { FKey->ExportSecret(Buffer, Size, nullptr); }

void TSymmetricKeyMaterial::Load(const void* Buffer, int32_t Size) { FKey->ImportSecret(Buffer, Size, nullptr); }

void TSymmetricKeyMaterial::Save(platform::TStream& Stream) {
  int32_t Size = 0;
  // The first call, with Size 0, only asks for the length. The second fills the buffer, and the
  // Size it leaves is the count written to the stream.
  Save(nullptr, Size);
  platform::TSecretBytes Form(static_cast<size_t>(Size));
  Save(Form.data(), Size);
  Stream.WriteBuffer(Form.data(), Size);
}

// Reads the two lengths first so that exactly one stored form is consumed, even when more
// bytes follow it.
void TSymmetricKeyMaterial::Load(platform::TStream& Stream, int32_t Count) {
  const int64_t Available = Count != 0 ? Count : Stream.Size() - Stream.Position();
  // The smallest form, with an empty key and an empty IV, is 38 bytes. A negative Count ends here
  // too.
  if (Available < StoredFormOverhead) throw ESymmetricCryptoError("Invalid key format");
  platform::TSecretBytes Form(4);
  Stream.ReadBuffer(Form.data(), 4);
  const int32_t K = ReadBE16(&Form[2]);
  if (Available < K + StoredFormOverhead) throw ESymmetricCryptoError("Invalid key format");
  Form.resize(static_cast<size_t>(6 + K));
  // Reads the key and the two bytes of IV length that follow it, so V can be found at offset 4 +
  // K.
  Stream.ReadBuffer(&Form[4], K + 2);
  const int32_t V = ReadBE16(&Form[static_cast<size_t>(4 + K)]);
  if (Available < K + V + StoredFormOverhead) throw ESymmetricCryptoError("Invalid key format");
  // With K = 16 and V = 16 the form has 70 bytes, read as 4, then 18, then 48. Each length is
  // checked against Available before more is read, but a failure leaves the stream past the bytes
  // already taken.
  Form.resize(static_cast<size_t>(K + V + StoredFormOverhead));
  Stream.ReadBuffer(&Form[static_cast<size_t>(6 + K)], V + 32);
  Load(Form.data(), static_cast<int32_t>(Form.size()));
}

void TSymmetricKeyMaterial::DeriveKey(int32_t Bits, const std::string& Password) {
  // The type is spelled out because a bare {} would fit both the string and the byte-array salt.
  DeriveKey(Bits, Password, platform::ByteArray{});
}

void TSymmetricKeyMaterial::DeriveKey(int32_t Bits, const std::string& Password, const std::string& Salt) {
  DeriveKey(Bits, Password, platform::BytesOf(Salt));
}

namespace {

platform::TSecretBytes PasswordKey(int32_t Bits, const std::string& Password, const platform::ByteArray& Salt,
                                   std::optional<int32_t> Iterations) {
  TPKCS5PBE PBE(ALG_CIPHER_AES128, ALG_HASH_SHA256, true);
  PBE.SetSalt(Salt);
  // Tests whether a count was given, not its value: an explicit 0 is passed on, while nullopt
  // keeps the PBE object's own default.
  if (Iterations) PBE.SetIterationCount(*Iterations);
  return PBE.DeriveKey(Password, Bits);
}

}  // namespace

void TSymmetricKeyMaterial::DeriveKey(int32_t Bits, const std::string& Password, const platform::ByteArray& Salt) {
  // The derivation finishes before SetKey is called, so an error in it leaves the present key as
  // it was.
  SetKey(PasswordKey(Bits, Password, Salt, std::nullopt));
}

void TSymmetricKeyMaterial::DeriveKey(int32_t Bits, const std::string& Password, const platform::ByteArray& Salt,
                                      int32_t Iterations) {
  SetKey(PasswordKey(Bits, Password, Salt, Iterations));
}

}  // namespace corvane::crypto
