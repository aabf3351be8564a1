/*
 * Checks IDEA key expansion, key inversion and block processing against known vectors. Keys
 * expands the 16-byte key for encryption and derives the decryption schedule from that result, so
 * the order of the two calls matters. Both directions then use the same block routine and differ
 * just in the schedule passed to it.
 */
#include "crypto/primitives/IDEA.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "CipherTestSupport.h"

namespace corvane::crypto {
namespace {

using namespace testing;

struct Keys {
  TIDEAExpandedKey Encryption, Decryption;
  explicit Keys(const ByteArray& Bytes) {
    IDEAExpandKey(std::span<const uint8_t, 16>(Bytes.data(), 16), Encryption);
    IDEAInvertKey(Encryption, Decryption);
  }
};

// Each further round encrypts the previous output, which the 100- and 1000-fold vectors need. With
// Times at 0 the input comes back unchanged.
ByteArray Process(const TIDEAExpandedKey& K, const ByteArray& In, int Times = 1) {
  ByteArray Out = In;
  for (int I = 0; I < Times; ++I)
    Out = ProcessBlocks<2>(Out, [&](uint32_t& Half1, uint32_t& Half2) { IDEAProcessBlock(Half1, Half2, K); });
  return Out;
}

TEST(IDEA, ReferenceVector) {
  const Keys K(Hex("00010002000300040005000600070008"));
  EXPECT_EQ(Hex(Process(K.Encryption, Hex("0000000100020003"))), "11fbed2b01986de5");
  EXPECT_EQ(Hex(Process(K.Decryption, Hex("11fbed2b01986de5"))), "0000000100020003");
}

// The NESSIE set, including its 100- and 1000-fold iterated encryptions.
TEST(IDEA, NessieVectors) {
  const auto Vectors = ReadCipherVectors("IDEA/idea-ecb.txt");
  EXPECT_GT(Vectors.size(), 800u);
  for (const auto& V : Vectors) {
    SCOPED_TRACE(V.Fields.at("count"));
    const Keys K(V.Bytes("key"));
    const ByteArray Plain = V.Bytes("plaintext");
    EXPECT_EQ(Hex(Process(K.Encryption, Plain)), Hex(V.Bytes("ciphertext")));
    EXPECT_EQ(Hex(Process(K.Decryption, V.Bytes("ciphertext"))), Hex(Plain));
    if (V.Has("ciphertext100")) {
      EXPECT_EQ(Hex(Process(K.Encryption, Plain, 100)), Hex(V.Bytes("ciphertext100")));
    }
    if (V.Has("ciphertext1000")) {
      EXPECT_EQ(Hex(Process(K.Encryption, Plain, 1000)), Hex(V.Bytes("ciphertext1000")));
    }
  }
}

// The output transformation of decryption takes the inverses of encryption's first
// and fourth subkeys.
TEST(IDEA, MultiplicativeInverses) {
  // Inverses are taken modulo 65537, with 0 standing for 65536. That is -1, its own inverse, hence
  // {0, 0}; and 3 * 21846 = 65538, which leaves 1.
  const std::pair<uint16_t, uint16_t> Cases[] = {{0, 0}, {1, 1}, {65535, 32768}, {2, 32769}, {3, 21846}};
  for (const auto& [X, Inverse] : Cases) {
    TIDEAExpandedKey Encryption{}, Decryption;
    Encryption[0] = X;
    Encryption[3] = X;
    IDEAInvertKey(Encryption, Decryption);
    EXPECT_EQ(Decryption[48], Inverse) << X;
    EXPECT_EQ(Decryption[51], Inverse) << X;
  }
}

TEST(IDEA, InvertInPlace) {
  Keys K(Hex("2bd6459f82c5b300952c49104881ff48"));
  TIDEAExpandedKey Same;
  // Source and destination are the same array here, so the inversion must not overwrite subkeys
  // that it has yet to read.
  std::copy(K.Encryption, K.Encryption + 52, Same);
  IDEAInvertKey(Same, Same);
  EXPECT_TRUE(std::equal(Same, Same + 52, K.Decryption));
}

}  // namespace
}  // namespace corvane::crypto
