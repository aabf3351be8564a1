// The settings pages: every control against its settings column, the rules between controls,
// the check lists' index-list texts, the presets, the address lists and their dialog, and Save.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>

#include "console/AddressList.h"
#include "console/CheckLists.h"
#include "console/LocDM.h"
#include "console/SettingsPages.h"
#include "console/dlgIPSub.h"
#include "tests/console/MainFormFixture.h"

namespace corvane::console {
namespace {

using test::TModalHandler;

// A control's value in the text form its column stores it in.
QString ControlText(QObject* Control) {
  // Casts run in turn and the first that fits returns; qobject_cast gives null for another class,
  // and for a null Control too, so both a null and an unlisted control end at the failure below.
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) return Edit->text();
  if (auto* Spin = qobject_cast<QSpinBox*>(Control)) return QString::number(Spin->value());
  // The default number format drops trailing zeros, so 1.5 gives "1.5" and not "1.50", which is
  // the form the table of cases compares with.
  if (auto* Float = qobject_cast<QDoubleSpinBox*>(Control)) return QString::number(Float->value());
  if (auto* Combo = qobject_cast<QComboBox*>(Control)) return QString::number(Combo->currentIndex());
  if (auto* Check = qobject_cast<QCheckBox*>(Control)) return QLatin1String(Check->isChecked() ? "1" : "0");
  if (auto* List = qobject_cast<QListWidget*>(Control)) return CheckListToText(*List);
  if (auto* Addresses = qobject_cast<TAddressList*>(Control)) return Addresses->Text();
  ADD_FAILURE() << "no control";
  return {};
}

// The reverse of ControlText, with the same order of casts. It goes through the widgets' own
// setters, so their change signals fire and the form learns of the new value as it would from a
// user.
void SetControlText(QObject* Control, const QString& Text) {
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) return Edit->setText(Text);
  // A spin box clamps what it is given to its range, so a test value outside that range would come
  // back changed and fail the round trip.
  if (auto* Spin = qobject_cast<QSpinBox*>(Control)) return Spin->setValue(Text.toInt());
  if (auto* Float = qobject_cast<QDoubleSpinBox*>(Control)) return Float->setValue(Text.toDouble());
  if (auto* Combo = qobject_cast<QComboBox*>(Control)) return Combo->setCurrentIndex(Text.toInt());
  if (auto* Check = qobject_cast<QCheckBox*>(Control)) return Check->setChecked(Text == QLatin1String("1"));
  if (auto* List = qobject_cast<QListWidget*>(Control)) return SetCheckListFromText(*List, Text);
  if (auto* Addresses = qobject_cast<TAddressList*>(Control)) return Addresses->SetText(Text);
  ADD_FAILURE() << "no control";
}

// One row per settings column. Control is a function and not a pointer because the table is built
// at program start, before a form and its widgets exist.
struct TControlCase {
  const char* Column;
  std::function<QObject*(TSettingsPages&)> Control;
  // Two values in the stored text form: the first is saved, the second loaded.
  const char* Saved;
  // Differs from Saved in each row, so a load that did nothing would leave the saved value in the
  // control and fail.
  const char* Loaded;
};

// Turns a member's name into a function that fetches that member from the pages passed in, so one
// table serves whichever form a test has open.
#define CONTROL(Name) [](TSettingsPages& P) -> QObject* { return P.Name; }

// The texts must be exactly what the controls write back: index lists in ascending order without
// spaces, address lists with "\r\n" after the last entry too. The non-ASCII log path and banner
// check that text passes through as UTF-8 both ways.
const TControlCase ControlCases[] = {
    {"CBINDIP", CONTROL(edIP), "192.0.2.10", "0.0.0.0"},
    {"IPORT", CONTROL(sePort), "2222", "22"},
    {"CWEBDAVIP", CONTROL(edWDIP), "192.0.2.11", "192.0.2.12"},
    {"IWEBDAVPORT", CONTROL(seWDPort), "8443", "443"},
    {"IWEBDAVSTATUS", CONTROL(cbWDStatus), "1", "0"},
    {"ILOGTO", CONTROL(cbLogTo), "1", "0"},
    {"ILOGDETAIL", CONTROL(cbLogDet), "2", "0"},
    {"VCLOGPATH", CONTROL(edLogPath), "/var/log/corvane/", "/srv/logs/ü/"},
    {"CSYSLOGIP", CONTROL(edSysLogIP), "192.0.2.99", "198.51.100.1"},
    {"IMAXCONN", CONTROL(seMaxConn), "250", "7"},
    {"IMAXSUBCONN", CONTROL(seMaxSubConn), "12", "3"},
    {"FCONNDELAY", CONTROL(seDelay), "1.5", "0.3"},
    {"IMAXERR", CONTROL(seErrors), "9", "4"},
    {"DTMAXERRSPAN", CONTROL(seTimeframe), "30", "15"},
    {"ITARPITDELAY", CONTROL(seTarpitDelay), "120", "60"},
    {"TXALLOWEDIPS", CONTROL(lbSSHWL), "10.0.0.0/255.0.0.0\r\n192.0.2.1\r\n", "198.51.100.7\r\n"},
    {"VCBANNER", CONTROL(edBanner), "Authorised use only — ünïcode", "Hello"},
    {"ITIMEOUT", CONTROL(seTout), "600", "120"},
    {"BOVERRIDETIMEOUT", CONTROL(cbOverTout), "1", "0"},
    {"BSFTPZLIB", CONTROL(cbZLib), "1", "0"},
    {"TXALLOWEDFWD", CONTROL(lbTunnels), "10.20.0.0/255.255.0.0\r\n", "192.0.2.0/255.255.255.0\r\n10.0.0.1\r\n"},
    {"TXSFTPVERLIST", CONTROL(clbSFTP), "3,4,5,6", "0,1"},
    {"TXAUTHLIST", CONTROL(clbAuth), "0,2", ""},
    {"TXMACLIST", CONTROL(clbMAC), "0,13,14,15", "14"},
    {"TXCRYPTOLIST", CONTROL(clbCrypto), "5,16,30", "0,29"},
    {"BFORCEUTF8", CONTROL(cbUTF8), "0", "1"},
    {"VCSMTPHOST", CONTROL(edSMTPSrv), "mail.example.net", "smtp.example.org"},
    {"ISMTPPORT", CONTROL(seSMTPPort), "587", "25"},
    {"VCSMTPSENDER", CONTROL(edSender), "corvane@example.net", "ops@example.org"},
    {"ISMTPTLS", CONTROL(cbSMTPTLS), "2", "1"},
    {"VCSMTPUSER", CONTROL(edSMTPUser), "mailer", "relay"},
};

// Gives each test a logged-in form of its own and swaps the service restart for a counter.
class SettingsPagesTest : public test::TMainFormFixture {
protected:
  // The base SetUp runs first, since LoggedInForm builds on what it prepares. If the login fails,
  // the fatal assertion here keeps the test body from running on a form without data.
  void SetUp() override {
    TMainFormFixture::SetUp();
    Form = LoggedInForm();
    ASSERT_TRUE(Form->LoggedIn());
    // Stands in for the real restart and reports success. Capturing this is fine because the form
    // is a member of the fixture and goes away with it.
    Form->RestartSvc = [this] {
      ++Restarts;
      return true;
    };
  }

  TSettingsPages& Pages() const { return *Form->SettingsPages; }

  // Changes a column behind the form's back over a connection of its own; the test then has the
  // form reread it with RefreshDBInfo. A column name cannot be bound as a parameter, so it is
  // joined into the SQL and must be a literal from the tests, while the value is bound.
  void SetStored(const std::string& Column, const std::string& Value) const {
    core::TCVDBObj Database(DatabaseFile());
    Database.DBObj.Prepare("UPDATE MAINCFG SET " + Column + "=?").Bind(Value).Execute();
  }

  // As a member of the derived class it is destroyed before the base fixture's members.
  std::unique_ptr<TMainForm> Form;
  int Restarts = 0;
};

// Checks the two directions apart: controls to columns through Save, then columns to controls
// through RefreshDBInfo. The database side is read and written as raw text, so a mistake made
// alike in saving and loading cannot cancel itself out.
TEST_F(SettingsPagesTest, EveryControlRoundTripsToItsColumn) {
  for (const TControlCase& Case : ControlCases) SetControlText(Case.Control(Pages()), QString::fromUtf8(Case.Saved));
  ASSERT_TRUE(Form->ConfModified());
  ASSERT_TRUE(Form->Save());
  for (const TControlCase& Case : ControlCases) EXPECT_EQ(StoredSetting(Case.Column), Case.Saved) << Case.Column;

  for (const TControlCase& Case : ControlCases) SetStored(Case.Column, Case.Loaded);
  Form->RefreshDBInfo();
  for (const TControlCase& Case : ControlCases) {
    EXPECT_EQ(ControlText(Case.Control(Pages())), QString::fromUtf8(Case.Loaded)) << Case.Column;
  }
  // Loading moves the controls and fires their change signals, which must not count as edits.
  // IPORT goes from 2222 to 22 here, and yet no restart may be asked for.
  EXPECT_FALSE(Form->ConfModified());
  EXPECT_FALSE(Form->NeedToRestartSvc());
}

// Log detail and banner are saved without a restart; port, address and WebDAV status need one. The
// flag is raised by the change, acted on in Save and then cleared.
TEST_F(SettingsPagesTest, OnlyABindingChangeRestartsTheServiceOnceAtSave) {
  Pages().cbLogDet->setCurrentIndex(TSettingsPages::ldVerbose);
  Pages().edBanner->setText(QStringLiteral("changed"));
  EXPECT_FALSE(Form->NeedToRestartSvc());
  ASSERT_TRUE(Form->Save());
  EXPECT_EQ(Restarts, 0);

  // Each change has to differ from the value in the control, because Qt's setters emit no change
  // signal for an equal value and the flag would stay down.
  for (const auto& Change : std::vector<std::function<void()>>{
           [&] { Pages().sePort->setValue(2022); }, [&] { Pages().edIP->setText(QStringLiteral("127.0.0.1")); },
           [&] { Pages().cbWDStatus->setCurrentIndex(1); }}) {
    Change();
    EXPECT_TRUE(Form->NeedToRestartSvc());
    ASSERT_TRUE(Form->Save());
    EXPECT_FALSE(Form->NeedToRestartSvc());
  }
  // Three changes with a Save after each give three restarts; the first Save above added none.
  EXPECT_EQ(Restarts, 3);
  EXPECT_EQ(StoredSetting("IPORT"), "2022");
}

// Starts from the settings of a fresh database, with WebDAV off and logging to a file, and checks
// that the fields of the choice not in force are disabled.
TEST_F(SettingsPagesTest, ControlRulesFollowTheChoices) {
  EXPECT_FALSE(Pages().edWDIP->isEnabled());
  Pages().cbWDStatus->setCurrentIndex(1);
  EXPECT_TRUE(Pages().edWDIP->isEnabled());
  EXPECT_TRUE(Pages().seWDPort->isEnabled());

  EXPECT_TRUE(Pages().edLogPath->isEnabled());
  EXPECT_FALSE(Pages().edSysLogIP->isEnabled());
  Pages().cbLogTo->setCurrentIndex(TSettingsPages::ltSysLog);
  EXPECT_FALSE(Pages().edLogPath->isEnabled());
  EXPECT_TRUE(Pages().edSysLogIP->isEnabled());
}

TEST_F(SettingsPagesTest, SysLogWarningShowsOncePerRun) {
  Pages().cbLogTo->setCurrentIndex(TSettingsPages::ltSysLog);  // Standard detail: no warning
  QString Text;
  // Must be armed before the index changes: the box is modal, so setCurrentIndex returns only
  // after it has been answered.
  TModalHandler Box;
  Box.Answer(QMessageBox::Ok, &Text);
  Pages().cbLogDet->setCurrentIndex(TSettingsPages::ldVerbose);
  EXPECT_TRUE(Box.Done());
  EXPECT_TRUE(Text.startsWith(QStringLiteral("Verbose and Debug logging produce a lot of data.")));
  // The form keeps this flag, and with it set the step to Debug below passes without a box.
  EXPECT_TRUE(Form->WarnedSysLog);
  Pages().cbLogDet->setCurrentIndex(TSettingsPages::ldDebug);  // would block on a second box
  EXPECT_TRUE(Form->ConfModified());
}

// The password field is left empty on load, so an empty field at Save has to mean "unchanged" and
// not "delete the password".
TEST_F(SettingsPagesTest, EmptySMTPPasswordKeepsTheStoredOne) {
  // Reads the password through GetSMTPConf, which returns it in plain form, whereas StoredSetting
  // shows the raw column. Comparing both tells a scrambled value from a lost one.
  const auto StoredPassword = [&] {
    core::TCVDBObj Database(DatabaseFile());
    std::string Host, User, Password, Sender;
    int32_t Port = 0, TLS = 0;
    Database.GetSMTPConf(Host, User, Password, Sender, Port, TLS);
    return Password;
  };
  Pages().edSMTPPass->setText(QStringLiteral("m@il-pw"));
  ASSERT_TRUE(Form->Save());
  EXPECT_EQ(StoredPassword(), "m@il-pw");
  EXPECT_NE(StoredSetting("VCSMTPPASS"), "m@il-pw") << "stored scrambled";
  Form->RefreshDBInfo();
  EXPECT_TRUE(Pages().edSMTPPass->text().isEmpty()) << "never shown";
  // An edit elsewhere leads to a real Save while the password field is empty, the case that could
  // wipe the stored one.
  Pages().edBanner->setText(QStringLiteral("other change"));
  ASSERT_TRUE(Form->Save());
  EXPECT_EQ(StoredPassword(), "m@il-pw");
}

// A preset changes the controls alone and leaves writing to Save. The cases run one after the
// other on the same form, so each starts from the check lists the one before left.
TEST_F(SettingsPagesTest, PresetsSetTheCheckListsAndWriteNothingBeforeSave) {
  const struct {
    int Item;
    int MaxConn;
    int MaxSubConn;
    const char* SFTP;
    const char* Auth;
    // Preset 3 lifts limits that are too low and keeps higher ones: 1 and 1 become 2 and 5, while
    // 7 and 9 stay. Presets 1 and 2 leave 1 and 1 alone.
    int ExpectedMaxConn;
    int ExpectedMaxSubConn;
  } Cases[] = {{1, 1, 1, "0,1,2,3,4,5,6", "0,1,2", 1, 1},
               {2, 1, 1, "3,4,5,6", "0,1,2", 1, 1},
               {3, 1, 1, "3", "0,1", 2, 5},
               {3, 7, 9, "3", "0,1", 7, 9}};
  for (const auto& Case : Cases) {
    Pages().seMaxConn->setValue(Case.MaxConn);
    Pages().seMaxSubConn->setValue(Case.MaxSubConn);
    // Saves the starting limits, and the previous case's lists with them, so that the MAC list
    // read next is the state just before this preset.
    ASSERT_TRUE(Form->Save());
    const std::string StoredMACs = StoredSetting("TXMACLIST");
    QString Text;
    TModalHandler Box;
    Box.Answer(QMessageBox::Ok, &Text);
    Pages().cbQuick->setCurrentIndex(Case.Item);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // test emits it itself.
    emit Pages().cbQuick->activated(Case.Item);
    EXPECT_TRUE(Box.Done());
    EXPECT_EQ(Text, QStringLiteral("The configuration you have selected has been applied. Thank you."));
    // The box falls back to its first entry, so the same preset can be picked again.
    EXPECT_EQ(Pages().cbQuick->currentIndex(), 0);
    EXPECT_EQ(CheckListToText(*Pages().clbSFTP), QLatin1String(Case.SFTP));
    EXPECT_EQ(CheckListToText(*Pages().clbAuth), QLatin1String(Case.Auth));
    EXPECT_EQ(Pages().seMaxConn->value(), Case.ExpectedMaxConn);
    EXPECT_EQ(Pages().seMaxSubConn->value(), Case.ExpectedMaxSubConn);
    EXPECT_TRUE(Form->ConfModified());
    EXPECT_EQ(StoredSetting("TXMACLIST"), StoredMACs) << "nothing written before Save";
  }
  // The loop ended with preset 3, which ticks the MACs at 0 to 15 except 4.
  EXPECT_EQ(CheckListToText(*Pages().clbMAC), QStringLiteral("0,1,2,3,5,6,7,8,9,10,11,12,13,14,15"));
  EXPECT_FALSE(Pages().clbCrypto->item(14)->checkState() == Qt::Checked) << "NONE stays off";
}

// Save covers the settings and the event handlers as one unit. The test makes the handlers' part
// fail and expects the banner to keep its old value.
TEST_F(SettingsPagesTest, FailedSaveWritesNoneOfTheParts) {
  const std::string Banner = StoredSetting("VCBANNER");
  Pages().edBanner->setText(QStringLiteral("not saved"));
  // A pending handler gives Save something to write to the table that is about to go missing.
  Form->LocDM().dxEvtHandlers->AppendRecord({{fields::ScriptFile, Script}, {fields::Event, 10}});
  {
    // The inner block closes this connection before Save runs, so the failure comes from the
    // missing table and not from a lock.
    core::TCVDBObj Database(DatabaseFile());
    Database.DBObj.Execute("ALTER TABLE EVTHANDLERS RENAME TO EVTHANDLERS_AWAY");
  }
  TModalHandler Box;
  Box.Answer(QMessageBox::Ok);
  EXPECT_FALSE(Form->Save());
  EXPECT_TRUE(Box.Done());
  EXPECT_EQ(StoredSetting("VCBANNER"), Banner) << "the settings went back with the failed handlers";
  // The edits still count as unsaved, so they can be saved again later.
  EXPECT_TRUE(Form->ConfModified());
}

// Needs no form, but a QListWidget needs the QApplication that the test environment creates.
TEST(CheckLists, IndexListsConvertBothWays) {
  QListWidget List;
  FillCheckList(List, SFTPVersionItems);
  const struct {
    // Shows what the parser accepts: blanks around a number are fine, and "6,0" comes back in list
    // order as "0,6". From "1,x,,7,03" just 1 remains, since x is no number, the empty part is
    // skipped, 7 lies past the last index 6 and 03 has a leading zero.
    const char* Stored;
    const char* Ticked;
  } Cases[] = {{"0,1,3", "0,1,3"}, {"0, 2", "0,2"}, {"", ""}, {"6,0", "0,6"}, {"1,x,,7,03", "1"}, {" 5 ", "5"}};
  // The list is reused, so a call must also clear old ticks: the empty text follows "0, 2" and has
  // to leave nothing ticked.
  for (const auto& Case : Cases) {
    SetCheckListFromText(List, QLatin1String(Case.Stored));
    EXPECT_EQ(CheckListToText(List), QLatin1String(Case.Ticked)) << Case.Stored;
  }
  // Columns store positions in these lists, so adding or moving an item before the end would
  // change what stored settings mean.
  EXPECT_EQ(MACItems.size(), 16) << "every MAC of the engine";
  EXPECT_EQ(CryptoItems.size(), 31);
}

TEST(AddressList, AddsNewEntriesOnceAndCountsDeletions) {
  TAddressList List(nullptr);
  int Changes = 0;
  QObject::connect(&List, &TAddressList::Changed, [&] { ++Changes; });
  QString Next;
  // Replaces the dialog. Returning false is a cancel, which the empty text in the loop below
  // stands for.
  List.AskEntry = [&](QWidget*, QString& Entry) {
    Entry = Next;
    return !Next.isEmpty();
  };
  // Four clicks give two changes: the second is a duplicate and the third a cancel.
  for (const char* Entry : {"10.0.0.1", "10.0.0.1", "", "192.0.2.0/255.255.255.0"}) {
    Next = QLatin1String(Entry);
    List.btnAdd->click();
  }
  EXPECT_EQ(List.Entries(), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("192.0.2.0/255.255.255.0")}));
  EXPECT_EQ(Changes, 2);
  List.btnDelete->click();  // nothing selected
  EXPECT_EQ(Changes, 2);
  List.List->item(0)->setSelected(true);
  List.btnDelete->click();
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(List.Text(), QStringLiteral("192.0.2.0/255.255.255.0\r\n"));
  // Both "\n" and "\r\n" end a line, and the empty line between a and b is dropped.
  List.SetText(QStringLiteral("a\n\r\nb\r\n"));
  EXPECT_EQ(List.Entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(AddressDialog, ConfirmFollowsTheChosenModesFields) {
  TdlgIPSub Dialog(nullptr);
  const struct {
    bool Subnet;
    const char* Address;
    const char* SubnetAddress;
    const char* Mask;
    bool Confirm;
    bool IPv6Note;
  } Cases[] = {
      {false, "192.0.2.1", "", "", true, false},
      {true, "192.0.2.1", "", "", false, false},
      {true, "", "192.0.2.0", "255.255.255.0", true, false},
      {true, "", "192.0.2.0", "255.255.255", false, false},
      {false, "300.0.0.1", "", "", false, false},
      {false, "fe80::1", "", "", false, true},
      {true, "", "2001:db8::", "255.255.0.0", false, true},
  };
  // One dialog serves all rows, so a row sets its empty fields too; otherwise text from the row
  // before would decide the result.
  for (const auto& Case : Cases) {
    Dialog.edIP->setText(QLatin1String(Case.Address));
    Dialog.edSubnetIP->setText(QLatin1String(Case.SubnetAddress));
    Dialog.edMask->setText(QLatin1String(Case.Mask));
    (Case.Subnet ? Dialog.rbSubnet : Dialog.rbIP)->setChecked(true);
    EXPECT_EQ(Dialog.btnConfirm->isEnabled(), Case.Confirm) << Case.Address << Case.SubnetAddress << Case.Mask;
    // The dialog is not shown, so isVisible would be false throughout; isVisibleTo tells whether
    // the note would appear with the dialog.
    EXPECT_EQ(Dialog.lblRefusal->isVisibleTo(&Dialog), Case.IPv6Note) << Case.Address << Case.SubnetAddress;
    EXPECT_EQ(Dialog.edMask->isEnabled(), Case.Subnet);
  }
  // The last row left subnet mode on. EntryText joins address and mask with a slash even though
  // Confirm is disabled for this entry.
  EXPECT_EQ(Dialog.EntryText(), QStringLiteral("2001:db8::/255.255.0.0"));
  Dialog.rbIP->setChecked(true);
  Dialog.edIP->setText(QStringLiteral(" 192.0.2.7 "));
  // Surrounding blanks are trimmed, and the subnet fields, still filled, are ignored in
  // single-address mode.
  EXPECT_EQ(Dialog.EntryText(), QStringLiteral("192.0.2.7"));
}

}  // namespace
}  // namespace corvane::console
