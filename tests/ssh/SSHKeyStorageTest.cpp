// The in-memory key storage: copies on Add, lookup by fingerprints, removal, and the stream and
// file forms where no key line needs to parse.
#include "ssh/SSHKeyStorage.h"

#include <gtest/gtest.h>

#include "ToolSupport.h"

namespace corvane::ssh {
namespace {

using platform::ByteArray;

std::unique_ptr<TSSHKey> BlobKey(const std::string& Fixture) {
  const ByteArray Blob = test::ReadFixture(Fixture);
  auto Key = std::make_unique<TSSHKey>();
  EXPECT_EQ(Key->LoadPublicKeyFromBlob("", Blob.data(), static_cast<int32_t>(Blob.size())), SSH_KEY_OK);
  return Key;
}

int32_t LoadText(TSSHMemoryKeyStorage& Storage, const std::string& Text) {
  platform::TMemoryStream Stream;
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.SetPosition(0);
  return Storage.LoadPublic(Stream, 0);
}

TEST(SSHMemoryKeyStorage, AddStoresIndependentCopiesAndIndexOfFindsTheFirst) {
  TSSHMemoryKeyStorage Storage;
  auto RSA = BlobKey("keygen-rsa3072.blob");
  auto DSA = BlobKey("keygen-dsa1024.blob");
  Storage.Add(nullptr);
  Storage.Add(RSA.get());
  Storage.Add(DSA.get());
  Storage.Add(RSA.get());
  ASSERT_EQ(Storage.Count(), 3);
  EXPECT_NE(Storage.Keys(0), RSA.get());
  EXPECT_EQ(Storage.Keys(3), nullptr);
  EXPECT_EQ(Storage.IndexOf(*RSA), 0);
  EXPECT_EQ(Storage.IndexOf(*DSA), 1);

  const ByteArray Modulus = RSA->RSAPublicModulus();
  ByteArray Changed = Modulus;
  Changed.back() ^= 2;
  RSA->SetRSAPublicModulus(Changed);
  EXPECT_EQ(Storage.Keys(0)->RSAPublicModulus(), Modulus) << "the stored copy does not follow the caller's key";
  EXPECT_EQ(Storage.IndexOf(*RSA), -1);
  TSSHKey Empty;
  EXPECT_EQ(Storage.IndexOf(Empty), -1);
}

TEST(SSHMemoryKeyStorage, RemoveAndClear) {
  TSSHMemoryKeyStorage Storage;
  auto RSA = BlobKey("keygen-rsa3072.blob");
  auto DSA = BlobKey("keygen-dsa1024.blob");
  Storage.Add(RSA.get());
  Storage.Add(DSA.get());
  Storage.Remove(2);
  Storage.Remove(-1);
  EXPECT_EQ(Storage.Count(), 2);
  Storage.Remove(0);
  ASSERT_EQ(Storage.Count(), 1);
  EXPECT_EQ(Storage.Keys(0)->Algorithm(), SSH_KEY_ALG_DSS);
  Storage.Clear();
  EXPECT_EQ(Storage.Count(), 0);
}

TEST(SSHMemoryKeyStorage, LinesThatDoNotParseGiveTheirCode) {
  TSSHMemoryKeyStorage Storage;
  EXPECT_EQ(LoadText(Storage, ""), SSH_KEY_OK);
  EXPECT_EQ(LoadText(Storage, "\r\n\n\r\r\n"), SSH_KEY_OK);
  EXPECT_EQ(LoadText(Storage, "not a key at all\r\nx\n"), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  EXPECT_EQ(Storage.Count(), 0);
}

TEST(SSHMemoryKeyStorage, FileErrorsAndEmptySaves) {
  test::TTempDir Dir;
  TSSHMemoryKeyStorage Storage;
  EXPECT_EQ(Storage.LoadPublic(Dir.File("missing")), SSH_KEY_ERR_FILE_READ);
  EXPECT_EQ(Storage.SavePublic(Dir.File("no/such/folder")), SSH_KEY_ERR_FILE_READ);

  platform::TMemoryStream Stream;
  EXPECT_EQ(Storage.SavePublic(Stream), SSH_KEY_OK);
  EXPECT_EQ(Stream.Size(), 0);
  ASSERT_EQ(Storage.SavePublic(Dir.File("empty")), SSH_KEY_OK);
  EXPECT_TRUE(test::ReadFile(Dir.File("empty")).empty());
  EXPECT_EQ(Storage.LoadPublic(Dir.File("empty")), SSH_KEY_OK);
}

}  // namespace
}  // namespace corvane::ssh
