// Screenshots of the management console against a demo data folder: the login page with its
// first-access hint, the main window on each settings page and on the Users tab, and the pages
// of the user dialog. Each
// window is drawn by the program itself, so the pictures do not depend on a window manager.
//
//   CORVANE_DATA_DIR=<empty folder> corvane_console_screenshots <output folder>
#include <QApplication>
#include <QDir>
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

#include "console/BalloonHint.h"
#include "console/DBGrid.h"
#include "console/EventHandlingPage.h"
#include "console/HandlerGrid.h"
#include "console/LoginPage.h"
#include "console/MainForm.h"
#include "console/Ribbon.h"
#include "console/UserDlg.h"
#include "console/skin/CorvaneBlack.h"
#include "tests/console/demo/DemoData.h"

using namespace corvane::console;

namespace {

constexpr char DemoPassword[] = "demo-admin";

void Pump(int Milliseconds) {
  QEventLoop Loop;
  QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// The window as drawn, with the top-level popups that belong to it (the balloon hint) drawn
// over it where they stand.
QPixmap Shot(TMainForm& Form) {
  QPixmap Picture = Form.grab();
  QPainter Painter(&Picture);
  if (Form.FirstAccessHint->isVisible()) {
    Painter.drawPixmap(Form.FirstAccessHint->pos() - Form.mapToGlobal(QPoint(0, 0)), Form.FirstAccessHint->grab());
  }
  return Picture;
}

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
    test::MakeDemoData(DemoPassword);
    TMainForm Form;
    Form.resize(1120, 720);
    Form.show();
    Pump(200);  // the first-access hint shows 100 ms after the window
    if (!Save(Form, Output, "console-login.png")) return 1;

    Form.FirstAccessHint->hide();
    Form.LoginPage->edUsername->setText(QStringLiteral("admin"));
    Form.LoginPage->edPassword->setText(QLatin1String(DemoPassword));
    Form.LoginPage->btnLogin->click();
    if (!Form.LoggedIn()) throw std::runtime_error("the demo administrator could not log in");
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

    TUserDlg Dialog(Form.LocDM(), &Form);
    if (!Dialog.LoadUser("bob")) throw std::runtime_error("the demo account could not be loaded");
    Dialog.show();
    const char* UserPages[] = {"user-general.png", "user-security.png", "user-pki.png", "user-folders.png",
                               "user-event-handling.png"};
    for (int Page = 0; Page < Dialog.pcUser->count(); ++Page) {
      Dialog.pcUser->setCurrentIndex(Page);
      if (!SaveWidget(Dialog, Output, UserPages[Page])) return 1;
    }
  } catch (const std::exception& Error) {
    std::cerr << Error.what() << "\n";
    return 1;
  }
  return 0;
}
