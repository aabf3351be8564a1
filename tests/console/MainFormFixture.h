// A data folder with a configuration database (the global account, a settings row of the
// schema's defaults, the administrator "admin" and two accounts) and the main window on it.
#pragma once

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <memory>

#include "console/LoginPage.h"
#include "console/MainForm.h"
#include "tests/console/ConsoleTestSupport.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::console::test {

inline constexpr char AdminPassword[] = "s3cret!";

class TMainFormFixture : public core::TDataFolderTest {
protected:
  void SetUp() override {
    std::filesystem::create_directories(DataFolder());
    MakeConfigDatabase(DatabaseFile(), {{"admin", AdminPassword, true},
                                        {"bob", "pw", false, false, true, true},
                                        {"carol", "", false, true, false, true, true, "Disabled contractor"}});
    core::TCVDBObj Database(DatabaseFile());
    Database.DBObj.Prepare("INSERT INTO MAINCFG (CCONFID) VALUES (?)").Bind(core::GlobalID).Execute();
    // An existing script for handler rows.
    Script = QString::fromStdString(DataFolder() + "blocklist.pas");
    QFile(Script).open(QIODevice::WriteOnly);
  }

  static std::unique_ptr<TMainForm> ShowForm() {
    auto Form = std::make_unique<TMainForm>();
    Form->show();
    QApplication::processEvents();
    return Form;
  }

  static void Login(TMainForm& Form, const QString& Username, const QString& Password) {
    Form.LoginPage->edUsername->setText(Username);
    Form.LoginPage->edPassword->setText(Password);
    Form.LoginPage->btnLogin->click();
  }

  static std::unique_ptr<TMainForm> LoggedInForm() {
    auto Form = ShowForm();
    Login(*Form, QStringLiteral("admin"), QLatin1String(AdminPassword));
    return Form;
  }

  // A settings column as the database holds it, in its text form.
  std::string StoredSetting(const std::string& Column) const {
    core::TCVDBObj Database(DatabaseFile());
    auto Row = Database.DBObj.Prepare("SELECT " + Column + " FROM MAINCFG WHERE CCONFID=?").Bind(core::GlobalID);
    return Row.Step() ? Row.ColumnText(0) : std::string("(no row)");
  }

  QString Script;
};

}  // namespace corvane::console::test
