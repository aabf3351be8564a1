// The server settings on the tabbed pages of the Main page (General, Security Settings,
// SSH/SFTP Specific, WebDAV Specific, Advanced, SMTP Configuration): every control with the
// settings column it shows, loaded from the settings row and written back by Save, the rules
// between the controls, the SysLog volume warning and the protocol presets.
#pragma once

#include <QObject>

#include <functional>

#include "console/ConfigSection.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace corvane::console {

class TAddressList;
class TMainForm;

class TSettingsPages : public QObject, public TConfigSection {
  Q_OBJECT
public:
  explicit TSettingsPages(TMainForm& Form);

  void LoadConf(core::TCVDBObj& DBO) override;
  void SaveConf(core::TCVDBObj& DBO) override;

  // Applies preset Index of ProtocolPresets to the four check lists (and its minimum counts).
  void ApplyPreset(int Index);

  // Choices of the drop-down lists, by stored value.
  enum TLogTo { ltTextFile, ltSQLite, ltSysLog };
  enum TLogDetail { ldStandard, ldVerbose, ldDebug };

  // General: binding
  QLineEdit* edIP;
  QSpinBox* sePort;
  QLineEdit* edWDIP;
  QSpinBox* seWDPort;
  QComboBox* cbWDStatus;
  // General: logging
  QComboBox* cbLogTo;
  QComboBox* cbLogDet;
  QLineEdit* edLogPath;
  QPushButton* btnLogPath;
  QLineEdit* edSysLogIP;
  // Security Settings
  QSpinBox* seMaxConn;
  QSpinBox* seMaxSubConn;
  QDoubleSpinBox* seDelay;
  QSpinBox* seErrors;
  QSpinBox* seTimeframe;
  QSpinBox* seTarpitDelay;
  TAddressList* lbSSHWL;
  // SSH/SFTP Specific
  QLineEdit* edBanner;
  QLineEdit* edKeyFile;
  QSpinBox* seTout;
  QCheckBox* cbOverTout;
  QComboBox* cbZLib;
  TAddressList* lbTunnels;
  // Advanced
  QListWidget* clbSFTP;
  QListWidget* clbAuth;
  QListWidget* clbMAC;
  QListWidget* clbCrypto;
  QComboBox* cbQuick;
  QCheckBox* cbUTF8;
  // SMTP Configuration
  QLineEdit* edSMTPSrv;
  QSpinBox* seSMTPPort;
  QLineEdit* edSender;
  QComboBox* cbSMTPTLS;
  QLineEdit* edSMTPUser;
  QLineEdit* edSMTPPass;

  // The folder browser of the log folder; replaced by tests. Empty when cancelled.
  std::function<QString(QWidget* Parent, const QString& Current)> ChooseFolder;

private:
  void CreateGeneralPage(QWidget* Page);
  void CreateSecurityPage(QWidget* Page);
  void CreateSSHPage(QWidget* Page);
  void CreateWebDAVPage(QWidget* Page);
  void CreateAdvancedPage(QWidget* Page);
  void CreateSMTPPage(QWidget* Page);
  // Connects the control's change to SetMod, and also to the restart-needed flag for Binding.
  void Watch(QObject* Control, bool Binding = false);
  void ApplyWebDAVStatus();
  void ApplyLogDestination();
  void WarnSysLog();
  void BrowseLogPath();

  TMainForm& FForm;
};

}  // namespace corvane::console
