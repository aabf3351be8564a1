/*
 * Runs a restore from a small progress window, on the GUI thread. Showing the window starts a
 * timer, whose timeout calls the restore; each step comes back through OnStep to update the label
 * and bar. Success starts the console and closes the window, which quits the program, while an
 * error leaves its text showing.
 */
#include "tools/restore/URestoreProg.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "platform/Process.h"

namespace corvane::restore {

namespace {
constexpr int RestoreDelayMs = 500;
constexpr int ConsoleDelayMs = 667;
constexpr char ConsoleProgram[] = "Corvane_Console";
}  // namespace

// Restore is declared before FArguments, so it reads the first argument before the list is moved
// away. With no arguments, value(0) gives an empty path.
TdlgRProg::TdlgRProg(QStringList Arguments, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      Restore(Arguments.value(0).toStdString()),
      FArguments(std::move(Arguments)) {
  setWindowTitle(QStringLiteral("Restoring Corvane: Progress"));
  setObjectName(QStringLiteral("dlgRProg"));
  lbDoing = new QLabel(this);
  QFont Bold = lbDoing->font();
  Bold.setBold(true);
  lbDoing->setFont(Bold);
  lbDoing->setWordWrap(true);
  pbDoing = new QProgressBar(this);
  pbDoing->setRange(0, 100);
  pbDoing->setValue(0);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(16, 16, 16, 16);
  Layout->setSpacing(10);
  Layout->addWidget(lbDoing);
  Layout->addWidget(pbDoing);
  setFixedWidth(420);
  Timer1 = new QTimer(this);
  Timer1->setInterval(RestoreDelayMs);
  connect(Timer1, &QTimer::timeout, this, &TdlgRProg::Timer1Timer);
  Restore.OnStep = [this](const std::string& Text, int Percent) { ShowStep(QString::fromStdString(Text), Percent); };
}

void TdlgRProg::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    move(Screen->availableGeometry().center() - rect().center());
  }
  FormShow();
}

void TdlgRProg::closeEvent(QCloseEvent* Event) {
  QWidget::closeEvent(Event);
  QCoreApplication::quit();
}

// The close is queued because this runs inside showEvent, possibly before the event loop starts,
// when a quit would have no effect.
void TdlgRProg::FormShow() {
  if (FArguments.size() == 1) {
    Timer1->start();
  } else {
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

// Run blocks the event loop, so the window is painted here by hand. User input is held back, so a
// click cannot close the window in the middle of a restore.
void TdlgRProg::ShowStep(const QString& Text, int Percent) {
  lbDoing->setText(Text);
  pbDoing->setValue(Percent);
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TdlgRProg::Timer1Timer() {
  // The timer repeats, and ShowStep processes events during Run; left running, it could start a
  // second restore inside the first.
  Timer1->stop();
  try {
    Restore.Run();
  } catch (const std::exception& E) {
    lbDoing->setText(QStringLiteral("The restore failed: ") + QString::fromStdString(E.what()));
    lbDoing->setStyleSheet(QStringLiteral("color: #f09a3e"));
    adjustSize();
    return;
  }
  QThread::msleep(ConsoleDelayMs);
  StartConsole();
  close();
}

void TdlgRProg::StartConsole() const {
  const std::string Program =
      QDir(QApplication::applicationDirPath()).filePath(QString::fromLatin1(ConsoleProgram)).toStdString();
  platform::StartDetached(Program, {Program});
}

}  // namespace corvane::restore
