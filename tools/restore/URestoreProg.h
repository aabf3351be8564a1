// The restore utility's one window: a bold status line and a progress bar that follow the
// restore's steps. The restore begins half a second after the window shows; success starts the
// console and closes the window, a failure stays on screen with its reason until closed.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "tools/restore/Restore.h"

namespace corvane::restore {

class TdlgRProg : public QWidget {
  Q_OBJECT

public:
  // Arguments: the program's command-line parameters, without the program itself.
  explicit TdlgRProg(QStringList Arguments, QWidget* Parent = nullptr);

  QLabel* lbDoing = nullptr;
  QProgressBar* pbDoing = nullptr;
  QTimer* Timer1 = nullptr;
  // The restore of the one parameter; its service control may be replaced before it begins.
  TRestore Restore;

protected:
  void showEvent(QShowEvent* Event) override;
  // A tool window's closing does not end the program by itself.
  void closeEvent(QCloseEvent* Event) override;

private:
  void FormShow();
  void Timer1Timer();
  void ShowStep(const QString& Text, int Percent);
  void StartConsole() const;

  QStringList FArguments;
};

}  // namespace corvane::restore
