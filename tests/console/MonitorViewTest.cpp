// The Tarpit and Monitor pages: sizes as shown, the live-monitor database followed across a
// server restart (which empties the file), emptying the tarpit at once, and Save keeping the
// entries the server added while the grid was open.
#include <QLabel>

#include <algorithm>

#include "console/DBGrid.h"
#include "console/LocDM.h"
#include "console/MemTable.h"
#include "console/MonitorView.h"
#include "console/TarpitView.h"
#include "core/RTMDBObj.h"
#include "tests/console/MainFormFixture.h"

namespace corvane::console::test {
namespace {

TEST(FormatMBSizeTest, MegabytesAndGigabytes) {
  QLocale::setDefault(QLocale::c());
  for (const auto& [MB, Text] : {std::pair{1536.0, "1.50 GB"}, {512.5, "512.50 MB"}, {1024.0, "1024.00 MB"}, {0.0, "0.00 MB"}}) {
    EXPECT_EQ(FormatMBSize(MB), QLatin1String(Text)) << MB;
  }
}

using MonitorViewTest = TMainFormFixture;

TEST_F(MonitorViewTest, FollowsTheLiveDatabaseAcrossARestart) {
  auto Form = LoggedInForm();
  auto* View = Form->findChild<TMonitorView*>();
  ASSERT_NE(View, nullptr);
  View->Refresh();
  EXPECT_EQ(View->lblLastSessions->text(), QStringLiteral("n/a"));
  EXPECT_EQ(View->dxSessions->RecordCount(), 0);

  auto Server = std::make_unique<core::TRTMDBObj>();
  ASSERT_TRUE(Server->NewSession(0x1A2B3C4D, "10.0.0.7"));
  ASSERT_TRUE(Server->SuccessAuth(0x1A2B3C4D, "bob"));
  ASSERT_TRUE(Server->LogBuf(0x1A2B3C4D, 1001, "bob authenticated"));
  View->Refresh();
  EXPECT_EQ(View->lblLastSessions->text(), QStringLiteral("1"));
  ASSERT_EQ(View->dxSessions->RecordCount(), 1);
  EXPECT_EQ(View->dxSessions->Value(0, QStringLiteral("VCUSERNAME")).toString(), QStringLiteral("bob"));

  Form->SessionToSpy = "1A2B3C4D";
  View->Refresh();
  EXPECT_EQ(View->lblSessionLog->text(), QStringLiteral("Session log: 1A2B3C4D"));
  ASSERT_EQ(View->dxSessionLog->RecordCount(), 1);
  EXPECT_EQ(View->dxSessionLog->Value(0, QStringLiteral("VCLOG")).toString(), QStringLiteral("bob authenticated"));

  // The server restarts: the file emptied, with another session. The old session's log is gone, so
  // the caption goes back; the grid shows the new file's session, not the old one's.
  Server.reset();
  Server = std::make_unique<core::TRTMDBObj>();
  ASSERT_TRUE(Server->NewSession(0x0000BEEF, "10.0.0.8"));
  View->Refresh();
  ASSERT_EQ(View->dxSessions->RecordCount(), 1);
  EXPECT_EQ(View->dxSessions->Value(0, QStringLiteral("CTID")).toString(), QStringLiteral("0000BEEF"));
  EXPECT_EQ(View->lblSessionLog->text(), QStringLiteral("Session log (click on a session above to see its log)"));
  EXPECT_TRUE(Form->SessionToSpy.empty());

  Server.reset();
  View->Refresh();
  EXPECT_EQ(View->lblLastStart->text(), QStringLiteral("n/a"));
  EXPECT_EQ(View->dxSessions->RecordCount(), 0);
}

TEST_F(MonitorViewTest, EmptyTarpitDeletesAtOnceWithoutSave) {
  {
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.SetAllTarpit({{"10.0.0.1", 46000.5, core::TarpitPermanent}, {"10.0.0.2", 46001.5, 0}}));
  }
  auto Form = LoggedInForm();
  EXPECT_EQ(Form->LocDM().dxTarpit->RecordCount(), 2);
  EXPECT_FALSE(Form->ConfModified());
  ASSERT_TRUE(Form->actEmptyTarpit->isEnabled());
  Form->actEmptyTarpit->trigger();
  EXPECT_EQ(Form->LocDM().dxTarpit->RecordCount(), 0);
  EXPECT_FALSE(Form->ConfModified());
  std::vector<core::TTarpitRow> Stored;
  ASSERT_TRUE(Form->DBO()->GetAllTarpit(Stored));
  EXPECT_TRUE(Stored.empty());
  EXPECT_FALSE(Form->actEmptyTarpit->isEnabled());
}

// Address and type of every stored tarpit entry, in address order.
std::vector<std::pair<std::string, int32_t>> StoredTarpit(core::TCVDBObj& Database) {
  std::vector<core::TTarpitRow> Rows;
  EXPECT_TRUE(Database.GetAllTarpit(Rows));
  std::vector<std::pair<std::string, int32_t>> Entries;
  for (const core::TTarpitRow& Row : Rows) Entries.emplace_back(Row.CIPADDR, Row.ITYPE);
  std::sort(Entries.begin(), Entries.end());
  return Entries;
}

int TarpitRowOf(TMemTable& Tarpit, const char* Address) {
  for (int Row = 0; Row < Tarpit.RecordCount(); ++Row) {
    if (Tarpit.Value(Row, fields::CIPADDR).toString() == QLatin1String(Address)) return Row;
  }
  return -1;
}

// The grid's deletions and edits are written; what the server added after the grid was loaded
// stays, also a second entry of an address the administrator deleted; a second Save doubles
// nothing.
TEST_F(MonitorViewTest, SaveKeepsTheTarpitEntriesTheServerAddedMeanwhile) {
  {
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.SetAllTarpit({{"10.0.0.1", 46000.5, core::TarpitPermanent},
                                       {"10.0.0.2", 46001.5, core::TarpitTemporary},
                                       {"10.0.0.3", 46002.5, core::TarpitPermanent}}));
  }
  auto Form = LoggedInForm();
  TMemTable& Tarpit = *Form->LocDM().dxTarpit;
  ASSERT_EQ(Tarpit.RecordCount(), 3);
  {
    core::TCVDBObj Server(DatabaseFile());
    ASSERT_TRUE(Server.PreTarpitAdd("10.0.0.9", 1, 1));
    ASSERT_TRUE(Server.PreTarpitAdd("10.0.0.1", 1, 1));
  }
  Tarpit.Delete(TarpitRowOf(Tarpit, "10.0.0.1"));
  const int Edited = TarpitRowOf(Tarpit, "10.0.0.2");
  Tarpit.SetValue(Edited, fields::ITYPE, core::TarpitPermanent);
  Tarpit.Post();
  const int Added = Tarpit.Append();
  Tarpit.SetValue(Added, fields::CIPADDR, QStringLiteral("10.0.0.4"));
  Tarpit.Post();
  ASSERT_TRUE(Form->Save());

  const std::vector<std::pair<std::string, int32_t>> Expected = {{"10.0.0.1", core::TarpitTemporary},
                                                                 {"10.0.0.2", core::TarpitPermanent},
                                                                 {"10.0.0.3", core::TarpitPermanent},
                                                                 {"10.0.0.4", core::TarpitPermanent},
                                                                 {"10.0.0.9", core::TarpitTemporary}};
  EXPECT_EQ(StoredTarpit(*Form->DBO()), Expected);
  EXPECT_EQ(Tarpit.RecordCount(), 5) << "the grid shows what was written";
  ASSERT_TRUE(Form->Save());
  EXPECT_EQ(StoredTarpit(*Form->DBO()), Expected);
}

}  // namespace
}  // namespace corvane::console::test
