#include "crypto/primitives/RC2.h"

#include <gtest/gtest.h>

#include "CipherTestSupport.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {
namespace {

using namespace testing;

ByteArray Crypt(const ByteArray& Key, const ByteArray& In, bool Decrypt) {
  TRC2ExpandedKey K;
  RC2ExpandKey(Key, K);
  return ProcessBlocks<2>(In, [&](uint32_t& B0, uint32_t& B1) {
    (Decrypt ? RC2DecryptBlock : RC2EncryptBlock)(B0, B1, K);
  });
}

// RFC 2268 section 5, the vectors whose effective key length is the key's own length, and
// a 40-bit key checked with an independent implementation.
TEST(RC2, KnownAnswers) {
  struct Case {
    const char* Key;
    const char* Plain;
    const char* Cipher;
  };
  const Case Cases[] = {
      {"ffffffffffffffff", "ffffffffffffffff", "278b27e42e2f0d49"},
      {"3000000000000000", "1000000000000001", "30649edf9be7d2c2"},
      {"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6"},
      {"88bca90e90", "0000000000000000", "116a3d8017ae1fd8"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key);
    EXPECT_EQ(Hex(Crypt(Hex(C.Key), Hex(C.Plain), false)), C.Cipher);
    EXPECT_EQ(Hex(Crypt(Hex(C.Key), Hex(C.Cipher), true)), C.Plain);
  }
}

TEST(RC2, KeySizes) {
  for (size_t Length : {0, 129, 300}) {
    TRC2ExpandedKey K;
    try {
      RC2ExpandKey(ByteArray(Length, 1), K);
      ADD_FAILURE() << Length << " bytes accepted";
    } catch (const platform::EEncryptionError& E) {
      EXPECT_EQ(E.Message(), "Invalid key size [" + std::to_string(8 * Length) + " bits]");
    }
  }
  ByteArray Plain(32);
  for (size_t I = 0; I < Plain.size(); ++I) Plain[I] = uint8_t(I);
  for (size_t Length : {1, 128}) {
    ByteArray Key(Length);
    for (size_t I = 0; I < Length; ++I) Key[I] = uint8_t(I * 3 + 1);
    const ByteArray Cipher = Crypt(Key, Plain, false);
    EXPECT_NE(Cipher, Plain);
    EXPECT_EQ(Crypt(Key, Cipher, true), Plain);
  }
}

}  // namespace
}  // namespace corvane::crypto
