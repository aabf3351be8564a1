/*
 * Collects a bit length, a password and a target file, then has GenerateKeyPair make the pair. The
 * path can come only from the save dialog, and Generate stays disabled until there is one. The
 * returned row is held in FRow, which Execute passes on after acceptance; FillKeyRow then lets a
 * caller store such a row in a key table.
 */
#include "console/dlgKeyGen.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/FileDialogs.h"
#include "console/GuardedSlot.h"
#include "console/LocDM.h"
#include "console/MemTable.h"
#include "console/MessageBoxes.h"
#include "console/dlgKeyBits.h"

namespace corvane::console {

namespace {

constexpr char KeyGenNote[] =
    "Please note: generating a key-pair on the server side is uncommon, usually <b>end-users should generate their "
    "own key-pair</b> and send only the public key to the server. But if the end-user is not capable of doing so, "
    "Corvane allows server-side generation of the key-pair.";
constexpr char PrivateKeyFilter[] =
    "PuTTY Private Key Format (*.ppk)|*.ppk|RSA Private Key Format (*.rsa)|*.rsa|IETF Private Key Format (*.txt)|*.txt";

}  // namespace

// Only these three columns are written; other columns of the row keep their values. Row has to
// exist in the table already.
void FillKeyRow(TMemTable& Table, int Row, const TKeyRow& Key) {
  Table.SetValue(Row, fields::KeyBits, Key.KeyBits);
  Table.SetValue(Row, fields::KeySHA, QString::fromStdString(Key.KeySHA));
  Table.SetValue(Row, fields::ActualKey, QString::fromStdString(Key.ActualKey));
}

TdlgKeyGen::TdlgKeyGen(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Generate new Key-Pair"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(18, 16, 18, 16);
  Layout->setSpacing(6);
  auto* Note = new QLabel(QLatin1String(KeyGenNote), this);
  // Selects the boxed note look that the skin's style sheet defines for labels with this property.
  Note->setProperty("note", true);
  Note->setWordWrap(true);
  Layout->addWidget(Note);
  Layout->addSpacing(6);
  Layout->addWidget(new QLabel(QStringLiteral("Bit-length:"), this));
  cbBits = new QComboBox(this);
  AddBitLengthChoices(*cbBits);
  Layout->addWidget(cbBits);
  Layout->addWidget(new QLabel(QStringLiteral("Private-key password:"), this));
  edPassword = new QLineEdit(this);
  edPassword->setEchoMode(QLineEdit::Password);
  Layout->addWidget(edPassword);
  auto* FileLabel =
      new QLabel(QStringLiteral("Save private-key to file (choose export format from within the save window):"), this);
  FileLabel->setWordWrap(true);
  Layout->addWidget(FileLabel);
  auto* FileRow = new QHBoxLayout();
  edFile = new QLineEdit(this);
  // Typing is blocked so that the path always comes from ChooseFile, but setText still works and
  // still emits textChanged.
  edFile->setReadOnly(true);
  btnFile = new QToolButton(this);
  btnFile->setText(QStringLiteral("..."));
  FileRow->addWidget(edFile, 1);
  FileRow->addWidget(btnFile);
  Layout->addLayout(FileRow);
  Layout->addSpacing(6);
  btnGenerate = new QPushButton(QStringLiteral("Generate"), this);
  btnGenerate->setDefault(true);
  Layout->addWidget(btnGenerate, 0, Qt::AlignRight);
  setMinimumWidth(480);

  connect(btnFile, &QToolButton::clicked, this, GuardedSlot(this, &TdlgKeyGen::ChooseFile));
  connect(edFile, &QLineEdit::textChanged, this,
          [this] { btnGenerate->setEnabled(!edFile->text().trimmed().isEmpty()); });
  connect(btnGenerate, &QPushButton::clicked, this, GuardedSlot(this, &TdlgKeyGen::GenerateClick));
}

void TdlgKeyGen::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  edPassword->setFocus();
}

bool TdlgKeyGen::Execute(TKeyRow& Row) {
  // The dialog object can be run repeatedly, so each run returns to index 1, "1024 (normal)", and
  // drops the previous password and path.
  cbBits->setCurrentIndex(1);
  edPassword->clear();
  edFile->clear();
  // Needed on the first run, when clearing the empty path emits no signal and the button would
  // still have its initial enabled state.
  btnGenerate->setEnabled(false);
  if (exec() != QDialog::Accepted) return false;
  Row = FRow;
  return true;
}

void TdlgKeyGen::ChooseFile() {
  QFileDialog Dialog(this, QStringLiteral("Save private-key as..."));
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The three filters are the export formats that the label in the dialog refers to.
  Dialog.setNameFilters(NameFilters(QLatin1String(PrivateKeyFilter)));
  // Qt appends this suffix to a name typed without one, so "alice" becomes "alice.ppk".
  Dialog.setDefaultSuffix(QStringLiteral("ppk"));
  if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()) {
    // Filling the field is what enables Generate, through its textChanged connection. Cancelling
    // keeps the path chosen before.
    edFile->setText(Dialog.selectedFiles().front());
  }
}

void TdlgKeyGen::GenerateClick() {
  try {
    // FRow is assigned only if GenerateKeyPair returns; when it throws, the earlier value stays.
    FRow = GenerateKeyPair(ChosenBitLength(*cbBits), edFile->text().trimmed().toStdString(),
                           edPassword->text().trimmed().toStdString());
  } catch (const std::exception&) {
    ErrorBox(this, QStringLiteral("An error occurred while generating your key-pair"));
    // The dialog remains open with its entries, so the user can choose another file and try again.
    return;
  }
  InformationBox(this, QStringLiteral("Key-pair generated correctly, please remember to give the private-key file to "
                                      "the end-user"));
  // Comes after the message box, so the reminder is read before Execute returns the row.
  accept();
}

}  // namespace corvane::console
