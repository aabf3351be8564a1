// The key work behind the console's key dialogs: a key pair generated for an end user, and a
// public key imported for an account. What an account stores of a key is always the public key
// written anew from the loaded key, never the text it came from, so private material that a
// file or a paste also held cannot reach the database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ssh/SSHKeys.h"

namespace corvane::console {

// What the key grid's row gets: bit length, SHA-1 fingerprint (40 lower-case hex digits) and
// public-key text.
struct TKeyRow {
  int32_t KeyBits = 0;
  std::string KeySHA;
  std::string ActualKey;
};

// The private-key format of a file name's extension: ".ppk" PuTTY, ".rsa" OpenSSH, ".txt" IETF
// (compared in lower case); any other extension OpenSSH.
ssh::TSSHKeyFormat KeyFormatForFile(std::string_view FileName);

// A new RSA key pair of Bits: the private key, protected by Passphrase unless it is empty, is
// written to FileName (mode 0600, replacing an existing file) in the format of its extension;
// the row holds the public key in that format with CR LF line ends. Raises EBaseError.
TKeyRow GenerateKeyPair(int32_t Bits, const std::string& FileName, const std::string& Passphrase);

// The row of a public key in any format the key class reads, from a file or from text (blank
// lines around it are ignored); false when it does not load as a key.
bool ImportPublicKeyFile(const std::string& FileName, TKeyRow& Row);
bool ImportPublicKeyText(std::string_view Text, TKeyRow& Row);

}  // namespace corvane::console
