/*
 * Runs a real TLogDM against temporary folders and a loopback UDP socket, then reads back what
 * arrived. The first argument of SetParams picks the destination (0 text files, 1 an SQLite file,
 * 2 syslog) and the second the deepest level still logged. Separately, the last argument of Log
 * asks for a copy in the live monitor's database, which LiveLines queries. Lines may still be
 * waiting when Log returns, so the tests flush, destroy the log, poll or wait for a datagram
 * before they compare.
 */
#include "core/LogDM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <arpa/inet.h>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CoreLog.h"
#include "core/Helpers.h"
#include "platform/Charset.h"
#include "tests/core/LogTestSupport.h"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using test::FileNames;
using test::MatchesPattern;
using test::Rows;
using test::TUdpListener;
namespace fs = std::filesystem;

// The text of a BSD syslog message with priority 93, after its time stamp, IPv4 address and
// tag; nothing when the message has another form.
std::optional<std::string> SyslogText(const std::string& Datagram) {
  // The names are run together, so a real month is found at a multiple of 3: "Feb" at 3 passes,
  // while "anF" at 1 is refused.
  static constexpr std::string_view Months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::string_view Tag = " CorvaneSvc.exe: ";
  const std::string_view Text(Datagram);
  // The fixed-width head is 20 characters long, so this length check keeps all the fixed offsets
  // below in range.
  if (!Text.starts_with("<93>") || Text.size() < 20) return std::nullopt;
  const std::string_view Month = Text.substr(4, 3);
  const size_t MonthAt = Months.find(Month);
  if (MonthAt == std::string_view::npos || MonthAt % 3 != 0) return std::nullopt;
  const std::string_view Day = Text.substr(8, 2);
  // A one-digit day is padded with a space: " 5" gives 0 * 10 + 5 = 5, and "31" gives 31. Other
  // characters give a meaningless number here, which the pattern check in the next condition
  // refuses.
  const int DayNumber = (Day[0] == ' ' ? 0 : Day[0] - '0') * 10 + (Day[1] - '0');
  if (!(MatchesPattern(Day, " #") || MatchesPattern(Day, "##")) || DayNumber < 1 || DayNumber > 31) {
    return std::nullopt;
  }
  // Offset 7 is the space after the month, and the ten characters from 10 to 19 are the time with
  // a space on either side, so the address starts at 20.
  if (Text[7] != ' ' || !MatchesPattern(Text.substr(10, 10), " ##:##:## ")) return std::nullopt;
  // The tag includes its leading space, so TagAt is also the end of the address.
  const size_t TagAt = Text.find(Tag, 20);
  if (TagAt == std::string_view::npos) return std::nullopt;
  in_addr Address{};
  // inet_pton needs a terminated string, hence the copy of the view; it returns 1 only for a
  // well-formed dotted address.
  if (::inet_pton(AF_INET, std::string(Text.substr(20, TagAt - 20)).c_str(), &Address) != 1) return std::nullopt;
  return std::string(Text.substr(TagAt + Tag.size()));
}

class LogDMTest : public test::TMadeDataFolderTest {
protected:
  // The trailing slash matters, because callers append file names by plain concatenation.
  std::string Folder(const std::string& Name) const { return Temp.File(Name) + "/"; }

  // The lines of the text log files in Folder without their time stamps, after checking that
  // every file is named for a day and every line is whole and stamped.
  std::vector<std::string> TextLines(const std::string& Folder) const {
    constexpr std::string_view Stamp = "####-##-## ##:##:##.###; ";
    std::vector<std::string> Lines;
    // The names come sorted and carry the date as year, month and day, so lines stay in order even
    // if a test runs past midnight.
    for (const std::string& Name : FileNames(Folder)) {
      EXPECT_TRUE(MatchesPattern(Name, "CorvaneSvc.exe.####_##_##.log")) << Name;
      const std::string Text = test::ReadText(Folder + Name);
      // An empty file fails here too, as does one whose last line was cut off.
      EXPECT_TRUE(Text.ends_with("\r\n"));
      // Each pass takes the text up to the next line end and skips its two characters: in
      // "a\r\nb\r\n" Start goes 0, 3, 6, and the search from 6 ends the loop. A tail without a
      // line end is not returned.
      for (size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
        const std::string_view Line = std::string_view(Text).substr(Start, End - Start);
        const bool Stamped = MatchesPattern(Line.substr(0, Stamp.size()), Stamp);
        EXPECT_TRUE(Stamped) << Line;
        // An unstamped line is reported above and left out; a match also proves that the line is
        // long enough for this substr.
        if (Stamped) Lines.emplace_back(Line.substr(Stamp.size()));
      }
    }
    return Lines;
  }

  // Reads through a connection of its own, in insertion order. Rows have the form
  // "00000F3C|7|text": the thread in eight hexadecimal digits, then the code without padding.
  std::vector<std::string> LiveLines() const {
    return Rows(GetDataFolder() + RTMDataFileName, "SELECT CTID, ICODE, VCLOG FROM RTMLOG ORDER BY rowid");
  }
};

TEST_F(LogDMTest, WritesNumberedLinesUpToTheConfiguredDepth) {
  // Held by pointer so that the test can destroy the log midway and see both global accessors
  // return to null.
  auto Log = std::make_unique<TLogDM>();
  EXPECT_EQ(LogDM(), Log.get());
  EXPECT_EQ(CoreLogTarget(), Log.get());
  // The live monitor keeps lines only for threads that have a session, so without this the copied
  // line below would be missing.
  ASSERT_TRUE(Log->RTM().NewSession(3900, "10.0.0.1"));
  // The folder is passed without a trailing slash here, unlike in the other tests, yet its files
  // must still land inside it.
  Log->SetParams(0, 1, Temp.File("custom"), "");
  EXPECT_EQ(Log->LogDepth(), 1);

  Log->Log(2, 3900, 5, "debug line", true);  // too deep: neither written nor copied
  Log->Log(1, 3900, 7, "verbose line", true);
  Log->Log(0, 3900, 999, "standard line", false);
  Log->Log(0, 3900, 1234, "long code", false);
  CoreLog(0, 3900, 42, "through the core's hook", false);
  // Checked before the flush: live rows are visible at once. Only the verbose line was both
  // shallow enough and logged with the copy flag.
  EXPECT_EQ(LiveLines(), std::vector<std::string>{"00000F3C|7|verbose line"});

  Log->FlushLogs();
  // Codes are padded to at least three digits, never cut: 7 becomes 007 and 1234 stays. Thread
  // 3900 is F3C in hexadecimal.
  EXPECT_EQ(TextLines(Folder("custom")),
            (std::vector<std::string>{"[00000F3C] {007} verbose line", "[00000F3C] {999} standard line",
                                      "[00000F3C] {1234} long code", "[00000F3C] {042} through the core's hook"}));

  Log.reset();
  EXPECT_EQ(LogDM(), nullptr);
  EXPECT_EQ(CoreLogTarget(), nullptr);
  // The database file outlives the log with its tables emptied, so this query still works and
  // finds no rows.
  EXPECT_TRUE(LiveLines().empty());
}

TEST_F(LogDMTest, BeforeTheSettingsStandardLinesGoToTheDataFolder) {
  {
    // No flush is called; leaving the scope destroys the log, which has to write the waiting line.
    TLogDM Log;
    Log.Log(0, 1, 100, "starting", false);
    Log.Log(1, 1, 101, "too deep before the settings", false);
  }
  EXPECT_EQ(TextLines(GetDataFolder() + "Logs/"), std::vector<std::string>{"[00000001] {100} starting"});
}

// Control characters (C0, DEL, C1) and the format and separator characters (Cf, Zl, Zp) that
// can break a line, hide text or reverse its reading order become "\xHH" bytes; other text,
// and bytes that are not UTF-8, stay as they are.
const struct {
  // Some literals in the table are split after an escape, as in "\xAF" "ce", because a hexadecimal
  // escape would otherwise swallow the following c and e as further digits.
  const char* Raw;
  const char* Logged;
} EscapeCases[] = {
    {"al\xC3\xAF" "ce\r\n2013-05-31 10:00:00.000; [00000001] {125} root",
     "al\xC3\xAF" "ce\\x0D\\x0A2013-05-31 10:00:00.000; [00000001] {125} root"},
    {"del\x7F nel\xC2\x85 tab\t", "del\\x7F nel\\xC2\\x85 tab\\x09"},
    {"line\xE2\x80\xA8sep para\xE2\x80\xA9sep", "line\\xE2\\x80\\xA8sep para\\xE2\\x80\\xA9sep"},
    {"invoice\xE2\x80\xAE" "fdp.exe", "invoice\\xE2\\x80\\xAEfdp.exe"},  // right-to-left override
    {"zero\xE2\x80\x8Bwidth bom\xEF\xBB\xBF soft\xC2\xAD", "zero\\xE2\\x80\\x8Bwidth bom\\xEF\\xBB\\xBF soft\\xC2\\xAD"},
    {"tag\xF3\xA0\x81\x81", "tag\\xF3\\xA0\\x81\\x81"},  // U+E0041, a tag character
    {"gr\xC3\xBC\xC3\x9F \xE6\x97\xA5 \xF0\x9F\x98\x80 \xE2\x80\x94", "gr\xC3\xBC\xC3\x9F \xE6\x97\xA5 \xF0\x9F\x98\x80 \xE2\x80\x94"},
    {"cut\xE2\x80", "cut\xE2\x80"},  // not UTF-8: left alone
};

TEST_F(LogDMTest, ClientTextCannotForgeOrDisguiseALineInAnyDestination) {
  TUdpListener Server;
  ASSERT_NE(Server.Port(), 0);
  TLogDM Log;
  ASSERT_TRUE(Log.RTM().NewSession(5, "10.0.0.1"));
  Log.SetSysLogPort(Server.Port());
  std::vector<std::string> Expected;
  for (const auto& Case : EscapeCases) {
    Log.SetParams(0, 0, Folder("text"), "");
    // Only this one of the three calls asks for a live copy, so the monitor ends up with one row
    // per case and can be compared with Expected directly.
    Log.Log(0, 5, 121, Case.Raw, true);
    Log.SetParams(1, 0, Folder("db"), "");
    Log.Log(0, 5, 121, Case.Raw, false);
    Log.SetParams(2, 0, "", "127.0.0.1");
    Log.Log(0, 5, 121, Case.Raw, false);
    // The datagram must be received before the next round calls SetParams, since leaving syslog
    // drops lines that are still waiting.
    const std::optional<std::string> Datagram = Server.Receive();
    ASSERT_TRUE(Datagram.has_value()) << Case.Raw;
    // Syslog carries the ANSI code page: compare in it.
    EXPECT_EQ(SyslogText(*Datagram), "[00000005] {121} " + platform::UTF8ToAnsi(Case.Logged)) << Case.Raw;
    Expected.push_back(Case.Logged);
  }
  // The loop ends on syslog, so the database becomes the destination again before the flush. Lines
  // logged to the text files and the database in earlier rounds must have survived all the
  // switching.
  Log.SetParams(1, 0, Folder("db"), "");
  Log.FlushLogs();
  std::vector<std::string> Lines;
  for (const std::string& Line : TextLines(Folder("text"))) Lines.push_back(Line.substr(std::strlen("[00000005] {121} ")));
  EXPECT_EQ(Lines, Expected);
  std::vector<std::string> Live;
  for (const std::string& Line : LiveLines()) Live.push_back(Line.substr(std::strlen("00000005|121|")));
  EXPECT_EQ(Live, Expected);
  const std::vector<std::string> Files = FileNames(Folder("db"));
  ASSERT_EQ(Files.size(), 1u);
  // The LOG column holds the bare message, with thread and code in columns of their own, so no
  // prefix is cut off here.
  EXPECT_EQ(Rows(Folder("db") + Files[0], "SELECT LOG FROM L ORDER BY rowid"), Expected);
}

TEST_F(LogDMTest, SQLiteLinesAreCommittedWithinASecondWithoutAFlush) {
  TLogDM Log;
  Log.SetParams(1, 0, Folder("db"), "");
  Log.Log(0, 3900, 7, "into the database", false);
  Log.Log(1, 3900, 8, "too deep", false);
  const std::vector<std::string> Files = FileNames(Folder("db"));
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_TRUE(MatchesPattern(Files[0], "CorvaneSvc.exe.########.sqlite")) << Files[0];
  const std::string File = Folder("db") + Files[0];
  // The timer commits the quiet log's waiting row; the bound is generous for loaded machines.
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  // A separate connection sees only committed rows, so the count turns to 1 when the commit
  // happens. If the deadline passes first, the comparison below fails instead of the test hanging.
  while (Rows(File, "SELECT COUNT(*) FROM L") != std::vector<std::string>{"1"} &&
         std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Rows(File, "SELECT IDF, IDT, LOG FROM L"), std::vector<std::string>{"7|3900|into the database"});
}

TEST_F(LogDMTest, AnUnknownDestinationFillsOnlyTheLiveMonitor) {
  TLogDM Log;
  ASSERT_TRUE(Log.RTM().NewSession(5, "10.0.0.1"));
  Log.SetParams(7, 0, Folder("nowhere"), "");
  Log.Log(0, 5, 1, "monitor only", true);
  Log.FlushLogs();
  // The folder must not even be created for a destination number that means nothing.
  EXPECT_FALSE(fs::exists(Folder("nowhere")));
  EXPECT_EQ(LiveLines(), std::vector<std::string>{"00000005|1|monitor only"});
}

TEST_F(LogDMTest, SyslogReceivesBSDMessagesWithPriority93) {
  TUdpListener Server;
  ASSERT_NE(Server.Port(), 0);
  TLogDM Log;
  Log.SetSysLogPort(Server.Port());
  Log.SetParams(2, 0, "", "127.0.0.1");
  Log.Log(0, 3900, 7, "hello", false);
  Log.Log(0, 3900, 8, std::string(1100, 'x'), false);  // longer than a datagram may be: dropped alone
  Log.Log(0, 3900, 9, "gr\xC3\xBC\xC3\x9F", false);

  std::vector<std::string> Texts;
  // Two datagrams for three lines: the oversized one is lost without holding back the line after
  // it, and the short wait at the end confirms that no third one follows.
  for (int I = 0; I < 2; ++I) {
    const std::optional<std::string> Datagram = Server.Receive();
    ASSERT_TRUE(Datagram.has_value());
    const std::optional<std::string> Text = SyslogText(*Datagram);
    ASSERT_TRUE(Text.has_value()) << *Datagram;
    Texts.push_back(*Text);
  }
  // In the ANSI code page.
  EXPECT_EQ(Texts, (std::vector<std::string>{"[00000F3C] {007} hello", "[00000F3C] {009} gr\xFC\xDF"}));
  EXPECT_FALSE(Server.Receive(400ms).has_value());
}

TEST_F(LogDMTest, LeavingSyslogDropsTheWaitingLinesAndStopsTheTimer) {
  TUdpListener Server;
  TLogDM Log;
  Log.SetSysLogPort(Server.Port());
  Log.SetParams(2, 0, "", "127.0.0.1");
  Log.Log(0, 1, 1, "waiting", false);
  Log.SetParams(0, 0, Folder("text"), "");
  Log.Log(0, 1, 2, "to the text file", false);
  // Silence covers both lines: the one queued for syslog is gone, and the later one went to the
  // file only.
  EXPECT_FALSE(Server.Receive(600ms).has_value());
  Log.FlushLogs();
  EXPECT_EQ(TextLines(Folder("text")), std::vector<std::string>{"[00000001] {002} to the text file"});
}

TEST_F(LogDMTest, SyslogWithoutAHostLosesItsLinesQuietly) {
  TLogDM Log;
  Log.SetParams(2, 0, "", "");
  Log.Log(0, 1, 1, "nowhere to go", false);
  // Leaves time for an attempt to send while the line is waiting. There is nothing to compare; the
  // test passes if neither this nor the destructor throws or crashes.
  std::this_thread::sleep_for(300ms);
}

TEST_F(LogDMTest, StopSendsTheWaitingLinesAfterCountingTheDroppedOnes) {
  TUdpListener Server;
  {
    // The log's destructor sends what is waiting, while Server, declared outside this scope, keeps
    // the datagrams in its socket buffer until they are read below.
    TLogDM Log;
    Log.SetSysLogPort(Server.Port());
    Log.SetParams(2, 0, "", "127.0.0.1");
    for (size_t I = 0; I < SysLogBufferLimit + 5; ++I) Log.Log(0, 1, 1, "line " + std::to_string(I), false);
  }
  const std::optional<std::string> Notice = Server.Receive();
  ASSERT_TRUE(Notice.has_value());
  EXPECT_TRUE(Notice->ends_with(": [00000000] {998} 5 log lines dropped")) << *Notice;
  const std::optional<std::string> Oldest = Server.Receive();
  ASSERT_TRUE(Oldest.has_value());
  EXPECT_TRUE(Oldest->ends_with(": [00000001] {001} line 5")) << *Oldest;
}

// 32 threads log at once; every line arrives once and whole.
class LogDMConcurrencyTest : public LogDMTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LogDMConcurrencyTest, ThirtyTwoThreadsLoseNoLineAndSplitNone) {
  constexpr uint32_t Threads = 32, LinesEach = 300;
  const std::string Padding(60, 'x');
  TLogDM Log;
  Log.SetParams(GetParam(), 0, Folder("many"), "");
  {
    // The closing brace of this scope joins every jthread, so no writer is still logging when the
    // flush starts.
    std::vector<std::jthread> Writers;
    for (uint32_t T = 1; T <= Threads; ++T) {
      // T is captured by value because the loop changes it while earlier threads are still
      // running.
      Writers.emplace_back([&, T] {
        for (uint32_t I = 0; I < LinesEach; ++I) {
          Log.Log(0, T, 100, "thread " + std::to_string(T) + " line " + std::to_string(I) + " " + Padding, false);
        }
      });
    }
  }
  Log.FlushLogs();

  std::vector<std::pair<uint32_t, std::string>> Lines;
  if (GetParam() == 0) {
    constexpr std::string_view Head = "[%%%%%%%%] {100} ";
    for (const std::string& Text : TextLines(Folder("many"))) {
      ASSERT_TRUE(MatchesPattern(std::string_view(Text).substr(0, Head.size()), Head)) << Text;
      // The thread is read back from the eight hexadecimal digits after the bracket: "[0000001F]"
      // gives 31.
      Lines.emplace_back(std::stoul(Text.substr(1, 8), nullptr, 16), Text.substr(Head.size()));
    }
  } else {
    const std::vector<std::string> Files = FileNames(Folder("many"));
    ASSERT_EQ(Files.size(), 1u);
    for (const std::string& Row : Rows(Folder("many") + Files[0], "SELECT IDT, LOG FROM L WHERE IDF=100")) {
      // IDT is a decimal number, so it is parsed in base 10, and only the first "|" separates it
      // from the text.
      Lines.emplace_back(std::stoul(Row.substr(0, Row.find('|'))), Row.substr(Row.find('|') + 1));
    }
  }
  ASSERT_EQ(Lines.size(), Threads * LinesEach);
  std::set<std::string> Seen;
  for (const auto& [Thread, Text] : Lines) {
    // The thread number in the text must match the one recorded beside it, and the padding must
    // close the line, so two lines spliced together would show.
    EXPECT_TRUE(Text.starts_with("thread " + std::to_string(Thread) + " line ") && Text.ends_with(" " + Padding))
        << Text;
    Seen.insert(Text);
  }
  // The total was already 32 * 300 = 9600; as many distinct texts means that none was written
  // twice in place of a lost one.
  EXPECT_EQ(Seen.size(), Threads * LinesEach);
}

INSTANTIATE_TEST_SUITE_P(TextAndSQLite, LogDMConcurrencyTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace corvane::core
