// The in-memory key storage: copies on Add, lookup by fingerprints, removal, and the stream and
// file forms of OpenSSH public-key lines: mixed good, bad and blank lines, every line end, and a
// save that loads back.
#include "ssh/SSHKeyStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "ToolSupport.h"
#include "platform/Base64.h"
#include "tests/support/ReadLimitStream.h"

namespace corvane::ssh {
namespace {

using platform::ByteArray;

// A value-returning function cannot use ASSERT_EQ, which returns void. A failed load is therefore
// recorded as a test failure, but the caller still gets a non-null key.
std::unique_ptr<TSSHKey> BlobKey(const std::string& Fixture) {
  const ByteArray Blob = test::ReadFixture(Fixture);
  auto Key = std::make_unique<TSSHKey>();
  EXPECT_EQ(Key->LoadPublicKeyFromBlob("", Blob.data(), static_cast<int32_t>(Blob.size())), SSH_KEY_OK);
  return Key;
}

// With the default Count of 0 everything from the current position is read, hence the rewind after
// writing. Keys are added to whatever Storage already holds.
int32_t LoadText(TSSHMemoryKeyStorage& Storage, const std::string& Text, int32_t Count = 0) {
  platform::TMemoryStream Stream;
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.SetPosition(0);
  return Storage.LoadPublic(Stream, Count);
}

std::string OpenSSHLine(const std::string& AlgName, const std::string& Fixture, const std::string& Comment) {
  return AlgName + " " + platform::StringOf(platform::Base64Encode(test::ReadFixture(Fixture))) + " " + Comment;
}

const std::string RSALine = OpenSSHLine("ssh-rsa", "keygen-rsa3072.blob", "rsa@host");
const std::string DSALine = OpenSSHLine("ssh-dss", "keygen-dsa1024.blob", "dsa@host");

TEST(SSHMemoryKeyStorage, AddStoresIndependentCopiesAndIndexOfFindsTheFirst) {
  TSSHMemoryKeyStorage Storage;
  auto RSA = BlobKey("keygen-rsa3072.blob");
  auto DSA = BlobKey("keygen-dsa1024.blob");
  // Null is ignored: of the four Add calls only three count. The second Add of the RSA key is not
  // merged with the first, so the storage holds RSA, DSA, RSA.
  Storage.Add(nullptr);
  Storage.Add(RSA.get());
  Storage.Add(DSA.get());
  Storage.Add(RSA.get());
  ASSERT_EQ(Storage.Count(), 3);
  EXPECT_NE(Storage.Keys(0).get(), RSA.get());
  // With three keys the last index is 2. An index past the end gives a null pointer, which callers
  // can test for.
  EXPECT_EQ(Storage.Keys(3), nullptr);
  // The same key sits at 0 and 2, and the lower index wins.
  EXPECT_EQ(Storage.IndexOf(*RSA), 0);
  EXPECT_EQ(Storage.IndexOf(*DSA), 1);

  // Held as a separate value, so it still has the original number after the key is changed below.
  const ByteArray Modulus = RSA->RSAPublicModulus();
  // n with one bit of its last byte flipped, built from the parts: changing the last byte of a
  // copy in place trips a false array-bounds warning of the optimiser.
  ASSERT_FALSE(Modulus.empty());
  ByteArray Changed(Modulus.begin(), Modulus.end() - 1);
  // XOR with 2 flips bit 1 and leaves bit 0 alone, so an odd modulus stays odd: 0x01 would become
  // 0x03. The length does not change either.
  Changed.push_back(Modulus.back() ^ 2);
  RSA->SetRSAPublicModulus(Changed);
  EXPECT_EQ(Storage.Keys(0)->RSAPublicModulus(), Modulus) << "the stored copy does not follow the caller's key";
  // The lookup has to use the key's present numbers. A fingerprint remembered from the earlier
  // IndexOf call would still find index 0.
  EXPECT_EQ(Storage.IndexOf(*RSA), -1);
  TSSHKey Empty;
  // A key with nothing loaded matches no entry.
  EXPECT_EQ(Storage.IndexOf(Empty), -1);
}

TEST(SSHMemoryKeyStorage, RemoveAndClear) {
  TSSHMemoryKeyStorage Storage;
  auto RSA = BlobKey("keygen-rsa3072.blob");
  auto DSA = BlobKey("keygen-dsa1024.blob");
  Storage.Add(RSA.get());
  Storage.Add(DSA.get());
  // With two keys the valid indexes are 0 and 1. One past the end and a negative index are both
  // ignored, so the count stays at 2.
  Storage.Remove(2);
  Storage.Remove(-1);
  EXPECT_EQ(Storage.Count(), 2);
  // The keys behind the removed one move down, so the DSA key goes from index 1 to 0.
  Storage.Remove(0);
  ASSERT_EQ(Storage.Count(), 1);
  EXPECT_EQ(Storage.Keys(0)->Algorithm(), SSH_KEY_ALG_DSS);
  Storage.Clear();
  EXPECT_EQ(Storage.Count(), 0);
}

// A key handed out stays valid for its holder while another thread replaces the keys.
TEST(SSHMemoryKeyStorage, HandedOutKeysOutliveRemoval) {
  TSSHMemoryKeyStorage Storage;
  auto RSA = BlobKey("keygen-rsa3072.blob");
  Storage.Add(RSA.get());
  // A shared_ptr of its own keeps the key alive once the storage drops its reference. The Remove,
  // Add and Clear that follow would otherwise leave it dangling.
  const std::shared_ptr<TSSHKey> Held = Storage.Keys(0);
  Storage.Remove(0);
  Storage.Add(RSA.get());
  Storage.Clear();
  EXPECT_EQ(Held->Bits(), 3072);

  std::atomic<bool> Stop{false};
  // The thread captures locals by reference and is declared after them, so its destructor joins
  // before they are destroyed. The lambda takes no stop token, so only Stop ends the loop.
  std::jthread Replacer([&] {
    while (!Stop) {
      Storage.Add(RSA.get());
      Storage.Clear();
    }
  });
  for (int I = 0; I < 200; ++I) {
    // Null is an expected result here, seen whenever the call falls between a Clear and the next
    // Add. When a key does come back, its modulus must be whole, even if the storage is cleared
    // during the comparison.
    if (const auto Key = Storage.Keys(0)) {
      EXPECT_EQ(Key->RSAPublicModulus(), RSA->RSAPublicModulus());
    }
  }
  // Must be set before the scope ends, or the join in the destructor would wait forever.
  Stop = true;
}

TEST(SSHMemoryKeyStorage, LinesThatDoNotParseGiveTheirCode) {
  TSSHMemoryKeyStorage Storage;
  EXPECT_EQ(LoadText(Storage, ""), SSH_KEY_OK);
  // Four line ends in a row: "\r\n", "\n", "\r" and "\r\n". Blank lines are skipped without an
  // error, just like empty input.
  EXPECT_EQ(LoadText(Storage, "\r\n\n\r\r\n"), SSH_KEY_OK);
  // Both lines fail, and neither leaves a partly filled key behind.
  EXPECT_EQ(LoadText(Storage, "not a key at all\r\nx\n"), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  EXPECT_EQ(Storage.Count(), 0);
}

TEST(SSHMemoryKeyStorage, FileErrorsAndEmptySaves) {
  test::TTempDir Dir;
  TSSHMemoryKeyStorage Storage;
  EXPECT_EQ(Storage.LoadPublic(Dir.File("missing")), SSH_KEY_ERR_FILE_READ);
  // The parent folders do not exist, so the file cannot be created. Saving reports this with the
  // same code as a failed load.
  EXPECT_EQ(Storage.SavePublic(Dir.File("no/such/folder")), SSH_KEY_ERR_FILE_READ);

  platform::TMemoryStream Stream;
  // The failed load above added nothing, so the storage is still empty. Saving it succeeds and
  // writes no bytes.
  EXPECT_EQ(Storage.SavePublic(Stream), SSH_KEY_OK);
  EXPECT_EQ(Stream.Size(), 0);
  // An empty storage still creates the file, and loading that file back is a success too.
  ASSERT_EQ(Storage.SavePublic(Dir.File("empty")), SSH_KEY_OK);
  EXPECT_TRUE(test::ReadFile(Dir.File("empty")).empty());
  EXPECT_EQ(Storage.LoadPublic(Dir.File("empty")), SSH_KEY_OK);
}

TEST(SSHMemoryKeyStorageFiles, GoodBadAndBlankLines) {
  TSSHMemoryKeyStorage Storage;
  // The error code does not mean that nothing was loaded: the good line before the broken one is
  // kept.
  EXPECT_EQ(LoadText(Storage, RSALine + "\n\nssh-rsa AAAA!!!! broken\n"), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  ASSERT_EQ(Storage.Count(), 1);
  EXPECT_EQ(Storage.Keys(0)->Bits(), 3072);
  EXPECT_EQ(Storage.Keys(0)->Comment(), "rsa@host");
}

TEST(SSHMemoryKeyStorageFiles, EveryLineEndLoadsTheSameKeys) {
  // "\r\n" has to work as one line end, and a lone "\r" has to split lines as well. Otherwise the
  // two keys would run together into one line.
  for (const char* End : {"\n", "\r\n", "\r"}) {
    TSSHMemoryKeyStorage Storage;
    EXPECT_EQ(LoadText(Storage, RSALine + End + DSALine + End), SSH_KEY_OK) << End;
    ASSERT_EQ(Storage.Count(), 2);
    EXPECT_EQ(Storage.Keys(0)->Algorithm(), SSH_KEY_ALG_RSA);
    EXPECT_EQ(Storage.Keys(1)->Algorithm(), SSH_KEY_ALG_DSS);
  }
  // Count limits what is read, and a count beyond the stream reads only what is there.
  TSSHMemoryKeyStorage Storage;
  // The limit ends just after the first "\n", so one key is loaded and the cut causes no error.
  EXPECT_EQ(LoadText(Storage, RSALine + "\n" + DSALine + "\n", static_cast<int32_t>(RSALine.size() + 1)), SSH_KEY_OK);
  EXPECT_EQ(Storage.Count(), 1);
  // This text has no line end, so the last line must be parsed without one. The storage is not
  // cleared first, which takes the count from 1 to 2.
  corvane::test::TReadLimitStream Short(DSALine);
  EXPECT_EQ(Storage.LoadPublic(Short, INT32_MAX), SSH_KEY_OK);
  EXPECT_EQ(Storage.Count(), 2);
  // The read size is cut to what the stream holds, so a huge count does not lead to a request or
  // buffer of INT32_MAX bytes.
  EXPECT_EQ(Short.LargestRead(), static_cast<int64_t>(DSALine.size()));
}

TEST(SSHMemoryKeyStorageInterop, SavedFileLoadsBackAndSSHKeygenListsIt) {
  test::TTempDir Dir;
  TSSHMemoryKeyStorage Storage;
  ASSERT_EQ(LoadText(Storage, RSALine + "\n" + DSALine + "\n"), SSH_KEY_OK);
  const std::string File = Dir.File("authorized_keys");
  ASSERT_EQ(Storage.SavePublic(File), SSH_KEY_OK);
  const std::string Saved = platform::StringOf(test::ReadFile(File));
  // Equality with the input shows that saving re-encodes each blob and comment unchanged, in
  // storage order.
  EXPECT_EQ(Saved, RSALine + "\n" + DSALine + "\n");

  TSSHMemoryKeyStorage Loaded;
  ASSERT_EQ(Loaded.LoadPublic(File), SSH_KEY_OK);
  ASSERT_EQ(Loaded.Count(), 2);
  // The key comes from the other storage, so it is found by its fingerprint and not by its
  // address.
  EXPECT_EQ(Loaded.IndexOf(*Storage.Keys(1)), 1);
  // Only this last check needs the tool, so the round trip above is tested even where it is not
  // installed.
  if (test::ToolAvailable("ssh-keygen")) {
    const auto Listing = test::RunTool("ssh-keygen -l -f " + File);
    ASSERT_TRUE(Listing);
    EXPECT_NE(Listing->find("3072 SHA256:"), std::string::npos);
    EXPECT_NE(Listing->find("1024 SHA256:"), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane::ssh
