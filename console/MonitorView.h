// The Monitor page: lifetime totals from the configuration database, totals since the last
// start, open sessions and one session's recent log lines from the live-monitor database. It
// refreshes once a second while the Monitoring tab is active.
//
// The server empties the live-monitor database at every start and stop; without its totals row
// no server runs. Should the file in the data folder be another one (the server made it anew
// after a crash left it damaged), the page reopens its connection, since a connection to the
// old file would keep reading that.
#pragma once

#include <sys/types.h>

#include <QObject>

#include <memory>

class QLabel;
class QTimer;

namespace corvane::core {
class TSQLiteDatabase;
}

namespace corvane::console {

class TDBGrid;
class TMainForm;
class TMemTable;

// Megabytes as "%.2f MB", or above 1024 as gigabytes "%.2f GB", with the locale's separator.
QString FormatMBSize(double MB);

class TMonitorView : public QObject {
  Q_OBJECT
public:
  // Fills the form's Monitor page and wires its activation and the Zero Last Stats action.
  explicit TMonitorView(TMainForm& Form);
  ~TMonitorView() override;

  void Refresh();
  void ZeroLastStats();

  QLabel* lblFirstStart;
  QLabel* lblTotSessions;
  QLabel* lblTotDown;
  QLabel* lblTotUp;
  QLabel* lblLastStart;
  QLabel* lblLastSessions;
  QLabel* lblLastDown;
  QLabel* lblLastUp;
  QLabel* lblSessionLog;
  TDBGrid* SessionsGrid;
  TDBGrid* SessionLogGrid;
  QTimer* RefreshTimer;
  std::unique_ptr<TMemTable> dxSessions;
  std::unique_ptr<TMemTable> dxSessionLog;

private:
  void Activate();
  void Deactivate();
  void RefreshLive(const std::string& FileName);
  // The totals since the last start when no server runs.
  void ShowNoLiveTotals();
  void ReloadSessions(const std::string& FileName);
  void CloseSessions();
  void SessionClicked(int Row);

  TMainForm& FForm;
  bool FActive = false;
  std::unique_ptr<core::TSQLiteDatabase> FConnection;
  dev_t FDevice = 0;
  ino_t FInode = 0;
};

}  // namespace corvane::console
