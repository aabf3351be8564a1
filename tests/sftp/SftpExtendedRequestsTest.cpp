// SFTP EXTENDED requests: the extensions the engine decodes, their failures, and the generic
// event for the rest.
#include <gtest/gtest.h>

#include "SftpMemoryFiles.h"
#include "SftpTestSupport.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::sftp::test {
namespace {

using platform::BytesOf;

// Each test starts with a version 6 session whose server events are answered by an in-memory file
// system with two files. Requests are built by hand, sent through the harness and judged by the
// reply that comes back, so both the decoding and the event wiring of the engine are exercised.
class SftpExtended : public ::testing::Test {
protected:
  void SetUp() override {
    Files.Attach(Engine.Server);
    Engine.Init(6);
    // The files differ in length and fill byte, so a copy test can tell whose content ended up
    // where.
    Files.Files["/f"] = ByteArray(100, 1);
    Files.Files["/g"] = ByteArray(10, 2);
  }

  TReply Extended(uint32_t Id, const std::string& Name, const ByteArray& Data) {
    return Engine.Exchange(TPacketBuilder(SSH_FXP_EXTENDED, Id).String(Name).Raw(Data));
  }

  // The trailing zero flag word and zero type byte form an empty attribute record. This layout
  // needs a session of version 5 or 6; after Init(3) the same bytes would be read differently.
  ByteArray OpenFile(const std::string& Path) {
    return HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPEN, 90).String(Path).UInt32(0x3).UInt32(3).UInt32(0).Byte(0)));
  }

  // A function that returns a value cannot use ASSERT, so the body is handed back even when the
  // type is wrong.
  static ByteArray ReplyOf(const TReply& Reply) {
    EXPECT_EQ(Reply.Type, SSH_FXP_EXTENDED_REPLY);
    return Reply.Body;
  }

  TEngineHarness Engine;
  TMemoryFileSystem Files;
};

// Returns the built data without the name, which the caller passes to Extended and must match.
// std::move at the calls is a mere cast to bind the reference: nothing is moved out of the
// request, so VersionSelect can go on using its record.
ByteArray Record(TSftpExtendedAttribute&& Request) {
  Request.SaveToBuffer();
  return Request.ExtData();
}

ByteArray CheckFileByName(const std::string& Name) {
  TSftpCheckFileExtension Request;
  Request.SetName(Name);
  return Record(std::move(Request));
}

ByteArray CheckFileByHandle(const ByteArray& Handle) {
  TSftpCheckFileExtension Request;
  Request.SetHandle(Handle);
  return Record(std::move(Request));
}

ByteArray SshString(const std::string& Text) {
  ByteArray Bytes;
  TSftpWriter(Bytes).WriteString(Text);
  return Bytes;
}

TEST_F(SftpExtended, CheckFile) {
  TSftpCheckFileReply Reply;
  Reply.SetReplyData(ReplyOf(Extended(1, "check-file-name", CheckFileByName("/f"))));
  ASSERT_TRUE(Reply.LoadFromBuffer());
  EXPECT_EQ(Reply.HashAlgorithm(), crypto::ALG_HASH_MD5);
  EXPECT_EQ(Reply.Hashes().size(), 2u);
  EXPECT_EQ(StatusOf(Extended(2, "check-file-name", CheckFileByName("/none"))), Status(SSH_FX_NO_SUCH_FILE, "No such file"));

  const ByteArray File = OpenFile("/f");
  Reply.SetReplyData(ReplyOf(Extended(3, "check-file-handle", CheckFileByHandle(File))));
  EXPECT_TRUE(Reply.LoadFromBuffer());
  const ByteArray Folder = HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, 4).String("/")));
  // The folder handle is valid but of the wrong kind. It shares the text with an unknown handle,
  // so the status code is what tells the two apart.
  EXPECT_EQ(StatusOf(Extended(5, "check-file-handle", CheckFileByHandle(Folder))), Status(SSH_FX_FILE_IS_A_DIRECTORY, "Invalid handle"));
  EXPECT_EQ(StatusOf(Extended(6, "check-file-handle", CheckFileByHandle({0, 0, 0, 99}))), Status(SSH_FX_INVALID_HANDLE, "Invalid handle"));

  // A reply the owner leaves without content.
  Engine.Server.OnRequestFileHash = [](TSFTPServer&, TSftpCheckFileExtension&, TSftpCheckFileReply& Empty, int32_t&, std::string&) {
    // 0x7FFF is no known hash algorithm, so the reply record builds to nothing and the engine
    // sends a failure status in its place.
    Empty.SetHashAlgorithm(0x7FFF);
  };
  EXPECT_EQ(StatusOf(Extended(7, "check-file-name", CheckFileByName("/f"))), Status(SSH_FX_FAILURE, "Unsupported value"));

  // A request that does not decode ends the engine.
  EXPECT_EQ(StatusOf(Extended(8, "check-file-name", ByteArray(27, 0))), Status(SFTP_ERROR_INVALID_PACKET, "Invalid packet"));
  EXPECT_FALSE(Engine.Server.Active());
  // The file and the folder handle were still open at this point; ending the engine has to close
  // them.
  EXPECT_EQ(Files.OpenObjects(), 0u);
}

TEST_F(SftpExtended, SpaceHomeAndTempFolders) {
  TSftpSpaceAvailableReply Space;
  Space.SetReplyData(ReplyOf(Extended(1, "space-available", SshString("/"))));
  ASSERT_TRUE(Space.LoadFromBuffer());
  EXPECT_EQ(Space.BytesAvailableToUser(), 500);
  EXPECT_EQ(Space.BytesPerAllocationUnit(), 4096u);
  EXPECT_EQ(StatusOf(Extended(2, "space-available", SshString(""))), Status(SFTP_ERROR_INVALID_PACKET, "Invalid packet"));
  // Three bytes are too few for a string length. Unlike a malformed check-file request, this
  // leaves the engine running, as the last line of the test checks.
  EXPECT_EQ(StatusOf(Extended(3, "space-available", {0, 0, 9})), Status(SFTP_ERROR_INVALID_PACKET, "Invalid packet"));

  EXPECT_EQ(NamesOf(Extended(4, "home-directory", SshString("bob")), 6).Names, std::vector<std::string>{"/home/bob"});
  EXPECT_EQ(StatusOf(Extended(5, "home-directory", {})), Status(SFTP_ERROR_INVALID_PACKET, "Invalid packet"));
  EXPECT_EQ(NamesOf(Extended(6, "get-temp-folder", {}), 6).Names, std::vector<std::string>{"/tmp"});
  EXPECT_EQ(NamesOf(Extended(7, "make-temp-folder", {}), 6).Names, std::vector<std::string>{"/tmp/new"});
  EXPECT_TRUE(Engine.Server.Active());
}

TEST_F(SftpExtended, Copies) {
  TSftpCopyFileExtension Copy;
  Copy.SetSource("/f");
  Copy.SetDestination("/g");
  EXPECT_EQ(StatusOf(Extended(1, "copy-file", Record(std::move(Copy)))), Status(SSH_FX_FILE_ALREADY_EXISTS, "Already exists"));
  TSftpCopyFileExtension Overwrite;
  Overwrite.SetSource("/f");
  Overwrite.SetDestination("/g");
  Overwrite.SetOverwrite(true);
  EXPECT_EQ(StatusOf(Extended(2, "copy-file", Record(std::move(Overwrite)))), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.Files["/g"], Files.Files["/f"]);
  EXPECT_EQ(StatusOf(Extended(3, "copy-file", {0, 0, 0, 5})), Status(SFTP_ERROR_INVALID_PACKET, "Invalid packet"));

  Files.Files["/g"] = {};
  const ByteArray From = OpenFile("/f");
  const ByteArray To = OpenFile("/g");
  TSftpCopyDataExtension Data;
  Data.SetReadHandle(From);
  Data.SetReadOffset(90);
  Data.SetWriteHandle(To);
  Data.SetWriteOffset(0);
  Data.SetDataLength(50);
  // 50 bytes are asked for from offset 90 of a 100-byte file, so the copy ends at the end of the
  // file with 10 bytes and still reports success.
  EXPECT_EQ(StatusOf(Extended(4, "copy-data", Record(std::move(Data)))), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.Files["/g"], ByteArray(10, 1));
  TSftpCopyDataExtension Stale;
  Stale.SetReadHandle(From);
  Stale.SetWriteHandle({0, 0, 0, 77});
  EXPECT_EQ(StatusOf(Extended(5, "copy-data", Record(std::move(Stale)))), Status(SSH_FX_INVALID_HANDLE, "Invalid handle"));
}

TEST_F(SftpExtended, TextSeekAndVendorID) {
  const ByteArray File = OpenFile("/f");
  // The payload is the handle as a string followed by a 64-bit number; the 9 in its lowest byte
  // has to reach the file system event unchanged.
  EXPECT_EQ(StatusOf(Extended(1, "text-seek", SshString(platform::StringOf(File)) + ByteArray{0, 0, 0, 0, 0, 0, 0, 9})),
            Status(SSH_FX_OK, ""));
  EXPECT_EQ(Files.LastOffset, 9);
  const ByteArray Folder = HandleOf(Engine.Exchange(TPacketBuilder(SSH_FXP_OPENDIR, 2).String("/")));
  EXPECT_EQ(StatusOf(Extended(3, "text-seek", SshString(platform::StringOf(Folder)) + ByteArray(8, 0))),
            Status(SSH_FX_PERMISSION_DENIED, "Cannot seek directory"));

  EXPECT_EQ(Engine.Server.ClientVendorID(), nullptr);
  TSftpVendorIDExtension Vendor;
  Vendor.SetVendorName("Client Co");
  EXPECT_EQ(StatusOf(Extended(4, "vendor-id", Record(std::move(Vendor)))), Status(SSH_FX_OK, ""));
  ASSERT_NE(Engine.Server.ClientVendorID(), nullptr);
  EXPECT_EQ(Engine.Server.ClientVendorID()->VendorName(), "Client Co");
  // Three string lengths and the 64-bit build number need 12 + 8 = 20 bytes, so 19 fail to decode.
  // The vendor record from the earlier request must survive this.
  EXPECT_EQ(StatusOf(Extended(5, "vendor-id", ByteArray(19, 0))), Status(SFTP_ERROR_INVALID_PACKET, "Invalid packet"));
  EXPECT_EQ(Engine.Server.ClientVendorID()->VendorName(), "Client Co");
  EXPECT_TRUE(Engine.Server.Active());
}

TEST_F(SftpExtended, VersionSelect) {
  Engine.Init(3);
  TSftpVersion Changed = svSFTP0;
  Engine.Server.OnVersionChange = [&](TSFTPServer&, TSftpVersion Version) { Changed = Version; };
  TSftpVersionSelectExtension Select;
  Select.SetVersion(svSFTP6);
  EXPECT_EQ(StatusOf(Extended(1, "version-select", Record(std::move(Select)))), Status(SSH_FX_OK, ""));
  EXPECT_EQ(Changed, svSFTP6);
  EXPECT_EQ(Engine.Server.Version(), svSFTP6);
  EXPECT_EQ(Engine.Server.ServerVersion(), 6);
  // Later requests speak the selected version: a version-6 NAME carries its end-of-list byte.
  EXPECT_TRUE(NamesOf(Engine.Exchange(TPacketBuilder(SSH_FXP_REALPATH, 2).String("/")), 6).Names.size() == 1);

  // A version outside the accepted ones, or one that does not parse, ends the engine.
  Engine.Server.SetVersions({svSFTP3, svSFTP4});
  Engine.Init(3);
  Select.SetVersion(svSFTP5);
  // A version 3 session is sent the failure code in place of the engine's own codes.
  EXPECT_EQ(StatusOf(Extended(3, "version-select", Record(std::move(Select)))), Status(SSH_FX_FAILURE, "Unsupported version"));
  EXPECT_FALSE(Engine.Server.Active());
  // A refused selection closes the engine, so it has to be opened again before the next handshake.
  Engine.Server.Open();
  Engine.Init(3);
  EXPECT_EQ(StatusOf(Extended(4, "version-select", SshString("7"))), Status(SSH_FX_FAILURE, "Invalid packet"));
  EXPECT_FALSE(Engine.Server.Active());
  Engine.Server.Open();
  Engine.Init(3);
  // Two bytes cannot hold a string length, and this case is answered with the bad-message code,
  // where a readable but unknown version gives the plain failure code.
  EXPECT_EQ(StatusOf(Extended(5, "version-select", {0, 0})), Status(SSH_FX_BAD_MESSAGE, "Invalid packet"));

  // Only after VERSION offered "versions" (version 3 and up).
  TEngineHarness Old;
  Old.Init(2);
  // The request is well formed and names a real version, so the refusal has to come from the
  // session being version 2.
  EXPECT_EQ(StatusOf(Old.Exchange(TPacketBuilder(SSH_FXP_EXTENDED, 6).String("version-select").String("3"))),
            Status(SSH_FX_FAILURE, "Invalid packet"));
  EXPECT_FALSE(Old.Server.Active());
}

TEST_F(SftpExtended, FilenameTranslationControl) {
  // Without a filename charset the server does not support this request. Once one is set, 0
  // switches names to that charset and 1 to UTF-8.
  EXPECT_EQ(StatusOf(Extended(1, "filename-translation-control", {1})), Status(SSH_FX_OP_UNSUPPORTED, "Unsupported extension"));
  Engine.Server.SetFilenameCharset("ISO-8859-1");
  Engine.Init(6);
  EXPECT_EQ(StatusOf(Extended(2, "filename-translation-control", {0})), Status(SSH_FX_OK, ""));
  EXPECT_FALSE(Engine.Server.UseUTF8());
  EXPECT_EQ(Engine.Server.NegotiatedCharset(), "ISO-8859-1");
  EXPECT_EQ(StatusOf(Extended(3, "filename-translation-control", {1})), Status(SSH_FX_OK, ""));
  EXPECT_TRUE(Engine.Server.UseUTF8());
  EXPECT_EQ(Engine.Server.NegotiatedCharset(), "utf8");
  EXPECT_EQ(StatusOf(Extended(4, "filename-translation-control", {})), Status(SFTP_ERROR_INVALID_PACKET, "Invalid packet"));
  EXPECT_FALSE(Engine.Server.Active());
}

TEST_F(SftpExtended, OtherNamesGoToTheGenericEvent) {
  EXPECT_EQ(ReplyOf(Extended(1, "echo@test", {1, 2, 3})), (ByteArray{1, 2, 3}));
  EXPECT_EQ(StatusOf(Extended(2, "nothing@test", {1})), Status(SSH_FX_OP_UNSUPPORTED, "Unsupported extension"));
  // Extension names are matched with their case, so this spelling goes to the generic event, which
  // does not know it.
  EXPECT_EQ(StatusOf(Extended(3, "Check-File-Name", CheckFileByName("/f"))), Status(SSH_FX_OP_UNSUPPORTED, "Unsupported extension"));
}

TEST(SftpExtendedWithoutHandlers, KnownNamesAreUnsupported) {
  TEngineHarness Engine;
  Engine.Init(6);
  const auto Unsupported = Status(SSH_FX_OP_UNSUPPORTED, "Unsupported extension");
  TSftpCopyFileExtension Copy;
  Copy.SetSource("/a");
  Copy.SetDestination("/b");
  // The handles stay unset, yet the expected answer is an unsupported extension: a missing handler
  // is noticed before handles are looked up. text-seek works the other way round and reports the
  // handle first.
  TSftpCopyDataExtension Data;
  const struct {
    std::string Name;
    ByteArray Data;
  } Cases[] = {
      {"home-directory", SshString("bob")},
      {"copy-file", Record(std::move(Copy))},
      {"copy-data", Record(std::move(Data))},
      {"get-temp-folder", {}},
      {"make-temp-folder", {}},
      {"check-file-name", CheckFileByName("/f")},
      {"space-available", SshString("/")},
      {"text-seek", SshString(platform::StringOf(HandleOf(0))) + ByteArray(8, 0)},
  };
  for (const auto& Case : Cases) {
    const TReply Reply = Engine.Exchange(TPacketBuilder(SSH_FXP_EXTENDED, 1).String(Case.Name).Raw(Case.Data));
    if (Case.Name == "text-seek") {
      EXPECT_EQ(StatusOf(Reply), Status(SSH_FX_INVALID_HANDLE, "Invalid handle"));
    } else {
      EXPECT_EQ(StatusOf(Reply), Unsupported) << Case.Name;
    }
  }
}

}  // namespace
}  // namespace corvane::sftp::test
