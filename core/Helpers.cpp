/*
 * Supplies the server's shared helpers for the data folder, text lists, address allow-lists, error
 * texts, identifiers, password hashes and RSA keys. An address check runs from IPInList through
 * IPMatchesEntry to IPInSubnet, which parses its three texts with ReadAddress and ReadOctet. A
 * password check picks the hash form from the stored text's prefix and ends in SameHash.
 * NewGUIDStr, GenerateHostKey and PrivateKeyInfo return an empty text on failure, so their callers
 * must test for it.
 */
#include "core/Helpers.h"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <utility>

#include "crypto/primitives/MD5.h"
#include "crypto/primitives/Random.h"
#include "crypto/primitives/SHA.h"
#include "platform/Bytes.h"
#include "platform/Charset.h"
#include "platform/ConstantTime.h"
#include "platform/Exceptions.h"
#include "ssh/SSHKeys.h"

namespace corvane::core {

namespace {

std::string EnvironmentValue(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr ? std::string(Value) : std::string();
}

// HOME takes precedence; the effective user's password database entry serves only when HOME is
// unset or empty. The result is empty when neither gives a folder.
std::string HomeFolder() {
  if (std::string Home = EnvironmentValue("HOME"); !Home.empty()) return Home;
  const passwd* Entry = ::getpwuid(::geteuid());
  return Entry != nullptr && Entry->pw_dir != nullptr ? std::string(Entry->pw_dir) : std::string();
}

// One octet text as the allow-list reads it: leading spaces, a sign, then decimal digits or
// hexadecimal digits after "$", "x" or "0x"; a 32-bit value of which the low 8 bits count.
bool ReadOctet(std::string_view Text, uint8_t& Octet) {
  size_t Pos = 0;
  while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  bool Negative = false;
  if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) Negative = Text[Pos++] == '-';
  int Base = 10;
  if (Pos < Text.size() && (Text[Pos] == '$' || Text[Pos] == 'x' || Text[Pos] == 'X')) {
    Base = 16;
    ++Pos;
  } else if (Pos + 1 < Text.size() && Text[Pos] == '0' && (Text[Pos + 1] == 'x' || Text[Pos + 1] == 'X')) {
    Base = 16;
    Pos += 2;
  }
  // Refuses empty text and a sign or prefix with no digits after it, such as "-" or "0x".
  if (Pos == Text.size()) return false;
  // Decimal text has the signed 32-bit range, including -2147483648, and hexadecimal text the full
  // 32 bits. The limit is tested after each digit, so the 64-bit Value cannot overflow however
  // long the text is.
  const uint64_t Limit = Base == 16 ? 0xFFFFFFFFu : (Negative ? 0x80000000u : 0x7FFFFFFFu);
  uint64_t Value = 0;
  for (; Pos < Text.size(); ++Pos) {
    const char C = Text[Pos];
    int Digit;
    if (C >= '0' && C <= '9') {
      Digit = C - '0';
    } else if (Base == 16 && C >= 'a' && C <= 'f') {
      Digit = C - 'a' + 10;
    } else if (Base == 16 && C >= 'A' && C <= 'F') {
      Digit = C - 'A' + 10;
    } else {
      return false;
    }
    Value = Value * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
    if (Value > Limit) return false;
  }
  // The low 8 bits are kept after any negation: "300" gives 44 and "-1" gives 255.
  Octet = static_cast<uint8_t>(Negative ? 0u - Value : Value);
  return true;
}

bool ReadAddress(std::string_view Text, uint8_t (&Octets)[4]) {
  const std::vector<std::string> Pieces = SplitString(Text, '.');
  // An empty piece in the middle still counts, so "10..0.1" passes this test and is refused by
  // ReadOctet instead.
  if (Pieces.size() != 4) return false;
  for (size_t I = 0; I < 4; ++I) {
    if (!ReadOctet(Pieces[I], Octets[I])) return false;
  }
  return true;
}

struct TSSHErrorEntry {
  int32_t Code;
  const char* Text;
};

constexpr TSSHErrorEntry SSHErrorTexts[] = {
    {1, "Invalid identification string of SSH protocol"},
    {2, "Invalid or unsupported SSH version"},
    {3, "Invalid or unsupported message code"},
    {4, "Invalid message CRC"},
    {5, "Invalid packet type"},
    {6, "Invalid packet structure"},
    {7, "Unsupported cipher"},
    {8, "Unsupported authentication type"},
    {9, "Wrong signature during public-key authentication"},
    {10, "Authentication failed"},
    {11, "Wrong packet size"},
    {101, "Remote host not allowed to connect"},
    {102, "Unspecified SSH protocol error"},
    {103, "Key exchange failed"},
    {105, "Invalid MAC of received packet"},
    {106, "Compression or decompression error"},
    {107, "Service or subsystem not available"},
    {108, "Unsupported protocol version"},
    {109, "Host key not verifiable"},
    {110, "Connection lost for unknown reasons"},
    {111, "Connection lost on remote side"},
    {112, "Too many concurrent connections"},
    {113, "Authentication canceled by user"},
    {114, "No more available authentication methods"},
    {115, "Invalid username"},
    {200, "Internal/unknown error"},
    {222, "Remote side tries to send data without an established connection"},
    {501, "Connection canceled by remote user"},
    {502, "Forwarding is not allowed"},
    {503, "Cannot validate public-key (unassigned event)"},
    {601, "Key-exchange error"},
    {603, "GSSAPI error"},
};

constexpr char FileVersion[] = "6.0.20.120";

std::string SaltedMD5(std::string_view salt, std::string_view bytes) {
  std::string Text(salt);
  Text += bytes;
  const crypto::TMessageDigest128 Digest = crypto::MD5Digest(Text.data(), static_cast<uint32_t>(Text.size()));
  // The joined text contains the password, so it is wiped before its memory is released.
  platform::SecureZero(Text.data(), Text.size());
  return platform::BytesToHex(crypto::DigestBytes(Digest));
}

}  // namespace

std::string GetDataFolder() {
  std::string Folder = EnvironmentValue("CORVANE_DATA_DIR");
  if (Folder.empty()) {
    if (::geteuid() == 0) {
      Folder = "/var/lib/corvane";
    } else {
      std::string Base = EnvironmentValue("XDG_DATA_HOME");
      // XDG base folders must be absolute, so a relative value is treated like an unset one.
      if (Base.empty() || Base.front() != '/') Base = HomeFolder() + "/.local/share";
      Folder = Base + "/corvane";
    }
  }
  // Each branch above leaves Folder non-empty, which back() requires. ForceDataFolder depends on
  // the closing separator added here.
  if (Folder.back() != '/') Folder += '/';
  return Folder;
}

bool ForceDataFolder() {
  // parent_path only strips the closing separator here, turning "/var/lib/corvane/" into
  // "/var/lib/corvane". The next parent_path is then "/var/lib", so the data folder itself is left
  // for mkdir to create with its own mode.
  const std::filesystem::path Folder = std::filesystem::path(GetDataFolder()).parent_path();
  std::error_code Error;
  std::filesystem::create_directories(Folder.parent_path(), Error);
  // Mode 0700 applies only to a folder created here; an existing one keeps its mode and counts as
  // success. Error is not read because mkdir fails too when the parent folder is absent.
  return ::mkdir(Folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Keeps empty pieces between delimiters but not one after the last: with ',' as delimiter, "a,,b"
// gives "a", "" and "b", while "a," gives just "a". Empty text gives an empty list.
std::vector<std::string> SplitString(std::string_view S, char Delimiter) {
  std::vector<std::string> List;
  size_t Start = 0;
  while (Start < S.size()) {
    const size_t End = S.find(Delimiter, Start);
    if (End == std::string_view::npos) {
      List.emplace_back(S.substr(Start));
      break;
    }
    List.emplace_back(S.substr(Start, End - Start));
    Start = End + 1;
  }
  return List;
}

std::vector<std::string> SplitEntryList(std::string_view S) {
  constexpr std::string_view Separators = ", \t\r\n";
  std::vector<std::string> List;
  for (size_t Start = S.find_first_not_of(Separators); Start != std::string_view::npos;) {
    const size_t End = S.find_first_of(Separators, Start);
    // For the last entry End is npos; substr cuts the oversized length at the end of the text, and
    // the search from npos then ends the loop.
    List.emplace_back(S.substr(Start, End - Start));
    Start = S.find_first_not_of(Separators, End);
  }
  return List;
}

bool IPInSubnet(std::string_view ip, std::string_view net, std::string_view mask) {
  uint8_t Address[4], Network[4], Mask[4];
  if (!ReadAddress(ip, Address) || !ReadAddress(net, Network) || !ReadAddress(mask, Mask)) return false;
  for (size_t I = 0; I < 4; ++I) {
    if ((Address[I] & Mask[I]) != Network[I]) return false;
  }
  return true;
}

bool IPMatchesEntry(std::string_view ip, std::string_view entry) {
  const std::vector<std::string> Pieces = SplitString(entry, '/');
  if (Pieces.size() == 1) return IPInSubnet(ip, Pieces[0], "255.255.255.255");
  if (Pieces.size() == 2) return IPInSubnet(ip, Pieces[0], Pieces[1]);
  return false;
}

bool IPInList(std::string_view ip, const std::vector<std::string>& list) {
  for (const std::string& Entry : list) {
    if (IPMatchesEntry(ip, Entry)) return true;
  }
  return false;
}

std::string SSHErrorText(int32_t code) {
  for (const TSSHErrorEntry& Entry : SSHErrorTexts) {
    // The leading arrow lets the result be appended to a message; an unknown code yields empty
    // text and adds nothing.
    if (Entry.Code == code) return std::string(" -> ") + Entry.Text;
  }
  return {};
}

std::string NewGUIDStr() {
  uint8_t G[16];
  if (::getrandom(G, sizeof(G), 0) != static_cast<ssize_t>(sizeof(G))) return {};
  // The two masks keep the random low bits and fix the high ones: 0xAB in byte 6 becomes 0x4B, and
  // 0xFF in byte 8 becomes 0xBF.
  G[6] = static_cast<uint8_t>((G[6] & 0x0F) | 0x40);  // version 4: random
  G[8] = static_cast<uint8_t>((G[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return platform::FormatText("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", G[0], G[1],
                              G[2], G[3], G[4], G[5], G[6], G[7], G[8], G[9], G[10], G[11], G[12], G[13], G[14],
                              G[15]);
}

std::string GetFileVersion() { return FileVersion; }

std::string NewSalt() {
  uint8_t Random[4];
  crypto::RandomBytes(Random, sizeof(Random));
  std::string Salt = platform::BytesToHex(Random);
  // Four random bytes make eight hexadecimal digits. Their case matters, since the hash is taken
  // over the salt's text and not over the bytes it stands for.
  for (char& C : Salt) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Salt;
}

std::string SaltedPasswordHash(std::string_view salt, std::string_view password) {
  return std::string(PasswordHashUTF8Prefix) + SaltedMD5(salt, password);
}

std::optional<std::string> LegacySaltedPasswordHash(std::string_view salt, std::string_view password) {
  std::optional<std::string> Ansi = platform::UTF8ToAnsiExact(password);
  // A password that cannot be converted has no hash of this form, so PasswordHashMatches rejects
  // it.
  if (!Ansi) return std::nullopt;
  std::string Hash = SaltedMD5(salt, *Ansi);
  platform::SecureZero(Ansi->data(), Ansi->size());
  return Hash;
}

bool PasswordHashMatches(std::string_view salt, std::string_view Stored, std::string_view password) {
  // The prefix must be tested first, as it alone tells the two forms apart; text without it is
  // compared as a legacy hash.
  if (Stored.starts_with(PasswordHashUTF8Prefix)) return SameHash(SaltedPasswordHash(salt, password), Stored);
  if (Stored.empty()) return false;
  const std::optional<std::string> Legacy = LegacySaltedPasswordHash(salt, password);
  return Legacy && SameHash(*Legacy, Stored);
}

// Uses CTEqual rather than ==, which may stop at the first difference and so show by its timing
// how much of a hash agrees.
bool SameHash(std::string_view A, std::string_view B) {
  const auto Bytes = [](std::string_view Text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
  };
  return platform::CTEqual(Bytes(A), Bytes(B));
}

std::string GenerateHostKey(int32_t bits) {
  ssh::TSSHKey Key;
  if (Key.Generate(ssh::SSH_KEY_ALG_RSA, bits) != ssh::SSH_KEY_OK) return {};
  int32_t Size = 0;
  // The call with a null buffer only asks for the length, so "buffer too small" is the expected
  // answer and any other result is a failure.
  if (Key.SavePrivateKey(nullptr, Size, "") != ssh::SSH_KEY_ERR_BUFFER_TOO_SMALL) return {};
  std::string Text(static_cast<size_t>(Size), '\0');
  if (Key.SavePrivateKey(Text.data(), Size, "") != ssh::SSH_KEY_OK) return {};
  // Size is passed in as the room available and read back as the length to keep.
  Text.resize(static_cast<size_t>(Size));
  return Text;
}

bool KeyMatchesPubKey(ssh::TSSHKey& Key, std::string_view PubKeyText) {
  ssh::TSSHKey Stored;
  if (Stored.LoadPublicKey(PubKeyText.data(), static_cast<int32_t>(PubKeyText.size())) != ssh::SSH_KEY_OK) {
    return false;
  }
  // Compares fingerprints instead of texts, so the way the stored key is written does not matter
  // once it loads.
  return crypto::DigestBytes(Stored.FingerprintSHA1()) == crypto::DigestBytes(Key.FingerprintSHA1());
}

std::string PrivateKeyInfo(std::string_view PrivateKeyText) {
  // Exceptions end in the same empty result as a key that fails to load, is invalid or has no
  // bits.
  try {
    ssh::TSSHKey Key;
    if (Key.LoadPrivateKey(PrivateKeyText.data(), static_cast<int32_t>(PrivateKeyText.size()), "") !=
            ssh::SSH_KEY_OK ||
        !Key.IsKeyValid() || Key.Bits() == 0) {
      return {};
    }
    return "SHA-1: " + platform::BytesToHex(crypto::DigestBytes(Key.FingerprintSHA1())) +
           platform::FormatText(" [bit-length: %d]", Key.Bits());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace corvane::core
