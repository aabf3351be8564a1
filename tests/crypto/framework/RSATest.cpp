// RSA key generation, key encodings, the private key check and the raw powers, against
// keys made by openssl.
#include "crypto/framework/builtin/RSA.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "../ForkedChild.h"
#include "PKTestSupport.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/primitives/ASN1.h"
#include "platform/BufferTypeList.h"

namespace corvane::crypto::test {
namespace {

using platform::ByteArray;
using platform::HexToBytes;

// The eight values of a full private key blob, as stored.
struct TKeyValues {
  // The order is that of the arguments of the decode and encode calls, and tests change values by
  // index: 2 is d, 3 is p, 4 is q and 5 is dP. The version number is not kept.
  std::array<ByteArray, 8> V;  // n, e, d, p, q, dP, dQ, qInv
  ByteArray& operator[](size_t I) { return V[I]; }
};

// Works in two calls: the first passes null buffers, returns false and leaves the eight lengths in
// S, and the second fills arrays of exactly those lengths. The values keep their stored form, sign
// byte included. A failure is recorded by the expectations but does not stop the caller.
TKeyValues Decode(const ByteArray& Blob) {
  TKeyValues K;
  std::array<int32_t, 8> S{};
  EXPECT_FALSE(RSADecodePrivateKeyEx(Blob.data(), int32_t(Blob.size()), nullptr, S[0], nullptr, S[1], nullptr, S[2],
                                     nullptr, S[3], nullptr, S[4], nullptr, S[5], nullptr, S[6], nullptr, S[7]));
  for (size_t I = 0; I < 8; ++I) K[I].resize(size_t(S[I]));
  EXPECT_TRUE(RSADecodePrivateKeyEx(Blob.data(), int32_t(Blob.size()), K[0].data(), S[0], K[1].data(), S[1],
                                    K[2].data(), S[2], K[3].data(), S[3], K[4].data(), S[4], K[5].data(), S[5],
                                    K[6].data(), S[6], K[7].data(), S[7]));
  return K;
}

// The reverse of Decode, with the same query-then-fill pair. It checks no arithmetic, which lets
// tests write keys with deliberately wrong values.
ByteArray Encode(TKeyValues& K) {
  int32_t Size = 0;
  EXPECT_FALSE(RSAEncodePrivateKey(K[0].data(), int32_t(K[0].size()), K[1].data(), int32_t(K[1].size()), K[2].data(),
                                   int32_t(K[2].size()), K[3].data(), int32_t(K[3].size()), K[4].data(),
                                   int32_t(K[4].size()), K[5].data(), int32_t(K[5].size()), K[6].data(),
                                   int32_t(K[6].size()), K[7].data(), int32_t(K[7].size()), nullptr, Size));
  ByteArray Out(static_cast<size_t>(Size));
  EXPECT_TRUE(RSAEncodePrivateKey(K[0].data(), int32_t(K[0].size()), K[1].data(), int32_t(K[1].size()), K[2].data(),
                                  int32_t(K[2].size()), K[3].data(), int32_t(K[3].size()), K[4].data(),
                                  int32_t(K[4].size()), K[5].data(), int32_t(K[5].size()), K[6].data(),
                                  int32_t(K[6].size()), K[7].data(), int32_t(K[7].size()), Out.data(), Size));
  return Out;
}

// A SEQUENCE of INTEGERs with the given contents, optionally with a constructed child.
ByteArray IntegerSequence(std::initializer_list<ByteArray> Contents) {
  platform::TBufferTypeList List;
  // The contents go in untouched under the INTEGER tag, so a caller must supply the sign byte
  // itself, as in 00C1.
  for (const ByteArray& C : Contents) List.Add(WriteASN1Primitive(0x02, C));
  return WriteASN1Sequence(List);
}

// Adds to a big-endian number from its last octet, passing the carry on in Delta: 01 FF plus 1
// stores 00, carries 1 and ends as 02 00. The length does not grow, so a carry out of the first
// octet is lost.
ByteArray AddSmall(ByteArray Value, uint8_t Delta) {
  for (size_t I = Value.size(); I-- > 0 && Delta != 0;) {
    const unsigned Sum = Value[I] + Delta;
    Value[I] = uint8_t(Sum);
    Delta = uint8_t(Sum >> 8);
  }
  return Value;
}

// The buffer has the size of n as passed in, with its sign byte if present, since the operation
// asks for that much room. The result is trimmed to the length reported. An empty array stands for
// a refusal.
ByteArray PublicOp(const ByteArray& N, const ByteArray& E, const ByteArray& In) {
  ByteArray Out(N.size());
  int32_t Size = int32_t(Out.size());
  if (!RSAPublicOperation(N.data(), int32_t(N.size()), E.data(), int32_t(E.size()), In.data(), int32_t(In.size()),
                          Out.data(), Size))
    return {};
  Out.resize(size_t(Size));
  return Out;
}

// The blob contains n, so its own size is more than enough for the result and n need not be
// decoded first. Refusals come back as an empty array here too.
ByteArray PrivateOp(const ByteArray& Blob, const ByteArray& In) {
  ByteArray Out(Blob.size());
  int32_t Size = int32_t(Out.size());
  if (!RSAPrivateOperation(Blob.data(), int32_t(Blob.size()), In.data(), int32_t(In.size()), Out.data(), Size))
    return {};
  Out.resize(size_t(Size));
  return Out;
}

TEST(RSAGenerate, SizeQueryReportsRoomForBits) {
  int32_t N = 0, E = 0, D = 0, Blob = 0;
  EXPECT_FALSE(RSAGenerate(1024, nullptr, N, nullptr, E, nullptr, D, nullptr, Blob));
  EXPECT_EQ(N, 128);
  // The query allows the exponent as much room as the modulus, 1024 / 8 = 128. These are upper
  // bounds: the next test passes 4 octets for it and generation still succeeds.
  EXPECT_EQ(E, 128);
  EXPECT_EQ(D, 128);
  EXPECT_EQ(Blob, 646);

  for (const int32_t Bits : {0, -1024, INT32_MAX}) {
    SCOPED_TRACE(Bits);
    // The sizes start at 7 so that the zeros must have been written by the call. Zero, negative
    // and huge bit counts are refused this way and must not produce wrapped sizes.
    N = E = D = Blob = 7;
    EXPECT_FALSE(RSAGenerate(Bits, nullptr, N, nullptr, E, nullptr, D, nullptr, Blob));
    EXPECT_EQ((std::array{N, E, D, Blob}), (std::array{0, 0, 0, 0}));
  }
}

TEST(RSAGenerateInterop, MakesAConsistentKeyThatOpenSSLAccepts) {
  ByteArray N(128), E(4), D(128), Blob(646);
  int32_t NS = 128, ES = 4, DS = 128, BS = 646;
  ASSERT_TRUE(RSAGenerate(1024, N.data(), NS, E.data(), ES, D.data(), DS, Blob.data(), BS));
  // The room asked for is an upper bound, so the unused tail is cut off before the blob is read as
  // DER.
  Blob.resize(size_t(BS));
  EXPECT_EQ(NS, 128);
  // With the top bit set the modulus really has 1024 bits and not just 128 octets.
  EXPECT_NE(N[0] & 0x80, 0);
  // The separate exponent output has four octets with a leading zero, while the blob stores the
  // minimal three. Code that compares the two has to allow for this.
  EXPECT_EQ(ByteArray(E.begin(), E.begin() + ES), HexToBytes("00010001"));
  EXPECT_TRUE(RSAValidatePrivateKey(Blob.data(), int32_t(Blob.size())));
  TKeyValues K = Decode(Blob);
  EXPECT_EQ(K[1], HexToBytes("010001"));  // minimal DER INTEGER
  EXPECT_EQ(pknum::StripLeadingZeros(K[0]).size(), 128u);

  const ByteArray Message = HexToBytes("00112233445566778899");
  // Raw powers return the full modulus length, so the ten message octets come back behind 128 - 10
  // = 118 zeros.
  ByteArray Expected(128 - Message.size(), 0);
  Expected.insert(Expected.end(), Message.begin(), Message.end());
  EXPECT_EQ(PublicOp(K[0], K[1], PrivateOp(Blob, Message)), Expected);

  // Placed after the checks that need no openssl, so those have already run when the tool is
  // looked for.
  CORVANE_REQUIRE_OPENSSL();
  TTempDir Dir;
  EXPECT_TRUE(RunOpenSSL("rsa -check -noout -inform DER -in " + Dir.Write("key.der", Blob)));
}

TEST(RSAGenerate, CancelGivesFalse) {
  ByteArray N(64), E(4), D(64), Blob(400);
  int32_t NS = 64, ES = 4, DS = 64, BS = 400;
  // A callback that returns false stops the generation, and the caller sees a plain false and no
  // exception, although the buffers were large enough.
  EXPECT_FALSE(RSAGenerate(512, N.data(), NS, E.data(), ES, D.data(), DS, Blob.data(), BS,
                           [](void*) { return false; }));
}

TEST(RSAPrivateKey, OpenSSLKeysDecodeValidateAndReencode) {
  for (const char* Name : {"rsa1000.der", "rsa1024.der", "rsa2048.der"}) {
    const ByteArray Blob = ReadFixture(Name);
    // openssl computes d modulo lcm(p - 1, q - 1).
    EXPECT_TRUE(RSAValidatePrivateKey(Blob.data(), int32_t(Blob.size()))) << Name;
    TKeyValues K = Decode(Blob);
    // Equality to the last octet shows that decoding kept the stored form of all eight values and
    // that encoding adds no second sign byte.
    EXPECT_EQ(Encode(K), Blob) << Name;
  }
}

TEST(RSAPrivateKey, ValidationRejectsInconsistentValues) {
  const ByteArray Blob = ReadFixture("rsa1024.der");
  // Adding 2 leaves p odd, so the check cannot get by with a parity test: n is simply no longer p
  // times q. Adding 1 to d breaks its relation to e.
  for (size_t Index : {3u, 2u}) {  // p + 2, d + 1
    TKeyValues K = Decode(Blob);
    K[Index] = AddSmall(K[Index], Index == 3 ? 2 : 1);
    const ByteArray Bad = Encode(K);
    EXPECT_FALSE(RSAValidatePrivateKey(Bad.data(), int32_t(Bad.size()))) << Index;
  }
}

TEST(RSAPrivateKey, DecodeAcceptsFourToNineIntegersWithVersionZero) {
  // These are not a working key, as 0xC1 = 193 is prime. Decoding looks at the shape only and
  // accepts them; the arithmetic is left to RSAValidatePrivateKey.
  const ByteArray N = HexToBytes("00C1"), E = HexToBytes("03"), D = HexToBytes("55");
  struct TCase {
    ByteArray Blob;
    bool Accepted;
  };
  const TCase Cases[] = {
      {IntegerSequence({{0}, N, E, D}), true},
      {ReadFixture("rsa1024.der"), true},
      {IntegerSequence({{1}, N, E, D}), false},
      {IntegerSequence({{0}, N, E}), false},
      {IntegerSequence({{0}, N, E, D, D, D, D, D, D, D}), false},
      {[&] {
         // The number of elements is right, but the fourth is a SEQUENCE around d and not an
         // INTEGER, so counting alone would let it through.
         platform::TBufferTypeList List;
         for (const ByteArray& C : {ByteArray{0}, N, E}) List.Add(WriteASN1Primitive(0x02, C));
         platform::TBufferTypeList Inner;
         Inner.Add(WriteASN1Primitive(0x02, D));
         List.Add(WriteASN1Sequence(Inner));
         return WriteASN1Sequence(List);
       }(),
       false},
      {HexToBytes("3003020100"), false},
      {{}, false},
  };
  for (const TCase& C : Cases) {
    ByteArray NB(300), EB(300), DB(300);
    // The decoder writes these sizes, so they are set afresh for each case. 300 octets leave ample
    // room, which means a false can only come from the blob's shape.
    int32_t NS = 300, ES = 300, DS = 300;
    EXPECT_EQ(RSADecodePrivateKey(C.Blob.data(), int32_t(C.Blob.size()), NB.data(), NS, EB.data(), ES, DB.data(), DS),
              C.Accepted)
        << platform::BytesToHex(C.Blob);
  }
  const ByteArray Short = IntegerSequence({{0}, N, E, D});
  // Buffers of exactly the stored lengths, two octets for 00C1, must be enough.
  ByteArray NB(2), EB(1), DB(1);
  int32_t NS = 2, ES = 1, DS = 1;
  ASSERT_TRUE(RSADecodePrivateKey(Short.data(), int32_t(Short.size()), NB.data(), NS, EB.data(), ES, DB.data(), DS));
  EXPECT_EQ(NB, N);  // contents as stored, sign byte included
}

TEST(RSAPrivateKey, DecodeReportsTheRoomNeeded) {
  const ByteArray Blob = ReadFixture("rsa1024.der");
  // Two of the three buffers are short, and the call fails but still reports what they need: 128
  // octets plus a sign byte for n, and three for 65537.
  ByteArray NB(10), EB(10), DB(200);
  int32_t NS = 10, ES = 10, DS = 200;
  EXPECT_FALSE(RSADecodePrivateKey(Blob.data(), int32_t(Blob.size()), NB.data(), NS, EB.data(), ES, DB.data(), DS));
  EXPECT_EQ(NS, 129);
  EXPECT_EQ(ES, 3);
}

TEST(RSAPrivateKey, ShortFormRoundTrip) {
  // The modulus is given without a sign byte. Its top bit is set, so the encoder has to add the
  // 00, and the contents come to 3 + 4 + 3 + 3 = 13 octets, the 0D in the header.
  const ByteArray N = HexToBytes("C1"), E = HexToBytes("03"), D = HexToBytes("55");
  int32_t Size = 0;
  EXPECT_FALSE(RSAEncodePrivateKeyShort(N.data(), 1, E.data(), 1, D.data(), 1, nullptr, Size));
  ByteArray Out(static_cast<size_t>(Size));
  ASSERT_TRUE(RSAEncodePrivateKeyShort(N.data(), 1, E.data(), 1, D.data(), 1, Out.data(), Size));
  EXPECT_EQ(Out, HexToBytes("300D020100020200C1020103020155"));
}

TEST(RSAPublicKey, EncodesRawAndSubjectPublicKeyInfo) {
  // The top bit of 8000 is set, so it is stored as 008000. The two INTEGERs then take 5 octets
  // each, which gives the length 0A.
  const ByteArray N = HexToBytes("8000"), E = HexToBytes("010001");
  int32_t Size = 64;
  ByteArray Out(64);
  ASSERT_TRUE(RSAEncodePublicKey(N.data(), 2, E.data(), 3, {}, Out.data(), Size, true));
  EXPECT_EQ(ByteArray(Out.begin(), Out.begin() + Size), HexToBytes("300A02030080000203010001"));

  // The openssl SubjectPublicKeyInfo round-trips through decode and encode.
  const ByteArray Info = ReadFixture("rsa2048-pub.der");
  ByteArray NB(300), EB(8), AlgID;
  int32_t NS = 300, ES = 8;
  ASSERT_TRUE(RSADecodePublicKey(Info.data(), int32_t(Info.size()), NB.data(), NS, EB.data(), ES, AlgID, false));
  EXPECT_EQ(NS, 257);
  EXPECT_EQ(AlgID, HexToBytes("2A864886F70D010101"));
  int32_t OutSize = 0;
  // The modulus goes back in with the sign byte it was decoded with. The encoder must not add
  // another, or the result would be longer than openssl's.
  EXPECT_FALSE(RSAEncodePublicKey(NB.data(), NS, EB.data(), ES, AlgID, nullptr, OutSize, false));
  ByteArray Reencoded(static_cast<size_t>(OutSize));
  ASSERT_TRUE(RSAEncodePublicKey(NB.data(), NS, EB.data(), ES, AlgID, Reencoded.data(), OutSize, false));
  EXPECT_EQ(Reencoded, Info);
}

TEST(RSAPublicKey, DecodeRejectsOtherAlgorithmsAndShapes) {
  // A proper public key structure, so it is the algorithm identifier that has to cause the
  // refusal.
  const ByteArray Dsa = ReadFixture("dsa1024-pub.der");
  ByteArray NB(300), EB(300), AlgID;
  int32_t NS = 300, ES = 300;
  EXPECT_FALSE(RSADecodePublicKey(Dsa.data(), int32_t(Dsa.size()), NB.data(), NS, EB.data(), ES, AlgID, false));
  const ByteArray Info = ReadFixture("rsa2048-pub.der");
  // The last argument selects one form and there is no fallback: a SubjectPublicKeyInfo is refused
  // when the raw form is asked for.
  EXPECT_FALSE(RSADecodePublicKey(Info.data(), int32_t(Info.size()), NB.data(), NS, EB.data(), ES, AlgID, true));
  const ByteArray Three = IntegerSequence({{1}, {2}, {3}});
  EXPECT_FALSE(RSADecodePublicKey(Three.data(), int32_t(Three.size()), NB.data(), NS, EB.data(), ES, AlgID, true));
  // Too small a buffer reports both sizes.
  const ByteArray Raw = IntegerSequence({HexToBytes("00C1C2"), {3}});
  NS = 1;
  EXPECT_FALSE(RSADecodePublicKey(Raw.data(), int32_t(Raw.size()), NB.data(), NS, EB.data(), ES, AlgID, true));
  EXPECT_EQ(NS, 3);
  EXPECT_EQ(ES, 1);
}

TEST(RSAOperations, PrivateThenPublicGivesTheInputForOddSizedModuli) {
  // The sizes reach the edges of octet counting: 1000 bits fill 125 octets and 1032 fill 129,
  // while a 2047-bit modulus leaves the top bit of its 256 octets clear and so needs no sign byte.
  for (const char* Name : {"rsa1000.der", "rsa1024.der", "rsa1032.der", "rsa2047.der"}) {
    const ByteArray Blob = ReadFixture(Name);
    TKeyValues K = Decode(Blob);
    const size_t Length = pknum::StripLeadingZeros(K[0]).size();
    ByteArray Input(Length, 0x5A);
    // The first octet of the stripped modulus is not zero, so a zero here puts the input below n.
    // It also has to reappear in the result, which shows that short results are padded on the
    // left.
    Input[0] = 0;  // below n
    const ByteArray Signed = PrivateOp(Blob, Input);
    ASSERT_EQ(Signed.size(), Length) << Name;
    EXPECT_EQ(PublicOp(K[0], K[1], Signed), Input) << Name;
    // The exponent form agrees with the CRT form.
    ByteArray Out(Length);
    int32_t Size = int32_t(Length);
    // This form takes n, e and d without the primes, so it is an independent check on the result
    // computed through them.
    ASSERT_TRUE(RSAPrivateExponentOperation(Input.data(), int32_t(Input.size()), K[0].data(), int32_t(K[0].size()),
                                            K[1].data(), int32_t(K[1].size()), K[2].data(), int32_t(K[2].size()),
                                            Out.data(), Size));
    EXPECT_EQ(Out, Signed) << Name;
  }
}

TEST(RSAOperations, RejectInputsNotBelowTheModulusAndShortBuffers) {
  const ByteArray Blob = ReadFixture("rsa1024.der");
  TKeyValues K = Decode(Blob);
  const ByteArray N = ByteArray(pknum::StripLeadingZeros(K[0]).begin(), pknum::StripLeadingZeros(K[0]).end());
  // n itself is the smallest value out of range. The private operation must refuse it as well, and
  // also an input longer than the modulus.
  EXPECT_TRUE(PublicOp(K[0], K[1], N).empty());
  EXPECT_TRUE(PrivateOp(Blob, N).empty());
  EXPECT_TRUE(PrivateOp(Blob, ByteArray(200, 0xFF)).empty());

  ByteArray Out(128);
  int32_t Size = 100;
  // The input is just the first octet of n, a number far below n, so the short buffer is the sole
  // reason for the failure.
  EXPECT_FALSE(RSAPrivateOperation(Blob.data(), int32_t(Blob.size()), N.data(), 1, Out.data(), Size));
  EXPECT_EQ(Size, 129);  // n's content, sign byte included
  Size = 0;
  EXPECT_FALSE(RSAPublicOperation(K[0].data(), int32_t(K[0].size()), K[1].data(), 3, N.data(), 1, nullptr, Size));
  EXPECT_EQ(Size, 129);
}

TEST(RSAOperations, WrongCRTValueIsCaughtNotHandedOut) {
  TKeyValues K = Decode(ReadFixture("rsa1024.der"));
  // With a wrong dP the result is wrong modulo p but still right modulo q, and such a value would
  // give away a prime through a gcd with n. The operation must therefore return nothing at all.
  K[5] = AddSmall(K[5], 1);  // dP + 1
  const ByteArray Bad = Encode(K);
  EXPECT_TRUE(PrivateOp(Bad, HexToBytes("1234")).empty());
  // Primes far too small for n cannot carry the CRT; d still gives the right power.
  TKeyValues Small = Decode(ReadFixture("rsa1024.der"));
  // 3 times 5 is nowhere near n, so the operation has to fall back on d. The result must equal
  // that of the untouched key.
  Small[3] = {0x03};
  Small[4] = {0x05};
  EXPECT_EQ(PrivateOp(Encode(Small), HexToBytes("1234")), PrivateOp(ReadFixture("rsa1024.der"), HexToBytes("1234")));
}

TEST(RSAOperations, RepeatedConcurrentAndForkedPowersAgree) {
  // A prepared key's blinding pair moves on with every call, is shared by threads, and is
  // drawn anew in a forked child; the results never change.
  const ByteArray Blob = ReadFixture("rsa1024.der");
  const ByteArray Input = HexToBytes("0102030405060708");
  const ByteArray First = PrivateOp(Blob, Input);
  ASSERT_FALSE(First.empty());
  for (int I = 0; I < 3; ++I) EXPECT_EQ(PrivateOp(Blob, Input), First);
  // One slot per thread, allocated before the threads start, so the references they hold stay
  // valid and no two threads write to the same element.
  std::vector<ByteArray> Results(4);
  std::vector<std::thread> Threads;
  for (ByteArray& Result : Results)
    Threads.emplace_back([&] {
      for (int I = 0; I < 3; ++I) Result = PrivateOp(Blob, Input);
    });
  // The results may be read only after the joins. The fork below also comes after them, so none of
  // these threads is still running when the child is made.
  for (std::thread& T : Threads) T.join();
  for (const ByteArray& Result : Results) EXPECT_EQ(Result, First);
  EXPECT_EQ(InForkedChild([&] { return PrivateOp(Blob, Input); }), First);
}

}  // namespace
}  // namespace corvane::crypto::test
