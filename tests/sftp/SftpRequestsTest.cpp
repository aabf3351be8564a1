// SFTP requests and their replies, per protocol version, against the in-memory file system.
#include <gtest/gtest.h>

#include "SftpMemoryFiles.h"
#include "SftpTestSupport.h"

namespace corvane::sftp::test {
namespace {

// The tests build request packets, pass them through the engine and compare both the reply and the
// state left in the in-memory files. The SftpRequests suite runs once per protocol version, and
// its helpers Open, AttributesOf and Known absorb the differences in packet layout and status
// codes. Handles are numbered from 0 in a new engine, and several tests depend on that order. A
// separate test at the end switches one engine between versions to check how open flags are
// mapped.
enum class TOpenKind { Read, CreateTruncate, CreateNew };

// The test parameter is the protocol version. GoogleTest builds a new fixture for each test, so
// files, handles and recorded arguments do not carry over.
class SftpRequests : public ::testing::TestWithParam<int32_t> {
protected:
  // The events are attached first, so they are in place before the first request of a test.
  void SetUp() override {
    Files.Attach(Engine.Server);
    Engine.Init(static_cast<uint32_t>(Version()));
  }

  int32_t Version() const { return GetParam(); }

  // Up to version 4 one flag word holds the whole mode: 0x1A is write, create and truncate (0x02 +
  // 0x08 + 0x10), and 0x2A has exclusive (0x20) in place of truncate. From version 5 on there are
  // two words, the desired access and then the disposition: 2 opens an existing file, 1 creates or
  // truncates, 0 creates a new one.
  TPacketBuilder Open(uint32_t Id, const std::string& Path, TOpenKind Kind) const {
    TPacketBuilder Packet(SSH_FXP_OPEN, Id);
    Packet.String(Path);
    if (Version() <= 4) {
      Packet.UInt32(Kind == TOpenKind::Read ? 0x01 : Kind == TOpenKind::CreateTruncate ? 0x1A : 0x2A);
    } else {
      Packet.UInt32(Kind == TOpenKind::Read ? 0x1 : 0x2);
      Packet.UInt32(Kind == TOpenKind::Read ? 2 : Kind == TOpenKind::CreateTruncate ? 1 : 0);
    }
    // An empty attribute block ends the packet; its encoding depends on the version too.
    return Packet.Attributes(TSftpFileAttributes(), Version());
  }

  ByteArray OpenHandle(const std::string& Path, TOpenKind Kind) { return HandleOf(Engine.Exchange(Open(90, Path, Kind))); }

  ByteArray OpenDir(const std::string& Path) { return HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, 91).String(Path))); }

  // Returns the raw reply because a read can be answered with data or with a status; the caller
  // picks DataOf or StatusOf.
  TReply Read(const ByteArray& Handle, uint64_t Offset, uint32_t Length) {
    return Engine.Exchange(TPacketBuilder(SSH_FXP_READ, 92).String(Handle).UInt64(Offset).UInt32(Length));
  }

  static ByteArray DataOf(const TReply& Reply) {
    EXPECT_EQ(Reply.Type, SSH_FXP_DATA);
    TSSHReader Reader = Reply.Reader();
    const auto Data = ReadData(Reader);
    // Extra bytes behind the data make the test fail.
    EXPECT_TRUE(Reader.AtEnd());
    return ByteArray(Data.begin(), Data.end());
  }

  // The result refers to the shared Decoded member, so use it before the next call overwrites it.
  TSftpFileAttributes& AttributesOf(const TReply& Reply) {
    EXPECT_EQ(Reply.Type, SSH_FXP_ATTRS);
    // Clearing first means a reply of the wrong type yields empty attributes and not those of an
    // earlier call.
    Decoded.Clear();
    // EXPECT_EQ does not stop the test, so this return keeps other kinds of replies from being
    // decoded as attributes.
    if (Reply.Type != SSH_FXP_ATTRS) return Decoded;
    TSSHReader Reader = Reply.Reader();
    Decoded.Decode(Reader, Version());
    EXPECT_TRUE(Reader.AtEnd());
    return Decoded;
  }

  std::pair<uint32_t, std::string> StatusFor(const TPacketBuilder& Packet) { return StatusOf(Engine.Exchange(Packet)); }

  // The code a client of this version is sent for Code.
  uint32_t Known(int32_t Code) const { return static_cast<uint32_t>(StatusCodeForVersion(Code, Version())); }

  TEngineHarness Engine;
  TMemoryFileSystem Files;
  TSftpFileAttributes Decoded;
};

ByteArray Pattern(size_t Size) {
  ByteArray Bytes(Size);
  for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<uint8_t>(I * 7 + I / 251);
  return Bytes;
}

TEST_P(SftpRequests, FileWriteReadStatAndClose) {
  const ByteArray Handle = OpenHandle("/file", TOpenKind::CreateTruncate);
  // The first open of a new engine takes slot 0. ASSERT is used because the rest of the test needs
  // this handle.
  ASSERT_EQ(Handle, HandleOf(0));
  EXPECT_TRUE(Files.LastModes.Contains(fmCreate) && Files.LastModes.Contains(fmTruncate) && Files.LastModes.Contains(fmWrite));

  // One WRITE larger than the string cap, then a small one behind it.
  const ByteArray Content = Pattern(100000);
  const ByteArray First(Content.begin(), Content.begin() + 60000);
  const ByteArray Second(Content.begin() + 60000, Content.end());
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_WRITE, 1).String(Handle).UInt64(0).String(First)), Status(SSH_FX_OK, ""));
  // The second write starts where the first one ended, so the file has to grow from 60000 to
  // 100000 bytes.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_WRITE, 2).String(Handle).UInt64(60000).String(Second)), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.Files["/file"], Content);

  // READ is capped at 32768 bytes, also for the largest length.
  EXPECT_EQ(DataOf(Read(Handle, 0, 100000)).size(), 32768u);
  // Shows that the cap is applied before the event, and not by cutting the data afterwards.
  EXPECT_EQ(Files.LastReadCount, 32768);
  // As a signed 32-bit number this length would be -1, so it has to be capped while still
  // unsigned.
  EXPECT_EQ(DataOf(Read(Handle, 0, 0xFFFFFFFF)).size(), 32768u);
  ByteArray Back;
  // The offset moves by what arrived, not by the 40000 asked for, which would skip bytes. It runs
  // through 0, 32768, 65536 and 98304, where 1696 bytes remain, and at 100000 the status ends the
  // loop.
  for (uint64_t Offset = 0;; Offset = Back.size()) {
    const TReply Reply = Read(Handle, Offset, 40000);
    if (Reply.Type == SSH_FXP_STATUS) {
      EXPECT_EQ(StatusOf(Reply), Status(SSH_FX_EOF, "End of file"));
      break;
    }
    const ByteArray Piece = DataOf(Reply);
    Back.insert(Back.end(), Piece.begin(), Piece.end());
  }
  EXPECT_EQ(Back, Content);
  EXPECT_EQ(DataOf(Read(Handle, 99990, 100)).size(), 10u);  // a short read is sent as it is

  EXPECT_EQ(AttributesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_FSTAT, 3).String(Handle))).Size(), 100000);
  TSftpFileAttributes Truncate;
  // Marks size as the one attribute present, so the request truncates the file without carrying
  // other values.
  Truncate.SetIncludedAttributes({saSize});
  Truncate.SetSize(10);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_FSETSTAT, 4).String(Handle).Attributes(Truncate, Version())), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.Files["/file"].size(), 10u);

  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_CLOSE, 5).String(Handle)), Status(SSH_FX_OK, ""));
  // The text is "Invalid handle" and not the file system's "Not open", so the engine refuses the
  // second close before raising the event.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_CLOSE, 6).String(Handle)), Status(Known(SSH_FX_INVALID_HANDLE), "Invalid handle"));
  EXPECT_EQ(StatusOf(Read(Handle, 0, 10)), Status(Known(SSH_FX_INVALID_HANDLE), "Invalid handle"));
  EXPECT_EQ(Files.OpenObjects(), 0u);
}

TEST_P(SftpRequests, CreateNewNeverOverwrites) {
  Files.Files["/kept"] = {1, 2, 3};
  // Known is needed because the code sent for an existing file depends on the version.
  EXPECT_EQ(StatusOf(Engine.Exchange(Open(1, "/kept", TOpenKind::CreateNew))), Status(Known(SSH_FX_FILE_ALREADY_EXISTS), "Already exists"));
  EXPECT_TRUE(Files.LastModes.Contains(fmExcl));
  EXPECT_EQ(Files.Files["/kept"], (ByteArray{1, 2, 3}));
  // Handle 0 shows that the refused open before it used no slot.
  EXPECT_EQ(HandleOf(Engine.Exchange(Open(2, "/fresh", TOpenKind::CreateNew))), HandleOf(0));
  EXPECT_EQ(StatusOf(Engine.Exchange(Open(3, "/absent", TOpenKind::Read))), Status(SSH_FX_NO_SUCH_FILE, "No such file"));
  // A refused open leaves the slot free for the next one.
  EXPECT_EQ(HandleOf(Engine.Exchange(Open(4, "/kept", TOpenKind::Read))), HandleOf(1));
}

TEST_P(SftpRequests, ListingsComeInBatches) {
  Files.Directories.insert("/d");
  // The names run from f1000 to f1199; equal lengths make their sorted order the numeric one.
  for (int I = 0; I < 200; ++I) Files.Files["/d/f" + std::to_string(1000 + I)] = {};
  const ByteArray Handle = OpenDir("/d");
  std::vector<size_t> Batches;
  std::vector<bool> Ends;
  for (;;) {
    const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_READDIR, 7).String(Handle));
    if (Reply.Type == SSH_FXP_STATUS) {
      // "No files" is the engine's own text; the file system's event says "No more files".
      EXPECT_EQ(StatusOf(Reply), Status(SSH_FX_EOF, "No files"));
      break;
    }
    const TNameList List = NamesOf(Reply, Version());
    Batches.push_back(List.Names.size());
    Ends.push_back(List.EndOfList);
    // The end-of-list field exists from version 6 on, and long names only below version 4.
    EXPECT_EQ(List.HasEndOfList, Version() >= 6);
    EXPECT_EQ(List.LongNames.size(), Version() < 4 ? List.Names.size() : 0u);
  }
  // 200 entries make three full batches of 64 and a rest of 8, in the same way for each version.
  EXPECT_EQ(Batches, (std::vector<size_t>{64, 64, 64, 8}));
  if (Version() >= 6) {
    // The last batch already carries the end mark, so a version 6 client need not ask again.
    EXPECT_EQ(Ends, (std::vector<bool>{false, false, false, true}));
  }
  // Asking again after the end repeats EOF, and the handle stays valid until it is closed.
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_READDIR, 8).String(Handle))), Status(SSH_FX_EOF, "No files"));
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_CLOSE, 9).String(Handle)), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.OpenObjects(), 0u);

  // An empty folder opens; its first READDIR reports the end.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_MKDIR, 10).String("/empty").Attributes(TSftpFileAttributes(), Version())), Status(SSH_FX_OK, ""));
  // The first find event reports EOF for this folder, yet the open must still return a handle that
  // can be closed.
  const ByteArray Empty = OpenDir("/empty");
  EXPECT_EQ(StatusOf(Engine.Exchange(TPacketBuilder(SSH_FXP_READDIR, 11).String(Empty))), Status(SSH_FX_EOF, "No files"));
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_OPENDIR, 12).String("/none")), Status(SSH_FX_NO_SUCH_FILE, "No such folder"));
  // "/d" still holds its 200 files, and the file system answers that like a missing name.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_RMDIR, 13).String("/d")), Status(SSH_FX_NO_SUCH_FILE, "No such file"));
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_CLOSE, 14).String(Empty)), Status(SSH_FX_OK, ""));
  // The listing is closed before its folder is removed.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_RMDIR, 15).String("/empty")), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.Directories.count("/empty"), 0u);
}

TEST_P(SftpRequests, HandlesOfTheOtherKindDoNotResolve) {
  Files.Files["/f"] = Pattern(10);
  const ByteArray Folder = OpenDir("/");
  const ByteArray File = OpenHandle("/f", TOpenKind::Read);
  const auto Invalid = Status(Known(SSH_FX_INVALID_HANDLE), "Invalid handle");
  // A folder handle must be stopped in the engine: its Data is not in FOpenFiles, so the file
  // system's lookup would throw instead of returning a status.
  EXPECT_EQ(StatusOf(Read(Folder, 0, 10)), Invalid);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_WRITE, 1).String(Folder).UInt64(0).String("x")), Invalid);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_FSTAT, 2).String(Folder)), Invalid);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_FSETSTAT, 3).String(Folder).Attributes(TSftpFileAttributes(), Version())), Invalid);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_BLOCK, 4).String(Folder).UInt64(0).UInt64(1).UInt32(0)), Invalid);
  // The opposite direction, a file handle used for a listing.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_READDIR, 5).String(File)), Invalid);
  // Handles of three and five bytes must be refused, not padded or cut until they match an open
  // one.
  for (const ByteArray& Short : {ByteArray{0, 0, 0}, ByteArray{0, 0, 0, 0, 1}}) {
    EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_FSTAT, 6).String(Short)), Invalid);
    EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_BLOCK, 7).String(Short).UInt64(0).UInt64(1).UInt32(0)), Invalid);
    EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_UNBLOCK, 8).String(Short).UInt64(0).UInt64(1)), Invalid);
  }
  // The lock bits sit six places higher in the packet than in the event's mask: 0x3C0 >> 6 = 0x0F.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_BLOCK, 9).String(File).UInt64(0).UInt64(1).UInt32(0x3C0)), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.LastAccess.Mask(), 0x0F);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_UNBLOCK, 10).String(File).UInt64(0).UInt64(1)), Status(SSH_FX_OK, ""));
  // Back at zero after one accepted block and one accepted unblock.
  EXPECT_EQ(Files.Blocks, 0);
}

TEST_P(SftpRequests, PathRequests) {
  Files.Files["/f"] = Pattern(1234);
  EXPECT_EQ(AttributesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_STAT, 1).String("/f"))).Size(), 1234);
  // The trailing flags word is accepted at each version, including those whose LSTAT has no such
  // field.
  EXPECT_EQ(AttributesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_LSTAT, 2).String("/f").UInt32(0xFFFF))).Size(), 1234);
  EXPECT_TRUE(AttributesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_STAT, 3).String("/"))).Directory());
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_STAT, 4).String("/none")), Status(SSH_FX_NO_SUCH_FILE, "No such file"));

  TSftpFileAttributes Size;
  Size.SetIncludedAttributes({saSize});
  Size.SetSize(5);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_SETSTAT, 5).String("/f").Attributes(Size, Version())), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.Files["/f"].size(), 5u);

  // Occupies the rename target, so the first attempt below must be refused.
  Files.Files["/g"] = {};
  TPacketBuilder Rename(SSH_FXP_RENAME, 6);
  Rename.String("/f").String("/g");
  if (Version() >= 6) {
    EXPECT_EQ(StatusFor(Rename.UInt32(0)), Status(Known(SSH_FX_FILE_ALREADY_EXISTS), "Already exists"));
    // This value sets every bit except 0x8. The event sees 0x7, so bits above the three rename
    // flags are dropped, and the overwrite flag among them lets the rename replace "/g".
    EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_RENAME, 7).String("/f").String("/g").UInt32(0xFFFFFFF7)), Status(SSH_FX_OK, ""));
    EXPECT_EQ(Files.LastRenameFlags.Mask(), 0x7);
  } else {
    EXPECT_EQ(StatusFor(Rename), Status(Known(SSH_FX_FILE_ALREADY_EXISTS), "Already exists"));
    // Before version 6 the packet has no flags field, so the event gets an empty set and cannot
    // overwrite. The target is therefore erased before the second attempt.
    EXPECT_TRUE(Files.LastRenameFlags.Empty());
    Files.Files.erase("/g");
    EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_RENAME, 7).String("/f").String("/g")), Status(SSH_FX_OK, ""));
  }
  // Both branches end with the content under "/g" alone, which the removals below build on.
  EXPECT_EQ(Files.Files.count("/f"), 0u);
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_REMOVE, 8).String("/g")), Status(SSH_FX_OK, ""));
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_REMOVE, 9).String("/g")), Status(SSH_FX_NO_SUCH_FILE, "No such file"));
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_MKDIR, 10).String("/x/y").Attributes(TSftpFileAttributes(), Version())),
            Status(Known(SSH_FX_NO_SUCH_PATH), "No such path"));
}

TEST_P(SftpRequests, RealPath) {
  TNameList Name = NamesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_REALPATH, 1).String(".")), Version());
  EXPECT_EQ(Name.Names, std::vector<std::string>{"/"});
  if (Version() < 4) {
    // The long name in version 3 is simply the path again.
    EXPECT_EQ(Name.LongNames, std::vector<std::string>{"/"});
  }
  // Without a control byte in the request the event sees rcNoCheck.
  EXPECT_EQ(Files.LastControl, rcNoCheck);
  EXPECT_EQ(Files.LastComposePathGiven, Version() >= 6);

  // The control byte and compose path are version 6 fields; before that they are not read.
  Files.Files["/a/b"] = Pattern(3);
  // The same packet goes to each version. Older ones must ignore the bytes after the path and
  // answer "/".
  const TReply Composed = Engine.Exchange(TPacketBuilder(SSH_FXP_REALPATH, 2).String("/").Byte(3).String("a").String("b"));
  if (Version() < 6) {
    EXPECT_EQ(NamesOf(Composed, Version()).Names, std::vector<std::string>{"/"});
    return;
  }
  EXPECT_EQ(Files.LastComposePath, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Files.LastControl, rcStatAlways);
  // Read by hand to reach the attributes behind the name: a count of 1, the joined path and the
  // attributes of the 3-byte file.
  TSSHReader Reader = Composed.Reader();
  EXPECT_EQ(Reader.ReadUInt32(), 1u);
  EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), "/a/b");
  TSftpFileAttributes Attributes;
  Attributes.Decode(Reader, Version());
  EXPECT_EQ(Attributes.Size(), 3);

  // Control 3 demands a stat, so a missing path fails; control 2 in the next request still returns
  // the name.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_REALPATH, 3).String("/none").Byte(3)), Status(SSH_FX_NO_SUCH_FILE, "No such file"));
  Name = NamesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_REALPATH, 4).String("/none").Byte(2)), Version());
  EXPECT_EQ(Name.Names, std::vector<std::string>{"/none"});
}

TEST_P(SftpRequests, Links) {
  Files.Files["/f"] = Pattern(4);
  // The link path comes first and the target second. Link requests report success with the text
  // "Success", while the other requests in these tests send an empty one.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_SYMLINK, 1).String("/l").String("/f")), Status(SSH_FX_OK, "Success"));
  EXPECT_EQ(NamesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_READLINK, 2).String("/l")), Version()).Names, std::vector<std::string>{"/f"});
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_READLINK, 3).String("/f")), Status(SSH_FX_NO_SUCH_FILE, "Not a link"));
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_LINK, 4).String("/h").String("/f")), Status(SSH_FX_OK, "Success"));
  EXPECT_EQ(Files.Files["/h"], Pattern(4));
  // The optional last byte chooses the kind: 1 makes a symbolic link, 0 or no byte a hard link.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_LINK, 5).String("/s").String("/f").Byte(1)), Status(SSH_FX_OK, "Success"));
  EXPECT_EQ(Files.Links["/s"], "/f");
  // A hard link needs an existing file, whereas a symbolic link's target is not checked.
  EXPECT_EQ(StatusFor(TPacketBuilder(SSH_FXP_LINK, 6).String("/h2").String("/none").Byte(0)), Status(SSH_FX_NO_SUCH_FILE, "No such file"));
}

TEST_P(SftpRequests, TruncatedRequestsAreBadMessages) {
  Files.Files["/f"] = Pattern(4);
  const ByteArray File = OpenHandle("/f", TOpenKind::Read);
  // Encoded once per version and added as raw bytes, so cuts also fall inside the attribute block.
  const ByteArray Attributes = TSftpFileAttributes().SaveToBuffer(Version());
  // Each request with the number of trailing bytes it may lack and still be whole.
  const struct {
    // Some cases use handle 7, which is not open, or the missing "/none". A cut request must still
    // be called a bad message, which shows that the packet is decoded before the handle or path is
    // looked up.
    TPacketBuilder Packet;
    size_t Optional;
  } Cases[] = {
      {Open(20, "/f", TOpenKind::Read), 0},
      {TPacketBuilder(SSH_FXP_CLOSE, 21).String(HandleOf(7)), 0},
      {TPacketBuilder(SSH_FXP_READ, 22).String(File).UInt64(0).UInt32(4), 0},
      {TPacketBuilder(SSH_FXP_WRITE, 23).String(HandleOf(7)).UInt64(0).String("abc"), 0},
      {TPacketBuilder(SSH_FXP_LSTAT, 24).String("/f"), 0},
      {TPacketBuilder(SSH_FXP_FSTAT, 25).String(File), 0},
      {TPacketBuilder(SSH_FXP_SETSTAT, 26).String("/f").Raw(Attributes), 0},
      {TPacketBuilder(SSH_FXP_FSETSTAT, 27).String(File).Raw(Attributes), 0},
      {TPacketBuilder(SSH_FXP_OPENDIR, 28).String("/"), 0},
      {TPacketBuilder(SSH_FXP_READDIR, 29).String(HandleOf(7)), 0},
      {TPacketBuilder(SSH_FXP_REMOVE, 30).String("/none"), 0},
      {TPacketBuilder(SSH_FXP_MKDIR, 31).String("/d"), 0},
      {TPacketBuilder(SSH_FXP_REALPATH, 32).String("/"), 0},
      {TPacketBuilder(SSH_FXP_STAT, 33).String("/f"), 0},
      {TPacketBuilder(SSH_FXP_RENAME, 34).String("/none").String("/x").UInt32(0), Version() >= 6 ? 0u : 4u},
      {TPacketBuilder(SSH_FXP_READLINK, 35).String("/f"), 0},
      {TPacketBuilder(SSH_FXP_SYMLINK, 36).String("/l").String("/f"), 0},
      {TPacketBuilder(SSH_FXP_LINK, 37).String("/h").String("/none").Byte(0), 1},
      {TPacketBuilder(SSH_FXP_BLOCK, 38).String(File).UInt64(0).UInt64(1).UInt32(0), 0},
      {TPacketBuilder(SSH_FXP_UNBLOCK, 39).String(File).UInt64(0).UInt64(1), 0},
      {TPacketBuilder(SSH_FXP_EXTENDED, 40).String("text-seek").String(File).UInt64(1), 0},
  };
  for (const auto& Case : Cases) {
    const ByteArray& Body = Case.Packet.Body();
    // Five bytes are the type and the request id, the least that lets a reply carry the right id.
    // The full length is left out, so a complete request is not sent.
    for (size_t Length = 5; Length < Body.size(); ++Length) {
      // The builder starts with just the type byte; the id and the cut body follow as raw bytes.
      TPacketBuilder Cut(Body[0]);
      Cut.Raw(ByteArray(Body.begin() + 1, Body.begin() + static_cast<ptrdiff_t>(Length)));
      Engine.Feed(Cut);
      const auto Replies = Engine.TakeReplies();
      // ASSERT protects the Replies[0] accesses below. The printed type and length tell which cut
      // failed.
      ASSERT_EQ(Replies.size(), 1u) << int(Body[0]) << " " << Length;
      EXPECT_EQ(Replies[0].Id, platform::LoadBE32(Body.data() + 1));
      // The old RENAME is 24 bytes long with 4 optional ones: lengths 5 to 19 must be bad
      // messages, while 20 to 23 need only one reply with the right id. Its source "/none" is
      // missing, so those longer cuts change nothing.
      if (Length < Body.size() - Case.Optional) {
        EXPECT_EQ(StatusOf(Replies[0]), Status(SSH_FX_BAD_MESSAGE, "Invalid packet")) << int(Body[0]) << " " << Length;
      }
    }
  }
  // Decoding comes before the event: nothing was created, removed or left open.
  EXPECT_EQ(Files.Directories.count("/d"), 0u);
  EXPECT_EQ(Files.Links.count("/l"), 0u);
  // The one object left is the file opened at the top of this test; the cut OPEN and OPENDIR
  // requests added none.
  EXPECT_EQ(Files.OpenObjects(), 1u);
}

TEST_P(SftpRequests, WriteLongerThanItsPacketTouchesNothing) {
  const ByteArray Handle = OpenHandle("/w", TOpenKind::CreateTruncate);
  TPacketBuilder Write(SSH_FXP_WRITE, 5);
  // The length says 11 but 10 bytes follow. It is written by hand because the builder's String
  // would store the true length.
  Write.String(Handle).UInt64(0).UInt32(11).Raw(ByteArray(10, 'x'));
  EXPECT_EQ(StatusFor(Write), Status(SSH_FX_BAD_MESSAGE, "Invalid packet"));
  // The open created the file empty, so a single byte here would mean that the write event had
  // run.
  EXPECT_TRUE(Files.Files["/w"].empty());
}

// Test names end in V3 to V6, so one version can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Versions, SftpRequests, ::testing::Values(3, 4, 5, 6),
                         [](const ::testing::TestParamInfo<int32_t>& Info) { return "V" + std::to_string(Info.param); });

// The open-mode mapping of each version.
TEST(SftpOpenModes, PerVersion) {
  TEngineHarness Engine;
  TMemoryFileSystem Files;
  Files.Attach(Engine.Server);
  Files.Files["/f"] = {};
  Engine.Init(3);
  // The seven low flag bits arrive unchanged in the event's modes. Version 3 has no access word,
  // so LastAccess stays empty and LastDesiredAccess zero.
  Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, 1).String("/f").UInt32(0x7F).UInt32(0));
  EXPECT_EQ(Files.LastModes.Mask(), 0x7F);
  EXPECT_TRUE(Files.LastAccess.Empty());
  EXPECT_EQ(Files.LastDesiredAccess, 0u);

  // A second Init moves the same engine to version 5, while the attached events and files stay.
  Engine.Init(5);
  // Several fields share the second word: 3 in the low bits is open-or-create, 0x8 append, 0x40
  // the read lock and 0x200 advisory locking. The two lock bits reach the event shifted down by
  // six.
  Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, 2).String("/f").UInt32(0x7).UInt32(3 | 0x8 | 0x40 | 0x200).UInt32(0).Byte(0));
  EXPECT_EQ(Files.LastModes.Mask(), (TSftpFileOpenModes{fmRead, fmWrite, fmAppend, fmOpenOrCreate}.Mask()));
  EXPECT_EQ(Files.LastAccess.Mask(), (TSftpFileOpenAccess{faReadLock, faBlockAdvisory}.Mask()));
  // The desired access is also handed on as it came, beside the modes derived from it.
  EXPECT_EQ(Files.LastDesiredAccess, 0x7u);

  // Dispositions 5 to 7 name nothing: refused before the event.
  Files.LastDesiredAccess = 0;
  for (uint32_t Disposition : {5u, 6u, 7u}) {
    const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, 3).String("/new").UInt32(0x2).UInt32(Disposition).UInt32(0).Byte(0));
    EXPECT_EQ(StatusOf(Reply), Status(SSH_FX_OP_UNSUPPORTED, "Unsupported value"));
  }
  // The open event stores the desired access before anything else, so a value still at zero proves
  // that it did not run; otherwise this would be 0x2.
  EXPECT_EQ(Files.LastDesiredAccess, 0u);
  EXPECT_EQ(Files.Files.count("/new"), 0u);
}

}  // namespace
}  // namespace corvane::sftp::test
