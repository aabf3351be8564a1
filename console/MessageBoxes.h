// The console's messages: standard modal message dialogs. Warnings, errors and information
// have an OK button, confirmations Yes and No.
#pragma once

#include <QString>

class QWidget;

namespace corvane::console {

void ErrorBox(QWidget* Parent, const QString& Text) noexcept;
void WarningBox(QWidget* Parent, const QString& Text);
void InformationBox(QWidget* Parent, const QString& Text);
// True when the answer is Yes.
bool ConfirmBox(QWidget* Parent, const QString& Text);

}  // namespace corvane::console
