/*
 * Creates the console's in-memory tables with their columns, attaches their rules and copies rows
 * between them and the core's list types. The rules are callbacks set on the tables: defaults for
 * a new row, which rows are kept, and what a cell shows. The server-wide handlers and the tarpit
 * also report changes through FSetMod, which passes them on to the SetMod given to the
 * constructor. FSetMod stays silent while FLoading is set, so that filling the tarpit does not
 * count as a change by the user.
 */
#include "console/LocDM.h"

#include <QBrush>
#include <QFileInfo>
#include <QIcon>
#include <QScopedValueRollback>

#include "console/IPAddress.h"
#include "console/skin/CorvaneBlack.h"
#include "core/EventTable.h"
#include "core/Permissions.h"
#include "core/Helpers.h"
#include "platform/Clock.h"

namespace corvane::console {

namespace {

using enum TFieldType;

constexpr char MissingScriptHint[] = "The script file could not be found";

// One definition serves both handler tables, so LoadHandlers and HandlerRows work on either.
// ScriptFile must stay first, because MissingScriptData knows it as field 0.
std::vector<TFieldDef> HandlerFields() {
  return {{fields::ScriptFile, ftString, QStringLiteral("Script File")},
          {fields::Event, ftInteger, QStringLiteral("Event")},
          {fields::Priority, ftInteger, QStringLiteral("Priority")},
          {fields::ID, ftInteger}};
}

QString NewGUID() { return QString::fromStdString(core::NewGUIDStr()); }

// Shows handler rows whose script file is not there (any more) as missing; they stay in the
// table and in the database.
QVariant MissingScriptData(const TMemTable& Table, int Row, int Field, int Role) {
  // Leaves early for other columns and roles, which also spares them the disk access below.
  if (Field != 0 || (Role != Qt::DecorationRole && Role != Qt::ToolTipRole && Role != Qt::ForegroundRole)) return {};
  const QString Script = Table.Value(Row, Field).toString();
  // An empty name, as in a new row, is not marked as missing. The disk is asked anew on each call,
  // so the mark goes away once the file is back and the cell is drawn again.
  if (Script.isEmpty() || QFileInfo(Script).isFile()) return {};
  switch (Role) {
    case Qt::DecorationRole:
      return QIcon(QStringLiteral(":/console/images/missing.svg"));
    case Qt::ToolTipRole:
      return QStringLiteral("%1: %2").arg(QLatin1String(MissingScriptHint), Script);
    // Only ForegroundRole can arrive here, since the test at the top lets just three roles
    // through.
    default:
      return QBrush(TSkinColors::WarningColor);
  }
}

QVariant UserImage(const TMemTable& Table, int Row, int Field, int Role) {
  if (Field != Table.FieldIndex(fields::UserImg) || (Role != Qt::DecorationRole && Role != Qt::DisplayRole)) return {};
  // This is a valid variant holding an empty string, unlike the invalid {} returned above, so a
  // caller can tell "show no text" from "no answer".
  if (Role == Qt::DisplayRole) return QString();  // the image only
  switch (Table.Value(Row, Field).toInt()) {
    case UserImgDisabled:
      return QIcon(QStringLiteral(":/console/images/user-disabled.svg"));
    case UserImgAdmin:
      return QIcon(QStringLiteral(":/console/images/user-admin.svg"));
    default:
      return QIcon(QStringLiteral(":/console/images/user.svg"));
  }
}

}  // namespace

TLocDM::TLocDM(std::function<void()> SetMod, QObject* Parent)
    : QObject(Parent), FSetMod([this, SetMod = std::move(SetMod)] {
        // FLoading is read at each call, not when the rule is set up, so the same callback is
        // silent during a load and reports again afterwards.
        if (!FLoading) SetMod();
      }) {
  // Each table is owned by a member pointer and also gets this as parent. The members are
  // destroyed before the QObject base, and a destroyed child leaves its parent's list, so no table
  // is deleted twice.
  dxEvents = std::make_unique<TMemTable>(
      QStringLiteral("dxEvents"),
      std::vector<TFieldDef>{{fields::EvtID, ftInteger, QStringLiteral("ID")},
                             {fields::EvtName, ftString, QStringLiteral("Event")}},
      this);
  dxEvtHandlers = std::make_unique<TMemTable>(QStringLiteral("dxEvtHandlers"), HandlerFields(), this);
  dxUserEvtH = std::make_unique<TMemTable>(QStringLiteral("dxUserEvtH"), HandlerFields(), this);
  dxTarpit = std::make_unique<TMemTable>(
      QStringLiteral("dxTarpit"),
      std::vector<TFieldDef>{
          {fields::CIPADDR, ftString, QStringLiteral("IP Address")},
          {fields::DTSTAMP, ftDateTime, QStringLiteral("In tarpit as of"), true, QStringLiteral("yyyy-MM-dd HH:mm:ss")},
          {fields::ITYPE, ftInteger, QStringLiteral("Type")}},
      this);
  dxTarpitTypes = std::make_unique<TMemTable>(
      QStringLiteral("dxTarpitTypes"),
      std::vector<TFieldDef>{{fields::ITYPE, ftInteger, QStringLiteral("ID")},
                             {fields::VCTYPE, ftString, QStringLiteral("Type")}},
      this);
  dxUsers = std::make_unique<TMemTable>(QStringLiteral("dxUsers"),
                                        std::vector<TFieldDef>{{fields::UserID, ftString},
                                                               {fields::UserImg, ftInteger, QStringLiteral(" ")},
                                                               {fields::Username, ftString, QStringLiteral("Username")},
                                                               {fields::Description, ftString, QStringLiteral("Description")},
                                                               {fields::AllowSSH, ftBoolean, QStringLiteral("SSH")},
                                                               {fields::AllowSFTP, ftBoolean, QStringLiteral("SFTP")},
                                                               {fields::AllowFwd, ftBoolean, QStringLiteral("Fwd")},
                                                               {fields::AllowWDAV, ftBoolean, QStringLiteral("DAV")}},
                                        this);
  dxPKI = std::make_unique<TMemTable>(
      QStringLiteral("dxPKI"),
      std::vector<TFieldDef>{{fields::KeyID, ftString},
                             {fields::KeyName, ftString, QStringLiteral("Key Name")},
                             {fields::KeyBits, ftInteger, QStringLiteral("Bit-length"), true},
                             {fields::KeySHA, ftString, QStringLiteral("Key Hash (SHA-1)"), true},
                             {fields::ActualKey, ftString}},
      this);
  // The captions, the hints below and fields::FolderRights are read with the same index and must
  // keep the same order. Index 3 and index 6 both have the caption "M", for instance, and their
  // hints tell Modify from Make. RightCount must not exceed the nine entries given here.
  const QString RightCaptions[] = {QStringLiteral("G"), QStringLiteral("P"), QStringLiteral("D"),
                                   QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("L"),
                                   QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("R")};
  std::vector<TFieldDef> FolderFields{{fields::FolderID, ftString},
                                      {fields::VirtualDir, ftString, QStringLiteral("Virtual Dir Name")},
                                      {fields::ActualDir, ftString, QStringLiteral("Actual Directory")},
                                      {fields::bVisible, ftBoolean, QStringLiteral("Visible")}};
  const QString RightHints[] = {QStringLiteral("Get (Download)"), QStringLiteral("Put (Upload)"),
                                QStringLiteral("Delete"),         QStringLiteral("Modify (Change/Append)"),
                                QStringLiteral("Rename"),         QStringLiteral("List"),
                                QStringLiteral("Make"),           QStringLiteral("Delete"),
                                QStringLiteral("Rename")};
  for (int Right = 0; Right < core::TPermissions::RightCount; ++Right) {
    // The rights follow the four fixed columns, so right N becomes field 4 + N: "L", at index 5,
    // is field 9.
    FolderFields.push_back({fields::FolderRights[Right], ftBoolean, RightCaptions[Right], false, {}, RightHints[Right]});
  }
  dxFolders = std::make_unique<TMemTable>(QStringLiteral("dxFolders"), std::move(FolderFields), this);

  for (const core::TEventRec& Event : core::EventTable) {
    // The same test as in IsOfferedEvent, which decides whether a handler row is kept. The two
    // must agree, or the user could pick an event whose row is then turned down.
    if (!core::EventEnabled(Event.EvtType)) continue;
    // The name is passed with its length, so it need not end in a zero byte.
    dxEvents->AppendRecord({{fields::EvtID, Event.Position}, {fields::EvtName, QString::fromUtf8(Event.EvtName.data(),
                                                                                                   static_cast<qsizetype>(Event.EvtName.size()))}});
  }
  dxEvents->ReadOnly = true;
  // The keys are the constants that ITYPE of dxTarpit holds, so this table can serve as the lookup
  // list for that column.
  dxTarpitTypes->AppendRecord({{fields::ITYPE, core::TarpitTemporary}, {fields::VCTYPE, QStringLiteral("Temporary")}});
  dxTarpitTypes->AppendRecord({{fields::ITYPE, core::TarpitPermanent}, {fields::VCTYPE, QStringLiteral("Permanent")}});
  dxTarpitTypes->ReadOnly = true;
  // LoadUsers empties and refills this table later on, so the flag must not come to block
  // EmptyTable or AppendRecord.
  dxUsers->ReadOnly = true;
  dxUsers->OnGetData = UserImage;

  // Both handler tables get the same rules, but changes to an account's handlers do not mark the
  // server's configuration as modified.
  CreateHandlerRules(*dxEvtHandlers, true);
  CreateHandlerRules(*dxUserEvtH, false);
  CreateTarpitRules();
  CreateAccountRules();
}

TLocDM::~TLocDM() = default;

void TLocDM::CreateHandlerRules(TMemTable& Table, bool MarksModified) {
  // MarksModified is captured by value because the callback runs long after this method has
  // returned.
  Table.OnNewRecord = [this, MarksModified](TMemTable& Handlers, int Row) {
    Handlers.SetValue(Row, fields::Priority, NewHandlerPriority);
    if (MarksModified) FSetMod();
  };
  if (MarksModified) {
    // Edit, delete and post each report on their own, so one change can call SetMod more than
    // once, and it has to bear that.
    Table.OnBeforeEdit = [this](TMemTable&) { FSetMod(); };
    Table.OnAfterDelete = [this](TMemTable&) { FSetMod(); };
    Table.OnAfterPost = [this](TMemTable&) { FSetMod(); };
  }
  // A row without a script or an event could not be stored; a row whose script is missing on
  // the disk stays (it is shown as missing) so that saving never drops it unseen.
  Table.KeepRow = [](const TMemTable& Handlers, int Row) {
    // A new row has no event yet, and IsOfferedEvent refuses its null value. It refuses a known
    // but disabled event as well, so such a row is not kept either.
    return !Handlers.Value(Row, fields::ScriptFile).toString().isEmpty() &&
           IsOfferedEvent(Handlers.Value(Row, fields::Event));
  };
  Table.OnGetData = MissingScriptData;
}

void TLocDM::CreateTarpitRules() {
  dxTarpit->OnNewRecord = [this](TMemTable& Tarpit, int Row) {
    // A row added by the user starts with the present time and as permanent; loaded rows bring
    // their own time and type.
    Tarpit.SetValue(Row, fields::DTSTAMP, platform::Now());
    Tarpit.SetValue(Row, fields::ITYPE, core::TarpitPermanent);
    FSetMod();
  };
  dxTarpit->OnBeforeEdit = [this](TMemTable&) { FSetMod(); };
  dxTarpit->OnAfterDelete = [this](TMemTable&) { FSetMod(); };
  dxTarpit->OnAfterPost = [this](TMemTable&) { FSetMod(); };
  dxTarpit->KeepRow = [](const TMemTable& Tarpit, int Row) {
    return IsIPAddress(Tarpit.Value(Row, fields::CIPADDR).toString());
  };
}

// Neither table reports to FSetMod: like dxUserEvtH, they hold data of one account and not of the
// server's configuration.
void TLocDM::CreateAccountRules() {
  dxFolders->OnNewRecord = [](TMemTable& Folders, int Row) {
    // The row gets its identity at once, before it is stored anywhere.
    Folders.SetValue(Row, fields::FolderID, NewGUID());
    Folders.SetValue(Row, fields::bVisible, false);
    // Every right is set to false and not left null, so a new folder grants nothing until a right
    // is ticked.
    for (const QString& Right : fields::FolderRights) Folders.SetValue(Row, Right, false);
  };
  dxFolders->InsertFocusField = fields::VirtualDir;
  dxPKI->OnNewRecord = [](TMemTable& Keys, int Row) {
    Keys.SetValue(Row, fields::KeyID, NewGUID());
    Keys.SetValue(Row, fields::KeyName, NewKeyName);
  };
  dxPKI->InsertFocusField = fields::KeyName;
}

// Replaces the whole content of the table. The ID field stays unset, as the rows from the core are
// not given one here.
void TLocDM::LoadHandlers(TMemTable& Table, const std::vector<core::THandlerListRow>& Rows) {
  Table.EmptyTable();
  for (const core::THandlerListRow& Handler : Rows) {
    Table.AppendRecord({{fields::ScriptFile, QString::fromStdString(Handler.ScriptFile)},
                        {fields::Event, Handler.Event},
                        {fields::Priority, Handler.Priority}});
  }
}

std::vector<core::THandlerListRow> TLocDM::HandlerRows(const TMemTable& Table) {
  std::vector<core::THandlerListRow> Rows;
  Rows.reserve(static_cast<size_t>(Table.RecordCount()));
  for (int Row = 0; Row < Table.RecordCount(); ++Row) {
    // The braces fill THandlerListRow by position, so the order must follow its members. A null
    // event or priority becomes 0 through toInt.
    Rows.push_back({Table.Value(Row, fields::ScriptFile).toString().toStdString(),
                    Table.Value(Row, fields::Event).toInt(), Table.Value(Row, fields::Priority).toInt()});
  }
  return Rows;
}

void TLocDM::LoadUsers(const std::vector<core::TUserListRow>& Rows) {
  // The table is rebuilt from scratch, so a row number remembered from before may mean another
  // user afterwards; UserID is the value to find a user by.
  dxUsers->EmptyTable();
  for (const core::TUserListRow& User : Rows) {
    dxUsers->AppendRecord({{fields::UserID, QString::fromStdString(User.UserID)},
                           {fields::UserImg, User.UserImg},
                           {fields::Username, QString::fromStdString(User.Username)},
                           {fields::Description, QString::fromStdString(User.Description)},
                           {fields::AllowSSH, User.AllowSSH},
                           {fields::AllowSFTP, User.AllowSFTP},
                           {fields::AllowFwd, User.AllowFwd},
                           {fields::AllowWDAV, User.AllowWDAV}});
  }
}

void TLocDM::LoadTarpit(const std::vector<core::TTarpitRow>& Rows) {
  // Keeps FSetMod silent until this method ends, and restores the earlier value even when an
  // append throws. Without it, a rule that fires during the load would report a change that the
  // user did not make.
  const QScopedValueRollback<bool> Loading(FLoading, true);
  dxTarpit->EmptyTable();
  for (const core::TTarpitRow& Entry : Rows) {
    dxTarpit->AppendRecord({{fields::CIPADDR, QString::fromStdString(Entry.CIPADDR)},
                            {fields::DTSTAMP, Entry.DTSTAMP},
                            {fields::ITYPE, Entry.ITYPE}});
  }
}

std::vector<core::TTarpitRow> TLocDM::TarpitRows() const {
  std::vector<core::TTarpitRow> Rows;
  Rows.reserve(static_cast<size_t>(dxTarpit->RecordCount()));
  for (int Row = 0; Row < dxTarpit->RecordCount(); ++Row) {
    // Filled by position, as in HandlerRows. The time goes back as a double, and rows keep the
    // order of the table.
    Rows.push_back({dxTarpit->Value(Row, fields::CIPADDR).toString().toStdString(),
                    dxTarpit->Value(Row, fields::DTSTAMP).toDouble(), dxTarpit->Value(Row, fields::ITYPE).toInt()});
  }
  return Rows;
}

// EvtID is compared with the Position of each event and is not an index into EventTable. An event
// that exists but is not enabled counts as not offered.
bool TLocDM::IsOfferedEvent(const QVariant& EvtID) {
  // Without this test a null would turn into 0 through toInt and be looked up as position 0.
  if (EvtID.isNull() || !EvtID.isValid()) return false;
  const int Position = EvtID.toInt();
  for (const core::TEventRec& Event : core::EventTable) {
    if (Event.Position == Position && core::EventEnabled(Event.EvtType)) return true;
  }
  return false;
}

}  // namespace corvane::console
