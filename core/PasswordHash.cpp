// argon2id through Debian's libargon2; the salted MD5 hashes of earlier versions only for
// verifying.
#include "core/PasswordHash.h"

#include <argon2.h>

#include "core/Helpers.h"
#include "crypto/primitives/Random.h"
#include "platform/Exceptions.h"

namespace corvane::core {

namespace {

constexpr std::string_view Argon2idPrefix = "$argon2id$";

}  // namespace

std::string HashPassword(std::string_view Password) {
  uint8_t Salt[PasswordHashSaltBytes];
  crypto::RandomBytes(Salt, static_cast<int32_t>(sizeof(Salt)));
  std::string Encoded(argon2_encodedlen(PasswordHashPasses, PasswordHashMemoryKiB, PasswordHashLanes, sizeof(Salt),
                                        PasswordHashBytes, Argon2_id),
                      '\0');
  const int Result = argon2id_hash_encoded(PasswordHashPasses, PasswordHashMemoryKiB, PasswordHashLanes,
                                           Password.data(), Password.size(), Salt, sizeof(Salt), PasswordHashBytes,
                                           Encoded.data(), Encoded.size());
  if (Result != ARGON2_OK)
    throw platform::EBaseError(std::string("Cannot hash the password: ") + argon2_error_message(Result));
  Encoded.resize(Encoded.find('\0'));
  return Encoded;
}

bool VerifyPassword(std::string_view Salt, std::string_view Stored, std::string_view Password) {
  if (Stored.starts_with(Argon2idPrefix)) {
    // The PHC text carries its own parameters, salt and hash; a NUL would cut it short.
    return Stored.find('\0') == std::string_view::npos &&
           argon2id_verify(std::string(Stored).c_str(), Password.data(), Password.size()) == ARGON2_OK;
  }
  return PasswordHashMatches(Salt, Stored, Password);
}

bool IsLegacyPasswordHash(std::string_view Stored) { return !Stored.empty() && !Stored.starts_with(Argon2idPrefix); }

}  // namespace corvane::core
