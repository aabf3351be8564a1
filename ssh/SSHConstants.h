// The SSH engine's algorithm tables. Every negotiable algorithm is a small integer index per
// category (the configuration stores these indexes): its wire name, and for ciphers and MACs
// the lengths that key derivation and packet protection take from it. Also the literals of the
// identification line and name-lists, and the safe primes served for Diffie-Hellman group
// exchange with the rule that picks one. The cipher object and MAC id for an index come from
// TSSHClass::CreateSymmetricCrypto and TSSHClass::MACAlgorithmToID (SSHClass.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::ssh {

// One entry per index of a category whose indexes run First..Last (key exchange counts from
// 1, the others from 0). An index outside the range is the caller's error and raises
// std::out_of_range rather than reading past the table.
template <class T, int32_t First, int32_t Last>
struct TSSHIndexed {
  static constexpr int32_t FirstIndex = First;
  static constexpr int32_t LastIndex = Last;
  static constexpr size_t Count = static_cast<size_t>(Last - First + 1);

  static constexpr bool Contains(int32_t Index) noexcept { return Index >= First && Index <= Last; }
  constexpr const T& operator[](int32_t Index) const { return Items.at(static_cast<size_t>(Index - First)); }
  constexpr T& operator[](int32_t Index) { return Items.at(static_cast<size_t>(Index - First)); }

  std::array<T, Count> Items;
};

// The index types and a table shape per category.
using TSSHKexAlgorithm = int32_t;          // 1..9
using TSSHPublicKeyAlgorithm = int32_t;    // 0..7
using TSSHEncryptionAlgorithm = int32_t;   // 0..30
using TSSHMacAlgorithm = int32_t;          // 0..15
using TSSHCompressionAlgorithm = int32_t;  // 0..2
template <class T> using TSSHKexTable = TSSHIndexed<T, 1, 9>;
template <class T> using TSSHPublicKeyTable = TSSHIndexed<T, 0, 7>;
template <class T> using TSSHEncryptionTable = TSSHIndexed<T, 0, 30>;
template <class T> using TSSHMacTable = TSSHIndexed<T, 0, 15>;
template <class T> using TSSHCompressionTable = TSSHIndexed<T, 0, 2>;

// The indexes that code names on its own.
inline constexpr TSSHKexAlgorithm SSH_KEX_DH_GEX_SHA1 = 1;
inline constexpr TSSHKexAlgorithm SSH_KEX_DH_GROUP1_SHA1 = 2;
inline constexpr TSSHKexAlgorithm SSH_KEX_DH_GROUP14_SHA1 = 3;
inline constexpr TSSHKexAlgorithm SSH_KEX_DH_GEX_SHA256 = 4;
inline constexpr TSSHKexAlgorithm SSH_KEX_RSA1024_SHA1 = 5;
inline constexpr TSSHKexAlgorithm SSH_KEX_RSA2048_SHA256 = 6;
inline constexpr TSSHPublicKeyAlgorithm SSH_PK_DSS = 0;
inline constexpr TSSHPublicKeyAlgorithm SSH_PK_RSA = 1;
inline constexpr TSSHPublicKeyAlgorithm SSH_PK_X509_RSA = 2;
inline constexpr TSSHPublicKeyAlgorithm SSH_PK_X509_DSS = 3;
inline constexpr TSSHEncryptionAlgorithm SSH_CIPHER_NONE = 14;
inline constexpr TSSHMacAlgorithm SSH_MAC_NONE = 4;
inline constexpr TSSHCompressionAlgorithm SSH_COMPRESSION_NONE = 0;
inline constexpr TSSHCompressionAlgorithm SSH_COMPRESSION_ZLIB = 1;
// "zlib@openssh.com": the same stream, switched on once user authentication has succeeded.
inline constexpr TSSHCompressionAlgorithm SSH_COMPRESSION_ZLIB_DELAYED = 2;

// Names go on the wire one byte per character and are matched exactly.
inline constexpr TSSHKexTable<std::string_view> KexAlgorithmNames{{
    "diffie-hellman-group-exchange-sha1",    // RFC 4419 with GroupExchangePrimes, SHA-1
    "diffie-hellman-group1-sha1",            // Oakley group 2 (1024-bit), generator 2
    "diffie-hellman-group14-sha1",           // RFC 3526 group 14 (2048-bit), generator 2
    "diffie-hellman-group-exchange-sha256",  // RFC 4419, SHA-256
    "rsa1024-sha1",                          // RFC 4432, OAEP with SHA-1
    "rsa2048-sha256",                        // RFC 4432, OAEP with SHA-256
    "gss-gex-sha1-",                         // RFC 4462 name prefixes; nothing serves them
    "gss-group1-sha1-",
    "gss-group14-sha1-",
}};

// The hash of each method's exchange (ALG_UNKNOWN for the methods nothing serves).
inline constexpr TSSHKexTable<int32_t> KexAlgorithmHashes{{
    crypto::ALG_HASH_SHA1, crypto::ALG_HASH_SHA1, crypto::ALG_HASH_SHA1, crypto::ALG_HASH_SHA256, crypto::ALG_HASH_SHA1,
    crypto::ALG_HASH_SHA256, crypto::ALG_UNKNOWN, crypto::ALG_UNKNOWN, crypto::ALG_UNKNOWN,
}};

inline constexpr TSSHPublicKeyTable<std::string_view> PublicKeyAlgorithmNames{{
    "ssh-dss", "ssh-rsa", "x509v3-sign-rsa", "x509v3-sign-dss",
    "spki-sign-rsa", "spki-sign-dss", "pgp-sign-rsa", "pgp-sign-dss",
}};

inline constexpr TSSHEncryptionTable<std::string_view> EncryptionAlgorithmNames{{
    "3des-cbc",       "blowfish-cbc",   "twofish256-cbc", "twofish192-cbc", "twofish128-cbc", "aes256-cbc",
    "aes192-cbc",     "aes128-cbc",     "serpent256-cbc", "serpent192-cbc", "serpent128-cbc", "arcfour",
    "idea-cbc",       "cast128-cbc",    "none",           "des-cbc",        "aes128-ctr",     "aes192-ctr",
    "aes256-ctr",     "3des-ctr",       "blowfish-ctr",   "twofish128-ctr", "twofish192-ctr", "twofish256-ctr",
    "serpent128-ctr", "serpent192-ctr", "serpent256-ctr", "idea-ctr",       "cast128-ctr",    "arcfour128",
    "arcfour256",
}};
// Key bytes that key derivation produces for each cipher (blowfish-ctr takes 256 bits, RFC 4344,
// unlike blowfish-cbc's 128).
inline constexpr TSSHEncryptionTable<int32_t> CipherKeyLengths{{
    24, 16, 32, 24, 16, 32, 24, 16, 32, 24, 16, 16, 16, 16, 0, 8,
    16, 24, 32, 24, 32, 16, 24, 32, 16, 24, 32, 16, 16, 16, 32,
}};
// Block bytes, also the IV length that key derivation produces (RC4 takes its 8 and ignores
// them).
inline constexpr TSSHEncryptionTable<int32_t> CipherBlockSizes{{
    8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 16, 8, 8, 8, 0, 8,
    16, 16, 16, 8, 8, 16, 16, 16, 16, 16, 16, 8, 8, 8, 8,
}};

inline constexpr TSSHMacTable<std::string_view> MACAlgorithmNames{{
    "hmac-sha1",           "hmac-sha1-96",         "hmac-md5",
    "hmac-md5-96",         "none",                 "hmac-ripemd160",
    "hmac-ripemd",         "hmac-ripemd160@openssh.com",
    "hmac-sha256@ssh.com", "hmac-sha256-96@ssh.com",
    "umac-32@openssh.com", "umac-64@openssh.com",  "umac-96@openssh.com",
    "umac-128@openssh.com", "hmac-sha2-256",       "hmac-sha2-512",
}};
// Key bytes that key derivation produces for each MAC.
inline constexpr TSSHMacTable<int32_t> MACKeyLengths{{20, 20, 16, 16, 0, 20, 20, 20, 32, 32, 16, 16, 16, 16, 32, 64}};
// MAC bytes sent and checked per packet: the first ones of the algorithm's output.
inline constexpr TSSHMacTable<int32_t> MACLengths{{20, 12, 16, 12, 0, 20, 20, 20, 32, 12, 4, 8, 12, 16, 32, 64}};

inline constexpr TSSHCompressionTable<std::string_view> CompressionAlgorithmNames{{
    "none", "zlib", "zlib@openssh.com",
}};

// The start of an identification line, the separator between protocol and software version,
// and the name-list separator.
inline constexpr std::string_view SSHIdentificationPrefix = "SSH-";
inline constexpr std::string_view SSHVersionSeparator = "-";
inline constexpr std::string_view SSHNameListSeparator = ",";

// The index whose name is exactly Name, if any.
template <class TTable>
std::optional<int32_t> FindSSHAlgorithm(const TTable& Names, std::string_view Name) {
  for (int32_t Index = TTable::FirstIndex; Index <= TTable::LastIndex; ++Index)
    if (Names[Index] == Name) return Index;
  return std::nullopt;
}

// Group exchange: 198 safe primes p (p and (p - 1) / 2 prime), by size ascending and ascending
// within a size: 41 of 1024 bits, 35 of 1536, 37 of 2048, 41 of 3072, 30 of 4096 and 14 of
// 6144. The generator is 2 where p mod 24 = 11 and 5 where p mod 24 = 23.
inline constexpr size_t GroupExchangePrimeCount = 198;
inline constexpr int32_t GroupExchangeMaxSize = 6144;
// Bit size of each row's prime.
extern const std::array<int32_t, GroupExchangePrimeCount> GroupExchangePrimeSizes;
// The prime as upper-case hexadecimal text, size / 4 digits.
extern const std::array<std::string_view, GroupExchangePrimeCount> GroupExchangePrimes;
extern const std::array<int32_t, GroupExchangePrimeCount> GroupExchangeGenerators;

// The row to serve a client that prefers PreferredSize bits (its minimum and maximum are not
// consulted): a random one among the rows of the smallest size that is at least PreferredSize.
// Nothing above GroupExchangeMaxSize.
std::optional<size_t> ChooseGroupExchangePrime(uint32_t PreferredSize);

}  // namespace corvane::ssh
