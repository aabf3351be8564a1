// Fixtures and the openssl command line partner of the RSA and DSA tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Bytes.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto::test {

// A missing fixture records a failure under its name but does not stop the test, which goes on
// with empty bytes.
inline platform::ByteArray ReadFixture(const std::string& Name) {
  std::ifstream In(std::string(CORVANE_TEST_DATA_DIR) + "/pk/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline std::string FixturePath(const std::string& Name) { return std::string(CORVANE_TEST_DATA_DIR) + "/pk/" + Name; }

inline bool OpenSSLAvailable() { return std::system("openssl version > /dev/null 2>&1") == 0; }

// True when the openssl command (arguments after "openssl") exits with 0 within 30 seconds.
inline bool RunOpenSSL(const std::string& Arguments) {
  // Input from /dev/null makes a prompt meet end of file instead of waiting. Arguments pass
  // through the shell, so callers must quote where it matters.
  return std::system(("timeout 30 openssl " + Arguments + " < /dev/null > /dev/null 2>&1").c_str()) == 0;
}

// A fresh folder removed with its contents when the object goes.
class TTempDir {
public:
  TTempDir() {
    std::string Template = (std::filesystem::temp_directory_path() / "corvane-pk-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    FPath = ::mkdtemp(Template.data());
  }
  ~TTempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  // Two copies would both remove the same folder.
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string Write(const std::string& Name, const platform::ByteArray& Data) const {
    const std::string Path = FPath + "/" + Name;
    // The temporary stream closes at the end of this statement, so the data is in the file before
    // another process opens the path.
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()),
                                                static_cast<std::streamsize>(Data.size()));
    return Path;
  }
  platform::ByteArray Read(const std::string& Name) const {
    std::ifstream In(FPath + "/" + Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  std::string Path(const std::string& Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};

// A macro because GTEST_SKIP returns from the function it stands in; it has to be used directly in
// the test body.
#define CORVANE_REQUIRE_OPENSSL() \
  if (!OpenSSLAvailable()) GTEST_SKIP() << "openssl command line tool not installed"

}  // namespace corvane::crypto::test
