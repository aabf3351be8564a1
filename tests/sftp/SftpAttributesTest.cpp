// SFTP attribute codec of versions 0 to 6, times, file types and record copies.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Bytes.h"
#include "sftp/SftpAttributes.h"
#include "sftp/SftpWire.h"
#include "ssh/SSHUtils.h"

namespace corvane::sftp {
namespace {

using platform::ByteArray;
using platform::HexToBytes;

// A record with every field set.
void FillAll(TSftpFileAttributes& A) {
  // An encoding is steered by the included set, not by which setters ran, so the set has to name
  // all attributes in addition to the values filled in below.
  A.SetIncludedAttributes(AllSftpAttributes);
  A.SetFileTypeByte(1);
  A.SetSize(0x0102030405060708);
  A.SetAllocationSize(4096);
  A.SetOwner("alice");
  A.SetGroup("staff");
  A.SetUID(1000);
  A.SetGID(100);
  A.SetPermissions(0100644);
  A.SetATimeInt64(1700000001);
  // The MS fields hold nanoseconds: 250000000 is a quarter second, which rounds down to
  // 1700000001, while the half second of the modification time rounds up to 1700000003.
  A.SetATimeMS(250000000);
  A.SetMTimeInt64(1700000002);
  A.SetMTimeMS(500000000);
  A.SetCTimeInt64(1700000003);
  A.SetCATimeInt64(1700000004);
  A.SetCATimeMS(7);
  A.SetAttribBits(0x5);
  A.SetAttribBitsValid(0xFFF);
  A.SetACLFlags(3);
  const int32_t ACE = A.AddACE();
  *A.GetACE(ACE) = {1, 2, 3, "OWNER@"};
  const int32_t Pair = A.AddExtendedAttribute();
  A.GetExtendedAttribute(Pair)->SetExtType("x@test");
  A.GetExtendedAttribute(Pair)->SetExtData({9, 8});
  A.SetTextHint(thKnownBinary);
  A.SetMimeType("text/plain");
  A.SetLinkCount(2);
  A.SetUntranslatedName("name\xC3\xA9");  // é: one byte on the wire
}

TEST(SftpAttributes, EmptyRecordPerVersion) {
  const TSftpFileAttributes Empty;
  for (int32_t Ver = 0; Ver <= 3; ++Ver) EXPECT_EQ(Empty.SaveToBuffer(Ver), ByteArray(4, 0)) << Ver;
  for (int32_t Ver = 4; Ver <= 6; ++Ver) EXPECT_EQ(Empty.SaveToBuffer(Ver), ByteArray(5, 0)) << Ver;
}

TEST(SftpAttributes, KnownEncodings) {
  TSftpFileAttributes A;
  A.SetIncludedAttributes({saATime});
  A.SetATimeInt64(0x10);
  // The modification time is not in the included set, yet its 00000020 is still expected, because
  // the version 3 flag 0x8 stands for both times.
  A.SetMTimeInt64(0x20);
  // Version 3 writes both times for either.
  EXPECT_EQ(A.SaveToBuffer(3), HexToBytes("00000008 00000010 00000020"));

  TSftpFileAttributes E;
  E.SetIncludedAttributes({saExtended});
  EXPECT_EQ(E.SaveToBuffer(3), HexToBytes("80000000 00000000"));
  EXPECT_EQ(E.SaveToBuffer(5), HexToBytes("80000000 00 00000000"));

  TSftpFileAttributes D;
  D.SetIncludedAttributes({saPermissions});
  // 0x41ED is the folder bit 0x4000 plus 0x1ED. Version 3 sends the whole word; version 4 says
  // folder through type byte 2 and sends just 0x1ED, which is why SetDirectory has to set the type
  // byte first.
  D.SetPermissions(0x41ED);
  EXPECT_EQ(D.SaveToBuffer(3), HexToBytes("00000004 000041ED"));
  D.SetDirectory(true);
  EXPECT_EQ(D.SaveToBuffer(4), HexToBytes("00000004 02 000001ED"));

  // Sub-seconds: each time with its nanoseconds; without, the rounded seconds only.
  TSftpFileAttributes T;
  T.SetIncludedAttributes({saMTime, saSubSeconds});
  T.SetMTimeInt64(1);
  T.SetMTimeMS(600000000);
  // The flags add up as 0x20 for the modification time and 0x100 for sub-seconds, and 0x23C34600
  // is 600000000 nanoseconds. Without saSubSeconds the 1.6 seconds are rounded to 2.
  EXPECT_EQ(T.SaveToBuffer(6), HexToBytes("00000120 00 0000000000000001 23C34600"));
  T.SetIncludedAttributes({saMTime});
  EXPECT_EQ(T.SaveToBuffer(6), HexToBytes("00000020 00 0000000000000002"));
}

TEST(SftpAttributes, FieldsAVersionDoesNotCarryAreLeftOut) {
  TSftpFileAttributes A;
  FillAll(A);
  // The expected words are sums of flags. Version 3 has 0x1, 0x2, 0x4, 0x8 and the extended bit
  // 0x80000000. Version 4 drops 0x2, the numeric owner and group, and goes up to 0x100; version 5
  // adds the attribute bits 0x200; version 6 adds the rest up to 0x8000.
  const struct {
    int32_t Ver;
    uint32_t Flags;
  } Cases[] = {{3, 0x8000000F}, {4, 0x800001FD}, {5, 0x800003FD}, {6, 0x8000FFFD}};
  for (const auto& Case : Cases) {
    const ByteArray Bytes = A.SaveToBuffer(Case.Ver);
    EXPECT_EQ(platform::LoadBE32(Bytes.data()), Case.Flags) << Case.Ver;
  }
}

TEST(SftpAttributes, RoundTripPerVersion) {
  TSftpFileAttributes A;
  FillAll(A);
  for (int32_t Ver = 0; Ver <= 6; ++Ver) {
    SCOPED_TRACE(Ver);
    const ByteArray Bytes = A.SaveToBuffer(Ver);
    ByteArray Packet = Bytes;
    Packet.push_back(0xEE);  // the caller's next field
    TSftpFileAttributes B;
    // The return value is the number of bytes used, which the caller needs to find its next field,
    // so the extra 0xEE must not be counted.
    EXPECT_EQ(B.LoadFromBuffer(Packet.data(), static_cast<int32_t>(Packet.size()), Ver), static_cast<int32_t>(Bytes.size()));
    EXPECT_EQ(B.Size(), A.Size());
    EXPECT_EQ(B.Permissions(), Ver >= 4 ? A.Permissions() & ~0x4000u : A.Permissions());
    EXPECT_EQ(B.ExtendedAttributeCount(), 1);
    EXPECT_EQ(B.GetExtendedAttribute(0)->ExtType(), "x@test");
    EXPECT_EQ(B.GetExtendedAttribute(0)->ExtData(), (ByteArray{9, 8}));
    if (Ver <= 3) {
      // One flag covers user and group id, and another covers both times, so the decoder turns
      // each of them back into two set members.
      EXPECT_EQ(B.IncludedAttributes().Mask(), (TSftpAttributes{saSize, saUID, saGID, saPermissions, saATime, saMTime, saExtended}.Mask()));
      EXPECT_EQ(B.UID(), 1000u);
      EXPECT_EQ(B.GID(), 100u);
      EXPECT_EQ(B.ATimeInt64(), A.ATimeSeconds());
      EXPECT_EQ(B.MTimeInt64(), A.MTimeSeconds());  // rounded up by its half second
      EXPECT_EQ(B.MTimeMS(), 0u);
      continue;
    }
    EXPECT_EQ(B.FileTypeByte(), 1);
    EXPECT_EQ(B.Owner(), "alice");
    EXPECT_EQ(B.Group(), "staff");
    EXPECT_EQ(B.ATimeInt64(), A.ATimeInt64());
    EXPECT_EQ(B.ATimeMS(), A.ATimeMS());
    EXPECT_EQ(B.CTimeInt64(), A.CTimeInt64());
    EXPECT_EQ(B.ACLFlags(), 3u);
    ASSERT_EQ(B.ACECount(), 1);
    EXPECT_EQ(B.GetACE(0)->Who, "OWNER@");
    EXPECT_EQ(B.GetACE(0)->ACEMask, 3u);
    EXPECT_FALSE(B.IsAttributeIncluded(saUID));
    EXPECT_EQ(B.IsAttributeIncluded(saAttribBits), Ver >= 5);
    if (Ver >= 5) {
      EXPECT_EQ(B.AttribBits(), 5u);
    }
    EXPECT_EQ(B.IsAttributeIncluded(saCATime), Ver == 6);
    if (Ver == 6) {
      EXPECT_EQ(B.AllocationSize(), 4096);
      EXPECT_EQ(B.AttribBitsValid(), 0xFFFu);
      EXPECT_EQ(B.CATimeMS(), 7u);
      EXPECT_EQ(B.TextHint(), thKnownBinary);
      EXPECT_EQ(B.MimeType(), "text/plain");
      EXPECT_EQ(B.LinkCount(), 2u);
      EXPECT_EQ(B.UntranslatedName(), "name\xC3\xA9");
      EXPECT_EQ(B.IncludedAttributes().Mask(), AllSftpAttributes.Mask() & ~(TSftpAttributes{saUID, saGID}.Mask()));
    }
  }
}

TEST(SftpAttributes, VersionFlagsOnDecode) {
  TSftpFileAttributes A;
  // Version 4 drops the attribute-bits flag without reading a field.
  const ByteArray V4Bits = HexToBytes("00000201 02 0000000000000005");
  EXPECT_EQ(A.LoadFromBuffer(V4Bits.data(), static_cast<int32_t>(V4Bits.size()), 4), 13);
  EXPECT_EQ(A.Size(), 5);
  EXPECT_FALSE(A.IsAttributeIncluded(saAttribBits));
  // A version-6 flag below version 6 is refused before any field is read.
  for (uint32_t Flag : {0x800u, 0x1000u, 0x2000u, 0x4000u, 0x8000u}) {
    // Five bytes hold the flags and the type byte, so the input is long enough up to the first
    // field and the refusal must come from the flag, as ESFTPError.
    ByteArray Bytes(5, 0);
    platform::StoreBE32(Bytes.data(), Flag);
    for (int32_t Ver : {4, 5}) EXPECT_THROW(A.LoadFromBuffer(Bytes.data(), 5, Ver), ESFTPError) << Flag;
  }
  // Version 6 reads the allocation size, then the following fields from the right place.
  const ByteArray V6 = HexToBytes("00000405 01 0000000000000010 0000000000001000 000001A4");
  // 0x405 is size, permissions and allocation size: 4 + 1 + 8 + 8 + 4 = 25 bytes. If the
  // allocation size were skipped, the permissions would be read from its upper half and come out
  // as 0.
  EXPECT_EQ(A.LoadFromBuffer(V6.data(), static_cast<int32_t>(V6.size()), 6), static_cast<int32_t>(V6.size()));
  EXPECT_EQ(A.Size(), 16);
  EXPECT_EQ(A.AllocationSize(), 4096);
  EXPECT_EQ(A.Permissions(), 0644u);
  EXPECT_TRUE(A.IsAttributeIncluded(saASize));
  // Below version 6 the allocation-size bit carries no field.
  const ByteArray V5 = HexToBytes("00000401 01 0000000000000010");
  EXPECT_EQ(A.LoadFromBuffer(V5.data(), static_cast<int32_t>(V5.size()), 5), 13);
  // The record still had saASize from the version 6 input, so this also shows that a load replaces
  // the included set and does not add to it.
  EXPECT_FALSE(A.IsAttributeIncluded(saASize));
}

TEST(SftpAttributes, TruncatedInputRaisesAtEveryLength) {
  TSftpFileAttributes Full;
  FillAll(Full);
  for (int32_t Ver = 0; Ver <= 6; ++Ver) {
    const ByteArray Bytes = Full.SaveToBuffer(Ver);
    // The flags promise all fields, so a cut at any point leaves something missing. At length 0
    // there is not even a flag word, so the size has to be checked before the pointer is used.
    for (size_t Length = 0; Length < Bytes.size(); ++Length) {
      // A copy of exactly Length bytes, so that the sanitizer sees any read past it.
      const ByteArray Cut(Bytes.begin(), Bytes.begin() + static_cast<ptrdiff_t>(Length));
      TSftpFileAttributes A;
      EXPECT_THROW(A.LoadFromBuffer(Cut.data(), static_cast<int32_t>(Cut.size()), Ver), ssh::ESSHError) << Ver << " " << Length;
    }
  }
}

TEST(SftpAttributes, HostileCountsAndStrings) {
  TSftpFileAttributes A;
  // An extended-pair count far beyond the data, and an oversized owner string.
  const ByteArray Pairs = HexToBytes("80000000 FFFFFFFF 00000001 41 00000000");
  // One complete pair follows the count, named A and without data; the second of the 4294967295
  // announced ones finds no bytes.
  EXPECT_THROW(A.LoadFromBuffer(Pairs.data(), static_cast<int32_t>(Pairs.size()), 3), ssh::ESSHError);
  const ByteArray Owner = HexToBytes("00000080 01 00008001");
  EXPECT_THROW(A.LoadFromBuffer(Owner.data(), static_cast<int32_t>(Owner.size()), 4), ssh::ESSHError);
  // An ACL string whose entries run past it.
  const ByteArray ACL = HexToBytes("00000040 01 0000000C 00000000 00000002 00000001");
  // The ACL string is 12 bytes long and announces two entries, but just 4 bytes are left for them,
  // fewer than the three integers and the name length of a single entry.
  EXPECT_THROW(A.LoadFromBuffer(ACL.data(), static_cast<int32_t>(ACL.size()), 4), ssh::ESSHError);
  // An empty ACL string is no ACL.
  const ByteArray NoACL = HexToBytes("00000040 01 00000000");
  EXPECT_EQ(A.LoadFromBuffer(NoACL.data(), static_cast<int32_t>(NoACL.size()), 4), 9);
  EXPECT_EQ(A.ACECount(), 0);
  EXPECT_THROW(A.LoadFromBuffer(nullptr, -5, 3), ssh::ESSHError);
}

TEST(SftpAttributes, Times) {
  TSftpFileAttributes A;
  A.SetMTimeInt64(0);
  A.SetMTimeMS(750000000);
  // Day numbers count days with the time as a fraction, and 25569 is the Unix epoch. The tolerance
  // 1e-12 is below the spacing of doubles near 25569, about 3.6e-12, so the results have to match
  // exactly.
  const double Second = 1.0 / 86400;
  EXPECT_NEAR(A.MTime(), 25569.0 + Second, 1e-12);  // rounded to the next whole second
  A.Include(saSubSeconds);
  EXPECT_NEAR(A.MTime(), 25569.0 + 0.75 * Second, 1e-12);
  EXPECT_EQ(A.MTimeSeconds(), 1);
  EXPECT_EQ(A.MTimeCardinal(), 0u);

  // Nanoseconds count forward from the second, so {-1, 500000000} is half a second before the
  // epoch. 4102444800 lies beyond a signed 32-bit second count.
  const struct {
    int64_t Seconds;
    uint32_t Nanoseconds;
  } Cases[] = {{0, 0}, {1700000000, 123456000}, {1, 999999000}, {-1, 500000000}, {4102444800, 0}};
  for (const auto& Case : Cases) {
    A.SetATime(UnixTimeToDateTime(Case.Seconds, Case.Nanoseconds));
    EXPECT_EQ(A.ATimeInt64(), Case.Seconds) << Case.Seconds;
    // Near 45245 a double day number moves in steps of about 630 nanoseconds, so the fraction
    // comes back approximately. The seconds must still be exact: 1.999999 may not turn into 2.
    EXPECT_NEAR(static_cast<double>(A.ATimeMS()), Case.Nanoseconds, 1000.0) << Case.Seconds;
  }
  // Out-of-range and NaN day numbers clamp instead of overflowing.
  int64_t Seconds = 0;
  uint32_t Nanoseconds = 0;
  DateTimeToUnixTime(1e30, Seconds, Nanoseconds);
  EXPECT_GT(Seconds, 0);
  DateTimeToUnixTime(std::nan(""), Seconds, Nanoseconds);
  EXPECT_LT(Seconds, 0);
  EXPECT_LT(Nanoseconds, 1000000000u);

  A.SetCATimeCardinal(0xFFFFFFFF);
  EXPECT_EQ(A.CATimeInt64(), 0xFFFFFFFFll);
}

TEST(SftpAttributes, FileTypeAndPermissionBits) {
  TSftpFileAttributes A;
  // The type byte of a fresh record is 0, so the type is taken from the permission bits 0xA000. A
  // non-zero byte takes precedence, even one such as 10 that names no type.
  A.SetPermissions(0xA1FF);
  EXPECT_EQ(A.FileType(), ftSymblink);
  A.SetFileTypeByte(4);
  EXPECT_EQ(A.FileType(), ftSpecial);
  A.SetFileTypeByte(10);
  EXPECT_EQ(A.FileType(), ftUnknown);
  A.SetFileTypeByte(0);
  // The type bits have to be compared as a whole field: 0x6000 contains both 0x2000 and 0x4000 and
  // yet is a block device, and 0xE000 matches nothing.
  const struct {
    uint32_t Bits;
    TSftpFileType Type;
  } Types[] = {{0x1000, ftFIFO},      {0x2000, ftCharDevice}, {0x4000, ftDirectory}, {0x6000, ftBlockDevice},
               {0x8000, ftFile},      {0xC000, ftSocket},     {0x0000, ftUnknown},   {0xE000, ftUnknown}};
  for (const auto& Case : Types) {
    A.SetPermissions(Case.Bits);
    EXPECT_EQ(A.FileType(), Case.Type) << Case.Bits;
  }

  A.SetPermissions(0);
  A.SetDirectory(true);
  EXPECT_TRUE(A.Directory());
  EXPECT_EQ(A.FileTypeByte(), 2);
  EXPECT_EQ(A.Permissions(), 0x4000u);
  A.SetFileType(ftFIFO);
  EXPECT_EQ(A.FileTypeByte(), 9);
  EXPECT_TRUE(A.Directory());  // the permission bits still say folder

  A.SetUIDBit(true);
  A.SetUIDBit(false);
  EXPECT_FALSE(A.UIDBit());
  EXPECT_EQ(A.Permissions() & 0x800, 0u);
  A.SetUserRead(true);
  A.SetOtherExecute(true);
  A.SetStickyBit(true);
  EXPECT_EQ(A.Permissions(), 0x4000u | 0x100 | 0x1 | 0x200);
  EXPECT_TRUE(A.UserRead());
  EXPECT_FALSE(A.GroupWrite());
}

TEST(SftpAttributes, CopyToReplacesLists) {
  TSftpFileAttributes A;
  FillAll(A);
  A.CopyTo(nullptr);

  TSftpFileAttributes B;
  // The target starts with two entries and one pair, so a copy that appended would end at three
  // and two.
  B.AddACE();
  B.AddACE();
  B.AddExtendedAttribute();
  A.CopyTo(&B);
  EXPECT_EQ(B.ACECount(), 1);
  EXPECT_EQ(B.ExtendedAttributeCount(), 1);
  EXPECT_EQ(B.SaveToBuffer(6), A.SaveToBuffer(6));
  EXPECT_EQ(B.MimeType(), "text/plain");

  B.RemoveACE(5);
  B.RemoveACE(0);
  EXPECT_EQ(B.ACECount(), 0);
  EXPECT_EQ(B.GetACE(0), nullptr);
  EXPECT_EQ(B.GetExtendedAttribute(-1), nullptr);
  B.RemoveExtendedAttribute(0);
  EXPECT_EQ(B.ExtendedAttributeCount(), 0);

  TSftpFileInfo Info;
  Info.SetName("a");
  Info.SetLongName("-rw a");
  A.CopyTo(&Info.Attributes());
  TSftpFileInfo Copy;
  Info.CopyTo(Copy);
  EXPECT_EQ(Copy.Name(), "a");
  EXPECT_EQ(Copy.LongName(), "-rw a");
  EXPECT_EQ(Copy.Attributes().Size(), A.Size());
  Copy.Clear();
  EXPECT_EQ(Copy.Name(), "");
  EXPECT_TRUE(Copy.Attributes().IncludedAttributes().Empty());
  EXPECT_EQ(Copy.Attributes().FileType(), ftUnknown);
}

TEST(SftpAttributes, MasksAndTextHints) {
  EXPECT_EQ(AttributesToWireMask(AllSftpAttributes), 0x8000FFFFu);
  // Numeric user and group share 0x2, and the two names share 0x80: one member is enough to set
  // the flag, and the flag sets both members.
  EXPECT_EQ(AttributesToWireMask({saGID}), 0x2u);
  EXPECT_EQ(WireMaskToAttributes(0x80).Mask(), (TSftpAttributes{saOwner, saGroup}.Mask()));
  EXPECT_EQ(WireMaskToAttributes(0xFFFFFFFF), AllSftpAttributes);
  EXPECT_EQ(TextHintFromByte(2), thKnownBinary);
  EXPECT_EQ(TextHintFromByte(3), thGuessedBinary);
  EXPECT_EQ(TextHintFromByte(200), thGuessedBinary);
  EXPECT_EQ(TextHintToByte(thGuessedText), 1);
}

// A record whose building fails: its pair form is empty, never an exception.
class TFailingRecord : public TSftpExtendedAttribute {
public:
  void SaveToBuffer() override { throw ESFTPError("broken"); }
};

TEST(SftpAttributes, PairBase) {
  TSftpExtendedAttribute Pair;
  EXPECT_FALSE(Pair.LoadFromBuffer());
  Pair.SetExtType("a");
  Pair.SetExtData({1});
  // Write puts out name and data as two strings with a length each. Both are empty here although
  // they were set, so a subclass has to fill them in its own SaveToBuffer.
  EXPECT_EQ(Pair.Write(), HexToBytes("00000000 00000000"));  // the base builds nothing
  TFailingRecord Failing;
  EXPECT_TRUE(Failing.Write().empty());

  TSftpExtendedAttribute Source;
  Source.SetExtType("n");
  Source.SetExtData({7});
  Source.SetUseUTF8(false);
  TSftpExtendedAttribute Target;
  Source.AssignTo(Target);
  EXPECT_EQ(Target.ExtType(), "n");
  EXPECT_EQ(Target.ExtData(), ByteArray{7});
  EXPECT_FALSE(Target.UseUTF8());
}

}  // namespace
}  // namespace corvane::sftp
