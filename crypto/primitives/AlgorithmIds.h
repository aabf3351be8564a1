// Algorithm identifiers, their object identifiers and the conversions between them.
// An identifier's class is (id & 0x7FFFFF00); a second space of small numbers names the
// public-key and signature algorithms.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bytes.h"

namespace corvane::crypto {

// Belongs to no class: masked with 0x7FFFFF00 it gives 0x7F00, so every class test below rejects
// it. Compare with this constant to detect failure, never with 0, which is a valid id.
constexpr int32_t ALG_UNKNOWN = 0x7FFF;

// Symmetric ciphers
constexpr int32_t ALG_CIPHER_RC4 = 0x7001;
constexpr int32_t ALG_CIPHER_DES = 0x7002;
constexpr int32_t ALG_CIPHER_3DES = 0x7003;
constexpr int32_t ALG_CIPHER_RC2 = 0x7004;
constexpr int32_t ALG_CIPHER_AES128 = 0x7005;
constexpr int32_t ALG_CIPHER_AES192 = 0x7006;
constexpr int32_t ALG_CIPHER_AES256 = 0x7007;
constexpr int32_t ALG_CIPHER_IDENTITY = 0x700A;
constexpr int32_t ALG_CIPHER_BLOWFISH = 0x7010;
constexpr int32_t ALG_CIPHER_TWOFISH = 0x7011;
constexpr int32_t ALG_CIPHER_CAST128 = 0x7013;
constexpr int32_t ALG_CIPHER_IDEA = 0x7014;
// Names no key length and has no OID; only the 128, 192 and 256 variants below convert to octets.
constexpr int32_t ALG_CIPHER_SERPENT = 0x7015;
constexpr int32_t ALG_CIPHER_TWOFISH128 = 0x7016;
constexpr int32_t ALG_CIPHER_TWOFISH192 = 0x7017;
constexpr int32_t ALG_CIPHER_TWOFISH256 = 0x7018;
constexpr int32_t ALG_CIPHER_SERPENT128 = 0x701C;
constexpr int32_t ALG_CIPHER_SERPENT192 = 0x701D;
constexpr int32_t ALG_CIPHER_SERPENT256 = 0x701E;
// Has no OID, so AlgorithmIdToOID gives an empty array for it.
constexpr int32_t ALG_CIPHER_GENERIC = 0x7022;

// Hash functions
constexpr int32_t ALG_HASH_SHA1 = 0x7101;
constexpr int32_t ALG_HASH_MD5 = 0x7102;
constexpr int32_t ALG_HASH_MD2 = 0x7103;
constexpr int32_t ALG_HASH_SHA256 = 0x7104;
constexpr int32_t ALG_HASH_SHA384 = 0x7105;
constexpr int32_t ALG_HASH_SHA512 = 0x7106;
constexpr int32_t ALG_HASH_SHA224 = 0x7107;
constexpr int32_t ALG_HASH_MD4 = 0x7108;
constexpr int32_t ALG_HASH_RIPEMD160 = 0x7109;
constexpr int32_t ALG_HASH_CRC32 = 0x710A;
// Converts to the text ssl-hash through AlgorithmIdToOID, but to an empty array through
// HashAlgorithmIdToOID.
constexpr int32_t ALG_HASH_SSL3 = 0x710B;

// Password-based encryption
constexpr int32_t ALG_PBE_SHA1_RC4_128 = 0x7201;
constexpr int32_t ALG_PBE_SHA1_RC4_40 = 0x7202;
constexpr int32_t ALG_PBE_SHA1_3DES = 0x7203;
constexpr int32_t ALG_PBE_SHA1_RC2_128 = 0x7204;
constexpr int32_t ALG_PBE_SHA1_RC2_40 = 0x7205;
constexpr int32_t ALG_PBE_MD2_DES = 0x7221;
constexpr int32_t ALG_PBE_MD2_RC2 = 0x7222;
constexpr int32_t ALG_PBE_MD5_DES = 0x7223;
constexpr int32_t ALG_PBE_MD5_RC2 = 0x7224;
constexpr int32_t ALG_PBE_SHA1_DES = 0x7225;
constexpr int32_t ALG_PBE_SHA1_RC2 = 0x7226;
// Has no entry in the PBE table, unlike ALG_PBES2, so it converts to an empty array.
constexpr int32_t ALG_PBES1 = 0x7241;
constexpr int32_t ALG_PBES2 = 0x7242;
constexpr int32_t ALG_PBKDF1 = 0x7251;
constexpr int32_t ALG_PBKDF2 = 0x7252;

// Message authentication codes
constexpr int32_t ALG_MAC_HMAC_SHA1 = 0x7301;
constexpr int32_t ALG_MAC_HMAC_SHA224 = 0x7302;
constexpr int32_t ALG_MAC_HMAC_SHA256 = 0x7303;
constexpr int32_t ALG_MAC_HMAC_SHA384 = 0x7304;
constexpr int32_t ALG_MAC_HMAC_SHA512 = 0x7305;
constexpr int32_t ALG_MAC_HMAC_MD5 = 0x7306;
constexpr int32_t ALG_MAC_HMAC_RIPEMD160 = 0x7307;
// Has neither an identifier nor a digest size: the conversions give an empty array and -1.
constexpr int32_t ALG_MAC_GENERIC = 0x7308;
constexpr int32_t ALG_MAC_UMAC32 = 0x7310;
constexpr int32_t ALG_MAC_UMAC64 = 0x7311;
constexpr int32_t ALG_MAC_UMAC96 = 0x7312;
constexpr int32_t ALG_MAC_UMAC128 = 0x7313;

// Public-key algorithms
constexpr int32_t ALG_PK_RSA = 0x7401;
constexpr int32_t ALG_PK_DSA = 0x7402;
// Produced from the small numbers 15 to 22 by PublicKeyIdOfSignatureAlgorithm. It has no OID in
// the tables.
constexpr int32_t ALG_PK_EC = 0x7405;
constexpr int32_t ALG_PK_DH = 0x7407;

// Small numbers of public-key and signature algorithms
constexpr int32_t ALG_SIG_RSA = 0;
constexpr int32_t ALG_SIG_MD2_RSA = 1;
constexpr int32_t ALG_SIG_MD5_RSA = 2;
constexpr int32_t ALG_SIG_SHA1_RSA = 3;
// Stands for both the bare DSA key algorithm and a DSA signature with no hash named, so
// HashIdOfSignatureAlgorithm gives ALG_UNKNOWN.
constexpr int32_t ALG_SIG_DSA = 4;
constexpr int32_t ALG_SIG_DSA_SHA1 = 5;
constexpr int32_t ALG_SIG_DH = 6;
constexpr int32_t ALG_SIG_SHA224_RSA = 7;
constexpr int32_t ALG_SIG_SHA256_RSA = 8;
constexpr int32_t ALG_SIG_SHA384_RSA = 9;
constexpr int32_t ALG_SIG_SHA512_RSA = 10;
constexpr int32_t ALG_SIG_RSA_PSS = 11;
constexpr int32_t ALG_SIG_RSA_OAEP = 12;
constexpr int32_t ALG_SIG_RIPEMD160_RSA = 13;
// Lies outside the small run above and outside the 0x7000 classes, so no class test accepts it.
constexpr int32_t ALG_MGF1 = 0x201;

// The mask drops the low byte: 0x7005 becomes 0x7000 and passes. Only the class is tested, so
// 0x70FF passes too although no constant has that value.
constexpr bool IsSymmetricAlgorithmId(int32_t Id) { return (Id & 0x7FFFFF00) == 0x7000; }
constexpr bool IsHashAlgorithmId(int32_t Id) { return (Id & 0x7FFFFF00) == 0x7100; }
constexpr bool IsMACAlgorithmId(int32_t Id) { return (Id & 0x7FFFFF00) == 0x7300; }
// False for small numbers such as ALG_SIG_RSA, even where they name a key algorithm.
constexpr bool IsPublicKeyAlgorithmId(int32_t Id) { return (Id & 0x7FFFFF00) == 0x7400; }

using OIDBytes = std::span<const uint8_t>;

// Takes the content octets alone, without the tag and length. The span is only read during the
// call, so the caller keeps ownership of the bytes.
int32_t OIDToAlgorithmId(OIDBytes OID, bool ToPublicKey);
platform::ByteArray AlgorithmIdToOID(int32_t Id);
int32_t HashOIDToAlgorithmId(OIDBytes OID);
platform::ByteArray HashAlgorithmIdToOID(int32_t Id);
int32_t PublicKeyOIDToAlgorithmId(OIDBytes OID);
// Accepts both id spaces: ALG_SIG_RSA and ALG_PK_RSA give the same OID.
platform::ByteArray PublicKeyAlgorithmIdToOID(int32_t Id);
int32_t SignatureOIDToAlgorithmId(OIDBytes OID);
platform::ByteArray SignatureAlgorithmIdToOID(int32_t Id);
int32_t PBEOIDToAlgorithmId(OIDBytes OID);
platform::ByteArray PBEAlgorithmIdToOID(int32_t Id);
int32_t HashIdOfSignatureAlgorithm(int32_t Id);
int32_t PublicKeyIdOfSignatureAlgorithm(int32_t Id);
int32_t HMACIdOfHashAlgorithm(int32_t Id);
// Inverse of HMACIdOfHashAlgorithm; a MAC that is not an HMAC, such as ALG_MAC_UMAC64, gives
// ALG_UNKNOWN.
int32_t HashIdOfHMACAlgorithm(int32_t Id);
// Takes hash and MAC ids and answers in bits, for example 256 for ALG_HASH_SHA256.
int32_t GetDigestSizeBits(int32_t Id);

}  // namespace corvane::crypto
