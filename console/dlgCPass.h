// The administrator password dialog: an administrator account without a password that logs in
// must set one here before it goes on. The dialog cannot be cancelled.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace corvane::core {
class TCVDBObj;
}

namespace corvane::console {

inline constexpr int MinAdminPasswordLength = 4;

class TdlgCPass : public QDialog {
  Q_OBJECT
public:
  TdlgCPass(core::TCVDBObj& DBO, QWidget* Parent);

  // The account whose password is set.
  std::string UserID;

  QLineEdit* edPass1;
  QLineEdit* edPass2;
  QPushButton* btnSetPassword;

  // Neither Escape nor the window's close request end the dialog.
  void reject() override {}

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void UpdateButton();
  void SetPasswordClick();

  core::TCVDBObj& FDBO;
};

}  // namespace corvane::console
