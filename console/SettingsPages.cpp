/*
 * Builds the six pages of the settings tab control and moves their values between the widgets and
 * the configuration database. The constructor creates the widgets first, and each page connects
 * its controls at its end, so that a change marks the form as modified and, for binding options,
 * as needing a service restart. LoadConf fills the widgets from one TMainConf and SaveConf
 * collects them into another. The widgets are the only copy of the settings held here, and
 * programmatic changes pass through the same signals as the user's edits.
 */
#include "console/SettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>

#include "console/AddressList.h"
#include "console/CheckLists.h"
#include "console/GuardedSlot.h"
#include "console/HostKeyTools.h"
#include "console/MainForm.h"
#include "console/MessageBoxes.h"
#include "core/CVDBObject.h"

namespace corvane::console {

namespace {

constexpr char BindingNote[] =
    "<b>Please note</b>: if you change the binding options (IP address and/or Port) the Corvane server will try to "
    "perform an <u>automatic self-restart</u>. If there  are active sessions, they will be terminated, and all ongoing "
    "file transfers will be interrupted. Please, be careful.<br>Binding to 0.0.0.0 (or leaving the field empty) will "
    "bind Corvane to all IP addresses available on your server.";
constexpr char WhiteListNote[] =
    "<b>Please note</b>: if the white list is empty, clients will be allowed to connect from any IP address (no "
    "restrictions). But if you put one or more IP address(es) or subnets in the white list, clients will be allowed to "
    "connect <u>only from these networks</u>.<br>This white list is global,  can be further restricted on a per-user "
    "basis, but cannot be overridden.";
constexpr char TunnelsNote[] =
    "<b>Please note</b>: if this white list is empty, clients will be allowed to create tunnels via SSH towards any "
    "destination (no restrictions). But if you put one or more IP address(es) or subnets in this white list, clients "
    "will be allowed to open tunnels <u>only towards these networks</u>.<br>This white list is global,  and can be "
    "overridden on a per-user basis, but cannot be overridden.";
constexpr char SMTPNote[] =
    "These settings refer to the SMTP server that the SendMail function will use when invoked <u>from inside an "
    "event-handler script</u>. SMTP username and password are optional, they must be specified only if your SMTP "
    "server requires authentication in order to allow e-mail relay.";
constexpr char SysLogWarning[] =
    "Verbose and Debug logging produce a lot of data. Using SysLog may result in your network being flooded with log "
    "information. It is strongly recommended to use SysLog exclusively in conjunction with the Standard logging mode.";
constexpr char PresetApplied[] = "The configuration you have selected has been applied. Thank you.";
constexpr char WebDAVText[] = "[WebDAV support is NOT implemented yet, maybe in the future...]";
// The largest number a 16-bit TCP port can hold.
constexpr int MaxPort = 65535;

// Q and S convert from and to UTF-8, so text with accents survives a load followed by a save.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }
std::string S(const QLineEdit* Edit) { return Edit->text().toStdString(); }

// Text is read as Latin-1, so the note constants should stay plain ASCII; other characters need an
// entity. The "note" property lets a style sheet pick these labels out.
QLabel* Note(const char* Text, QWidget* Parent) {
  auto* Label = new QLabel(QString::fromLatin1(Text), Parent);
  Label->setProperty("note", true);
  Label->setWordWrap(true);
  Label->setTextFormat(Qt::RichText);
  return Label;
}

// A spin box forces what it is given into its range: with Maximum 65535, a loaded 70000 shows as
// 65535 and a negative number as 0, and the next SaveConf writes the shown value.
QSpinBox* Number(QWidget* Parent, int Maximum = INT_MAX) {
  auto* Spin = new QSpinBox(Parent);
  Spin->setRange(0, Maximum);
  Spin->setMinimumWidth(110);
  return Spin;
}

// The position of an item is what LoadConf and SaveConf exchange with the database, so reordering
// Items or inserting one in the middle changes the meaning of stored settings. New items belong at
// the end.
QComboBox* Choice(QWidget* Parent, const QStringList& Items) {
  auto* Combo = new QComboBox(Parent);
  Combo->addItems(Items);
  return Combo;
}

QGroupBox* Group(const QString& Title, QWidget* Parent) {
  auto* Box = new QGroupBox(Title, Parent);
  return Box;
}

QFormLayout* Form(QWidget* Parent) {
  auto* Layout = new QFormLayout(Parent);
  Layout->setHorizontalSpacing(14);
  Layout->setVerticalSpacing(9);
  Layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Fields keep their own width instead of stretching with the window, which is why the pages set
  // minimum widths on them.
  Layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  return Layout;
}

// The content area of a settings tab: groups side by side or stacked, with the skin's margins.
QWidget* Content(QWidget* Page) {
  // Page must already have a layout, since it is used without a check.
  auto* Area = new QWidget(Page);
  Page->layout()->addWidget(Area);
  return Area;
}

// List is a reference to the caller's pointer, normally a member such as clbSFTP. It is set here,
// so the member may be used as soon as the call returns and not before.
QWidget* CheckListColumn(const QString& Caption, QListWidget*& List, const QStringList& Items, QWidget* Parent) {
  auto* Column = new QWidget(Parent);
  auto* Layout = new QVBoxLayout(Column);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(4);
  Layout->addWidget(new QLabel(Caption, Column));
  List = new QListWidget(Column);
  FillCheckList(*List, Items);
  Layout->addWidget(List, 1);
  return Column;
}

}  // namespace

// The form is the QObject parent, so it deletes this object. The connections name this object as
// their context and end with it, which keeps their captured pointers from being used later.
TSettingsPages::TSettingsPages(TMainForm& Form) : QObject(&Form), FForm(Form) {
  // BrowseLogPath reaches the folder dialog through this member. A path that does not exist is
  // passed on as an empty string, which lets the dialog choose its own starting folder.
  ChooseFolder = [](QWidget* Owner, const QString& Current) {
    return QFileDialog::getExistingDirectory(Owner, QStringLiteral("Select User's Home Directory"),
                                             QDir(Current).exists() ? Current : QString());
  };
  QTabWidget* Pages = Form.pcSettings;
  // The sp constants are tab positions, so the form must have created these tabs, in that order,
  // before this object is built.
  CreateGeneralPage(Pages->widget(TMainForm::spGeneral));
  CreateSecurityPage(Pages->widget(TMainForm::spSecurity));
  CreateSSHPage(Pages->widget(TMainForm::spSSH));
  CreateWebDAVPage(Pages->widget(TMainForm::spWebDAV));
  CreateAdvancedPage(Pages->widget(TMainForm::spAdvanced));
  CreateSMTPPage(Pages->widget(TMainForm::spSMTP));
  // No signal comes for the items the combo boxes start with, so the dependent fields are set once
  // by hand. Both calls need the controls made by CreateGeneralPage.
  ApplyWebDAVStatus();
  ApplyLogDestination();
}

void TSettingsPages::CreateGeneralPage(QWidget* Page) {
  QWidget* Area = Content(Page);
  auto* Layout = new QVBoxLayout(Area);
  Layout->setContentsMargins(12, 12, 12, 12);
  Layout->setSpacing(12);

  QGroupBox* Binding = Group(QStringLiteral("Binding"), Area);
  auto* BindingLayout = new QVBoxLayout(Binding);
  BindingLayout->addWidget(Note(BindingNote, Binding));
  auto* Address = new QHBoxLayout();
  edIP = new QLineEdit(Binding);
  edIP->setMinimumWidth(220);
  sePort = Number(Binding, MaxPort);
  Address->addWidget(new QLabel(QStringLiteral("Bind SSH/SFTP server to (IP):"), Binding));
  Address->addWidget(edIP);
  Address->addSpacing(8);
  Address->addWidget(new QLabel(QStringLiteral("on port"), Binding));
  Address->addWidget(sePort);
  Address->addStretch(1);
  BindingLayout->addLayout(Address);
  // Kept and saved like every other setting, but never shown and never focused.
  edWDIP = new QLineEdit(Binding);
  seWDPort = Number(Binding, MaxPort);
  cbWDStatus = Choice(Binding, {QStringLiteral("Disabled"), QStringLiteral("Enabled")});
  // These three are children of the group box but stand in no layout. The explicit hide() matters:
  // without it they would appear at the top left of the box when the box is shown.
  for (QWidget* Hidden : std::initializer_list<QWidget*>{edWDIP, seWDPort, cbWDStatus}) {
    Hidden->setFocusPolicy(Qt::NoFocus);
    Hidden->hide();
  }
  Layout->addWidget(Binding);

  QGroupBox* Logging = Group(QStringLiteral("Logging"), Area);
  QFormLayout* LoggingLayout = Form(Logging);
  cbLogTo = Choice(Logging, {QStringLiteral("Text File"), QStringLiteral("SQLite Database"), QStringLiteral("SysLog Server")});
  cbLogDet = Choice(Logging, {QStringLiteral("Standard"), QStringLiteral("Verbose"), QStringLiteral("Debug")});
  edLogPath = new QLineEdit(Logging);
  edLogPath->setMinimumWidth(360);
  btnLogPath = new QPushButton(QStringLiteral("..."), Logging);
  btnLogPath->setToolTip(QStringLiteral("Browse..."));
  // The local style lifts any minimum width that a wider style sheet gives to push buttons, so the
  // "..." button stays small.
  btnLogPath->setStyleSheet(QStringLiteral("min-width: 0px; padding: 4px 10px;"));
  auto* PathRow = new QHBoxLayout();
  PathRow->setSpacing(4);
  PathRow->addWidget(edLogPath);
  PathRow->addWidget(btnLogPath);
  edSysLogIP = new QLineEdit(Logging);
  edSysLogIP->setMinimumWidth(220);
  LoggingLayout->addRow(QStringLiteral("Log to:"), cbLogTo);
  LoggingLayout->addRow(QStringLiteral("Log detail:"), cbLogDet);
  LoggingLayout->addRow(QStringLiteral("Log file/DB path:"), PathRow);
  LoggingLayout->addRow(QStringLiteral("SysLog Server Address:"), edSysLogIP);
  Layout->addWidget(Logging);
  Layout->addStretch(1);

  // A change to an address or port also asks for a service restart, hence true. The connections
  // come after all widgets exist, because the handlers below read several of them.
  for (QObject* Control : std::initializer_list<QObject*>{edIP, sePort, edWDIP, seWDPort}) Watch(Control, true);
  // Connected by hand rather than through Watch because the address and port must also be enabled
  // or disabled. Passing it to Watch as well would report each change twice.
  connect(cbWDStatus, &QComboBox::currentIndexChanged, this, [this] {
    ApplyWebDAVStatus();
    FForm.SetNeedToRestartSvc();
    FForm.SetMod();
  });
  // The path and SysLog fields switch before WarnSysLog may open its box, so the page already
  // matches the new choice behind it.
  connect(cbLogTo, &QComboBox::currentIndexChanged, this, [this] {
    RunGuarded(&FForm, [&] {
      ApplyLogDestination();
      WarnSysLog();
      FForm.SetMod();
    });
  });
  // The detail level matters to the warning too: choosing SysLog first and Verbose second must
  // warn just as the other order does.
  connect(cbLogDet, &QComboBox::currentIndexChanged, this, [this] {
    RunGuarded(&FForm, [&] {
      WarnSysLog();
      FForm.SetMod();
    });
  });
  // Logging changes mark the form as modified but ask for no restart.
  for (QObject* Control : std::initializer_list<QObject*>{edLogPath, edSysLogIP}) Watch(Control);
  connect(btnLogPath, &QPushButton::clicked, this, [this] { RunGuarded(&FForm, [&] { BrowseLogPath(); }); });
}

void TSettingsPages::CreateSecurityPage(QWidget* Page) {
  QWidget* Area = Content(Page);
  auto* Layout = new QHBoxLayout(Area);
  Layout->setContentsMargins(12, 12, 12, 12);
  Layout->setSpacing(12);

  QGroupBox* Security = Group(QStringLiteral("Security Settings"), Area);
  QFormLayout* Fields = Form(Security);
  seMaxConn = Number(Security);
  seMaxSubConn = Number(Security);
  seDelay = new QDoubleSpinBox(Security);
  seDelay->setRange(0, 3600);
  // One decimal is kept, so a stored delay of 2.37 shows as 2.4 and is saved as 2.4.
  seDelay->setDecimals(1);
  seDelay->setSingleStep(0.1);
  seDelay->setMinimumWidth(110);
  seErrors = Number(Security);
  seTimeframe = Number(Security);
  seTarpitDelay = Number(Security);
  Fields->addRow(QStringLiteral("Max number of concurrent clients:"), seMaxConn);
  Fields->addRow(QStringLiteral("Max concurrent connections per client:"), seMaxSubConn);
  Fields->addRow(QStringLiteral("Force delay on new connection (seconds):"), seDelay);
  Fields->addRow(QStringLiteral("Errors allowed before Tarpit:"), seErrors);
  Fields->addRow(QStringLiteral("Time-window to look for errors (minutes):"), seTimeframe);
  Fields->addRow(QStringLiteral("Client IP will stay in Tarpit for (minutes):"), seTarpitDelay);
  // The number fields keep their height at the top, while the white list, with stretch 1, takes
  // the remaining width and the full height.
  Layout->addWidget(Security, 0, Qt::AlignTop);

  QGroupBox* WhiteList = Group(QStringLiteral("IP White-list"), Area);
  auto* ListLayout = new QVBoxLayout(WhiteList);
  ListLayout->addWidget(Note(WhiteListNote, WhiteList));
  lbSSHWL = new TAddressList(WhiteList);
  ListLayout->addWidget(lbSSHWL, 1);
  Layout->addWidget(WhiteList, 1);

  // A new control on this page must be listed here, and in LoadConf and SaveConf, or its edits go
  // unnoticed or are lost.
  for (QObject* Control : std::initializer_list<QObject*>{seMaxConn, seMaxSubConn, seDelay, seErrors, seTimeframe,
                                                          seTarpitDelay, lbSSHWL}) {
    Watch(Control);
  }
}

void TSettingsPages::CreateSSHPage(QWidget* Page) {
  QWidget* Area = Content(Page);
  auto* Layout = new QHBoxLayout(Area);
  Layout->setContentsMargins(12, 12, 12, 12);
  Layout->setSpacing(12);

  QGroupBox* General = Group(QStringLiteral("General"), Area);
  QFormLayout* Fields = Form(General);
  edBanner = new QLineEdit(General);
  edBanner->setMinimumWidth(300);
  edKeyFile = new QLineEdit(General);
  // The key path is display only; typing cannot change it, and the buttons or other parts around
  // it come from HostKeyField.
  edKeyFile->setReadOnly(true);
  edKeyFile->setMinimumWidth(420);
  seTout = Number(General);
  cbOverTout = new QCheckBox(QStringLiteral("Override session timeout when clients open a forwarding tunnel"), General);
  cbZLib = Choice(General, {QStringLiteral("Disabled"), QStringLiteral("Enabled")});
  Fields->addRow(QStringLiteral("Banner:"), edBanner);
  Fields->addRow(QStringLiteral("SSH Server Key:"), HostKeyField(FForm, *edKeyFile, General));
  Fields->addRow(QStringLiteral("Session timeout:"), seTout);
  Fields->addRow(QString(), cbOverTout);
  Fields->addRow(QStringLiteral("Z-Compression:"), cbZLib);
  Layout->addWidget(General, 0, Qt::AlignTop);

  QGroupBox* Tunnels = Group(QStringLiteral("Allowed Tunnels"), Area);
  auto* ListLayout = new QVBoxLayout(Tunnels);
  ListLayout->addWidget(Note(TunnelsNote, Tunnels));
  lbTunnels = new TAddressList(Tunnels);
  ListLayout->addWidget(lbTunnels, 1);
  Layout->addWidget(Tunnels, 1);

  // edKeyFile is left out on purpose of this list's effect: a new text in it does not mark the
  // settings as modified, and SaveConf does not collect it either.
  for (QObject* Control : std::initializer_list<QObject*>{edBanner, seTout, cbOverTout, cbZLib, lbTunnels}) {
    Watch(Control);
  }
}

// Only a text is shown here. The WebDAV values themselves travel through the hidden controls of
// the General page.
void TSettingsPages::CreateWebDAVPage(QWidget* Page) {
  auto* Text = new QLabel(QLatin1String(WebDAVText), Page);
  Text->setAlignment(Qt::AlignCenter);
  Page->layout()->addWidget(Text);
}

void TSettingsPages::CreateAdvancedPage(QWidget* Page) {
  QWidget* Area = Content(Page);
  auto* Layout = new QVBoxLayout(Area);
  Layout->setContentsMargins(12, 12, 12, 12);
  Layout->setSpacing(12);

  QGroupBox* Tweaks = Group(QStringLiteral("Protocol Tweaks"), Area);
  auto* TweaksLayout = new QVBoxLayout(Tweaks);
  auto* Lists = new QHBoxLayout();
  Lists->setSpacing(10);
  // The last argument is the share of the width: 2, 3, 3 and 3 make 11 parts, so of 1100 pixels
  // the versions get about 200 and each other list about 300, as far as the minimum sizes allow.
  Lists->addWidget(CheckListColumn(QStringLiteral("Allowed SFTP versions:"), clbSFTP, SFTPVersionItems, Tweaks), 2);
  Lists->addWidget(CheckListColumn(QStringLiteral("Allowed auth methods:"), clbAuth, AuthMethodItems, Tweaks), 3);
  Lists->addWidget(CheckListColumn(QStringLiteral("Allowed MAC algorithms:"), clbMAC, MACItems, Tweaks), 3);
  Lists->addWidget(CheckListColumn(QStringLiteral("Allowed crypto algorithms:"), clbCrypto, CryptoItems, Tweaks), 3);
  TweaksLayout->addLayout(Lists, 1);
  cbQuick = new QComboBox(Tweaks);
  // The prompt takes position 0, which moves every preset one place down: preset 0 is item 1.
  cbQuick->addItem(QLatin1String(QuickConfigurePrompt));
  for (const TProtocolPreset& Preset : ProtocolPresets) cbQuick->addItem(QLatin1String(Preset.Caption));
  TweaksLayout->addWidget(cbQuick, 0, Qt::AlignLeft);
  Layout->addWidget(Tweaks, 1);

  QGroupBox* Encoding = Group(QStringLiteral("Encoding Tweaks"), Area);
  auto* EncodingLayout = new QVBoxLayout(Encoding);
  cbUTF8 = new QCheckBox(QStringLiteral("Force use of UTF8 encoding on SFTPv3"), Encoding);
  EncodingLayout->addWidget(cbUTF8);
  Layout->addWidget(Encoding);

  // cbQuick is not watched, since it is a command and not a setting; nothing of it is saved.
  for (QObject* Control : std::initializer_list<QObject*>{clbSFTP, clbAuth, clbMAC, clbCrypto, cbUTF8}) Watch(Control);
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so the reset
  // to the prompt inside ApplyPreset does not start this handler again.
  connect(cbQuick, &QComboBox::activated, this, [this](int Item) {
    RunGuarded(&FForm, [&] {
      // Picking the prompt itself does nothing; it would otherwise give the index -1.
      if (Item < 1) return;
      ApplyPreset(Item - 1);
      InformationBox(&FForm, QLatin1String(PresetApplied));
    });
  });
}

void TSettingsPages::CreateSMTPPage(QWidget* Page) {
  QWidget* Area = Content(Page);
  auto* Layout = new QVBoxLayout(Area);
  Layout->setContentsMargins(12, 12, 12, 12);
  QGroupBox* Server = Group(QStringLiteral("SMTP Server Settings"), Area);
  auto* ServerLayout = new QVBoxLayout(Server);
  ServerLayout->addWidget(Note(SMTPNote, Server));
  auto* Fields = new QWidget(Server);
  QFormLayout* FieldsLayout = Form(Fields);
  FieldsLayout->setContentsMargins(0, 6, 0, 0);
  edSMTPSrv = new QLineEdit(Fields);
  seSMTPPort = Number(Fields, MaxPort);
  edSender = new QLineEdit(Fields);
  cbSMTPTLS = Choice(Fields, {QStringLiteral("None"), QStringLiteral("Implicit"), QStringLiteral("Explicit")});
  edSMTPUser = new QLineEdit(Fields);
  edSMTPPass = new QLineEdit(Fields);
  edSMTPPass->setEchoMode(QLineEdit::Password);
  // The field is emptied at each load, so this grey text is what the user sees there until
  // something is typed.
  edSMTPPass->setPlaceholderText(QStringLiteral("[password]"));
  for (QLineEdit* Edit : {edSMTPSrv, edSender, edSMTPUser, edSMTPPass}) Edit->setMinimumWidth(300);
  FieldsLayout->addRow(QStringLiteral("SMTP server (host name or IP address):"), edSMTPSrv);
  FieldsLayout->addRow(QStringLiteral("Port:"), seSMTPPort);
  FieldsLayout->addRow(QStringLiteral("Default sender's e-mail address:"), edSender);
  FieldsLayout->addRow(QStringLiteral("SSL/TLS:"), cbSMTPTLS);
  FieldsLayout->addRow(QStringLiteral("SMTP username (optional, read above):"), edSMTPUser);
  FieldsLayout->addRow(QStringLiteral("SMTP password (optional, read above):"), edSMTPPass);
  ServerLayout->addWidget(Fields);
  Layout->addWidget(Server);
  Layout->addStretch(1);

  for (QObject* Control :
       std::initializer_list<QObject*>{edSMTPSrv, seSMTPPort, edSender, cbSMTPTLS, edSMTPUser, edSMTPPass}) {
    Watch(Control);
  }
}

// Finds the control's type by trying casts and connects the signal that reports a new value.
// Control must already be created: a null pointer or a type not listed here matches no branch and
// is passed over silently, so a new kind of control needs a branch of its own.
void TSettingsPages::Watch(QObject* Control, bool Binding) {
  // Binding is captured by value because the handler outlives this call.
  const auto Changed = [this, Binding] {
    if (Binding) FForm.SetNeedToRestartSvc();
    FForm.SetMod();
  };
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
    // textChanged also fires for setText, unlike textEdited, so a path set by BrowseLogPath is
    // noticed as well.
    connect(Edit, &QLineEdit::textChanged, this, Changed);
  } else if (auto* Spin = qobject_cast<QSpinBox*>(Control)) {
    connect(Spin, &QSpinBox::valueChanged, this, Changed);
  } else if (auto* Float = qobject_cast<QDoubleSpinBox*>(Control)) {
    connect(Float, &QDoubleSpinBox::valueChanged, this, Changed);
  } else if (auto* Combo = qobject_cast<QComboBox*>(Control)) {
    connect(Combo, &QComboBox::currentIndexChanged, this, Changed);
  } else if (auto* Check = qobject_cast<QCheckBox*>(Control)) {
    connect(Check, &QCheckBox::toggled, this, Changed);
  } else if (auto* List = qobject_cast<QListWidget*>(Control)) {
    // Comes once for each item that changes, ticks included, so applying a preset can run the
    // handler several times.
    connect(List, &QListWidget::itemChanged, this, Changed);
  } else if (auto* Addresses = qobject_cast<TAddressList*>(Control)) {
    connect(Addresses, &TAddressList::Changed, this, Changed);
  }
}

void TSettingsPages::ApplyWebDAVStatus() {
  // Position 1 is "Enabled" in the list given to cbWDStatus.
  const bool Enabled = cbWDStatus->currentIndex() == 1;
  edWDIP->setEnabled(Enabled);
  seWDPort->setEnabled(Enabled);
}

void TSettingsPages::ApplyLogDestination() {
  // Exactly one side is open for editing: the path with its browse button for file and database,
  // or the server address for SysLog. ltSysLog must equal the position of "SysLog Server" in
  // cbLogTo. Disabled fields keep their text and are still saved.
  const bool SysLog = cbLogTo->currentIndex() == ltSysLog;
  edLogPath->setEnabled(!SysLog);
  btnLogPath->setEnabled(!SysLog);
  edSysLogIP->setEnabled(SysLog);
}

void TSettingsPages::WarnSysLog() {
  // Warns only for SysLog with more than standard detail, and once for as long as the form's flag
  // stays set: SysLog with Standard is silent, a change to Verbose warns, and a further change to
  // Debug is silent again.
  if (cbLogTo->currentIndex() != ltSysLog || cbLogDet->currentIndex() == ldStandard || FForm.WarnedSysLog) return;
  // Set before the box opens, so that another change arriving while it is open cannot bring up a
  // second one.
  FForm.WarnedSysLog = true;
  WarningBox(&FForm, QLatin1String(SysLogWarning));
}

void TSettingsPages::BrowseLogPath() {
  QString Folder = ChooseFolder(&FForm, edLogPath->text());
  // An empty result means the dialog was cancelled; the old path stays.
  if (Folder.isEmpty()) return;
  // The stored path ends in a slash: "/var/log" becomes "/var/log/", while "/" stays as it is. Qt
  // returns forward slashes on every platform, so no other separator needs a test.
  if (!Folder.endsWith(QLatin1Char('/'))) Folder += QLatin1Char('/');
  edLogPath->setText(Folder);
}

// Index counts from 0 in ProtocolPresets and is not checked, so the caller must have taken off the
// prompt's position. The four check lists are replaced, whereas the two connection limits are only
// ever raised.
void TSettingsPages::ApplyPreset(int Index) {
  const TProtocolPreset& Preset = ProtocolPresets[Index];
  SetCheckListFromText(*clbSFTP, QLatin1String(Preset.SFTPVersions));
  SetCheckListFromText(*clbAuth, QLatin1String(Preset.AuthMethods));
  SetCheckListFromText(*clbMAC, QLatin1String(Preset.MACs));
  SetCheckListFromText(*clbCrypto, QLatin1String(Preset.Ciphers));
  // With a preset minimum of 20, a limit of 10 becomes 20 and a limit of 50 stays 50.
  if (seMaxConn->value() < Preset.MinMaxConn) seMaxConn->setValue(Preset.MinMaxConn);
  if (seMaxSubConn->value() < Preset.MinMaxSubConn) seMaxSubConn->setValue(Preset.MinMaxSubConn);
  cbQuick->setCurrentIndex(0);
  // Called explicitly because a preset equal to the present settings may change no control and so
  // send no signal.
  FForm.SetMod();
}

// Each setter that changes a value fires the same handlers as a user's edit, so a load can call
// SetMod and SetNeedToRestartSvc. Nothing here holds them back or resets them afterwards.
void TSettingsPages::LoadConf(core::TCVDBObj& DBO) {
  core::TMainConf Conf;
  DBO.ReadConf(Conf);
  edIP->setText(Q(Conf.CBINDIP));
  sePort->setValue(Conf.IPORT);
  edWDIP->setText(Q(Conf.CWEBDAVIP));
  seWDPort->setValue(Conf.IWEBDAVPORT);
  cbWDStatus->setCurrentIndex(Conf.IWEBDAVSTATUS);
  cbLogTo->setCurrentIndex(Conf.ILOGTO);
  // If SysLog with a higher detail level is loaded, this change can raise the SysLog warning
  // unless WarnedSysLog is already set.
  cbLogDet->setCurrentIndex(Conf.ILOGDETAIL);
  edLogPath->setText(Q(Conf.VCLOGPATH));
  edSysLogIP->setText(Q(Conf.CSYSLOGIP));
  // Repeated by hand because a combo box sends no signal when the loaded position equals the one
  // it already shows.
  ApplyWebDAVStatus();
  ApplyLogDestination();

  seMaxConn->setValue(Conf.VseMaxConn);
  seMaxSubConn->setValue(Conf.VseMaxSubConn);
  seDelay->setValue(Conf.VseDelay);
  seErrors->setValue(Conf.VseErrors);
  seTimeframe->setValue(Conf.VseTimeframe);
  seTarpitDelay->setValue(Conf.VseTarpitDelay);
  lbSSHWL->SetText(Q(Conf.VlbSSHWL));
  seTout->setValue(Conf.ITIMEOUT);
  edBanner->setText(Q(Conf.VedBanner));
  edKeyFile->setText(Q(Conf.VedKeyFile));
  // Shows the beginning of a long path; setText leaves the cursor, and so the visible part, at the
  // end.
  edKeyFile->setCursorPosition(0);
  cbOverTout->setChecked(Conf.VcbOverTout);
  cbZLib->setCurrentIndex(Conf.VcbZLib);
  lbTunnels->SetText(Q(Conf.VlbTunnels));
  SetCheckListFromText(*clbSFTP, Q(Conf.VclbSFTP));
  SetCheckListFromText(*clbAuth, Q(Conf.VclbAuth));
  SetCheckListFromText(*clbMAC, Q(Conf.VclbMAC));
  SetCheckListFromText(*clbCrypto, Q(Conf.VclbCrypto));
  cbUTF8->setChecked(Conf.VcbUTF8);
  edSMTPSrv->setText(Q(Conf.VedSMTPSrv));
  edSender->setText(Q(Conf.VedSender));
  edSMTPUser->setText(Q(Conf.VedSMTPUser));
  // The stored password is never put on the page. Clearing also removes one typed earlier, so that
  // it cannot be saved with the newly loaded settings.
  edSMTPPass->clear();
  seSMTPPort->setValue(Conf.VseSMTPPort);
  cbSMTPTLS->setCurrentIndex(Conf.VcbSMTPTLS);
}

void TSettingsPages::SaveConf(core::TCVDBObj& DBO) {
  // Starts from a fresh record, not from the one loaded, so a field that is not assigned below
  // goes to WriteConf with its default. VedKeyFile is such a field.
  core::TMainConf Conf;
  Conf.CBINDIP = S(edIP);
  Conf.IPORT = sePort->value();
  Conf.CWEBDAVIP = S(edWDIP);
  Conf.IWEBDAVPORT = seWDPort->value();
  Conf.IWEBDAVSTATUS = cbWDStatus->currentIndex();
  Conf.ILOGTO = cbLogTo->currentIndex();
  Conf.ILOGDETAIL = cbLogDet->currentIndex();
  Conf.VCLOGPATH = S(edLogPath);
  Conf.CSYSLOGIP = S(edSysLogIP);
  Conf.VseMaxConn = seMaxConn->value();
  Conf.VseMaxSubConn = seMaxSubConn->value();
  Conf.VseDelay = seDelay->value();
  Conf.VseErrors = seErrors->value();
  Conf.VseTimeframe = seTimeframe->value();
  Conf.VseTarpitDelay = seTarpitDelay->value();
  Conf.VlbSSHWL = lbSSHWL->Text().toStdString();
  Conf.ITIMEOUT = seTout->value();
  Conf.VedBanner = S(edBanner);
  Conf.VcbOverTout = cbOverTout->isChecked();
  Conf.VcbZLib = cbZLib->currentIndex();
  Conf.VlbTunnels = lbTunnels->Text().toStdString();
  // Lists travel as one text; CheckListToText must write what SetCheckListFromText reads in
  // LoadConf.
  Conf.VclbSFTP = CheckListToText(*clbSFTP).toStdString();
  Conf.VclbAuth = CheckListToText(*clbAuth).toStdString();
  Conf.VclbMAC = CheckListToText(*clbMAC).toStdString();
  Conf.VclbCrypto = CheckListToText(*clbCrypto).toStdString();
  Conf.VcbUTF8 = cbUTF8->isChecked();
  Conf.VedSMTPSrv = S(edSMTPSrv);
  Conf.VseSMTPPort = seSMTPPort->value();
  Conf.VedSender = S(edSender);
  Conf.VcbSMTPTLS = cbSMTPTLS->currentIndex();
  Conf.VedSMTPUser = S(edSMTPUser);
  // The password goes apart from the record, exactly as typed. It is empty when the user entered
  // none since the last load, and WriteConf has to tell that case itself.
  DBO.WriteConf(Conf, S(edSMTPPass));
}

}  // namespace corvane::console
