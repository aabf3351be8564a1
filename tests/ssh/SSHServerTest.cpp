// The server transport in memory: identification lines, packet framing and padding, the
// key-exchange state machine, group-exchange sizes, MAC and compression failures, and the
// transport messages. Every refusal must end the connection with the documented error code
// and DISCONNECT, never a crash.
#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "tests/ssh/TestSSHClient.h"

namespace corvane::ssh::test {
namespace {

using platform::BytesOf;

// Drives the server transport through TTestSSHClient, which holds the server, feeds it bytes and
// collects its answers, errors and closing state. Tests stop the conversation at a chosen stage:
// Open plus the client line leaves the server before the client's KEXINIT, Start goes on through
// KEXINIT, and CompleteFixedGroupExchange brings the new keys into use. From there Message builds
// a payload, Send frames it and Feed delivers raw bytes. ExpectRefused checks the outcome where a
// DISCONNECT is due; a bad identification line must close the connection without one.
std::string Fixture(const std::string& Name) { return std::string(CORVANE_TEST_DATA_DIR) + "/" + Name; }

// Error is the code the server reports on its own side, Reason the one sent to the peer in
// DISCONNECT. They can differ: a bad MAC is 105 locally but 6 on the wire.
struct TRefusal {
  int32_t Error;
  uint32_t Reason;
  std::string Description;
};

// Compares only the last recorded error, so it is the one that must belong to the refusal. A
// failed ASSERT leaves this helper alone; the calling test carries on.
void ExpectRefused(TTestSSHClient& Client, const TRefusal& Expected) {
  EXPECT_TRUE(Client.Closed);
  ASSERT_FALSE(Client.Errors.empty());
  EXPECT_EQ(Client.Errors.back(), Expected.Error);
  const auto Disconnect = Client.Disconnect();
  ASSERT_TRUE(Disconnect.has_value());
  EXPECT_EQ(Disconnect->Reason, Expected.Reason);
  EXPECT_EQ(Disconnect->Description, Expected.Description);
}

// Joins fields that are already encoded and adds no lengths of its own, so a test can also pass
// truncated or raw bytes. Three uint32 fields after the code give 1 + 3 * 4 = 13 bytes.
ByteArray Message(uint8_t Code, std::initializer_list<ByteArray> Fields = {}) {
  ByteArray Payload;
  Payload.reserve(1 + std::accumulate(Fields.begin(), Fields.end(), size_t{0},
                                      [](size_t Size, const ByteArray& Field) { return Size + Field.size(); }));
  Payload.push_back(Code);
  for (const auto& Field : Fields) Payload.insert(Payload.end(), Field.begin(), Field.end());
  return Payload;
}

// --- the engine lock ---

// ThreadSafe off: the engine takes no lock, so another thread inside it does not hold up Open.
TEST(SSHServerLock, ThreadSafeOffTakesNoLock) {
  for (const bool ThreadSafe : {true, false}) {
    SCOPED_TRACE(ThreadSafe);
    TSSHServer Server;
    EXPECT_TRUE(Server.ThreadSafe());
    Server.SetThreadSafe(ThreadSafe);
    EXPECT_EQ(Server.ThreadSafe(), ThreadSafe);
    // Inside tells the test that the lock is held, and Leave tells the holder to let go. Without
    // the first signal Open could run before the lock was taken, and the locked case would finish
    // early.
    std::promise<void> Inside, Leave;
    std::jthread Holder([&] {
      platform::TWriteLock Lock(Server.SharedResource());
      Inside.set_value();
      Leave.get_future().wait();
    });
    Inside.get_future().wait();
    auto Opened = std::async(std::launch::async, [&] { Server.Open(); });
    // The two limits work in opposite directions: with locking on, Open must still be blocked
    // after the full 200 ms; with it off, 10 s is only an upper bound and the wait ends as soon as
    // Open returns.
    EXPECT_EQ(Opened.wait_for(ThreadSafe ? std::chrono::milliseconds(200) : std::chrono::milliseconds(10000)),
              ThreadSafe ? std::future_status::timeout : std::future_status::ready);
    // The holder has to be released before Opened.wait(), or the locked case would wait forever on
    // a lock that is still held.
    Leave.set_value();
    Opened.wait();
    EXPECT_EQ(Server.ServerState(), ssIdentificationLineSent);
  }
}

// --- identification ---

TEST(SSHServerIdentification, ServerLineFromTheSoftwareName) {
  // The name is cut at the first blank or dash, and an empty result falls back to the default. The
  // long name is cut to 245 characters: 8 for "SSH-2.0-" plus 245 plus CR LF makes 255, the
  // protocol's limit for the line.
  const struct {
    std::string Name, Line;
  } Cases[] = {
      {"Server-1.2 build 7", "SSH-2.0-Server"},
      {"", "SSH-2.0-Corvane"},
      {" leading blank", "SSH-2.0-Corvane"},
      {"-dash", "SSH-2.0-Corvane"},
      {std::string(300, 'x'), "SSH-2.0-" + std::string(245, 'x')},
  };
  for (const auto& Case : Cases) {
    TTestSSHClient Client(Fixture("rsa-pem"));
    Client.Server.SetSoftwareName(Case.Name);
    Client.Open();
    EXPECT_EQ(Client.ServerLine, Case.Line);
  }
}

TEST(SSHServerIdentification, BadClientLinesEndTheConnectionWithoutDisconnect) {
  // The last case has no line end at all: 308 bytes without one must be refused at once, not kept
  // while the server waits for more.
  const struct {
    std::string Bytes;
    int32_t Error;
  } Cases[] = {
      {"GET / HTTP/1.1\r\n", SSH_ERROR_INVALID_IDENTIFICATION_STRING},
      {"SSH-1.5-old\r\n", SSH_ERROR_UNSUPPORTED_VERSION},
      {"SSH-3.0-future\r\n", SSH_ERROR_UNSUPPORTED_VERSION},
      {"SSH-2.0\r\n", SSH_ERROR_INVALID_IDENTIFICATION_STRING},
      {"SSH-2.0_no_dash\r\n", SSH_ERROR_INVALID_IDENTIFICATION_STRING},
      {"XSH-2.0-lookalike\r\n", SSH_ERROR_INVALID_IDENTIFICATION_STRING},
      {"SSH-2.0-" + std::string(300, 'a'), SSH_ERROR_INVALID_IDENTIFICATION_STRING},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Bytes.substr(0, 20));
    TTestSSHClient Client(Fixture("rsa-pem"));
    Client.Open();
    Client.Feed(Case.Bytes);
    EXPECT_TRUE(Client.Closed);
    EXPECT_EQ(Client.Errors, std::vector<int32_t>{Case.Error});
    EXPECT_FALSE(Client.NextPayload().has_value()) << "no KEXINIT, no DISCONNECT";
  }
}

TEST(SSHServerIdentification, LineAndKexInitInOneReadAndBareLineFeed) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  Client.ClientLine = "SSH-1.99-Client_5.3 extra words";
  Client.Open();
  // The payload is kept in ClientKexInit as well as sent, because the exchange hash covers the
  // exact KEXINIT bytes.
  Client.ClientKexInit = Client.KexInit({});
  ByteArray Both = BytesOf(Client.ClientLine + "\n");
  const ByteArray Packet = Client.BuildPacket(Client.ClientKexInit);
  Both.insert(Both.end(), Packet.begin(), Packet.end());
  Client.Feed(Both);
  EXPECT_EQ(Client.Server.ClientSoftwareName(), "Client_5.3 extra words");
  EXPECT_TRUE(Client.PayloadOf(SSH_MSG_KEXINIT).has_value());
  ASSERT_TRUE(Client.Errors.empty());
  // The spooled KEXINIT was taken: the exchange waits for KEXDH_INIT.
  EXPECT_TRUE(Client.Server.NegotiationInProgress());
}

// --- KEXINIT as the server sends it ---

TEST(SSHServerKexInit, DefaultListsAndCookie) {
  TTestSSHClient First(Fixture("rsa-pem")), Second(Fixture("rsa-pem"));
  for (TTestSSHClient* Client : {&First, &Second}) {
    Client->Open();
    Client->Feed(Client->ClientLine + "\r\n");
  }
  const auto A = First.NextPayload(), B = Second.NextPayload();
  ASSERT_TRUE(A && B);
  // 16 random cookie bytes: two connections never share them.
  EXPECT_NE(ByteArray(A->begin() + 1, A->begin() + 17), ByteArray(B->begin() + 1, B->begin() + 17));
  // The name-lists begin at offset 17, after the message code (1 byte) and the cookie (16). They
  // are read in wire order: key exchange, host key, ciphers each way, MACs each way, then
  // compression.
  TSSHReader Reader(std::span<const uint8_t>(*A).subspan(17));
  EXPECT_EQ(Reader.ReadStringBytes(),
            "diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1,diffie-hellman-group14-sha1");
  EXPECT_EQ(Reader.ReadStringBytes(), "ssh-rsa") << "only algorithms with a stored key";
  const std::string Ciphers = Reader.ReadStringBytes();
  EXPECT_EQ(Ciphers.substr(0, 22), "3des-cbc,blowfish-cbc,");
  EXPECT_EQ(Reader.ReadStringBytes(), Ciphers);
  Reader.ReadStringView();
  Reader.ReadStringView();
  EXPECT_EQ(Reader.ReadStringBytes(), "none,zlib,zlib@openssh.com");
}

TEST(SSHServerKexInit, ForcedCompressionReversesTheOrder) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  Client.Server.SetForceCompression(true);
  Client.Open();
  Client.Feed(Client.ClientLine + "\r\n");
  const auto Payload = Client.NextPayload();
  ASSERT_TRUE(Payload);
  TSSHReader Reader(std::span<const uint8_t>(*Payload).subspan(17));
  // Skips key exchange, host key, two cipher and two MAC lists, which leaves the reader at
  // client-to-server compression.
  for (int List = 0; List < 6; ++List) Reader.ReadStringView();
  EXPECT_EQ(Reader.ReadStringBytes(), "zlib@openssh.com,zlib,none");
}

TEST(SSHServerKexInit, HostKeysInStorageOrderWithTheirBlobs) {
  TTestSSHClient Client(Fixture("dsa-pem"));
  TSSHKey RSA;
  ASSERT_EQ(RSA.LoadPrivateKey(Fixture("rsa-pem"), ""), SSH_KEY_OK);
  // Added after the DSA key and before Start, so the server's KEXINIT lists ssh-dss first while
  // the client below prefers ssh-rsa. The storage holds a pointer to RSA, which therefore has to
  // stay alive during the exchange.
  Client.Keys.Add(&RSA);
  TClientAlgorithms Algorithms;
  Algorithms.HostKey = "ssh-rsa,ssh-dss";
  Client.Start(Algorithms);
  TSSHReader Lists(std::span<const uint8_t>(Client.ServerKexInit).subspan(17));
  Lists.ReadStringView();
  EXPECT_EQ(Lists.ReadStringBytes(), "ssh-dss,ssh-rsa");
  // The client's first choice wins; its key comes second in the storage.
  ASSERT_TRUE(Client.CompleteFixedGroupExchange(Algorithms));
  TTestSSHClient Again(Fixture("rsa-pem"));
  Again.Start();
  ByteArray Init{SSH_MSG_KEXDH_INIT};
  // 2 is the smallest public value the server takes (1 is refused in a later test), which is
  // enough to get a reply carrying the host key blob.
  const ByteArray E = EncodeSSHMPInt(ByteArray{2});
  Init.insert(Init.end(), E.begin(), E.end());
  Again.Send(Init);
  const auto Reply = Again.PayloadOf(SSH_MSG_KEXDH_REPLY);
  ASSERT_TRUE(Reply);
  TSSHReader Reader(*Reply);
  Reader.ReadByte();
  const ByteArray Blob = Reader.ReadString();
  // e = 65537: string "ssh-rsa", mpint 01 00 01, then the modulus with a zero byte in front.
  const ByteArray Head = platform::HexToBytes("000000077373682d727361000000030100010000010100");
  // The size check must come first and be fatal, since the next line forms an iterator Head.size()
  // bytes into the blob.
  ASSERT_GE(Blob.size(), Head.size());
  EXPECT_EQ(ByteArray(Blob.begin(), Blob.begin() + static_cast<std::ptrdiff_t>(Head.size())), Head);
}

// --- packet framing ---

TEST(SSHServerPackets, HostileLengthsAndPaddingAreRefused) {
  // Builds one 8-byte block, the unit of framing before encryption: a big-endian length, the
  // padding length and three zero bytes. The server has to refuse from this block alone, as no
  // further bytes follow.
  const auto Header = [](uint32_t Length, uint8_t Padding) {
    ByteArray Bytes(8, 0);
    platform::StoreBE32(Bytes.data(), Length);
    Bytes[4] = Padding;
    return Bytes;
  };
  // The length field excludes its own 4 bytes, so 12 gives a valid 16-byte packet and the two
  // padding cases fail on padding alone, while 13 gives 17, no multiple of 8. The oversized case
  // is block-aligned (263172 + 4 = 263176), leaving its size as the only fault. 2^32-1 plus 4
  // would wrap to 3 in 32-bit arithmetic.
  const std::vector<std::pair<const char*, ByteArray>> Cases = {
      {"length 0", Header(0, 4)},
      {"length 2^32-1", Header(0xFFFFFFFF, 4)},
      {"beyond the input buffer", Header(263168 + 4, 4)},
      {"not whole blocks", Header(13, 4)},
      {"padding below 4", Header(12, 3)},
      {"padding past the packet", Header(12, 200)},
  };
  for (const auto& [Name, Bytes] : Cases) {
    SCOPED_TRACE(Name);
    TTestSSHClient Client(Fixture("rsa-pem"));
    Client.Open();
    Client.Feed(Client.ClientLine + "\r\n");
    Client.Feed(Bytes);
    ExpectRefused(Client, {SSH_ERROR_INVALID_PACKET_SIZE, 6, "Invalid packet size"});
  }
}

// --- messages out of place ---

TEST(SSHServerStates, MessagesOutOfStateAreRefused) {
  const ByteArray UserAuth = Message(SSH_MSG_USERAUTH_REQUEST, {EncodeSSHString(std::string_view("alice"))});
  // The server has the client's identification line but no KEXINIT yet. Codes that are unknown or
  // out of turn give error 3, whereas service, authentication and channel messages get 102 and a
  // text naming what came too early.
  const std::vector<std::tuple<const char*, ByteArray, TRefusal>> Cases = {
      {"NEWKEYS before any exchange", Message(SSH_MSG_NEWKEYS), {3, 3, "Invalid packet"}},
      {"message 7", Message(7), {3, 3, "Invalid packet"}},
      {"message 200", Message(200), {3, 3, "Invalid packet"}},
      {"service request before keys", Message(SSH_MSG_SERVICE_REQUEST, {EncodeSSHString(std::string_view("ssh-userauth"))}),
       {102, 102, "Service request before key exchange"}},
      {"user authentication before keys", UserAuth, {102, 102, "Premature use of 'ssh-userauth'"}},
      {"channel open before keys", Message(90), {102, 102, "Premature use of 'ssh-connection'"}},
  };
  for (const auto& [Name, Payload, Refusal] : Cases) {
    SCOPED_TRACE(Name);
    TTestSSHClient Client(Fixture("rsa-pem"));
    Client.Open();
    Client.Feed(Client.ClientLine + "\r\n");
    Client.Send(Payload);
    ExpectRefused(Client, Refusal);
  }
}

TEST(SSHServerStates, KeyExchangeMessagesOnlyWhereExpected) {
  const auto Mpint2 = EncodeSSHMPInt(ByteArray{2});
  // Here the algorithms are already agreed, so the same message number can be right or wrong
  // depending on the chosen method: 32 is refused in a fixed group, and also in group exchange as
  // long as no group was requested.
  const std::vector<std::tuple<const char*, std::string, ByteArray>> Cases = {
      {"second KEXINIT", "diffie-hellman-group1-sha1", TTestSSHClient(Fixture("rsa-pem")).KexInit({})},
      {"GEX INIT in a fixed group", "diffie-hellman-group1-sha1", Message(SSH_MSG_KEX_DH_GEX_INIT, {Mpint2})},
      {"GEX REQUEST in a fixed group", "diffie-hellman-group14-sha1",
       Message(SSH_MSG_KEX_DH_GEX_REQUEST, {EncodeSSHUInt32(1024), EncodeSSHUInt32(2048), EncodeSSHUInt32(4096)})},
      {"NEWKEYS before the reply", "diffie-hellman-group1-sha1", Message(SSH_MSG_NEWKEYS)},
      {"GEX INIT before the request", "diffie-hellman-group-exchange-sha1", Message(SSH_MSG_KEX_DH_GEX_INIT, {Mpint2})},
      {"message 31 from a client", "diffie-hellman-group1-sha1", Message(SSH_MSG_KEXDH_REPLY, {Mpint2})},
  };
  for (const auto& [Name, Kex, Payload] : Cases) {
    SCOPED_TRACE(Name);
    TTestSSHClient Client(Fixture("rsa-pem"));
    TClientAlgorithms Algorithms;
    Algorithms.Kex = Kex;
    Client.Start(Algorithms);
    // Shows that the negotiation itself succeeded, so the refusal below can only come from
    // Payload.
    ASSERT_TRUE(Client.Errors.empty());
    Client.Send(Payload);
    ExpectRefused(Client, {3, 3, "Invalid packet"});
  }
}

TEST(SSHServerStates, UnusableKexInitsAreRefused) {
  // Each set spoils one field and leaves the rest at the defaults: a cipher the server lacks, a
  // host key type with no stored key (only RSA is loaded), a name-list of 32769 bytes, and an
  // unknown compression.
  TClientAlgorithms Unknown;
  Unknown.Cipher = "rot13-cbc";
  TClientAlgorithms DSSOnly;
  DSSOnly.HostKey = "ssh-dss";
  TClientAlgorithms OversizedList;
  OversizedList.Mac = std::string(32769, 'm');
  TClientAlgorithms UnknownCompression;
  UnknownCompression.Compression = "lz4";
  for (const auto& Algorithms : {Unknown, DSSOnly, OversizedList, UnknownCompression}) {
    TTestSSHClient Client(Fixture("rsa-pem"));
    Client.Start(Algorithms);
    ExpectRefused(Client, {6, 6, "Invalid packet"});
  }
  TTestSSHClient Short(Fixture("rsa-pem"));
  Short.Open();
  Short.Feed(Short.ClientLine + "\r\n");
  // One byte short of the 16-byte cookie, so the message ends before the first name-list.
  Short.Send(Message(SSH_MSG_KEXINIT, {ByteArray(15, 0)}));
  ExpectRefused(Short, {6, 6, "Invalid packet"});
}

TEST(SSHServerStates, ClientValuesOutsideTheGroupFailTheExchange) {
  const auto P = platform::HexToBytes(DHGroup1Prime);
  ByteArray PMinusOne = P;
  // The prime is odd, so its last byte is at least 1 and the subtraction needs no borrow into the
  // byte before it.
  PMinusOne.back() -= 1;
  // The values sit at both edges of the range: 0 (an empty mpint), 1, p-1 and p. The shared secret
  // for 0, 1 or p-1 could only be 0, 1 or p-1 whatever the server's exponent, and p is the same as
  // 0 modulo p.
  for (const ByteArray& E : {ByteArray{}, ByteArray{1}, PMinusOne, P}) {
    TTestSSHClient Client(Fixture("rsa-pem"));
    Client.Start();
    // A trailing byte keeps the empty mpint decodable.
    Client.Send(Message(SSH_MSG_KEXDH_INIT, {EncodeSSHMPInt(E), ByteArray{0}}));
    ExpectRefused(Client, {103, 103, "Key exchange failed"});
  }
}

// The method is switched on and negotiated, but SetKexKeyStorage is not called. The RSA host key
// must not stand in for the missing transient key, so the exchange fails after KEXINIT.
TEST(SSHServerStates, RSAKeyExchangeNeedsItsKeys) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  Client.Server.SetKexAlgorithms(SSH_KEX_RSA1024_SHA1, true);
  TClientAlgorithms Algorithms;
  Algorithms.Kex = "rsa1024-sha1";
  Client.Start(Algorithms);
  ExpectRefused(Client, {103, 103, "Key exchange failed"});
}

// --- group exchange ---

// The bit size of the group served for a request, or nothing when it was refused.
std::optional<int32_t> ServedGroupBits(bool OldForm, uint32_t Min, uint32_t N, uint32_t Max) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  TClientAlgorithms Algorithms;
  Algorithms.Kex = "diffie-hellman-group-exchange-sha1";
  Client.Start(Algorithms);
  // The old request has the same message number as KEXDH_INIT, 30, and carries just the preferred
  // size; Min and Max are ignored in this form.
  if (OldForm)
    Client.Send(Message(SSH_MSG_KEXDH_INIT, {EncodeSSHUInt32(N)}));
  else
    Client.Send(Message(SSH_MSG_KEX_DH_GEX_REQUEST, {EncodeSSHUInt32(Min), EncodeSSHUInt32(N), EncodeSSHUInt32(Max)}));
  if (Client.Closed) {
    // A refused size is error 103 on the server's side but reason 6 in DISCONNECT, unlike the
    // failed exchanges above, which use 103 for both.
    ExpectRefused(Client, {103, 6, "Invalid packet"});
    return std::nullopt;
  }
  // The group comes back as message 31, the number KEXDH_REPLY has in a fixed group, with the
  // prime first and the generator second.
  const auto Group = Client.PayloadOf(SSH_MSG_KEXDH_REPLY);
  if (!Group) return std::nullopt;
  TSSHReader Reader(*Group);
  Reader.ReadByte();
  const ByteArray Prime = Reader.ReadMPInt();
  const ByteArray Generator = Reader.ReadMPInt();
  EXPECT_TRUE(Generator == ByteArray{2} || Generator == ByteArray{5});
  return crypto::pknum::BitLength(Prime);
}

TEST(SSHServerGroupExchange, GroupSizesFollowTheRequest) {
  // The smallest group of at least N bits is served if it fits the bounds: 2000 gives 2048, and
  // 1025 gives 1536 under a maximum of 2000. When none is that large, the new form falls back to
  // the largest one allowed, so 7680 gives 6144 as long as Min permits it. The old form has no
  // such fallback: 6145 is refused. Requests for 512 still get 1024 bits.
  const struct {
    bool Old;
    uint32_t Min, N, Max;
    std::optional<int32_t> Bits;
  } Cases[] = {
      {false, 512, 512, 8192, 1024},   {false, 1024, 1024, 8192, 1024}, {false, 1024, 2000, 8192, 2048},
      {false, 1024, 6144, 8192, 6144}, {false, 1025, 1025, 2000, 1536},
      // OpenSSH's usual requests: more than the largest stored size, which the maximum allows.
      {false, 2048, 7680, 8192, 6144}, {false, 2048, 8192, 8192, 6144},
      // Nothing stored within the bounds.
      {false, 7000, 7680, 8192, std::nullopt}, {false, 1100, 1200, 1300, std::nullopt},
      {true, 0, 512, 0, 1024},         {true, 0, 3000, 0, 3072},        {true, 0, 6145, 0, std::nullopt},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Old << " " << Case.Min << " " << Case.N << " " << Case.Max);
    EXPECT_EQ(ServedGroupBits(Case.Old, Case.Min, Case.N, Case.Max), Case.Bits);
  }
}

// --- after the keys ---

TEST(SSHServerKeys, AServiceRequestIsAnsweredUnderTheNewKeys) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  Client.Start();
  ASSERT_TRUE(Client.CompleteFixedGroupExchange());
  // The first exchange hash becomes the session ID, so equality shows that both sides hashed the
  // same bytes.
  EXPECT_EQ(Client.Server.SessionID(), Client.ExchangeHash);
  Client.Send(Message(SSH_MSG_SERVICE_REQUEST, {EncodeSSHString(std::string_view("ssh-userauth"))}));
  const auto Accept = Client.PayloadOf(SSH_MSG_SERVICE_ACCEPT);
  ASSERT_TRUE(Accept);
  EXPECT_TRUE(Client.Errors.empty());
  // Asked again while authentication runs, it is answered again.
  Client.Send(Message(SSH_MSG_SERVICE_REQUEST, {EncodeSSHString(std::string_view("ssh-userauth"))}));
  EXPECT_TRUE(Client.PayloadOf(SSH_MSG_SERVICE_ACCEPT));
  EXPECT_TRUE(Client.Errors.empty());
  // No other service is offered.
  Client.Send(Message(SSH_MSG_SERVICE_REQUEST, {EncodeSSHString(std::string_view("ssh-connection"))}));
  ExpectRefused(Client, {107, 107, "Bad service id"});
}

// Differs from the end of the test above in that ssh-userauth was never requested: the connection
// service cannot be reached by asking for it first either.
TEST(SSHServerKeys, AnUnknownFirstServiceIsRefused) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  Client.Start();
  ASSERT_TRUE(Client.CompleteFixedGroupExchange());
  Client.Send(Message(SSH_MSG_SERVICE_REQUEST, {EncodeSSHString(std::string_view("ssh-connection"))}));
  ExpectRefused(Client, {107, 107, "Bad service id"});
}

TEST(SSHServerKeys, ACorruptedMacIsRefused) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  Client.Start();
  ASSERT_TRUE(Client.CompleteFixedGroupExchange());
  ByteArray Packet = Client.BuildPacket(Message(SSH_MSG_IGNORE, {EncodeSSHString(std::string_view("x"))}));
  // The MAC is the tail of the packet, so flipping one bit of the last byte leaves length, padding
  // and payload intact and only the MAC comparison can fail.
  Packet.back() ^= 1;
  int Ignored = 0;
  // IGNORE messages are reported through this callback, so the counter would rise if the payload
  // were dispatched before its MAC was checked.
  Client.Server.OnSpecialMessageReceived = [&](TSSHServer&, int32_t, std::span<const uint8_t>) { ++Ignored; };
  Client.Feed(Packet);
  EXPECT_EQ(Ignored, 0) << "the payload of a bad packet is never dispatched";
  ExpectRefused(Client, {105, 6, "Invalid MAC"});
}

TEST(SSHServerKeys, ABrokenCompressedPayloadIsRefused) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  TClientAlgorithms Algorithms;
  Algorithms.Compression = "zlib";
  Client.Start(Algorithms);
  ASSERT_TRUE(Client.CompleteFixedGroupExchange(Algorithms));
  // Compressed messages flow both ways first.
  Client.Send(Message(SSH_MSG_SERVICE_REQUEST, {EncodeSSHString(std::string_view("ssh-userauth"))}));
  ASSERT_TRUE(Client.PayloadOf(SSH_MSG_SERVICE_ACCEPT));
  // Skips the client's compressor, so the server's inflate meets these raw bytes in the middle of
  // a running stream. The -3 in the expected text is zlib's Z_DATA_ERROR.
  Client.SendUncompressed(ByteArray{0x12, 0x34, 0x56, 0x78, 0x9A});
  ExpectRefused(Client, {106, 106, "Decompression failed, inflate returned [-3]"});
}

// --- transport messages ---

TEST(SSHServerTransport, DisconnectDebugAndIgnore) {
  TTestSSHClient Client(Fixture("rsa-pem"));
  std::vector<int32_t> Special;
  // Receives IGNORE (2) and UNIMPLEMENTED (3) but not DEBUG, whose text goes to OnDebugData; the
  // expected list {2, 3} checks that split as well as the order.
  Client.Server.OnSpecialMessageReceived = [&](TSSHServer&, int32_t Code, std::span<const uint8_t>) {
    Special.push_back(Code);
  };
  std::string Debug;
  Client.Server.OnDebugData = [&](TSSHClass&, std::span<const uint8_t> Text) { Debug = platform::StringOf(Text); };
  Client.Open();
  Client.Feed(Client.ClientLine + "\r\n");
  Client.Send(Message(SSH_MSG_IGNORE, {EncodeSSHString(std::string_view("padding"))}));
  Client.Send(Message(SSH_MSG_UNIMPLEMENTED, {EncodeSSHUInt32(3)}));
  // The fields are the always-display flag, the text and an empty language tag; the callback gets
  // the text without its length prefix.
  Client.Send(Message(SSH_MSG_DEBUG, {ByteArray{1}, EncodeSSHString(std::string_view("hello")), EncodeSSHString(std::string_view())}));
  EXPECT_EQ(Special, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Debug, "hello");
  Client.Send(Message(SSH_MSG_DISCONNECT, {EncodeSSHUInt32(11), EncodeSSHString(std::string_view("bye")),
                                           EncodeSSHString(std::string_view())}));
  // The client's own reason code, 11, is recorded as the server's error, so an orderly goodbye
  // also leaves an entry in Errors.
  EXPECT_EQ(Client.Errors, std::vector<int32_t>{11});
  EXPECT_TRUE(Client.Closed);
  EXPECT_EQ(Client.Server.ClientCloseReason(), "bye");
  EXPECT_FALSE(Client.Disconnect().has_value()) << "no DISCONNECT answers one";
}

TEST(SSHServerTransport, TruncatedTransportMessagesAreInvalidPackets) {
  // Each payload breaks off inside a field: DISCONNECT has 2 of the 4 reason bytes, DEBUG
  // announces 9 bytes of text and holds none, and KEXINIT has its full cookie but a first list of
  // 100 bytes that is absent. The reader must stop at the end of the payload, not run past it.
  for (const ByteArray& Payload : {Message(SSH_MSG_DISCONNECT, {ByteArray{0, 0}}), Message(SSH_MSG_DEBUG, {ByteArray{1, 0, 0, 0, 9}}),
                                   Message(SSH_MSG_KEXINIT, {ByteArray(16, 0), EncodeSSHUInt32(100)})}) {
    TTestSSHClient Client(Fixture("rsa-pem"));
    Client.Open();
    Client.Feed(Client.ClientLine + "\r\n");
    Client.Send(Payload);
    ExpectRefused(Client, {6, 6, "Invalid packet"});
  }
}

}  // namespace
}  // namespace corvane::ssh::test
