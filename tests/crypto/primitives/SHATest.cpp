/*
 * Checks five SHA digests against known answers, and checks the different ways of computing each
 * one against one another. Make wraps the four plain functions of one algorithm into a record that
 * can hash in a single call or feed a context piece by piece; Algorithms holds these records in a
 * table and Get finds one by name. Table-driven tests build a message with Text or Pattern and
 * compare hex strings, while a few tests look straight into a context or digest record. The last
 * test repeats the work under restricted CPU features, so that accelerated code has to agree with
 * the portable rounds.
 */
#include "crypto/primitives/SHA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/crypto/primitives/FastPathSupport.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;

// One algorithm driven through its incremental form with arbitrary piece sizes.
struct Algorithm {
  // Key for Get, which compares it exactly, and the label in failure messages.
  std::string Name;
  // Hashes the whole message in one call and returns the digest as hex.
  std::function<std::string(const ByteArray&)> OneShot;
  // Takes the message and a list of piece sizes, which is reused from its start when the message
  // is longer than their sum.
  std::function<std::string(const ByteArray&, const std::vector<size_t>&)> Pieces;
};

// Both type parameters are deduced from the function pointers, so the four functions must agree on
// one context type and one digest type or the call does not compile.
template <typename TContext, typename TDigest>
Algorithm Make(std::string Name, void (*Init)(TContext&), void (*Update)(TContext&, const void*, uint32_t),
               TDigest (*Final)(TContext&), TDigest (*Digest)(const void*, uint32_t)) {
  Algorithm A;
  A.Name = std::move(Name);
  // The function pointers are captured by value, because the closures live on in the table long
  // after Make has returned.
  A.OneShot = [Digest](const ByteArray& M) {
    // The length is narrowed to 32 bits, so a message has to stay below 2^32 bytes; the longest
    // one here has 1,000,000.
    return BytesToHex(DigestBytes(Digest(M.data(), static_cast<uint32_t>(M.size()))));
  };
  A.Pieces = [Init, Update, Final](const ByteArray& M, const std::vector<size_t>& Sizes) {
    // A new context for each call keeps one run from leaking state into the next.
    TContext Ctx;
    Init(Ctx);
    size_t Pos = 0;
    // Sizes must hold at least one nonzero entry when M is not empty: an empty list would make the
    // modulo divide by zero, and a list of zeros would never advance Pos. An empty message skips
    // the loop, so Final directly follows Init.
    for (size_t I = 0; Pos < M.size(); ++I) {
      // The last piece is cut to what remains. With 1000 bytes and sizes {3, 500} the pieces are
      // 3, 500, 3 and 494.
      const size_t N = std::min(Sizes[I % Sizes.size()], M.size() - Pos);
      Update(Ctx, M.data() + Pos, static_cast<uint32_t>(N));
      Update(Ctx, nullptr, 0);  // an empty update changes nothing
      Pos += N;
    }
    return BytesToHex(DigestBytes(Final(Ctx)));
  };
  return A;
}

// The table is built on first use and lives until the program ends, so the references that Get
// hands out stay valid across tests.
const std::vector<Algorithm>& Algorithms() {
  static const std::vector<Algorithm> All = {
      Make("sha1", SHA1Init, SHA1Update, SHA1Final, SHA1Digest),
      Make("sha224", SHA224Init, SHA224Update, SHA224Final, SHA224Digest),
      Make("sha256", SHA256Init, SHA256Update, SHA256Final, SHA256Digest),
      Make("sha384", SHA384Init, SHA384Update, SHA384Final, SHA384Digest),
      Make("sha512", SHA512Init, SHA512Update, SHA512Final, SHA512Digest),
  };
  return All;
}

// Returns a reference into the shared table; the linear search is enough for five entries.
const Algorithm& Get(const std::string& Name) {
  for (const auto& A : Algorithms())
    if (A.Name == Name) return A;
  // A misspelled name in a test table ends that test with an exception instead of quietly skipping
  // the case.
  throw std::runtime_error("no such algorithm");
}

// Copies one byte per character, without a terminating zero that would change the digest.
ByteArray Text(const std::string& S) { return ByteArray(S.begin(), S.end()); }

ByteArray Pattern(size_t N) {
  ByteArray M(N);
  for (size_t I = 0; I < N; ++I) M[I] = static_cast<uint8_t>(I * 7 + 3);
  return M;
}

// One known answer. Digest may stay a plain C string because it is compared with a std::string,
// which compares the characters and not the pointers.
struct Vector {
  const char* Name;
  std::string Message;
  const char* Digest;
};

// FIPS 180-4 example messages.
TEST(SHA, FipsExamples) {
  const std::string Abc = "abc";
  // 56 bytes: with the 0x80 marker and the 8-byte length field that makes 65, one too many for a
  // 64-byte block, so the padding spills into a second block.
  const std::string Two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // 112 bytes, the same situation for 128-byte blocks: 112 + 1 + 16 = 129.
  const std::string Four =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
      "mnopqrstnopqrstu";
  const Vector Vectors[] = {
      {"sha1", Abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1", Two, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"sha224", Abc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {"sha224", Two, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
      {"sha256", Abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256", Two, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"sha384", Abc,
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {"sha384", Four,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {"sha512", Abc,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
      {"sha512", Four,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
       "c7d329eeb6dd26545e96e55b874be909"},
  };
  // Each answer is checked through both forms, so a mismatch in only one of them points at the
  // buffering or at the one-shot entry.
  for (const auto& V : Vectors) {
    const ByteArray M = Text(V.Message);
    EXPECT_EQ(Get(V.Name).OneShot(M), V.Digest) << V.Name << " of \"" << V.Message << "\"";
    // Single bytes make the context collect every block in its buffer, with an empty update after
    // each byte.
    EXPECT_EQ(Get(V.Name).Pieces(M, {1}), V.Digest) << V.Name << " byte by byte";
  }
}

TEST(SHA, MillionA) {
  // Parentheses matter here: they ask for a million copies of 'a', where braces would list two
  // elements.
  const ByteArray M(1000000, 'a');
  EXPECT_EQ(Get("sha1").OneShot(M), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // One cycle is 4160 bytes, or 65 blocks of 64, so each large piece starts on a block boundary
  // and the 1 and 63 together fill one block through the buffer.
  EXPECT_EQ(Get("sha256").Pieces(M, {4096, 1, 63}),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // 127 bytes leave the buffer one short of a 128-byte block. The 129 that follow supply the
  // missing byte and then bring exactly one more whole block.
  EXPECT_EQ(Get("sha512").Pieces(M, {127, 129}),
            "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
            "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

// Lengths around the padding boundaries; expected digests computed with Python's hashlib
// over Pattern(n).
TEST(SHA, BoundaryLengths) {
  struct Case {
    const char* Name;
    size_t Length;
    const char* Digest;
  };
  // Both block sizes are bracketed for every algorithm. With 64-byte blocks 55 + 1 + 8 = 64 still
  // fits into one block and 56 needs a second; with 128-byte blocks 111 + 1 + 16 = 128 fits and
  // 112 does not. Length 0 covers a message that consists of padding alone.
  const Case Cases[] = {
    {"sha1", 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"sha1", 1, "9842926af7ca0a8cca12604f945414f07b01e13d"},
    {"sha1", 55, "ddf57317ef34bfee3b6df83d359098930eb278bc"},
    {"sha1", 56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
    {"sha1", 57, "11a02dcf95859677a62e75024067c22b165d890f"},
    {"sha1", 63, "c55856749bef509bdfe6bfebfc7bf4e793e82132"},
    {"sha1", 64, "bede92be29c3874e1b54ddc77988d606fc857a8e"},
    {"sha1", 65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},
    {"sha1", 111, "4a01b1272627e5be00f57bc3c3029c23a452e629"},
    {"sha1", 112, "54c08c2a0ed21de25e3d8606c3929454eb1d3f8b"},
    {"sha1", 113, "9f359093c0426170a6d53fdfb89679b592d8ebac"},
    {"sha1", 127, "34d5e582029e9b9b85b2febe31da3db7cdabaaea"},
    {"sha1", 128, "a09133e6730ffe899efb70204cb5646cd5dc24ee"},
    {"sha1", 129, "808aea332ce367541d37adae7f94e59c5c1a934e"},
    {"sha1", 1000, "4231a8a50a10fa9758db8ec71fdef855b751048a"},
    {"sha224", 0, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {"sha224", 1, "15ebd4b8fdfc6905ea002a3efcc8faa71954739ee62bbbf16836eb5c"},
    {"sha224", 55, "703a7d6e61c83903b5db54ddf6dda2268211b47c90bbdac2ed306d8a"},
    {"sha224", 56, "850fef35478d7a94a417713dbded4a39c18be2b40e6f20f47066d306"},
    {"sha224", 57, "ae49290062aebfd8f0ae3b0253adaba12e2017364f9a005662e6135b"},
    {"sha224", 63, "246a939bfdd1eedb1ad51b53a250d197b5752aab09580b7f1df50df7"},
    {"sha224", 64, "e480c1c21ffd3f109fc0cde0daf967c748932b64f8e259d98db17420"},
    {"sha224", 65, "574507bf89b5d3a0b5dcf4a684a645f27f058f3b11fde279d5b0e462"},
    {"sha224", 111, "5d5ba2469a7db3e3d5b622bdefbb8fef5582222b0f3dd41db4b62075"},
    {"sha224", 112, "df564afcb13bf4a0b08d0d3132418ad63f523107e6003f3506167a5b"},
    {"sha224", 113, "23bf208c3a3cdf39ab9ebc0fe097d8b4d89c616dd4f3699094e1a388"},
    {"sha224", 127, "f2d23206c9419be75e54c12e79b49903565a9240f09d0bf15c548ed4"},
    {"sha224", 128, "6df983e89c8c13cecdfb5f16fc67792ae3c4d062df69124d889a396f"},
    {"sha224", 129, "cdb66bc3b48b8c446ba9e6220d9f9c25e2ed612094901834cde92dc6"},
    {"sha224", 1000, "23729dacbd480285c5c68439e2fe22ca5611a63cd6c14d2ec5ae2c85"},
    {"sha256", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha256", 1, "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5"},
    {"sha256", 55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
    {"sha256", 56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
    {"sha256", 57, "35df609437dcfea3279283ab79fd554e2bf78f8f7ae2de532d8ee300b09e8f73"},
    {"sha256", 63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
    {"sha256", 64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
    {"sha256", 65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
    {"sha256", 111, "67d9492e628fd376e0b2efec8ca2b99b123e202cf620deb270728df979b2f73e"},
    {"sha256", 112, "96b928cff8528dbb99602c709a65b846cb6467acb8b722f0d758e4dc27bfc508"},
    {"sha256", 113, "cded73eed7df41eecd1ead825a38ca8763a9e910d5181c8ad8f201cc8ff2cbe4"},
    {"sha256", 127, "a8d23e75d936f303d248888d9b165ee543f4cbafcad3c9dd2a79bd84faa11d07"},
    {"sha256", 128, "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6"},
    {"sha256", 129, "307f8fc2c1622b92762e818d39a185d4d667ad49a4b07ceae1f4afa008a93ec4"},
    {"sha256", 1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
    {"sha384", 0, "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
    {"sha384", 1, "8a6c69af6fb6247635f837958446fb8f10e39bd5fbc244f7e635176339a3be614f6394247f01dbe1126c178c7bd48cb5"},
    {"sha384", 55, "fc2728f452750d08b5dbad1aea53202e7fc19c06894d13e36c433b0444a899277c49f16e0577c03db0f0605578836ef6"},
    {"sha384", 56, "6c969a865f38d2eaac60b7963a84c97ba27bcb76e589cbe1e2e89ead6aee4ad0337a4268f054be49c604ddd99692036d"},
    {"sha384", 57, "a6c1a73ce16f33c777d99dd4a66304bc5de531caab5aa4f80b46eaf18b08b45875aa2b385bc511d5a5f1985cad2e5dee"},
    {"sha384", 63, "be67a9a1162c1d97f183980dc811f4f4f835b8b850eb32ecbf87397b26369bc6646a8f2234940dcff142b627c8e21ebb"},
    {"sha384", 64, "99d26430f561864c2f7d90b68650b960c86c85d6bf7f54ceeee404bdd59663a7f05588b5c750b862a2a24f6a9ad4c050"},
    {"sha384", 65, "cada16d798ec25243470f7827eb89a2402d52680b092dffc0f59f5a919e5058aebf7ad79dba85c61b179d23534d7c855"},
    {"sha384", 111, "341388a9dc2275074e90cf394323761919761c805fd9e370977c9966a0e8c81a52135f02577670b0071638a4a26dbc31"},
    {"sha384", 112, "619cc5d06138526d70659eccf602d197e63e1050e22039a7feb40a30a5b2b08fb03729e291df12f8c576e6f1cd8af22a"},
    {"sha384", 113, "484a92d02b61b620ccae687fce4cd073eb995294a777d5deb5356bc8c1e2ce984f63f16420058ac5da666fda410a4feb"},
    {"sha384", 127, "f8234ab81f5f9641c656680825a9bbb3c2616bcc80b65d5e479a4d96742e1b8742330c9e8256ef5f03caa932487044ca"},
    {"sha384", 128, "e8480e9c4dd90f88104a79cbaccec48edbd798a142b4f241d726dc252f1502350e824c7d18dadd59d7d716919fb8f9bf"},
    {"sha384", 129, "430173387764874661acba1e914e50f6d0fbac534809e859b1da4396fad3d5f24c25c6a2d02486d8fbda3994713d981a"},
    {"sha384", 1000, "94c38db521ca733b8904c2d14b6e82d33dcfcc26e1318c579dbee1fc2f472019034e792263b9d46e90e700de2f6e7e91"},
    {"sha512", 0, "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {"sha512", 1, "e45bf5817ddf94aa2f7a407071f0eedc6beb98f768b4cd33d1176d44d1563a45a5d7212290eb7670c6786b13591aedac86478993895e8b24e612014abaa6ba04"},
    {"sha512", 55, "14fd424b1fcadee624da946ab03f7e1def7c0d6e00f689594319881a26ff30b875ba4c622ac13100c8cc784c9c2eb23159aecbb4a02e3999062f551193e2b256"},
    {"sha512", 56, "480fa85be41ef55a41208ca28ffc8743c91cf7d24758defe6f95bfb16de614fc86b701034896b047dd571de4318853d80e0809df162f1752cb26da6ddb94a0dd"},
    {"sha512", 57, "0582c85feba6881e7c3c371a82a645547a1a9bdb3fd0709d6a42e271697333b23d1692ff0076071fef520f46d04ca74c2b088b58a60ade3ba0c18380d230789c"},
    {"sha512", 63, "ecd42a703a4e93e163d60d55e3785b1a763838b0351bc2e6f7c94b4bfb24f9aa15da5d744ebcebe11f0fc4315d45ba3a047b6e60e07448357f2795bf34b73502"},
    {"sha512", 64, "8f3cc30b3fb5bf963688a46488249248ac2c67f0f85a145233c6c1e3c16dcd1df634c07d1d31da02576f65b9cf64e1c3fdb318b689b8a14e2e9552bcf30fb133"},
    {"sha512", 65, "22050d1b2c5bd016c4b04c3e84f513ffbbbc057f83dc9ab196fee6684e5ee19d98b84c6538b3c5e1fc67dbc484e9d0a198254e41d0fa0cf5106991e106632419"},
    {"sha512", 111, "68cffa6d0d76f309c9ce0d35280939f8e25990c43b7b086ccdf709be35b07d4ddba599541ff2b1c19d34ea49aeafb9659adb7ac3c0b078bb30a22d57fc6687ef"},
    {"sha512", 112, "d0865c524d1dddf7c23b799c413f5adcd7caefd3f66a9b49750ec81066012c25a8bcf94ddea6dc525691673097ca40e0101e897fc97218cfdb0704084e2bef4b"},
    {"sha512", 113, "606314353bd419f9f7720e8297f2af8a9ed5f0bb0bed29b716bf18e34577623ae7effa46f496bd4282134e7e895284a4760a910d2ad8ec11e9dd75863058cd9c"},
    {"sha512", 127, "e0b6a20f1c0c88970a9340152cd5a1c1ecf3d3b8de55102741879438079473540133b812706e5dbec322c8c9523b6fc8c6d16ee626e87ad5fe3d2916afedc369"},
    {"sha512", 128, "99b16f17aa0b969a5b8f08f367719d516e330ccd2660b6f0688ec031dbc783de50a1cd185a2568dba75070a2403d17d4741d163578515dfd2ff756ddfe4d47b1"},
    {"sha512", 129, "a1556e29185778aa5991e34b8884c840d589f0fbb4b8ed590e51e9ac4eb03a008125000db2671f8fe7f485b59a77b518670078ecb41a54b4cd02a7f1d2ca4c6d"},
    {"sha512", 1000, "00e36fccf193e59697a92b5ab24666ce6326d7fa16bf10832d0991ddc591112e9dfa6a636950ed9c4d67344a760654c2ff7785e1d60094d651038735b5dccabd"},
  };
  for (const auto& C : Cases) {
    const ByteArray M = Pattern(C.Length);
    EXPECT_EQ(Get(C.Name).OneShot(M), C.Digest) << C.Name << " length " << C.Length;
  }
}

// Any split of the input gives the one-shot digest.
TEST(SHA, PiecewiseFeedingMatchesOneShot) {
  // 1000 is a multiple of neither block size: it leaves 40 bytes after 15 blocks of 64 and 104
  // bytes after 7 blocks of 128, so Final finds a partly filled buffer in both families.
  const ByteArray M = Pattern(1000);
  // The sizes hit different buffer states. {64} is a whole block for the shorter family but half
  // of one for SHA-384 and SHA-512, {127, 1} completes a 128-byte block with its last byte, and
  // {3, 500} puts long runs behind a few buffered bytes.
  const std::vector<std::vector<size_t>> Splits = {{1}, {64}, {128}, {63, 65}, {127, 1}, {200}, {3, 500}};
  for (const auto& A : Algorithms())
    for (const auto& S : Splits) EXPECT_EQ(A.Pieces(M, S), A.OneShot(M)) << A.Name;
}

// Reads the digest record as raw memory. The first word of the "abc" digest is a9993e36, so a
// record holding native little-endian words would start with 0x36 instead of 0xA9.
TEST(SHA, DigestRecordBytesAreInOutputOrder) {
  const TMessageDigest160 D = SHA1DigestOfString(Text("abc"));
  const auto* Bytes = reinterpret_cast<const uint8_t*>(&D);
  EXPECT_EQ(Bytes[0], 0xA9);
  // Index 19 is the last of the 20 digest bytes, so both ends of the record are pinned.
  EXPECT_EQ(Bytes[19], 0x9D);
}

// Looks at the counters themselves, since a digest comparison alone would not tell which of them
// had moved.
TEST(SHA, EmptyUpdateLeavesSizeAlone) {
  TSHA256Context Ctx;
  SHA256Init(Ctx);
  SHA256Update(Ctx, "x", 1);
  SHA256Update(Ctx, nullptr, 0);
  // Size counts bytes, not bits: one character gives 1 and not 8.
  EXPECT_EQ(Ctx.Size, 1);
  // The single byte is still waiting in the buffer, as it does not fill a block.
  EXPECT_EQ(Ctx.BufSize, 1u);
}

// A context copied mid-stream continues independently.
TEST(SHA, CopiedContextContinuesIndependently) {
  const ByteArray M = Pattern(300);
  TSHA512Context Ctx;
  SHA512Init(Ctx);
  SHA512Update(Ctx, M.data(), 150);
  // At this point one 128-byte block is done and 22 bytes are pending, so the copy has to carry
  // the chaining state, the buffered bytes and the counters.
  TSHA512Context Copy = Ctx;
  SHA512Update(Ctx, M.data() + 150, 150);
  SHA512Update(Copy, M.data() + 150, 150);
  // Both contexts received the same 300 bytes after the split, so their digests must agree; shared
  // state would mix the two second halves.
  EXPECT_EQ(BytesToHex(DigestBytes(SHA512Final(Copy))), BytesToHex(DigestBytes(SHA512Final(Ctx))));
  EXPECT_EQ(BytesToHex(DigestBytes(SHA512Digest(M.data(), 300))), Get("sha512").OneShot(M));
}

// Every SHA function on each fast path this machine has (SHA-NI; AVX-512 and AVX2, two blocks
// per schedule) against the portable rounds, over random lengths and buffer offsets, whole and
// in pieces.
TEST(SHA, FastPathsMatchPortable) {
  // The fixed seed gives the same sequence of lengths, offsets and pieces on each run, so a
  // failing round can be repeated.
  std::mt19937 Rng(180);
  // The masks get narrower so that a preferred path does not hide the others: the second leaves
  // out SHA-NI, and the third leaves out AVX-512 as well.
  const uint32_t Paths[] = {cpu::AllFeatures, cpu::AVX2 | cpu::AVX512, cpu::AVX2};
  for (const uint32_t Features : Paths) {
    SCOPED_TRACE(Features);
    for (int Round = 0; Round < 40; ++Round) {
      // Shifts the start by 0 to 15 bytes, so the hash functions also read input that is not
      // aligned for vector loads.
      const size_t Offset = Rng() % 16;
      // The part after the offset has 0 to 2999 bytes, so an empty message can occur too.
      const ByteArray Buffer = testing::RandomBytes(Rng, Offset + Rng() % 3000);
      const uint8_t* Data = Buffer.data() + Offset;
      // Cannot wrap below zero, because the buffer was requested with at least Offset bytes.
      const uint32_t Size = static_cast<uint32_t>(Buffer.size() - Offset);
      // These five calls cover the one-shot functions; the loop further down covers the
      // incremental ones.
      testing::SameOnEveryPath(Features, [&] { return DigestBytes(SHA1Digest(Data, Size)); });
      testing::SameOnEveryPath(Features, [&] { return DigestBytes(SHA224Digest(Data, Size)); });
      testing::SameOnEveryPath(Features, [&] { return DigestBytes(SHA256Digest(Data, Size)); });
      testing::SameOnEveryPath(Features, [&] { return DigestBytes(SHA384Digest(Data, Size)); });
      testing::SameOnEveryPath(Features, [&] { return DigestBytes(SHA512Digest(Data, Size)); });
      // Pieces of a few whole blocks between short ones hand the compression odd and even runs
      // of blocks, starting anywhere in the buffer.
      const std::vector<size_t> Pieces = {1 + Rng() % 200, 64 * (1 + Rng() % 7) + Rng() % 3};
      // Pieces takes a ByteArray, so the slice is copied out of the shifted buffer.
      const ByteArray Message(Data, Data + Size);
      // Sizes 200 and 193 show the effect on 64-byte blocks: the first piece gives a run of 3
      // blocks and leaves 8 bytes, the second uses 56 to complete that block, then gives a run of
      // 2 and leaves 9.
      for (const auto& A : Algorithms()) {
        // Declared outside the two scopes below so that both results are still there for the
        // comparison.
        std::string Fast, Portable;
        {
          // The restriction is tied to its scope, and the braces end it before the portable run
          // sets up its own.
          testing::TCPURestriction Only(Features);
          Fast = A.Pieces(Message, Pieces);
        }
        {
          // An empty feature mask leaves only the portable rounds, which serve as the reference.
          testing::TCPURestriction None(0);
          Portable = A.Pieces(Message, Pieces);
        }
        EXPECT_EQ(Fast, Portable) << A.Name << " in pieces of " << Pieces[0] << " and " << Pieces[1];
      }
    }
  }
}

}  // namespace
}  // namespace corvane::crypto
