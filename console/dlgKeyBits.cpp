/*
 * Offers four key lengths in a drop-down and returns the chosen one as a number. The two free
 * functions fill and read any such drop-down, and the dialog is a thin modal frame around them.
 */
#include "console/dlgKeyBits.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::console {

void AddBitLengthChoices(QComboBox& Choice) {
  Choice.clear();
  Choice.addItem(QStringLiteral("512 (fast)"), 512);
  Choice.addItem(QStringLiteral("1024 (normal)"), 1024);
  Choice.addItem(QStringLiteral("2048 (high security)"), 2048);
  Choice.addItem(QStringLiteral("4096 (paranoid)"), 4096);
  // Index 1 is the 1024 entry, so reordering the items changes the default.
  Choice.setCurrentIndex(1);
}

// Reads the number stored with the item, not its label; with nothing selected the result is 0.
int32_t ChosenBitLength(const QComboBox& Choice) { return Choice.currentData().toInt(); }

TdlgKeyBits::TdlgKeyBits(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("New key bit-length"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(18, 16, 18, 16);
  Layout->setSpacing(8);
  Layout->addWidget(new QLabel(QStringLiteral("Bit-length of the new server key:"), this));
  cbBits = new QComboBox(this);
  AddBitLengthChoices(*cbBits);
  Layout->addWidget(cbBits);
  btnGenerate = new QPushButton(QStringLiteral("Generate"), this);
  btnGenerate->setDefault(true);
  Layout->addWidget(btnGenerate, 0, Qt::AlignRight);
  setMinimumWidth(300);
  connect(btnGenerate, &QPushButton::clicked, this, &QDialog::accept);
}

bool TdlgKeyBits::Execute(QWidget* Parent, int32_t& Bits) {
  TdlgKeyBits Dialog(Parent);
  if (Dialog.exec() != QDialog::Accepted) return false;
  // Bits is written only on confirmation.
  Bits = ChosenBitLength(*Dialog.cbBits);
  return true;
}

}  // namespace corvane::console
