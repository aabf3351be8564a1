// The facade-side holders of keys and the common base of the cipher facades. Key material
// wraps one provider key object and adds the encodings and typed accessors of its subclass;
// the base answers "not valid, no bits" and refuses what only a subclass can do.
#pragma once

#include <cstdint>
#include <memory>

#include "crypto/framework/provider/CryptoProv.h"
#include "platform/Streams.h"

namespace corvane::crypto {

class TKeyMaterial {
public:
  TKeyMaterial() = default;
  virtual ~TKeyMaterial() = default;
  TKeyMaterial(const TKeyMaterial&) = delete;
  TKeyMaterial& operator=(const TKeyMaterial&) = delete;

  // The provider key object; set and released by the subclass.
  TCustomCryptoKey* Key() const noexcept { return FKey; }

  virtual bool Valid() const;
  virtual int32_t Bits() const;
  virtual bool Exportable() const;
  // The key object's algorithm; ALG_UNKNOWN without one.
  virtual int32_t Algorithm() const;
  virtual void Generate(int32_t Bits);
  virtual void Save(platform::TStream& Stream);
  virtual void Load(platform::TStream& Stream, int32_t Count);
  // The base raises "Not implemented" for these four.
  virtual void Assign(const TKeyMaterial& Source);
  virtual bool Equals(const TKeyMaterial& Source, bool PublicOnly) const;
  virtual std::unique_ptr<TKeyMaterial> Clone() const;
  virtual void AssignCryptoKey(TCustomCryptoKey* Key);
  virtual void Persistentiate();

  // Key properties of the key object; empty (and writes ignored) without one. KeyID reads
  // the token identifier, else the key container name, and writes both.
  platform::ByteArray KeyID() const;
  void SetKeyID(const platform::ByteArray& Value);
  platform::ByteArray KeySubject() const;
  void SetKeySubject(const platform::ByteArray& Value);

protected:
  TCustomCryptoKey* FKey = nullptr;
};

// Common base of the symmetric and public-key cipher facades.
class TCustomCrypto {
public:
  virtual ~TCustomCrypto() = default;
  TCustomCrypto(const TCustomCrypto&) = delete;
  TCustomCrypto& operator=(const TCustomCrypto&) = delete;

protected:
  TCustomCrypto() = default;
};

}  // namespace corvane::crypto
