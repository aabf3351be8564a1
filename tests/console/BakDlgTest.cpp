// The hot backup dialog and the ribbon's restore hand-over.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <fstream>
#include <sstream>

#include "console/BakDlg.h"
#include "tests/console/MainFormFixture.h"

namespace corvane::console::test {
namespace {

namespace fs = std::filesystem;

using BakDlgTest = TMainFormFixture;

// Drives the backup dialog and the restore command through their widgets, with a TModalHandler
// taking the user's part when a modal box opens. The first test keeps one dialog through a blank
// name, a failed backup and a successful one, so each stage starts from what the last one left.
// The second calls RestoreConfiguration twice on one form, first declined, then confirmed, with a
// shell script as the utility.
TEST_F(BakDlgTest, BackupRunsOnceThenOnlyCloses) {
  TBakDlg Dialog;
  EXPECT_FALSE(Dialog.btnBackup->isEnabled());
  EXPECT_FALSE(Dialog.lblStatus->isVisibleTo(&Dialog));
  EXPECT_EQ(Dialog.cbBakWhat->currentIndex(), 0);
  Dialog.edFilename->setText(QStringLiteral("   "));
  EXPECT_FALSE(Dialog.btnBackup->isEnabled());

  // A failure is shown and leaves the dialog ready for another attempt.
  Dialog.edFilename->setText(QString::fromStdString(Temp.File("missing folder/x.cbak")));
  QString Warning;
  TModalHandler Handler;
  // The answer is set up before the click, because the warning box blocks inside click() and only
  // the handler's timer can close it.
  Handler.Answer(QMessageBox::Ok, &Warning);
  Dialog.btnBackup->click();
  EXPECT_TRUE(Handler.Done());
  EXPECT_FALSE(Warning.isEmpty());
  EXPECT_EQ(Dialog.lblStatus->text(), QStringLiteral("An error occurred"));
  EXPECT_EQ(Dialog.btnBackup->text(), QStringLiteral("Backup"));

  const std::string Archive = Temp.File("monday.cbak");
  Dialog.edFilename->setText(QString::fromStdString(Archive));
  Dialog.cbBakWhat->setCurrentIndex(1);
  Dialog.btnBackup->click();
  EXPECT_TRUE(fs::exists(Archive));
  EXPECT_EQ(Dialog.lblStatus->text(), QStringLiteral("Backup completed"));
  EXPECT_EQ(Dialog.pbProgress->value(), 100);
  EXPECT_EQ(Dialog.btnBackup->text(), QStringLiteral("Close"));
  Dialog.btnBackup->click();
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
}

// The utility gets the chosen path as one parameter, spaces and all, and the console closes;
// a No leaves everything as it was.
TEST_F(BakDlgTest, RestoreHandsTheArchiveToTheUtilityAndCloses) {
  const std::string Received = Temp.File("received");
  const std::string Utility = Temp.File("fake restore");
  // The temporary stream closes the script before it is run. The script prints a bar after each
  // parameter, so a path split at its space would arrive as two pieces, "my|backups/monday.cbak|"
  // at the end.
  std::ofstream(Utility) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << Received << "'\n";
  fs::permissions(Utility, fs::perms::owner_all);
  const std::string Archive = Temp.File("my backups/monday.cbak");
  fs::create_directories(fs::path(Archive).parent_path());
  std::ofstream(Archive) << "x";

  auto Form = LoggedInForm();
  {
    TModalHandler Handler;
    Handler.Answer(QMessageBox::No);
    RestoreConfiguration(*Form, QString::fromStdString(Utility));
    EXPECT_TRUE(Handler.Done());
    EXPECT_TRUE(Form->isVisible());
  }
  TModalHandler Handler;
  Handler.Answer(QMessageBox::Yes).Then<QFileDialog>([&Archive](QFileDialog& Dialog) {
    Dialog.selectFile(QString::fromStdString(Archive));
    QMetaObject::invokeMethod(&Dialog, "accept", Qt::QueuedConnection);
  });
  RestoreConfiguration(*Form, QString::fromStdString(Utility));
  EXPECT_TRUE(Handler.Done());
  // The utility is a process of its own and may write later. The size counts too, since the shell
  // creates the file before printf fills it.
  EXPECT_TRUE(WaitFor([&] { return fs::exists(Received) && fs::file_size(Received) > 0; }));
  std::stringstream Text;
  Text << std::ifstream(Received).rdbuf();
  EXPECT_EQ(Text.str(), Archive + "|");
  EXPECT_FALSE(Form->isVisible());
}

}  // namespace
}  // namespace corvane::console::test
