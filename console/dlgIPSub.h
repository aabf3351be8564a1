// The address/subnet dialog "Add IP/Subnet" of the address lists: one IPv4 address, or an IPv4
// address and mask joined by "/". The server matches its allow-lists by IPv4 only, so an IPv6
// address is refused with a note saying why.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace corvane::console {

class TdlgIPSub : public QDialog {
  Q_OBJECT
public:
  explicit TdlgIPSub(QWidget* Parent);

  // Shows the dialog modally; true and the entry when it was confirmed.
  bool Execute(QString& Entry);
  // The entry of the chosen mode: the address, or address "/" mask.
  QString EntryText() const;

  QRadioButton* rbIP;
  QLineEdit* edIP;
  QRadioButton* rbSubnet;
  QLineEdit* edSubnetIP;
  QLineEdit* edMask;
  QPushButton* btnConfirm;
  QLabel* lblRefusal;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void UpdateState();
};

}  // namespace corvane::console
