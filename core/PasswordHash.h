// Stored password hashes. New and changed passwords get argon2id (memory-hard, salted), kept in
// the password column as its self-describing PHC text "$argon2id$v=19$m=...,t=...,p=...$salt$hash",
// computed over the password's UTF-8 bytes. Hashes of earlier versions (the salted MD5 forms
// that PasswordHashMatches knows, with the salt in its own column) still verify, and are
// replaced at the account's next successful login.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::core {

// The argon2id cost of every new hash (OWASP's first recommendation): memory in KiB, passes,
// lanes; a 16-byte random salt and a 32-byte hash.
inline constexpr uint32_t PasswordHashMemoryKiB = 19456;
inline constexpr uint32_t PasswordHashPasses = 2;
inline constexpr uint32_t PasswordHashLanes = 1;
inline constexpr size_t PasswordHashSaltBytes = 16;
inline constexpr size_t PasswordHashBytes = 32;

// A new argon2id hash of Password with a fresh salt. Raises EBaseError when none can be made.
std::string HashPassword(std::string_view Password);

// Whether Password matches Stored: an argon2id text, or a salted MD5 hash of an earlier version
// with its Salt. An empty Stored matches nothing here (callers that know "no password yet" ask
// before).
bool VerifyPassword(std::string_view Salt, std::string_view Stored, std::string_view Password);

// Whether Stored is of an earlier, weaker kind (to be replaced after a successful login).
bool IsLegacyPasswordHash(std::string_view Stored);

}  // namespace corvane::core
