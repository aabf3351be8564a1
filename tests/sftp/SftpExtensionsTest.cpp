// SFTP extension records and extended replies.
#include <gtest/gtest.h>

#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Bytes.h"
#include "sftp/SftpExtendedReplies.h"
#include "sftp/SftpExtensions.h"
#include "sftp/SftpWire.h"
#include "ssh/SSHUtils.h"

namespace corvane::sftp {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::HexToBytes;

ByteArray operator+(ByteArray A, const ByteArray& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Fills in name and data as a received pair would have them and decodes them; the name matters
// because LoadFromBuffer checks it too. False means the pair was not accepted, while some records
// raise ESSHError for a broken string length instead. Tests often reuse a record, so what a load
// leaves behind counts.
template <typename TRecord>
bool Load(TRecord& Record, const std::string& Name, const ByteArray& Data) {
  Record.SetExtType(Name);
  Record.SetExtData(Data);
  return Record.LoadFromBuffer();
}

TEST(SftpExtensions, Newline) {
  TSftpNewlineExtension Newline;
  EXPECT_TRUE(Load(Newline, "newline@vandyke.com", HexToBytes("00000002 0D0A")));
  EXPECT_EQ(Newline.Newline(), HexToBytes("0D0A"));
  // Two bytes cannot hold a string length, so they are taken as the newline itself. 00000009 0D0A
  // below does hold one, announces 9 bytes and has 2, and must raise rather than be accepted as
  // raw text.
  EXPECT_TRUE(Load(Newline, "newline@vandyke.com", HexToBytes("0D0A")));
  EXPECT_EQ(Newline.Newline(), HexToBytes("0D0A"));
  EXPECT_TRUE(Load(Newline, "newline", HexToBytes("0A")));
  EXPECT_EQ(Newline.Newline(), HexToBytes("0A"));
  EXPECT_THROW(Load(Newline, "newline@vandyke.com", HexToBytes("00000009 0D0A")), ssh::ESSHError);
  EXPECT_FALSE(Load(Newline, "user@example.com", HexToBytes("0D0A")));
  EXPECT_TRUE(Newline.Newline().empty());

  Newline.SetNewline(HexToBytes("0D0A"));
  // The record is written under the plain name, and its data is the bare newline: the 00000002 is
  // the length of the pair's data string, not part of it.
  EXPECT_EQ(Newline.Write(), HexToBytes("00000007") + BytesOf("newline") + HexToBytes("00000002 0D0A"));
}

TEST(SftpExtensions, Versions) {
  TSftpVersionsExtension Versions;
  Versions.SetVersions({svSFTP1, svSFTP3, svSFTP6});
  Versions.SaveToBuffer();
  EXPECT_EQ(Versions.ExtType(), "versions");
  EXPECT_EQ(Versions.ExtData(), BytesOf("1,3,6"));
  EXPECT_EQ(Versions.VersionsStr(), "1,3,6");
  Versions.SetVersions(AllSftpVersions);
  Versions.SaveToBuffer();
  EXPECT_EQ(Versions.ExtData(), BytesOf("1,2,3,4,5,6"));
  // Version 0 has no entry in the list, so a set with nothing else gives empty data.
  Versions.SetVersions({svSFTP0});
  Versions.SaveToBuffer();
  EXPECT_TRUE(Versions.ExtData().empty());

  // Entries must match exactly: the space makes " 2" invalid, and x, 66 and the empty last entry
  // are skipped, which leaves 1 and 6. The received text itself is kept as it came.
  EXPECT_TRUE(Load(Versions, "versions", BytesOf("1, 2,x,6,66,")));
  EXPECT_EQ(Versions.Versions().Mask(), (TSftpVersions{svSFTP1, svSFTP6}.Mask()));
  EXPECT_EQ(Versions.VersionsStr(), "1, 2,x,6,66,");
  EXPECT_FALSE(Load(Versions, "version", BytesOf("1")));
}

TEST(SftpExtensions, VersionSelect) {
  TSftpVersionSelectExtension Select;
  Select.SetVersion(svSFTP3);
  // 7 is a readable string but no version. The text is stored and the version keeps its value of
  // 3, so after a false result VersionStr and Version disagree.
  EXPECT_FALSE(Load(Select, "version-select", HexToBytes("00000001") + BytesOf("7")));
  EXPECT_EQ(Select.Version(), svSFTP3);
  EXPECT_EQ(Select.VersionStr(), "7");
  EXPECT_TRUE(Load(Select, "version-select", HexToBytes("00000001") + BytesOf("5")));
  EXPECT_EQ(Select.Version(), svSFTP5);
  EXPECT_EQ(Select.VersionInt(), 5);
  EXPECT_THROW(Load(Select, "version-select", HexToBytes("000000")), ssh::ESSHError);
  EXPECT_FALSE(Load(Select, "versions", HexToBytes("00000001") + BytesOf("5")));

  // 9 is out of range and ignored, so 5 stays; 0 is accepted.
  Select.SetVersionInt(9);
  EXPECT_EQ(Select.Version(), svSFTP5);
  Select.SetVersionInt(0);
  EXPECT_EQ(Select.VersionInt(), 0);
  Select.SaveToBuffer();  // version 0 keeps the text as it was
  EXPECT_EQ(Select.ExtData(), HexToBytes("00000001") + BytesOf("5"));
  Select.SetVersion(svSFTP6);
  Select.SaveToBuffer();
  EXPECT_EQ(Select.ExtData(), HexToBytes("00000001") + BytesOf("6"));
}

TEST(SftpExtensions, FilenameCharsetAndTranslation) {
  TSftpFilenameTranslationExtension Control;
  EXPECT_FALSE(Load(Control, "filename-translation-control", {}));
  // 2 counts as true as well, while saving writes 1.
  EXPECT_TRUE(Load(Control, "filename-translation-control", {2}));
  EXPECT_TRUE(Control.DoTranslate());
  EXPECT_TRUE(Load(Control, "filename-translation-control", {0}));
  EXPECT_FALSE(Control.DoTranslate());
  Control.SetDoTranslate(true);
  Control.SaveToBuffer();
  EXPECT_EQ(Control.ExtData(), ByteArray{1});

  TSftpFilenameCharsetExtension Charset;
  EXPECT_TRUE(Load(Charset, "filename-charset", BytesOf("ISO-8859-1")));
  EXPECT_EQ(Charset.Charset(), "ISO-8859-1");
  EXPECT_FALSE(Load(Charset, "filename", BytesOf("x")));
  // The refused load before this left the charset alone, and the data has no string length, just
  // the text.
  Charset.SaveToBuffer();
  EXPECT_EQ(Charset.ExtData(), BytesOf("ISO-8859-1"));
}

TEST(SftpExtensions, SupportedDefaults) {
  TSftpSupportedExtension Supported;
  EXPECT_EQ(Supported.Write(), ByteArray(8, 0));  // version 0: nothing to announce

  Supported.FillDefault();
  Supported.SetVersion(2);
  Supported.SaveToBuffer();
  EXPECT_EQ(Supported.ExtType(), "supported2");
  // These 32 bytes are all the fixed fields: five 32-bit words, two 16-bit block vectors, the
  // count of attribute extensions (0) and the count of extensions, 0x0D = 13. The names follow, so
  // they begin at Head.size().
  const ByteArray Head = HexToBytes("8000FFFF 00000FFF 00000FF9 001F01FF 00000000 FFFF FFFF 00000000 0000000D");
  ASSERT_GT(Supported.ExtData().size(), Head.size());
  EXPECT_EQ(ByteArray(Supported.ExtData().begin(), Supported.ExtData().begin() + static_cast<ptrdiff_t>(Head.size())), Head);
  TSSHReader Names(std::span(Supported.ExtData()).subspan(Head.size()));
  std::vector<std::string> Listed;
  while (!Names.AtEnd()) Listed.push_back(Names.ReadStringBytes());
  EXPECT_EQ(Listed, (std::vector<std::string>{"newline", "newline@vandyke.com", "version-select", "filename-translation-control",
                                              "text-seek", "vendor-id", "check-file", "space-available", "home-directory",
                                              "copy-file", "copy-data", "get-temp-folder", "make-temp-folder"}));

  TSftpSupportedExtension Read;
  EXPECT_TRUE(Load(Read, "supported2", Supported.ExtData()));
  EXPECT_EQ(Read.Version(), 2);
  EXPECT_EQ(Read.SupportedAttributes(), AllSftpAttributes);
  EXPECT_EQ(Read.SupportedAccessModes().Mask(), 0x0F);
  EXPECT_EQ(Read.SupportedAccessMask(), 0x1F01FFu);
  EXPECT_TRUE(Read.IsSupportedBlockMode(15));
  // The lookup ignores case, unlike the engine's matching of request names.
  EXPECT_TRUE(Read.IsSupportedExtension("CHECK-FILE"));
  EXPECT_EQ(Read.SupportedExtensions().size(), 13u);

  Supported.SetVersion(1);
  Supported.SaveToBuffer();
  EXPECT_EQ(Supported.ExtType(), "supported");
  EXPECT_TRUE(Load(Read, "supported", Supported.ExtData()));
  EXPECT_EQ(Read.Version(), 1);
  EXPECT_EQ(Read.SupportedExtensions().size(), 13u);
  EXPECT_EQ(Read.SupportedOpenModes(), OpenFlagsToOpenModes(0xC39));
}

TEST(SftpExtensions, SupportedRejectsShortOrBrokenData) {
  TSftpSupportedExtension Read;
  // One byte less than the fixed fields. The 0xFF fill would show up in the attributes if anything
  // had been stored.
  EXPECT_FALSE(Load(Read, "supported2", ByteArray(31, 0xFF)));
  EXPECT_EQ(Read.Version(), 0);
  EXPECT_TRUE(Read.SupportedAttributes().Empty());
  EXPECT_FALSE(Load(Read, "supported", ByteArray(23, 0)));
  // A name count beyond the data clears the record.
  const ByteArray Broken = ByteArray(28, 0x11) + HexToBytes("00000005");
  // Bytes 24 to 27 give the first name count as 0x11111111, so the closing 00000005 is the length
  // of a name with nothing behind it. The words read before that, such as the attribute bits, must
  // not stay in the record.
  EXPECT_FALSE(Load(Read, "supported2", Broken));
  EXPECT_TRUE(Read.SupportedExtensions().empty());
  EXPECT_EQ(Read.SupportedAttribBits(), 0u);
  EXPECT_FALSE(Load(Read, "supported3", ByteArray(40, 0)));
}

TEST(SftpExtensions, SupportedListsAndVectors) {
  TSftpSupportedExtension Supported;
  Supported.SetSupportedExtension("a@test", true);
  Supported.SetSupportedExtension("A@TEST", true);
  EXPECT_EQ(Supported.SupportedExtensions().size(), 1u);
  // Names are compared without case, so the second spelling added no duplicate and the third one
  // removes the entry.
  Supported.SetSupportedExtension("a@Test", false);
  EXPECT_FALSE(Supported.IsSupportedExtension("a@test"));
  Supported.SetSupportedAttrExtension("x", true);
  EXPECT_TRUE(Supported.IsSupportedAttrExtension("X"));
  Supported.SetSupportedOpenBlockMode(17, true);  // bit 17 and 15 is 1
  EXPECT_TRUE(Supported.IsSupportedOpenBlockMode(1));
  Supported.SetSupportedOpenBlockMode(1, false);
  EXPECT_FALSE(Supported.IsSupportedOpenBlockMode(17));
  Supported.SetSupportedBlockMode(3, true);
  EXPECT_TRUE(Supported.IsSupportedBlockMode(3));

  TSftpSupportedExtension Copy;
  Supported.SetVersion(2);
  Copy.Assign(Supported);
  EXPECT_EQ(Copy.Version(), 2);
  EXPECT_TRUE(Copy.IsSupportedAttrExtension("x"));
  EXPECT_TRUE(Copy.IsSupportedBlockMode(3));
}

TEST(SftpExtensions, VendorID) {
  TSftpVendorIDExtension Vendor;
  EXPECT_EQ(Vendor.ExtType(), "vendor-id");  // the placeholder record is built at once
  EXPECT_EQ(Vendor.ProductVersion(), "1.0");
  // The expected value needs the 64-bit cast, since shifting a 32-bit int by 48 is undefined.
  EXPECT_EQ(Vendor.BuildNumber(), int64_t{1} << 48);

  Vendor.SetVendorName("V\xC3\xA9ndor");
  Vendor.SetProductName("P");
  Vendor.SetProductVersion("3.1");
  Vendor.SetBuildNumber(42);
  Vendor.SaveToBuffer();
  TSftpVendorIDExtension Read;
  EXPECT_TRUE(Load(Read, "vendor-id", Vendor.ExtData()));
  EXPECT_EQ(Read.VendorName(), "V\xC3\xA9ndor");
  EXPECT_EQ(Read.BuildNumber(), 42);

  // Without UTF-8 the text crosses as Windows-1252: one byte for é.
  Vendor.SetUseUTF8(false);
  Vendor.SaveToBuffer();
  // é is the single byte E9, so the string length is 6 where UTF-8 needs 7, and 4 + 6 = 10 bytes
  // are compared.
  EXPECT_EQ(ByteArray(Vendor.ExtData().begin(), Vendor.ExtData().begin() + 10), HexToBytes("00000006 56E96E646F72"));
  // The reader has to use the same setting: nothing in the data says how the text was encoded.
  Read.SetUseUTF8(false);
  EXPECT_TRUE(Load(Read, "vendor-id", Vendor.ExtData()));
  EXPECT_EQ(Read.VendorName(), "V\xC3\xA9ndor");

  // A remote character set wins over the flag, and assignment carries it along.
  Vendor.SetRemoteCharset("CP437");
  TSftpVendorIDExtension Copy;
  Copy.Assign(Vendor);
  EXPECT_EQ(Copy.RemoteCharset(), "CP437");
  Copy.SaveToBuffer();
  // The same é is 82 in CP437, which shows that Copy took over the charset and not just the text.
  EXPECT_EQ(ByteArray(Copy.ExtData().begin(), Copy.ExtData().begin() + 10), HexToBytes("00000006 56826E646F72"));
  Read.SetRemoteCharset("CP437");
  EXPECT_TRUE(Load(Read, "vendor-id", Copy.ExtData()));
  EXPECT_EQ(Read.VendorName(), "V\xC3\xA9ndor");
  Copy.SetRemoteCharset("");
  EXPECT_TRUE(Copy.RemoteCharset().empty());

  EXPECT_FALSE(Load(Read, "vendor-id", ByteArray(19, 0)));
  // The third string announces 255 bytes and 9 are left. Here a broken length gives false and no
  // exception.
  EXPECT_FALSE(Load(Read, "vendor-id", HexToBytes("00000001 41 00000001 42 000000FF 43") + ByteArray(8, 0)));
  EXPECT_FALSE(Load(Read, "vendor", Vendor.ExtData()));
}

TEST(SftpExtensions, CheckFile) {
  TSftpCheckFileExtension Request;
  EXPECT_EQ(Request.HashAlgorithms(), "md5,sha1,sha224,sha256,sha384,sha512,crc32");
  Request.SetHandle({0, 0, 0, 3});
  Request.SetHashAlgorithms("sha256");
  Request.SetStartOffset(5);
  Request.SetDataLength(100);
  Request.SetBlockSize(32);
  Request.SaveToBuffer();
  // SaveToBuffer picks the name of the request by what is set: a handle gives check-file-handle, a
  // file name check-file-name.
  EXPECT_EQ(Request.ExtType(), "check-file-handle");

  TSftpCheckFileExtension Read;
  // The stale name has to go when a handle request is loaded, or a later save could pick the wrong
  // form.
  Read.SetName("stale");
  EXPECT_TRUE(Load(Read, "check-file-handle", Request.ExtData()));
  EXPECT_TRUE(Read.Name().empty());
  EXPECT_EQ(Read.Handle(), (ByteArray{0, 0, 0, 3}));
  EXPECT_EQ(Read.HashAlgorithms(), "sha256");
  EXPECT_EQ(Read.StartOffset(), 5);
  EXPECT_EQ(Read.DataLength(), 100);
  EXPECT_EQ(Read.BlockSize(), 32u);

  TSftpCheckFileExtension ByName;
  ByName.SetName("/dir/file");
  ByName.SaveToBuffer();
  EXPECT_EQ(ByName.ExtType(), "check-file-name");
  EXPECT_TRUE(Load(Read, "check-file-name", ByName.ExtData()));
  EXPECT_EQ(Read.Name(), "/dir/file");
  EXPECT_TRUE(Read.Handle().empty());
  Read.SaveToBuffer();
  EXPECT_EQ(Read.ExtType(), "check-file-name");

  // The smallest request has two string lengths, two 64-bit values and the block size: 4 + 4 + 8 +
  // 8 + 4 = 28 bytes.
  EXPECT_FALSE(Load(Read, "check-file-name", ByteArray(27, 0)));
  EXPECT_FALSE(Load(Read, "check-file-name", HexToBytes("0000FFFF") + ByteArray(30, 0)));
  EXPECT_FALSE(Load(Read, "check-file", ByName.ExtData()));
}

TEST(SftpExtensions, CopyRequests) {
  TSftpCopyFileExtension Copy;
  EXPECT_TRUE(Load(Copy, "copy-file", HexToBytes("00000001 61 00000001 62")));
  EXPECT_EQ(Copy.Source(), "a");
  EXPECT_EQ(Copy.Destination(), "b");
  EXPECT_FALSE(Copy.Overwrite());  // a missing overwrite byte reads false
  Copy.SetOverwrite(true);
  Copy.SaveToBuffer();
  EXPECT_EQ(Copy.ExtData(), HexToBytes("00000001 61 00000001 62 01"));
  // The destination announces 2 bytes and has 1.
  EXPECT_FALSE(Load(Copy, "copy-file", HexToBytes("00000001 61 00000002 62")));

  TSftpCopyDataExtension Data;
  Data.SetReadHandle({0, 0, 0, 1});
  Data.SetReadOffset(10);
  Data.SetWriteHandle({0, 0, 0, 2});
  Data.SetWriteOffset(20);
  Data.SetDataLength(30);
  Data.SaveToBuffer();
  TSftpCopyDataExtension Read;
  EXPECT_TRUE(Load(Read, "copy-data", Data.ExtData()));
  EXPECT_EQ(Read.WriteHandle(), (ByteArray{0, 0, 0, 2}));
  EXPECT_EQ(Read.WriteOffset(), 20);
  EXPECT_EQ(Read.DataLength(), 30);
  // The full data is 40 bytes: two handles of 4 + 4, two offsets and the length of 8. Unlike the
  // overwrite byte of copy-file, nothing at the end may be missing.
  const ByteArray Short(Data.ExtData().begin(), Data.ExtData().end() - 1);
  EXPECT_FALSE(Load(Read, "copy-data", Short));
}

TEST(SftpExtensions, AssignAcrossClassesRaises) {
  TSftpNewlineExtension Newline;
  Newline.SetNewline({10});
  TSftpCopyFileExtension Copy;
  EXPECT_THROW(Copy.Assign(Newline), ESFTPError);
  EXPECT_THROW(Newline.AssignTo(Copy), ESFTPError);
  // EXPECT_THROW above already proves that the call raises; the catch block just reads the text
  // and would be skipped silently otherwise.
  try {
    Copy.Assign(Newline);
  } catch (const ESFTPError& E) {
    EXPECT_STREQ(E.what(), "Invalid parameter");
  }
  TSftpNewlineExtension Other;
  Newline.AssignTo(Other);
  EXPECT_EQ(Other.Newline(), ByteArray{10});

  TSftpCheckFileReply Hash;
  TSftpSpaceAvailableReply Space;
  EXPECT_THROW(Space.Assign(Hash), ESFTPError);
  EXPECT_THROW(Hash.AssignTo(Space), ESFTPError);
  TSftpExtendedReply Base;
  Hash.AssignTo(Base);  // the base takes any reply's data
  Base.SetRemoteCharset("CP437");
  TSftpExtendedReply OtherBase;
  OtherBase.Assign(Base);
  EXPECT_EQ(OtherBase.RemoteCharset(), "CP437");
}

TEST(SftpExtendedReplies, CheckFileReply) {
  TSftpCheckFileReply Reply;
  const ByteArray Name = HexToBytes("00000006") + BytesOf("sha256");
  EXPECT_TRUE([&] {
    // The hashes follow the name without a count, so their number comes from the length: 70 / 32
    // gives 2.
    Reply.SetReplyData(Name + ByteArray(70, 0x5A));
    return Reply.LoadFromBuffer();
  }());
  EXPECT_EQ(Reply.HashAlgorithm(), crypto::ALG_HASH_SHA256);
  EXPECT_EQ(Reply.HashSize(), 32);
  EXPECT_EQ(Reply.Hashes().size(), 2u);  // the 6-byte tail is ignored

  const struct {
    int32_t Algorithm;
    int32_t Size;
  } Sizes[] = {{crypto::ALG_HASH_MD5, 16},    {crypto::ALG_HASH_SHA1, 20},   {crypto::ALG_HASH_SHA224, 28},
               {crypto::ALG_HASH_SHA384, 48}, {crypto::ALG_HASH_SHA512, 64}, {crypto::ALG_HASH_CRC32, 4}};
  for (const auto& Case : Sizes) {
    Reply.SetHashAlgorithm(Case.Algorithm);
    EXPECT_EQ(Reply.HashSize(), Case.Size);
  }

  Reply.SetHashAlgorithm(crypto::ALG_HASH_MD5);
  Reply.Hashes().assign(2, ByteArray(16, 1));
  EXPECT_EQ(Reply.Write(), HexToBytes("00000003") + BytesOf("md5") + ByteArray(32, 1));
  TSftpCheckFileReply Copy;
  Copy.Assign(Reply);
  EXPECT_EQ(Copy.Hashes().size(), 2u);
  EXPECT_EQ(Copy.HashAlgorithm(), crypto::ALG_HASH_MD5);

  Reply.Hashes().push_back(ByteArray(15, 1));  // no partial reply
  EXPECT_TRUE(Reply.Write().empty());
  // Without hashes the reply still comes out empty, because the algorithm has no name to write.
  // The engine turns such an empty reply into a failure status.
  Reply.SetHashAlgorithm(0x7FFF);
  Reply.Hashes().clear();
  EXPECT_TRUE(Reply.Write().empty());
  EXPECT_EQ(Reply.HashSize(), -1);

  // Three broken inputs that give false and raise nothing: too short for a length, an unknown
  // algorithm name, and a length of 64 with no bytes.
  Reply.SetReplyData({0, 0, 0});
  EXPECT_FALSE(Reply.LoadFromBuffer());
  Reply.SetReplyData(HexToBytes("00000004") + BytesOf("sha9"));
  EXPECT_FALSE(Reply.LoadFromBuffer());
  Reply.SetReplyData(HexToBytes("00000040"));
  EXPECT_FALSE(Reply.LoadFromBuffer());
}

TEST(SftpExtendedReplies, SpaceAvailableReply) {
  TSftpSpaceAvailableReply Reply;
  Reply.SetBytesOnDevice(1);
  Reply.SetUnusedBytesOnDevice(2);
  Reply.SetBytesAvailableToUser(3);
  Reply.SetUnusedBytesAvailableToUser(4);
  Reply.SetBytesPerAllocationUnit(5);
  const ByteArray Data = Reply.Write();
  EXPECT_EQ(Data, HexToBytes("0000000000000001 0000000000000002 0000000000000003 0000000000000004 00000005"));
  TSftpSpaceAvailableReply Read;
  // The reply has a fixed size of 4 * 8 + 4 = 36 bytes, and 35 are refused. The same record then
  // loads the full data.
  Read.SetReplyData(ByteArray(Data.begin(), Data.end() - 1));
  EXPECT_FALSE(Read.LoadFromBuffer());
  Read.SetReplyData(Data);
  EXPECT_TRUE(Read.LoadFromBuffer());
  EXPECT_EQ(Read.UnusedBytesAvailableToUser(), 4);
  EXPECT_EQ(Read.BytesPerAllocationUnit(), 5u);
  TSftpSpaceAvailableReply Copy;
  Reply.AssignTo(Copy);
  EXPECT_EQ(Copy.BytesOnDevice(), 1);
}

}  // namespace
}  // namespace corvane::sftp
