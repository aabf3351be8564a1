// The secret-key blob: layout (digest computed independently with hashlib) and its checks.
#include "crypto/framework/provider/SecretKeyBlob.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/framework/provider/CryptoProv.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::HexToBytes;

// Compares the secret-key encoder and decoder with fixed hex. The first test asks for the size,
// encodes and compares; the second decodes both constants; the third damages a valid blob or
// encodes mismatched lengths and expects one refusal message. As the constants show, a blob is a
// 2-byte algorithm id, a 2-byte key length, the key, a 2-byte IV length, the IV and a 32-byte
// digest.
const char* const AES128Blob =
    "70050010000102030405060708090a0b0c0d0e0f0010101112131415161718191a1b1c1d1e1f"
    "91264279093a7e9fcdb8fa8e107a88133437f3613bf657ca3295e7176c1f876a";
const char* const DESBlobWithoutIV =
    "700200080001020304050607000049ddafcb7422dafa11dbc6af1423cb56a9baf72219e450c590b6c38fac1790d7";

ByteArray Range(uint8_t From, uint8_t Count) {
  ByteArray Result(Count);
  for (uint8_t Index = 0; Index < Count; ++Index) Result[Index] = uint8_t(From + Index);
  return Result;
}

TEST(SecretKeyBlob, EncodesTheLayoutAfterASizeQuery) {
  int32_t Size = 0;
  EncodeSecretKeyBlob(ALG_CIPHER_AES128, Range(0, 16), Range(16, 16), nullptr, Size);
  // The fixed 38 bytes are the three 2-byte fields and the digest, 2 + 2 + 2 + 32, so this blob
  // takes 70.
  EXPECT_EQ(Size, 16 + 16 + 38);
  ByteArray Blob(Size);
  EncodeSecretKeyBlob(ALG_CIPHER_AES128, Range(0, 16), Range(16, 16), Blob.data(), Size);
  EXPECT_EQ(platform::BytesToHex(Blob), AES128Blob);

  // One byte less than the 70 needed, the smallest possible shortfall.
  Size = 69;
  try {
    EncodeSecretKeyBlob(ALG_CIPHER_AES128, Range(0, 16), Range(16, 16), Blob.data(), Size);
    FAIL();
  } catch (const ECryptoProviderError& E) {
    EXPECT_EQ(E.Message(), "Buffer too small");
    EXPECT_EQ(E.ErrorCode(), 0);
  }
}

TEST(SecretKeyBlob, DecodesValidBlobs) {
  int32_t Algorithm = 0;
  platform::TSecretBytes Key;
  ByteArray IV{1};
  ByteArray Blob = HexToBytes(AES128Blob);
  Blob.push_back(0x99);  // trailing bytes are ignored
  DecodeSecretKeyBlob(Blob.data(), int32_t(Blob.size()), Algorithm, Key, IV);
  EXPECT_EQ(Algorithm, ALG_CIPHER_AES128);
  EXPECT_EQ(Key, Range(0, 16));
  EXPECT_EQ(IV, Range(16, 16));

  Blob = HexToBytes(DESBlobWithoutIV);
  // IV still holds 16 bytes from the first decode; an IV length of 0 has to clear it.
  DecodeSecretKeyBlob(Blob.data(), int32_t(Blob.size()), Algorithm, Key, IV);
  EXPECT_EQ(Algorithm, ALG_CIPHER_DES);
  EXPECT_EQ(Key, Range(0, 8));
  EXPECT_TRUE(IV.empty());
}

TEST(SecretKeyBlob, RefusesDamagedOrInconsistentBlobs) {
  const auto Encode = [](int32_t Algorithm, const ByteArray& Key, const ByteArray& IV) {
    int32_t Size = 0;
    // The case table is built outside the try block, so the encoder has to accept mismatched
    // lengths; refusing them is the decoder's part.
    EncodeSecretKeyBlob(Algorithm, Key, IV, nullptr, Size);
    ByteArray Blob(Size);
    EncodeSecretKeyBlob(Algorithm, Key, IV, Blob.data(), Size);
    return Blob;
  };
  ByteArray ChangedDigest = HexToBytes(AES128Blob);
  ChangedDigest.back() ^= 1;
  ByteArray ChangedKey = HexToBytes(AES128Blob);
  // Offset 5 is the second key byte, after 4 bytes of id and key length; the digest stays as it
  // was and no longer matches.
  ChangedKey[5] ^= 1;
  const ByteArray Valid = HexToBytes(AES128Blob);
  // 37 bytes is one less than the fixed part alone. The last case claims a 65535-byte key in 44
  // bytes, so the minimum size alone cannot refuse it.
  const std::pair<const char*, ByteArray> Cases[] = {
      {"37 bytes", ByteArray(37)},
      {"changed digest byte", ChangedDigest},
      {"changed key byte", ChangedKey},
      {"truncated", ByteArray(Valid.begin(), Valid.end() - 1)},
      {"AES-256 with a 16-byte key", Encode(ALG_CIPHER_AES256, Range(0, 16), {})},
      {"AES-128 with an 8-byte IV", Encode(ALG_CIPHER_AES128, Range(0, 16), Range(0, 8))},
      {"RC4 with an IV", Encode(ALG_CIPHER_RC4, Range(0, 16), Range(0, 8))},
      {"RC4 with a 33-byte key", Encode(ALG_CIPHER_RC4, Range(0, 33), {})},
      {"unknown id with a 57-byte key", Encode(0x7050, Range(0, 57), {})},
      {"key length beyond the buffer", HexToBytes("7005ffff" + std::string(80, '0'))},
  };
  for (const auto& [Name, Blob] : Cases) {
    int32_t Algorithm = 0;
    platform::TSecretBytes Key;
    ByteArray IV;
    try {
      DecodeSecretKeyBlob(Blob.data(), int32_t(Blob.size()), Algorithm, Key, IV);
      ADD_FAILURE() << Name;
    } catch (const ECryptoProviderError& E) {
      EXPECT_EQ(E.Message(), "Invalid key material") << Name;
    }
  }
}

}  // namespace
}  // namespace corvane::crypto
