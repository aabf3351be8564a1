// Key files of the command-line program: a new RSA key pair for a user (the private half goes
// to a file in the format that the file name's extension chooses, the public half comes back
// as text for the user's stored keys), and reading a key file that is to be imported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ssh/SSHKeys.h"

namespace corvane::cli {

// The RSA modulus lengths offered for new keys, user keys and the host key alike: every client
// accepts them (OpenSSH refuses RSA keys below 1024 bits), and each is made in reasonable time.
inline constexpr int32_t KeyBitLengths[] = {1024, 2048, 4096};
bool IsKeyBitLength(int32_t Bits);

struct TKeyPairFile {
  ssh::TSSHKeyFormat Format;
  std::string FileName;
};

// ".ppk" PuTTY, ".rsa" OpenSSH, ".txt" IETF (extensions in any letter case, the name kept);
// any other extension is replaced by ".ppk", and a name without one gets it (PuTTY).
TKeyPairFile KeyPairFileFor(std::string_view FileName);

// Makes the pair, writes the private key to the file that KeyPairFileFor names (encrypted
// with Password when it is not empty) and returns the public key as text with CR LF line
// ends. Empty when the key could not be made or the file not written.
std::string GenerateKeyPair(int32_t Bits, const std::string& FileName, const std::string& Password);

// The whole content of a key file; nothing when it cannot be read or is larger than any key
// file (1 MiB).
std::optional<std::string> ReadKeyFile(const std::string& Path);

// Writes Text as the file Path, readable and writable by its owner only, replacing whatever
// Path named (a symbolic link is replaced, never written through). False on failure, with
// Path as it was.
bool WritePrivateFile(const std::string& Path, std::string_view Text);

}  // namespace corvane::cli
