// Transport compression: round trips against zlib's own inflate and deflate in both
// directions over streams that live across packets, the exact-multiple payload, the bound on
// inflated payloads, damaged input, levels, and the endpoint's compression steps.
#include "ssh/SSHCompression.h"

#include <gtest/gtest.h>

#include "TestEndpoint.h"
#include "crypto/primitives/Random.h"

namespace corvane::ssh {
namespace {

// A payload that compresses a little: random bytes over a small alphabet.
ByteArray Payload(size_t Size, uint8_t Alphabet = 16) {
  ByteArray Bytes(Size);
  crypto::RandomBytes(Bytes.data(), static_cast<int32_t>(Size));
  for (uint8_t& B : Bytes) B = static_cast<uint8_t>('a' + B % Alphabet);
  return Bytes;
}

// zlib's own streams, run directly, for the other end of each round trip.
class TPeerDeflate {
public:
  explicit TPeerDeflate(int Level = 6) { deflateInit(&FStream, Level); }
  ~TPeerDeflate() { deflateEnd(&FStream); }
  ByteArray Packet(const ByteArray& In, int Flush) {
    ByteArray Out(deflateBound(&FStream, In.size()) + 64);
    FStream.next_in = const_cast<Bytef*>(In.data());
    FStream.avail_in = static_cast<uInt>(In.size());
    FStream.next_out = Out.data();
    FStream.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(deflate(&FStream, Flush), Z_OK);
    Out.resize(Out.size() - FStream.avail_out);
    return Out;
  }

private:
  z_stream FStream{};
};

class TPeerInflate {
public:
  TPeerInflate() { inflateInit(&FStream); }
  ~TPeerInflate() { inflateEnd(&FStream); }
  ByteArray Packet(const ByteArray& In, size_t Expected) {
    ByteArray Out(Expected + 1);
    FStream.next_in = const_cast<Bytef*>(In.data());
    FStream.avail_in = static_cast<uInt>(In.size());
    FStream.next_out = Out.data();
    FStream.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(inflate(&FStream, Z_SYNC_FLUSH), Z_OK);
    EXPECT_EQ(FStream.avail_in, 0u);
    Out.resize(Out.size() - FStream.avail_out);
    return Out;
  }

private:
  z_stream FStream{};
};

TEST(SSHCompression, OurDeflateToZlibsInflate) {
  TZlibContext Context;
  ZlibInitCompression(Context, 6);
  TPeerInflate Peer;
  // Each packet decodes whole on its own, and the dictionary carries over between packets.
  for (const size_t Size : {1, 100, 32768, 65536, 131944, 0, 200}) {
    SCOPED_TRACE(Size);
    const ByteArray In = Payload(Size);
    ByteArray Out;
    ZlibCompress(Context, In, Out);
    // Nothing to send leaves nothing to flush.
    if (Size == 0) {
      EXPECT_TRUE(Out.empty());
      continue;
    }
    EXPECT_EQ(Peer.Packet(Out, Size), In);
  }
  // Incompressible data grows by little more than stored-block headers.
  const ByteArray Random = Payload(131944, 255);
  ByteArray Out;
  ZlibCompress(Context, Random, Out);
  EXPECT_LT(Out.size(), Random.size() + 64);
  EXPECT_EQ(Peer.Packet(Out, Random.size()), Random);
  ByteArray End;
  ZlibFinishCompression(Context, End);
  EXPECT_FALSE(Context.Active());
}

// Incompressible packets whose compressed form ends just before, at and just after the end of
// the 65536-byte deflate chunk.
TEST(SSHCompression, CompressedPacketsAroundTheChunkEnd) {
  uint32_t Seed = 1;
  ByteArray Noise(65600);
  for (uint8_t& B : Noise) B = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
  for (size_t Size = 65505; Size < 65520; ++Size) {
    SCOPED_TRACE(Size);
    const ByteArray In(Noise.begin(), Noise.begin() + static_cast<std::ptrdiff_t>(Size));
    TZlibContext Context;
    ZlibInitCompression(Context, 6);
    ByteArray Out;
    ZlibCompress(Context, In, Out);
    TPeerInflate Peer;
    EXPECT_EQ(Peer.Packet(Out, Size), In);
  }
}

TEST(SSHCompression, ZlibsDeflateToOurInflate) {
  for (const int Flush : {Z_PARTIAL_FLUSH, Z_SYNC_FLUSH}) {
    SCOPED_TRACE(Flush);
    TPeerDeflate Peer;
    TZlibContext Context;
    ZlibInitDecompression(Context);
    // Payloads around the 70000-byte inflate chunk: one that fills it exactly ends without
    // an error, as do those that need several chunks.
    for (const size_t Size : {5, 69999, 70000, 70001, 140000, 210000, 1}) {
      SCOPED_TRACE(Size);
      const ByteArray In = Payload(Size, 2);
      ByteArray Out;
      ZlibDecompress(Context, Peer.Packet(In, Flush), Out, 263168);
      EXPECT_EQ(Out, In);
    }
  }
}

// A payload that inflates beyond the bound stops there with the connection's compression
// error instead of taking all memory.
TEST(SSHCompression, InflatedPayloadsAreBounded) {
  TPeerDeflate Peer(9);
  const ByteArray Bomb = Peer.Packet(ByteArray(8 * 1024 * 1024, 0), Z_SYNC_FLUSH);
  ASSERT_LT(Bomb.size(), 16384u);
  TZlibContext Context;
  ZlibInitDecompression(Context);
  ByteArray Out;
  try {
    ZlibDecompress(Context, Bomb, Out, 263168);
    FAIL() << "the bomb inflated";
  } catch (const ESSHError& E) {
    EXPECT_STREQ(E.what(), "Decompression failed, payload exceeds 263168 bytes");
  }
  EXPECT_LE(Out.size(), 263168u + 70000u);

  // Exactly the bound is still a payload.
  TPeerDeflate Fits;
  TZlibContext Fresh;
  ZlibInitDecompression(Fresh);
  Out.clear();
  ZlibDecompress(Fresh, Fits.Packet(ByteArray(263168, 'x'), Z_SYNC_FLUSH), Out, 263168);
  EXPECT_EQ(Out.size(), 263168u);
}

TEST(SSHCompression, DamagedInputAndUnstartedStreams) {
  TZlibContext Context;
  ZlibInitDecompression(Context);
  ByteArray Out;
  // A zlib header whose check bits fail.
  try {
    ZlibDecompress(Context, ByteArray{0x78, 0x9d, 0x01, 0x02}, Out, 263168);
    FAIL();
  } catch (const ESSHError& E) {
    EXPECT_STREQ(E.what(), "Decompression failed, inflate returned [-3]");
  }
  // A stream that was never started fails at its first use.
  TZlibContext Never;
  try {
    ZlibCompress(Never, Payload(10), Out);
    FAIL();
  } catch (const ESSHError& E) {
    EXPECT_STREQ(E.what(), "Compression failed, deflate returned [-2]");
  }
}

// Levels outside 1..9 compress as 6 does.
TEST(SSHCompression, LevelsOutsideTheRangeActAsSix) {
  const ByteArray In = Payload(20000, 4);
  const auto Compressed = [&](int32_t Level) {
    TZlibContext Context;
    ZlibInitCompression(Context, Level);
    ByteArray Out;
    ZlibCompress(Context, In, Out);
    return Out;
  };
  const ByteArray Six = Compressed(6);
  for (const int32_t Level : {0, 10, -1, 100}) EXPECT_EQ(Compressed(Level), Six) << Level;
  EXPECT_NE(Compressed(1), Six);
}

// The endpoint's steps: in place in the output buffer, the decompressed payload in its own
// buffer, and a restart with empty dictionaries on both sides.
TEST(SSHCompression, EndpointSteps) {
  test::TTestEndpoint Endpoint;
  EXPECT_FALSE(Endpoint.CompressesOutput());
  Endpoint.FSSH2Params.CompAlgorithmSC = SSH_COMPRESSION_ZLIB;
  Endpoint.FSSH2Params.CompAlgorithmCS = SSH_COMPRESSION_NONE;
  Endpoint.FSSH2State = stEncrypted;
  EXPECT_FALSE(Endpoint.CompressesOutput());  // streams not started
  Endpoint.StartCompression();
  EXPECT_TRUE(Endpoint.CompressesOutput());
  EXPECT_FALSE(Endpoint.DecompressesInput());
  Endpoint.FSSH2Params.CompAlgorithmCS = SSH_COMPRESSION_ZLIB_DELAYED;
  EXPECT_TRUE(Endpoint.DecompressesInput());

  const ByteArray In = Payload(131944);
  ByteArray Out(static_cast<size_t>(SSH_OUT_BUFFER_SIZE));
  std::span<uint8_t> Room(Out.data() + SSH_OUT_PAYLOAD_OFFSET, Out.size() - SSH_OUT_PAYLOAD_OFFSET);
  std::copy(In.begin(), In.end(), Room.begin());
  int32_t Length = 0;
  Endpoint.CompressPayload(Room, static_cast<int32_t>(In.size()), Length);
  ASSERT_GT(Length, 0);
  TPeerInflate Peer;
  EXPECT_EQ(Peer.Packet(ByteArray(Room.begin(), Room.begin() + Length), In.size()), In);
  // A result that does not fit the room is an error, not an overrun.
  const ByteArray Random = Payload(100, 255);
  ByteArray Small(Random);
  EXPECT_THROW(Endpoint.CompressPayload(std::span<uint8_t>(Small).first(60), 60, Length), ESSHError);

  TPeerDeflate Client;
  const ByteArray Message = Payload(300);
  Endpoint.DecompressPayload(Client.Packet(Message, Z_PARTIAL_FLUSH));
  EXPECT_EQ(Endpoint.FDecompressionBuffer, Message);

  // A restart empties both dictionaries: the streams begin anew, as fresh peers expect (a
  // continued stream would take a second zlib header for damage).
  Endpoint.StartCompression();
  TPeerDeflate Restarted;
  Endpoint.DecompressPayload(Restarted.Packet(Message, Z_PARTIAL_FLUSH));
  EXPECT_EQ(Endpoint.FDecompressionBuffer, Message);
  std::copy(Message.begin(), Message.end(), Room.begin());
  Endpoint.CompressPayload(Room, static_cast<int32_t>(Message.size()), Length);
  TPeerInflate Fresh;
  EXPECT_EQ(Fresh.Packet(ByteArray(Room.begin(), Room.begin() + Length), Message.size()), Message);

  Endpoint.StopCompression();
  EXPECT_FALSE(Endpoint.FZlibInitialized);
  EXPECT_FALSE(Endpoint.FSSH2CompressionCtx.Active());
  EXPECT_FALSE(Endpoint.FSSH2DecompressionCtx.Active());
  Endpoint.StopCompression();  // stopping again does nothing
}

}  // namespace
}  // namespace corvane::ssh
