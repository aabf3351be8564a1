// The console's in-memory tables and the rules of the data module.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>

#include "console/GridDelegates.h"
#include "console/IPAddress.h"
#include "console/LocDM.h"
#include "core/EventTable.h"
#include "platform/Clock.h"

namespace corvane::console {
namespace {

// Checks the in-memory tables behind the console and the rules TLocDM adds to them: defaults of
// new rows, rows dropped when posted, scripts marked as missing, and which changes count as
// changes to the configuration. TLocDM reports such changes through a callback, which the fixture
// counts in Modified, so a test can tell loading from editing. A change to a row stays pending
// until Post or Cancel, or until work on another row posts it. The last two tests take the address
// check and a bare TMemTable on their own.
bool IsGUIDText(const QString& Text) {
  // The 38 characters are 32 digits, four hyphens and two braces; the digits themselves are not
  // checked.
  return Text.size() == 38 && Text.front() == QLatin1Char('{') && Text.back() == QLatin1Char('}') &&
         Text.count(QLatin1Char('-')) == 4;
}

class LocDMTest : public ::testing::Test {
protected:
  // Declared before LocDM, so the counter is set before the callback can run.
  int Modified = 0;
  TLocDM LocDM{[this] { ++Modified; }};
};

TEST_F(LocDMTest, EventDropDownOffersTheTwentyThreeEventsByDisplayNumber) {
  ASSERT_EQ(LocDM.dxEvents->RecordCount(), core::EventTypeCount);
  TLookupDelegate Lookup(*LocDM.dxEvents, fields::EvtID, fields::EvtName, 225);
  QWidget Parent;
  std::unique_ptr<QWidget> Editor(Lookup.createEditor(&Parent, {}, {}));
  auto* Combo = qobject_cast<QComboBox*>(Editor.get());
  ASSERT_NE(Combo, nullptr);
  ASSERT_EQ(Combo->count(), core::EventTypeCount);
  int Previous = 0;
  for (int Item = 0; Item < Combo->count(); ++Item) {
    const int ID = Combo->model()->index(Item, LocDM.dxEvents->FieldIndex(fields::EvtID)).data(Qt::EditRole).toInt();
    // Strictly greater, starting from 0: this refuses duplicates and a first number that is not
    // positive, as well as a wrong order.
    EXPECT_GT(ID, Previous) << "item " << Item;
    Previous = ID;
  }
  EXPECT_EQ(Combo->itemText(0), QStringLiteral("on client connection"));
  EXPECT_EQ(Combo->itemText(Combo->count() - 1), QStringLiteral("on SFTP closed"));
  EXPECT_EQ(Lookup.displayText(60, {}), QStringLiteral("before executing a command"));
  EXPECT_EQ(Lookup.displayText(QVariant(), {}), QString());
}

TEST_F(LocDMTest, NewFolderAndKeyRowsTakeTheirDefaults) {
  const int Folder = LocDM.dxFolders->Append();
  EXPECT_TRUE(IsGUIDText(LocDM.dxFolders->Value(Folder, fields::FolderID).toString()));
  // Compared with a stored false, because toBool would turn an unset cell into false too.
  EXPECT_EQ(LocDM.dxFolders->Value(Folder, fields::bVisible), QVariant(false));
  for (const QString& Right : fields::FolderRights) {
    EXPECT_EQ(LocDM.dxFolders->Value(Folder, Right), QVariant(false)) << Right.toStdString();
  }
  EXPECT_EQ(LocDM.dxFolders->InsertFocusField, fields::VirtualDir);

  const int Key = LocDM.dxPKI->Append();
  EXPECT_TRUE(IsGUIDText(LocDM.dxPKI->Value(Key, fields::KeyID).toString()));
  EXPECT_EQ(LocDM.dxPKI->Value(Key, fields::KeyName).toString(), QStringLiteral("New Key"));
  EXPECT_TRUE(LocDM.dxPKI->Value(Key, fields::ActualKey).isNull());
  EXPECT_EQ(LocDM.dxPKI->InsertFocusField, fields::KeyName);
  EXPECT_EQ(Modified, 0) << "the user dialog's tables are not the configuration";
}

TEST_F(LocDMTest, HandlerWithAMissingScriptStaysAndShowsAsMissing) {
  QTemporaryDir Scripts;
  const QString Present = Scripts.filePath(QStringLiteral("present.pas"));
  QFile(Present).open(QIODevice::WriteOnly);
  const QString Missing = Scripts.filePath(QStringLiteral("gone.pas"));
  const std::vector<core::THandlerListRow> Rows{
      {Present.toStdString(), 10, 10}, {Missing.toStdString(), 180, 20}, {Present.toStdString(), 230, 5}};

  // The configuration's table and the user's table share the same load and read functions, so both
  // must behave alike.
  for (TMemTable* Table : {LocDM.dxEvtHandlers.get(), LocDM.dxUserEvtH.get()}) {
    TLocDM::LoadHandlers(*Table, Rows);
    ASSERT_EQ(Table->RecordCount(), 3);
    EXPECT_EQ(TLocDM::HandlerRows(*Table).size(), Rows.size());
    for (size_t Row = 0; Row < Rows.size(); ++Row) {
      // Rows come back in the order they were loaded, including the one whose script is gone, so a
      // missing file does not cost the user the handler.
      EXPECT_EQ(TLocDM::HandlerRows(*Table)[Row].ScriptFile, Rows[Row].ScriptFile);
      EXPECT_EQ(TLocDM::HandlerRows(*Table)[Row].Event, Rows[Row].Event);
      EXPECT_EQ(TLocDM::HandlerRows(*Table)[Row].Priority, Rows[Row].Priority);
    }
    const QModelIndex MissingCell = Table->index(1, 0);
    EXPECT_FALSE(MissingCell.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(MissingCell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("The script file could not be found")));
    EXPECT_FALSE(Table->index(0, 0).data(Qt::DecorationRole).isValid());
  }
}

TEST_F(LocDMTest, HandlerRowsWithoutScriptOrOfferedEventAreDroppedWhenPosted) {
  // Event 15 is positive and below the accepted 100, yet its row is dropped: a number must be one
  // of those offered, and a range check would not do.
  const struct {
    QVariant Script;
    QVariant Event;
    bool Kept;
  } Cases[] = {
      {QStringLiteral("/x.pas"), 100, true}, {QString(), 100, false},     {QStringLiteral("/x.pas"), QVariant(), false},
      {QStringLiteral("/x.pas"), -1, false}, {QStringLiteral("/x.pas"), 15, false},
  };
  for (const auto& Case : Cases) {
    Modified = 0;
    const int Row = LocDM.dxEvtHandlers->Append();
    EXPECT_EQ(LocDM.dxEvtHandlers->Value(Row, fields::Priority).toInt(), 10);
    LocDM.dxEvtHandlers->SetValue(Row, fields::ScriptFile, Case.Script);
    LocDM.dxEvtHandlers->SetValue(Row, fields::Event, Case.Event);
    LocDM.dxEvtHandlers->Post();
    // Append returns the new row's index, so a count of Row + 1 means it was kept. The first case
    // gets index 0 and leaves one row; each later one gets index 1, and the count falls back to 1
    // when it is dropped.
    EXPECT_EQ(LocDM.dxEvtHandlers->RecordCount() == Row + 1, Case.Kept) << Case.Event.toInt();
    EXPECT_GE(Modified, 2) << "insert and post mark the configuration modified";
  }
}

TEST_F(LocDMTest, TarpitKeepsOnlyIPAddressesAndMarksChanges) {
  const platform::TDateTime Stamp = platform::EncodeDateTime(2024, 5, 1, 12, 30, 0, 0);
  LocDM.LoadTarpit({{"10.0.0.1", Stamp, core::TarpitTemporary},
                    {"not an address", Stamp, 1},
                    {"10.0.0.300", Stamp, 1},
                    {"fe80::1", Stamp, core::TarpitPermanent},
                    {"", Stamp, 1}});
  EXPECT_EQ(Modified, 0) << "loading leaves the modified state alone";
  const std::vector<core::TTarpitRow> Kept = LocDM.TarpitRows();
  ASSERT_EQ(Kept.size(), 2u);
  EXPECT_EQ(Kept[0].CIPADDR, "10.0.0.1");
  EXPECT_EQ(Kept[0].DTSTAMP, Stamp);
  EXPECT_EQ(Kept[0].ITYPE, core::TarpitTemporary);
  EXPECT_EQ(Kept[1].CIPADDR, "fe80::1");
  EXPECT_EQ(LocDM.dxTarpit->index(0, 1).data().toString(), QStringLiteral("2024-05-01 12:30:00"));

  const int Row = LocDM.dxTarpit->Append();
  EXPECT_EQ(LocDM.dxTarpit->Value(Row, fields::ITYPE).toInt(), core::TarpitPermanent);
  // Times are counted in days, so 1.0 / 1440 allows one minute between the insert and this check.
  EXPECT_NEAR(LocDM.dxTarpit->Value(Row, fields::DTSTAMP).toDouble(), platform::Now(), 1.0 / 1440);
  LocDM.dxTarpit->SetValue(Row, fields::CIPADDR, QStringLiteral("192.168.1"));
  LocDM.dxTarpit->Post();
  // The three-part address is dropped on posting, which brings the count back to 2, yet the insert
  // and the post have both been counted as changes.
  EXPECT_EQ(LocDM.dxTarpit->RecordCount(), 2);
  EXPECT_EQ(Modified, 2);  // the insert and the post

  LocDM.dxTarpit->SetValue(0, fields::ITYPE, core::TarpitPermanent);  // an edit
  LocDM.dxTarpit->Delete(1);
  EXPECT_EQ(Modified, 5);  // the edit, its post before the delete, the delete
  EXPECT_EQ(LocDM.dxTarpit->RecordCount(), 1);
}

TEST(IPAddress, AcceptsIPv4AndIPv6Texts) {
  const struct {
    // Leading zeros are accepted in an IPv4 part, but blanks are not trimmed. Three IPv6 groups
    // need a "::" to stand for the others, so "1:2:3" fails.
    const char* Text;
    bool Valid;
  } Cases[] = {{"0.0.0.0", true},       {"255.255.255.255", true}, {"010.1.1.1", true}, {"256.1.1.1", false},
               {"1.2.3", false},        {"1.2.3.4.5", false},      {"1..3.4", false},   {"1.2.3.x", false},
               {" 1.2.3.4", false},     {"::1", true},             {"fe80::1:2", true}, {"2001:db8::", true},
               {"::ffff:1.2.3.4", true}, {"1:2:3", false},         {"", false},         {"g::1", false}};
  for (const auto& Case : Cases) EXPECT_EQ(IsIPAddress(QString::fromLatin1(Case.Text)), Case.Valid) << Case.Text;
  // A character outside ASCII must fail the check, not get lost in a conversion that leaves a
  // valid "::1".
  EXPECT_FALSE(IsIPv6Address(QStringLiteral("::1\u00e9")));
}

TEST(MemTable, EditsAndInsertsArePostedOrCancelled) {
  TMemTable Table(QStringLiteral("t"), {{QStringLiteral("A"), TFieldType::ftInteger}});
  int Deletes = 0;
  Table.OnAfterDelete = [&](TMemTable&) { ++Deletes; };
  Table.AppendRecord({{QStringLiteral("A"), 1}});
  Table.AppendRecord({{QStringLiteral("A"), 2}});

  Table.SetValue(0, 0, 10);
  EXPECT_EQ(Table.State(), TDataSetState::dsEdit);
  // Cancelling an edit restores the old value, here 1 in place of 10, while cancelling an insert
  // below removes the row.
  Table.Cancel();
  EXPECT_EQ(Table.Value(0, 0).toInt(), 1);

  const int Row = Table.Append();
  Table.SetValue(Row, 0, 3);
  Table.Cancel();
  EXPECT_EQ(Table.RecordCount(), 2);

  Table.Append();
  Table.Delete(Table.PendingRow());  // an insert that is dropped was never a row
  EXPECT_EQ(Deletes, 0);
  EXPECT_EQ(Table.RecordCount(), 2);

  Table.SetValue(1, 0, QStringLiteral("not a number"));
  // Text that does not convert leaves an integer field null, neither 0 nor its former value 2.
  EXPECT_TRUE(Table.Value(1, 0).isNull());
  Table.SetValue(0, 0, 7);  // posts the edit of row 1 first
  EXPECT_EQ(Table.PendingRow(), 0);
  // Row 0 still has its 7 pending when row 1 is deleted, and that edit must survive.
  Table.Delete(1);
  EXPECT_EQ(Deletes, 1);
  EXPECT_EQ(Table.RecordCount(), 1);
  EXPECT_EQ(Table.Value(0, 0).toInt(), 7);
  // One row is left, so index 3 is out of range; a bad row and an unknown field name both throw
  // instead of giving an empty result.
  EXPECT_THROW(Table.Value(3, 0), platform::EBaseError);
  EXPECT_THROW(Table.FieldIndex(QStringLiteral("B")), platform::EBaseError);
}

}  // namespace
}  // namespace corvane::console
