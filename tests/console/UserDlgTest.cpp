// The user dialog and the Users tab's actions: an account with keys, virtual folders and
// handlers round-trips through the dialog; refusals; Add, Clone and Delete.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "console/AddressList.h"
#include "console/BandHeader.h"
#include "console/DBGrid.h"
#include "console/GridDelegates.h"
#include "console/LocDM.h"
#include "console/Ribbon.h"
#include "console/UserDlg.h"
#include "core/CorvaneUser.h"
#include "tests/console/MainFormFixture.h"

namespace corvane::console {
namespace {

using test::TModalHandler;

// Runs the dialog on a TLocDM of its own, without a main form, and checks results by reading the
// database and not the dialog.
class UserDlgTest : public test::TMainFormFixture {
protected:
  // Opens a new connection per call, so it sees what was really written. Null means that the
  // account could not be loaded, which tests use to show that it does not exist.
  std::unique_ptr<core::TCorvaneUser> Stored(const std::string& Name) const {
    auto User = std::make_unique<core::TCorvaneUser>();
    core::TCVDBObj Database(DatabaseFile());
    if (!Database.LoadUserFromDB(Name, *User)) return nullptr;
    return User;
  }

  std::vector<core::THandlerListRow> StoredHandlers(const std::string& UserID) const {
    core::TCVDBObj Database(DatabaseFile());
    std::vector<core::THandlerListRow> Rows;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(Database.GetAllScripts(UserID, Rows));
    return Rows;
  }

  // Declared before LocDM, whose callback increments it: members are built in order and destroyed
  // in reverse, so the counter outlives the callback.
  int Changes = 0;
  TLocDM LocDM{[this] { ++Changes; }};
};

// Fills a new account in one dialog, checks it in the database, then loads it into a second dialog
// and saves it under several login methods.
TEST_F(UserDlgTest, AccountRoundTripsWithKeysFoldersAndHandlers) {
  const std::string Key = core::NewPublicKey();
  const QString Home = QString::fromStdString(DataFolder());
  // Lies well ahead because the dialog refuses an expiry in the past.
  const QDateTime Expiry = QDateTime::currentDateTime().addDays(30);
  {
    // The block ends this dialog before the second one opens on the same LocDM.
    TUserDlg Dialog(LocDM, nullptr);
    Dialog.PrepareNew();
    EXPECT_EQ(Dialog.cbEnabled->currentIndex(), 0);
    Dialog.edUsername->setText(QStringLiteral("dave"));
    // The account is expected to hold the path with its separator again, as the comparison with
    // DataFolder() below shows.
    Dialog.edHomeDir->setText(Home.chopped(1));  // without the trailing separator
    Dialog.cbRights[core::TPermissions::rGetFile]->setChecked(true);
    // One click grants the directory rights that the loop below checks, without touching the file
    // rights: canPutFile stays false.
    Dialog.btnToggleDir->click();
    Dialog.mmDesc->setPlainText(QStringLiteral("Line one\nline two"));
    Dialog.edPass1->setText(QStringLiteral("pw-1"));
    Dialog.edPass2->setText(QStringLiteral("pw-1"));
    Dialog.cbAllowKbd->setChecked(true);
    Dialog.cbAnyAll->setCurrentIndex(1);
    Dialog.cbAllowSFTP->setChecked(true);
    Dialog.cbIsAdmin->setChecked(true);
    Dialog.cbAutoDisable->setChecked(true);
    Dialog.deDisableWhen->setDateTime(Expiry);
    Dialog.lbIPWL->SetText(QStringLiteral("10.0.0.0/255.0.0.0\r\n"));
    Dialog.lbTunnelWL->SetText(QStringLiteral("192.0.2.1\r\n"));
    // Keys, folders and handlers are not fields of the dialog but rows in LocDM's tables, which
    // SaveUser takes along. Just the name and the key are given here; the size and the digest are
    // expected when the account is loaded again.
    LocDM.dxPKI->AppendRecord({{fields::KeyName, QStringLiteral("laptop")}, {fields::ActualKey, QString::fromStdString(Key)}});
    // Append returns the row number that SetValue needs. No Post follows, and the row is still
    // expected in the saved account.
    const int Folder = LocDM.dxFolders->Append();
    LocDM.dxFolders->SetValue(Folder, fields::VirtualDir, QStringLiteral("/shared"));
    LocDM.dxFolders->SetValue(Folder, fields::ActualDir, QStringLiteral("/srv/shared/"));
    LocDM.dxFolders->SetValue(Folder, fields::FolderRights[core::TPermissions::rListDir], true);
    LocDM.dxUserEvtH->AppendRecord({{fields::ScriptFile, Script}, {fields::Event, 100}});
    ASSERT_TRUE(Dialog.SaveUser());
  }
  const auto User = Stored("dave");
  ASSERT_NE(User, nullptr);
  EXPECT_EQ(User->HomeDir(), DataFolder());
  EXPECT_TRUE(User->Permissions().canGetFile());
  EXPECT_FALSE(User->Permissions().canPutFile());
  for (const auto Right : {core::TPermissions::rListDir, core::TPermissions::rMakeDir, core::TPermissions::rDelDir,
                           core::TPermissions::rRenDir}) {
    EXPECT_TRUE(User->Permissions().Right(Right)) << Right;
  }
  EXPECT_EQ(User->Description(), "Line one\nline two");
  EXPECT_TRUE(User->PasswordValid("pw-1"));
  // A password is set, but password login was not ticked, so keyboard-interactive is the one
  // method stored.
  EXPECT_EQ(User->AuthTypes(), core::AuthTypeKeyboard);
  EXPECT_TRUE(User->AuthAll());
  EXPECT_TRUE(User->AllowSFTP());
  EXPECT_FALSE(User->AllowSSH());
  EXPECT_TRUE(User->IsAdmin());
  EXPECT_TRUE(User->AutoDisable());
  // The expected time leaves out the seconds, and the tolerance covers them. Dates count in days,
  // so 1.0 / 1440 is one minute: 45 seconds off is about 0.00052 and passes under 0.00069.
  EXPECT_NEAR(User->AutoDisWhen(), platform::EncodeDateTime(Expiry.date().year(), Expiry.date().month(),
                                                            Expiry.date().day(), Expiry.time().hour(),
                                                            Expiry.time().minute(), 0, 0),
              1.0 / 1440);
  EXPECT_EQ(User->AllowedIPs(), "10.0.0.0/255.0.0.0\r\n");
  EXPECT_EQ(User->AllowedFwd(), "192.0.2.1\r\n");
  // Stops the test on a wrong count, since Item(0) needs an entry to return.
  ASSERT_EQ(User->PubKeys().Count(), 1);
  EXPECT_EQ(User->PubKeys().Item(0).KeyName(), "laptop");
  EXPECT_EQ(User->PubKeys().Item(0).PubKey(), Key);
  ASSERT_EQ(User->VirtualFolders().Count(), 1);
  EXPECT_EQ(User->VirtualFolders().Item(0).VirtualDir(), "/shared");
  EXPECT_TRUE(User->VirtualFolders().Item(0).Permissions().canListDir());
  // The folder row set the list right alone, so the others must have stayed off and not been taken
  // from the account's own rights.
  EXPECT_FALSE(User->VirtualFolders().Item(0).Permissions().canGetFile());
  // Handlers are looked up by the account's ID and not its name, hence the separate query.
  ASSERT_EQ(StoredHandlers(User->UserID()).size(), 1u);

  // Editing loads it all back; saving with empty password fields keeps the stored password.
  TUserDlg Edit(LocDM, nullptr);
  // Fills both the dialog's fields and LocDM's tables from the database.
  ASSERT_TRUE(Edit.LoadUser(User->UserID()));
  EXPECT_TRUE(Edit.edUsername->isReadOnly());
  EXPECT_EQ(Edit.edUsername->text(), QStringLiteral("dave"));
  EXPECT_EQ(Edit.mmDesc->toPlainText(), QStringLiteral("Line one\nline two"));
  EXPECT_TRUE(Edit.cbAllowKbd->isChecked());
  EXPECT_TRUE(Edit.edPass1->text().isEmpty());
  EXPECT_EQ(Edit.lbIPWL->Text(), QStringLiteral("10.0.0.0/255.0.0.0\r\n"));
  // The first dialog used the same tables, so a count of 1 here and below also shows that loading
  // does not leave the old rows beside the new.
  ASSERT_EQ(LocDM.dxPKI->RecordCount(), 1);
  EXPECT_EQ(LocDM.dxPKI->Value(0, fields::KeyBits).toInt(), 1024);
  // 40 characters are the length of a SHA-1 digest in hexadecimal.
  EXPECT_EQ(LocDM.dxPKI->Value(0, fields::KeySHA).toString().size(), 40);
  EXPECT_EQ(LocDM.dxFolders->RecordCount(), 1);
  EXPECT_EQ(LocDM.dxUserEvtH->RecordCount(), 1);

  const struct {
    bool Password, PublicKey, Keyboard;
    // The methods add up as bits: public key 2, password 4 and keyboard 16, so all three give 22.
    int32_t Stored;
  } AuthCases[] = {{false, false, true, 16}, {true, true, true, 22}, {true, false, false, 4}, {false, true, false, 2}};
  for (const auto& Case : AuthCases) {
    Edit.cbAllowPwd->setChecked(Case.Password);
    Edit.cbAllowPKI->setChecked(Case.PublicKey);
    Edit.cbAllowKbd->setChecked(Case.Keyboard);
    ASSERT_TRUE(Edit.SaveUser());
    const auto Saved = Stored("dave");
    EXPECT_EQ(Saved->AuthTypes(), Case.Stored);
    // User still holds the account from before these saves. Equal salt and hash prove that empty
    // password fields leave the password alone; hashing it anew would show up here.
    EXPECT_EQ(Saved->Salt(), User->Salt());
    EXPECT_EQ(Saved->Password(), User->Password());
  }
}

// Drives the cell editor of the folder grid as a user would: open it, press its browse action, and
// find the chosen folder in the table.
TEST_F(UserDlgTest, FolderRowsBrowseForTheActualFolderAndExplainTheRights) {
  TUserDlg Dialog(LocDM, nullptr);
  Dialog.PrepareNew();
  const int Row = LocDM.dxFolders->Append();
  LocDM.dxFolders->Post();
  // Replaces the folder picker, which would block the test. The path has no trailing slash on
  // purpose: the table is expected to get "/srv/chosen/".
  Dialog.FolderDelegate->ChooseFolder = [](QWidget*, const QString&) { return QStringLiteral("/srv/chosen"); };
  const int Column = LocDM.dxFolders->FieldIndex(fields::ActualDir);
  // The view shows the proxy and not the table itself, so the index must come from the proxy; an
  // index of another model would be ignored. With a single row, the row number is the same in
  // both.
  Dialog.FolderGrid->View()->edit(Dialog.FolderGrid->Proxy()->index(Row, Column));
  // edit() creates the line edit as a descendant of the view, so it can be found only after that
  // call.
  auto* Editor = Dialog.FolderGrid->View()->findChild<QLineEdit*>();
  ASSERT_NE(Editor, nullptr);
  ASSERT_FALSE(Editor->actions().isEmpty());
  Editor->actions().front()->trigger();
  EXPECT_EQ(LocDM.dxFolders->Value(Row, fields::ActualDir).toString(), QStringLiteral("/srv/chosen/"));

  // Reads the tool tip from the table's header data, which spells out the right behind a column.
  const auto Hint = [&](const QString& Field) {
    return LocDM.dxFolders->headerData(LocDM.dxFolders->FieldIndex(Field), Qt::Horizontal, Qt::ToolTipRole).toString();
  };
  EXPECT_EQ(Hint(fields::FolderRights[core::TPermissions::rGetFile]), QStringLiteral("Get (Download)"));
  EXPECT_EQ(Hint(fields::FolderRights[core::TPermissions::rModFile]), QStringLiteral("Modify (Change/Append)"));
  EXPECT_EQ(Hint(fields::FolderRights[core::TPermissions::rMakeDir]), QStringLiteral("Make"));
}

// The folder grid's bands span exactly their columns, also after a column changes its width
// and while the grid is scrolled sideways;
// the Additional Security page's two address lists start level whatever the dialog's width.
TEST_F(UserDlgTest, FolderBandsSpanTheirColumnsAndAddressListsStartLevel) {
  TUserDlg Dialog(LocDM, nullptr);
  Dialog.PrepareNew();
  Dialog.pcUser->setCurrentWidget(Dialog.FolderGrid);
  Dialog.resize(820, 600);
  // Geometry is settled only once the dialog is shown, the page is current and the pending layout
  // events have run, so these steps come before the measuring.
  Dialog.show();
  QApplication::processEvents();
  TBandHeader* Bands = Dialog.FolderGrid->Bands();
  ASSERT_NE(Bands, nullptr);
  ASSERT_EQ(Bands->BandCount(), 3);
  QHeaderView* Header = Dialog.FolderGrid->View()->horizontalHeader();
  // Bands and columns belong to different widgets, so their positions are compared in the dialog's
  // coordinates.
  const auto X = [&](QWidget* Area, int At) { return Area->mapTo(&Dialog, QPoint(At, 0)).x(); };
  // Gives the left edge of the first column and the right edge of the last.
  // sectionViewportPosition already takes the scroll offset into account, so the same sum holds
  // when the grid is scrolled.
  const auto ColumnsSpan = [&](const QString& First, const QString& Last) {
    const int A = LocDM.dxFolders->FieldIndex(First);
    const int B = LocDM.dxFolders->FieldIndex(Last);
    return std::pair{X(Header->viewport(), Header->sectionViewportPosition(A)),
                     X(Header->viewport(), Header->sectionViewportPosition(B) + Header->sectionSize(B))};
  };
  const auto BandSpan = [&](int Band) {
    const QRect Area = Bands->BandRect(Band);
    // Uses left plus width because QRect::right() is one less: for left 0 and width 100 it gives
    // 99, while the column side gives 100.
    return std::pair{X(Bands->viewport(), Area.left()), X(Bands->viewport(), Area.left() + Area.width())};
  };
  const QString* Rights = fields::FolderRights;
  // Run at the first layout, after a width change and after scrolling. Rights 0 to 4 are the file
  // columns and 5 to 8 the directory columns.
  const auto Check = [&] {
    EXPECT_EQ(Bands->BandCaption(0), QStringLiteral("Configuration"));
    EXPECT_EQ(BandSpan(0), ColumnsSpan(fields::VirtualDir, fields::bVisible));
    EXPECT_EQ(Bands->BandCaption(1), QStringLiteral("File Permissions"));
    EXPECT_EQ(BandSpan(1), ColumnsSpan(Rights[0], Rights[4]));
    EXPECT_EQ(Bands->BandCaption(2), QStringLiteral("Dir Permissions"));
    EXPECT_EQ(BandSpan(2), ColumnsSpan(Rights[5], Rights[8]));
  };
  Check();
  EXPECT_EQ(Bands->mapTo(&Dialog, QPoint(0, Bands->height())).y(),
            Dialog.FolderGrid->View()->mapTo(&Dialog, QPoint()).y())
      << "the bands sit right on the grid";
  EXPECT_EQ(Bands->height(), Header->height());
  Header->resizeSection(LocDM.dxFolders->FieldIndex(fields::VirtualDir), 200);
  QApplication::processEvents();
  Check();
  // Wider than the grid: it scrolls sideways and the bands go with it.
  Header->resizeSection(LocDM.dxFolders->FieldIndex(fields::VirtualDir), 1200);
  QApplication::processEvents();
  QScrollBar* Sideways = Dialog.FolderGrid->View()->horizontalScrollBar();
  // Without room to scroll the last check would just repeat the one before, so the test stops
  // here.
  ASSERT_GT(Sideways->maximum(), 0);
  Sideways->setValue(Sideways->maximum());
  QApplication::processEvents();
  Check();

  Dialog.pcUser->setCurrentIndex(1);
  // Takes a width below, at and above the 820 used so far, and compares the tops of both lists in
  // the dialog's coordinates.
  for (const int Width : {700, 820, 1100}) {
    Dialog.resize(Width, 600);
    QApplication::processEvents();
    EXPECT_EQ(Dialog.lbIPWL->mapTo(&Dialog, QPoint()).y(), Dialog.lbTunnelWL->mapTo(&Dialog, QPoint()).y()) << Width;
  }
}

TEST_F(UserDlgTest, AnExpiryInThePastIsRefused) {
  TUserDlg Dialog(LocDM, nullptr);
  Dialog.deDisableWhen->setDateTime(QDateTime::currentDateTime().addDays(-2));
  // Setting the value in code does not emit editingFinished, on which the check hangs, so the test
  // emits it.
  emit Dialog.deDisableWhen->editingFinished();
  // isHidden tells the label's own state; isVisible would be false anyway because the dialog is
  // not shown.
  EXPECT_FALSE(Dialog.lblDisableError->isHidden());
  EXPECT_EQ(Dialog.lblDisableError->text(), QStringLiteral("Error: a user account cannot expire in the past"));
  // The refused date is replaced by about the present time. The 60 seconds allow for a value
  // without seconds and for the time that passes meanwhile.
  EXPECT_GE(Dialog.deDisableWhen->dateTime(), QDateTime::currentDateTime().addSecs(-60));
  Dialog.deDisableWhen->setDateTime(QDateTime::currentDateTime().addDays(2));
  emit Dialog.deDisableWhen->editingFinished();
  EXPECT_TRUE(Dialog.lblDisableError->isHidden());
}

// A refused save must leave the typed data in place and write no account.
TEST_F(UserDlgTest, RefusalsKeepTheDialogsContent) {
  const struct {
    // Null stands for the existing data folder, so the third row fails on its passwords alone; an
    // empty text is a case of its own.
    const char* Home;
    const char* Pass1;
    const char* Pass2;
    const char* Warning;
  } Cases[] = {
      {"/nonexistent/home", "", "", "The specified home directory does not exist: please choose an existing directory..."},
      {"", "", "", "The specified home directory does not exist: please choose an existing directory..."},
      {nullptr, "abc", "abd", "Passwords don't match, please make sure you type the same password twice and try again..."},
  };
  for (const auto& Case : Cases) {
    TUserDlg Dialog(LocDM, nullptr);
    Dialog.PrepareNew();
    Dialog.edUsername->setText(QStringLiteral("erin"));
    Dialog.edHomeDir->setText(Case.Home != nullptr ? QLatin1String(Case.Home) : QString::fromStdString(DataFolder()));
    Dialog.edPass1->setText(QLatin1String(Case.Pass1));
    Dialog.edPass2->setText(QLatin1String(Case.Pass2));
    QString Warning;
    QString Error;
    TModalHandler Boxes;
    // Two boxes are expected in this order, the specific reason and then the general error. Done()
    // fails the test if one of them did not come.
    Boxes.Answer(QMessageBox::Ok, &Warning).Answer(QMessageBox::Ok, &Error);
    EXPECT_FALSE(Dialog.SaveUser());
    EXPECT_TRUE(Boxes.Done());
    EXPECT_EQ(Warning, QLatin1String(Case.Warning));
    EXPECT_EQ(Error, QStringLiteral("Error: user profile could not be saved, please try again later..."));
    EXPECT_EQ(Dialog.edUsername->text(), QStringLiteral("erin"));
  }
  EXPECT_EQ(Stored("erin"), nullptr);

  // A name that another account has is refused by the database.
  TUserDlg Duplicate(LocDM, nullptr);
  // The folder exists and both passwords are empty, so the dialog's own checks pass and the
  // refusal comes from the database, with one box and not two.
  Duplicate.PrepareNew();
  Duplicate.edUsername->setText(QStringLiteral("bob"));
  Duplicate.edHomeDir->setText(QString::fromStdString(DataFolder()));
  TModalHandler Box;
  Box.Answer(QMessageBox::Ok);
  EXPECT_FALSE(Duplicate.SaveUser());
  EXPECT_TRUE(Box.Done());
}

// Runs the three actions in one session on the same list, so the counts further down build on the
// steps before them.
TEST_F(UserDlgTest, UsersTabAddsClonesAndDeletes) {
  auto Form = LoggedInForm();
  Form->Ribbon->SetActiveTab(TMainForm::rtUsers);
  // Sorted, so the comparison does not depend on the order of the rows.
  const auto Names = [&] {
    QStringList Shown;
    for (int Row = 0; Row < Form->LocDM().dxUsers->RecordCount(); ++Row) {
      Shown.append(Form->LocDM().dxUsers->Value(Row, fields::Username).toString());
    }
    Shown.sort();
    return Shown;
  };
  const auto Select = [&](const QString& Name) {
    for (int Row = 0; Row < Form->LocDM().dxUsers->RecordCount(); ++Row) {
      if (Form->LocDM().dxUsers->Value(Row, fields::Username) == Name) Form->UsersGrid->SetCurrentRow(Row);
    }
    // Confirms that the grid's selection has really moved, since Clone and Delete work on it. A
    // failure here leaves the lambda and not the test.
    ASSERT_EQ(Form->SelectedUsername(), Name);
  };

  TModalHandler Add;
  // Queued before the action is triggered, because trigger returns only when the modal dialog has
  // closed.
  Add.Then<TUserDlg>([&](TUserDlg& Dialog) {
    Dialog.edUsername->setText(QStringLiteral("frank"));
    Dialog.edHomeDir->setText(QString::fromStdString(DataFolder()));
    Dialog.btnSave->click();
  });
  Form->actAdd->trigger();
  EXPECT_TRUE(Add.Done());
  EXPECT_TRUE(Names().contains(QStringLiteral("frank")));

  Select(QStringLiteral("bob"));
  QString Answer;
  // Holds Answer by reference, so later assignments change what the next Clone is told.
  Form->AskCloneName = [&](QWidget*) { return Answer; };
  Form->actClone->trigger();  // an empty answer does nothing
  // The fixture's three accounts and frank.
  EXPECT_EQ(Names().size(), 4);
  Answer = QStringLiteral("carol");
  QString Warning;
  TModalHandler Refused;
  Refused.Answer(QMessageBox::Ok, &Warning);
  // carol exists, so the clone is refused with a warning and the count stays at 4.
  Form->actClone->trigger();
  EXPECT_TRUE(Refused.Done());
  EXPECT_EQ(Warning, QStringLiteral("Cannot create clone: please make sure you choose a unique username when you "
                                    "clone a user profile"));
  EXPECT_EQ(Names().size(), 4);
  Answer = QStringLiteral("bob2");
  Form->actClone->trigger();
  EXPECT_TRUE(Names().contains(QStringLiteral("bob2")));
  ASSERT_NE(Stored("bob2"), nullptr);
  // The clone takes over bob's password along with his profile.
  EXPECT_TRUE(Stored("bob2")->PasswordValid("pw"));

  Select(QStringLiteral("carol"));
  TModalHandler No;
  No.Answer(QMessageBox::No);
  Form->actDelete->trigger();
  EXPECT_TRUE(Names().contains(QStringLiteral("carol")));
  // Selects carol again so that the second attempt does not depend on where the selection stood
  // after the refusal.
  Select(QStringLiteral("carol"));
  TModalHandler Yes;
  Yes.Answer(QMessageBox::Yes);
  Form->actDelete->trigger();
  EXPECT_FALSE(Names().contains(QStringLiteral("carol")));
  // Checks the database as well, since the row could vanish from the grid alone.
  EXPECT_EQ(Stored("carol"), nullptr);
}

}  // namespace
}  // namespace corvane::console
