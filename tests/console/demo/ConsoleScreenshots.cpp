// Screenshots of the management console against a demo data folder: the login page with its
// first-access hint, the main window on each settings page and on the Users tab, and the pages
// of the user dialog. Each
// window is drawn by the program itself, so the pictures do not depend on a window manager.
//
//   CORVANE_DATA_DIR=<empty folder> corvane_console_screenshots <output folder>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QEventLoop>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QDialog>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <tuple>

#include "console/BakDlg.h"
#include "console/BalloonHint.h"
#include "console/DBGrid.h"
#include "console/EventHandlingPage.h"
#include "console/HandlerGrid.h"
#include "console/LoginPage.h"
#include "console/MainForm.h"
#include "console/Ribbon.h"
#include "console/UserDlg.h"
#include "console/dlgImportPK.h"
#include "console/dlgKeyBits.h"
#include "console/dlgKeyGen.h"
#include "core/CVDBObject.h"
#include "core/RTMDBObj.h"
#include "platform/Clock.h"
#include "tools/restore/URestoreProg.h"
#include "console/skin/CorvaneBlack.h"
#include "tests/console/demo/DemoData.h"

using namespace corvane::console;

namespace {

constexpr char DemoPassword[] = "demo-admin";

// Runs a local event loop until the timer ends it. The program never calls Application.exec(), so
// timers, layout and repaints get their turn mainly during these waits.
void Pump(int Milliseconds) {
  QEventLoop Loop;
  QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// The window as drawn, with the top-level popups that belong to it (the balloon hint) drawn
// over it where they stand.
QPixmap Shot(TMainForm& Form) {
  // The hint is a window of its own, so grabbing the form does not include it. It is painted in
  // separately, and only while visible; once main hides it, later pictures show the form alone.
  QPixmap Picture = Form.grab();
  QPainter Painter(&Picture);
  if (Form.FirstAccessHint->isVisible()) {
    // A top-level widget's pos() is in screen coordinates, so the form's own screen origin is
    // subtracted to get a place inside the picture. With the form at (100, 80) and the hint at
    // (300, 200), it is drawn at (200, 120).
    Painter.drawPixmap(Form.FirstAccessHint->pos() - Form.mapToGlobal(QPoint(0, 0)), Form.FirstAccessHint->grab());
  }
  return Picture;
}

// QPixmap::save picks the image format from the extension in Name. Written paths go to standard
// output and failures to standard error; main turns a false result into exit code 1.
bool SaveShot(const QPixmap& Picture, const QDir& Folder, const char* Name) {
  const QString File = Folder.filePath(QLatin1String(Name));
  if (!Picture.save(File)) {
    std::cerr << "could not write " << File.toStdString() << "\n";
    return false;
  }
  std::cout << File.toStdString() << "\n";
  return true;
}

bool Save(TMainForm& Form, const QDir& Folder, const char* Name) {
  Pump(300);
  return SaveShot(Shot(Form), Folder, Name);
}

bool SaveWidget(QWidget& Widget, const QDir& Folder, const char* Name) {
  Pump(300);
  return SaveShot(Widget.grab(), Folder, Name);
}

}  // namespace

int main(int argc, char** argv) {
  const char* DataFolder = std::getenv("CORVANE_DATA_DIR");
  // An empty variable counts as unset. Wrong usage exits with 2, a failure during the run with 1.
  if (argc != 2 || DataFolder == nullptr || *DataFolder == '\0') {
    std::cerr << "usage: CORVANE_DATA_DIR=<empty folder> corvane_console_screenshots <output folder>\n";
    return 2;
  }
  QApplication Application(argc, argv);
  RegisterSkinPainters(Application);
  const QDir Output(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(Output.path())) {
    std::cerr << "could not create " << argv[1] << "\n";
    return 1;
  }
  try {
    // The data must exist before the form is built and logs in. A second run against the same
    // folder throws here, because the administrator then already has a password.
    test::MakeDemoData(DemoPassword);
    TMainForm Form;
    Form.resize(1120, 720);
    Form.show();
    Pump(200);  // the first-access hint shows 100 ms after the window
    if (!Save(Form, Output, "console-login.png")) return 1;

    Form.FirstAccessHint->hide();
    Form.LoginPage->edUsername->setText(QStringLiteral("admin"));
    Form.LoginPage->edPassword->setText(QLatin1String(DemoPassword));
    // click() emits the button's signal within the call, so the login result can be tested
    // straight after it.
    Form.LoginPage->btnLogin->click();
    if (!Form.LoggedIn()) throw std::runtime_error("the demo administrator could not log in");
    // Each entry ties a settings page to its file name; the TMainForm constants serve directly as
    // indexes into pcSettings.
    const std::pair<int, const char*> Pages[] = {
        {TMainForm::spGeneral, "console-general.png"},   {TMainForm::spSecurity, "console-security.png"},
        {TMainForm::spSSH, "console-ssh-sftp.png"},      {TMainForm::spAdvanced, "console-advanced.png"},
        {TMainForm::spSMTP, "console-smtp.png"},         {TMainForm::spEventHandling, "console-event-handling.png"}};
    Form.EventHandlingPage->EventView->SetCurrentRow(0);
    for (const auto& [Page, Name] : Pages) {
      Form.pcSettings->setCurrentIndex(Page);
      if (!Save(Form, Output, Name)) return 1;
    }

    Form.Ribbon->SetActiveTab(TMainForm::rtUsers);
    if (!Save(Form, Output, "console-users.png")) return 1;

    // This and the later dialogs that have the form as parent are declared after it, so they are
    // destroyed first and detach themselves. The form would otherwise try to delete stack objects
    // as its children.
    TUserDlg Dialog(Form.LocDM(), &Form);
    if (!Dialog.LoadUser("bob")) throw std::runtime_error("the demo account could not be loaded");
    Dialog.show();
    // The names follow the tab order and there must be one for each tab: the loop below is bounded
    // by pcUser->count(), not by the length of this array.
    const char* UserPages[] = {"user-general.png", "user-security.png", "user-pki.png", "user-folders.png",
                               "user-event-handling.png"};
    for (int Page = 0; Page < Dialog.pcUser->count(); ++Page) {
      Dialog.pcUser->setCurrentIndex(Page);
      if (!SaveWidget(Dialog, Output, UserPages[Page])) return 1;
    }
    // The Tarpit and Monitor pages, with a live-monitor database as a running server keeps it.
    const double Now = corvane::platform::Now();
    // Times are counted in days, so Now - 3.2 lies a little over three days back, Now - 0.4 is 9.6
    // hours ago and Now - 0.01 about 14 minutes ago. The addresses come from ranges reserved for
    // documentation.
    Form.DBO()->SetAllTarpit({{"203.0.113.45", Now - 3.2, corvane::core::TarpitPermanent},
                              {"198.51.100.7", Now - 0.4, corvane::core::TarpitTemporary},
                              {"192.0.2.199", Now - 0.01, corvane::core::TarpitTemporary}});
    // Shifting left by 20 turns mebibytes into bytes: 48213 becomes 50,554,994,688. That exceeds
    // 32 bits, so the operand is made int64_t before the shift.
    Form.DBO()->UpdateUDStats(int64_t{48213} << 20, int64_t{191077} << 20);
    Form.Ribbon->SetActiveTab(TMainForm::rtTarpit);
    if (!Save(Form, Output, "console-tarpit.png")) return 1;
    corvane::core::TRTMDBObj Live;
    // The first entry names std::tuple so that the element type can be deduced; the other braces
    // convert to it. An empty user stands for a session that has not authenticated, and
    // SuccessAuth is skipped for it.
    for (const auto& [Thread, Address, User] : {std::tuple{0x00004D2Au, "192.168.10.23", "bob"},
                                               {0x00004D31u, "10.20.0.7", "carol"}, {0x00004D3Fu, "172.16.4.2", ""}}) {
      Live.NewSession(Thread, Address);
      if (*User != '\0') Live.SuccessAuth(Thread, User);
      Live.UpdateUDStats(Thread, int64_t{734} << 20, int64_t{1650} << 20);
    }
    for (const char* Line : {"bob has successfully authenticated via Password", "SFTP subsystem started",
                             "Opened /reports/2026-12.csv for reading", "Closed /reports/2026-12.csv (734 MB sent)"}) {
      // The lines belong to the first session above. SessionToSpy below must name the same thread,
      // written as eight hexadecimal digits.
      Live.LogBuf(0x00004D2A, 125, Line);
    }
    Form.SessionToSpy = "00004D2A";
    Form.Ribbon->SetActiveTab(TMainForm::rtMonitoring);
    // With the 300 ms in Save, the page gets about 1.5 seconds of event processing before it is
    // drawn.
    Pump(1200);
    if (!Save(Form, Output, "console-monitor.png")) return 1;
    Form.Ribbon->SetActiveTab(TMainForm::rtMain);

    TBakDlg Backup(&Form);
    Backup.cbBakWhat->setCurrentIndex(1);
    Backup.edFilename->setText(QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-demo.cbak")));
    Backup.show();
    if (!SaveWidget(Backup, Output, "backup-dialog.png")) return 1;
    Backup.btnBackup->click();
    // The button's caption is the sign of success: it must read "Close" after the click. The
    // archive is then deleted, as only the picture of the finished dialog is wanted.
    if (Backup.btnBackup->text() != QStringLiteral("Close")) throw std::runtime_error("the demo backup failed");
    QFile::remove(Backup.edFilename->text());
    if (!SaveWidget(Backup, Output, "backup-done.png")) return 1;
    Backup.hide();

    TdlgKeyBits KeyBits(&Form);
    KeyBits.show();
    if (!SaveWidget(KeyBits, Output, "key-bits.png")) return 1;
    KeyBits.hide();
    TdlgKeyGen KeyGen(&Form);
    KeyGen.edFile->setText(QStringLiteral("/home/admin/keys/bob.ppk"));
    KeyGen.show();
    if (!SaveWidget(KeyGen, Output, "key-generate.png")) return 1;
    KeyGen.hide();
    TdlgImportPK ImportPK(&Form);
    // The key text is shortened and only there to be seen; no button is pressed, so nothing is
    // imported.
    ImportPK.mmKey->setPlainText(QStringLiteral("ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC7... bob@laptop"));
    ImportPK.show();
    if (!SaveWidget(ImportPK, Output, "key-import.png")) return 1;
    ImportPK.hide();

    corvane::restore::TdlgRProg Progress({});
    Progress.lbDoing->setText(QStringLiteral("Restoring configuration from archive..."));
    Progress.pbDoing->setValue(50);
    // This dialog is never shown, so it is sized to its contents explicitly and grabbed at once
    // without waiting for events.
    Progress.adjustSize();
    if (!SaveShot(Progress.grab(), Output, "restore-progress.png")) return 1;
  } catch (const std::exception& Error) {
    std::cerr << Error.what() << "\n";
    return 1;
  }
  return 0;
}
