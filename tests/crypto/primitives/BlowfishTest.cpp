/*
 * Checks Blowfish key expansion and the single-block routines against known answers, in both
 * directions. Expand builds a context from a key and Crypt runs whole blocks through it, adapting
 * the byte order on the way in and out. Further tests compare complete contexts to show how key
 * bytes are repeated or ignored, and check that an empty key is refused.
 */
#include "crypto/primitives/Blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CipherTestSupport.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {
namespace {

using namespace testing;
using platform::SwapUInt32;

std::unique_ptr<TBlowfishContext> Expand(const ByteArray& Key) {
  auto Context = std::make_unique<TBlowfishContext>();
  BlowfishExpandKey(*Context, Key);
  return Context;
}

// As the cipher class drives it: engine words byte-swapped into big-endian halves.
ByteArray Crypt(const TBlowfishContext& C, const ByteArray& In, bool Decrypt) {
  return ProcessBlocks<2>(In, [&](uint32_t& B0, uint32_t& B1) {
    // ProcessBlocks loads little-endian words while Blowfish works on big-endian halves: the bytes
    // 01 23 45 67 arrive as 0x67452301 and are swapped to 0x01234567. The same swap on the way out
    // restores the byte order.
    uint32_t L = SwapUInt32(B0), R = SwapUInt32(B1);
    (Decrypt ? BlowfishDecryptBlock : BlowfishEncryptBlock)(C, L, R);
    B0 = SwapUInt32(L);
    B1 = SwapUInt32(R);
  });
}

// Compares raw object bytes, which is meaningful only while the context is plain data with no
// pointers and no padding left unset.
bool SameContext(const TBlowfishContext& A, const TBlowfishContext& B) {
  return std::memcmp(&A, &B, sizeof(TBlowfishContext)) == 0;
}

TEST(Blowfish, SchneierVectors) {
  for (const auto& V : ReadCipherVectors("Blowfish/bf-ecb.txt")) {
    SCOPED_TRACE(V.Fields.at("count"));
    const auto C = Expand(V.Bytes("key"));
    EXPECT_EQ(Hex(Crypt(*C, V.Bytes("plaintext"), false)), Hex(V.Bytes("ciphertext")));
    EXPECT_EQ(Hex(Crypt(*C, V.Bytes("ciphertext"), true)), Hex(V.Bytes("plaintext")));
  }
}

// Schneier's variable-key-length set (prefixes of one key) and a 56-byte key.
TEST(Blowfish, KeyLengths) {
  const ByteArray Long = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  struct Case {
    ByteArray Key;
    const char* Plain;
    const char* Cipher;
  };
  // 56 bytes, or 448 bits, is the longest key in Blowfish's specification.
  ByteArray Key56(56);
  for (size_t I = 0; I < Key56.size(); ++I) Key56[I] = uint8_t(I);
  const Case Cases[] = {
      {ByteArray(Long.begin(), Long.begin() + 4), "fedcba9876543210", "be1e639408640f05"},
      {ByteArray(Long.begin(), Long.begin() + 8), "fedcba9876543210", "e87a244e2cc85e82"},
      {ByteArray(Long.begin(), Long.begin() + 16), "fedcba9876543210", "93142887ee3be15c"},
      {Long, "fedcba9876543210", "05044b62fa52d080"},
      {Key56, "0123456789abcdef", "47a3abd719e825fa"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key.size());
    const auto Context = Expand(C.Key);
    EXPECT_EQ(Hex(Crypt(*Context, Hex(C.Plain), false)), C.Cipher);
    EXPECT_EQ(Hex(Crypt(*Context, Hex(C.Cipher), true)), C.Plain);
  }
}

// Expansion XORs the key cyclically into 18 subkey words of 4 bytes, so at most 72 key bytes take
// part. The 80-byte key shares its first 72 bytes with the other one and must give the same
// context.
TEST(Blowfish, KeyRepetition) {
  ByteArray Key72(72), Key80(80);
  for (size_t I = 0; I < Key80.size(); ++I) Key80[I] = uint8_t(I * 37 + 1);
  std::copy_n(Key80.begin(), 72, Key72.begin());
  EXPECT_TRUE(SameContext(*Expand(Key72), *Expand(Key80)));

  // One byte repeated cyclically fills the subkey words just as eight equal bytes do. The next
  // check, with a different byte, shows that the comparison can also fail.
  EXPECT_TRUE(SameContext(*Expand({0x5A}), *Expand(ByteArray(8, 0x5A))));
  EXPECT_FALSE(SameContext(*Expand({0x5A}), *Expand({0x5B})));
}

TEST(Blowfish, EmptyKeyIsRefused) {
  TBlowfishContext Context;
  try {
    // The size in the message is in bits. FAIL covers a normal return; an exception of another
    // type is not caught here and fails the test too.
    BlowfishExpandKey(Context, {});
    FAIL() << "no exception";
  } catch (const platform::EEncryptionError& E) {
    EXPECT_EQ(E.Message(), "Invalid key size [0 bits]");
  }
}

}  // namespace
}  // namespace corvane::crypto
