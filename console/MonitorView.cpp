/*
 * Polls the server's figures while the monitor page is active and shows them as totals, a session
 * list and the log of one chosen session. The form's signals start and stop the polling, and each
 * Refresh restarts the timer itself when it is done. The long-term totals come from the form's
 * database object, the rest from a separate live data file that may be absent or replaced at any
 * time. A click on a session only stores its id in the form's SessionToSpy; the next refresh loads
 * the log.
 */
#include "console/MonitorView.h"

#include <sys/stat.h>

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QTimer>

#include "console/DBGrid.h"
#include "console/MainForm.h"
#include "console/MemTable.h"
#include "console/RTMDBObjCli.h"
#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "core/RTMDBObj.h"
#include "core/SQLite.h"

namespace corvane::console {

namespace {

// The interval runs from the end of one refresh to the start of the next, since Refresh stops the
// timer and restarts it last.
constexpr int RefreshIntervalMs = 1000;
// Only an id of exactly this length selects a session; an empty SessionToSpy means that no log is
// wanted.
constexpr int SessionIDLength = 8;
const QString NotAvailable = QStringLiteral("n/a");
const QString DefaultLogCaption = QStringLiteral("Session log (click on a session above to see its log)");
const QString DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString DateText(platform::TDateTime Value) { return ToQDateTime(Value).toString(DateFormat); }

}  // namespace

QString FormatMBSize(double MB) {
  // Exactly 1024 still counts as MB; 1536 becomes 1.50 GB, with the decimal sign of the user's
  // locale.
  const bool Giga = MB > 1024;
  return QLocale().toString(Giga ? MB / 1024 : MB, 'f', 2) + (Giga ? QStringLiteral(" GB") : QStringLiteral(" MB"));
}

// The tables are created before the grids, which take them by reference. The timer is only
// prepared here; nothing is read until MonitorActivated arrives.
TMonitorView::TMonitorView(TMainForm& Form) : QObject(&Form), FForm(Form) {
  using enum TFieldType;
  dxSessions = std::make_unique<TMemTable>(
      QStringLiteral("dxSessions"),
      std::vector<TFieldDef>{{QStringLiteral("CTID"), ftString, QStringLiteral("Session ID"), true},
                             {QStringLiteral("DTSTART"), ftDateTime, QStringLiteral("Started"), true, DateFormat},
                             {QStringLiteral("CREMOTEIP"), ftString, QStringLiteral("Remote IP"), true},
                             {QStringLiteral("VCUSERNAME"), ftString, QStringLiteral("Username"), true},
                             {QStringLiteral("FTOTMBUP"), ftFloat, QStringLiteral("MB Up"), true},
                             {QStringLiteral("FTOTMBDOWN"), ftFloat, QStringLiteral("MB Down"), true}});
  dxSessions->OnGetData = [](const TMemTable& Table, int Row, int Field, int Role) -> QVariant {
    // Only the displayed text is replaced. The edit role still yields the plain number of
    // megabytes, and an empty value is shown as 0.00 MB.
    if (Role != Qt::DisplayRole || Table.Fields()[static_cast<size_t>(Field)].Type != ftFloat) return {};
    return FormatMBSize(Table.Value(Row, Field).toDouble());
  };
  dxSessionLog = std::make_unique<TMemTable>(
      QStringLiteral("dxSessionLog"),
      std::vector<TFieldDef>{
          {QStringLiteral("DTSTAMP"), ftDateTime, QStringLiteral("Timestamp"), true, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")},
          {QStringLiteral("ICODE"), ftInteger, QStringLiteral("Code"), true},
          {QStringLiteral("VCLOG"), ftString, QStringLiteral("Log line"), true}});

  QWidget* Page = Form.tsMonitor;
  auto* Stats = new QGroupBox(QStringLiteral("Server Monitor"), Page);
  auto* Grid = new QGridLayout(Stats);
  Grid->setHorizontalSpacing(12);
  Grid->setColumnStretch(1, 1);
  Grid->setColumnStretch(3, 1);
  // Places a caption in the given column and its value in the next one, so the pairs fill columns
  // 0 and 1 or 2 and 3, and the stretch set above goes to the values. A value reads n/a until a
  // refresh fills it.
  const auto Pair = [Stats, Grid](const char* Caption, int Row, int Column) {
    Grid->addWidget(new QLabel(QLatin1String(Caption), Stats), Row, Column);
    auto* Value = new QLabel(NotAvailable, Stats);
    Value->setProperty("value", true);
    QFont Bold = Value->font();
    Bold.setBold(true);
    Value->setFont(Bold);
    Grid->addWidget(Value, Row, Column + 1);
    return Value;
  };
  lblFirstStart = Pair("Server first started:", 0, 0);
  lblTotSessions = Pair("Total sessions served:", 1, 0);
  lblTotDown = Pair("Total download:", 2, 0);
  lblTotUp = Pair("Total upload:", 3, 0);
  lblLastStart = Pair("Server last restarted:", 0, 2);
  lblLastSessions = Pair("Sessions since last restart:", 1, 2);
  lblLastDown = Pair("Download since last restart:", 2, 2);
  lblLastUp = Pair("Upload since last restart:", 3, 2);
  Page->layout()->addWidget(Stats);

  auto* SessionsBox = new QGroupBox(QStringLiteral("Sessions"), Page);
  auto* SessionsLayout = new QVBoxLayout(SessionsBox);
  SessionsGrid = new TDBGrid(*dxSessions, SessionsBox);
  SessionsGrid->setObjectName(QStringLiteral("SessionsGrid"));
  for (const auto& [Field, Width] : std::initializer_list<std::pair<const char*, int>>{
           {"CTID", 110}, {"DTSTART", 160}, {"CREMOTEIP", 150}, {"VCUSERNAME", 0}, {"FTOTMBUP", 110}, {"FTOTMBDOWN", 110}}) {
    SessionsGrid->AddColumn(QLatin1String(Field), Width);
  }
  SessionsLayout->addWidget(SessionsGrid);
  Page->layout()->addWidget(SessionsBox);

  auto* LogBox = new QGroupBox(Page);
  auto* LogLayout = new QVBoxLayout(LogBox);
  lblSessionLog = new QLabel(DefaultLogCaption, LogBox);
  LogLayout->addWidget(lblSessionLog);
  SessionLogGrid = new TDBGrid(*dxSessionLog, LogBox);
  SessionLogGrid->setObjectName(QStringLiteral("SessionLogGrid"));
  SessionLogGrid->AddColumn(QStringLiteral("DTSTAMP"), 190);
  SessionLogGrid->AddColumn(QStringLiteral("ICODE"), 70);
  SessionLogGrid->AddColumn(QStringLiteral("VCLOG"));
  // Keeps a click on a header from taking the log lines out of the order in which they were read.
  SessionLogGrid->View()->setSortingEnabled(false);
  LogLayout->addWidget(SessionLogGrid);
  Page->layout()->addWidget(LogBox);

  RefreshTimer = new QTimer(this);
  RefreshTimer->setInterval(RefreshIntervalMs);
  connect(RefreshTimer, &QTimer::timeout, this, &TMonitorView::Refresh);
  connect(&Form, &TMainForm::MonitorActivated, this, &TMonitorView::Activate);
  connect(&Form, &TMainForm::MonitorDeactivated, this, &TMonitorView::Deactivate);
  connect(Form.actZeroLastStats, &QAction::triggered, this, &TMonitorView::ZeroLastStats);
  // The view reports a position in the sorted proxy, which can differ from the table's row, so it
  // is mapped back first.
  connect(SessionsGrid->View(), &QAbstractItemView::clicked, this,
          [this](const QModelIndex& Index) { SessionClicked(SessionsGrid->Proxy()->mapToSource(Index).row()); });
}

TMonitorView::~TMonitorView() = default;

void TMonitorView::Activate() {
  // Must be set before Refresh, which restarts the timer only while the page is active.
  FActive = true;
  Refresh();
}

void TMonitorView::Deactivate() {
  FActive = false;
  RefreshTimer->stop();
  // Releases the live data file while the page is hidden; the labels and the log keep their last
  // contents.
  CloseSessions();
}

void TMonitorView::SessionClicked(int Row) {
  // A click that maps to no row gives -1 and so an empty id, which leaves the current choice
  // alone.
  const QString ID = Row >= 0 ? dxSessions->Value(Row, QStringLiteral("CTID")).toString() : QString();
  if (ID.size() == SessionIDLength) FForm.SessionToSpy = ID.toStdString();
}

void TMonitorView::Refresh() {
  RefreshTimer->stop();
  try {
    platform::TDateTime Date = 0;
    double Up = 0, Down = 0;
    int64_t Sessions = 0;
    // Without a database object, or when the read fails, these labels keep their previous text.
    if (FForm.DBO() != nullptr && FForm.DBO()->GetStats(Date, Up, Down, Sessions)) {
      lblFirstStart->setText(DateText(Date));
      lblTotSessions->setText(QString::number(Sessions));
      lblTotDown->setText(FormatMBSize(Down));
      lblTotUp->setText(FormatMBSize(Up));
    }
    const std::string FileName = core::GetDataFolder() + core::RTMDataFileName;
    struct stat Info;
    // The live file is checked on every refresh, so the page follows a server that starts or stops
    // while it is open.
    if (::stat(FileName.c_str(), &Info) == 0) {
      RefreshLive(FileName);
    } else {
      ShowNoLiveTotals();
      CloseSessions();
    }
  } catch (const std::exception&) {
    // The server may be recreating the database: the next refresh shows it.
  }
  // Stands outside the try block so that a failed read does not end the polling. A page
  // deactivated in the meantime stays stopped.
  if (FActive) RefreshTimer->start();
}

void TMonitorView::RefreshLive(const std::string& FileName) {
  TRTMDBObjCli Reader;
  platform::TDateTime Date = 0;
  double Up = 0, Down = 0;
  // Stays negative without the totals row.
  int64_t Sessions = -1;
  const bool Read = Reader.GetStats(Date, Up, Down, Sessions);
  // There are three outcomes: a read without a totals row shows n/a, a full read shows the
  // figures, and a failed read leaves the labels as they were.
  if (Read && Sessions < 0) {
    ShowNoLiveTotals();
  } else if (Read) {
    lblLastStart->setText(DateText(Date));
    lblLastSessions->setText(QString::number(Sessions));
    lblLastDown->setText(FormatMBSize(Down));
    lblLastUp->setText(FormatMBSize(Up));
  }
  if (FForm.SessionToSpy.size() == SessionIDLength) {
    std::vector<TRTMLogRow> Lines;
    Reader.SpySession(FForm.SessionToSpy, Lines);
    // The log is rebuilt from scratch each time, so lines already shown are not added twice.
    dxSessionLog->EmptyTable();
    for (const TRTMLogRow& Line : Lines) {
      dxSessionLog->AppendRecord({{QStringLiteral("DTSTAMP"), Line.DTSTAMP},
                                  {QStringLiteral("ICODE"), Line.ICODE},
                                  {QStringLiteral("VCLOG"), QString::fromStdString(Line.VCLOG)}});
    }
    if (dxSessionLog->RecordCount() > 0) {
      lblSessionLog->setText(QStringLiteral("Session log: %1").arg(QString::fromStdString(FForm.SessionToSpy)));
    } else {
      // No lines means there is nothing to follow for this id, so the choice is dropped and later
      // refreshes skip the log until another session is clicked.
      FForm.SessionToSpy.clear();
      lblSessionLog->setText(DefaultLogCaption);
    }
  }
  // Runs last, so an exception from opening or querying the file comes after the totals and the
  // log have been updated.
  ReloadSessions(FileName);
}

void TMonitorView::ShowNoLiveTotals() {
  for (QLabel* Label : {lblLastStart, lblLastSessions, lblLastDown, lblLastUp}) Label->setText(NotAvailable);
}

void TMonitorView::ReloadSessions(const std::string& FileName) {
  struct stat Info;
  if (::stat(FileName.c_str(), &Info) != 0) return CloseSessions();
  // The connection is reused between refreshes only while the path still leads to the same file.
  // After the file is deleted and recreated, an open connection would go on reading the old one,
  // and a changed device or inode number reveals that.
  if (FConnection && (Info.st_dev != FDevice || Info.st_ino != FInode)) FConnection.reset();
  if (!FConnection) {
    // Opened through a local pointer, so if Open throws, FConnection stays empty and the next
    // refresh tries again.
    auto Connection = std::make_unique<core::TSQLiteDatabase>();
    Connection->Open(FileName);
    FConnection = std::move(Connection);
    FDevice = Info.st_dev;
    FInode = Info.st_ino;
  }
  const int Current = SessionsGrid->CurrentRow();
  // The selection is remembered by session id, because the row numbers may change when the table
  // is refilled.
  const QString CurrentID = Current >= 0 ? dxSessions->Value(Current, QStringLiteral("CTID")).toString() : QString();
  dxSessions->EmptyTable();
  // The columns are read by position, so the order of the fields in SESSIONS must match the
  // indexes 0 to 5 used below.
  for (auto Row = FConnection->Prepare("SELECT * FROM [SESSIONS]"); Row.Step();) {
    // The count before the append is the index of the new row, which is then compared with the
    // remembered session. If that session has ended, no row matches and the selection is not
    // restored.
    const int Added = dxSessions->RecordCount();
    dxSessions->AppendRecord({{QStringLiteral("CTID"), QString::fromStdString(Row.ColumnText(0))},
                              {QStringLiteral("DTSTART"), Row.ColumnDouble(1)},
                              {QStringLiteral("CREMOTEIP"), QString::fromStdString(Row.ColumnText(2))},
                              {QStringLiteral("VCUSERNAME"), QString::fromStdString(Row.ColumnText(3))},
                              {QStringLiteral("FTOTMBUP"), Row.ColumnDouble(4)},
                              {QStringLiteral("FTOTMBDOWN"), Row.ColumnDouble(5)}});
    if (!CurrentID.isEmpty() && dxSessions->Value(Added, QStringLiteral("CTID")).toString() == CurrentID) {
      SessionsGrid->SetCurrentRow(Added);
    }
  }
}

void TMonitorView::CloseSessions() {
  // Emptying the table here keeps ended sessions from staying on screen; the next ReloadSessions
  // opens the file anew.
  dxSessions->EmptyTable();
  FConnection.reset();
}

void TMonitorView::ZeroLastStats() {
  struct stat Info;
  // Without a live file there are no figures to reset. The labels are not touched here, so the
  // zeroed values appear with the next refresh.
  if (::stat((core::GetDataFolder() + core::RTMDataFileName).c_str(), &Info) != 0) return;
  TRTMDBObjCli Reader;
  Reader.ZeroLast();
}

}  // namespace corvane::console
