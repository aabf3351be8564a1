// The per-direction packet MAC: HMAC over the sequence number and the packet (values computed
// independently), truncation, the sequence number's wrap, UMAC with the sequence number as its
// 64-bit nonce, and verification that refuses any changed byte.
#include <gtest/gtest.h>

#include "crypto/primitives/UMAC.h"
#include "ssh/SSHPacketMAC.h"

namespace corvane::ssh {
namespace {

using platform::ByteArray;
using platform::BytesOf;

constexpr TSSHMacAlgorithm HMACSHA1 = 0, HMACSHA1_96 = 1, UMAC64 = 11, HMACSHA512 = 15;

ByteArray KeyBytes(size_t Count) {
  ByteArray Key(Count);
  for (size_t I = 0; I < Count; ++I) Key[I] = static_cast<uint8_t>(I);
  return Key;
}

ByteArray Tag(TSSHPacketMAC& Mac, uint32_t Sequence) {
  ByteArray Out(static_cast<size_t>(Mac.Length()));
  Mac.Compute(Sequence, BytesOf("packet head"), BytesOf("and body"), Out.data());
  return Out;
}

TEST(SSHPacketMAC, HMACOverSequenceAndPacket) {
  TSSHPacketMAC Full(HMACSHA1, KeyBytes(20), nullptr), Short(HMACSHA1_96, KeyBytes(20), nullptr);
  EXPECT_EQ(Full.Length(), 20);
  EXPECT_EQ(Short.Length(), 12);
  EXPECT_EQ(platform::BytesToHex(Tag(Short, 0)), "ef95d3841e38cf4aa68a417a");
  // The same context serves packet after packet, up to the wrap of the sequence number.
  EXPECT_EQ(platform::BytesToHex(Tag(Short, 0xFFFFFFFF)), "370868a4897656279988fb48");
  EXPECT_EQ(platform::BytesToHex(Tag(Full, 0)).substr(0, 24), "ef95d3841e38cf4aa68a417a");
  TSSHPacketMAC Long(HMACSHA512, KeyBytes(64), nullptr);
  EXPECT_EQ(platform::BytesToHex(Tag(Long, 7)),
            "bfe2836a5f01ee0b008019b00530ce7cc38a7f79b28eca4a70a7bf6f942b7f97678a40970a4de901db01700b0dd9dbe4"
            "aa5ab123d97b16f497ff8b43842ad394");
}

TEST(SSHPacketMAC, UMACTakesTheSequenceNumberAsNonce) {
  TSSHPacketMAC Mac(UMAC64, KeyBytes(16), nullptr);
  for (const uint32_t Sequence : {0u, 1u, 0xFFFFFFFFu}) {
    crypto::TUMAC Bare(KeyBytes(16), 8);
    const ByteArray Packet = BytesOf("packet headand body");
    Bare.Update(Packet.data(), static_cast<int32_t>(Packet.size()));
    ByteArray Nonce(8, 0), Expected;
    platform::StoreBE32(Nonce.data() + 4, Sequence);
    Bare.Final(Nonce, Expected);
    EXPECT_EQ(Tag(Mac, Sequence), Expected) << Sequence;
  }
}

TEST(SSHPacketMAC, VerifyRefusesAnyChange) {
  TSSHPacketMAC Mac(HMACSHA1, KeyBytes(20), nullptr);
  const ByteArray Good = Tag(Mac, 5);
  EXPECT_TRUE(Mac.Verify(5, BytesOf("packet head"), BytesOf("and body"), Good));
  EXPECT_FALSE(Mac.Verify(6, BytesOf("packet head"), BytesOf("and body"), Good));
  EXPECT_FALSE(Mac.Verify(5, BytesOf("packet head"), BytesOf("and bodY"), Good));
  for (size_t I = 0; I < Good.size(); ++I) {
    ByteArray Bad = Good;
    Bad[I] ^= 0x01;
    EXPECT_FALSE(Mac.Verify(5, BytesOf("packet head"), BytesOf("and body"), Bad));
  }
}

}  // namespace
}  // namespace corvane::ssh
