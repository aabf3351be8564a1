/*
 * Builds the user profile dialog, fills it from the configuration database and writes it back.
 * ExecuteNew and ExecuteEdit are the entry points: each creates a dialog, prepares it with
 * PrepareNew or LoadUser, and runs it modally. Plain fields live in widgets, while keys, virtual
 * folders and event handlers live in memory tables of the TLocDM passed in, which the grids edit.
 * SaveUser checks the input, copies widgets and tables into FUser, and stores the account first
 * and its handlers second. The dialog is accepted only when SaveUser returns true.
 */
#include "console/UserDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "console/AddressList.h"
#include "console/DBGrid.h"
#include "console/GridDelegates.h"
#include "console/GuardedSlot.h"
#include "console/HandlerGrid.h"
#include "console/KeyInfo.h"
#include "console/KeyNameDelegate.h"
#include "console/LocDM.h"
#include "console/MessageBoxes.h"
#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "platform/Clock.h"

namespace corvane::console {

namespace {

constexpr char SaveError[] = "Error: user profile could not be saved, please try again later...";
constexpr char MissingHomeDir[] = "The specified home directory does not exist: please choose an existing directory...";
constexpr char PasswordMismatch[] =
    "Passwords don't match, please make sure you type the same password twice and try again...";
constexpr char EmptyUsername[] = "Please type a user name.";
constexpr char PastExpiry[] = "Error: a user account cannot expire in the past";
constexpr char IPWhiteListNote[] =
    "<b>Please note</b>: this list restricts the source IP address(es) and/or network(s) from which this specific user "
    "is allowed to connect. If this list is empty, <u>all server-wide IP restrictions (if any) will still apply</u>.";
constexpr char TunnelsNote[] =
    "<b>Please note</b>: this list restricts the destination IP address(es) and/or network(s) towards which this "
    "specific user is allowed to create forwarding tunnels. If this list is empty, <u>all server-wide IP restrictions "
    "(if any) will still apply</u>.";
// Indexes 0 to 4 are the file rights and 5 to 8 the directory rights, which is why Delete and
// Rename appear twice. LoadUser and SaveUser cast the same index to TPermissions::TRight, so the
// order here must stay that of the enum.
constexpr const char* RightCaptions[9] = {"Download", "Upload", "Delete", "Modify", "Rename",
                                          "List",     "Create", "Delete", "Rename"};
// Count of the file rights and also the index of the first directory right; it splits the nine
// boxes into the ranges 0 to 4 and 5 to 8.
constexpr int FileRights = 5;

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// Ends a folder with exactly the slash it lacks: "/srv/data" becomes "/srv/data/", while
// "/srv/data/" and an empty text come back unchanged.
QString WithSeparator(QString Folder) {
  if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/'))) Folder += QLatin1Char('/');
  return Folder;
}

// A framed note that stands beside others of the same width and takes the height of the
// tallest of them, so what follows the notes starts level.
class TLevelNote : public QLabel {
public:
  TLevelNote(const char* Text, QWidget* Parent) : QLabel(QString::fromLatin1(Text), Parent) {
    setProperty("note", true);
    setWordWrap(true);
  }

  // Returns the largest height that this note or a partner needs at the given width: if one needs
  // 60 pixels and the other 80, both report 80. The partner is asked through QLabel's own version
  // on purpose, because two notes that list each other would otherwise call one another without
  // end.
  int heightForWidth(int Width) const override {
    int Height = QLabel::heightForWidth(Width);
    for (const TLevelNote* Other : Partners) Height = std::max(Height, Other->QLabel::heightForWidth(Width));
    return Height;
  }

  // Not owned. The comparison uses one width for all partners, so it holds only for notes laid out
  // equally wide.
  std::vector<const TLevelNote*> Partners;
};

// The date field's empty value: day 0.
QDateTime NoDate() { return ToQDateTime(0); }

// Converts the date field back to the stored form. Day 0 or anything before it becomes 0, the
// value LoadUser shows as an empty field; other values are stored to the second, with the
// milliseconds dropped.
platform::TDateTime ToDateTime(const QDateTime& Value) {
  if (Value <= NoDate()) return 0;
  const QDate Day = Value.date();
  const QTime Time = Value.time();
  return platform::EncodeDateTime(Day.year(), Day.month(), Day.day(), Time.hour(), Time.minute(), Time.second(), 0);
}

}  // namespace

TUserDlg::TUserDlg(TLocDM& LocDM, QWidget* Parent)
    : QDialog(Parent), FLocDM(LocDM), FUser(std::make_unique<core::TCorvaneUser>()) {
  setWindowTitle(QStringLiteral("User Profile"));
  resize(820, 600);
  // Held in a member so that the folder browser can be exchanged. It starts in the current folder
  // only if that exists, and returns an empty string when the user cancels.
  ChooseFolder = [](QWidget* Owner, const QString& Current) {
    return QFileDialog::getExistingDirectory(Owner, QStringLiteral("Select User's Home Directory"),
                                             QDir(Current).exists() ? Current : QString());
  };
  auto* Layout = new QVBoxLayout(this);
  pcUser = new QTabWidget(this);
  Layout->addWidget(pcUser, 1);
  for (const char* Caption : {"General Settings", "Additional Security"}) {
    auto* Page = new QWidget(pcUser);
    pcUser->addTab(Page, QLatin1String(Caption));
  }
  // The two pages are filled by index, so they must have been added in this order. CreateGridPages
  // appends its own tabs and therefore runs last.
  CreateGeneralPage(pcUser->widget(0));
  CreateSecurityPage(pcUser->widget(1));
  CreateGridPages();

  auto* Buttons = new QDialogButtonBox(this);
  btnSave = Buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
  btnSave->setIcon(QIcon(QStringLiteral(":/console/images/save.svg")));
  Buttons->addButton(QDialogButtonBox::Cancel);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The box's accepted signal is deliberately left unconnected: Save goes through SaveClick, so a
  // refused save keeps the dialog open with everything the user typed.
  connect(btnSave, &QPushButton::clicked, this, GuardedSlot(this, &TUserDlg::SaveClick));
  Layout->addWidget(Buttons);
}

TUserDlg::~TUserDlg() = default;

void TUserDlg::CreateGeneralPage(QWidget* Page) {
  auto* Layout = new QGridLayout(Page);
  Layout->setContentsMargins(12, 12, 12, 12);
  Layout->setSpacing(12);

  auto* Data = new QGroupBox(QStringLiteral("User Data"), Page);
  auto* DataForm = new QFormLayout(Data);
  DataForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edUsername = new QLineEdit(Data);
  cbEnabled = new QComboBox(Data);
  // The position of an item is the account status: LoadUser and PrepareNew select by the status
  // value and SaveUser casts the index back, so the items must follow the order of TAccountStatus.
  cbEnabled->addItem(QIcon(QStringLiteral(":/console/images/user.svg")), QStringLiteral("Enabled"));
  cbEnabled->addItem(QIcon(QStringLiteral(":/console/images/user-disabled.svg")), QStringLiteral("Disabled"));
  auto* NameRow = new QHBoxLayout();
  NameRow->addWidget(edUsername, 1);
  NameRow->addWidget(cbEnabled);
  DataForm->addRow(QStringLiteral("Username:"), NameRow);
  edHomeDir = new QLineEdit(Data);
  btnHomeDir = new QPushButton(QStringLiteral("..."), Data);
  btnHomeDir->setStyleSheet(QStringLiteral("min-width: 0px; padding: 4px 10px;"));
  auto* HomeRow = new QHBoxLayout();
  HomeRow->addWidget(edHomeDir, 1);
  HomeRow->addWidget(btnHomeDir);
  DataForm->addRow(QStringLiteral("Home directory:"), HomeRow);
  // Builds one row of check boxes for the rights from First up to but not including Last, stores
  // them in cbRights under their right's index, and hands the row's toggle button back through the
  // reference. The two calls below must together cover all nine entries, since loading and saving
  // go through the whole array.
  const auto RightsRow = [&](int First, int Last, QPushButton*& Toggle) {
    auto* Row = new QHBoxLayout();
    for (int Right = First; Right < Last; ++Right) {
      cbRights[Right] = new QCheckBox(QLatin1String(RightCaptions[Right]), Data);
      Row->addWidget(cbRights[Right]);
    }
    Toggle = new QPushButton(QStringLiteral("toggle"), Data);
    Toggle->setStyleSheet(QStringLiteral("min-width: 0px; padding: 2px 10px;"));
    Row->addWidget(Toggle);
    Row->addStretch(1);
    return Row;
  };
  DataForm->addRow(QStringLiteral("File permissions:"), RightsRow(0, FileRights, btnToggleFile));
  DataForm->addRow(QStringLiteral("Dir permissions:"), RightsRow(FileRights, 9, btnToggleDir));
  mmDesc = new QPlainTextEdit(Data);
  mmDesc->setFixedHeight(60);
  DataForm->addRow(QStringLiteral("Description:"), mmDesc);
  Layout->addWidget(Data, 0, 0, 1, 2);

  auto* Authentication = new QGroupBox(QStringLiteral("Authentication"), Page);
  auto* AuthForm = new QFormLayout(Authentication);
  edPass1 = new QLineEdit(Authentication);
  edPass2 = new QLineEdit(Authentication);
  for (QLineEdit* Edit : {edPass1, edPass2}) {
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setPlaceholderText(QStringLiteral("[password]"));
  }
  AuthForm->addRow(QStringLiteral("Set password:"), edPass1);
  AuthForm->addRow(QStringLiteral("Re-type please:"), edPass2);
  cbWinPwd = new QCheckBox(QStringLiteral("Use Windows/AD account auth"), Authentication);
  cbAllowPwd = new QCheckBox(QStringLiteral("Allow password authentication"), Authentication);
  cbAllowPKI = new QCheckBox(QStringLiteral("Allow PKI authentication"), Authentication);
  cbAllowKbd = new QCheckBox(QStringLiteral("Allow interactive authentication"), Authentication);
  for (QCheckBox* Check : {cbWinPwd, cbAllowPwd, cbAllowPKI, cbAllowKbd}) AuthForm->addRow(QString(), Check);
  cbAnyAll = new QComboBox(Authentication);
  // Index 0 means any method and index 1 means all of them; LoadUser and SaveUser rely on these
  // positions.
  cbAnyAll->addItem(QStringLiteral("Single-phase: ANY of the above authentication methods is accepted"));
  cbAnyAll->addItem(QStringLiteral("Multi-phase: requires ALL of the above authentication methods to be performed"));
  cbAnyAll->setMinimumContentsLength(24);
  // The size hint follows the 24 characters set above instead of the longest item, so the long
  // captions do not force the group and the dialog wider.
  cbAnyAll->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  AuthForm->addRow(QStringLiteral("Auth phase(s):"), cbAnyAll);
  Layout->addWidget(Authentication, 1, 0);

  auto* Authorization = new QGroupBox(QStringLiteral("Authorization"), Page);
  auto* AuthzLayout = new QVBoxLayout(Authorization);
  cbAllowSSH = new QCheckBox(QStringLiteral("Allow secure shell (SSH) and commands"), Authorization);
  cbAllowSFTP = new QCheckBox(QStringLiteral("Allow file transfers via SFTP"), Authorization);
  cbAllowFwd = new QCheckBox(QStringLiteral("Allow client/server forwarding tunnels"), Authorization);
  cbIsAdmin = new QCheckBox(QStringLiteral("Can manage Corvane via Console and/or CLI"), Authorization);
  for (QCheckBox* Check : {cbAllowSSH, cbAllowSFTP, cbAllowFwd, cbIsAdmin}) AuthzLayout->addWidget(Check);
  AuthzLayout->addStretch(1);
  // Kept and saved like the other flags, but never shown and never focused.
  cbAllowDAV = new QCheckBox(QStringLiteral("Allow file transfers via WebDAV"), Authorization);
  cbAllowDAV->setFocusPolicy(Qt::NoFocus);
  cbAllowDAV->hide();
  Layout->addWidget(Authorization, 1, 1);
  Layout->setRowStretch(2, 1);

  connect(btnToggleFile, &QPushButton::clicked, this, [this] { ToggleRights(0, FileRights); });
  connect(btnToggleDir, &QPushButton::clicked, this, [this] { ToggleRights(FileRights, 9); });
  connect(btnHomeDir, &QPushButton::clicked, this, [this] {
    RunGuarded(this, [&] {
      const QString Folder = ChooseFolder(this, edHomeDir->text());
      // An empty result means the browser was cancelled, and the directory already entered is
      // kept.
      if (!Folder.isEmpty()) edHomeDir->setText(WithSeparator(Folder));
    });
  });
}

void TUserDlg::CreateSecurityPage(QWidget* Page) {
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(12, 12, 12, 12);
  Layout->setSpacing(12);
  auto* AutoDisable = new QGroupBox(QStringLiteral("Auto-disable User"), Page);
  auto* DisableRow = new QHBoxLayout(AutoDisable);
  cbAutoDisable = new QCheckBox(QStringLiteral("Automatically disable user account after (date/time):"), AutoDisable);
  deDisableWhen = new QDateTimeEdit(AutoDisable);
  deDisableWhen->setCalendarPopup(true);
  deDisableWhen->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  // The minimum doubles as the empty value: Qt shows the special value text whenever the field
  // stands at its minimum, so day 0 appears blank. The text is a single space because an empty one
  // would switch this display off.
  deDisableWhen->setMinimumDateTime(NoDate());
  deDisableWhen->setSpecialValueText(QStringLiteral(" "));
  deDisableWhen->setDateTime(NoDate());
  auto* Clear = new QPushButton(QStringLiteral("Clear"), AutoDisable);
  auto* Today = new QPushButton(QStringLiteral("Today"), AutoDisable);
  lblDisableError = new QLabel(QLatin1String(PastExpiry), AutoDisable);
  lblDisableError->setProperty("warning", true);
  lblDisableError->hide();
  DisableRow->addWidget(cbAutoDisable);
  DisableRow->addWidget(deDisableWhen);
  DisableRow->addWidget(Clear);
  DisableRow->addWidget(Today);
  DisableRow->addWidget(lblDisableError);
  DisableRow->addStretch(1);
  Layout->addWidget(AutoDisable);
  connect(Clear, &QPushButton::clicked, this, [this] {
    // Setting the date from code does not emit editingFinished, so CheckDisableWhen does not run
    // and the message has to be hidden here.
    deDisableWhen->setDateTime(NoDate());
    lblDisableError->hide();
  });
  connect(Today, &QPushButton::clicked, this, [this] {
    deDisableWhen->setDateTime(QDateTime::currentDateTime());
    lblDisableError->hide();
  });
  // The check waits for the end of editing, on Enter or loss of focus. Run on every change, it
  // would replace a date that is only half typed.
  connect(deDisableWhen, &QDateTimeEdit::editingFinished, this, [this] { CheckDisableWhen(); });

  auto* Lists = new QHBoxLayout();
  Lists->setSpacing(12);
  // Adds a titled group with a note above an address list. The list goes back through the
  // reference into the dialog's member, and the note is returned so that the two notes can be
  // linked afterwards.
  const auto ListGroup = [&](const char* Title, const char* Text, TAddressList*& List) {
    auto* Group = new QGroupBox(QLatin1String(Title), Page);
    auto* GroupLayout = new QVBoxLayout(Group);
    auto* GroupNote = new TLevelNote(Text, Group);
    GroupLayout->addWidget(GroupNote);
    List = new TAddressList(Group);
    GroupLayout->addWidget(List, 1);
    Lists->addWidget(Group, 1);
    return GroupNote;
  };
  // The two groups are equally wide; their notes wrap to different heights on their own.
  TLevelNote* WhiteListNote = ListGroup("IP White-list", IPWhiteListNote, lbIPWL);
  TLevelNote* TunnelNote = ListGroup("Allowed Tunnels", TunnelsNote, lbTunnelWL);
  // Linked in both directions, and only now that both notes exist; with a single link only one of
  // them would grow to the other's height.
  WhiteListNote->Partners = {TunnelNote};
  TunnelNote->Partners = {WhiteListNote};
  Layout->addLayout(Lists, 1);
}

void TUserDlg::CreateGridPages() {
  KeyGrid = new TDBGrid(*FLocDM.dxPKI, pcUser, true);
  KeyGrid->AddColumn(fields::KeyName, 240, new TKeyNameDelegate(*FLocDM.dxPKI));
  KeyGrid->AddColumn(fields::KeyBits, 90);
  KeyGrid->AddColumn(fields::KeySHA);
  KeyGrid->SortBy({fields::KeyName});
  pcUser->addTab(KeyGrid, QStringLiteral("PKI"));

  FolderGrid = new TDBGrid(*FLocDM.dxFolders, pcUser, true);
  FolderGrid->AddColumn(fields::VirtualDir, 140);
  // The delegate is also kept in a member, so that it stays reachable after the grid has been set
  // up.
  FolderGrid->AddColumn(fields::ActualDir, 0, FolderDelegate = new TFolderDelegate());
  FolderGrid->AddColumn(fields::bVisible, 56);
  for (const QString& Right : fields::FolderRights) FolderGrid->AddColumn(Right, 30);
  const QString* Rights = fields::FolderRights;
  FolderGrid->AddBand(QStringLiteral("Configuration"), {fields::VirtualDir, fields::ActualDir, fields::bVisible});
  // The bands split the rights as the General Settings page does, five for files and four for
  // directories, and must list the columns in the order they were added above.
  FolderGrid->AddBand(QStringLiteral("File Permissions"), {Rights[0], Rights[1], Rights[2], Rights[3], Rights[4]});
  FolderGrid->AddBand(QStringLiteral("Dir Permissions"), {Rights[5], Rights[6], Rights[7], Rights[8]});
  pcUser->addTab(FolderGrid, QStringLiteral("Virtual Folders"));

  HandlerGrid = new THandlerGrid(*FLocDM.dxUserEvtH, *FLocDM.dxEvents, pcUser);
  pcUser->addTab(HandlerGrid, QStringLiteral("Event Handling"));
  // The cast gives the list a single element type; without it the braces would mix two pointer
  // types and the loop would not compile.
  for (TDBGrid* Grid : {KeyGrid, FolderGrid, static_cast<TDBGrid*>(HandlerGrid)}) {
    Grid->setContentsMargins(10, 10, 10, 10);
  }
}

// Flips each box on its own and does not set them all alike: with Download on and Upload off, one
// click gives Download off and Upload on. Last is exclusive.
void TUserDlg::ToggleRights(int First, int Last) {
  for (int Right = First; Right < Last; ++Right) cbRights[Right]->setChecked(!cbRights[Right]->isChecked());
}

// Moves an expiry that has already passed up to the present and shows why. Day 0 is exempt because
// it stands for no date. For example, yesterday noon is replaced by the current time, and the
// message stays until the next check, Clear or Today.
void TUserDlg::CheckDisableWhen() {
  const QDateTime When = deDisableWhen->dateTime();
  const bool Past = When > NoDate() && When < QDateTime::currentDateTime();
  lblDisableError->setVisible(Past);
  if (Past) deDisableWhen->setDateTime(QDateTime::currentDateTime());
}

// The tables belong to the TLocDM passed in and outlive the dialog, so without emptying them a new
// user would start with the keys, folders and handlers of the profile opened before. The other
// fields keep the state the constructor gave them.
void TUserDlg::PrepareNew() {
  FLocDM.dxUserEvtH->EmptyTable();
  FLocDM.dxPKI->EmptyTable();
  FLocDM.dxFolders->EmptyTable();
  cbEnabled->setCurrentIndex(core::asEnabled);
}

// Reads the account into FUser, then fills the tables and finally the widgets. It returns false if
// the database cannot be opened, or the account or its handlers cannot be read. In the last case
// the key and folder tables already hold this user's rows, so the caller has to discard the
// dialog, as ExecuteEdit does.
bool TUserDlg::LoadUser(const std::string& UserID) {
  const std::unique_ptr<core::TCVDBObj> Database = core::OpenExistingConfigDatabase();
  if (Database == nullptr || !Database->LoadUserFromDB(UserID, *FUser)) return false;
  const core::TCorvaneUser& User = *FUser;
  // Keeps the name of an existing account fixed, and also tells showEvent that this is an edit and
  // not a new user.
  edUsername->setReadOnly(true);

  FLocDM.dxPKI->EmptyTable();
  for (int32_t Index = 0; Index < User.PubKeys().Count(); ++Index) {
    const core::TSSHPubKeyCollectionItem& Key = User.PubKeys().Item(Index);
    std::string Fingerprint;
    int32_t Bits = 0;
    // Fingerprint and size are worked out from the key each time a profile is loaded; SaveUser
    // stores only the name and the key itself.
    GetPubKeyInfo(Key.PubKey(), Fingerprint, Bits);
    FLocDM.dxPKI->AppendRecord({{fields::KeyName, Q(Key.KeyName())},
                                {fields::ActualKey, Q(Key.PubKey())},
                                {fields::KeySHA, Q(Fingerprint)},
                                {fields::KeyBits, Bits}});
  }
  FLocDM.dxFolders->EmptyTable();
  for (int32_t Index = 0; Index < User.VirtualFolders().Count(); ++Index) {
    const core::TSSHFolderCollectionItem& Folder = User.VirtualFolders().Item(Index);
    const int Row = FLocDM.dxFolders->Append();
    FLocDM.dxFolders->SetValue(Row, fields::VirtualDir, Q(Folder.VirtualDir()));
    FLocDM.dxFolders->SetValue(Row, fields::ActualDir, Q(Folder.ActualDir()));
    FLocDM.dxFolders->SetValue(Row, fields::bVisible, Folder.Visible());
    for (int Right = 0; Right < core::TPermissions::RightCount; ++Right) {
      FLocDM.dxFolders->SetValue(Row, fields::FolderRights[Right],
                                 Folder.Permissions().Right(static_cast<core::TPermissions::TRight>(Right)));
    }
    FLocDM.dxFolders->Post();
  }
  std::vector<core::THandlerListRow> Handlers;
  if (!Database->GetAllScripts(User.UserID(), Handlers)) return false;
  TLocDM::LoadHandlers(*FLocDM.dxUserEvtH, Handlers);

  edUsername->setText(Q(User.Username()));
  cbEnabled->setCurrentIndex(User.AccountStatus());
  edHomeDir->setText(Q(User.HomeDir()));
  for (int Right = 0; Right < core::TPermissions::RightCount; ++Right) {
    cbRights[Right]->setChecked(User.Permissions().Right(static_cast<core::TPermissions::TRight>(Right)));
  }
  mmDesc->setPlainText(Q(User.Description()));
  // The stored password is not shown. Leaving both fields empty means it stays unchanged, as
  // SaveUser sets a password only when one was typed.
  edPass1->clear();
  edPass2->clear();
  cbWinPwd->setChecked(User.WinPasswd());
  // AuthTypes is a set of bits, one for each method; any non-zero result of the mask checks the
  // box.
  cbAllowPwd->setChecked(User.AuthTypes() & core::AuthTypePassword);
  cbAllowPKI->setChecked(User.AuthTypes() & core::AuthTypePublicKey);
  cbAllowKbd->setChecked(User.AuthTypes() & core::AuthTypeKeyboard);
  cbAnyAll->setCurrentIndex(User.AuthAll() ? 1 : 0);
  cbAllowSSH->setChecked(User.AllowSSH());
  cbAllowSFTP->setChecked(User.AllowSFTP());
  cbAllowFwd->setChecked(User.AllowForward());
  cbIsAdmin->setChecked(User.IsAdmin());
  cbAllowDAV->setChecked(User.AllowWebDAV());
  cbAutoDisable->setChecked(User.AutoDisable());
  deDisableWhen->setDateTime(User.AutoDisWhen() > 0 ? ToQDateTime(User.AutoDisWhen()) : NoDate());
  lbIPWL->SetText(Q(User.AllowedIPs()));
  lbTunnelWL->SetText(Q(User.AllowedFwd()));
  return true;
}

// Validates the fields, rebuilds FUser from the dialog and writes it. Every refusal before
// UpdateUserInDB leaves the database untouched. FUser may by then be partly changed, which does no
// harm to a second attempt, because the collections are cleared and the fields assigned anew.
bool TUserDlg::SaveUser() {
  // Shows the specific warning if there is one, moves the focus to the field to correct, then
  // shows the general error. It returns false so that callers can leave with its result; either
  // argument may be null.
  const auto Refuse = [this](const char* Warning, QWidget* Field) {
    if (Warning != nullptr) WarningBox(this, QLatin1String(Warning));
    if (Field != nullptr) Field->setFocus();
    ErrorBox(this, QLatin1String(SaveError));
    return false;
  };
  if (edUsername->text().trimmed().isEmpty()) return Refuse(EmptyUsername, edUsername);
  // The empty text needs its own test because QDir takes an empty path for the current directory,
  // which would pass as existing.
  if (edHomeDir->text().isEmpty() || !QDir(edHomeDir->text()).exists()) return Refuse(MissingHomeDir, edHomeDir);
  // Two empty fields are equal and pass, which is how a profile is saved without touching its
  // password.
  if (edPass1->text() != edPass2->text()) return Refuse(PasswordMismatch, edPass1);

  const std::unique_ptr<core::TCVDBObj> Database = core::OpenExistingConfigDatabase();
  if (Database == nullptr) return Refuse(nullptr, nullptr);
  // Has to come before the tables are read below, or a cell still being edited could be saved with
  // its former value.
  for (TDBGrid* Grid : {FolderGrid, KeyGrid, static_cast<TDBGrid*>(HandlerGrid)}) Grid->PostEdits();

  core::TCorvaneUser& User = *FUser;
  // The collection is emptied and built again from the table, so rows deleted or changed in the
  // grid need no tracking. The keys below are handled the same way.
  User.VirtualFolders().Clear();
  const TMemTable& Folders = *FLocDM.dxFolders;
  for (int Row = 0; Row < Folders.RecordCount(); ++Row) {
    core::TSSHFolderCollectionItem& Folder = User.VirtualFolders().Add();
    Folder.SetVirtualDir(Folders.Value(Row, fields::VirtualDir).toString().toStdString());
    Folder.SetActualDir(Folders.Value(Row, fields::ActualDir).toString().toStdString());
    Folder.SetVisible(Folders.Value(Row, fields::bVisible).toBool());
    for (int Right = 0; Right < core::TPermissions::RightCount; ++Right) {
      Folder.Permissions().SetRight(static_cast<core::TPermissions::TRight>(Right),
                                    Folders.Value(Row, fields::FolderRights[Right]).toBool());
    }
  }
  User.PubKeys().Clear();
  const TMemTable& Keys = *FLocDM.dxPKI;
  for (int Row = 0; Row < Keys.RecordCount(); ++Row) {
    core::TSSHPubKeyCollectionItem& Key = User.PubKeys().Add();
    Key.SetKeyName(Keys.Value(Row, fields::KeyName).toString().toStdString());
    Key.SetPubKey(Keys.Value(Row, fields::ActualKey).toString().toStdString());
  }

  // Trimmed as in the check at the top, so surrounding spaces do not become part of the name.
  User.AssignUsername(edUsername->text().trimmed().toStdString());
  User.SetAccountStatus(static_cast<core::TAccountStatus>(cbEnabled->currentIndex()));
  // A typed path gets the same trailing slash as one picked in the folder browser.
  User.SetHomeDir(WithSeparator(edHomeDir->text()).toStdString());
  for (int Right = 0; Right < core::TPermissions::RightCount; ++Right) {
    User.Permissions().SetRight(static_cast<core::TPermissions::TRight>(Right), cbRights[Right]->isChecked());
  }
  User.SetDescription(mmDesc->toPlainText().toStdString());
  // An empty field skips the call and keeps the present password. If SetPassword fails, the save
  // stops here, before anything has reached the database.
  if (!edPass1->text().isEmpty() && !User.SetPassword(edPass1->text().toStdString())) return Refuse(nullptr, edPass1);
  // Puts the mask together from the boxes: with password and PKI checked it is AuthTypePassword |
  // AuthTypePublicKey, and with none checked it is 0.
  User.SetAuthTypes((cbAllowPwd->isChecked() ? core::AuthTypePassword : 0) |
                    (cbAllowPKI->isChecked() ? core::AuthTypePublicKey : 0) |
                    (cbAllowKbd->isChecked() ? core::AuthTypeKeyboard : 0));
  User.SetWinPasswd(cbWinPwd->isChecked());
  User.SetAuthAll(cbAnyAll->currentIndex() == 1);
  User.SetAllowSSH(cbAllowSSH->isChecked());
  User.SetAllowSFTP(cbAllowSFTP->isChecked());
  User.SetAllowForward(cbAllowFwd->isChecked());
  User.SetAllowWebDAV(cbAllowDAV->isChecked());
  User.SetIsAdmin(cbIsAdmin->isChecked());
  User.SetAutoDisable(cbAutoDisable->isChecked());
  // Stored whether or not auto-disable is checked, so switching it off does not lose the date. An
  // empty field is stored as 0.
  User.SetAutoDisWhen(ToDateTime(deDisableWhen->dateTime()));
  User.SetAllowedIPs(lbIPWL->Text().toStdString());
  User.SetAllowedFwd(lbTunnelWL->Text().toStdString());

  if (!Database->UpdateUserInDB(User)) return Refuse(nullptr, nullptr);
  // A second, separate write. When it fails the account is already stored, so the user gets a
  // warning, but the result is still true and the dialog closes.
  if (!Database->SetAllScripts(User.UserID(), TLocDM::HandlerRows(*FLocDM.dxUserEvtH))) {
    WarningBox(this, QStringLiteral("The account was saved, but its event handlers could not be."));
  }
  return true;
}

void TUserDlg::SaveClick() {
  if (SaveUser()) accept();
}

// Puts the cursor in the user name only for a new user; after LoadUser the field is read-only and
// the focus is left where Qt puts it.
void TUserDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!edUsername->isReadOnly()) edUsername->setFocus();
}

int TUserDlg::ExecuteNew(TLocDM& LocDM, QWidget* Parent) {
  TUserDlg Dialog(LocDM, Parent);
  Dialog.PrepareNew();
  return Dialog.exec();
}

// A failed load returns Rejected, which a caller cannot tell from Cancel, so the error is reported
// here. The message box belongs to Parent because the dialog itself has not been shown.
int TUserDlg::ExecuteEdit(TLocDM& LocDM, const std::string& UserID, QWidget* Parent) {
  TUserDlg Dialog(LocDM, Parent);
  if (!Dialog.LoadUser(UserID)) {
    ErrorBox(Parent, QStringLiteral("The user profile could not be loaded from the configuration database."));
    return QDialog::Rejected;
  }
  return Dialog.exec();
}

}  // namespace corvane::console
