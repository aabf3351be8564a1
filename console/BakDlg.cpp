/*
 * Offers a hot backup in a modal dialog and hands a restore over to a separate program. A click on
 * Backup leads through BackupClick to RunBackup, which runs THotBackup on the calling thread and
 * shows its progress through callbacks; after a success FDone turns the same button into Close.
 * RestoreConfiguration asks its questions first, starts the utility with the chosen archive and
 * then closes the main form. ConnectBackupActions ties both to the form's actions.
 */
#include "console/BakDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "console/FileDialogs.h"
#include "console/GuardedSlot.h"
#include "console/MainForm.h"
#include "console/MessageBoxes.h"
#include "core/HotBackup.h"
#include "platform/Process.h"

namespace corvane::console {

namespace {

// Shared by the save dialog and the restore dialog, so both offer the same kind of file.
constexpr char BackupFilter[] = "Corvane Backup Files (*.cbak)|*.cbak";

// A read-only field that opens the save dialog when clicked.
class TClickField : public QLineEdit {
public:
  using QLineEdit::QLineEdit;
  // A plain callback does the work of a signal, which would need Q_OBJECT and its generated code
  // for this local class.
  std::function<void()> OnClick;

protected:
  void mousePressEvent(QMouseEvent* Event) override {
    // The base class handles the press first, because OnClick opens a modal dialog and returns
    // only when that is closed.
    QLineEdit::mousePressEvent(Event);
    if (OnClick) OnClick();
  }
};

}  // namespace

TBakDlg::TBakDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Corvane Hot Backup"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(18, 16, 18, 16);
  Layout->setSpacing(10);
  auto* Note = new QLabel(QStringLiteral(
      "Corvane can perform a <b>hot backup</b>, without the need to stop and restart the Corvane system "
      "service. Please select below what you want to include in your backup package."), this);
  Note->setProperty("note", true);
  Note->setWordWrap(true);
  Layout->addWidget(Note);

  auto* Fields = new QGridLayout();
  Fields->setHorizontalSpacing(8);
  Fields->setVerticalSpacing(6);
  Fields->addWidget(new QLabel(QStringLiteral("Perform hot backup of:"), this), 0, 0, 1, 2);
  cbBakWhat = new QComboBox(this);
  cbBakWhat->addItems({QStringLiteral("configuration and user database only"),
                       QStringLiteral("configuration, user database, and scripts associated to event-handlers")});
  Fields->addWidget(cbBakWhat, 1, 0, 1, 2);
  Fields->addWidget(new QLabel(QStringLiteral("Backup file destination:"), this), 2, 0, 1, 2);
  auto* Field = new TClickField(this);
  Field->OnClick = [this] { RunGuarded(this, [this] { ChooseDestination(); }); };
  edFilename = Field;
  // Nothing can be typed here, so the path comes from ChooseDestination, which the field and the
  // browse button both open.
  edFilename->setReadOnly(true);
  btnBrowse = new QToolButton(this);
  btnBrowse->setText(QStringLiteral("..."));
  Fields->addWidget(edFilename, 3, 0);
  Fields->addWidget(btnBrowse, 3, 1);
  Layout->addLayout(Fields);

  lblStatus = new QLabel(this);
  QFont Bold = lblStatus->font();
  Bold.setBold(true);
  lblStatus->setFont(Bold);
  lblStatus->hide();
  pbProgress = new QProgressBar(this);
  pbProgress->setRange(0, 100);
  pbProgress->hide();
  Layout->addWidget(lblStatus);
  Layout->addWidget(pbProgress);
  btnBackup = new QPushButton(QStringLiteral("Backup"), this);
  btnBackup->setDefault(true);
  // There is no destination yet; the textChanged handler below enables the button once the field
  // holds more than blanks.
  btnBackup->setEnabled(false);
  Layout->addWidget(btnBackup, 0, Qt::AlignRight);
  // The status line and the bar appear later; the dialog grows for them instead of squeezing.
  Layout->setSizeConstraint(QLayout::SetMinimumSize);
  setMinimumWidth(520);

  connect(btnBrowse, &QToolButton::clicked, this, GuardedSlot(this, &TBakDlg::ChooseDestination));
  connect(edFilename, &QLineEdit::textChanged, this,
          [this] { btnBackup->setEnabled(FDone || !edFilename->text().trimmed().isEmpty()); });
  connect(btnBackup, &QPushButton::clicked, this, GuardedSlot(this, &TBakDlg::BackupClick));
}

int TBakDlg::Execute(QWidget* Parent) {
  TBakDlg Dialog(Parent);
  // Gives Accepted only when the dialog is left through the Close button after a backup;
  // dismissing it with Escape gives Rejected, even if a backup was made.
  return Dialog.exec();
}

void TBakDlg::ChooseDestination() {
  QFileDialog Dialog(this, QStringLiteral("Backup destination"));
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setNameFilters(NameFilters(QLatin1String(BackupFilter)));
  // A name typed without an extension gets this one: "monday" becomes "monday.cbak".
  Dialog.setDefaultSuffix(QStringLiteral("cbak"));
  // Cancelling keeps the destination chosen before.
  if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()) {
    edFilename->setText(QDir::toNativeSeparators(Dialog.selectedFiles().front()));
  }
}

void TBakDlg::SetStatus(const QString& Text) {
  lblStatus->setText(Text);
  // The backup occupies the thread that draws the window, so the new text appears only if events
  // are processed here. User input is held back, otherwise a second click could enter BackupClick
  // while the backup is still running.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TBakDlg::RunBackup() {
  lblStatus->show();
  pbProgress->show();
  adjustSize();
  core::THotBackup Backup;
  // Both callbacks use this dialog. Backup is a local object, so they end with it when RunBackup
  // returns.
  Backup.OnStatus = [this](const std::string& Text) { SetStatus(QString::fromStdString(Text)); };
  Backup.OnProgress = [this](int32_t Percent) { pbProgress->setValue(Percent); };
  const QString Destination = edFilename->text().trimmed();
  try {
    // Index 1 is the second entry of cbBakWhat, the one that includes the scripts; reordering the
    // entries would change what is backed up.
    Backup.Run(Destination.toStdString(), cbBakWhat->currentIndex() == 1);
  } catch (const std::exception& E) {
    // After a failure the status line and the bar stay visible and false is returned, so FDone
    // remains unset and the same button can try again.
    SetStatus(QStringLiteral("An error occurred"));
    WarningBox(this, QString::fromStdString(E.what()));
    return false;
  }
  // Opens the folder that holds the backup, not the backup file itself.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Destination).absolutePath()));
  SetStatus(QStringLiteral("Backup completed"));
  // Fills the bar whatever percentage was reported last.
  pbProgress->setValue(100);
  return true;
}

// The button has two roles, chosen by FDone: it starts the backup until one has succeeded, and
// from then on it closes the dialog.
void TBakDlg::BackupClick() {
  if (FDone) {
    accept();
    return;
  }
  if (RunBackup()) {
    FDone = true;
    btnBackup->setText(QStringLiteral("Close"));
    // The inputs are locked only after a success, so that they keep showing what was backed up;
    // after a failure they stay open for another choice.
    cbBakWhat->setEnabled(false);
    btnBrowse->setEnabled(false);
    edFilename->setEnabled(false);
  }
}

// Every step before the utility starts can still be cancelled, and the console then stays open.
// Unsaved changes are dealt with first: refusing to save, or a save that fails, ends the restore.
void RestoreConfiguration(TMainForm& Form, const QString& Program) {
  if (Form.ConfModified()) {
    if (!ConfirmBox(&Form, QStringLiteral("Cannot execute the restore function if there are unsaved changes to the "
                                          "current configuration. Do you want to save your configuration now?"))) {
      return;
    }
    if (!Form.Save()) return;
  }
  if (!ConfirmBox(&Form, QStringLiteral("Restoring configuration and scripts cannot requires to stop and restart the Corvane "
                                        "system service as well as the management console. Are you sure you want to "
                                        "do that now?"))) {
    return;
  }
  QFileDialog Dialog(&Form, QStringLiteral("Select Corvane backup archive to restore..."));
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setNameFilters(NameFilters(QLatin1String(BackupFilter)));
  Dialog.setDefaultSuffix(QStringLiteral("cbak"));
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
  // An empty Program means the restore utility in the console's own folder; a caller can name
  // another one.
  const std::string Utility =
      (Program.isEmpty() ? QDir(QApplication::applicationDirPath()).filePath(QLatin1String(RestoreProgram)) : Program)
          .toStdString();
  // The program path is passed twice, once as the file to start and once as the first argument,
  // ahead of the archive path. A result of 0 means that it did not start.
  if (platform::StartDetached(Utility, {Utility, Dialog.selectedFiles().front().toStdString()}) == 0) {
    WarningBox(&Form, QStringLiteral("Unable to run the configuration restore utility. This installation of Corvane "
                                     "may be corrupted"));
    return;
  }
  // Reached only once the utility is running, so a failed start does not cost the user the open
  // console.
  Form.close();
}

void ConnectBackupActions(TMainForm& Form) {
  // Form is also the context object of both connections, so they end when it is destroyed and the
  // captured reference is not used afterwards.
  QObject::connect(Form.actBackup, &QAction::triggered, &Form, [&Form] { RunGuarded(&Form, [&] { TBakDlg::Execute(&Form); }); });
  QObject::connect(Form.actRestore, &QAction::triggered, &Form, [&Form] { RunGuarded(&Form, [&] { RestoreConfiguration(Form); }); });
}

}  // namespace corvane::console
