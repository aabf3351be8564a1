/*
 * Wraps Qt's static message dialogs, which block until answered; ErrorBox also swallows
 * exceptions, so calling it from a handler cannot raise another one.
 */
#include "console/MessageBoxes.h"

#include <QMessageBox>

namespace corvane::console {

void ErrorBox(QWidget* Parent, const QString& Text) noexcept {
  try {
    QMessageBox::critical(Parent, QStringLiteral("Error"), Text);
  } catch (...) {
    // Nothing is left to report with.
  }
}

void WarningBox(QWidget* Parent, const QString& Text) { QMessageBox::warning(Parent, QStringLiteral("Warning"), Text); }

void InformationBox(QWidget* Parent, const QString& Text) {
  QMessageBox::information(Parent, QStringLiteral("Information"), Text);
}

bool ConfirmBox(QWidget* Parent, const QString& Text) {
  // Closing the dialog without choosing counts as No, because only Yes gives true.
  return QMessageBox::question(Parent, QStringLiteral("Confirm"), Text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace corvane::console
