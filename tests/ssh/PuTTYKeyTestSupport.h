// Helpers of the PuTTY and SSH1 key-file tests: fixtures, a scratch directory, puttygen runs and
// the buffer protocol of the key object's save operations.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "crypto/framework/DSA.h"
#include "crypto/framework/RSA.h"
#include "platform/Bytes.h"
#include "ssh/SSHKeys.h"

namespace corvane::ssh::puttytest {

using platform::ByteArray;

// A file that cannot be opened gives an empty array, not an error, so a wrong path shows up only
// in what the caller does with the bytes.
inline ByteArray ReadFileBytes(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return ByteArray(std::istreambuf_iterator<char>(In), {});
}

inline ByteArray Fixture(const std::string& Name) {
  return ReadFileBytes(std::filesystem::path(CORVANE_TEST_DATA_DIR) / Name);
}

inline std::string FixtureText(const std::string& Name) { return platform::StringOf(Fixture(Name)); }

// Replaces an existing file. The stream closes on return, so another process such as puttygen can
// read the data right after the call.
inline void WriteFileBytes(const std::filesystem::path& Path, const ByteArray& Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

// A fresh directory removed with the object.
class TScratchDir {
public:
  TScratchDir() {
    // The process id separates test processes running at once and the counter separates objects
    // within one: the second object of process 1234 gets a name ending in 1234-2.
    static int Counter = 0;
    FPath = std::filesystem::temp_directory_path() /
            ("corvane-putty-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter));
    std::filesystem::create_directories(FPath);
  }
  ~TScratchDir() {
    // The error_code overload keeps a failed removal from throwing, which would end the process
    // from inside a destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  // A copy would remove the same directory a second time, and the first removal would pull it from
  // under the other object.
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

private:
  std::filesystem::path FPath;
};

inline bool PuTTYgenAvailable() { return std::system("puttygen --version >/dev/null 2>&1") == 0; }

// puttygen with Arguments (already quoted); its standard output, or nothing when it fails.
inline std::optional<std::string> RunPuTTYgen(const std::string& Arguments) {
  FILE* Pipe = ::popen(("puttygen " + Arguments + " 2>/dev/null").c_str(), "r");
  // A missing puttygen does not end here, since the shell itself still starts; it shows up as a
  // nonzero exit status at pclose.
  if (Pipe == nullptr) return std::nullopt;
  std::string Output;
  std::array<char, 4096> Chunk{};
  // Reading goes on until fread returns 0, so the pipe is drained before pclose waits for the
  // process.
  size_t Count;
  while ((Count = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) > 0) Output.append(Chunk.data(), Count);
  // A nonzero status discards output already read, so callers never get part of a failed run.
  if (::pclose(Pipe) != 0) return std::nullopt;
  return Output;
}

// The stored private key is consistent (RSA: the PKCS#1 key checks; DSA: y = g^x mod p).
inline bool PrivateKeyConsistent(const TSSHKey& Key) {
  const auto Size = [](const ByteArray& V) { return static_cast<int32_t>(V.size()); };
  // Any algorithm other than RSA takes the DSA check below, so Key must hold one of these two
  // kinds.
  if (Key.Algorithm() == SSH_KEY_ALG_RSA)
    return crypto::RSAValidatePrivateKey(Key.KeyBlob().data(), Size(Key.KeyBlob()));
  return crypto::DSAValidateKey(Key.DSSP().data(), Size(Key.DSSP()), Key.DSSQ().data(), Size(Key.DSSQ()),
                                Key.DSSG().data(), Size(Key.DSSG()), Key.DSSY().data(), Size(Key.DSSY()),
                                Key.DSSX().data(), Size(Key.DSSX()), true, false);
}

inline int32_t LoadPrivate(TSSHKey& Key, const ByteArray& Text, const std::string& Passphrase) {
  return Key.LoadPrivateKey(Text.data(), static_cast<int32_t>(Text.size()), Passphrase);
}

inline int32_t LoadPublic(TSSHKey& Key, const ByteArray& Text) {
  return Key.LoadPublicKey(Text.data(), static_cast<int32_t>(Text.size()));
}

// Runs a save under the buffer protocol: sizing call, then the real one.
template <class TSave>
ByteArray SaveWith(TSave&& Save, int32_t& Result) {
  int32_t Size = 0;
  Result = Save(nullptr, Size);
  // Any other code, success included, ends the save with an empty array; Result tells the caller
  // which it was.
  if (Result != SSH_KEY_ERR_BUFFER_TOO_SMALL) return {};
  ByteArray Out(static_cast<size_t>(Size));
  // Size goes in as the room available and comes back as the length written. If sizing asked for
  // 1500 bytes and the save wrote 1460, the array is cut to 1460; a failure empties it.
  Result = Save(Out.data(), Size);
  Out.resize(Result == SSH_KEY_OK ? static_cast<size_t>(Size) : 0);
  return Out;
}

inline ByteArray SavePrivate(TSSHKey& Key, const std::string& Passphrase, int32_t& Result) {
  return SaveWith([&](void* Buffer, int32_t& Size) { return Key.SavePrivateKey(Buffer, Size, Passphrase); }, Result);
}

inline ByteArray SavePublic(TSSHKey& Key, int32_t& Result) {
  // emLF is fixed here; a test that needs another value has to call SaveWith with its own lambda.
  return SaveWith([&](void* Buffer, int32_t& Size) { return Key.SavePublicKey(Buffer, Size, emLF); }, Result);
}

}  // namespace corvane::ssh::puttytest
