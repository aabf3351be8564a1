// The console's main window: first start, login, change tracking, the users' actions, closing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <filesystem>

#include "console/Backstage.h"
#include "console/BalloonHint.h"
#include "console/EventHandlingPage.h"
#include "console/HandlerGrid.h"
#include "console/LocDM.h"
#include "console/LoginPage.h"
#include "console/MainForm.h"
#include "console/Ribbon.h"
#include "console/dlgCPass.h"
#include "tests/console/MainFormFixture.h"

namespace corvane::console {
namespace {

using test::TModalHandler;

// Adds the two things these tests compare: what the database file holds and what the form holds in
// memory. The fixture stores no handlers, so a test starts with an empty handler list unless it
// writes some itself.
class MainFormTest : public test::TMainFormFixture {
protected:
  // Reads through a connection of its own, so unsaved rows in the form's table don't show up here.
  // EXPECT is used because an ASSERT can't leave a function that returns a value; a failed read
  // marks the test as failed and still returns Rows.
  std::vector<core::THandlerListRow> StoredHandlers() const {
    core::TCVDBObj Database(DatabaseFile());
    std::vector<core::THandlerListRow> Rows;
    EXPECT_TRUE(Database.GetAllScripts(std::string(core::GlobalID), Rows));
    return Rows;
  }

  // A change of the server-wide handlers, as the Event Handling grid makes it.
  void AddHandler(TMainForm& Form, int Event) const {
    // The record names no priority, so the table has to supply one;
    // SaveIsEnabledOnlyByChangesMadeWhileLoggedIn checks that it is NewHandlerPriority.
    Form.LocDM().dxEvtHandlers->AppendRecord({{fields::ScriptFile, Script}, {fields::Event, Event}});
  }
};

using test::AdminPassword;

TEST_F(MainFormTest, FirstAccessHintShowsUntilTheFirstLogin) {
  // The first layout and paint may take longer than the delay on a loaded machine, so the
  // delay is checked as a lower bound from before the show.
  QElapsedTimer SinceShow;
  SinceShow.start();
  auto Form = ShowForm();
  ASSERT_TRUE(test::WaitFor([&] { return Form->FirstAccessHint->isVisible(); }));
  EXPECT_GE(SinceShow.elapsed(), 100) << "the hint waits 100 ms";
  EXPECT_EQ(Form->FirstAccessHint->Caption(), QStringLiteral("First access?"));
  EXPECT_EQ(Form->FirstAccessHint->Text(), QStringLiteral("If nobody else has configured this Corvane instance, you "
                                                          "can log in as \"admin\" with no password..."));
  EXPECT_LE(Form->FirstAccessHint->width(), 280);
  // Key events go through the field as a user's typing does, whereas setText would not emit
  // textEdited. The stray "a" does no harm, because Login replaces the whole text.
  QTest::keyClicks(Form->LoginPage->edUsername, QStringLiteral("a"));
  EXPECT_FALSE(Form->FirstAccessHint->isVisible()) << "typing hides the hint";

  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  ASSERT_TRUE(Form->LoggedIn());
  // The first successful login leaves this marker in the data folder, holding the time as text.
  // The file name is appended directly, so DataFolder() has to end with a separator.
  QFile Marker(QString::fromStdString(DataFolder()) + QLatin1String(FirstAccessFileName));
  ASSERT_TRUE(Marker.open(QIODevice::ReadOnly));
  const QString Stamp = QString::fromLatin1(Marker.readAll());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(Stamp).hasMatch())
      << Stamp.toStdString();

  // The first window is gone before the second is created, so the second can know of the earlier
  // login only from what is on disk.
  Form.reset();
  auto Later = ShowForm();
  // An absence can't be waited for with a condition, so the test lets three times the 100 ms delay
  // pass. qWait keeps the event loop running; a plain sleep would stop the hint's timer from
  // firing and prove nothing.
  QTest::qWait(300);
  EXPECT_FALSE(Later->FirstAccessHint->isVisible());
}

TEST_F(MainFormTest, WrongCredentialsWarnAndStayOnTheLoginPage) {
  auto Form = ShowForm();
  // In order: a wrong password, an empty one for an account that has one, the right password of an
  // account that is no administrator, an unknown name, and the right password with the name in the
  // wrong case. All get the same text, so the message doesn't tell which part was wrong.
  const std::pair<const char*, const char*> Attempts[] = {
      {"admin", "wrong"}, {"admin", ""}, {"bob", "pw"}, {"nobody", ""}, {"ADMIN", AdminPassword}};
  for (const auto& [Username, Password] : Attempts) {
    QString Text;
    // The answer is set up before Login because the message box blocks inside the button's click
    // until something closes it.
    TModalHandler Box;
    Box.Answer(QMessageBox::Ok, &Text);
    Login(*Form, QLatin1String(Username), QLatin1String(Password));
    EXPECT_TRUE(Box.Done()) << Username;
    EXPECT_EQ(Text, QStringLiteral("The username/password information you typed is incorrect."));
    EXPECT_FALSE(Form->LoggedIn());
    // focusWidget() gives the field that holds the focus within this window even when the window
    // is not the active one, which hasFocus() would require.
    EXPECT_EQ(Form->focusWidget(), Form->LoginPage->edPassword);
    EXPECT_FALSE(Form->Ribbon->isVisible());
    EXPECT_FALSE(Form->pgcMain->isVisible());
  }
}

TEST_F(MainFormTest, RightCredentialsShowThePagesAndTabs) {
  auto Form = ShowForm();
  EXPECT_TRUE(Form->Backstage->isVisible());
  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  ASSERT_TRUE(Form->LoggedIn());
  EXPECT_EQ(Form->LoginPage->lblLoggedUser->text(), QStringLiteral("admin"));
  EXPECT_FALSE(Form->Backstage->isVisible());
  EXPECT_TRUE(Form->pgcMain->isVisible());
  EXPECT_EQ(Form->pgcMain->currentWidget(), Form->tsMain);
  for (const int Tab : {TMainForm::rtMain, TMainForm::rtUsers, TMainForm::rtTarpit, TMainForm::rtMonitoring}) {
    EXPECT_TRUE(Form->Ribbon->IsTabVisible(Tab)) << Tab;
  }
  EXPECT_EQ(Form->Ribbon->ActiveTab(), TMainForm::rtMain);
  // The WebDAV page exists in the settings pages but its tab stays hidden, while its neighbours
  // show.
  EXPECT_FALSE(Form->pcSettings->isTabVisible(TMainForm::spWebDAV));
  EXPECT_TRUE(Form->pcSettings->isTabVisible(TMainForm::spSMTP));
  EXPECT_TRUE(Form->pcSettings->isTabVisible(TMainForm::spEventHandling));

  // The backstage comes back over the pages, showing who is logged in, and goes again.
  Form->Ribbon->ApplicationButton()->click();
  EXPECT_TRUE(Form->Backstage->isVisible());
  EXPECT_EQ(Form->LoginPage->nbLogin->currentIndex(), TLoginPage::lpLoggedIn);
  Form->Ribbon->ApplicationButton()->click();
  EXPECT_TRUE(Form->pgcMain->isVisible());
}

// Pins down which half of the keystroke logs in. QLineEdit emits returnPressed on the press, so a
// count of zero shows that the press was taken before the field handled it, and the login follows
// on the release.
TEST_F(MainFormTest, EnterInALoginFieldClicksLoginOnRelease) {
  auto Form = ShowForm();
  Form->LoginPage->edUsername->setText(QStringLiteral("admin"));
  Form->LoginPage->edPassword->setText(QLatin1String(AdminPassword));
  int Returns = 0;
  QObject::connect(Form->LoginPage->edPassword, &QLineEdit::returnPressed, [&] { ++Returns; });
  QTest::keyPress(Form->LoginPage->edPassword, Qt::Key_Return);
  EXPECT_FALSE(Form->LoggedIn());
  EXPECT_EQ(Returns, 0) << "the key press never reaches the field";
  QTest::keyRelease(Form->LoginPage->edPassword, Qt::Key_Return);
  EXPECT_TRUE(Form->LoggedIn());
}

TEST_F(MainFormTest, AdministratorWithoutAPasswordMustSetOne) {
  std::string RootID;
  {
    // The block closes this connection before the window opens. The returned ID is kept to check
    // that the dialog changes the account that is logging in.
    core::TCVDBObj Database(DatabaseFile());
    RootID = test::AddAccount(Database, {"root", "", true});
  }
  auto Form = ShowForm();
  TModalHandler Dialog;
  // This runs while the dialog is open, inside the Login call below, so the locals captured by
  // reference are still alive.
  Dialog.Then<TdlgCPass>([&](TdlgCPass& Password) {
    EXPECT_EQ(Password.UserID, RootID);
    EXPECT_FALSE(Password.btnSetPassword->isEnabled());
    // The button needs two equal entries of at least four characters: "abc" twice is equal but too
    // short, "abcd" and "abce" are long enough but differ, "abcd" twice passes. The last case
    // follows the passing one on purpose, to show that the button is disabled again when the
    // entries stop matching.
    const struct {
      const char* First;
      const char* Second;
      bool Enabled;
    } Cases[] = {{"abc", "abc", false}, {"abcd", "abce", false}, {"abcd", "abcd", true}, {"abcde", "abcd", false}};
    for (const auto& Case : Cases) {
      Password.edPass1->setText(QLatin1String(Case.First));
      Password.edPass2->setText(QLatin1String(Case.Second));
      EXPECT_EQ(Password.btnSetPassword->isEnabled(), Case.Enabled) << Case.First << " " << Case.Second;
    }
    // Escape closes an ordinary QDialog. Here it must not, or an administrator could go on with an
    // empty password.
    QTest::keyClick(&Password, Qt::Key_Escape);
    EXPECT_TRUE(Password.isVisible()) << "the dialog cannot be cancelled";
    // The last case left the button disabled, and clicking a disabled button does nothing, so a
    // matching pair is entered first.
    Password.edPass1->setText(QStringLiteral("n3w-pass"));
    Password.edPass2->setText(QStringLiteral("n3w-pass"));
    Password.btnSetPassword->click();
  });
  Login(*Form, QStringLiteral("root"), QString());
  EXPECT_TRUE(Dialog.Done());
  EXPECT_TRUE(Form->LoggedIn());
  EXPECT_EQ(Form->LoginPage->lblLoggedUser->text(), QStringLiteral("root"));

  // Asks the database itself: the new password is accepted and the empty one is refused, so the
  // old password was replaced.
  core::TCVDBObj Database(DatabaseFile());
  std::string ID;
  EXPECT_EQ(Database.AdminLogin("root", "n3w-pass", ID), core::AdminLoginValid);
  EXPECT_EQ(Database.AdminLogin("root", "", ID), core::AdminLoginRefused);
}

TEST_F(MainFormTest, SaveIsEnabledOnlyByChangesMadeWhileLoggedIn) {
  auto Form = ShowForm();
  // A change before the login must not count as a modification. It also leaves one row in memory,
  // which the login then has to replace with the stored list, here an empty one.
  AddHandler(*Form, 10);
  EXPECT_FALSE(Form->ConfModified());
  EXPECT_FALSE(Form->actSave->isEnabled());

  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  EXPECT_EQ(Form->LocDM().dxEvtHandlers->RecordCount(), 0) << "the login loads the stored handlers";
  EXPECT_FALSE(Form->actSave->isEnabled());
  // Event 180 differs from the 10 used before the login, so the stored row below can't be the
  // discarded one.
  AddHandler(*Form, 180);
  EXPECT_TRUE(Form->actSave->isEnabled());

  Form->actSave->trigger();
  EXPECT_FALSE(Form->actSave->isEnabled());
  const std::vector<core::THandlerListRow> Stored = StoredHandlers();
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Stored[0].ScriptFile, Script.toStdString());
  EXPECT_EQ(Stored[0].Event, 180);
  EXPECT_EQ(Stored[0].Priority, NewHandlerPriority);
}

TEST_F(MainFormTest, HandlerWithAMissingScriptSurvivesASave) {
  {
    // One script path doesn't exist and the other is the fixture's file. The rows are written
    // straight to the database, before the form loads them.
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.SetAllScripts(std::string(core::GlobalID),
                                       {{"/nonexistent/audit.js", 200, 10}, {Script.toStdString(), 10, 10}}));
  }
  auto Form = ShowForm();
  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  TMemTable& Handlers = *Form->LocDM().dxEvtHandlers;
  ASSERT_EQ(Handlers.RecordCount(), 2);
  // Changes just the second row, so the row with the missing script goes through load and save
  // untouched. Save must neither drop it nor fail because of it.
  Handlers.SetValue(1, fields::Priority, 20);
  Handlers.Post();
  ASSERT_TRUE(Form->Save());
  const std::vector<core::THandlerListRow> Stored = StoredHandlers();
  ASSERT_EQ(Stored.size(), 2u);
  EXPECT_EQ(Stored[0].ScriptFile, "/nonexistent/audit.js");
  EXPECT_EQ(Stored[1].Priority, 20);
}

TEST_F(MainFormTest, DeleteIsDisabledForTheLoggedInAdministrator) {
  auto Form = ShowForm();
  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  Form->Ribbon->SetActiveTab(TMainForm::rtUsers);
  EXPECT_EQ(Form->pgcMain->currentWidget(), Form->tsUsers);
  // The fixture's accounts are admin, bob and carol, so the logged-in administrator comes first by
  // name and Delete starts out disabled.
  ASSERT_EQ(Form->LocDM().dxUsers->RecordCount(), 3);
  EXPECT_EQ(Form->SelectedUsername(), QStringLiteral("admin")) << "the first row by name has the focus";
  EXPECT_TRUE(Form->actEdit->isEnabled());
  EXPECT_TRUE(Form->actClone->isEnabled());
  EXPECT_FALSE(Form->actDelete->isEnabled());

  TMemTable& Users = *Form->LocDM().dxUsers;
  // Finds carol by name, so the test doesn't depend on her position in the list.
  for (int Row = 0; Row < Users.RecordCount(); ++Row) {
    if (Users.Value(Row, fields::Username) == QStringLiteral("carol")) Form->UsersGrid->SetCurrentRow(Row);
  }
  EXPECT_EQ(Form->SelectedUsername(), QStringLiteral("carol"));
  EXPECT_TRUE(Form->actDelete->isEnabled());
  // data() without a role asks for the display text, which must be empty in the image column.
  EXPECT_EQ(Users.index(Form->UsersGrid->CurrentRow(), Users.FieldIndex(fields::UserImg)).data().toString(), QString());

  // If the reload put the focus back on the first row, this would give "admin".
  Form->RefreshUsers();
  EXPECT_EQ(Form->SelectedUsername(), QStringLiteral("carol")) << "a reload keeps the focused account";
}

TEST_F(MainFormTest, CancelOnCloseKeepsTheChanges) {
  auto Form = ShowForm();
  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  AddHandler(*Form, 10);

  QString Question;
  TModalHandler Cancel;
  Cancel.Answer(QMessageBox::Cancel, &Question);
  // close() returns false when the window refuses the close event, which is how Cancel shows here.
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Cancel.Done());
  EXPECT_EQ(Question, QStringLiteral("Configuration has been modified. Do you want to save your changes before "
                                     "closing the Corvane management console?"));
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->ConfModified());
  EXPECT_EQ(Form->LocDM().dxEvtHandlers->RecordCount(), 1);

  // The modification is still pending, so the second close asks again. No lets the window close,
  // and the row that existed only in memory never reaches the database.
  TModalHandler No;
  No.Answer(QMessageBox::No);
  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(StoredHandlers().empty());
}

TEST_F(MainFormTest, YesOnCloseSavesAndAFailedSaveKeepsTheWindowOpen) {
  auto Form = ShowForm();
  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  AddHandler(*Form, 10);
  {
    core::TCVDBObj Database(DatabaseFile());
    // Renaming the table makes the save fail. It has to happen after the login, which loads the
    // handlers from that table.
    Database.DBObj.Execute("ALTER TABLE EVTHANDLERS RENAME TO EVTHANDLERS_AWAY");
  }
  QString Error;
  TModalHandler Failing;
  // The answers are used in order: Yes to the question about saving, then Ok to the error box that
  // the failed save brings up.
  Failing.Answer(QMessageBox::Yes).Answer(QMessageBox::Ok, &Error);
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Failing.Done());
  EXPECT_EQ(Error, QStringLiteral("The server-wide event handlers could not be saved to the configuration database"));
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->ConfModified());

  {
    core::TCVDBObj Database(DatabaseFile());
    Database.DBObj.Execute("ALTER TABLE EVTHANDLERS_AWAY RENAME TO EVTHANDLERS");
  }
  // The change is still marked as unsaved, so closing asks once more. With the table back, the
  // same row is saved without being entered again.
  TModalHandler Saving;
  Saving.Answer(QMessageBox::Yes);
  EXPECT_TRUE(Form->close());
  EXPECT_EQ(StoredHandlers().size(), 1u);
}

TEST_F(MainFormTest, FailuresInsideActionsAreShownNotThrown) {
  auto Form = ShowForm();
  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  {
    core::TCVDBObj Database(DatabaseFile());
    // Done after the login, which needs the accounts; the Users tab then fails when it reads the
    // list.
    Database.DBObj.Execute("ALTER TABLE USERS RENAME TO USERS_AWAY");
  }
  QString Error;
  TModalHandler Box;
  Box.Answer(QMessageBox::Ok, &Error);
  // The call must return normally with the error shown in a box. An exception that escaped from
  // here would end the test.
  Form->Ribbon->SetActiveTab(TMainForm::rtUsers);
  EXPECT_TRUE(Box.Done());
  EXPECT_EQ(Error, QStringLiteral("The user list could not be read from the configuration database"));
}

TEST_F(MainFormTest, MissingDatabaseRefusesTheLogin) {
  // Removed before the window is created, so the console never sees the database that SetUp made.
  std::filesystem::remove(DatabaseFile());
  auto Form = ShowForm();
  TModalHandler Box;
  Box.Answer(QMessageBox::Ok);
  // "admin" with no password is what the first-access hint suggests; a missing database must not
  // be taken for one that nobody has configured yet.
  Login(*Form, QStringLiteral("admin"), QString());
  EXPECT_TRUE(Box.Done());
  EXPECT_FALSE(Form->LoggedIn());
  EXPECT_FALSE(std::filesystem::exists(DatabaseFile())) << "the console never creates the database";
}

TEST_F(MainFormTest, RibbonTabsSwitchPagesAndTellTheMonitor) {
  auto Form = ShowForm();
  Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
  int Activated = 0;
  int Deactivated = 0;
  int Tarpit = 0;
  // Connected after the login, so tab changes made by the login itself are not counted.
  QObject::connect(Form.get(), &TMainForm::MonitorActivated, [&] { ++Activated; });
  QObject::connect(Form.get(), &TMainForm::MonitorDeactivated, [&] { ++Deactivated; });
  QObject::connect(Form.get(), &TMainForm::TarpitActivated, [&] { ++Tarpit; });
  // The counts follow from the route: Monitoring (activated 1), Tarpit (deactivated 1, tarpit 1),
  // Monitoring (activated 2), Main (deactivated 2).
  Form->Ribbon->SetActiveTab(TMainForm::rtMonitoring);
  EXPECT_EQ(Form->pgcMain->currentWidget(), Form->tsMonitor);
  Form->Ribbon->SetActiveTab(TMainForm::rtTarpit);
  EXPECT_EQ(Form->pgcMain->currentWidget(), Form->tsTarpit);
  Form->Ribbon->SetActiveTab(TMainForm::rtMonitoring);
  Form->Ribbon->SetActiveTab(TMainForm::rtMain);
  EXPECT_EQ(Form->pgcMain->currentWidget(), Form->tsMain);
  EXPECT_EQ(Activated, 2);
  EXPECT_EQ(Deactivated, 2);
  EXPECT_EQ(Tarpit, 1);
}

}  // namespace
}  // namespace corvane::console
