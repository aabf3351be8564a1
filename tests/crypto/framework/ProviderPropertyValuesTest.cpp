// Property-value codecs, operation-code sets, the shared property identifiers and the RC2
// version table.
#include "crypto/framework/provider/ProviderPropertyValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "crypto/framework/provider/CryptoProvConsts.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Bytes.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::HexToBytes;

TEST(ProviderPropertyValues, DecodeTable) {
  struct TCase {
    const char* Name;
    // The lambdas below bring the three decoders to this one signature, widened to int64_t so that
    // the cardinal 0xFEDCBA98 stays positive.
    std::function<int64_t(const ByteArray&)> Decode;
    const char* Hex;
    int64_t Expected;
  };
  // No valid row encodes -7, so seeing it proves that the default was used.
  const auto Integer = [](const ByteArray& V) { return PropertyBufferToInteger(V, -7); };
  // Adding 10 gives 10 for false and 11 for true. With true as the default, the malformed rows
  // must yield 11, and only the 00 row shows a decoded value that differs from the default.
  const auto Boolean = [](const ByteArray& V) { return int64_t(PropertyBufferToBoolean(V, true)) + 10; };
  const auto Cardinal = [](const ByteArray& V) { return int64_t(PropertyBufferToCardinal(V)); };
  // Integers need exactly four bytes and Booleans exactly one, while cardinals take the other
  // lengths listed. In the last row the byte weights start again after four bytes: 00000001 and
  // 0000f000 combine to 0xF001, where plain shifting would have lost the leading 1.
  const TCase Cases[] = {
      {"integer 256", Integer, "00000100", 256},
      {"integer negative", Integer, "ffffffff", -1},
      {"integer max", Integer, "7fffffff", 0x7FFFFFFF},
      {"integer 3 bytes -> default", Integer, "000001", -7},
      {"integer 5 bytes -> default", Integer, "0000000100", -7},
      {"integer empty -> default", Integer, "", -7},
      {"boolean 01", Boolean, "01", 11},
      {"boolean 00", Boolean, "00", 10},
      {"boolean 02 -> default", Boolean, "02", 11},
      {"boolean empty -> default", Boolean, "", 11},
      {"boolean 2 bytes -> default", Boolean, "0000", 11},
      {"cardinal empty", Cardinal, "", 0},
      {"cardinal 0102", Cardinal, "0102", 0x0102},
      {"cardinal 4 bytes", Cardinal, "fedcba98", 0xFEDCBA98},
      {"cardinal 8-byte int64 form", Cardinal, "0000000000001234", 0x1234},
      {"cardinal wraps every 4 bytes", Cardinal, "000000010000f000", 0xF001},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Case.Decode(HexToBytes(Case.Hex)), Case.Expected) << Case.Name;
}

TEST(ProviderPropertyValues, EncodeTable) {
  // The Int64 form has eight bytes and no negative values: -5 is written as zero.
  const std::pair<ByteArray, const char*> Cases[] = {
      {IntegerToPropertyBuffer(256), "00000100"},
      {IntegerToPropertyBuffer(-1), "ffffffff"},
      {IntegerToPropertyBuffer(0x12345678), "12345678"},
      {BooleanToPropertyBuffer(true), "01"},
      {BooleanToPropertyBuffer(false), "00"},
      {Int64ToPropertyBuffer(1), "0000000000000001"},
      {Int64ToPropertyBuffer(0), "0000000000000000"},
      {Int64ToPropertyBuffer(-5), "0000000000000000"},
      {Int64ToPropertyBuffer(0x0102030405060708), "0102030405060708"},
  };
  for (const auto& [Encoded, Hex] : Cases) EXPECT_EQ(platform::BytesToHex(Encoded), Hex);
  // Round trip at the edges of the int32_t range. The default 3 is not among the values, so a
  // fallback would show.
  for (int32_t Value : {0, 1, -1, 0x7FFFFFFF, int32_t(0x80000000)})
    EXPECT_EQ(PropertyBufferToInteger(IntegerToPropertyBuffer(Value), 3), Value);
}

TEST(ProviderPropertyValues, OperationSets) {
  // The codes that need a secret key are a subset of these. Code 11, OP_KEY_CREATE, is in none of
  // the three sets: creating a key needs no key but does depend on the algorithm.
  const std::set<uint32_t> NeedKey = {1, 2, 3, 4, 5, 6, 8, 9};
  const std::set<uint32_t> NeedSecret = {2, 3, 4, 9};
  const std::set<uint32_t> NoAlgorithm = {0, 10, 12};
  // Runs well past 12, the highest code listed, so unlisted codes must give false in all three
  // functions.
  for (uint32_t Op = 0; Op < 40; ++Op) {
    EXPECT_EQ(OperationNeedsKey(Op), NeedKey.count(Op) > 0) << Op;
    EXPECT_EQ(OperationNeedsSecretKey(Op), NeedSecret.count(Op) > 0) << Op;
    EXPECT_EQ(OperationIsAlgorithmIndependent(Op), NoAlgorithm.count(Op) > 0) << Op;
  }
  // A lookup that used the code unchecked as an index or a shift count could go wrong at this
  // value.
  EXPECT_FALSE(OperationNeedsKey(0xFFFFFFFF));
}

TEST(ProviderPropertyValues, RC2VersionsGiveEffectiveKeyBits) {
  EXPECT_EQ(RC2ParameterVersionToKeyBits(HexToBytes("00a0")), 40);  // DER leading zero skipped
  // The version is a code, not a bit count: 0x78 is 120 but means 64 bits.
  EXPECT_EQ(RC2ParameterVersionToKeyBits(HexToBytes("78")), 64);
  EXPECT_EQ(RC2ParameterVersionToKeyBits(HexToBytes("3a")), 128);
  // Only the last byte counts; an empty INTEGER reads as index 0.
  EXPECT_EQ(RC2ParameterVersionToKeyBits(HexToBytes("013a")), 128);
  EXPECT_EQ(RC2ParameterVersionToKeyBits({}), RC2ParameterVersionToKeyBits(HexToBytes("00")));
  std::set<int32_t> Bits;
  for (int Version = 0; Version < 256; ++Version)
    Bits.insert(RC2ParameterVersionToKeyBits(ByteArray{uint8_t(Version)}));
  EXPECT_EQ(Bits.size(), 256u);  // the table is a permutation of 0..255
  // 256 distinct values could still lie outside one byte; with 255 as the largest and none
  // negative they are exactly 0 to 255.
  EXPECT_EQ(*Bits.rbegin(), 255);
}

// Both pieces of the system must see one byte string per property, whichever group names it.
TEST(ProviderPropertyIdentifiers, AreSuffixedAndShared) {
  // The literal pins the text, and the equality below then pins the context name to the same
  // bytes.
  EXPECT_EQ(KEYPROP_HASH_ALGORITHM, "hash-algorithm@corvane");
  EXPECT_EQ(CTXPROP_HASH_ALGORITHM, KEYPROP_HASH_ALGORITHM);
  EXPECT_EQ(CTXPROP_SALT_SIZE, KEYPROP_SALT_SIZE);
  EXPECT_EQ(CTXPROP_TRAILER_FIELD, KEYPROP_TRAILER_FIELD);
  EXPECT_EQ(CTXPROP_MGF_ALGORITHM, KEYPROP_MGF_ALGORITHM);
  EXPECT_EQ(CTXPROP_INPUT_IS_HASH, "input-is-hash@corvane");
  EXPECT_EQ(CTXPROP_USE_ALGORITHM_PREFIX, "use-algorithm-prefix@corvane");
  EXPECT_EQ(CTXPROP_SKIP_KEYSTREAM_BYTES, "skip-keystream-bytes@corvane");
  // This and the next identifier differ by a hyphen and are two separate properties, so neither
  // name can replace the other.
  EXPECT_EQ(KEYPROP_STRLABEL, "strlabel@corvane");
  EXPECT_EQ(CTXPROP_STR_LABEL, "str-label@corvane");
  EXPECT_EQ(KEYPROP_GOST_R3410_1994_X0, "gost-R3410-1994_x0@corvane");
  EXPECT_EQ(ALGPROP_DIGEST_SIZE, "digest-size@corvane");
  EXPECT_EQ(PROVPROP_WINDOW_HANDLE, "window-handle@corvane");
  EXPECT_EQ(OP_CREATE_KEY, OP_KEY_CREATE);
  EXPECT_EQ(OP_DECRYPT_KEY, OP_KEY_DECRYPT);
  // These numbers tie the names to the bare codes used in the OperationSets test.
  EXPECT_EQ(OP_KEY_CREATE, 11);
  EXPECT_EQ(OP_KEY_DECRYPT, 9);
}

TEST(ProviderPropertyValues, ReadSymmetricCipherParameters) {
  // A marker that no row carries as its IV; finding it afterwards proves that the IV was not
  // touched.
  const ByteArray Previous = HexToBytes("ee");
  struct Case {
    int32_t Cipher;
    const char* Params;
    bool Ok;
    int32_t Bits;
    const char* IV;  // hex; "ee" where the IV is left as it was
  };
  // In the first row 30 0e opens a sequence of 14 bytes: four for the INTEGER 00a0, which means 40
  // bits, and ten for the OCTET STRING with the 8-byte IV. RC2 also accepts a bare IV and then
  // reports 32 bits. The short-IV row fails after the version was read, so Bits is 40 although the
  // call returns false. For AES a NULL, 0500, succeeds and leaves the IV alone.
  const Case Cases[] = {
      {ALG_CIPHER_RC2, "300e020200a004080102030405060708", true, 40, "0102030405060708"},
      {ALG_CIPHER_RC2, "300d02013a04080102030405060708", true, 128, "0102030405060708"},
      {ALG_CIPHER_RC2, "04080102030405060708", true, 32, "0102030405060708"},
      {ALG_CIPHER_RC2, "0410000102030405060708090a0b0c0d0e0f", false, 0, "ee"},
      {ALG_CIPHER_RC2, "300e020200a00408010203", false, 0, "ee"},            // length past the end
      {ALG_CIPHER_RC2, "3004020200a0", false, 0, "ee"},                      // no IV
      {ALG_CIPHER_RC2, "300c020200a00406010203040506", false, 40, "ee"},      // short IV
      {ALG_CIPHER_RC2, "310e020200a004080102030405060708", false, 0, "ee"},   // a SET
      {ALG_CIPHER_AES128, "0410000102030405060708090a0b0c0d0e0f", true, 0, "000102030405060708090a0b0c0d0e0f"},
      {ALG_CIPHER_AES128, "0500", true, 0, "ee"},
      {ALG_CIPHER_3DES, "04080102030405060708", true, 0, "0102030405060708"},
      {ALG_CIPHER_RC4, "04080102030405060708", false, 0, "ee"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Params);
    ByteArray IV = Previous;
    // No row expects -1, so each one also checks that Bits is written, even when the call fails.
    int32_t Bits = -1;
    EXPECT_EQ(ReadSymmetricCipherParameters(AlgorithmIdToOID(C.Cipher), HexToBytes(C.Params), Bits, IV), C.Ok);
    EXPECT_EQ(Bits, C.Bits);
    EXPECT_EQ(platform::BytesToHex(IV), C.IV);
  }
}

}  // namespace
}  // namespace corvane::crypto
