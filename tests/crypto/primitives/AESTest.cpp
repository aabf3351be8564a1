/*
 * Checks AES against published vectors and compares the AES-NI routines with the portable ones.
 * Hex vectors go through Crypt, which picks the functions for the key length, and CryptWith, which
 * runs them block by block; CTR builds counter mode on the same path. Decryption needs a fixed
 * order: expand the key, prepare the schedule in place, then decrypt. A test that goes both ways
 * on one schedule therefore encrypts first. The last test calls both block implementations
 * directly on one schedule, which works because their layouts are required to match.
 */
#include "crypto/primitives/AES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "crypto/primitives/AESNI.h"
#include "tests/crypto/primitives/FastPathSupport.h"
#include "platform/Bytes.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;
using platform::HexToBytes;

// The fixed-extent span makes the key length part of the function type, so an expansion routine
// for 24-byte keys cannot be passed where N is 16.
template <size_t N, typename TKey>
using ExpandFn = void (*)(std::span<const uint8_t, N>, TKey&);
// The four words are input and output at once, while the schedule is const, so one expanded key
// serves any number of blocks.
template <typename TKey>
using BlockFn = void (*)(uint32_t&, uint32_t&, uint32_t&, uint32_t&, const TKey&);

// ECB over whole blocks through the word interface, as the cipher layers drive it.
template <size_t N, typename TKey>
ByteArray CryptWith(const ByteArray& Key, const ByteArray& Data, bool Encrypt, ExpandFn<N, TKey> Expand,
                    void (*Prepare)(TKey&), BlockFn<TKey> Block) {
  TKey Schedule;
  // A fixed-extent span requires the count to equal N and does not check the array, so Key must
  // hold at least N bytes. Crypt ensures this by switching on the key size.
  Expand(std::span<const uint8_t, N>(Key.data(), N), Schedule);
  // Runs once, before the first block and after the expansion it rewrites. Skipping it would hand
  // the decryption routine an encryption schedule.
  if (!Encrypt) Prepare(Schedule);
  ByteArray Out(Data.size());
  // Whole blocks only: 20 bytes of input run the loop once, and the last 4 bytes of Out are never
  // written here. The callers pass multiples of 16.
  for (size_t Pos = 0; Pos + 16 <= Data.size(); Pos += 16) {
    TAESBuffer Buffer;
    std::memcpy(Buffer.data(), Data.data() + Pos, 16);
    uint32_t B0, B1, B2, B3;
    AESBufferToWords(Buffer, B0, B1, B2, B3);
    Block(B0, B1, B2, B3, Schedule);
    AESWordsToBuffer(B0, B1, B2, B3, Buffer);
    std::memcpy(Out.data() + Pos, Buffer.data(), 16);
  }
  return Out;
}

// Maps the key length in bytes to the matching schedule type and functions. Both block functions
// of a size share one signature, so the direction is a plain choice between two pointers.
ByteArray Crypt(const ByteArray& Key, const ByteArray& Data, bool Encrypt) {
  switch (Key.size()) {
    case 16:
      return CryptWith<16, TAESExpandedKey128>(Key, Data, Encrypt, AESExpandKey128, AESPrepareDecryptionKey128,
                                               Encrypt ? AESEncryptBlock128 : AESDecryptBlock128);
    case 24:
      return CryptWith<24, TAESExpandedKey192>(Key, Data, Encrypt, AESExpandKey192, AESPrepareDecryptionKey192,
                                               Encrypt ? AESEncryptBlock192 : AESDecryptBlock192);
    case 32:
      return CryptWith<32, TAESExpandedKey256>(Key, Data, Encrypt, AESExpandKey256, AESPrepareDecryptionKey256,
                                               Encrypt ? AESEncryptBlock256 : AESDecryptBlock256);
  }
  // ADD_FAILURE records the failure without leaving the function, so the caller still gets a
  // value; the empty result then differs from the expected text as well.
  ADD_FAILURE() << "bad key size " << Key.size();
  return {};
}

// BytesToHex produces lower-case digits, so expected text from a vector file is folded before the
// strings are compared. The lambda takes unsigned char because std::tolower is undefined for
// negative values other than EOF.
std::string Lower(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return char(std::tolower(C)); });
  return S;
}

// Counter mode with a big-endian 128-bit counter, built on block encryption alone.
ByteArray CTR(const ByteArray& Key, ByteArray Counter, const ByteArray& Data) {
  // Starts as a copy of the data, so the key stream can be XORed in place and the output length
  // equals the input length, whole blocks or not.
  ByteArray Out(Data);
  for (size_t Pos = 0; Pos < Data.size(); Pos += 16) {
    // Encrypts the counter for both directions: XOR with the same key stream undoes itself, so
    // decryption never needs the inverse cipher.
    const ByteArray Stream = Crypt(Key, Counter, true);
    // The second condition cuts the stream at the end of the data. With 20 bytes, the second pass
    // uses 4 stream bytes and drops the other 12.
    for (size_t I = 0; I < 16 && Pos + I < Data.size(); ++I) Out[Pos + I] ^= Stream[I];
    // Adds one with carry from the last byte, all in the loop condition: it moves left only while
    // a byte wraps to 0. A counter ending in fe ff becomes ff 00, since ff wraps and fe then stops
    // the loop at ff. Counter is a by-value parameter, so the caller's copy keeps its start value.
    for (int I = 15; I >= 0 && ++Counter[I] == 0; --I) {
    }
  }
  return Out;
}

// One vector as hex. Plain and Cipher have equal lengths in whole blocks, and their digits are
// lower case because they are compared as text with BytesToHex output.
struct KnownAnswer {
  const char* Key;
  const char* Plain;
  const char* Cipher;
};

// FIPS 197 appendix C, and SP 800-38A F.1 (ECB, four blocks) for each key size.
TEST(AES, Fips197AndSp80038AEcb) {
  // The same four blocks serve all three key sizes, so the last three rows differ only in key and
  // ciphertext.
  const char* const Sp800Plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
      "f69f2445df4f9b17ad2b417be66c3710";
  const KnownAnswer Cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
      {"2b7e151628aed2a6abf7158809cf4f3c", Sp800Plain,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed030688"
       "7b0c785e27e8ad3f8223207104725dd4"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", Sp800Plain,
       "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eefef7afd2270e2e60adce0ba2face6444e"
       "9a4b41ba738d6c72fb16691603c18e0e"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", Sp800Plain,
       "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d"
       "23304b7a39f9f3ff067d8d8f9e24ecc7"},
  };
  // Each row is run in both directions from its own constants, so a fault in encryption cannot
  // hide one in decryption. The key in the message tells which row failed.
  for (const auto& C : Cases) {
    const ByteArray Key = HexToBytes(C.Key);
    EXPECT_EQ(BytesToHex(Crypt(Key, HexToBytes(C.Plain), true)), C.Cipher) << C.Key;
    EXPECT_EQ(BytesToHex(Crypt(Key, HexToBytes(C.Cipher), false)), C.Plain) << C.Key;
  }
}

// The first block byte is the low byte of B0, the fourth its top byte.
TEST(AES, WordConvention) {
  const ByteArray Key = HexToBytes("000102030405060708090a0b0c0d0e0f");
  TAESExpandedKey128 Schedule;
  AESExpandKey128(std::span<const uint8_t, 16>(Key.data(), 16), Schedule);
  // Key bytes 00 01 02 03 give 0x03020100: the schedule follows the same low-byte-first rule as
  // the block words.
  EXPECT_EQ(Schedule[0], 0x03020100u);
  uint32_t B0 = 0x33221100, B1 = 0x77665544, B2 = 0xBBAA9988, B3 = 0xFFEEDDCC;
  AESEncryptBlock128(B0, B1, B2, B3, Schedule);
  EXPECT_EQ(B0, 0xD8E0C469u);  // ciphertext 69 c4 e0 d8 ...
  // The last four ciphertext bytes are 70 b4 c5 5a, read with the first one lowest.
  EXPECT_EQ(B3, 0x5AC5B470u);
  // Must follow the encryption above, because it converts this same schedule for decryption. B0 to
  // B3 still hold the ciphertext, so decrypting them has to bring the plaintext words back.
  AESPrepareDecryptionKey128(Schedule);
  AESDecryptBlock128(B0, B1, B2, B3, Schedule);
  EXPECT_EQ(B0, 0x33221100u);
  EXPECT_EQ(B3, 0xFFEEDDCCu);
}

// FIPS 197 appendix A: the schedule's bytes are the expanded key in order, including the words
// past the last round key (computed with an independent implementation of the recurrence).
TEST(AES, Fips197KeyExpansion) {
  // Copies the schedule's memory as it lies. The words hold the first key byte in their low byte,
  // so the image reads in key order on a little-endian host. sizeof on the reference gives the
  // size of the schedule object, which also pulls in the words after the last round key.
  const auto Image = [](const auto& Schedule) {
    ByteArray Bytes(sizeof(Schedule));
    std::memcpy(Bytes.data(), Schedule.data(), Bytes.size());
    return BytesToHex(Bytes);
  };
  const ByteArray K128 = HexToBytes("2b7e151628aed2a6abf7158809cf4f3c");
  TAESExpandedKey128 S128;
  AESExpandKey128(std::span<const uint8_t, 16>(K128.data(), 16), S128);
  // The standard prints words with the first byte on top; the swap turns a0fafe17 into 17fefaa0,
  // the form the schedule stores.
  EXPECT_EQ(S128[4], platform::SwapUInt32(0xa0fafe17));
  EXPECT_EQ(Image(S128),
            "2b7e151628aed2a6abf7158809cf4f3ca0fafe1788542cb123a339392a6c7605f2c295f27a96b9435935807a7359f67f"
            "3d80477d4716fe3e1e237e446d7a883bef44a541a8525b7fb671253bdb0bad00d4d1c6f87c839d87caf2b8bc11f915bc"
            "6d88a37a110b3efddbf98641ca0093fd4e54f70e5f5fc9f384a64fb24ea6dc4fead27321b58dbad2312bf5607f8d292f"
            "ac7766f319fadc2128d12941575c006ed014f9a8c9ee2589e13f0cc8b6630ca6");

  const ByteArray K192 = HexToBytes("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
  TAESExpandedKey192 S192;
  AESExpandKey192(std::span<const uint8_t, 24>(K192.data(), 24), S192);
  // AES-192 uses 13 round keys of 4 words, 52 in all, but the schedule holds 54. Words 52 and 53
  // continue the recurrence; neither index is a multiple of 6, so each is the word six places back
  // XOR the previous one.
  EXPECT_EQ(S192[52], S192[46] ^ S192[51]);
  EXPECT_EQ(S192[53], S192[47] ^ S192[52]);
  EXPECT_EQ(Image(S192),
            "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7bfe0c91f72402f5a5ec12068e6c827f6b0e7a95b95c56fec2"
            "4db7b4bd69b5411885a74796e92538fde75fad44bb095386485af05721efb14fa448f6d94d6dce24aa326360113b30e6"
            "a25e7ed583b1cf9a27f939436a94f767c0a69407d19da4e1ec1786eb6fa64971485f703222cb8755e26d135233f0b7b3"
            "40beeb282f18a2596747d26b458c553ea7e1466c9411f1df821f750aad07d753ca4005388fcc5006282d166abc3ce7b5"
            "e98ba06f448c773c8ecc720401002202292d34689511d3dd");

  const ByteArray K256 = HexToBytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  TAESExpandedKey256 S256;
  AESExpandKey256(std::span<const uint8_t, 32>(K256.data(), 32), S256);
  // AES-256 needs 15 round keys, 60 words, and the schedule holds 64. Index 61 is 5 modulo 8, so
  // it takes the plain XOR step, without the substitution used at remainders 0 and 4.
  EXPECT_EQ(S256[61], S256[53] ^ S256[60]);
  EXPECT_EQ(Image(S256),
            "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff49ba354118e6925afa51a8b5f2067fcde"
            "a8b09c1a93d194cdbe49846eb75d5b9ad59aecb85bf3c917fee94248de8ebe96b5a9328a2678a647983122292f6c79b3"
            "812c81addadf48ba24360af2fab8b46498c5bfc9bebd198e268c3ba709e0421468007bacb2df331696e939e46c518d80"
            "c814e20476a9fb8a5025c02d59c58239de1369676ccc5a71fa2563959674ee155886ca5d2e2f31d77e0af1fa27cf73c3"
            "749c47ab18501ddae2757e4f7401905acafaaae3e4d59b349adf6acebd10190dfe4890d1e6188d0b046df344706c631e"
            "9baa51917f7fcaa5e5a0a06b58b0b966");
}

// NIST CAVP AESAVS sets (known-answer and multi-block), both directions, all key sizes.
TEST(AES, NistCavpEcb) {
  // Counts the vectors run, because a reader that returned nothing would otherwise let the loops
  // pass without a single comparison.
  size_t Checked = 0;
  for (const char* Kind : {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"}) {
    for (const char* Bits : {"128", "192", "256"}) {
      const std::string File = std::string("ciphers/AES/ECB/ECB") + Kind + Bits + ".rsp";
      for (const auto& V : testing::ReadVectors(File)) {
        const ByteArray Key = HexToBytes(V["KEY"]);
        // The section decides the direction, and with it which field is input and which is the
        // expected output.
        const bool Encrypt = V.Section == "ENCRYPT";
        const std::string& In = Encrypt ? V["PLAINTEXT"] : V["CIPHERTEXT"];
        const std::string& Out = Encrypt ? V["CIPHERTEXT"] : V["PLAINTEXT"];
        EXPECT_EQ(BytesToHex(Crypt(Key, HexToBytes(In), Encrypt)), Out) << File << " COUNT " << V["COUNT"];
        ++Checked;
      }
    }
  }
  // The bound covers all fifteen files together, so it shows that vectors were read in bulk, not
  // that each file supplied some.
  EXPECT_GT(Checked, 2000u);
}

// SP 800-38A F.5 and RFC 3686: counter mode on top of block encryption.
TEST(AES, CounterMode) {
  const ByteArray Plain = HexToBytes(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
      "f69f2445df4f9b17ad2b417be66c3710");
  // Ends in fe ff so that the second block already needs a carry: the four counters end in feff,
  // ff00, ff01 and ff02.
  const ByteArray Counter = HexToBytes("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  const std::pair<const char*, const char*> Cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab"
       "1e031dda2fbe03d1792170a0f3009cee"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e941e36b26bd1ebc670d1bd1d665620abf7"
       "4f78a7f6d29809585a97daec58c6b050"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988d"
       "dfc9c58db67aada613c2dd08457941a6"},
  };
  for (const auto& [Key, Cipher] : Cases) {
    EXPECT_EQ(BytesToHex(CTR(HexToBytes(Key), Counter, Plain)), Cipher) << Key;
    // Decrypts with the same function. Counter can be reused because CTR advances its own copy.
    EXPECT_EQ(CTR(HexToBytes(Key), Counter, HexToBytes(Cipher)), Plain) << Key;
  }
  for (const char* Bits : {"128", "192", "256"})
    for (const auto& V : testing::ReadVectors(std::string("ciphers/AES/CTR/aes-") + Bits + "-ctr.txt"))
      EXPECT_EQ(BytesToHex(CTR(HexToBytes(V["KEY"]), HexToBytes(V["IV"]), HexToBytes(V["PLAINTEXT"]))),
                Lower(V["CIPHERTEXT"]))
          << Bits << " COUNT " << V["COUNT"];
}

// Input and output may be the same buffer. A routine that stored output before it had read the
// whole block would fail here.
TEST(AES, EncryptBufferInPlace) {
  const ByteArray Key = HexToBytes("2b7e151628aed2a6abf7158809cf4f3c");
  TAESExpandedKey128 Schedule;
  AESExpandKey128(std::span<const uint8_t, 16>(Key.data(), 16), Schedule);
  TAESBuffer In, Out;
  const ByteArray Plain = HexToBytes("6bc1bee22e409f96e93d7e117393172a");
  std::memcpy(In.data(), Plain.data(), 16);
  // The separate output comes first because the next call overwrites In. Comparing the two shows
  // that aliasing changes nothing, and the known ciphertext rules out both being wrong in the same
  // way.
  AESEncryptBuffer128(In, Schedule, Out);
  AESEncryptBuffer128(In, Schedule, In);
  EXPECT_EQ(In, Out);
  EXPECT_EQ(BytesToHex(ByteArray(Out.begin(), Out.end())), "3ad77bb40d7a3660a89ecaf32466ef97");
}

// Runs 200 random trials for one key size. ASSERT macros return from this function at the first
// mismatch; the calling test then goes on with its next key size.
template <size_t N, typename TKey>
void CompareHardwareWithPortable(ExpandFn<N, TKey> Expand, void (*Prepare)(TKey&), std::mt19937& Random) {
  // Key words plus 6: 16 bytes give 10 rounds, 24 give 12 and 32 give 14.
  const int Rounds = int(N / 4 + 6);
  for (int Trial = 0; Trial < 200; ++Trial) {
    ByteArray Key(N), Block(16);
    for (auto& B : Key) B = uint8_t(Random());
    for (auto& B : Block) B = uint8_t(Random());
    TKey Schedule, PortableSchedule;
    Expand(std::span<const uint8_t, N>(Key.data(), N), Schedule);
    {
      // Lives to the end of this block, so it covers the second expansion and nothing after it.
      testing::TCPURestriction None(0);
      Expand(std::span<const uint8_t, N>(Key.data(), N), PortableSchedule);
    }
    // Equal schedules are what allows a single one to be passed to both implementations below.
    ASSERT_EQ(Schedule, PortableSchedule) << N;
    uint32_t Portable[4], Hardware[4];
    std::memcpy(Portable, Block.data(), 16);
    std::memcpy(Hardware, Block.data(), 16);
    aesportable::EncryptBlock(Portable, Schedule.data(), Rounds);
    AESNIEncryptBlock(Hardware, Schedule.data(), Rounds);
    ASSERT_EQ(0, std::memcmp(Portable, Hardware, 16)) << N;
    // Comes after both encryptions, since it changes the schedule they used. The two buffers now
    // hold equal ciphertext and are decrypted in place.
    Prepare(Schedule);
    aesportable::DecryptBlock(Portable, Schedule.data(), Rounds);
    AESNIDecryptBlock(Hardware, Schedule.data(), Rounds);
    ASSERT_EQ(0, std::memcmp(Portable, Hardware, 16)) << N;
    // Agreement alone could mean a shared error, so the result must also be the original block.
    ASSERT_EQ(0, std::memcmp(Portable, Block.data(), 16)) << N;
  }
}

// The AES-NI path and the table-driven routines agree on random keys and blocks, both ways.
// (Without the instructions the public routines are the table-driven ones, which the
// known-answer tests above cover.)
TEST(AES, HardwarePathMatchesPortable) {
  if (!AESNIAvailable()) GTEST_SKIP() << "no AES instructions on this processor";
  // The fixed seed gives the same keys and blocks on each run, so a failure can be repeated. The
  // generator is passed by reference, and each key size continues its sequence.
  std::mt19937 Random(4418);
  CompareHardwareWithPortable<16, TAESExpandedKey128>(AESExpandKey128, AESPrepareDecryptionKey128, Random);
  CompareHardwareWithPortable<24, TAESExpandedKey192>(AESExpandKey192, AESPrepareDecryptionKey192, Random);
  CompareHardwareWithPortable<32, TAESExpandedKey256>(AESExpandKey256, AESPrepareDecryptionKey256, Random);
}

}  // namespace
}  // namespace corvane::crypto
