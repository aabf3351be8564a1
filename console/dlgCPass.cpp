/*
 * Builds a modal form with two password fields whose button is enabled only while both hold the
 * same text of sufficient length. The caller sets UserID before the dialog runs; a click hands
 * that ID and the password to FDBO, and accept() follows only when AdminSetPwd returns true.
 */
#include "console/dlgCPass.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/GuardedSlot.h"
#include "console/MessageBoxes.h"
#include "core/CVDBObject.h"

namespace corvane::console {

TdlgCPass::TdlgCPass(core::TCVDBObj& DBO, QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FDBO(DBO) {
  setWindowTitle(QStringLiteral("Change Password"));
  setModal(true);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(18, 16, 18, 16);
  Layout->setSpacing(12);
  auto* Note = new QLabel(QStringLiteral("An administrative account cannot be left without a password. Please set a "
                                         "password now. Type it twice and push the \"Set Password\" button. Thank you!"),
                          this);
  Note->setWordWrap(true);
  Note->setMinimumWidth(340);
  Layout->addWidget(Note);
  auto* Fields = new QFormLayout();
  edPass1 = new QLineEdit(this);
  edPass2 = new QLineEdit(this);
  for (QLineEdit* Edit : {edPass1, edPass2}) {
    Edit->setEchoMode(QLineEdit::Password);
    // UpdateButton uses btnSetPassword, which is created further down, so no text may be put into
    // the fields before then.
    connect(Edit, &QLineEdit::textChanged, this, [this] { UpdateButton(); });
  }
  Fields->addRow(QStringLiteral("New password:"), edPass1);
  Fields->addRow(QStringLiteral("Re-type it please:"), edPass2);
  Layout->addLayout(Fields);
  btnSetPassword = new QPushButton(QStringLiteral("Set Password"), this);
  btnSetPassword->setDefault(true);
  connect(btnSetPassword, &QPushButton::clicked, this, GuardedSlot(this, &TdlgCPass::SetPasswordClick));
  Layout->addWidget(btnSetPassword, 0, Qt::AlignRight);
}

void TdlgCPass::showEvent(QShowEvent* Event) {
  edPass1->clear();
  edPass2->clear();
  // Clearing a field that is already empty emits no textChanged, so the first showing needs this
  // call to disable the button.
  UpdateButton();
  edPass1->setFocus();
  QDialog::showEvent(Event);
}

void TdlgCPass::UpdateButton() {
  // With the minimum of 4, "abc" typed twice keeps the button off, while "abcd" typed twice turns
  // it on.
  btnSetPassword->setEnabled(edPass1->text().size() >= MinAdminPasswordLength && edPass1->text() == edPass2->text());
}

void TdlgCPass::SetPasswordClick() {
  if (!btnSetPassword->isEnabled()) return;
  if (FDBO.AdminSetPwd(UserID, edPass1->text().toStdString())) {
    accept();
  } else {
    // The dialog stays open with both entries kept, so another password can be tried.
    WarningBox(this, QStringLiteral("Couldn't set password, please try a different one..."));
  }
}

}  // namespace corvane::console
