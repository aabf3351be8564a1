/*
 * Checks the terminal settings record: its defaults, the index range of its opcode table, the
 * decoding of encoded modes into that table, and change notifications. An opcode that is not set
 * reads as -32768, so the tests look for that value at valid and at out-of-range indexes. Each
 * test builds its own record, and the notification test counts calls in a plain int that travels
 * as the callback's data pointer.
 */
#include "ssh/SSHTerminalInfo.h"

#include <gtest/gtest.h>

namespace corvane::ssh {
namespace {

TEST(TerminalInfo, FreshRecordHasTheDefaults) {
  TTerminalInfo Info;
  EXPECT_EQ(Info.Cols(), 80);
  EXPECT_EQ(Info.Rows(), 24);
  EXPECT_EQ(Info.Width(), 0);
  EXPECT_EQ(Info.Height(), 0);
  EXPECT_EQ(Info.TerminalType(), "vt100");
  EXPECT_EQ(Info.GetOpcodes(1), 3);     // VINTR ^C
  EXPECT_EQ(Info.GetOpcodes(53), 1);    // ECHO
  EXPECT_EQ(Info.GetOpcodes(91), 1);    // CS8
  EXPECT_EQ(Info.GetOpcodes(11), -32768);
  EXPECT_EQ(Info.GetOpcodes(128), -32768);
}

TEST(TerminalInfo, OpcodeIndexOutsideTheRange) {
  TTerminalInfo Info;
  // Reads and writes differ outside 1 to 159: a read gives the not-set value, a write throws. 0
  // and 160 are the nearest indexes on either side of the range.
  for (const int32_t Index : {0, 160, 200, -1}) {
    EXPECT_EQ(Info.GetOpcodes(Index), -32768) << Index;
    try {
      Info.SetOpcodes(Index, 1);
      ADD_FAILURE() << Index;
    } catch (const ETerminalException& Error) {
      EXPECT_STREQ(Error.what(), "Invalid OPCODE index");
    }
  }
  Info.SetOpcodes(159, 7);
  EXPECT_EQ(Info.GetOpcodes(159), 7);
}

struct TModesCase {
  const char* Name;
  std::vector<uint8_t> Modes;
  std::vector<std::pair<int32_t, int16_t>> Expected;  // every other opcode is not set
};

TEST(TerminalInfo, DecodesEncodedModes) {
  // A record is one opcode byte and a four-byte value, high byte first. For the line speed,
  // 0x0001C200 keeps 0xC200, which is 49664 unsigned and -15872 as int16_t.
  const TModesCase Cases[] = {
      {"echo off then end", {0x35, 0, 0, 0, 0, 0x00}, {{53, 0}}},
      {"empty", {}, {}},
      {"cut inside a record", {0x35, 0, 0, 0, 1, 0x01, 0, 0}, {{53, 1}}},
      {"line speed keeps its low 16 bits", {128, 0x00, 0x01, 0xC2, 0x00}, {{128, -15872}}},
      {"stops at an opcode of 160 or more", {0x01, 0, 0, 0, 3, 160, 0, 0, 0, 1, 0x35, 0, 0, 0, 1}, {{1, 3}}},
      {"no end marker", {0x02, 0, 0, 0, 28, 0x03, 0, 0, 0, 127}, {{2, 28}, {3, 127}}},
  };
  for (const auto& Case : Cases) {
    TTerminalInfo Info;
    // Decoding also drops the defaults: a fresh record has opcode 1 set to 3, yet the empty input
    // must leave it not set.
    DecodeTerminalModes(Case.Modes, Info);
    for (int32_t OpCode = 1; OpCode <= 159; ++OpCode) {
      int16_t Want = -32768;
      for (const auto& [Code, Value] : Case.Expected)
        if (Code == OpCode) Want = Value;
      EXPECT_EQ(Info.GetOpcodes(OpCode), Want) << Case.Name << " opcode " << OpCode;
    }
  }
}

TEST(TerminalInfo, NotificationsFollowUpdatesAndRegistrations) {
  TTerminalInfo Info;
  int Calls = 0;
  const TTerminalChangeNotification Count{[](void* Data, TTerminalInfo&) { ++*static_cast<int*>(Data); }, &Calls};

  Info.AddChangeNotification({});  // no code: ignored
  Info.AddChangeNotification(Count);
  Info.SetCols(132);
  EXPECT_EQ(Calls, 1);

  Info.BeginUpdate();
  Info.SetCols(100);
  Info.SetRows(50);
  Info.SetWidth(640);
  EXPECT_EQ(Calls, 1);
  Info.SetTerminalType("xterm");  // notifies even while updating
  EXPECT_EQ(Calls, 2);
  // Three setters ran since BeginUpdate, but they add up to a single call here, from 2 to 3.
  Info.EndUpdate();
  EXPECT_EQ(Calls, 3);
  EXPECT_EQ(Info.Cols(), 100);
  EXPECT_EQ(Info.Rows(), 50);
  EXPECT_EQ(Info.TerminalType(), "xterm");

  Info.AddChangeNotification(Count);  // twice: called twice
  Info.SetHeight(480);
  EXPECT_EQ(Calls, 5);
  Info.RemoveChangeNotification(Count);  // removes one of the two
  Info.SetHeight(481);
  EXPECT_EQ(Calls, 6);
  Info.RemoveChangeNotification(Count);
  Info.SetHeight(482);
  EXPECT_EQ(Calls, 6);

  // Opcode changes never notify; a copy carries the settings but no notifications.
  Info.AddChangeNotification(Count);
  // Count is registered again at this point, so a notification from these three calls would push
  // Calls past 6.
  Info.SetOpcodes(53, 0);
  Info.ClearOpcodes();
  Info.SetDefaultOpcodes();
  EXPECT_EQ(Calls, 6);
  TTerminalInfo Copy(Info);
  Copy.SetCols(1);
  EXPECT_EQ(Calls, 6);
  EXPECT_EQ(Copy.Rows(), 50);
  EXPECT_EQ(Copy.TerminalType(), "xterm");
}

}  // namespace
}  // namespace corvane::ssh
