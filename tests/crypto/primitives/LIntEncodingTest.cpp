// Byte-string conversions of big integers and the DER DSA signature.
#include "crypto/primitives/LIntEncoding.h"

#include <gtest/gtest.h>

#include <functional>

#include "BigNumTestUtil.h"
#include "platform/Bytes.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::HexToBytes;
using testutil::Num;
using testutil::Text;

// Passes when Body throws an EMathException with exactly this message. A normal return is recorded
// as a failure, and an exception of another type is not caught here.
void ExpectThrows(const std::function<void()>& Body, const char* Message) {
  try {
    Body();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const EMathException& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

TEST(LIntEncoding, BufferToLInt) {
  TLInt X;
  // Five bytes hold 2^32, which needs two 32-bit words. Digits are stored least significant first,
  // so the 1 is in Digits[1].
  BufferToLInt(X, HexToBytes("0100000000"));
  EXPECT_EQ(X.Length, 2);
  EXPECT_EQ(X.Digits[1], 1u);
  EXPECT_EQ(X.Digits[0], 0u);
  // Leading zero bytes do not count towards Length: eight bytes shrink to one word.
  BufferToLInt(X, HexToBytes("00000005"));
  EXPECT_EQ(X.Length, 1);
  EXPECT_EQ(X.Digits[0], 5u);
  BufferToLInt(X, HexToBytes("0000000000000000"));
  EXPECT_EQ(X.Length, 1);
  EXPECT_TRUE(LIntIsZero(X));
  // Empty input gives Length 0, unlike zero bytes, which leave one zero word. Code that looks at
  // Length must expect both.
  BufferToLInt(X, nullptr, 0);
  EXPECT_EQ(X.Length, 0);
  // A false Sign means negative. The conversion sets the magnitude and leaves the sign from
  // before.
  X.Sign = false;
  BufferToLInt(X, HexToBytes("0102030405060708090A"));
  EXPECT_EQ(Text(X), "-102030405060708090A");  // Sign kept

  // 3072 bytes fill 768 words, the largest size accepted; one byte more throws.
  ByteArray Max(3072, 0xFF);
  BufferToLInt(X, Max);
  EXPECT_EQ(X.Length, 768);
  ExpectThrows([] { TLInt Y; BufferToLInt(Y, ByteArray(3073, 1)); }, SNumberTooLarge);
}

TEST(LIntEncoding, LIntToBuffer) {
  uint8_t Out[16] = {};
  int32_t Size = sizeof Out;
  // Size is the capacity on entry and the number of bytes written on return. The untrimmed form
  // writes whole words, so 65537 takes four bytes.
  LIntToBuffer(Num(65537), Out, Size);
  EXPECT_EQ(Size, 4);
  EXPECT_EQ(ByteArray(Out, Out + 4), HexToBytes("00010001"));

  Size = sizeof Out;
  LIntToBufferTrimmed(Num(65537), Out, Size);
  EXPECT_EQ(Size, 3);
  EXPECT_EQ(ByteArray(Out, Out + 3), HexToBytes("010001"));

  Size = sizeof Out;
  // Trimming removes all bytes of zero, so the output is empty.
  LIntToBufferTrimmed(Num(0), Out, Size);
  EXPECT_EQ(Size, 0);

  // The untrimmed form needs a whole word even for 1, so three bytes are too few. Trimmed 65537
  // needs three, so two are too few.
  ExpectThrows([] { uint8_t B[4]; int32_t S = 3; LIntToBuffer(Num(1), B, S); }, SOutputBufferTooSmall);
  ExpectThrows([] { uint8_t B[4]; int32_t S = 2; LIntToBufferTrimmed(Num(65537), B, S); }, SOutputBufferTooSmall);

  // Round trip through bytes, leading zero bytes dropped by the trimmed form.
  const ByteArray Bytes = HexToBytes("00000080FF00112233445566778899");
  TLInt X;
  BufferToLInt(X, Bytes);
  uint8_t Back[32];
  Size = sizeof Back;
  LIntToBufferTrimmed(X, Back, Size);
  // Three leading zero bytes disappear, but the zero byte after FF is part of the value and must
  // survive.
  EXPECT_EQ(ByteArray(Back, Back + Size), ByteArray(Bytes.begin() + 3, Bytes.end()));
}

struct Signature {
  ByteArray R, S;
};

// The sizes enter as the capacity, 256, and return as lengths, to which both buffers are then cut.
bool Decode(const ByteArray& Blob, Signature& Out) {
  Out.R.assign(256, 0);
  Out.S.assign(256, 0);
  int32_t RSize = 256, SSize = 256;
  const bool Ok = DecodeDSASignature(Blob.data(), int32_t(Blob.size()), Out.R.data(), RSize, Out.S.data(), SSize);
  Out.R.resize(size_t(RSize));
  Out.S.resize(size_t(SSize));
  return Ok;
}

ByteArray Encode(const ByteArray& R, const ByteArray& S) {
  // The 16 extra bytes match the room the encoder asks for: 18 bytes for two one-byte values.
  ByteArray Blob(R.size() + S.size() + 16);
  int32_t Size = int32_t(Blob.size());
  EXPECT_TRUE(EncodeDSASignature(R.data(), int32_t(R.size()), S.data(), int32_t(S.size()), Blob.data(), Size));
  Blob.resize(size_t(Size));
  return Blob;
}

TEST(LIntEncoding, DSASignatureRoundTrip) {
  // 0x80 has its top bit set and would read as negative in DER, so a zero byte goes in front. The
  // INTEGERs take 4 and 3 bytes, which gives the sequence length 07.
  const ByteArray Blob = Encode(HexToBytes("80"), HexToBytes("01"));
  EXPECT_EQ(Blob, HexToBytes("300702020080020101"));
  Signature Sig;
  ASSERT_TRUE(Decode(Blob, Sig));
  // The decoder returns the INTEGER contents as stored, sign byte included, so R is one byte
  // longer than it went in.
  EXPECT_EQ(Sig.R, HexToBytes("0080"));
  EXPECT_EQ(Sig.S, HexToBytes("01"));

  // Fixed-width values as DSA makes them: leading zero bytes are dropped, so the INTEGERs
  // stay minimal DER.
  const ByteArray R = HexToBytes("00001122334455667788990011223344556677");
  const ByteArray S = HexToBytes("ff00112233445566778899aabbccddeeff001122");
  ASSERT_TRUE(Decode(Encode(R, S), Sig));
  // Both leading zeros of R can go because 0x11 has its top bit clear. S starts with 0xff and
  // gains a zero byte instead.
  EXPECT_EQ(Sig.R, ByteArray(R.begin() + 2, R.end()));
  ByteArray SWithZero = HexToBytes("00");
  SWithZero.insert(SWithZero.end(), S.begin(), S.end());
  EXPECT_EQ(Sig.S, SWithZero);

  // Long-form lengths.
  const ByteArray Big(200, 0x7F);
  // A length of 200 does not fit the short form, which ends at 127, so it is written as 81 C8. The
  // sequence holds 2 * 203 = 406 bytes and needs a two-byte length.
  ASSERT_TRUE(Decode(Encode(Big, Big), Sig));
  EXPECT_EQ(Sig.R, Big);
}

TEST(LIntEncoding, DSASignatureSizes) {
  const ByteArray R = HexToBytes("80"), S = HexToBytes("01");
  uint8_t Blob[32];
  // The encoding itself takes 9 bytes, yet 17 are refused: the encoder wants 1 + 1 + 16 and
  // reports that in Size.
  int32_t Size = 17;
  EXPECT_FALSE(EncodeDSASignature(R.data(), 1, S.data(), 1, Blob, Size));
  EXPECT_EQ(Size, 18);

  const ByteArray Der = HexToBytes("300702020080020101");
  uint8_t RBuf[1], SBuf[1];
  // R decodes to the two bytes 00 80, which do not fit. The failed call still reports the lengths
  // needed for both values.
  int32_t RSize = 1, SSize = 1;
  EXPECT_FALSE(DecodeDSASignature(Der.data(), int32_t(Der.size()), RBuf, RSize, SBuf, SSize));
  EXPECT_EQ(RSize, 2);
  EXPECT_EQ(SSize, 1);
}

TEST(LIntEncoding, DSASignatureRejectsMalformedBlobs) {
  // Malformed input must give a false result, not an exception. The well-formed blob to compare
  // these with is 300702020080020101.
  for (const char* Hex : {
           "",                          // empty
           "3009020200800201010201",    // truncated third element
           "300A02020080020101020101",  // three INTEGERs
           "300702020080040101",        // INTEGER and OCTET STRING
           "300722020080020101",        // constructed INTEGER
           "310702020080020101",        // SET, not SEQUENCE
           "30070202008002010100",      // trailing byte after the SEQUENCE
           "3008020200800201",          // length beyond the blob
           "3080020200800201010000",    // indefinite length
           "308502020080020101",        // length of length too long
           "30810702020080020101",      // long-form length where the short form fits
           "3003020100",                // one INTEGER
           "300702020080020201",        // inner length beyond the SEQUENCE
       }) {
    Signature Sig;
    EXPECT_FALSE(Decode(HexToBytes(Hex), Sig)) << Hex;
  }
}

}  // namespace
}  // namespace corvane::crypto
