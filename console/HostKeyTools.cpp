/*
 * Replaces the server's SSH/SFTP key through two buttons placed beside the field that describes
 * it. Both ways ask for confirmation first, then obtain a private key as text, by generating it or
 * by reading a file, and end in StoreHostKey. Errors are thrown as EBaseError and shown by
 * RunGuarded, which wraps both click handlers; cancelling at any step leaves the stored key as it
 * was.
 */
#include "console/HostKeyTools.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "console/FileDialogs.h"
#include "console/GuardedSlot.h"
#include "console/MainForm.h"
#include "console/MessageBoxes.h"
#include "console/dlgKeyBits.h"
#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "platform/Exceptions.h"

namespace corvane::console {

namespace {

bool ConfirmKeyChange(QWidget* Parent) {
  return ConfirmBox(Parent, QStringLiteral("Are you sure you want to change your SSH/SFTP server key? If you do so, all "
                                           "clients that may have the current key in their cache will need to "
                                           "authorize the new key..."));
}

// The shared last step. The field changes after SetServerKey has returned, so if that call throws,
// the old description stays on show.
void StoreHostKey(TMainForm& Form, QLineEdit& Field, const std::string& Key) {
  if (Form.DBO() == nullptr) throw platform::EBaseError("The configuration database is not available");
  Form.DBO()->SetServerKey(Key);
  Field.setText(QString::fromStdString(core::PrivateKeyInfo(Key)));
  // setText leaves the cursor at the end, which would scroll a long description out of view at its
  // start.
  Field.setCursorPosition(0);
}

}  // namespace

QWidget* HostKeyField(TMainForm& Form, QLineEdit& Field, QWidget* Parent) {
  auto* Row = new QWidget(Parent);
  auto* Layout = new QHBoxLayout(Row);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(4);
  // The row widget becomes the field's Qt parent and deletes it along with itself, unless the
  // field is destroyed earlier.
  Field.setParent(Row);
  Layout->addWidget(&Field, 1);
  auto* Generate = new QToolButton(Row);
  Generate->setObjectName(QStringLiteral("btnGenerateHostKey"));
  Generate->setText(QStringLiteral("New"));
  Generate->setToolTip(QStringLiteral("Generate a new server key"));
  auto* Import = new QToolButton(Row);
  Import->setObjectName(QStringLiteral("btnImportHostKey"));
  Import->setText(QStringLiteral("Import..."));
  Import->setToolTip(QStringLiteral("Import the server key from a private-key file"));
  Layout->addWidget(Generate);
  Layout->addWidget(Import);
  // Form is the context object, so the connection ends with it. Field is captured by reference and
  // has to live as long as the buttons can be clicked.
  QObject::connect(Generate, &QToolButton::clicked, &Form,
                   [&Form, &Field] { RunGuarded(&Form, [&] { GenerateHostKeyClick(Form, Field); }); });
  QObject::connect(Import, &QToolButton::clicked, &Form,
                   [&Form, &Field] { RunGuarded(&Form, [&] { ImportHostKeyClick(Form, Field); }); });
  return Row;
}

void GenerateHostKeyClick(TMainForm& Form, QLineEdit& Field) {
  int32_t Bits = 0;
  // The order of the two tests matters: the key-length dialog opens only after a yes, and Bits is
  // used only when that dialog was accepted.
  if (!ConfirmKeyChange(&Form) || !TdlgKeyBits::Execute(&Form, Bits)) return;
  const std::string Key = core::GenerateHostKey(Bits);
  // An empty result means failure; stopping here keeps the present key in place.
  if (Key.empty()) throw platform::EBaseError("The new server key could not be generated");
  StoreHostKey(Form, Field, Key);
}

void ImportHostKeyClick(TMainForm& Form, QLineEdit& Field) {
  if (!ConfirmKeyChange(&Form)) return;
  QFileDialog Dialog(&Form, QStringLiteral("Select the file containin the new Server Key"));
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setNameFilters(NameFilters(QStringLiteral("All Files (*.*)|*.*")));
  Dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
  QFile File(Dialog.selectedFiles().front());
  if (!File.open(QIODevice::ReadOnly)) throw platform::EBaseError("Cannot read " + File.fileName().toStdString());
  const QByteArray Bytes = File.readAll();
  // The length is passed explicitly, so the file's bytes are taken unchanged, zero bytes included.
  const std::string Key(Bytes.constData(), static_cast<size_t>(Bytes.size()));
  // An empty description marks a file without a usable private key. It is tested before
  // StoreHostKey, so a wrong file cannot replace the present key.
  if (core::PrivateKeyInfo(Key).empty()) {
    WarningBox(&Form, QStringLiteral("The file you tried to import does not appear to contain a valid SSH server key"));
    return;
  }
  StoreHostKey(Form, Field, Key);
}

}  // namespace corvane::console
