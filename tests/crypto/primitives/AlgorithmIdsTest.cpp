/*
 * Checks the conversions between numeric algorithm identifiers and OIDs, both through the general
 * pair OIDToAlgorithmId and AlgorithmIdToOID and through the narrower hash, signature, public-key
 * and PBE conversions. OIDs travel as binary byte strings; StrToOID and OIDToStr translate them
 * from and to dotted text so the expectations stay readable. The conversions are not inverses
 * everywhere, because several OIDs may read as one identifier and some identifiers have no OID, so
 * the exceptions are pinned beside the regular table. Later tests cover the conversions from one
 * identifier to another, digest sizes and class tests. The tests share no state and can run in any
 * order.
 */
#include "crypto/primitives/AlgorithmIds.h"

#include <gtest/gtest.h>

#include "platform/OID.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::OIDToStr;
using platform::StrToOID;

// Every identifier with an OID maps to it and back.
TEST(AlgorithmIds, RoundTripTable) {
  struct Row {
    int32_t Id;
    const char* OID;
  };
  // A row belongs here only if the general lookup reads its OID back as the very same identifier.
  // An identifier that shares its OID with another one has to be checked separately, as the
  // ALG_PK_ constants are below.
  const Row Rows[] = {
      {ALG_CIPHER_RC4, "1.2.840.113549.3.4"},       {ALG_CIPHER_DES, "1.3.14.3.2.7"},
      {ALG_CIPHER_3DES, "1.2.840.113549.3.7"},      {ALG_CIPHER_RC2, "1.2.840.113549.3.2"},
      {ALG_CIPHER_AES128, "2.16.840.1.101.3.4.1.2"}, {ALG_CIPHER_AES192, "2.16.840.1.101.3.4.1.22"},
      {ALG_CIPHER_AES256, "2.16.840.1.101.3.4.1.42"}, {ALG_CIPHER_BLOWFISH, "1.3.6.1.4.1.3029.1.1.2"},
      {ALG_CIPHER_CAST128, "1.2.840.113533.7.66.10"}, {ALG_CIPHER_SERPENT128, "1.3.6.1.4.1.11591.13.2.2"},
      {ALG_CIPHER_SERPENT192, "1.3.6.1.4.1.11591.13.2.22"},
      {ALG_CIPHER_SERPENT256, "1.3.6.1.4.1.11591.13.2.42"},
      {ALG_HASH_SHA1, "1.3.14.3.2.26"},             {ALG_HASH_MD5, "1.2.840.113549.2.5"},
      {ALG_HASH_MD2, "1.2.840.113549.2.2"},         {ALG_HASH_MD4, "1.2.840.113549.2.4"},
      {ALG_HASH_SHA224, "2.16.840.1.101.3.4.2.4"},  {ALG_HASH_SHA256, "2.16.840.1.101.3.4.2.1"},
      {ALG_HASH_SHA384, "2.16.840.1.101.3.4.2.2"},  {ALG_HASH_SHA512, "2.16.840.1.101.3.4.2.3"},
      {ALG_HASH_RIPEMD160, "1.3.36.3.2.1"},         {ALG_MAC_HMAC_SHA1, "1.3.6.1.5.5.8.1.2"},
      {ALG_MAC_HMAC_SHA224, "1.3.6.1.5.5.8.1.8"},   {ALG_MAC_HMAC_SHA256, "1.3.6.1.5.5.8.1.9"},
      {ALG_MAC_HMAC_SHA384, "1.3.6.1.5.5.8.1.10"},  {ALG_MAC_HMAC_SHA512, "1.3.6.1.5.5.8.1.11"},
      {ALG_SIG_RSA, "1.2.840.113549.1.1.1"},        {ALG_SIG_MD5_RSA, "1.2.840.113549.1.1.4"},
      {ALG_SIG_SHA1_RSA, "1.2.840.113549.1.1.5"},   {ALG_SIG_SHA224_RSA, "1.2.840.113549.1.1.14"},
      {ALG_SIG_SHA256_RSA, "1.2.840.113549.1.1.11"}, {ALG_SIG_SHA384_RSA, "1.2.840.113549.1.1.12"},
      {ALG_SIG_SHA512_RSA, "1.2.840.113549.1.1.13"}, {ALG_SIG_RIPEMD160_RSA, "1.3.36.3.3.1.2"},
      {ALG_SIG_DSA, "1.2.840.10040.4.1"},           {ALG_SIG_DSA_SHA1, "1.2.840.10040.4.3"},
      {ALG_SIG_RSA_PSS, "1.2.840.113549.1.1.10"},   {ALG_SIG_DH, "1.2.840.10046.2.1"},
      {ALG_MGF1, "1.2.840.113549.1.1.8"},
  };
  for (const auto& R : Rows) {
    // The false argument keeps the exact identifier. With true, a signature row such as
    // ALG_SIG_SHA256_RSA would come back as its key algorithm and fail the comparison.
    EXPECT_EQ(OIDToAlgorithmId(StrToOID(R.OID), false), R.Id) << R.OID;
    EXPECT_EQ(OIDToStr(AlgorithmIdToOID(R.Id)), R.OID) << std::hex << R.Id;
  }
  // No dotted text is pinned for the identity cipher, only that whatever bytes are written for it
  // are read back as the same identifier.
  EXPECT_EQ(OIDToAlgorithmId(AlgorithmIdToOID(ALG_CIPHER_IDENTITY), false), ALG_CIPHER_IDENTITY);
  // The ALG_PK_ identifiers are checked in the writing direction only. They share their OIDs with
  // the bare signature identifiers, and the table above shows that 1.2.840.113549.1.1.1 reads back
  // as ALG_SIG_RSA, not ALG_PK_RSA.
  EXPECT_EQ(OIDToStr(AlgorithmIdToOID(ALG_PK_RSA)), "1.2.840.113549.1.1.1");
  EXPECT_EQ(OIDToStr(AlgorithmIdToOID(ALG_PK_DSA)), "1.2.840.10040.4.1");
  EXPECT_EQ(OIDToStr(AlgorithmIdToOID(ALG_PK_DH)), "1.2.840.10046.2.1");
}

// The deliberate asymmetries between the conversions.
TEST(AlgorithmIds, Asymmetries) {
  // An alias OID is read but the primary one is written.
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.2.840.113549.2.7"), false), ALG_MAC_HMAC_SHA1);
  // Aliases are many to one: this OID and 1.2.840.113549.1.1.5 both read as ALG_SIG_SHA1_RSA, but
  // only the latter is written. Reading and rewriting an alias therefore changes its bytes.
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.3.14.3.2.29"), false), ALG_SIG_SHA1_RSA);
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.3.36.3.4.3.2.2"), false), ALG_SIG_RIPEMD160_RSA);
  // ... while the public-key conversion reads that same OID as an RSA key.
  EXPECT_EQ(PublicKeyOIDToAlgorithmId(StrToOID("1.3.36.3.4.3.2.2")), ALG_SIG_RSA);

  // md2WithRSAEncryption: written through the signature conversion, unknown to the general lookup.
  EXPECT_EQ(OIDToStr(AlgorithmIdToOID(ALG_SIG_MD2_RSA)), "1.2.840.113549.1.1.2");
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.2.840.113549.1.1.2"), false), ALG_UNKNOWN);
  EXPECT_EQ(SignatureOIDToAlgorithmId(StrToOID("1.2.840.113549.1.1.2")), ALG_SIG_MD2_RSA);

  // OIDs only the specialised conversions know.
  for (const char* Unknown : {"1.2.840.113549.1.1.7", "2.5.8.1.1", "1.3.14.3.2.12", "1.3.14.3.2.13",
                              "1.2.840.113549.1.5.13"})
    EXPECT_EQ(OIDToAlgorithmId(StrToOID(Unknown), false), ALG_UNKNOWN) << Unknown;
  // Which conversion is called decides the meaning of an OID. This one is OAEP when read as a
  // public key, but unknown both to the general lookup above and to the signature lookup below.
  EXPECT_EQ(PublicKeyOIDToAlgorithmId(StrToOID("1.2.840.113549.1.1.7")), ALG_SIG_RSA_OAEP);
  EXPECT_EQ(PublicKeyOIDToAlgorithmId(StrToOID("2.5.8.1.1")), ALG_SIG_RSA);
  EXPECT_EQ(PublicKeyOIDToAlgorithmId(StrToOID("1.3.14.3.2.12")), ALG_SIG_DSA);
  EXPECT_EQ(SignatureOIDToAlgorithmId(StrToOID("1.3.14.3.2.13")), ALG_SIG_DSA_SHA1);
  EXPECT_EQ(SignatureOIDToAlgorithmId(StrToOID("1.2.840.113549.1.1.7")), ALG_UNKNOWN);

  // The bare key numbers have no signature OID but do have a general one.
  for (int32_t Key : {ALG_SIG_RSA, ALG_SIG_DSA, ALG_SIG_DH}) {
    EXPECT_TRUE(SignatureAlgorithmIdToOID(Key).empty());
    EXPECT_FALSE(AlgorithmIdToOID(Key).empty());
  }
  // One-way case: the signature conversion writes the OAEP OID, although SignatureOIDToAlgorithmId
  // has just returned ALG_UNKNOWN for the same bytes.
  EXPECT_EQ(OIDToStr(SignatureAlgorithmIdToOID(ALG_SIG_RSA_OAEP)), "1.2.840.113549.1.1.7");

  // ToPublicKey folds signatures to their key algorithm and leaves other classes alone.
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.2.840.113549.1.1.11"), false), ALG_SIG_SHA256_RSA);
  // With true, the lookup result is folded one step further: the OID gives ALG_SIG_SHA256_RSA, as
  // on the line before, and that becomes ALG_PK_RSA.
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.2.840.113549.1.1.11"), true), ALG_PK_RSA);
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.2.840.10040.4.3"), true), ALG_PK_DSA);
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.3.14.3.2.26"), true), ALG_HASH_SHA1);
  // The Diffie-Hellman OID keeps its ALG_SIG_DH identifier even with folding requested, although
  // ALG_PK_DH writes the same OID. Callers that ask for a key algorithm must be ready for this
  // value.
  EXPECT_EQ(OIDToAlgorithmId(StrToOID("1.2.840.10046.2.1"), true), ALG_SIG_DH);
}

// Lookups must match the complete byte string, neither a prefix nor an extension of it. The SHA-1
// OID encodes to the five bytes 2B 0E 03 02 1A, so the variants have six, four and seven bytes,
// plus the empty string.
TEST(AlgorithmIds, MalformedOIDsAreUnknown) {
  const ByteArray Sha1 = StrToOID("1.3.14.3.2.26");
  ByteArray Longer = Sha1;
  Longer.push_back(0);
  const ByteArray Shorter(Sha1.begin(), Sha1.end() - 1);
  // 0x06 is the ASN.1 tag for an object identifier and the next byte its length. The conversions
  // take the content bytes alone, so a caller holding a full DER element has to strip these two
  // first.
  ByteArray WithHeader = {0x06, static_cast<uint8_t>(Sha1.size())};
  WithHeader.insert(WithHeader.end(), Sha1.begin(), Sha1.end());
  // The empty string matters because identifiers without an OID are written as exactly that.
  // Reading it back must give ALG_UNKNOWN and not the first identifier that lacks an OID.
  for (const ByteArray& O : {ByteArray{}, Longer, Shorter, WithHeader}) {
    EXPECT_EQ(OIDToAlgorithmId(O, false), ALG_UNKNOWN);
    EXPECT_EQ(HashOIDToAlgorithmId(O), ALG_UNKNOWN);
  }
}

TEST(AlgorithmIds, PseudoIdentifiers) {
  // These algorithms have no dotted OID here, so the general conversion uses their plain text as
  // the byte string. The value is not an encoded OID and must be compared as bytes, not passed
  // through OIDToStr.
  EXPECT_EQ(AlgorithmIdToOID(ALG_MAC_UMAC32), BytesOf("umac32"));
  EXPECT_EQ(AlgorithmIdToOID(ALG_MAC_UMAC128), BytesOf("umac128"));
  EXPECT_EQ(AlgorithmIdToOID(ALG_HASH_SSL3), BytesOf("ssl-hash"));
  const struct {
    const char* Text;
    int32_t Id;
  } Pseudo[] = {{"ssl-hash", ALG_HASH_SSL3}, {"umac32", ALG_MAC_UMAC32}, {"umac64", ALG_MAC_UMAC64},
                {"umac96", ALG_MAC_UMAC96},  {"umac128", ALG_MAC_UMAC128}};
  for (const auto& P : Pseudo) EXPECT_EQ(OIDToAlgorithmId(BytesOf(P.Text), false), P.Id) << P.Text;
  // Identifiers without an OID give the empty byte string.
  for (int32_t Id : {ALG_CIPHER_TWOFISH, ALG_CIPHER_IDEA, ALG_CIPHER_SERPENT, ALG_CIPHER_GENERIC,
                     ALG_MAC_GENERIC, ALG_HASH_CRC32, ALG_MAC_HMAC_MD5, ALG_MAC_HMAC_RIPEMD160,
                     ALG_PBES2, ALG_UNKNOWN})
    EXPECT_TRUE(AlgorithmIdToOID(Id).empty()) << std::hex << Id;
  // The hash conversion does not share the text names: ALG_HASH_SSL3 is "ssl-hash" in the general
  // conversion but empty here.
  EXPECT_TRUE(HashAlgorithmIdToOID(ALG_HASH_SSL3).empty());
  EXPECT_TRUE(HashAlgorithmIdToOID(ALG_HASH_CRC32).empty());
}

// The PBE conversions are separate from the general one. ALG_PBES2, for instance, has an empty
// general OID in the previous test yet must survive the round trip here.
TEST(AlgorithmIds, PBEConversionsAreMutualInverses) {
  const int32_t Ids[] = {ALG_PBE_SHA1_RC4_128, ALG_PBE_SHA1_RC4_40, ALG_PBE_SHA1_3DES,
                         ALG_PBE_SHA1_RC2_128, ALG_PBE_SHA1_RC2_40, ALG_PBE_MD2_DES,
                         ALG_PBE_MD2_RC2,      ALG_PBE_MD5_DES,     ALG_PBE_MD5_RC2,
                         ALG_PBE_SHA1_DES,     ALG_PBE_SHA1_RC2,    ALG_PBES2,
                         ALG_PBKDF2};
  for (int32_t Id : Ids) EXPECT_EQ(PBEOIDToAlgorithmId(PBEAlgorithmIdToOID(Id)), Id) << std::hex << Id;
  // A round trip alone would still pass if two OIDs were swapped in both directions, so the two
  // MD5 schemes are also compared with fixed text.
  EXPECT_EQ(OIDToStr(PBEAlgorithmIdToOID(ALG_PBE_MD5_DES)), "1.2.840.113549.1.5.3");
  EXPECT_EQ(OIDToStr(PBEAlgorithmIdToOID(ALG_PBE_MD5_RC2)), "1.2.840.113549.1.5.6");
  EXPECT_TRUE(PBEAlgorithmIdToOID(ALG_HASH_SHA1).empty());
}

TEST(AlgorithmIds, ConversionsBetweenIdentifiers) {
  EXPECT_EQ(HashIdOfSignatureAlgorithm(ALG_SIG_SHA256_RSA), ALG_HASH_SHA256);
  EXPECT_EQ(HashIdOfSignatureAlgorithm(ALG_SIG_DSA_SHA1), ALG_HASH_SHA1);
  EXPECT_EQ(HashIdOfSignatureAlgorithm(ALG_SIG_MD2_RSA), ALG_HASH_MD2);
  // These identifiers name no single hash. RSA-PSS, for example, carries its hash in separate
  // parameters, so the identifier alone has to give ALG_UNKNOWN.
  for (int32_t Id : {ALG_SIG_RSA, ALG_SIG_DSA, ALG_SIG_DH, ALG_SIG_RSA_PSS, ALG_SIG_RSA_OAEP, ALG_MGF1, ALG_PK_RSA})
    EXPECT_EQ(HashIdOfSignatureAlgorithm(Id), ALG_UNKNOWN) << Id;

  // The rows cover three outcomes: a signature number is folded to its key algorithm (11 gives
  // ALG_PK_RSA, 5 gives ALG_PK_DSA), 0xFFFF gives ALG_UNKNOWN, and other values such as 6 or 0x201
  // pass through unchanged. ALG_PK_RSA maps to itself, so folding it twice does no harm.
  const struct {
    int32_t In, Out;
  } Keys[] = {{0, ALG_PK_RSA},  {2, ALG_PK_RSA}, {3, ALG_PK_RSA},  {7, ALG_PK_RSA},  {11, ALG_PK_RSA},
              {12, ALG_PK_RSA}, {13, ALG_PK_RSA}, {4, ALG_PK_DSA}, {5, ALG_PK_DSA},  {15, ALG_PK_EC},
              {22, ALG_PK_EC},  {1, 1},          {6, 6},          {0x201, 0x201},   {0xFFFF, ALG_UNKNOWN},
              {ALG_PK_RSA, ALG_PK_RSA}, {ALG_HASH_SHA1, ALG_HASH_SHA1}};
  for (const auto& K : Keys) EXPECT_EQ(PublicKeyIdOfSignatureAlgorithm(K.In), K.Out) << K.In;

  const struct {
    int32_t Hash, Mac;
  } Hmacs[] = {{ALG_HASH_SHA1, ALG_MAC_HMAC_SHA1},     {ALG_HASH_SHA224, ALG_MAC_HMAC_SHA224},
               {ALG_HASH_SHA256, ALG_MAC_HMAC_SHA256}, {ALG_HASH_SHA384, ALG_MAC_HMAC_SHA384},
               {ALG_HASH_SHA512, ALG_MAC_HMAC_SHA512}, {ALG_HASH_MD5, ALG_MAC_HMAC_MD5},
               {ALG_HASH_RIPEMD160, ALG_MAC_HMAC_RIPEMD160}};
  // Each pair is checked in both directions, so neither function can gain or lose one of these
  // hashes without the other.
  for (const auto& H : Hmacs) {
    EXPECT_EQ(HMACIdOfHashAlgorithm(H.Hash), H.Mac);
    EXPECT_EQ(HashIdOfHMACAlgorithm(H.Mac), H.Hash);
  }
  // Not every hash has an HMAC identifier, so callers have to handle ALG_UNKNOWN. The reverse
  // function likewise rejects a MAC that is not an HMAC, such as ALG_MAC_UMAC64.
  for (int32_t Id : {ALG_HASH_MD2, ALG_HASH_MD4, ALG_HASH_CRC32, ALG_HASH_SSL3})
    EXPECT_EQ(HMACIdOfHashAlgorithm(Id), ALG_UNKNOWN);
  EXPECT_EQ(HashIdOfHMACAlgorithm(ALG_MAC_UMAC64), ALG_UNKNOWN);
}

TEST(AlgorithmIds, DigestSizesAndClassTests) {
  // Sizes are in bits, and -1 means that no size is known, which includes ciphers and even a real
  // hash such as ALG_HASH_MD4. A caller must test for -1 before dividing by 8. The 288 bits of
  // ALG_HASH_SSL3 are an MD5 and a SHA-1 digest together, 128 + 160.
  const struct {
    int32_t Id, Bits;
  } Sizes[] = {{ALG_HASH_SHA1, 160},  {ALG_HASH_MD5, 128},    {ALG_HASH_SHA224, 224},  {ALG_HASH_SHA512, 512},
               {ALG_HASH_CRC32, 32},  {ALG_HASH_SSL3, 288},   {ALG_HASH_MD4, -1},      {ALG_MAC_GENERIC, -1},
               {ALG_UNKNOWN, -1},     {ALG_MAC_UMAC96, 96},   {ALG_MAC_HMAC_SHA384, 384}, {0x710C, 256},
               {0x7314, 64},          {ALG_CIPHER_AES128, -1}};
  for (const auto& S : Sizes) EXPECT_EQ(GetDigestSizeBits(S.Id), S.Bits) << std::hex << S.Id;

  // With the top bit set this value is negative as an int32_t, yet it still counts as a hash, so
  // the class test cannot be a simple signed comparison with a lower bound.
  EXPECT_TRUE(IsHashAlgorithmId(static_cast<int32_t>(0x80007101u)));
  EXPECT_TRUE(IsHashAlgorithmId(0x71FF));
  EXPECT_TRUE(IsSymmetricAlgorithmId(ALG_CIPHER_AES256));
  EXPECT_TRUE(IsMACAlgorithmId(ALG_MAC_UMAC32));
  EXPECT_TRUE(IsPublicKeyAlgorithmId(ALG_PK_DH));
  // ALG_UNKNOWN must fall in no class, since the lookups return it on failure and callers may pass
  // it straight to a class test.
  EXPECT_FALSE(IsSymmetricAlgorithmId(ALG_UNKNOWN) || IsHashAlgorithmId(ALG_UNKNOWN) ||
               IsMACAlgorithmId(ALG_UNKNOWN) || IsPublicKeyAlgorithmId(ALG_UNKNOWN));
}

}  // namespace
}  // namespace corvane::crypto
