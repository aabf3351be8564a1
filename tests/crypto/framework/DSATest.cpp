// DSA generation, signatures, validation and key encodings, with openssl as the partner.
#include "crypto/framework/builtin/DSA.h"

#include <gtest/gtest.h>


#include <array>

#include "../ForkedChild.h"
#include "PKTestSupport.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/SHA.h"
#include "platform/BufferTypeList.h"

namespace corvane::crypto::test {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::HexToBytes;

// Each member holds one big-endian number. Verify never reads X and Parameters takes only P, Q and
// G, so a test can damage one member and keep the rest valid.
struct TDSAKey {
  ByteArray P, Q, G, Y, X;
};

int32_t Len(const ByteArray& B) { return int32_t(B.size()); }

// Decodes in two calls: the first, with null buffers, returns false but fills S with the sizes,
// and the second copies into buffers of just those sizes.
TDSAKey DecodeKey(const ByteArray& Blob) {
  std::array<int32_t, 5> S{};
  EXPECT_FALSE(DSADecodePrivateKey(Blob.data(), Len(Blob), nullptr, S[0], nullptr, S[1], nullptr, S[2], nullptr, S[3],
                                   nullptr, S[4]));
  TDSAKey K{ByteArray(size_t(S[0])), ByteArray(size_t(S[1])), ByteArray(size_t(S[2])), ByteArray(size_t(S[3])),
            ByteArray(size_t(S[4]))};
  EXPECT_TRUE(DSADecodePrivateKey(Blob.data(), Len(Blob), K.P.data(), S[0], K.Q.data(), S[1], K.G.data(), S[2],
                                  K.Y.data(), S[3], K.X.data(), S[4]));
  // The sizes from the first call are room, and the second call may report a shorter y, so Y is
  // cut to what was written.
  K.Y.resize(size_t(S[3]));
  return K;
}

// Asks for the size with a null buffer, which returns false, then encodes. The blob is not trimmed
// afterwards, so the size query has to be exact: a larger answer would leave zero bytes at the end
// and break the comparison with the fixture in ReadsBothFormsAndRefusesOthers.
ByteArray EncodeKey(const TDSAKey& K) {
  int32_t Size = 0;
  EXPECT_FALSE(DSAEncodePrivateKey(K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G), K.Y.data(),
                                   Len(K.Y), K.X.data(), Len(K.X), nullptr, Size));
  ByteArray Blob(static_cast<size_t>(Size));
  EXPECT_TRUE(DSAEncodePrivateKey(K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G), K.Y.data(),
                                  Len(K.Y), K.X.data(), Len(K.X), Blob.data(), Size));
  return Blob;
}

// The DER signature of Hash under K.
ByteArray Sign(const TDSAKey& K, const ByteArray& Hash) {
  // Both r and s are below q, so Q's length is enough room for each. RS and SS go in as room and
  // come out as the lengths the encoder needs.
  ByteArray R(K.Q.size()), S(K.Q.size());
  int32_t RS = Len(R), SS = Len(S);
  EXPECT_TRUE(DSASign(Hash.data(), Len(Hash), K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G),
                      K.X.data(), Len(K.X), R.data(), RS, S.data(), SS));
  int32_t Size = 0;
  // The result is ignored because a null output only asks for the size.
  DSAEncodeSignature(R.data(), RS, S.data(), SS, nullptr, Size);
  ByteArray Sig(static_cast<size_t>(Size));
  EXPECT_TRUE(DSAEncodeSignature(R.data(), RS, S.data(), SS, Sig.data(), Size));
  // The second call may write less than the query allowed, and bytes left over would become part
  // of the signature.
  Sig.resize(size_t(Size));
  return Sig;
}

bool Verify(const TDSAKey& K, const ByteArray& Hash, const ByteArray& R, const ByteArray& S) {
  return DSAVerify(Hash.data(), Len(Hash), K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G),
                   K.Y.data(), Len(K.Y), R.data(), Len(R), S.data(), Len(S));
}

// Splits the DER signature into r and s and hands them to Verify. A signature that cannot be
// decoded counts as one that does not verify, so callers get false for both.
bool VerifyDER(const TDSAKey& K, const ByteArray& Hash, const ByteArray& Sig) {
  ByteArray R(64), S(64);
  int32_t RS = 64, SS = 64;
  if (!DSADecodeSignature(Sig.data(), Len(Sig), R.data(), RS, S.data(), SS)) return false;
  // Verify takes the vector's size as the number's length, so the unused part of the 64 bytes has
  // to go first.
  R.resize(size_t(RS));
  S.resize(size_t(SS));
  return Verify(K, Hash, R, S);
}

ByteArray Sha1(const ByteArray& Data) { return DigestBytes(SHA1Digest(Data.data(), uint32_t(Data.size()))); }

// p, q, g as DER Dss-Parms.
ByteArray Parameters(const TDSAKey& K) {
  platform::TBufferTypeList List;
  for (const ByteArray* V : {&K.P, &K.Q, &K.G}) List.Add(IntegerToASN1Content(*V));
  return WriteASN1Sequence(List);
}

// openssl accepts the key pair and the domain parameters.
void ExpectOpenSSLAccepts(const TDSAKey& K) {
  // Without openssl this returns quietly, and the caller's own checks still count.
  if (!OpenSSLAvailable()) return;
  TTempDir Dir;
  EXPECT_TRUE(RunOpenSSL("pkey -check -noout -inform DER -in " + Dir.Write("key.der", EncodeKey(K))));
  // openssl reads DER parameters only through PEM here.
  const std::string Der = Dir.Write("param.der", Parameters(K)), Pem = Dir.Path("param.pem");
  // The shell puts the base64 text between the two PEM lines and sends all of it to one file. If
  // that fails, ASSERT leaves only this helper, before openssl is asked to read a file that was
  // not made; the calling test goes on.
  ASSERT_EQ(std::system(("(echo '-----BEGIN DSA PARAMETERS-----'; openssl base64 -in " + Der +
                         "; echo '-----END DSA PARAMETERS-----') > " + Pem)
                            .c_str()),
            0);
  EXPECT_TRUE(RunOpenSSL("pkeyparam -check -noout -in " + Dir.Path("param.pem")));
}

TEST(DSAGenerate, SizeQueryReportsRoomForBits) {
  int32_t P = 0, Q = 0, G = 0, Y = 0, X = 0, Blob = 0;
  EXPECT_FALSE(DSAGenerate(1024, nullptr, P, nullptr, Q, nullptr, G, nullptr, Y, nullptr, X, nullptr, Blob));
  // 1024 bits make 128 bytes for p, g and y, and q has 20. X is also given 128 bytes here,
  // although x is below q; DSAGenerateEx reports Q's size for it instead.
  EXPECT_EQ((std::array{P, Q, G, Y, X, Blob}), (std::array{128, 20, 128, 128, 128, 597}));

  // The sizes still hold the answers of the call before, so the zeros show that a refusal
  // overwrites them. INT32_MAX also catches arithmetic that would overflow when rounding the bit
  // count up.
  for (const int32_t Bits : {0, -1024, INT32_MAX}) {
    SCOPED_TRACE(Bits);
    EXPECT_FALSE(DSAGenerate(Bits, nullptr, P, nullptr, Q, nullptr, G, nullptr, Y, nullptr, X, nullptr, Blob));
    EXPECT_EQ((std::array{P, Q, G, Y, X, Blob}), (std::array{0, 0, 0, 0, 0, 0}));
  }
}

TEST(DSAGenerateInterop, MakesAValidKeyThatOpenSSLAccepts) {
  // The index order is P, Q, G, Y, X and then the encoded key, the same as the arguments of
  // DSAGenerate.
  std::array<ByteArray, 6> B;
  std::array<int32_t, 6> S{128, 20, 128, 128, 128, 597};
  for (size_t I = 0; I < 6; ++I) B[I].resize(size_t(S[I]));
  ASSERT_TRUE(DSAGenerate(1024, B[0].data(), S[0], B[1].data(), S[1], B[2].data(), S[2], B[3].data(), S[3],
                          B[4].data(), S[4], B[5].data(), S[5]));
  // 597 is room, not the final length, so the blob is cut to the bytes written before it is
  // decoded.
  B[5].resize(size_t(S[5]));
  // The key under test comes from the blob rather than from the separate buffers, so the encoding
  // is checked along with the numbers.
  const TDSAKey K = DecodeKey(B[5]);
  EXPECT_EQ(K.P.size(), 128u);
  EXPECT_EQ(K.Q.size(), 20u);
  EXPECT_TRUE(DSAValidateKey(K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G), K.Y.data(), Len(K.Y),
                             K.X.data(), Len(K.X), true, true));
  const ByteArray Hash = Sha1(BytesOf("abc"));
  EXPECT_TRUE(VerifyDER(K, Hash, Sign(K, Hash)));
  ExpectOpenSSLAccepts(K);
}

TEST(DSAGenerateEx, RefusesBadBitLengthsWithoutTouchingSizes) {
  // 159 and 164 bits are not whole bytes, 520 is whole bytes but more than 512 bits, and 1000 is
  // not a multiple of 64.
  for (auto [PBits, QBits] : {std::pair{1024, 159}, {1024, 520}, {1024, 164}, {1000, 160}}) {
    // The sevens are there to survive: a refusal here leaves the sizes as they were, where
    // DSAGenerate sets them to zero.
    int32_t P = 7, Q = 7, G = 7, Y = 7, X = 7;
    EXPECT_FALSE(DSAGenerateEx(PBits, QBits, nullptr, P, nullptr, Q, nullptr, G, nullptr, Y, nullptr, X));
    EXPECT_EQ((std::array{P, Q, G, Y, X}), (std::array{7, 7, 7, 7, 7})) << PBits << "/" << QBits;
  }
  int32_t P = 0, Q = 0, G = 0, Y = 0, X = 0;
  // A good pair also returns false when the buffers are null, so only the sizes written tell a
  // size query from a refusal.
  EXPECT_FALSE(DSAGenerateEx(2048, 256, nullptr, P, nullptr, Q, nullptr, G, nullptr, Y, nullptr, X));
  EXPECT_EQ((std::array{P, Q, G, Y, X}), (std::array{256, 32, 256, 256, 32}));
}

TEST(DSAGenerateExInterop, MakesValidKeysWithTheHashOfQ) {
  for (auto [PBits, QBits] : {std::pair{1024, 160}, {1024, 224}}) {
    TDSAKey K{ByteArray(size_t(PBits / 8)), ByteArray(size_t(QBits / 8)), ByteArray(size_t(PBits / 8)),
              ByteArray(size_t(PBits / 8)), ByteArray(size_t(QBits / 8))};
    int32_t PS = Len(K.P), QS = Len(K.Q), GS = Len(K.G), YS = Len(K.Y), XS = Len(K.X);
    ASSERT_TRUE(DSAGenerateEx(PBits, QBits, K.P.data(), PS, K.Q.data(), QS, K.G.data(), GS, K.Y.data(), YS,
                              K.X.data(), XS));
    // The top bit of the first byte shows that p has its full length: a smaller number would still
    // fill 128 bytes, but with leading zero bits. The same holds for q.
    EXPECT_NE(K.P[0] & 0x80, 0);
    EXPECT_NE(K.Q[0] & 0x80, 0);
    EXPECT_TRUE(DSAValidateKey(K.P.data(), PS, K.Q.data(), QS, K.G.data(), GS, K.Y.data(), YS, K.X.data(), XS, true,
                               true))
        << QBits;
    ExpectOpenSSLAccepts(K);
  }
}

TEST(DSASign, SignaturesVerifyAndTamperingFails) {
  const TDSAKey K = DecodeKey(ReadFixture("dsa1024.der"));
  const ByteArray Hash = Sha1(ReadFixture("msg.bin"));
  ByteArray R(20), S(20);
  int32_t RS = 20, SS = 20;
  ASSERT_TRUE(DSASign(Hash.data(), 20, K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G), K.X.data(),
                      Len(K.X), R.data(), RS, S.data(), SS));
  EXPECT_TRUE(Verify(K, Hash, R, S));
  // The argument is taken by value, so the flipped bit lands in a copy and the original stays good
  // for the next check.
  auto Flipped = [](ByteArray V) {
    V[5] ^= 1;
    return V;
  };
  EXPECT_FALSE(Verify(K, Flipped(Hash), R, S));
  EXPECT_FALSE(Verify(K, Hash, Flipped(R), S));
  EXPECT_FALSE(Verify(K, Hash, R, Flipped(S)));
  // DSA allows r and s only from 1 to q - 1. Zero is the value just below that range and q, used
  // further down, the first one above it.
  EXPECT_FALSE(Verify(K, Hash, ByteArray{0}, S));
  EXPECT_FALSE(Verify(K, Hash, R, ByteArray{0}));
  EXPECT_FALSE(Verify(K, Hash, K.Q, S));
  EXPECT_FALSE(Verify(K, Hash, R, K.Q));

  // Too small a room asks for Q's size.
  RS = 10;
  // The buffer still has 20 bytes and only the stated room is short. The refused call replaces the
  // 10 with the 20 it needs.
  EXPECT_FALSE(DSASign(Hash.data(), 20, K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G),
                       K.X.data(), Len(K.X), R.data(), RS, S.data(), SS));
  EXPECT_EQ(RS, Len(K.Q));
}

TEST(DSASign, ForkedChildUsesOtherNonces) {
  // The same hash signed in a child and in its parent: equal nonces would give equal r (and
  // with the two signatures, the private key).
  const TDSAKey K = DecodeKey(ReadFixture("dsa1024.der"));
  const ByteArray Hash = Sha1(ReadFixture("msg.bin"));
  // Only r is returned, because r = (g^k mod p) mod q depends on the nonce k and not on the hash
  // or on x. Equal r would therefore point to an equal nonce.
  auto R = [&] {
    ByteArray R(20), S(20);
    int32_t RS = 20, SS = 20;
    DSASign(Hash.data(), 20, K.P.data(), Len(K.P), K.Q.data(), Len(K.Q), K.G.data(), Len(K.G), K.X.data(), Len(K.X),
            R.data(), RS, S.data(), SS);
    return R;
  };
  // Signing once before the fork means that any random state it sets up already exists in the
  // parent and is copied into the child.
  R();
  const ByteArray InChild = test::InForkedChild(R);
  // An empty answer from the child would also differ from the parent's r and pass the next check
  // for the wrong reason.
  ASSERT_EQ(InChild.size(), 20u);
  EXPECT_NE(InChild, R());
}

TEST(DSASign, LongHashesAreCutToTheLengthOfQ) {
  const TDSAKey K = DecodeKey(ReadFixture("dsa1024.der"));
  // A first byte of zero tells cutting the bytes from cutting the number: if the zero were dropped
  // first, bytes 1 to 20 would be signed instead of 0 to 19.
  for (uint8_t First : {0x00, 0x9C}) {
    ByteArray Long(32, 0x5A);
    Long[0] = First;
    const ByteArray Sig = Sign(K, Long);
    EXPECT_TRUE(VerifyDER(K, ByteArray(Long.begin(), Long.begin() + 20), Sig));
    ByteArray OtherTail = Long;
    // Byte 31 lies behind the 20 bytes that are used, so changing it must not matter.
    OtherTail[31] ^= 0xFF;
    EXPECT_TRUE(VerifyDER(K, OtherTail, Sig));
  }
}

TEST(DSAVerify, OpenSSLSignatureVerifiesHere) {
  const TDSAKey K = DecodeKey(ReadFixture("dsa1024.der"));
  const ByteArray Hash = Sha1(ReadFixture("msg.bin"));
  const ByteArray Sig = ReadFixture("dsa1024-sha1.sig");
  EXPECT_TRUE(VerifyDER(K, Hash, Sig));
  EXPECT_FALSE(VerifyDER(K, Sha1(BytesOf("other")), Sig));
}

TEST(DSAInterop, SignatureMadeHereVerifiesWithOpenSSL) {
  CORVANE_REQUIRE_OPENSSL();
  const TDSAKey K = DecodeKey(ReadFixture("dsa1024.der"));
  const ByteArray Message = ReadFixture("msg.bin");
  TTempDir Dir;
  Dir.Write("msg.bin", Message);
  // The command ends in -sigfile, so each call below only appends the path of its signature.
  // openssl hashes the message itself, which checks the digest step too.
  const std::string Verify = "pkeyutl -verify -pubin -keyform DER -inkey " + FixturePath("dsa1024-pub.der") +
                             " -rawin -digest sha1 -in " + Dir.Path("msg.bin") + " -sigfile ";
  // Each signature has a new nonce, so r and s, and with them the DER length, can change from
  // round to round.
  for (int I = 0; I < 4; ++I) EXPECT_TRUE(RunOpenSSL(Verify + Dir.Write("sig", Sign(K, Sha1(Message)))));
  // The signature of another message shows that the command can fail at all.
  EXPECT_FALSE(RunOpenSSL(Verify + Dir.Write("sig", Sign(K, Sha1(BytesOf("other"))))));
}

TEST(DSAValidateKey, RejectsBadSizesAndOrders) {
  const TDSAKey K = DecodeKey(ReadFixture("dsa1024.der"));
  // Secret brings x into the check. Strict adds the checks that need modular powers, as the cases
  // with BadG and BadX show.
  auto Valid = [](const TDSAKey& V, bool Secret, bool Strict) {
    return DSAValidateKey(V.P.data(), Len(V.P), V.Q.data(), Len(V.Q), V.G.data(), Len(V.G), V.Y.data(), Len(V.Y),
                          V.X.data(), Len(V.X), Secret, Strict);
  };
  EXPECT_TRUE(Valid(K, true, true));
  TDSAKey Odd = K;
  Odd.P.resize(125);  // 1000 bits
  EXPECT_FALSE(Valid(Odd, false, false));
  // 1000 is not a multiple of 64, while 448 is one but lies below 512, so the two lengths break
  // different rules.
  Odd.P.resize(56);  // 448 bits
  EXPECT_FALSE(Valid(Odd, false, false));
  TDSAKey BadG = K;
  // 2 is in the range for g but does not generate the subgroup of order q; finding that out takes
  // computing g^q mod p, which is left to Strict.
  BadG.G = {0x02};
  EXPECT_TRUE(Valid(BadG, false, false));
  EXPECT_FALSE(Valid(BadG, false, true));
  TDSAKey BadX = K;
  // x has to be below q, so q itself is the smallest value that is too large.
  BadX.X = K.Q;
  EXPECT_TRUE(Valid(BadX, false, true));  // x ignored without Secret
  EXPECT_FALSE(Valid(BadX, true, false));
  // 1 is in range, but g^1 is g and not y, so the pair fails only once y is computed.
  BadX.X = {0x01};
  EXPECT_TRUE(Valid(BadX, true, false));
  EXPECT_FALSE(Valid(BadX, true, true));  // y is not g^x
}

TEST(DSAPrivateKey, ReadsBothFormsAndRefusesOthers) {
  const ByteArray Blob = ReadFixture("dsa1024.der");
  const TDSAKey K = DecodeKey(Blob);
  EXPECT_EQ(K.P.size(), 128u);  // sign byte removed
  // Encoding has to put back the sign bytes that decoding removed to match the fixture byte for
  // byte.
  EXPECT_EQ(EncodeKey(K), Blob);

  const TDSAKey FromInfo = DecodeKey(ReadFixture("dsa1024-pkcs8.der"));
  EXPECT_EQ(FromInfo.P, K.P);
  EXPECT_EQ(FromInfo.X, K.X);
  EXPECT_EQ(FromInfo.Y, K.Y);  // computed as g^x mod p

  const ByteArray Rsa = ReadFixture("rsa1024.der");
  // The nines make sure that the zeros at the end were written by the refused call.
  std::array<int32_t, 5> S{9, 9, 9, 9, 9};
  ByteArray Room(300);
  EXPECT_FALSE(DSADecodePrivateKey(Rsa.data(), Len(Rsa), Room.data(), S[0], Room.data(), S[1], Room.data(), S[2],
                                   Room.data(), S[3], Room.data(), S[4]));
  EXPECT_EQ(S, (std::array<int32_t, 5>{}));
}

}  // namespace
}  // namespace corvane::crypto::test
