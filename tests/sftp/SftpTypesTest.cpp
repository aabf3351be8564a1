// Flag words of the SFTP vocabulary.
#include <gtest/gtest.h>

#include "sftp/SftpTypes.h"

namespace corvane::sftp {
namespace {

// Bits 0 to 10 are set by mask, so modes belonging to different dispositions are in the set
// together.
constexpr TSftpFileOpenModes AllModes = TSftpFileOpenModes::FromMask(0x7FF);

// The low three bits are one number, the disposition, and the higher bits are separate flags.
// 0xFFFFF002 is disposition 2 with no known flag, so its set is empty; 5 and 7 also give an empty
// set.
TEST(SftpTypes, OpenFlagsToModes) {
  const struct {
    uint32_t Flags;
    TSftpFileOpenModes Modes;
  } Cases[] = {
      {0, {fmCreate, fmExcl}},  // create new: never an existing file
      {1, {fmCreate, fmTruncate}},
      {2, {}},
      {3, {fmOpenOrCreate}},
      {4, {fmTruncate}},
      {5, {}},
      {7, {}},
      {0x43, {fmOpenOrCreate}},  // the lock bit is not a mode
      {0x2 | 0x8 | 0x10 | 0x20 | 0x400 | 0x800, {fmAppend, fmAppendAtomic, fmText, fmNoFollow, fmDeleteOnClose}},
      {0xFFFFF002, {}},  // bits above 0x800 add nothing
  };
  for (const auto& Case : Cases) EXPECT_EQ(OpenFlagsToOpenModes(Case.Flags).Mask(), Case.Modes.Mask()) << Case.Flags;
}

// The way back loses detail: read and write have no flag, and fmCreate gives 0 with or without
// fmExcl. Truncation outranks the other dispositions: AllModes gives 0xC39, the flags 0xC38 plus
// disposition 1.
TEST(SftpTypes, ModesToOpenFlags) {
  const struct {
    TSftpFileOpenModes Modes;
    uint32_t Flags;
  } Cases[] = {
      {AllModes, 0xC39},
      {{fmCreate, fmExcl}, 0},
      {{fmCreate}, 0},
      {{fmRead, fmWrite}, 2},
      {{fmOpenOrCreate}, 3},
      {{fmOpenOrCreate, fmTruncate}, 1},
      {{fmTruncate}, 4},
      {{fmAppend, fmText}, 2 | 0x8 | 0x20},
  };
  for (const auto& Case : Cases) EXPECT_EQ(OpenModesToOpenFlags(Case.Modes), Case.Flags) << Case.Modes.Mask();
  // Every disposition that names modes survives the round trip.
  for (uint32_t Flags : {0u, 1u, 2u, 3u, 4u, 0xC3Bu}) EXPECT_EQ(OpenModesToOpenFlags(OpenFlagsToOpenModes(Flags)), Flags);
}

TEST(SftpTypes, LocksRenameAndRealpath) {
  EXPECT_EQ(BlockFlagsToAccess(0x3C0).Mask(), 0x0F);
  EXPECT_EQ(AccessToBlockFlags(TSftpFileOpenAccess::FromMask(0x0F)), 0x3C0u);
  // 0x43 is the lock bit 0x40 plus disposition 3, which must not leak into the access set.
  EXPECT_EQ(BlockFlagsToAccess(0x43).Mask(), (TSftpFileOpenAccess{faReadLock}.Mask()));
  EXPECT_EQ(AccessToBlockFlags({faWriteLock, faBlockAdvisory}), 0x280u);

  EXPECT_EQ(RenameFlagsFromWire(0xFFFFFFFF).Mask(), 0x7);
  EXPECT_TRUE(RenameFlagsFromWire(2).Contains(rfAtomic));
  EXPECT_FALSE(RenameFlagsFromWire(2).Contains(rfOverwrite));

  EXPECT_EQ(RealpathControlFromWire(0), rcNoCheck);
  EXPECT_EQ(RealpathControlFromWire(1), rcNoCheck);
  EXPECT_EQ(RealpathControlFromWire(2), rcStatIf);
  EXPECT_EQ(RealpathControlFromWire(3), rcStatAlways);
  // An unknown control value falls back to rcNoCheck instead of being refused.
  EXPECT_EQ(RealpathControlFromWire(200), rcNoCheck);
}

TEST(SftpTypes, EnumSetHoldsOrdinalsAsBits) {
  TSftpVersions Versions{svSFTP0, svSFTP3};
  EXPECT_EQ(Versions.Mask(), 0x09);
  // The chained Exclude must act on Versions itself, not on a copy: 0x09 plus 0x40 minus 0x01 is
  // 0x48.
  Versions.Include(svSFTP6).Exclude(svSFTP0);
  EXPECT_EQ(Versions.Mask(), 0x48);
  EXPECT_TRUE(Versions.Contains(svSFTP6));
  EXPECT_FALSE(Versions.Contains(svSFTP0));
  EXPECT_EQ((Versions | TSftpVersions{svSFTP1}).Mask(), 0x4A);
  EXPECT_EQ((Versions & TSftpVersions{svSFTP3}), TSftpVersions{svSFTP3});
  EXPECT_TRUE(TSftpVersions{}.Empty());
  EXPECT_EQ(AllSftpVersions.Mask(), 127);
}

}  // namespace
}  // namespace corvane::sftp
