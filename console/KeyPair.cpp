/*
 * Turns key material into the row that the key grid stores: a TSSHKey is generated or loaded,
 * given a text format, and read by RowOf. The format has to be set before RowOf runs, because the
 * public text is written from the key object. For a generated pair the private key file is written
 * last, so a row is returned only when the file is in place.
 */
#include "console/KeyPair.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "crypto/primitives/SHA.h"
#include "platform/Bytes.h"
#include "platform/Descriptor.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace corvane::console {

namespace {

// Works in two calls: the first passes no buffer and must answer "too small", which leaves the
// needed length in Size; any other answer is an error. The second fills the text, and the final
// resize cuts it to the length then reported.
std::string PublicText(ssh::TSSHKey& Key) {
  int32_t Size = 0;
  if (Key.SavePublicKey(nullptr, Size, ssh::emCRLF) != ssh::SSH_KEY_ERR_BUFFER_TOO_SMALL) {
    throw platform::EBaseError("Cannot write the public key");
  }
  std::string Text(static_cast<size_t>(Size), '\0');
  if (Key.SavePublicKey(Text.data(), Size, ssh::emCRLF) != ssh::SSH_KEY_OK) {
    throw platform::EBaseError("Cannot write the public key");
  }
  Text.resize(static_cast<size_t>(Size));
  return Text;
}

TKeyRow RowOf(ssh::TSSHKey& Key) {
  return {Key.Bits(), platform::BytesToHex(crypto::DigestBytes(Key.FingerprintSHA1())), PublicText(Key)};
}

// Written beside the target and moved over it, so the secret is never readable by others,
// not even for a moment, and an existing file is replaced whole or not at all.
void WritePrivateFile(const std::string& FileName, const std::string& Text) {
  const std::filesystem::path Path(FileName);
  // The same folder is needed because rename cannot cross file systems. "/srv/key.ppk" gives
  // "/srv/.key.ppk.XXXXXX", whose last six letters mkstemp replaces to make the name unique.
  std::string Temporary = (Path.parent_path() / ("." + Path.filename().string() + ".XXXXXX")).string();
  const platform::TDescriptor File(::mkstemp(Temporary.data()));
  if (!File.Valid()) throw platform::EBaseError("Cannot create " + FileName);
  bool Written = ::fchmod(File.Get(), 0600) == 0;
  // write may take just a part, so each round continues at Done: if 1000 of 1700 bytes went out,
  // the next call offers 700.
  for (size_t Done = 0; Written && Done < Text.size();) {
    const ssize_t Count = ::write(File.Get(), Text.data() + Done, Text.size() - Done);
    Written = Count > 0;
    Done += Written ? static_cast<size_t>(Count) : 0;
  }
  // The data is flushed before the rename, so that a crash does not leave the final name on
  // contents that had not reached the disk.
  if (!Written || ::fsync(File.Get()) != 0 || ::rename(Temporary.c_str(), FileName.c_str()) != 0) {
    ::unlink(Temporary.c_str());
    throw platform::EBaseError("Cannot write " + FileName);
  }
}

}  // namespace

// "Key.PPK" gives kfPuTTY, and a name without an extension, such as "id_rsa", gives kfOpenSSH.
ssh::TSSHKeyFormat KeyFormatForFile(std::string_view FileName) {
  const std::string Extension = platform::LowerCaseASCII(std::filesystem::path(FileName).extension().string());
  if (Extension == ".ppk") return ssh::kfPuTTY;
  if (Extension == ".txt") return ssh::kfIETF;
  return ssh::kfOpenSSH;
}

TKeyRow GenerateKeyPair(int32_t Bits, const std::string& FileName, const std::string& Passphrase) {
  ssh::TSSHKey Key;
  if (Key.Generate(ssh::SSH_KEY_ALG_RSA, Bits) != ssh::SSH_KEY_OK) throw platform::EBaseError("Cannot generate the key");
  Key.SetKeyFormat(KeyFormatForFile(FileName));
  TKeyRow Row = RowOf(Key);
  int32_t Size = 0;
  // Size is asked for first, as in PublicText.
  if (Key.SavePrivateKey(nullptr, Size, Passphrase) != ssh::SSH_KEY_ERR_BUFFER_TOO_SMALL) {
    throw platform::EBaseError("Cannot write the private key");
  }
  std::string Private(static_cast<size_t>(Size), '\0');
  if (Key.SavePrivateKey(Private.data(), Size, Passphrase) != ssh::SSH_KEY_OK) {
    throw platform::EBaseError("Cannot write the private key");
  }
  Private.resize(static_cast<size_t>(Size));
  WritePrivateFile(FileName, Private);
  return Row;
}

bool ImportPublicKeyFile(const std::string& FileName, TKeyRow& Row) {
  ssh::TSSHKey Key;
  if (Key.LoadPublicKey(FileName) != ssh::SSH_KEY_OK || Key.Bits() == 0) return false;
  Key.SetKeyFormat(ssh::kfOpenSSH);
  // Row is assigned only on success; a false return leaves the caller's row unchanged.
  Row = RowOf(Key);
  return true;
}

bool ImportPublicKeyText(std::string_view Text, TKeyRow& Row) {
  const std::string Trimmed(platform::TrimControls(Text));
  ssh::TSSHKey Key;
  if (Trimmed.empty() || Key.LoadPublicKey(Trimmed.data(), static_cast<int32_t>(Trimmed.size())) != ssh::SSH_KEY_OK ||
      Key.Bits() == 0) {
    return false;
  }
  Key.SetKeyFormat(ssh::kfOpenSSH);
  Row = RowOf(Key);
  return true;
}

}  // namespace corvane::console
