// The user dialog: one account with its rights, authentication methods, services, address
// lists, public keys, virtual folders and its own event handlers, loaded from and saved to the
// configuration database through a database object of its own. The key, folder and handler
// grids work on the data module's shared tables.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace corvane::core {
class TCorvaneUser;
}

namespace corvane::console {

class TAddressList;
class TDBGrid;
class TFolderDelegate;
class THandlerGrid;
class TLocDM;

class TUserDlg : public QDialog {
  Q_OBJECT
public:
  TUserDlg(TLocDM& LocDM, QWidget* Parent);
  ~TUserDlg() override;

  // A new account: empties the key, folder and handler tables, status "Enabled".
  void PrepareNew();
  // An existing account: the user name becomes read-only; false when it could not be loaded.
  bool LoadUser(const std::string& UserID);
  // Checks and writes the account and its handlers; shows what went wrong and returns false.
  bool SaveUser();
  const core::TCorvaneUser& User() const noexcept { return *FUser; }

  // Shown modally, as the Add and Edit actions use them; the modal result.
  static int ExecuteNew(TLocDM& LocDM, QWidget* Parent);
  static int ExecuteEdit(TLocDM& LocDM, const std::string& UserID, QWidget* Parent);

  QTabWidget* pcUser;
  // General Settings
  QLineEdit* edUsername;
  QComboBox* cbEnabled;
  QLineEdit* edHomeDir;
  QPushButton* btnHomeDir;
  QCheckBox* cbRights[9];
  QPushButton* btnToggleFile;
  QPushButton* btnToggleDir;
  QPlainTextEdit* mmDesc;
  QLineEdit* edPass1;
  QLineEdit* edPass2;
  QCheckBox* cbWinPwd;
  QCheckBox* cbAllowPwd;
  QCheckBox* cbAllowPKI;
  QCheckBox* cbAllowKbd;
  QComboBox* cbAnyAll;
  QCheckBox* cbAllowSSH;
  QCheckBox* cbAllowSFTP;
  QCheckBox* cbAllowFwd;
  QCheckBox* cbIsAdmin;
  QCheckBox* cbAllowDAV;
  // Additional Security
  QCheckBox* cbAutoDisable;
  QDateTimeEdit* deDisableWhen;
  QLabel* lblDisableError;
  TAddressList* lbIPWL;
  TAddressList* lbTunnelWL;
  // PKI, Virtual Folders, Event Handling
  TDBGrid* KeyGrid;
  TDBGrid* FolderGrid;
  TFolderDelegate* FolderDelegate;
  THandlerGrid* HandlerGrid;
  QPushButton* btnSave;

  // The folder browser; replaced by tests. Empty when cancelled.
  std::function<QString(QWidget* Parent, const QString& Current)> ChooseFolder;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void CreateGeneralPage(QWidget* Page);
  void CreateSecurityPage(QWidget* Page);
  void CreateGridPages();
  void ToggleRights(int First, int Last);
  void CheckDisableWhen();
  void SaveClick();

  TLocDM& FLocDM;
  std::unique_ptr<core::TCorvaneUser> FUser;
};

}  // namespace corvane::console
