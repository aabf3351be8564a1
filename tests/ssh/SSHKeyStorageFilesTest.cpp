// The key storage over OpenSSH public-key lines: mixed good, bad and blank lines, every line
// end, and a save that loads back.
#include <gtest/gtest.h>

#include "ToolSupport.h"
#include "platform/Base64.h"
#include "ssh/SSHKeyStorage.h"

namespace corvane::ssh {
namespace {

using platform::ByteArray;

// Joins the three fields of a public-key line with single blanks. The fixture holds the raw key
// blob, so it is Base64-encoded here. No line end is added, which lets each test choose its own.
std::string OpenSSHLine(const std::string& AlgName, const std::string& Fixture, const std::string& Comment) {
  return AlgName + " " + platform::StringOf(platform::Base64Encode(test::ReadFixture(Fixture))) + " " + Comment;
}

// Writing leaves the position at the end of the stream, so it goes back to 0 before the load. A
// count of 0 reads the whole stream.
int32_t LoadText(TSSHMemoryKeyStorage& Storage, const std::string& Text) {
  platform::TMemoryStream Stream;
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.SetPosition(0);
  return Storage.LoadPublic(Stream, 0);
}

// Built during static initialisation, so both fixtures are read outside any test body.
const std::string RSALine = OpenSSHLine("ssh-rsa", "keygen-rsa3072.blob", "rsa@host");
const std::string DSALine = OpenSSHLine("ssh-dss", "keygen-dsa1024.blob", "dsa@host");

TEST(SSHMemoryKeyStorageFiles, GoodBadAndBlankLines) {
  TSSHMemoryKeyStorage Storage;
  // '!' is outside the Base64 alphabet, so the third line fails. The load reports that, yet the
  // key from the first line stays in the storage and the blank line adds nothing.
  EXPECT_EQ(LoadText(Storage, RSALine + "\n\nssh-rsa AAAA!!!! broken\n"), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  ASSERT_EQ(Storage.Count(), 1);
  EXPECT_EQ(Storage.Keys(0)->Bits(), 3072);
  EXPECT_EQ(Storage.Keys(0)->Comment(), "rsa@host");
}

TEST(SSHMemoryKeyStorageFiles, EveryLineEndLoadsTheSameKeys) {
  for (const char* End : {"\n", "\r\n", "\r"}) {
    TSSHMemoryKeyStorage Storage;
    EXPECT_EQ(LoadText(Storage, RSALine + End + DSALine + End), SSH_KEY_OK) << End;
    ASSERT_EQ(Storage.Count(), 2);
    EXPECT_EQ(Storage.Keys(0)->Algorithm(), SSH_KEY_ALG_RSA);
    EXPECT_EQ(Storage.Keys(1)->Algorithm(), SSH_KEY_ALG_DSS);
  }
  // Count limits what is read.
  TSSHMemoryKeyStorage Storage;
  platform::TMemoryStream Stream;
  const std::string Text = RSALine + "\n" + DSALine + "\n";
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.SetPosition(0);
  // The count covers the RSA line and its "\n" exactly, so the DSA line behind it is never parsed.
  EXPECT_EQ(Storage.LoadPublic(Stream, static_cast<int32_t>(RSALine.size() + 1)), SSH_KEY_OK);
  EXPECT_EQ(Storage.Count(), 1);
}

TEST(SSHMemoryKeyStorageFiles, SavedFileLoadsBack) {
  test::TTempDir Dir;
  TSSHMemoryKeyStorage Storage;
  ASSERT_EQ(LoadText(Storage, RSALine + "\n" + DSALine + "\n"), SSH_KEY_OK);
  const std::string File = Dir.File("authorized_keys");
  ASSERT_EQ(Storage.SavePublic(File), SSH_KEY_OK);
  const std::string Saved = platform::StringOf(test::ReadFile(File));
  // Comparing the whole text pins key order, comments and a single "\n" after each line, the last
  // one included.
  EXPECT_EQ(Saved, RSALine + "\n" + DSALine + "\n");

  TSSHMemoryKeyStorage Loaded;
  ASSERT_EQ(Loaded.LoadPublic(File), SSH_KEY_OK);
  ASSERT_EQ(Loaded.Count(), 2);
  // The two storages hold separate key objects, so this match rests on key content. Index 1 also
  // shows that the order survived the file.
  EXPECT_EQ(Loaded.IndexOf(*Storage.Keys(1)), 1);
  if (test::ToolAvailable("ssh-keygen")) {
    const auto Listing = test::RunTool("ssh-keygen -l -f " + File);
    ASSERT_TRUE(Listing);
    // The listing starts each key's line with its bit length, followed by the hash, so both keys
    // must have been read.
    EXPECT_NE(Listing->find("3072 SHA256:"), std::string::npos);
    EXPECT_NE(Listing->find("1024 SHA256:"), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane::ssh
