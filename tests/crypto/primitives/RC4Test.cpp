/*
 * Checks the RC4 stream cipher against published keystreams, its key length limits and its running
 * state. A context is keyed once and then advances with the bytes it processes, so the tests key a
 * new one whenever they need the stream from its start.
 */
#include "crypto/primitives/RC4.h"

#include <gtest/gtest.h>

#include "CipherTestSupport.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {
namespace {

using namespace testing;

// Encryption XORs the data with the keystream, so encrypting zeros yields the keystream itself.
ByteArray Keystream(const ByteArray& Key, size_t Length) {
  TRC4Context Context;
  RC4Initialize(Context, Key);
  ByteArray Out(Length);
  EXPECT_TRUE(RC4Encrypt(Context, ByteArray(Length, 0).data(), Out.data(), Length));
  return Out;
}

// RFC 6229 keystreams at their offsets, for keys of 40 to 256 bits.
TEST(RC4, RFC6229) {
  for (const char* Bits : {"40", "56", "64", "80", "128", "192", "256"}) {
    for (const auto& V : ReadCipherVectors(std::string("ARC4/rfc-6229-") + Bits + ".txt")) {
      SCOPED_TRACE(std::string(Bits) + " " + V.Fields.at("count"));
      const size_t Offset = std::stoul(V.Fields.at("offset"));
      const ByteArray Plain = V.Bytes("plaintext");
      // The stream is produced from its first byte and the part before Offset is skipped: for
      // offset 16 and 16 bytes of text, 32 bytes are generated and the last 16 used.
      const ByteArray Stream = Keystream(V.Bytes("key"), Offset + Plain.size());
      ByteArray Cipher(Plain.size());
      for (size_t I = 0; I < Plain.size(); ++I) Cipher[I] = Plain[I] ^ Stream[Offset + I];
      EXPECT_EQ(Hex(Cipher), Hex(V.Bytes("ciphertext")));
    }
  }
}

TEST(RC4, KeySizes) {
  for (size_t Length : {0, 33}) {
    TRC4Context Context;
    try {
      RC4Initialize(Context, ByteArray(Length, 7));
      ADD_FAILURE() << Length << " bytes accepted";
    } catch (const platform::EEncryptionError& E) {
      EXPECT_EQ(E.Message(), "Invalid key size [" + std::to_string(8 * Length) + " bits]");
    }
  }
  // 32 and 1 are the longest and shortest keys accepted, next to the refused 33 and 0.
  EXPECT_EQ(Keystream(ByteArray(32, 7), 4).size(), 4u);
  EXPECT_EQ(Keystream(ByteArray(1, 7), 4).size(), 4u);
}

TEST(RC4, StreamContinuesAcrossCalls) {
  const ByteArray Key = Hex("0102030405");
  ByteArray Plain(16);
  for (size_t I = 0; I < Plain.size(); ++I) Plain[I] = uint8_t(I * 5);

  TRC4Context Whole, Split, Back;
  RC4Initialize(Whole, Key);
  RC4Initialize(Split, Key);
  // Back must start at the beginning of the stream to undo the encryption, because Whole and Split
  // have moved on 16 bytes by then.
  RC4Initialize(Back, Key);
  ByteArray A(16), B(16);
  RC4Encrypt(Whole, Plain.data(), A.data(), 16);
  RC4Encrypt(Split, Plain.data(), B.data(), 10);
  RC4Encrypt(Split, Plain.data() + 10, B.data() + 10, 6);
  EXPECT_EQ(A, B);
  EXPECT_EQ(Whole.K, Split.K);
  EXPECT_EQ(Whole.L, Split.L);

  // In place, with a second context on the same key.
  EXPECT_TRUE(RC4Decrypt(Back, A.data(), A.data(), 16));
  EXPECT_EQ(A, Plain);
}

}  // namespace
}  // namespace corvane::crypto
