// The algorithm tables: every index pinned (names and lengths), the cipher object made for each
// cipher index encrypting known data, the MAC ids, and every row of the group-exchange primes.
#include "ssh/SSHConstants.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "crypto/framework/facades/SymmetricCryptoFactory.h"
#include "crypto/primitives/MathModular.h"
#include "platform/Bytes.h"
#include "ssh/SSHClass.h"
#include "TestEndpoint.h"

namespace corvane::ssh {
namespace {

using crypto::TSymmetricCipherPadding;
using crypto::TSymmetricCrypto;
using crypto::TSymmetricCryptoMode;
using platform::ByteArray;
using platform::HexToBytes;

// Whole-block (or, for RC4, whole-message) encryption through an object made for an index.
ByteArray Encrypt(TSymmetricCrypto& Crypto, const ByteArray& Key, const ByteArray& IV, const ByteArray& Plain,
                  bool Encrypting = true) {
  // The key and IV go in through a separate object on this function's stack, and they must be
  // attached before the Initialize call that starts the cipher with them.
  crypto::TSymmetricKeyMaterial Material;
  Material.SetKey(Key);
  Material.SetIV(IV);
  Crypto.SetKeyMaterial(&Material);
  Encrypting ? Crypto.InitializeEncryption() : Crypto.InitializeDecryption();
  ByteArray Out(Plain.size());
  // OutSize goes in as the room in Out and is read again after the update as the number of bytes
  // produced.
  int32_t OutSize = static_cast<int32_t>(Out.size());
  const auto Size = static_cast<int32_t>(Plain.size());
  // There is no finalising call, so a block cipher has to be given whole blocks with padding off;
  // a trailing partial block would not come out here.
  if (Encrypting)
    Crypto.EncryptUpdate(Plain.data(), Size, Out.data(), OutSize);
  else
    Crypto.DecryptUpdate(Plain.data(), Size, Out.data(), OutSize);
  // Material dies with this function while Crypto belongs to the caller, so the pointer is taken
  // back before returning.
  Crypto.SetKeyMaterial(nullptr);
  EXPECT_EQ(OutSize, Size);
  // A negative size would become a huge number in the cast and make resize throw, so it is clamped
  // to 0; the expectation above has already reported it.
  Out.resize(static_cast<size_t>(std::max(OutSize, 0)));
  return Out;
}

// The block cipher alone: one block through ECB.
ByteArray EncryptBlock(int32_t AlgID, const ByteArray& Key, const ByteArray& Block) {
  // ECB without padding turns one block into exactly one block and needs no IV, which leaves the
  // bare block function that ReferenceMode builds on.
  TSymmetricCrypto ECB(AlgID, TSymmetricCryptoMode::cmECB);
  ECB.SetPadding(TSymmetricCipherPadding::cpNone);
  return Encrypt(ECB, Key, {}, Block);
}

// CBC and CTR built block by block from the bare cipher: C = E(P xor C'), respectively
// C = P xor E(counter) with the counter one big-endian number over the whole block.
ByteArray ReferenceMode(int32_t AlgID, TSymmetricCryptoMode Mode, const ByteArray& Key, const ByteArray& IV,
                        const ByteArray& Plain) {
  // The block size is taken from the IV. The IV must not be empty, or the loop would never
  // advance, and Plain must be a multiple of it, or the last slice would run past the end.
  const size_t Block = IV.size();
  ByteArray Out, Chain = IV;
  for (size_t Offset = 0; Offset < Plain.size(); Offset += Block) {
    ByteArray In(Plain.begin() + static_cast<std::ptrdiff_t>(Offset),
                 Plain.begin() + static_cast<std::ptrdiff_t>(Offset + Block));
    // In CBC, Chain holds the previous ciphertext block, starting with the IV. It is mixed into
    // the plaintext before encryption and then replaced by the result.
    if (Mode == TSymmetricCryptoMode::cmCBC) {
      for (size_t I = 0; I < Block; ++I) In[I] ^= Chain[I];
      Chain = EncryptBlock(AlgID, Key, In);
      Out.insert(Out.end(), Chain.begin(), Chain.end());
    } else {
      // In CTR, Chain is the counter itself. It is encrypted to give the pad, and the plaintext
      // never passes through the cipher.
      const ByteArray Pad = EncryptBlock(AlgID, Key, Chain);
      for (size_t I = 0; I < Block; ++I) Out.push_back(static_cast<uint8_t>(In[I] ^ Pad[I]));
      // Adds one to the counter from its last byte, moving left only while a byte wraps to 0. For
      // A0 ... A6 FF the last byte becomes 00 and carries, A6 becomes A7 and the loop stops: A0
      // ... A7 00.
      for (size_t I = Block; I-- > 0 && ++Chain[I] == 0;) {
      }
    }
  }
  return Out;
}

// Makes predictable bytes that differ from their neighbours, so swapped or repeated bytes show up:
// Counting(4, 0xA0) gives A0 A1 A2 A3. Values wrap after FF.
ByteArray Counting(size_t Count, uint8_t First) {
  ByteArray Bytes(Count);
  for (size_t I = 0; I < Count; ++I) Bytes[I] = static_cast<uint8_t>(First + I);
  return Bytes;
}

// What one cipher index is expected to mean. Key and Block are in bytes, and the index is written
// out in each row so that a failure does not depend on the row's position.
struct TCipherRow {
  TSSHEncryptionAlgorithm Index;
  const char* Name;
  int32_t Key, Block;
  int32_t AlgID;  // ALG_UNKNOWN: no object
  TSymmetricCryptoMode Mode;
};

constexpr auto CBC = TSymmetricCryptoMode::cmCBC;
constexpr auto CTR = TSymmetricCryptoMode::cmCTR;
// Marks the rows compared with a stored keystream instead of ReferenceMode. The "none" row carries
// it too, but leaves the test before the mode matters.
constexpr auto Stream = TSymmetricCryptoMode::cmDefault;

// Twofish and Serpent use one algorithm id for three key sizes, so only the key length tells those
// rows apart. The RC4 rows list a block of 8 although RC4 works byte by byte, and blowfish-ctr
// takes 32 key bytes where blowfish-cbc takes 16.
constexpr TCipherRow CipherRows[] = {
    {0, "3des-cbc", 24, 8, crypto::ALG_CIPHER_3DES, CBC},
    {1, "blowfish-cbc", 16, 8, crypto::ALG_CIPHER_BLOWFISH, CBC},
    {2, "twofish256-cbc", 32, 16, crypto::ALG_CIPHER_TWOFISH, CBC},
    {3, "twofish192-cbc", 24, 16, crypto::ALG_CIPHER_TWOFISH, CBC},
    {4, "twofish128-cbc", 16, 16, crypto::ALG_CIPHER_TWOFISH, CBC},
    {5, "aes256-cbc", 32, 16, crypto::ALG_CIPHER_AES256, CBC},
    {6, "aes192-cbc", 24, 16, crypto::ALG_CIPHER_AES192, CBC},
    {7, "aes128-cbc", 16, 16, crypto::ALG_CIPHER_AES128, CBC},
    {8, "serpent256-cbc", 32, 16, crypto::ALG_CIPHER_SERPENT, CBC},
    {9, "serpent192-cbc", 24, 16, crypto::ALG_CIPHER_SERPENT, CBC},
    {10, "serpent128-cbc", 16, 16, crypto::ALG_CIPHER_SERPENT, CBC},
    {11, "arcfour", 16, 8, crypto::ALG_CIPHER_RC4, Stream},
    {12, "idea-cbc", 16, 8, crypto::ALG_CIPHER_IDEA, CBC},
    {13, "cast128-cbc", 16, 8, crypto::ALG_CIPHER_CAST128, CBC},
    {14, "none", 0, 0, crypto::ALG_UNKNOWN, Stream},
    {15, "des-cbc", 8, 8, crypto::ALG_CIPHER_DES, CBC},
    {16, "aes128-ctr", 16, 16, crypto::ALG_CIPHER_AES128, CTR},
    {17, "aes192-ctr", 24, 16, crypto::ALG_CIPHER_AES192, CTR},
    {18, "aes256-ctr", 32, 16, crypto::ALG_CIPHER_AES256, CTR},
    {19, "3des-ctr", 24, 8, crypto::ALG_CIPHER_3DES, CTR},
    {20, "blowfish-ctr", 32, 8, crypto::ALG_CIPHER_BLOWFISH, CTR},
    {21, "twofish128-ctr", 16, 16, crypto::ALG_CIPHER_TWOFISH, CTR},
    {22, "twofish192-ctr", 24, 16, crypto::ALG_CIPHER_TWOFISH, CTR},
    {23, "twofish256-ctr", 32, 16, crypto::ALG_CIPHER_TWOFISH, CTR},
    {24, "serpent128-ctr", 16, 16, crypto::ALG_CIPHER_SERPENT, CTR},
    {25, "serpent192-ctr", 24, 16, crypto::ALG_CIPHER_SERPENT, CTR},
    {26, "serpent256-ctr", 32, 16, crypto::ALG_CIPHER_SERPENT, CTR},
    {27, "idea-ctr", 16, 8, crypto::ALG_CIPHER_IDEA, CTR},
    {28, "cast128-ctr", 16, 8, crypto::ALG_CIPHER_CAST128, CTR},
    {29, "arcfour128", 16, 8, crypto::ALG_CIPHER_RC4, Stream},
    {30, "arcfour256", 32, 8, crypto::ALG_CIPHER_RC4, Stream},
};

// The RC4 keystream after the bytes each stream index skips, for the key 01 02 03 ...
// (RFC 6229's 128-bit key for the first two).
const std::map<TSSHEncryptionAlgorithm, const char*> RC4Keystreams = {
    {11, "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},   // offset 0
    {29, "ffa0b514647ec04f6306b892ae6611810ee284558a70e8fb861fd23f9ce01a66"},   // offset 1536
    {30, "3e34135c79db010200767651cf2630735f81980cb7138e377c0bc405858042c3"},   // offset 1536
};

// Checks each row in both directions, name to index and index to name, and then runs the cipher
// object, so that a right name attached to a wrong algorithm, mode or key size fails as well.
TEST(SSHConstants, EveryCipherIndex) {
  test::TTestEndpoint Endpoint;
  // An entry added to the library's table without a row here stops the test, instead of going
  // unchecked.
  ASSERT_EQ(std::size(CipherRows), EncryptionAlgorithmNames.Count);
  for (const TCipherRow& Row : CipherRows) {
    SCOPED_TRACE(Row.Name);
    EXPECT_EQ(EncryptionAlgorithmNames[Row.Index], Row.Name);
    EXPECT_EQ(CipherKeyLengths[Row.Index], Row.Key);
    EXPECT_EQ(CipherBlockSizes[Row.Index], Row.Block);
    EXPECT_EQ(FindSSHAlgorithm(EncryptionAlgorithmNames, Row.Name), Row.Index);

    const auto Crypto = Endpoint.CreateSymmetricCrypto(Row.Index);
    // The "none" row must leave here: its block size is 0, so the IV below would be empty and
    // IV.back() undefined.
    if (Row.AlgID == crypto::ALG_UNKNOWN) {
      EXPECT_EQ(Crypto, nullptr);
      continue;
    }
    ASSERT_NE(Crypto, nullptr);
    EXPECT_EQ(Crypto->AlgID(), Row.AlgID);
    EXPECT_EQ(Crypto->Mode(), Row.Mode);
    // Without padding the output is as long as the input, which Encrypt checks and the
    // block-by-block comparison relies on.
    EXPECT_EQ(Crypto->Padding(), TSymmetricCipherPadding::cpNone);

    const ByteArray Key = Counting(static_cast<size_t>(Row.Key), 1);
    // The counter's low bytes carry over into the next one within the message.
    ByteArray IV = Counting(static_cast<size_t>(Row.Block), 0xA0);
    // With FF as the last byte, the first counter step already has to carry, so an implementation
    // that counts in one byte only gives a different second block.
    IV.back() = 0xFF;
    // Zero bytes come out of a stream cipher as the keystream itself, ready to compare with
    // RC4Keystreams. The other modes get three blocks, so the chain or counter has to move on
    // twice.
    const ByteArray Plain = Row.Mode == Stream ? ByteArray(32) : Counting(3 * static_cast<size_t>(Row.Block), 0x30);
    const ByteArray Cipher = Encrypt(*Crypto, Key, IV, Plain);
    if (Row.Mode == Stream) {
      // Both sides pass through BytesToHex, so letter case cannot matter and a failure prints
      // readable hex.
      EXPECT_EQ(platform::BytesToHex(Cipher), platform::BytesToHex(HexToBytes(RC4Keystreams.at(Row.Index))));
    } else {
      EXPECT_EQ(Cipher, ReferenceMode(Row.AlgID, Row.Mode, Key, IV, Plain));
    }
    // Decryption gets a fresh object, so no chaining value, counter or keystream position left
    // over from encrypting can affect the result.
    const auto Decrypting = Endpoint.CreateSymmetricCrypto(Row.Index);
    EXPECT_EQ(Encrypt(*Decrypting, Key, IV, Cipher, false), Plain);
  }
  // The last row is 30, so 31 and -1 are the nearest indexes outside the table on either side;
  // both must give no object.
  EXPECT_EQ(Endpoint.CreateSymmetricCrypto(31), nullptr);
  EXPECT_EQ(Endpoint.CreateSymmetricCrypto(-1), nullptr);
}

// NIST SP 800-38A F.2.1 and F.5.1: AES-128 in CBC and in CTR, whose counter block counts over
// the whole 16 bytes (RFC 4344).
TEST(SSHConstants, AESKnownAnswers) {
  // ReferenceMode takes its blocks from the same library, so a wrong block cipher would agree with
  // itself there. These published vectors are independent of it.
  test::TTestEndpoint Endpoint;
  const ByteArray Key = HexToBytes("2b7e151628aed2a6abf7158809cf4f3c");
  const ByteArray Plain = HexToBytes("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  // Index 7 is aes128-cbc. The second block depends on the first ciphertext block, so two blocks
  // are enough to prove the chaining.
  EXPECT_EQ(Encrypt(*Endpoint.CreateSymmetricCrypto(7), Key, HexToBytes("000102030405060708090a0b0c0d0e0f"), Plain),
            HexToBytes("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));
  // Index 16 is aes128-ctr. The starting block ends in fe ff, so the second counter ends in ff 00
  // and needs the carry.
  EXPECT_EQ(Encrypt(*Endpoint.CreateSymmetricCrypto(16), Key, HexToBytes("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), Plain),
            HexToBytes("874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"));
}

// With no provider able to make a cipher, no object and no exception.
TEST(SSHConstants, CipherWithoutProvider) {
  // Declared before Endpoint, which is handed its address, so that it is destroyed after it.
  crypto::TCustomCryptoProviderManager Empty;
  test::TTestEndpoint Endpoint;
  Endpoint.SetCryptoProviderManager(&Empty);
  // One block cipher index and one RC4 index, 7 and 29, so both kinds are tried without a
  // provider.
  EXPECT_EQ(Endpoint.CreateSymmetricCrypto(7), nullptr);
  EXPECT_EQ(Endpoint.CreateSymmetricCrypto(29), nullptr);
}

TEST(SSHConstants, EveryMACIndex) {
  // Key and Length are in bytes. The "-96" rows share the id of the full MAC and differ only in
  // Length: 12 bytes are 96 bits of the 20-byte SHA-1, 16-byte MD5 or 32-byte SHA-256 result.
  const struct {
    const char* Name;
    int32_t Key, Length, ID;
  } Rows[] = {
      {"hmac-sha1", 20, 20, crypto::ALG_MAC_HMAC_SHA1},
      {"hmac-sha1-96", 20, 12, crypto::ALG_MAC_HMAC_SHA1},
      {"hmac-md5", 16, 16, crypto::ALG_MAC_HMAC_MD5},
      {"hmac-md5-96", 16, 12, crypto::ALG_MAC_HMAC_MD5},
      {"none", 0, 0, crypto::ALG_UNKNOWN},
      {"hmac-ripemd160", 20, 20, crypto::ALG_MAC_HMAC_RIPEMD160},
      {"hmac-ripemd", 20, 20, crypto::ALG_MAC_HMAC_RIPEMD160},
      {"hmac-ripemd160@openssh.com", 20, 20, crypto::ALG_MAC_HMAC_RIPEMD160},
      {"hmac-sha256@ssh.com", 32, 32, crypto::ALG_MAC_HMAC_SHA256},
      {"hmac-sha256-96@ssh.com", 32, 12, crypto::ALG_MAC_HMAC_SHA256},
      {"umac-32@openssh.com", 16, 4, crypto::ALG_MAC_UMAC32},
      {"umac-64@openssh.com", 16, 8, crypto::ALG_MAC_UMAC64},
      {"umac-96@openssh.com", 16, 12, crypto::ALG_MAC_UMAC96},
      {"umac-128@openssh.com", 16, 16, crypto::ALG_MAC_UMAC128},
      {"hmac-sha2-256", 32, 32, crypto::ALG_MAC_HMAC_SHA256},
      {"hmac-sha2-512", 64, 64, crypto::ALG_MAC_HMAC_SHA512},
  };
  ASSERT_EQ(std::size(Rows), MACAlgorithmNames.Count);
  // Here a row's position is its index, unlike in CipherRows, so the order of Rows is part of the
  // test.
  for (int32_t Index = 0; Index < 16; ++Index) {
    const auto& Row = Rows[Index];
    SCOPED_TRACE(Row.Name);
    EXPECT_EQ(MACAlgorithmNames[Index], Row.Name);
    // Every name, the two SHA-256 ones of ssh.com included, reaches exactly its own index.
    EXPECT_EQ(FindSSHAlgorithm(MACAlgorithmNames, Row.Name), Index);
    EXPECT_EQ(MACKeyLengths[Index], Row.Key);
    EXPECT_EQ(MACLengths[Index], Row.Length);
    EXPECT_EQ(TSSHClass::MACAlgorithmToID(Index), Row.ID);
  }
  // One past the last index and one below the first must give this fixed value instead of a read
  // outside the table.
  EXPECT_EQ(TSSHClass::MACAlgorithmToID(16), 0x7FFF);
  EXPECT_EQ(TSSHClass::MACAlgorithmToID(-1), 0x7FFF);
}

TEST(SSHConstants, KexHostKeyAndCompressionIndexes) {
  // These indexes start at 1, so each row names its own. The gss names end in a hyphen because RFC
  // 4462 appends a suffix for the mechanism, and they have no hash id.
  const struct {
    TSSHKexAlgorithm Index;
    const char* Name;
    int32_t Hash;
  } Kex[] = {
      {1, "diffie-hellman-group-exchange-sha1", crypto::ALG_HASH_SHA1},
      {2, "diffie-hellman-group1-sha1", crypto::ALG_HASH_SHA1},
      {3, "diffie-hellman-group14-sha1", crypto::ALG_HASH_SHA1},
      {4, "diffie-hellman-group-exchange-sha256", crypto::ALG_HASH_SHA256},
      {5, "rsa1024-sha1", crypto::ALG_HASH_SHA1},
      {6, "rsa2048-sha256", crypto::ALG_HASH_SHA256},
      {7, "gss-gex-sha1-", crypto::ALG_UNKNOWN},
      {8, "gss-group1-sha1-", crypto::ALG_UNKNOWN},
      {9, "gss-group14-sha1-", crypto::ALG_UNKNOWN},
  };
  ASSERT_EQ(std::size(Kex), KexAlgorithmNames.Count);
  for (const auto& Row : Kex) {
    SCOPED_TRACE(Row.Name);
    EXPECT_EQ(KexAlgorithmNames[Row.Index], Row.Name);
    EXPECT_EQ(KexAlgorithmHashes[Row.Index], Row.Hash);
    EXPECT_EQ(FindSSHAlgorithm(KexAlgorithmNames, Row.Name), Row.Index);
  }
  EXPECT_EQ(SSH_KEX_DH_GROUP14_SHA1, 3);
  // With the first entry at 1, index 0 lies below the table and must be refused by the lower bound
  // check.
  EXPECT_THROW(KexAlgorithmNames[0], std::out_of_range);

  const char* const HostKeys[] = {"ssh-dss",       "ssh-rsa",       "x509v3-sign-rsa", "x509v3-sign-dss",
                                  "spki-sign-rsa", "spki-sign-dss", "pgp-sign-rsa",    "pgp-sign-dss"};
  ASSERT_EQ(std::size(HostKeys), PublicKeyAlgorithmNames.Count);
  // The loop checks the order as well as the names, since an index is meaningful only by its place
  // in this list.
  for (int32_t Index = 0; Index < 8; ++Index) EXPECT_EQ(PublicKeyAlgorithmNames[Index], HostKeys[Index]);
  EXPECT_EQ(PublicKeyAlgorithmNames[SSH_PK_RSA], "ssh-rsa");

  EXPECT_EQ(CompressionAlgorithmNames[SSH_COMPRESSION_NONE], "none");
  EXPECT_EQ(CompressionAlgorithmNames[SSH_COMPRESSION_ZLIB], "zlib");
  EXPECT_EQ(CompressionAlgorithmNames[SSH_COMPRESSION_ZLIB_DELAYED], "zlib@openssh.com");
  // Names match whole and exactly.
  EXPECT_EQ(FindSSHAlgorithm(CompressionAlgorithmNames, "ZLIB"), std::nullopt);
  // "aes128" begins both aes128-cbc and aes128-ctr, so a prefix match would quietly pick one of
  // them.
  EXPECT_EQ(FindSSHAlgorithm(EncryptionAlgorithmNames, "aes128"), std::nullopt);
}

// The number has to be created before parsing, because LIntFromHex writes into an existing object.
crypto::PLInt LIntOfHex(std::string_view Hex) {
  crypto::PLInt X;
  crypto::LIntCreate(X);
  crypto::LIntFromHex(*X, Hex);
  return X;
}

// Sizes and counts, order, the hexadecimal form and the generator rule of every row.
TEST(SSHConstants, GroupExchangeTable) {
  // The counts add up to 198 rows. Comparing whole maps at the end also catches a size that is
  // missing or not expected at all.
  const std::map<int32_t, size_t> RowsPerSize = {{1024, 41}, {1536, 35}, {2048, 37},
                                                 {3072, 41}, {4096, 30}, {6144, 14}};
  std::map<int32_t, size_t> Counted;
  for (size_t Row = 0; Row < GroupExchangePrimeCount; ++Row) {
    SCOPED_TRACE(Row);
    const int32_t Size = GroupExchangePrimeSizes[Row];
    const std::string_view Hex = GroupExchangePrimes[Row];
    ++Counted[Size];
    if (Row > 0) {
      ASSERT_GE(Size, GroupExchangePrimeSizes[Row - 1]);
      // Ascending within a size, so no row twice.
      if (Size == GroupExchangePrimeSizes[Row - 1]) {
        // Comparing text works as comparing numbers here: both rows have the same count of digits,
        // and in ASCII 0-9 sort before A-F. Lower-case or shorter rows would break this, which the
        // next checks rule out.
        EXPECT_GT(Hex, GroupExchangePrimes[Row - 1]);
      }
    }
    // One hexadecimal digit is four bits, so a 1024-bit prime takes 256 digits.
    ASSERT_EQ(Hex.size(), static_cast<size_t>(Size / 4));
    EXPECT_EQ(Hex.find_first_not_of("0123456789ABCDEF"), std::string_view::npos);
    const auto P = LIntOfHex(Hex);
    // The length alone would admit leading zeros; the bit count demands that the top bit is set.
    EXPECT_EQ(crypto::LIntBitCount(*P), Size);
    uint32_t Mod24 = 0;
    crypto::LIntModWord(*P, 24, Mod24);
    // For a safe prime p = 2q + 1 above 7, q is odd and not a multiple of 3, and neither is p.
    // That leaves p = 3 mod 4 and p = 2 mod 3, hence 11 or 23 mod 24.
    ASSERT_TRUE(Mod24 == 11 || Mod24 == 23) << "no safe prime above 7 leaves " << Mod24;
    // Remainder 11 means p = 3 mod 8, where 2 is not a square modulo p. Remainder 23 means p = 7
    // mod 8, where 2 is a square, and the row carries 5 instead.
    EXPECT_EQ(GroupExchangeGenerators[Row], Mod24 == 11 ? 2 : 5);
  }
  EXPECT_EQ(Counted, RowsPerSize);
  EXPECT_EQ(GroupExchangePrimeSizes.back(), GroupExchangeMaxSize);
}

// p and (p - 1) / 2 both prime. One Miller-Rabin round with a random base proves a damaged
// row composite all but surely (the table was screened with 100 rounds); one test per size
// lets the large sizes run side by side.
class GroupExchangeSafePrimes : public testing::TestWithParam<int32_t> {};

TEST_P(GroupExchangeSafePrimes, EveryRow) {
  size_t Rows = 0;
  for (size_t Row = 0; Row < GroupExchangePrimeCount; ++Row) {
    if (GroupExchangePrimeSizes[Row] != GetParam()) continue;
    SCOPED_TRACE(Row);
    ++Rows;
    const auto P = LIntOfHex(GroupExchangePrimes[Row]);
    // Shifting right gives (p - 1) / 2 only for an odd p, since the dropped bit is the 1 being
    // subtracted: 23 becomes 11.
    ASSERT_TRUE(crypto::LIntTestBit(*P, 0));
    crypto::PLInt Q;
    crypto::LIntCreate(Q);
    // The shift works in place, so it is done on a copy and P stays whole for its own round.
    crypto::LIntCopy(*Q, *P);
    crypto::LIntShiftRight1(*Q);
    EXPECT_TRUE(crypto::LIntMillerRabinRound(*Q));
    EXPECT_TRUE(crypto::LIntMillerRabinRound(*P));
  }
  // A size matching no row would otherwise pass without testing anything.
  EXPECT_GT(Rows, 0u);
}

// A size left out of this list would have no primality check, so it has to follow the sizes in
// GroupExchangeTable.
INSTANTIATE_TEST_SUITE_P(SSHConstants, GroupExchangeSafePrimes, testing::Values(1024, 1536, 2048, 3072, 4096, 6144));

TEST(SSHConstants, GroupExchangePrimeChoice) {
  // The wanted size is rounded up to the next one in the table: 1025 gives 1536 and 2049 gives
  // 3072, while 0 gives the smallest. Above 6144 there is no row. 0xFFFFFFFF would be -1 as a
  // signed number, so a signed comparison would wrongly choose 1024.
  const struct {
    uint32_t Preferred;
    int32_t Size;  // 0: none
  } Cases[] = {{0, 1024},    {512, 1024},  {1024, 1024}, {1025, 1536}, {2048, 2048},
               {2049, 3072}, {4096, 4096}, {6144, 6144}, {6145, 0},    {0xFFFFFFFF, 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Preferred);
    std::set<size_t> Rows;
    for (int Draw = 0; Draw < 200; ++Draw) {
      const auto Row = ChooseGroupExchangePrime(C.Preferred);
      if (C.Size == 0) {
        ASSERT_EQ(Row, std::nullopt);
        // No row is not a random outcome, so one draw settles it.
        break;
      }
      ASSERT_TRUE(Row.has_value());
      EXPECT_EQ(GroupExchangePrimeSizes[*Row], C.Size);
      Rows.insert(*Row);
    }
    // Every draw is random among the rows of that size.
    if (C.Size == 6144) {
      // This size has 14 rows, and 200 even draws practically cannot stay within five of them, so
      // the bound catches a fixed or narrow choice without making the test flaky.
      EXPECT_GT(Rows.size(), 5u);
    }
  }
}

}  // namespace
}  // namespace corvane::ssh
