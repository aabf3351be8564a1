// Shared helpers of the console tests: answering the modal boxes and dialogs a window opens, and
// waiting for a condition while the event loop runs.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/console/AccountFixtures.h"

namespace corvane::console::test {

// Runs Check every few milliseconds while the event loop runs; true once it holds.
inline bool WaitFor(const std::function<bool()>& Check, int LimitMs = 5000) {
  return QTest::qWaitFor(Check, LimitMs);
}

// Handles the modal widgets (message boxes, dialogs) that open next, one step per widget, in
// order: each step runs on its widget while that is open and must close it. Polls from a timer,
// so it also acts inside the window's own nested event loops.
class TModalHandler : public QObject {
public:
  template <class TWidget>
  TModalHandler& Then(std::function<void(TWidget&)> Handle) {
    FSteps.push_back([Handle = std::move(Handle)](QWidget& Widget) {
      auto* Typed = qobject_cast<TWidget*>(&Widget);
      if (Typed == nullptr) return false;
      Handle(*Typed);
      return true;
    });
    return *this;
  }

  // Answers a message box with Button; Text receives its text.
  TModalHandler& Answer(QMessageBox::StandardButton Button, QString* Text = nullptr) {
    return Then<QMessageBox>([Button, Text](QMessageBox& Box) {
      if (Text != nullptr) *Text = Box.text();
      Box.button(Button)->click();
    });
  }

  TModalHandler() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Poll(); });
    FTimer.start();
  }

  // Every step has run.
  bool Done() const noexcept { return FDone == FSteps.size(); }

private:
  void Poll() {
    QWidget* Modal = QApplication::activeModalWidget();
    if (Done() || Modal == nullptr || !Modal->isVisible() || !FSteps[FDone](*Modal)) return;
    ++FDone;
  }

  QTimer FTimer;
  std::vector<std::function<bool(QWidget&)>> FSteps;
  size_t FDone = 0;
};

}  // namespace corvane::console::test
