// Free functions that the server and the tools share: the data folder, IPv4 allow-list
// matching, the texts of the SSH engine's error codes, GUID identifiers, the file version,
// Boolean column conversions, the salted password hash and three SSH key helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ssh {
class TSSHKey;
}

namespace corvane::core {

// The folder of the databases, logs and scripts, with a trailing "/": $CORVANE_DATA_DIR when
// set; else /var/lib/corvane for root, $XDG_DATA_HOME/corvane (or ~/.local/share/corvane) for
// other users. Returned whether or not it exists.
std::string GetDataFolder();
// Creates the data folder (mode 0700, parents as needed) when it is missing; false when it
// cannot.
bool ForceDataFolder();
// The data folder's folder of event scripts and script templates, with a trailing "/". Names
// are case-sensitive here: the hot backup, the restore, the editor and the server use this one.
inline constexpr std::string_view ScriptsFolderName = "Scripts/";

// The pieces between Delimiters: empty pieces count, except after a trailing delimiter; an
// empty S gives none.
std::vector<std::string> SplitString(std::string_view S, char Delimiter);
// The entries of a stored list (address and forwarding allow-lists): pieces between commas,
// blanks and line breaks, so one entry per line and comma lists read alike; no empty entries.
std::vector<std::string> SplitEntryList(std::string_view S);

// ip AND mask equals net, octet by octet; the network is not masked.
bool IPInSubnet(std::string_view ip, std::string_view net, std::string_view mask);
// An entry is an address, or an address "/" a dotted mask.
bool IPMatchesEntry(std::string_view ip, std::string_view entry);
// Any entry matches, tried in order; false for an empty list.
bool IPInList(std::string_view ip, const std::vector<std::string>& list);

// " -> " and the description of an SSH engine error code; empty for codes without one.
std::string SSHErrorText(int32_t code);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; empty when the system has no random
// bytes to give.
std::string NewGUIDStr();

std::string GetFileVersion();

constexpr int32_t BoolToInt(bool b) noexcept { return b ? 1 : 0; }
constexpr bool IntToBool(int64_t i) noexcept { return i != 0; }

// A new password salt: 4 random bytes as 8 upper-case hex digits. Raises when the random
// generator fails.
std::string NewSalt();
// The stored form of a password: PasswordHashUTF8Prefix and 32 lower-case hex digits of the
// MD5 of salt followed by the password's UTF-8 bytes, exactly as given (nothing is converted).
inline constexpr std::string_view PasswordHashUTF8Prefix = "$md5-utf8$";
std::string SaltedPasswordHash(std::string_view salt, std::string_view password);
// The form of old installations, which the importer brings in unchanged: 32 lower-case hex
// digits of the MD5 of salt followed by the password in Windows-1252. Nothing when the password
// has no Windows-1252 form that loses nothing: such a password was never hashed this way, and a
// character is never replaced to make one.
std::optional<std::string> LegacySaltedPasswordHash(std::string_view salt, std::string_view password);
// Whether password is the one Stored was made from with salt, in the form Stored names: the
// UTF-8 form when it carries PasswordHashUTF8Prefix, else the old Windows-1252 form. An empty
// Stored matches nothing.
bool PasswordHashMatches(std::string_view salt, std::string_view Stored, std::string_view password);
// Constant-time equality of a computed and a stored hash (exact, case included).
bool SameHash(std::string_view A, std::string_view B);

// A new RSA key pair as unencrypted private-key text; empty when generation fails.
std::string GenerateHostKey(int32_t bits);
// Key and the public key of PubKeyText have the same SHA-1 fingerprint.
bool KeyMatchesPubKey(ssh::TSSHKey& Key, std::string_view PubKeyText);
// "SHA-1: " 40 hex digits " [bit-length: " n "]" of an unencrypted private key text; empty for
// anything else.
std::string PrivateKeyInfo(std::string_view PrivateKeyText);

}  // namespace corvane::core
