/*
 * Checks CAST-128 with 16-byte keys against the RFC 2144 single-block and million-round results
 * and against CBC vectors from a file. Key holds an expanded schedule and Crypt applies it to
 * whole blocks, while the long-running test calls the library directly because its keys change at
 * every step. CBC chaining is built in the test itself, so only the block routines are under test.
 */
#include "crypto/primitives/CAST128.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "CipherTestSupport.h"

namespace corvane::crypto {
namespace {

using namespace testing;

struct Key {
  TCAST128ExpandedKey Words;
  // Bytes must hold at least 16 bytes: the fixed-size span takes the first 16 without consulting
  // the vector's size.
  explicit Key(const ByteArray& Bytes) { CAST128ExpandKey(std::span<const uint8_t, 16>(Bytes.data(), 16), Words); }
};

ByteArray Crypt(const Key& K, const ByteArray& In, bool Decrypt) {
  // Unlike in the Blowfish test, the halves are passed on as loaded, little-endian, so the block
  // routines themselves deal with the cipher's byte order.
  return ProcessBlocks<2>(In, [&](uint32_t& Half1, uint32_t& Half2) {
    (Decrypt ? CAST128DecryptBlock : CAST128EncryptBlock)(Half1, Half2, K.Words);
  });
}

TEST(CAST128, RFC2144SingleBlock) {
  const Key K(Hex("0123456712345678234567893456789a"));
  EXPECT_EQ(Hex(Crypt(K, Hex("0123456789abcdef"), false)), "238b4fe5847e44b2");
  EXPECT_EQ(Hex(Crypt(K, Hex("238b4fe5847e44b2"), true)), "0123456789abcdef");
  // The second 16 schedule words are rotation amounts, which CAST-128 reduces to five bits, hence
  // the limit of 32.
  for (int I = 16; I < 32; ++I) EXPECT_LT(K.Words[I], 32u);
}

// RFC 2144 B.2: each of a and b encrypted a million times under the other.
TEST(CAST128, RFC2144MaintenanceTest) {
  using Bytes16 = std::array<uint8_t, 16>;
  // Treats the 16 bytes of Data as two independent 8-byte blocks under one key. The schedule is
  // rebuilt on each call because the key is the other, constantly changing value.
  const auto EncryptUnder = [](Bytes16& Data, const Bytes16& KeyBytes) {
    TCAST128ExpandedKey K;
    CAST128ExpandKey(KeyBytes, K);
    for (size_t Pos = 0; Pos < 16; Pos += 8) {
      uint32_t Half1 = platform::LoadLE32(&Data[Pos]), Half2 = platform::LoadLE32(&Data[Pos + 4]);
      CAST128EncryptBlock(Half1, Half2, K);
      platform::StoreLE32(&Data[Pos], Half1);
      platform::StoreLE32(&Data[Pos + 4], Half2);
    }
  };
  Bytes16 A, B;
  const ByteArray Start = Hex("0123456712345678234567893456789a");
  std::copy(Start.begin(), Start.end(), A.begin());
  B = A;
  for (int I = 0; I < 1000000; ++I) {
    EncryptUnder(A, B);
    // The order matters: B is encrypted under the A just updated, not the A from the start of the
    // round. Swapping the two calls would give different final values.
    EncryptUnder(B, A);
  }
  EXPECT_EQ(Hex(ByteArray(A.begin(), A.end())), "eea9d0a249fd3ba6b3436fb89d6dca92");
  EXPECT_EQ(Hex(ByteArray(B.begin(), B.end())), "b2c95eb00c31ad7180ac05b8e83d696e");
}

// CBC messages with 128-bit keys, chained here over the block routines.
TEST(CAST128, CbcVectors) {
  for (const auto& V : ReadCipherVectors("CAST5/cast5-cbc.txt")) {
    SCOPED_TRACE(V.Fields.at("count"));
    const Key K(V.Bytes("key"));
    ByteArray Chain = V.Bytes("iv");
    const ByteArray Plain = V.Bytes("plaintext");
    ByteArray Cipher;
    // Chain holds the IV first and then the previous ciphertext block. Each pass reads 8 plaintext
    // bytes, so the plaintext length must be a multiple of 8.
    for (size_t Pos = 0; Pos < Plain.size(); Pos += 8) {
      for (size_t I = 0; I < 8; ++I) Chain[I] ^= Plain[Pos + I];
      Chain = Crypt(K, Chain, false);
      Cipher.insert(Cipher.end(), Chain.begin(), Chain.end());
    }
    EXPECT_EQ(Hex(Cipher), Hex(V.Bytes("ciphertext")));
  }
}

}  // namespace
}  // namespace corvane::crypto
