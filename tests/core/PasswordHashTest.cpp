// Stored password hashes: argon2id texts with their parameters, over the password's UTF-8 bytes,
// and the salted MD5 hashes of earlier versions, which still verify.
#include "core/PasswordHash.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include "core/Helpers.h"

namespace corvane::core {
namespace {

TEST(PasswordHash, NewHashesAreSaltedArgon2idTextsThatVerifyOnlyTheirPassword) {
  const std::string First = HashPassword("s3cret");
  const std::string Second = HashPassword("s3cret");
  EXPECT_EQ(First.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << First;
  EXPECT_NE(First, Second);  // a salt of its own each time
  EXPECT_FALSE(IsLegacyPasswordHash(First));
  for (const std::string& Stored : {First, Second}) {
    EXPECT_TRUE(VerifyPassword("", Stored, "s3cret"));
    EXPECT_TRUE(VerifyPassword("ignored salt", Stored, "s3cret"));
    EXPECT_FALSE(VerifyPassword("", Stored, "s3cret "));
    EXPECT_FALSE(VerifyPassword("", Stored, ""));
  }
  // Damaged or cut texts verify nothing.
  EXPECT_FALSE(VerifyPassword("", First.substr(0, First.size() - 2), "s3cret"));
  EXPECT_FALSE(VerifyPassword("", First + std::string(1, '\0') + "x", "s3cret"));
  EXPECT_FALSE(VerifyPassword("", "$argon2id$garbage", "s3cret"));
}

TEST(PasswordHash, HashesThePasswordsUTF8Bytes) {
  const std::string Password = "p\xC3\xA4ss \xE6\x97\xA5 \xF0\x9F\x98\x80";
  const std::string Stored = HashPassword(Password);
  EXPECT_EQ(argon2id_verify(Stored.c_str(), Password.data(), Password.size()), ARGON2_OK);
  EXPECT_TRUE(VerifyPassword("", Stored, Password));
  // Characters that no code page holds are not folded together.
  EXPECT_FALSE(VerifyPassword("", Stored, "p\xC3\xA4ss \xE6\x97\xA6 \xF0\x9F\x98\x80"));
}

TEST(PasswordHash, SaltedMD5HashesOfEarlierVersionsStillVerify) {
  // The marked UTF-8 form and the unmarked Windows-1252 form of older installations.
  const std::string Password = "s\xC3\xA9" "cret";
  for (const std::string& Stored :
       {SaltedPasswordHash("0A1B2C3D", Password), LegacySaltedPasswordHash("0A1B2C3D", Password).value()}) {
    EXPECT_TRUE(IsLegacyPasswordHash(Stored)) << Stored;
    EXPECT_TRUE(VerifyPassword("0A1B2C3D", Stored, Password)) << Stored;
    EXPECT_FALSE(VerifyPassword("0A1B2C3E", Stored, Password)) << Stored;
    EXPECT_FALSE(VerifyPassword("0A1B2C3D", Stored, "secret")) << Stored;
  }
  EXPECT_FALSE(IsLegacyPasswordHash(""));
  EXPECT_FALSE(VerifyPassword("", "", ""));
}

}  // namespace
}  // namespace corvane::core
