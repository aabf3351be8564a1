/*
 * Asks for one IPv4 address or an address with its mask and returns the entry as text. Each change
 * of mode or text runs UpdateState, which decides whether Confirm is enabled, so EntryText can
 * join the fields without checking them again. Execute wraps the modal run and hands the entry to
 * the caller.
 */
#include "console/dlgIPSub.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "console/IPAddress.h"

namespace corvane::console {

namespace {

constexpr char IPv6Refusal[] = "IPv6 addresses cannot be used here: the server matches its address lists by IPv4 only.";

// Text that also passes as IPv4 does not count, so the refusal note appears only for addresses the
// lists cannot use.
bool IsIPv6Only(const QString& Text) { return IsIPv6Address(Text.trimmed()) && !IsIPv4Address(Text.trimmed()); }

}  // namespace

TdlgIPSub::TdlgIPSub(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Add IP/Subnet"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(18, 16, 18, 16);
  Layout->setSpacing(10);
  auto* Fields = new QGridLayout();
  Fields->setHorizontalSpacing(8);
  Fields->setVerticalSpacing(10);
  rbIP = new QRadioButton(QStringLiteral("Add an IP address:"), this);
  edIP = new QLineEdit(this);
  rbSubnet = new QRadioButton(QStringLiteral("Add an subnet:"), this);
  edSubnetIP = new QLineEdit(this);
  edMask = new QLineEdit(this);
  edIP->setPlaceholderText(QStringLiteral("192.168.1.10"));
  edSubnetIP->setPlaceholderText(QStringLiteral("192.168.1.0"));
  edMask->setPlaceholderText(QStringLiteral("255.255.255.0"));
  Fields->addWidget(rbIP, 0, 0);
  Fields->addWidget(edIP, 0, 1, 1, 3);
  Fields->addWidget(rbSubnet, 1, 0);
  Fields->addWidget(edSubnetIP, 1, 1);
  Fields->addWidget(new QLabel(QStringLiteral("/"), this), 1, 2);
  Fields->addWidget(edMask, 1, 3);
  Layout->addLayout(Fields);
  lblRefusal = new QLabel(QLatin1String(IPv6Refusal), this);
  // The skin's style sheet selects labels by this property and gives them the warning colour.
  lblRefusal->setProperty("warning", true);
  lblRefusal->setWordWrap(true);
  lblRefusal->hide();
  Layout->addWidget(lblRefusal);
  btnConfirm = new QPushButton(QStringLiteral("Confirm"), this);
  btnConfirm->setDefault(true);
  Layout->addWidget(btnConfirm, 0, Qt::AlignRight);

  rbIP->setChecked(true);
  for (QRadioButton* Mode : {rbIP, rbSubnet}) connect(Mode, &QRadioButton::toggled, this, [this] { UpdateState(); });
  for (QLineEdit* Field : {edIP, edSubnetIP, edMask}) {
    connect(Field, &QLineEdit::textChanged, this, [this] { UpdateState(); });
  }
  connect(btnConfirm, &QPushButton::clicked, this, &QDialog::accept);
  // The radio button was checked before the signals were connected, so the initial state has to be
  // set by hand.
  UpdateState();
}

bool TdlgIPSub::Execute(QString& Entry) {
  if (exec() != QDialog::Accepted) return false;
  // Entry is written only after confirmation; on cancel the caller's string keeps its value.
  Entry = EntryText();
  return true;
}

QString TdlgIPSub::EntryText() const {
  if (rbIP->isChecked()) return edIP->text().trimmed();
  return edSubnetIP->text().trimmed() + QLatin1Char('/') + edMask->text().trimmed();
}

void TdlgIPSub::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  edIP->setFocus();
}

void TdlgIPSub::UpdateState() {
  const bool Address = rbIP->isChecked();
  edIP->setEnabled(Address);
  edSubnetIP->setEnabled(!Address);
  edMask->setEnabled(!Address);
  // Only the fields of the chosen mode are judged; leftover text in the disabled ones neither
  // blocks Confirm nor shows the note.
  const QStringList Shown = Address ? QStringList{edIP->text()} : QStringList{edSubnetIP->text(), edMask->text()};
  bool Valid = true;
  bool IPv6 = false;
  for (const QString& Text : Shown) {
    // Every shown field must pass, whereas a single IPv6 address is enough for the note. Text that
    // is neither kind disables Confirm without an explanation.
    Valid = Valid && IsIPv4Address(Text.trimmed());
    IPv6 = IPv6 || IsIPv6Only(Text);
  }
  lblRefusal->setVisible(IPv6);
  btnConfirm->setEnabled(Valid);
}

}  // namespace corvane::console
