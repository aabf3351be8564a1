// The hot backup dialog, and the ribbon's restore hand-over to the restore utility. The
// backup itself (online copy of the live database, archive) is core::THotBackup.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace corvane::console {

class TMainForm;

inline constexpr char RestoreProgram[] = "CVRestore";

class TBakDlg : public QDialog {
  Q_OBJECT
public:
  explicit TBakDlg(QWidget* Parent = nullptr);

  // Shows a new dialog modally; its result.
  static int Execute(QWidget* Parent);

  QComboBox* cbBakWhat;
  QLineEdit* edFilename;
  QToolButton* btnBrowse;
  QPushButton* btnBackup;
  QLabel* lblStatus;
  QProgressBar* pbProgress;

  // Runs the backup into edFilename's file; false (the dialog stays ready for another try)
  // after a failure, which was shown.
  bool RunBackup();

private:
  void ChooseDestination();
  void BackupClick();
  void SetStatus(const QString& Text);

  bool FDone = false;
};

// The ribbon's "Restore": asks, saves pending changes when told to, lets the administrator
// pick an archive, starts the restore utility from the console's folder with it and closes
// the console. The utility's path can be replaced by tests.
void RestoreConfiguration(TMainForm& Form, const QString& Program = QString());

// Connects the window's Backup and Restore actions.
void ConnectBackupActions(TMainForm& Form);

}  // namespace corvane::console
