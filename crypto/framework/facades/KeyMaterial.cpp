// Base answers of key material.
#include "crypto/framework/facades/KeyMaterial.h"

#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;

namespace {

// Being [[noreturn]], it can stand as the whole body of functions that return a value, such as
// Equals and Clone below.
[[noreturn]] void NotImplemented() { throw platform::EBaseError("Not implemented"); }

}  // namespace

bool TKeyMaterial::Valid() const { return false; }
int32_t TKeyMaterial::Bits() const { return 0; }
bool TKeyMaterial::Exportable() const { return false; }
int32_t TKeyMaterial::Algorithm() const { return FKey != nullptr ? FKey->Algorithm() : ALG_UNKNOWN; }
// These three do nothing and raise nothing, unlike Assign and the others below that refuse, so a
// subclass that leaves one out drops the call silently.
void TKeyMaterial::Generate(int32_t) {}
void TKeyMaterial::Save(platform::TStream&) {}
void TKeyMaterial::Load(platform::TStream&, int32_t) {}
void TKeyMaterial::Assign(const TKeyMaterial&) { NotImplemented(); }
bool TKeyMaterial::Equals(const TKeyMaterial&, bool) const { NotImplemented(); }
std::unique_ptr<TKeyMaterial> TKeyMaterial::Clone() const { NotImplemented(); }
void TKeyMaterial::AssignCryptoKey(TCustomCryptoKey*) { NotImplemented(); }

void TKeyMaterial::Persistentiate() {
  if (FKey != nullptr) FKey->Persistentiate();
}

ByteArray TKeyMaterial::KeyID() const {
  if (FKey == nullptr) return {};
  // An empty token identifier counts as absent and falls through to the container name. SetKeyID
  // writes both properties, so a key that keeps just one of the two can still answer here.
  ByteArray Result = FKey->GetKeyProp(KEYPROP_P11_ID, {});
  return Result.empty() ? FKey->GetKeyProp(KEYPROP_WIN32_CONTAINERNAME, {}) : Result;
}

void TKeyMaterial::SetKeyID(const ByteArray& Value) {
  if (FKey == nullptr) return;
  FKey->SetKeyProp(KEYPROP_P11_ID, Value);
  FKey->SetKeyProp(KEYPROP_WIN32_CONTAINERNAME, Value);
}

ByteArray TKeyMaterial::KeySubject() const {
  // The subject has a single property, so there is no second lookup as in KeyID.
  return FKey != nullptr ? FKey->GetKeyProp(KEYPROP_P11_SUBJECT, {}) : ByteArray{};
}

void TKeyMaterial::SetKeySubject(const ByteArray& Value) {
  if (FKey != nullptr) FKey->SetKeyProp(KEYPROP_P11_SUBJECT, Value);
}

}  // namespace corvane::crypto
