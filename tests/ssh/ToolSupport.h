// Shared helpers of the SSH tests: fixtures, a fresh temporary folder, running a real tool
// (ssh-keygen, puttygen, openssl) with its output captured, and the key object's load and save
// calls under the buffer protocol.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "tests/support/SecretComparisons.h"
#include "ssh/SSHKeys.h"

namespace corvane::ssh::test {

using platform::ByteArray;

inline ByteArray ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

inline void WriteFile(const std::string& Path, const ByteArray& Data) { WriteFile(Path, platform::StringOf(Data)); }

// A fresh folder removed with its contents when the object goes.
class TTempDir {
public:
  TTempDir() {
    std::string Template = (std::filesystem::temp_directory_path() / "corvane-ssh-XXXXXX").string();
    if (::mkdtemp(Template.data()) != nullptr) FPath = Template;
  }
  ~TTempDir() {
    std::error_code Ignored;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, Ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

  // Writes Text as Name, readable by the owner only (ssh-keygen refuses readable private keys);
  // returns the path.
  std::string Write(const std::string& Name, const std::string& Text) const {
    const std::string Path = File(Name);
    WriteFile(Path, Text);
    ::chmod(Path.c_str(), 0600);
    return Path;
  }

private:
  std::filesystem::path FPath;
};

inline std::string FixturePath(const std::string& Name) { return std::string(CORVANE_TEST_DATA_DIR) + "/" + Name; }
inline ByteArray ReadFixture(const std::string& Name) { return ReadFile(FixturePath(Name)); }
inline std::string FixtureText(const std::string& Name) { return platform::StringOf(ReadFixture(Name)); }

// True when Tool runs on this machine (e.g. "ssh-keygen").
inline bool ToolAvailable(const std::string& Tool) {
  return std::system(("command -v " + Tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The standard output of Command (run without input, so it never waits for a prompt), or
// nothing when it does not exit with 0 within 30 seconds.
inline std::optional<std::string> RunTool(const std::string& Command) {
  const std::string Bounded = "timeout 30 " + Command + " </dev/null 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen(Bounded.c_str(), "r"), ::pclose);
  if (!Pipe) return std::nullopt;
  std::string Output;
  char Chunk[4096];
  for (size_t N; (N = std::fread(Chunk, 1, sizeof(Chunk), Pipe.get())) > 0;) Output.append(Chunk, N);
  if (::pclose(Pipe.release()) != 0) return std::nullopt;
  return Output;
}

// Load calls on the bytes of a text (std::string or ByteArray).
template <class TText>
int32_t LoadPrivate(TSSHKey& Key, const TText& Text, const std::string& Passphrase) {
  return Key.LoadPrivateKey(Text.data(), static_cast<int32_t>(Text.size()), Passphrase);
}

template <class TText>
int32_t LoadPublic(TSSHKey& Key, const TText& Text) {
  return Key.LoadPublicKey(Text.data(), static_cast<int32_t>(Text.size()));
}

// Runs a save under the buffer protocol: sizing call, then the real one. Result receives the
// answer; the output is empty unless it is SSH_KEY_OK.
template <class TSave>
ByteArray SaveWith(TSave&& Save, int32_t& Result) {
  int32_t Size = 0;
  Result = Save(nullptr, Size);
  if (Result != SSH_KEY_ERR_BUFFER_TOO_SMALL) return {};
  ByteArray Out(static_cast<size_t>(Size));
  Result = Save(Out.data(), Size);
  Out.resize(Result == SSH_KEY_OK ? static_cast<size_t>(Size) : 0);
  return Out;
}

inline ByteArray SavePrivate(TSSHKey& Key, const std::string& Passphrase, int32_t& Result) {
  return SaveWith([&](void* Buffer, int32_t& Size) { return Key.SavePrivateKey(Buffer, Size, Passphrase); }, Result);
}

inline ByteArray SavePublic(TSSHKey& Key, int32_t& Result, TEOLMarker EOL = emLF) {
  return SaveWith([&](void* Buffer, int32_t& Size) { return Key.SavePublicKey(Buffer, Size, EOL); }, Result);
}

// Loads the private key file Text and checks what every loaded file gives: its format, a private
// key whose numbers agree, key material and the file's comment.
inline void ExpectPrivateKeyLoads(TSSHKey& Key, const ByteArray& Text, const std::string& Passphrase,
                                  TSSHKeyFormat Format, const std::string& Comment) {
  ASSERT_EQ(LoadPrivate(Key, Text, Passphrase), SSH_KEY_OK);
  EXPECT_EQ(Key.KeyFormat(), Format);
  EXPECT_TRUE(Key.IsPrivate());
  EXPECT_TRUE(Key.IsKeyValid());
  EXPECT_NE(Key.KeyMaterial(), nullptr);
  EXPECT_EQ(Key.Comment(), Comment);
}

// An encrypted file refuses no passphrase and a near miss alike.
inline void ExpectWrongPassphrasesRefused(const ByteArray& Text, const std::string& NearMiss) {
  TSSHKey Other;
  EXPECT_EQ(LoadPrivate(Other, Text, ""), SSH_KEY_ERR_WRONG_PASSPHRASE);
  EXPECT_EQ(LoadPrivate(Other, Text, NearMiss), SSH_KEY_ERR_WRONG_PASSPHRASE);
}

}  // namespace corvane::ssh::test
