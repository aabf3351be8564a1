/*
 * Runs the console's main window: it logs an administrator in, loads the configuration into the
 * pages and saves it back. A login ends in ShowTabs, which has the registered sections load from
 * the database and then reveals the ribbon tabs; until then the docked backstage covers the
 * window. The login notebook's current page is the shared state that says whether someone is
 * logged in, and tab changes and modification marks are ignored while nobody is. Edits set the
 * modified flag, which enables Save and makes closing ask; Save writes the sections in one
 * transaction and may restart the service.
 */
#include "console/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "console/BakDlg.h"
#include "console/Backstage.h"
#include "console/BalloonHint.h"
#include "console/ConfigSection.h"
#include "console/DBGrid.h"
#include "console/EventHandlingPage.h"
#include "console/GuardedSlot.h"
#include "console/LocDM.h"
#include "console/LoginPage.h"
#include "console/MessageBoxes.h"
#include "console/MonitorView.h"
#include "console/Ribbon.h"
#include "console/SettingsPages.h"
#include "console/TarpitView.h"
#include "console/UserDlg.h"
#include "console/dlgCPass.h"
#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/ServiceFuncs.h"
#include "platform/Exceptions.h"

namespace corvane::console {

namespace {

constexpr int FirstAccessHintDelayMs = 100;
constexpr int FirstAccessHintWidth = 280;
constexpr auto RestartPause = std::chrono::milliseconds(500);

struct TStatusLink {
  const char* Caption;
  const char* Icon;
  const char* Address;
};

constexpr TStatusLink StatusLinks[] = {
    {"Like us on Facebook", "like", "https://www.facebook.com/corvane"},
    {"Follow us on Twitter", "follow", "https://twitter.com/corvane"},
    {"Connect with us on Google+", "connect", "https://plus.google.com/+corvane"},
};

QIcon Icon(const char* Name) { return QIcon(QStringLiteral(":/console/images/%1.svg").arg(QLatin1String(Name))); }

// The name is appended without a separator, so the data folder's path has to end in one. Only the
// file's existence is tested here; the time written into it is not read back.
QString FirstAccessFile() {
  return QString::fromStdString(core::GetDataFolder()) + QLatin1String(FirstAccessFileName);
}

// Keeps the wait cursor up while the window is blocked.
class TWaitCursor {
public:
  // Override cursors stack in Qt, so each one set needs exactly one restore. The destructor gives
  // it on every way out of the scope, exceptions included; a copy would restore twice, hence the
  // deleted copy operations.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

// The order of the calls matters: the actions come before the ribbon and the pages that use them,
// and CreatePages makes the central stack that CreateBackstage extends. The sections need the
// finished settings tabs, and Restore runs last, when the window is complete.
TMainForm::TMainForm(QWidget* Parent)
    : QMainWindow(Parent),
      FDBO(core::OpenExistingConfigDatabase()),
      FLocDM(new TLocDM([this] { SetMod(); }, this)),
      FStorage(QStringLiteral("MainForm")) {
  // The restart and the name prompt are held in function members, so either can be replaced
  // without touching the methods that call them.
  RestartSvc = [] { return StopAndStartService(); };
  // getText returns an empty string on Cancel, which CloneUserClick takes to mean that no clone is
  // wanted.
  AskCloneName = [](QWidget* Owner) {
    return QInputDialog::getText(Owner, QStringLiteral("Clone's Username"),
                                 QStringLiteral("Unique username for the new user:"));
  };
  setWindowTitle(QStringLiteral("Corvane Console"));
  setWindowIcon(Icon("app"));
  resize(1100, 740);
  CreateActions();
  CreateRibbon();
  CreatePages();
  CreateBackstage();
  CreateStatusBar();

  SettingsPages = new TSettingsPages(*this);
  AddConfigSection(*SettingsPages);
  EventHandlingPage = new TEventHandlingPage(*FLocDM, pcSettings->widget(spEventHandling));
  pcSettings->widget(spEventHandling)->layout()->addWidget(EventHandlingPage);
  AddConfigSection(*EventHandlingPage);
  AddConfigSection(*new TTarpitView(*this));
  new TMonitorView(*this);

  FirstAccessHint = new TBalloonHint(this);
  FHintTimer = new QTimer(this);
  FHintTimer->setSingleShot(true);
  FHintTimer->setInterval(FirstAccessHintDelayMs);
  connect(FHintTimer, &QTimer::timeout, this, GuardedSlot(this, &TMainForm::ShowFirstAccessHint));

  ConnectBackupActions(*this);
  FStorage.Restore(*this);
}

// Stored in the destructor's body, while the child widgets still exist; the base class deletes
// them only afterwards.
TMainForm::~TMainForm() { FStorage.Store(*this); }

void TMainForm::CreateActions() {
  // A null Slot leaves the new action unconnected, so that its effect can be attached elsewhere;
  // the others run through GuardedSlot.
  const auto Action = [this](const char* IconName, const QString& Caption, void (TMainForm::*Slot)()) {
    auto* New = new QAction(Icon(IconName), Caption, this);
    if (Slot != nullptr) connect(New, &QAction::triggered, this, GuardedSlot(this, Slot));
    return New;
  };
  actClose = Action("close", QStringLiteral("Close"), nullptr);
  // close() is not a void member of TMainForm and so does not fit the Slot parameter. It leads to
  // closeEvent, which can still refuse.
  connect(actClose, &QAction::triggered, this, &QWidget::close);
  actSave = Action("save", QStringLiteral("Save"), &TMainForm::SaveClick);
  actSave->setShortcut(QKeySequence::Save);
  actSave->setEnabled(false);
  // The effects of the tarpit, monitor and backup actions belong to their views and dialogs.
  actBackup = Action("backup", QStringLiteral("Backup"), nullptr);
  actRestore = Action("restore", QStringLiteral("Restore"), nullptr);
  actAdd = Action("user-add", QStringLiteral("Add"), &TMainForm::AddUserClick);
  actEdit = Action("user-edit", QStringLiteral("Edit"), &TMainForm::EditUserClick);
  actClone = Action("user-clone", QStringLiteral("Clone"), &TMainForm::CloneUserClick);
  actDelete = Action("user-delete", QStringLiteral("Delete"), &TMainForm::DeleteUserClick);
  actRefresh = Action("refresh", QStringLiteral("Refresh"), nullptr);
  actEmptyTarpit = Action("tarpit-empty", QStringLiteral("Empty Tarpit"), nullptr);
  actZeroLastStats = Action("stats-zero", QStringLiteral("Zero Last Stats"), nullptr);
  actHelp = Action("help", QStringLiteral("Help"), &TMainForm::OpenHelp);
  actHelp->setShortcut(QKeySequence::HelpContents);
  // Qt fires an action's shortcut only while a widget that holds the action is visible. Adding
  // both to the window keeps their keys working when the ribbon is hidden.
  addAction(actSave);
  addAction(actHelp);
}

void TMainForm::CreateRibbon() {
  Ribbon = new TRibbon(this);
  Ribbon->ApplicationButton()->setText(QStringLiteral("Corvane"));
  // Later calls address the tabs by rtMain, rtUsers, rtTarpit and rtMonitoring, so the order of
  // these calls must stay in step with those constants.
  const int Main = Ribbon->AddTab(QStringLiteral("Main"));
  const int Users = Ribbon->AddTab(QStringLiteral("Users"));
  const int Tarpit = Ribbon->AddTab(QStringLiteral("Tarpit"));
  const int Monitoring = Ribbon->AddTab(QStringLiteral("Monitoring"));
  TRibbonGroup* Configuration = Ribbon->AddGroup(Main, QStringLiteral("Configuration"));
  for (QAction* Action : {actSave, actBackup, actRestore}) Configuration->AddAction(Action);
  TRibbonGroup* UserGroup = Ribbon->AddGroup(Users, QStringLiteral("Users"));
  for (QAction* Action : {actAdd, actEdit, actClone, actDelete}) UserGroup->AddAction(Action);
  TRibbonGroup* Manage = Ribbon->AddGroup(Tarpit, QStringLiteral("Manage"));
  for (QAction* Action : {actRefresh, actEmptyTarpit}) Manage->AddAction(Action);
  Ribbon->AddGroup(Monitoring, QStringLiteral("Statistics"))->AddAction(actZeroLastStats);
  Ribbon->AddQuickAccessAction(actSave);
  Ribbon->SetHelpAction(actHelp);
  setMenuWidget(Ribbon);

  connect(Ribbon, &TRibbon::ActiveTabChanged, this,
          [this](int Tab) { RunGuarded(this, [&] { RibbonTabChanged(Tab); }); });
  connect(Ribbon, &TRibbon::ApplicationButtonClicked, this, [this] {
    RunGuarded(this, [&] {
      // The visibility of pgcMain tells which side is showing, which makes the button a toggle:
      // from the pages it opens the backstage undocked, from the backstage it returns to the
      // pages.
      if (pgcMain->isVisible()) {
        ShowBackstage(false);
      } else {
        HideBackstage();
      }
    });
  });
}

void TMainForm::CreatePages() {
  auto* Central = new QStackedWidget(this);
  setCentralWidget(Central);
  pgcMain = new QStackedWidget(Central);
  Central->addWidget(pgcMain);

  const auto Page = [this](const char* Name) {
    auto* New = new QWidget(pgcMain);
    New->setObjectName(QLatin1String(Name));
    auto* Layout = new QVBoxLayout(New);
    Layout->setContentsMargins(10, 10, 10, 10);
    pgcMain->addWidget(New);
    return New;
  };
  tsMain = Page("tsMain");
  tsUsers = Page("tsUsers");
  tsTarpit = Page("tsTarpit");
  tsMonitor = Page("tsMonitor");

  pcSettings = new QTabWidget(tsMain);
  pcSettings->setDocumentMode(false);
  // A caption's position in this list becomes its tab index, and the sp constants must agree with
  // it: "WebDAV Specific" is tab 3, "SMTP Configuration" tab 5 and "Event Handling" tab 6.
  // Inserting a caption shifts the ones after it.
  for (const char* Caption : {"General", "Security Settings", "SSH/SFTP Specific", "WebDAV Specific", "Advanced",
                              "SMTP Configuration", "Event Handling"}) {
    auto* Settings = new QWidget(pcSettings);
    auto* Layout = new QVBoxLayout(Settings);
    Layout->setContentsMargins(0, 0, 0, 0);
    pcSettings->addTab(Settings, QLatin1String(Caption));
  }
  pcSettings->setTabVisible(spWebDAV, false);
  tsMain->layout()->addWidget(pcSettings);

  UsersGrid = new TDBGrid(*FLocDM->dxUsers, tsUsers);
  UsersGrid->AddColumn(fields::UserImg, 32);
  UsersGrid->AddColumn(fields::Username, 200);
  UsersGrid->AddColumn(fields::Description);
  for (const QString& Service : {fields::AllowSSH, fields::AllowSFTP, fields::AllowFwd}) {
    UsersGrid->AddColumn(Service, 64);
  }
  UsersGrid->SortBy({fields::Username});
  tsUsers->layout()->addWidget(UsersGrid);
  connect(UsersGrid, &TDBGrid::CurrentRowChanged, this, [this] { UpdateUserActions(); });
  // A reset replaces the rows as a whole, so the user actions are evaluated on it too and not only
  // when the current row changes.
  connect(FLocDM->dxUsers.get(), &QAbstractItemModel::modelReset, this, [this] { UpdateUserActions(); });
  UpdateUserActions();

  // The action follows the row count, so inserting, removing and replacing rows each evaluate it
  // again. The direct call below sets the starting state, before any signal has come.
  const auto UpdateEmptyTarpit = [this] { actEmptyTarpit->setEnabled(FLocDM->dxTarpit->RecordCount() > 0); };
  for (auto Signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(FLocDM->dxTarpit.get(), Signal, this, UpdateEmptyTarpit);
  }
  connect(FLocDM->dxTarpit.get(), &QAbstractItemModel::modelReset, this, UpdateEmptyTarpit);
  UpdateEmptyTarpit();
}

void TMainForm::CreateBackstage() {
  auto* Central = static_cast<QStackedWidget*>(centralWidget());
  Backstage = new TBackstageView(Central);
  Central->addWidget(Backstage);
  LoginPage = new TLoginPage(Backstage);
  Backstage->AddTab(QStringLiteral("Corvane"), LoginPage);
  Backstage->AddButton(actClose);

  // QT_POINTER_SIZE counts bytes: 8 gives "(64 bit)", 4 gives "(32 bit)".
  LoginPage->lblVersion->setText(QString::fromStdString(core::GetFileVersion()) +
                                 QStringLiteral(" (%1 bit)").arg(QT_POINTER_SIZE * 8));
  connect(LoginPage->btnLogin, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::LoginClick));
  // textEdited is emitted for the user's typing but not for setText, so the hint goes away with
  // the first real input. The event filter brings Enter in these fields to eventFilter.
  for (QLineEdit* Field : {LoginPage->edUsername, LoginPage->edPassword}) {
    Field->installEventFilter(this);
    connect(Field, &QLineEdit::textEdited, this, [this] { FirstAccessHint->hide(); });
  }
}

void TMainForm::CreateStatusBar() {
  auto* Links = new QWidget(this);
  auto* Layout = new QHBoxLayout(Links);
  Layout->setContentsMargins(4, 0, 4, 0);
  Layout->setSpacing(4);
  for (const TStatusLink& Link : StatusLinks) {
    auto* Button = new QToolButton(Links);
    Button->setObjectName(QStringLiteral("StatusLink"));
    Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Button->setIcon(Icon(Link.Icon));
    Button->setText(QLatin1String(Link.Caption));
    Button->setFocusPolicy(Qt::NoFocus);
    // Captured by value below, because the button is clicked long after this loop variable is
    // gone.
    const QUrl Address(QLatin1String(Link.Address));
    connect(Button, &QToolButton::clicked, this, [Address] { QDesktopServices::openUrl(Address); });
    Layout->addWidget(Button);
  }
  statusBar()->addWidget(Links);
  statusBar()->setSizeGripEnabled(true);
}

bool TMainForm::LoggedIn() const { return LoginPage->nbLogin->currentIndex() == TLoginPage::lpLoggedIn; }

// ShowTabs turns the notebook page only after the sections have loaded, so controls that report
// changes while they are first filled do not mark the configuration modified.
void TMainForm::SetMod() {
  if (LoggedIn()) SetConfModified(true);
}

void TMainForm::SetConfModified(bool Modified) {
  FConfModified = Modified;
  actSave->setEnabled(Modified);
}

// Only the address is kept, so a section must live as long as the window uses it. Loading, posting
// and saving all follow the order of registration.
void TMainForm::AddConfigSection(TConfigSection& Section) { FSections.push_back(&Section); }

void TMainForm::RefreshDBInfo() {
  if (FDBO == nullptr) throw platform::EBaseError("The configuration database is not available");
  for (TConfigSection* Section : FSections) Section->LoadConf(*FDBO);
  // Reset after the loop, so that a mark or a restart request raised while the sections fill their
  // controls does not survive the load.
  SetConfModified(false);
  FNeedToRestartSvc = false;
}

// Returns false only when the transaction fails, after showing the error; a missing database or an
// exception from PostEdits reaches the caller instead. A failed restart still gives true, because
// the configuration is stored by then.
bool TMainForm::Save() {
  if (FDBO == nullptr) throw platform::EBaseError("The configuration database is not available");
  // Every section posts its open edits before the first one is written, so an exception here comes
  // before the database has been touched.
  for (TConfigSection* Section : FSections) Section->PostEdits();
  try {
    // All of it or nothing: a failing part leaves the database as it was.
    core::TSQLiteTransaction Transaction(FDBO->DBObj);
    for (TConfigSection* Section : FSections) Section->SaveConf(*FDBO);
    Transaction.Commit();
  } catch (const std::exception& Error) {
    ErrorBox(this, QString::fromUtf8(Error.what()));
    return false;
  }
  // Reached only after the commit. When saving fails, the modified and restart flags keep their
  // values, so the next successful save still restarts the service.
  for (TConfigSection* Section : FSections) Section->Saved();
  SetConfModified(false);
  if (FNeedToRestartSvc) {
    // Cleared before the attempt, so a failed restart is reported once and not repeated by the
    // next save.
    FNeedToRestartSvc = false;
    RestartService();
  }
  return true;
}

// Blocks the window during the stop, the pause of half a second and the start. Nothing that the
// stop returns is looked at; the start alone decides the result.
bool TMainForm::StopAndStartService() {
  const TWaitCursor Wait;
  core::ServiceStop("", core::CorvaneServiceName);
  std::this_thread::sleep_for(RestartPause);
  return core::ServiceStart("", core::CorvaneServiceName);
}

void TMainForm::SaveClick() { Save(); }

void TMainForm::RestartService() {
  // The configuration is saved either way; the administrator must learn that the new binding
  // is not in force yet.
  if (!RestartSvc()) {
    WarningBox(this, QStringLiteral("The Corvane service could not be restarted: the new binding takes effect when "
                                    "the service is next started."));
  }
}

void TMainForm::LoginClick() {
  FirstAccessHint->hide();
  const std::string Username = LoginPage->edUsername->text().toStdString();
  // AdminLogin fills this in; the password dialog takes it as the UserID of the account that has
  // no password yet.
  std::string AdminID;
  const int32_t Result =
      FDBO != nullptr ? FDBO->AdminLogin(Username, LoginPage->edPassword->text().toStdString(), AdminID) : 0;
  switch (Result) {
    case core::AdminLoginValid:
      ShowTabs();
      return;
    case core::AdminLoginNoPassword: {
      TdlgCPass Dialog(*FDBO, this);
      Dialog.UserID = AdminID;
      Dialog.exec();
      ShowTabs();
      return;
    }
    default:
      WarningBox(this, QStringLiteral("The username/password information you typed is incorrect."));
      LoginPage->edPassword->setFocus();
      return;
  }
}

void TMainForm::ShowTabs() {
  if (!QFileInfo::exists(FirstAccessFile())) {
    // Without the marker the hint only shows again at the next start.
    QFile Marker(FirstAccessFile());
    if (Marker.open(QIODevice::WriteOnly)) {
      Marker.write(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1());
    }
  }
  // Loading comes first: if it throws, the notebook is still on the login page and the window
  // counts as logged out. The page must then turn before the ribbon is used, because
  // RibbonTabChanged does nothing while nobody is logged in.
  RefreshDBInfo();
  pgcMain->show();
  LoginPage->nbLogin->setCurrentIndex(TLoginPage::lpLoggedIn);
  LoginPage->lblLoggedUser->setText(LoginPage->edUsername->text());
  for (const int Tab : {rtUsers, rtTarpit, rtMonitoring, rtMain}) Ribbon->SetTabVisible(Tab, true);
  pcSettings->setTabVisible(spWebDAV, false);
  pcSettings->setTabVisible(spSMTP, true);
  pcSettings->setTabVisible(spEventHandling, true);
  HideBackstage();
  // If Main is already the active tab there is no change to react to, so the handler is called
  // directly; otherwise SetActiveTab is left to trigger it.
  if (Ribbon->ActiveTab() == rtMain) {
    RibbonTabChanged(rtMain);
  } else {
    Ribbon->SetActiveTab(rtMain);
  }
}

// Gives the window its logged-out look, with the focus in the name field. It changes neither the
// login notebook nor the loaded data.
void TMainForm::HideTabs() {
  pgcMain->hide();
  for (const int Tab : {rtMain, rtUsers, rtTarpit, rtMonitoring}) Ribbon->SetTabVisible(Tab, false);
  ShowBackstage(true);
  LoginPage->edUsername->setFocus();
}

// Undocked, the ribbon stays with its panel folded away, so that a tab or the application button
// can lead back to the pages.
void TMainForm::ShowBackstage(bool Docked) {
  // Docked, the backstage covers the whole window, ribbon included.
  Ribbon->setVisible(!Docked);
  Ribbon->SetPanelVisible(false);
  Ribbon->ApplicationButton()->setChecked(true);
  pgcMain->hide();
  auto* Central = static_cast<QStackedWidget*>(centralWidget());
  Central->setCurrentWidget(Backstage);
  Backstage->show();
}

void TMainForm::HideBackstage() {
  Ribbon->show();
  Ribbon->SetPanelVisible(true);
  Ribbon->ApplicationButton()->setChecked(false);
  auto* Central = static_cast<QStackedWidget*>(centralWidget());
  Central->setCurrentWidget(pgcMain);
  pgcMain->show();
}

// Data is prepared before the page is shown: should RefreshUsers throw, the earlier page stays
// current. Each tab other than Monitoring emits MonitorDeactivated, even if monitoring was not the
// tab just left, so receivers must accept it repeatedly.
void TMainForm::RibbonTabChanged(int Tab) {
  if (!LoggedIn()) return;
  if (!pgcMain->isVisible()) HideBackstage();
  if (Tab != rtMonitoring) emit MonitorDeactivated();
  switch (Tab) {
    case rtMain:
      pgcMain->setCurrentWidget(tsMain);
      break;
    case rtUsers:
      RefreshUsers();
      pgcMain->setCurrentWidget(tsUsers);
      break;
    case rtTarpit:
      emit TarpitActivated();
      pgcMain->setCurrentWidget(tsTarpit);
      break;
    case rtMonitoring:
      emit MonitorActivated();
      pgcMain->setCurrentWidget(tsMonitor);
      break;
    default:
      break;
  }
}

void TMainForm::RefreshUsers() {
  if (FDBO == nullptr) throw platform::EBaseError("The configuration database is not available");
  std::vector<core::TUserListRow> Users;
  if (!FDBO->GetAllUsers(Users)) {
    throw platform::EBaseError("The user list could not be read from the configuration database");
  }
  // Read before LoadUsers replaces the rows. The selection is kept by UserID because a user's row
  // number can change between two loads.
  const QString Focused = SelectedUserID();
  FLocDM->LoadUsers(Users);
  TMemTable& Table = *FLocDM->dxUsers;
  // The grid is sorted and the table is not, so the first displayed row is mapped to its table row
  // as the fallback: if the grid shows table row 2 on top, Row starts at 2. An empty table gives
  // -1. The loop overrides this when the user selected before is still present.
  int Row = Table.RecordCount() > 0 ? UsersGrid->Proxy()->mapToSource(UsersGrid->Proxy()->index(0, 0)).row() : -1;
  for (int Candidate = 0; Candidate < Table.RecordCount(); ++Candidate) {
    if (!Focused.isEmpty() && Table.Value(Candidate, fields::UserID).toString() == Focused) Row = Candidate;
  }
  UsersGrid->SetCurrentRow(Row);
  UpdateUserActions();
}

// The list is read again however the dialog ended, which also picks up changes made elsewhere in
// the meantime.
void TMainForm::AddUserClick() {
  TUserDlg::ExecuteNew(*FLocDM, this);
  RefreshUsers();
}

void TMainForm::EditUserClick() {
  TUserDlg::ExecuteEdit(*FLocDM, SelectedUserID().toStdString(), this);
  RefreshUsers();
}

void TMainForm::CloneUserClick() {
  core::TCorvaneUser Source;
  if (FDBO == nullptr || !FDBO->LoadUserFromDB(SelectedUserID().toStdString(), Source)) {
    throw platform::EBaseError("The user profile could not be loaded from the configuration database");
  }
  // Blanks around the name are dropped, so an entry of spaces alone counts as cancelled. A null
  // result from Clone brings up the warning.
  const QString Name = AskCloneName(this).trimmed();
  if (!Name.isEmpty() && Source.Clone(Name.toStdString()) == nullptr) {
    WarningBox(this, QStringLiteral("Cannot create clone: please make sure you choose a unique username when you "
                                    "clone a user profile"));
  }
  RefreshUsers();
}

void TMainForm::DeleteUserClick() {
  // The conditions stop at the first that fails, so DeleteUser is not called without the
  // confirmation. The list is reloaded in any case and shows what the database holds even after a
  // failed deletion.
  if (ConfirmBox(this, QStringLiteral("Are you sure you want to delete this user profile?")) && FDBO != nullptr &&
      !FDBO->DeleteUser(SelectedUsername().toStdString())) {
    ErrorBox(this, QStringLiteral("The user profile could not be deleted."));
  }
  RefreshUsers();
}

QString TMainForm::SelectedUserID() const { return UsersGrid->CurrentValue(fields::UserID).toString(); }

QString TMainForm::SelectedUsername() const { return UsersGrid->CurrentValue(fields::Username).toString(); }

void TMainForm::UpdateUserActions() {
  const bool Selected = !SelectedUserID().isEmpty();
  actEdit->setEnabled(Selected);
  actClone->setEnabled(Selected);
  // Delete stays off for the row whose name is shown as logged in. The first call comes from
  // CreatePages, before LoginPage is created: no user is selected then, and the && keeps the label
  // from being read.
  actDelete->setEnabled(Selected && SelectedUsername() != LoginPage->lblLoggedUser->text());
}

void TMainForm::ShowFirstAccessHint() {
  FHintTimer->stop();
  if (QFileInfo::exists(FirstAccessFile())) return;
  QLineEdit* Field = LoginPage->edUsername;
  // The point lies inside the name field, 24 pixels from its left and 8 from its top, turned into
  // screen coordinates.
  FirstAccessHint->ShowAt(Field->mapToGlobal(QPoint(24, 8)), QStringLiteral("First access?"),
                          QStringLiteral("If nobody else has configured this Corvane instance, you can log in as "
                                         "\"admin\" with no password..."),
                          FirstAccessHintWidth);
}

void TMainForm::ActivateFromOtherStart() {
  // show() alone leaves a minimized window minimized, so it is restored first; raise and
  // activateWindow then bring it forward as far as the window system allows.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMainForm::OpenHelp() {
  const QString HelpFile = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(HelpFileName));
  // The file test comes first, so a missing file, or a folder of that name, is reported without
  // asking the desktop to open it.
  if (!QFileInfo(HelpFile).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFile))) {
    WarningBox(this, QStringLiteral("The help file %1 could not be opened.").arg(HelpFile));
  }
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // A window can be shown again after being hidden. Without this flag HideTabs would run again and
  // take the tabs from an administrator who is logged in.
  if (FShownOnce) return;
  FShownOnce = true;
  RunGuarded(this, [&] {
    HideTabs();
    WarnedSysLog = false;
    // Started after the first show and not called directly, so the window has a moment to settle
    // before the field's screen position is asked for.
    FHintTimer->start();
  });
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  if (!FConfModified) {
    Event->accept();
    return;
  }
  const auto Answer = QMessageBox::question(this, QStringLiteral("Confirm"),
                                            QStringLiteral("Configuration has been modified. Do you want to save "
                                                           "your changes before closing the Corvane management "
                                                           "console?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Starts as true only for No. For Yes it takes the result of Save, and an exception there skips
  // the assignment, so the window stays open after a failure. Cancel leaves it false.
  bool Close = Answer == QMessageBox::No;
  if (Answer == QMessageBox::Yes) RunGuarded(this, [&] { Close = Save(); });
  if (Close) {
    Event->accept();
  } else {
    Event->ignore();
  }
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter in a login field never reaches the field; its release clicks Login.
  if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      if (Event->type() == QEvent::KeyRelease && LoginPage->btnLogin->isEnabled()) LoginPage->btnLogin->click();
      // Returning true ends the event here for both press and release, even while Login is
      // disabled. Other keys must go on to the base class, or nothing could be typed in the
      // fields.
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

}  // namespace corvane::console
