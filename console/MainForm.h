// The console's main window: the ribbon with its actions, the backstage view with the
// administrator login, the pages that the ribbon tabs switch (settings, users, tarpit,
// monitor), change tracking, saving, closing and window placement.
//
// The window starts logged out, with the backstage login page docked over it; a successful
// login shows the pages and the ribbon tabs, and there is no way back. Changes count only once
// logged in (SetMod). The configuration parts that RefreshDBInfo loads and Save writes are
// TConfigSection objects, called in the order they were added.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/FormStorage.h"

class QAction;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace corvane::core {
class TCVDBObj;
}

namespace corvane::console {

class TBackstageView;
class TBalloonHint;
class TConfigSection;
class TDBGrid;
class TEventHandlingPage;
class TLocDM;
class TLoginPage;
class TRibbon;
class TSettingsPages;

// The first-access marker in the data folder: the local time of the first successful login.
inline constexpr char FirstAccessFileName[] = "fa.ts";
inline constexpr char HelpFileName[] = "Corvane.chm";

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // The ribbon tabs, in their order.
  enum TRibbonTab { rtMain, rtUsers, rtTarpit, rtMonitoring };
  // The tabbed pages of the Main page.
  enum TSettingsPage { spGeneral, spSecurity, spSSH, spWebDAV, spAdvanced, spSMTP, spEventHandling };

  // The window's configuration database object; null when the database file is not there.
  core::TCVDBObj* DBO() const noexcept { return FDBO.get(); }
  TLocDM& LocDM() const noexcept { return *FLocDM; }

  bool LoggedIn() const;
  // The settings, handlers or tarpit shown differ from the database; Save is enabled exactly then.
  bool ConfModified() const noexcept { return FConfModified; }
  // Marks the configuration modified, but only once an administrator has logged in.
  void SetMod();
  // A binding setting changed: the next Save restarts the service.
  bool NeedToRestartSvc() const noexcept { return FNeedToRestartSvc; }
  void SetNeedToRestartSvc() noexcept { FNeedToRestartSvc = true; }
  // The SysLog volume warning was shown during this run.
  bool WarnedSysLog = false;
  // The session whose log lines the monitor shows.
  std::string SessionToSpy;
  // Stops the service, waits 500 ms and starts it; true when it runs again. Replaced by tests.
  std::function<bool()> RestartSvc;
  static bool StopAndStartService();
  // The clone's user name (empty: cancelled). Replaced by tests.
  std::function<QString(QWidget* Parent)> AskCloneName;

  void AddConfigSection(TConfigSection& Section);
  // Loads every section, then clears the modified and restart-needed flags.
  void RefreshDBInfo();
  // Posts pending edits and writes every section in one transaction, then restarts the
  // service when a binding changed. False (an error box was shown, nothing was written, the
  // configuration stays modified) when a write failed.
  bool Save();
  void ShowTabs();
  void HideTabs();
  // Reloads the users grid, keeping the focused account where it still exists.
  void RefreshUsers();
  // The focused row of the users grid: its account id and name; empty without one.
  QString SelectedUserID() const;
  QString SelectedUsername() const;
  // Brings the window to the front (a second start of the console asked for it).
  void ActivateFromOtherStart();

  TRibbon* Ribbon;
  TBackstageView* Backstage;
  TLoginPage* LoginPage;
  QStackedWidget* pgcMain;
  QWidget* tsMain;
  QWidget* tsUsers;
  QWidget* tsTarpit;
  QWidget* tsMonitor;
  QTabWidget* pcSettings;
  TSettingsPages* SettingsPages;
  TEventHandlingPage* EventHandlingPage;
  TDBGrid* UsersGrid;
  TBalloonHint* FirstAccessHint;

  QAction* actClose;
  QAction* actSave;
  QAction* actBackup;
  QAction* actRestore;
  QAction* actAdd;
  QAction* actEdit;
  QAction* actClone;
  QAction* actDelete;
  QAction* actRefresh;
  QAction* actEmptyTarpit;
  QAction* actZeroLastStats;
  QAction* actHelp;

signals:
  // The Monitoring tab became active: one refresh runs at once and the refresh timer runs.
  void MonitorActivated();
  // Another tab became active: the monitor stops.
  void MonitorDeactivated();
  // The Tarpit tab became active: the tarpit grid reloads.
  void TarpitActivated();

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void CreateActions();
  void CreateRibbon();
  void CreatePages();
  void CreateBackstage();
  void CreateStatusBar();

  void LoginClick();
  void RibbonTabChanged(int Tab);
  void ShowFirstAccessHint();
  void ShowBackstage(bool Docked);
  void HideBackstage();
  void UpdateUserActions();
  void SetConfModified(bool Modified);
  void RestartService();
  void OpenHelp();
  void SaveClick();
  void AddUserClick();
  void EditUserClick();
  void CloneUserClick();
  void DeleteUserClick();

  std::unique_ptr<core::TCVDBObj> FDBO;
  TLocDM* FLocDM;
  std::vector<TConfigSection*> FSections;
  QTimer* FHintTimer;
  TFormStorage FStorage;
  bool FConfModified = false;
  bool FNeedToRestartSvc = false;
  bool FShownOnce = false;
};

}  // namespace corvane::console
