// SFTP engine: framing, version negotiation, dispatch and its error path, and the handle table.
#include <gtest/gtest.h>

#include <stdexcept>

#include "SftpMemoryFiles.h"
#include "SftpTestSupport.h"
#include "platform/Exceptions.h"

namespace corvane::sftp::test {
namespace {

// The extension pairs of a VERSION reply, by name.
std::vector<std::pair<std::string, ByteArray>> ExtensionsOf(const TReply& Version) {
  std::vector<std::pair<std::string, ByteArray>> Pairs;
  TSSHReader Reader = Version.Reader();
  // The version number comes before the pairs. A body holding nothing else leaves the reader at
  // its end here, so the list comes back empty, as it does for a version 2 client.
  Reader.ReadUInt32();
  while (!Reader.AtEnd()) {
    // Name and data are read in two separate statements because C++ does not fix the order in
    // which function arguments are evaluated, and the name must come off the wire first.
    std::string Name = platform::StringOf(Reader.ReadStringView());
    const auto Data = Reader.ReadStringView();
    Pairs.emplace_back(std::move(Name), ByteArray(Data.begin(), Data.end()));
  }
  return Pairs;
}

// Keeps the order of the reply, so comparing the result with a list checks the order of the
// extensions as well as their presence.
std::vector<std::string> NamesOf(const std::vector<std::pair<std::string, ByteArray>>& Pairs) {
  std::vector<std::string> Names;
  for (const auto& Pair : Pairs) Names.push_back(Pair.first);
  return Names;
}

uint32_t VersionOf(const TReply& Version) {
  // A wrong type is recorded without stopping, so the number is still read and the caller's
  // comparison runs too.
  EXPECT_EQ(Version.Type, SSH_FXP_VERSION);
  return Version.Reader().ReadUInt32();
}

// A packet of exactly Length bytes (an unknown extended request padded to size).
ByteArray PacketOfLength(uint32_t Length, uint32_t Id) {
  TPacketBuilder Packet(SSH_FXP_EXTENDED, Id);
  Packet.String("pad@test");
  // The padding is what the fields written so far leave of Length. The subtraction is unsigned, so
  // a Length smaller than those fields would wrap round to a huge padding.
  Packet.Raw(ByteArray(Length - Packet.Body().size(), 0x55));
  return Packet.Frame();
}

TEST(SftpServer, NegotiatesVersionsAndExtensions) {
  TEngineHarness Engine;
  bool Opened = false;
  Engine.Server.OnOpen = [&](TSFTPServer&) { Opened = true; };
  TReply Version = Engine.Init(3);
  EXPECT_EQ(VersionOf(Version), 3u);
  EXPECT_TRUE(Opened);
  auto Pairs = ExtensionsOf(Version);
  EXPECT_EQ(NamesOf(Pairs), (std::vector<std::string>{"newline", "supported", "versions", "vendor-id"}));
  EXPECT_EQ(Pairs[0].second, (ByteArray{'\r', '\n'}));
  EXPECT_EQ(Pairs[2].second, platform::BytesOf("1,2,3,4,5,6"));
  EXPECT_EQ(Engine.Server.ServerVersion(), 3);
  EXPECT_EQ(Engine.Server.Version(), svSFTP3);
  EXPECT_FALSE(Engine.Server.UseUTF8());  // version 3 names are in the ANSI code page unless asked
  EXPECT_EQ(Engine.Server.NegotiatedCharset(), "");

  // The setting is changed on a running engine and its effect read after another INIT: one engine
  // can negotiate again and again, which the rest of this test relies on.
  Engine.Server.SetUseUTF8OnSFTP3(true);
  Engine.Init(3);
  EXPECT_TRUE(Engine.Server.UseUTF8());
  EXPECT_EQ(Engine.Server.NegotiatedCharset(), "utf8");

  // Version 5 gets "supported2" where version 3 got "supported", and version 2 gets no extensions.
  EXPECT_EQ(NamesOf(ExtensionsOf(Engine.Init(5))), (std::vector<std::string>{"newline", "supported2", "versions", "vendor-id"}));
  EXPECT_TRUE(ExtensionsOf(Engine.Init(2)).empty());
  // A client offering more than the server has is answered with the server's highest version: 9
  // becomes 6.
  EXPECT_EQ(VersionOf(Engine.Init(9)), 6u);

  Engine.Server.SetFilenameCharset("ISO-8859-1");
  Pairs = ExtensionsOf(Engine.Init(6));
  // The character set goes in before the vendor record, which stays last. That is why index 3 is
  // read next and back() finds the vendor record further down.
  EXPECT_EQ(NamesOf(Pairs), (std::vector<std::string>{"newline", "supported2", "versions", "filename-charset", "vendor-id"}));
  EXPECT_EQ(Pairs[3].second, platform::BytesOf("ISO-8859-1"));

  // The owner fills the vendor record, or keeps it back.
  TMemoryFileSystem Files;
  Files.Attach(Engine.Server);
  Pairs = ExtensionsOf(Engine.Init(3));
  TSftpVendorIDExtension Vendor;
  Vendor.SetExtType("vendor-id");
  // The data is taken from the reply as raw bytes and parsed again by the extension class, so
  // writing and reading of the record are checked against each other.
  Vendor.SetExtData(Pairs.back().second);
  ASSERT_TRUE(Vendor.LoadFromBuffer());
  EXPECT_EQ(Vendor.VendorName(), "Test Vendor");
  EXPECT_EQ(Vendor.BuildNumber(), 77);
  Engine.Server.OnSendVendorID = [](TSFTPServer&, TSftpVendorIDExtension&, bool& Send) { Send = false; };
  // The filename character set from above is still set, yet a version 3 reply does not name it.
  // With the vendor record held back, three names remain.
  EXPECT_EQ(NamesOf(ExtensionsOf(Engine.Init(3))), (std::vector<std::string>{"newline", "supported", "versions"}));
}

TEST(SftpServer, VersionChoiceFollowsAcceptedVersions) {
  TEngineHarness Engine;
  Engine.Server.SetVersions({svSFTP2, svSFTP4});
  // The choice is the highest accepted version that is not above the client's. With 2 and 4
  // accepted, a client at 3 gets 2 and a client at 6 gets 4.
  EXPECT_EQ(VersionOf(Engine.Init(3)), 2u);
  EXPECT_EQ(VersionOf(Engine.Init(6)), 4u);
  EXPECT_EQ(Engine.Server.Version(), svSFTP4);

}

// No common version (one the accepted ones lack, or a client version with its top bit set): the
// client reads why, the engine closes once and reads no later INIT.
TEST(SftpServer, NoCommonVersionIsAnsweredAndClosesOnce) {
  // Version 1 lies below the lowest accepted one. 0x80000003 would be -2147483645 as a signed
  // 32-bit number; it is refused as well, not lowered to 4 the way a client version of 6 is.
  for (const uint32_t ClientVersion : {1u, 0x80000003u}) {
    TEngineHarness Engine;
    Engine.Server.SetVersions({svSFTP2, svSFTP4});
    int Closes = 0;
    Engine.Server.OnClose = [&](TSFTPServer&) { ++Closes; };
    const TReply Refusal = Engine.Exchange(TPacketBuilder(SSH_FXP_INIT).UInt32(ClientVersion));
    // INIT carries no request id, so the status that refuses it goes out with id 0.
    EXPECT_EQ(Refusal.Id, 0u);
    EXPECT_EQ(StatusOf(Refusal), Status(SSH_FX_OP_UNSUPPORTED, "Unsupported version"));
    EXPECT_EQ(Engine.Errors, (std::vector<std::pair<int32_t, std::string>>{{100, "Unsupported version"}}));
    EXPECT_FALSE(Engine.Server.Active());
    EXPECT_EQ(Closes, 1);
    Engine.Feed(TPacketBuilder(SSH_FXP_INIT).UInt32(ClientVersion));
    // Version 4 is accepted by this engine, so silence here comes from the closed state and not
    // from the version asked for.
    Engine.Feed(TPacketBuilder(SSH_FXP_INIT).UInt32(4));
    EXPECT_TRUE(Engine.TakeReplies().empty());
    // The owner's own close when the channel ends raises nothing more.
    Engine.Server.Close();
    EXPECT_EQ(Closes, 1) << ClientVersion;
  }
}

TEST(SftpServer, InitOfAnotherLength) {
  TEngineHarness Engine;
  // Extra bytes are reported but the version is still answered.
  EXPECT_EQ(VersionOf(Engine.Exchange(TPacketBuilder(SSH_FXP_INIT).UInt32(3).String("x"))), 3u);
  // The surplus is only reported to the owner. The error is looked up at the front because it is
  // the first one this engine raises.
  EXPECT_EQ(Engine.Errors.front(), std::make_pair(int32_t{101}, std::string("Invalid packet size")));
  // Too short to hold a version: an undecodable request.
  const TReply Short = Engine.Exchange(TPacketBuilder(SSH_FXP_INIT).Byte(0).Byte(3));
  EXPECT_EQ(Short.Id, 0u);
  EXPECT_EQ(StatusOf(Short), Status(SSH_FX_BAD_MESSAGE, "Invalid packet"));
}

TEST(SftpServer, FramesPacketsAcrossAndWithinReads) {
  TEngineHarness Engine;
  TMemoryFileSystem Files;
  Files.Attach(Engine.Server);
  Engine.Init(3);
  ByteArray Stream;
  // The three requests differ only in their id, so their frames are equally long: 4 bytes of
  // length, 1 of type, 4 of id and 5 for the string "/", 14 in all. The division by 3 further down
  // depends on this.
  for (uint32_t Id = 1; Id <= 3; ++Id) {
    const ByteArray Frame = TPacketBuilder(SSH_FXP_STAT, Id).String("/").Frame();
    Stream.insert(Stream.end(), Frame.begin(), Frame.end());
  }
  // All three in one read.
  Engine.Feed(Stream);
  auto Replies = Engine.TakeReplies();
  ASSERT_EQ(Replies.size(), 3u);
  EXPECT_EQ(Replies[2].Id, 3u);
  // One byte per read: each packet is handled when its last byte arrives.
  Engine.ReceiveLimit = 1;
  // The bytes are put in place directly so that the test itself decides how many reads happen.
  // Feed would carry on until the input is used up.
  Engine.Pending = Stream;
  // One frame is 42 / 3 = 14 bytes, so the loop makes 13 calls and stops one byte short of a whole
  // packet.
  for (size_t Byte = 0; Byte + 1 < Stream.size() / 3; ++Byte) Engine.Server.DataAvailable();
  EXPECT_TRUE(Engine.TakeReplies().empty());
  Engine.Server.DataAvailable();
  EXPECT_EQ(Engine.TakeReplies().size(), 1u);
  // Feeding nothing new makes the engine read the 28 bytes still waiting, again one at a time, and
  // the other two requests are answered.
  Engine.Feed({});
  EXPECT_EQ(Engine.TakeReplies().size(), 2u);
}

TEST(SftpServer, LongestPacketAcceptedAndLongerOnesEndTheStream) {
  TEngineHarness Engine;
  Engine.Init(3);
  Engine.Feed(PacketOfLength(TSFTPServer::MaxPacketLength, 7));
  auto Replies = Engine.TakeReplies();
  ASSERT_EQ(Replies.size(), 1u);
  // This answer comes from the handling of extended requests, so the packet was accepted at full
  // length and its name was decoded.
  EXPECT_EQ(StatusOf(Replies[0]), Status(SSH_FX_OP_UNSUPPORTED, "Unsupported extension"));
  // A stream of several maximal packets is framed without loss.
  ByteArray Stream;
  for (uint32_t Id = 0; Id < 5; ++Id) {
    // Each packet is 1000 bytes shorter than the one before, down to 4000 below the limit, so a
    // frame border that gets lost shows up as a wrong number of replies.
    const ByteArray Frame = PacketOfLength(TSFTPServer::MaxPacketLength - Id * 1000, Id);
    Stream.insert(Stream.end(), Frame.begin(), Frame.end());
  }
  // Reads of at most 50000 bytes do not line up with the frames, so a single read can hold the end
  // of one packet and the start of the next.
  Engine.ReceiveLimit = 50000;
  Engine.Feed(Stream);
  EXPECT_EQ(Engine.TakeReplies().size(), 5u);

  // One above the limit, zero, which leaves no room even for a type byte, and the largest 32-bit
  // value, which would be -1 if taken as signed.
  for (uint32_t Length : {uint32_t(TSFTPServer::MaxPacketLength + 1), 0u, 0xFFFFFFFFu}) {
    TEngineHarness Broken;
    TMemoryFileSystem Files;
    Files.Attach(Broken.Server);
    Broken.Init(3);
    // Leaves a file open, so that the check on OpenObjects has something for the engine to
    // release.
    Broken.Exchange(TPacketBuilder(SSH_FXP_OPEN, 1).String("/f").UInt32(0x1A).UInt32(0));
    bool Closed = false;
    Broken.Server.OnClose = [&](TSFTPServer&) { Closed = true; };
    ByteArray Bad(4);
    platform::StoreBE32(Bad.data(), Length);
    const ByteArray Valid = TPacketBuilder(SSH_FXP_STAT, 2).String("/").Frame();
    // A well-formed request follows directly behind the bad length. Once the length is wrong there
    // is no way to tell where the next packet starts, so this one must not be answered.
    Bad.insert(Bad.end(), Valid.begin(), Valid.end());
    Broken.Feed(Bad);
    EXPECT_TRUE(Closed) << Length;
    EXPECT_FALSE(Broken.Server.Active());
    EXPECT_EQ(Files.OpenObjects(), 0u);  // the open file was closed with the engine
    EXPECT_EQ(Broken.Errors.back(), std::make_pair(int32_t{101}, std::string("Invalid packet size")));
    // Nothing after the bad length is read as a packet, now or later.
    Broken.Feed(Valid);
    EXPECT_TRUE(Broken.TakeReplies().empty()) << Length;
    // Input arriving after the close is still taken off the channel and dropped, not left waiting.
    EXPECT_TRUE(Broken.Pending.empty());
    // Opening again starts a new stream.
    Broken.Server.Open();
    // No INIT is sent after Open, and the request is still answered with attributes. The refused
    // length leaves nothing behind in the framing.
    EXPECT_EQ(Broken.Exchange(TPacketBuilder(SSH_FXP_STAT, 3).String("/")).Type, SSH_FXP_ATTRS);
  }
}

TEST(SftpServer, UnknownTypesAndFailingHandlers) {
  TEngineHarness Engine;
  TMemoryFileSystem Files;
  Files.Attach(Engine.Server);
  Engine.Init(3);
  for (uint8_t Type : {uint8_t{2}, uint8_t{24}, uint8_t{101}, uint8_t{255}}) {
    const TReply Reply = Engine.Exchange(TPacketBuilder(Type, 40).String("x"));
    // The id is read before the type is judged, so a client can match the refusal to its request
    // even for a type the engine does not handle.
    EXPECT_EQ(Reply.Id, 40u);
    EXPECT_EQ(StatusOf(Reply), Status(SSH_FX_OP_UNSUPPORTED, "Unsupported packet type")) << int(Type);
  }
  // A packet too short for its id.
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_STAT).Byte(1).Byte(2))), Status(SSH_FX_BAD_MESSAGE, "Invalid packet"));

  // An exception leaving an owner's handler is caught by the engine. The client gets the general
  // bad-message status under its own request id, while the exception's text goes to the owner's
  // error event only.
  Engine.Server.OnRemove = [](TSFTPServer&, const std::string&, int32_t&, std::string&) { throw std::runtime_error("disk gone"); };
  const TReply Failed = Engine.Exchange(TPacketBuilder(SSH_FXP_REMOVE, 41).String("/a"));
  EXPECT_EQ(Failed.Id, 41u);
  EXPECT_EQ(StatusOf(Failed), Status(SSH_FX_BAD_MESSAGE, "Invalid packet"));
  EXPECT_EQ(Engine.Errors.back(), std::make_pair(int32_t{101}, std::string("disk gone")));
  // A handler that throws costs one request, not the connection: the next one is served as usual.
  EXPECT_EQ(Engine.Exchange(TPacketBuilder(SSH_FXP_STAT, 42).String("/")).Type, SSH_FXP_ATTRS);
}

TEST(SftpServer, EveryEventStartsFromACleanErrorPair) {
  TEngineHarness Engine;
  Engine.Init(3);
  // No handler at all: the request is unsupported.
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_MKDIR, 1).String("/d").UInt32(0))),
            Status(SSH_FX_OP_UNSUPPORTED, "Operation unsupported"));
  // For paths other than "/missing" the handler touches neither Code nor Comment, so what the
  // client then gets is whatever the engine put there before the call.
  Engine.Server.OnRemove = [](TSFTPServer&, const std::string& Path, int32_t& Code, std::string& Comment) {
    if (Path == "/missing") {
      Code = SSH_FX_NO_SUCH_FILE;
      Comment = "No such file";
    }
  };
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_REMOVE, 2).String("/missing"))), Status(SSH_FX_NO_SUCH_FILE, "No such file"));
  // A handler that only acts on success does not inherit the previous failure.
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_REMOVE, 3).String("/present"))), Status(SSH_FX_OK, ""));
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_READLINK, 4).String("/l"))), Status(SSH_FX_OP_UNSUPPORTED, "Operation unsupported"));
}

TEST(SftpServer, StatusCarriesMessageAndTagInEveryVersion) {
  for (uint32_t Version = 0; Version <= 6; ++Version) {
    TEngineHarness Engine;
    Engine.Init(Version);
    // Nothing has been opened, so even handle 0, which has the right length and lies inside the
    // table, is refused.
    const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_CLOSE, 9).String(HandleOf(0)));
    TSSHReader Reader = Reply.Reader();
    // Clients before version 4 do not know the invalid-handle code.
    EXPECT_EQ(Reader.ReadUInt32(), static_cast<uint32_t>(Version <= 3 ? SSH_FX_FAILURE : SSH_FX_INVALID_HANDLE));
    EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), "Invalid handle");
    // The language tag is sent empty but is still present as the last field; AtEnd then shows that
    // nothing follows it.
    EXPECT_TRUE(Reader.ReadStringView().empty());
    EXPECT_TRUE(Reader.AtEnd()) << Version;
  }
}

// Each version hears only the status codes it knows (3: up to 8, 4: up to 13, 5: up to 17); a
// later code becomes the nearest one it knows.
TEST(SftpServer, EachVersionGetsOnlyCodesItKnows) {
  // Version 6 has no column because its expected answer is worked out from Code itself. Version 2
  // is checked against the Version3 column.
  struct TCase {
    int32_t Code;
    int32_t Version3, Version4, Version5;
  };
  // As an example, SSH_FX_WRITE_PROTECT is 12: above 8, so version 3 hears permission denied, but
  // within the limit of 13 for version 4, which gets it unchanged.
  const TCase Cases[] = {{SSH_FX_OK, SSH_FX_OK, SSH_FX_OK, SSH_FX_OK},
                         {SSH_FX_PERMISSION_DENIED, SSH_FX_PERMISSION_DENIED, SSH_FX_PERMISSION_DENIED, SSH_FX_PERMISSION_DENIED},
                         {SSH_FX_OP_UNSUPPORTED, SSH_FX_OP_UNSUPPORTED, SSH_FX_OP_UNSUPPORTED, SSH_FX_OP_UNSUPPORTED},
                         {SSH_FX_INVALID_HANDLE, SSH_FX_FAILURE, SSH_FX_INVALID_HANDLE, SSH_FX_INVALID_HANDLE},
                         {SSH_FX_NO_SUCH_PATH, SSH_FX_NO_SUCH_FILE, SSH_FX_NO_SUCH_PATH, SSH_FX_NO_SUCH_PATH},
                         {SSH_FX_FILE_ALREADY_EXISTS, SSH_FX_FAILURE, SSH_FX_FILE_ALREADY_EXISTS, SSH_FX_FILE_ALREADY_EXISTS},
                         {SSH_FX_WRITE_PROTECT, SSH_FX_PERMISSION_DENIED, SSH_FX_WRITE_PROTECT, SSH_FX_WRITE_PROTECT},
                         {SSH_FX_NO_SPACE_ON_FILESYSTEM, SSH_FX_FAILURE, SSH_FX_FAILURE, SSH_FX_NO_SPACE_ON_FILESYSTEM},
                         {SSH_FX_QUOTA_EXCEEDED, SSH_FX_FAILURE, SSH_FX_FAILURE, SSH_FX_QUOTA_EXCEEDED},
                         {SSH_FX_CANNOT_DELETE, SSH_FX_PERMISSION_DENIED, SSH_FX_PERMISSION_DENIED, SSH_FX_PERMISSION_DENIED},
                         {SSH_FX_FILE_IS_A_DIRECTORY, SSH_FX_FAILURE, SSH_FX_FAILURE, SSH_FX_FAILURE},
                         {31, SSH_FX_FAILURE, SSH_FX_FAILURE, SSH_FX_FAILURE},
                         {-1, SSH_FX_FAILURE, SSH_FX_FAILURE, SSH_FX_FAILURE}};
  for (uint32_t Version : {2u, 3u, 4u, 5u, 6u}) {
    TEngineHarness Engine;
    int32_t Answer = 0;
    // Answer is captured by reference, so this one handler serves the whole table; each case
    // stores its code there before sending the request.
    Engine.Server.OnRemove = [&Answer](TSFTPServer&, const std::string&, int32_t& Code, std::string& Comment) {
      Code = Answer;
      Comment = "refused";
    };
    Engine.Init(Version);
    for (const TCase& Case : Cases) {
      Answer = Case.Code;
      // Version 6 gets codes as they are, 31 included. A negative code is the exception: the
      // status field is unsigned, so -1 would go out as 0xFFFFFFFF, and failure is sent in its
      // place.
      const int32_t Expected = Version <= 3   ? Case.Version3
                               : Version == 4 ? Case.Version4
                               : Version == 5 ? Case.Version5
                               : Case.Code < 0 ? SSH_FX_FAILURE
                                               : Case.Code;
      EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_REMOVE, 5).String("/a"))),
                Status(static_cast<uint32_t>(Expected), "refused"))
          << "version " << Version << ", code " << Case.Code;
    }
  }
}

TEST(SftpServer, HandleTableFillsGrowsAndReuses) {
  TEngineHarness Engine;
  TMemoryFileSystem Files;
  Files.Attach(Engine.Server);
  Engine.Init(3);
  for (int32_t Index = 0; Index < TSftpHandleTable::MaxCount; ++Index) {
    const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, Index).String("/f" + std::to_string(Index)).UInt32(0x1A).UInt32(0));
    // Slots are handed out from 0 upwards, so the n-th open must return handle n. The test stops
    // at the first mismatch because the later steps rely on this numbering.
    ASSERT_EQ(HandleOf(Reply), HandleOf(Index));
    // Index 16 is the seventeenth open, the first that does not fit into the 16 slots a table
    // starts with, and the table has grown to 32 by the time the reply is read.
    if (Index == 16) {
      EXPECT_EQ(Engine.Server.Handles().Count(), 32);
    }
  }
  EXPECT_EQ(Engine.Server.Handles().Count(), 128);
  const size_t Open = Files.OpenObjects();
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, 500).String("/more").UInt32(0x1A).UInt32(0))),
            Status(SSH_FX_FAILURE, "No more file handles available"));
  // Directories take their slots from the same table as files, so a table full of files refuses
  // them too.
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, 501).String("/"))), Status(SSH_FX_FAILURE, "No more file handles available"));
  EXPECT_EQ(Files.OpenObjects(), Open);  // refused before any file was opened
  EXPECT_EQ(Files.Files.count("/more"), 0u);
  EXPECT_EQ(Engine.Server.Handles().Count(), 128);

  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_CLOSE, 502).String(HandleOf(77)))), Status(SSH_FX_OK, ""));
  // The slot just freed is used again, now for a directory. This also puts one entry of another
  // kind at a known place for the order check below.
  EXPECT_EQ(HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, 503).String("/"))), HandleOf(77));

  // Closing the engine closes everything in slot order, then reports the close.
  std::vector<std::string> Order;
  // These handlers replace the ones Attach installed and only record the call, so Order shows
  // which event was raised for which slot.
  Engine.Server.OnCloseHandle = [&](TSFTPServer&, void*, int32_t&, std::string&) { Order.push_back("file"); };
  Engine.Server.OnFindClose = [&](TSFTPServer&, void*, int32_t&, std::string&) { Order.push_back("dir"); };
  Engine.Server.OnClose = [&](TSFTPServer&) { Order.push_back("close"); };
  Engine.Server.Close();
  // One entry for each of the 128 slots and one for the engine's own close event.
  ASSERT_EQ(Order.size(), 129u);
  EXPECT_EQ(Order[77], "dir");
  EXPECT_EQ(Order[76], "file");
  EXPECT_EQ(Order.back(), "close");
  EXPECT_FALSE(Engine.Server.Handles().IsValidHandle(0));
}

TEST(SftpServer, CloseReleasesEveryHandleEvenWhenOneFails) {
  TEngineHarness Engine;
  TMemoryFileSystem Files;
  Files.Attach(Engine.Server);
  Engine.Init(3);
  for (uint32_t Id = 0; Id < 3; ++Id) Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, Id).String("/f").UInt32(0x1A).UInt32(0));
  int Calls = 0;
  // The handler from Attach is copied before it is replaced, because the new one still needs it to
  // release the file.
  auto Release = Engine.Server.OnCloseHandle;
  Engine.Server.OnCloseHandle = [&](TSFTPServer& Sender, void* Data, int32_t& Code, std::string& Comment) {
    // The file is released before the exception is thrown, so OpenObjects can reach 0 although the
    // first call fails.
    Release(Sender, Data, Code, Comment);
    if (++Calls == 1) throw std::runtime_error("close failed");
  };
  Engine.Server.Close();
  // The failure in the first call must not keep the engine from the other two handles, or their
  // files would stay open after it has closed.
  EXPECT_EQ(Calls, 3);
  EXPECT_EQ(Files.OpenObjects(), 0u);
  // During a close there is no request to answer, so the exception's text reaches the owner
  // through the error event, under the failure code.
  EXPECT_EQ(Engine.Errors.back(), std::make_pair(int32_t{SSH_FX_FAILURE}, std::string("close failed")));
}

TEST(SftpServer, HandleStrings) {
  // A handle travels as its slot number in four bytes, highest byte first.
  EXPECT_EQ(TSftpHandleTable::HandleToString(0x01020304), (ByteArray{1, 2, 3, 4}));
  // Decoding checks only the form of the string. 200 is returned although a new table has 16
  // slots; whether the slot exists is a separate question for IsValidHandle.
  EXPECT_EQ(TSftpHandleTable::StringToHandle(ByteArray{0, 0, 0, 200}), 200);
  EXPECT_EQ(TSftpHandleTable::StringToHandle(ByteArray{0, 0, 0, 0, 1}), -1);
  EXPECT_EQ(TSftpHandleTable::StringToHandle(ByteArray{0, 0, 1}), -1);
  // The first byte sets the sign bit, and such a value becomes -1 like a string of the wrong
  // length, so callers have a single invalid value to deal with.
  EXPECT_EQ(TSftpHandleTable::StringToHandle(ByteArray{0xFF, 0, 0, 0}), -1);

  TSftpHandleTable Table;
  EXPECT_EQ(Table.Count(), 16);
  EXPECT_FALSE(Table.IsValidHandle(200));
  EXPECT_EQ(Table.GetHandle(16), nullptr);
  // Slot 15 has never been opened and still yields a pointer. A non-null result means that the
  // index is in range, not that the handle is open.
  EXPECT_NE(Table.GetHandle(15), nullptr);
  Table.SetHandleCount(4);
  EXPECT_EQ(Table.Count(), 4);

  TEngineHarness Engine;
  TMemoryFileSystem Files;
  Files.Attach(Engine.Server);
  Engine.Init(3);
  // This open takes slot 0, so the five zero bytes below would reach a live handle if the length
  // were not checked and just the first four were read.
  Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, 1).String("/f").UInt32(0x1A).UInt32(0));
  // Version 3 knows no invalid-handle code: the refusal is a failure.
  for (const ByteArray& Handle : {ByteArray{0, 0, 0, 0, 0}, ByteArray{0, 0, 0, 200}, ByteArray{0, 0, 0}, ByteArray{}})
    EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_FSTAT, 2).String(Handle))), Status(SSH_FX_FAILURE, "Invalid handle"));
}

// Names and messages cross in the remote character set when one is set, whatever the UTF-8
// flag says; clearing it goes back to the flag (Windows-1252 for version 3).
TEST(SftpServer, RemoteCharsetConvertsNamesAndMessages) {
  TEngineHarness Engine;
  std::string Removed;
  Engine.Server.OnRemove = [&](TSFTPServer&, const std::string& Path, int32_t& Code, std::string& Comment) {
    Removed = Path;
    Code = SSH_FX_NO_SUCH_FILE;
    // The owner's side works in UTF-8 whatever the client uses; the conversion happens between the
    // handler and the wire, in both directions.
    Comment = "\xC3\xA9 missing";  // é
  };
  EXPECT_TRUE(Engine.Server.RemoteCharset().empty());
  Engine.Server.SetRemoteCharset("CP437");
  // An unknown name is refused when it is set, not at the first conversion, and the character set
  // chosen before stays in force.
  EXPECT_THROW(Engine.Server.SetRemoteCharset("NO-SUCH-CHARSET"), platform::EConvertError);
  EXPECT_EQ(Engine.Server.RemoteCharset(), "CP437");
  Engine.Init(3);
  // Returns the message as it crossed the wire, without turning it into text, since its encoding
  // is what the test compares.
  const auto MessageBytes = [](const TReply& Reply) {
    TSSHReader Reader = Reply.Reader();
    Reader.ReadUInt32();
    const auto Message = Reader.ReadStringView();
    return ByteArray(Message.begin(), Message.end());
  };

  // 0x82 is é in CP437. The handler receives it as the UTF-8 pair C3 A9, and the é of its own
  // message goes back as the single byte 0x82.
  const TReply InCharset = Engine.Exchange(TPacketBuilder(SSH_FXP_REMOVE, 1).String(ByteArray{'/', 0x82}));
  EXPECT_EQ(Removed, "/\xC3\xA9");
  EXPECT_EQ(MessageBytes(InCharset), (ByteArray{0x82, ' ', 'm', 'i', 's', 's', 'i', 'n', 'g'}));

  // Cleared without a new INIT: the change applies from the next request on.
  Engine.Server.SetRemoteCharset("");
  // The same letter is 0xE9 in Windows-1252, so both the path and the first byte of the message
  // now use that value.
  const TReply InAnsi = Engine.Exchange(TPacketBuilder(SSH_FXP_REMOVE, 2).String(ByteArray{'/', 0xE9}));
  EXPECT_EQ(Removed, "/\xC3\xA9");
  EXPECT_EQ(MessageBytes(InAnsi).front(), 0xE9);
}

}  // namespace
}  // namespace corvane::sftp::test
