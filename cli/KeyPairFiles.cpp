/*
 * Creates RSA key pairs, keeps the private half in a file and hands the public half back as text,
 * and reads key files with a size limit. GenerateKeyPair lets KeyPairFileFor choose format and
 * file name, gets both texts through SaveText and stores the private one with WritePrivateFile.
 * Failures are reported by an empty or false result.
 */
#include "cli/KeyPairFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Bytes.h"
#include "platform/Text.h"

namespace corvane::cli {

bool IsKeyBitLength(int32_t Bits) {
  return std::find(std::begin(KeyBitLengths), std::end(KeyBitLengths), Bits) != std::end(KeyBitLengths);
}

namespace {

constexpr size_t MaxKeyFileSize = 1024 * 1024;

// A key text under the key object's buffer protocol: the size first, then the text; empty
// when either call fails.
template <class TSave>
std::string SaveText(TSave&& Save) {
  int32_t Size = 0;
  // The call without a buffer is expected to fail with "too small" and leave the needed size in
  // Size; any other result ends the attempt.
  if (Save(nullptr, Size) != ssh::SSH_KEY_ERR_BUFFER_TOO_SMALL) return {};
  std::string Text(static_cast<size_t>(Size), '\0');
  if (Save(Text.data(), Size) != ssh::SSH_KEY_OK) {
    // The buffer may already hold part of a private key.
    platform::SecureZero(Text.data(), Text.size());
    return {};
  }
  Text.resize(static_cast<size_t>(Size));
  return Text;
}

bool WriteAll(int Handle, std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t Written = ::write(Handle, Text.data(), Text.size());
    if (Written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, since retrying it could loop forever.
    if (Written <= 0) return false;
    Text.remove_prefix(static_cast<size_t>(Written));
  }
  return true;
}

}  // namespace

TKeyPairFile KeyPairFileFor(std::string_view FileName) {
  const size_t Dot = FileName.rfind('.');
  const size_t Slash = FileName.rfind('/');
  // A dot counts only after the last slash: "/keys.d/id" has no extension and becomes
  // "/keys.d/id.ppk".
  const bool HasExtension = Dot != std::string_view::npos && (Slash == std::string_view::npos || Dot > Slash);
  const std::string Extension = HasExtension ? platform::LowerCaseASCII(FileName.substr(Dot)) : std::string();
  if (Extension == ".ppk") return {ssh::kfPuTTY, std::string(FileName)};
  if (Extension == ".rsa") return {ssh::kfOpenSSH, std::string(FileName)};
  if (Extension == ".txt") return {ssh::kfIETF, std::string(FileName)};
  // An unknown extension is replaced, so "id.pem" is written as "id.ppk" and the file's name can
  // differ from the one given.
  return {ssh::kfPuTTY, std::string(FileName.substr(0, HasExtension ? Dot : FileName.size())) + ".ppk"};
}

std::string GenerateKeyPair(int32_t Bits, const std::string& FileName, const std::string& Password) {
  try {
    ssh::TSSHKey Key;
    if (Key.Generate(ssh::SSH_KEY_ALG_RSA, Bits) != ssh::SSH_KEY_OK) return {};
    const TKeyPairFile File = KeyPairFileFor(FileName);
    Key.SetKeyFormat(File.Format);
    std::string PublicKey =
        SaveText([&](void* Buffer, int32_t& Size) { return Key.SavePublicKey(Buffer, Size, ssh::emCRLF); });
    std::string PrivateKey =
        SaveText([&](void* Buffer, int32_t& Size) { return Key.SavePrivateKey(Buffer, Size, Password); });
    // Nothing is written unless both texts exist, so a failed export leaves an existing file
    // untouched.
    const bool Written = !PublicKey.empty() && !PrivateKey.empty() && WritePrivateFile(File.FileName, PrivateKey);
    platform::SecureZero(PrivateKey.data(), PrivateKey.size());
    return Written ? PublicKey : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<std::string> ReadKeyFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) return std::nullopt;
  // One byte above the limit tells a file of exactly 1048576 bytes, which is accepted, from a
  // larger one.
  std::string Text(MaxKeyFileSize + 1, '\0');
  In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  // A short read sets the fail and end flags, which is normal here, so only bad() is tested.
  if (In.bad() || static_cast<size_t>(In.gcount()) > MaxKeyFileSize) return std::nullopt;
  Text.resize(static_cast<size_t>(In.gcount()));
  return Text;
}

bool WritePrivateFile(const std::string& Path, std::string_view Text) {
  const std::filesystem::path Target(Path);
  const std::filesystem::path Folder = Target.has_parent_path() ? Target.parent_path() : ".";
  // A new file of our own beside the target, renamed over it: the rename replaces a symbolic
  // link itself, and the key is never readable by others, not even for a moment.
  std::string Temporary = (Folder / ".corvcli-key-XXXXXX").string();
  // Fills in the X's in place, so Temporary holds the real name from here on.
  const int Handle = ::mkostemp(Temporary.data(), O_CLOEXEC);
  if (Handle < 0) return false;
  // Data must reach the disk before the rename, or a crash could leave the target name on an
  // incomplete key.
  const bool Written = WriteAll(Handle, Text) && ::fsync(Handle) == 0;
  // Kept as a statement of its own so that the handle is closed even after a failed write.
  const bool Closed = ::close(Handle) == 0;
  if (Written && Closed && std::rename(Temporary.c_str(), Path.c_str()) == 0) return true;
  ::unlink(Temporary.c_str());
  return false;
}

}  // namespace corvane::cli
