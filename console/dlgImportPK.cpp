/*
 * Takes a public key from a named file or from pasted text and turns it into a key row.
 * UpdateImport enables the button as soon as either source has something to offer, and ImportClick
 * picks the source, the file coming first. The parsed row waits in FRow until the dialog is
 * accepted, when Execute copies it to the caller.
 */
#include "console/dlgImportPK.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/FileDialogs.h"
#include "console/GuardedSlot.h"
#include "console/MessageBoxes.h"

namespace corvane::console {

namespace {

constexpr char ImportNote[] =
    "Corvane can import a public key from a file or by simply cutting and pasting it into the text field below. "
    "Please be aware that <b>if you specify an existing file name, the content of the text field will be ignored</b>.";
// Labels and patterns alternate, separated by "|"; NameFilters turns them into the list that
// QFileDialog takes.
constexpr char PublicKeyFilter[] = "Common Public-Key Files|*.rsa;*.pub;*.txt|All Files (*.*)|*.*";

}  // namespace

TdlgImportPK::TdlgImportPK(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Import Public Key"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(18, 16, 18, 16);
  Layout->setSpacing(6);
  auto* Note = new QLabel(QLatin1String(ImportNote), this);
  Note->setProperty("note", true);
  Note->setWordWrap(true);
  Layout->addWidget(Note);
  Layout->addSpacing(6);
  Layout->addWidget(new QLabel(QStringLiteral("Public Key file to import:"), this));
  auto* FileRow = new QHBoxLayout();
  edFile = new QLineEdit(this);
  btnFile = new QToolButton(this);
  btnFile->setText(QStringLiteral("..."));
  FileRow->addWidget(edFile, 1);
  FileRow->addWidget(btnFile);
  Layout->addLayout(FileRow);
  Layout->addWidget(new QLabel(QStringLiteral("<b>or</b> paste your Public Key here below:"), this));
  mmKey = new QPlainTextEdit(this);
  mmKey->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmKey->setMinimumHeight(140);
  Layout->addWidget(mmKey, 1);
  btnImport = new QPushButton(QStringLiteral("Import"), this);
  btnImport->setDefault(true);
  Layout->addWidget(btnImport, 0, Qt::AlignRight);
  setMinimumWidth(520);

  connect(btnFile, &QToolButton::clicked, this, GuardedSlot(this, &TdlgImportPK::ChooseFile));
  connect(edFile, &QLineEdit::textChanged, this, [this] { UpdateImport(); });
  connect(mmKey, &QPlainTextEdit::textChanged, this, [this] { UpdateImport(); });
  connect(btnImport, &QPushButton::clicked, this, GuardedSlot(this, &TdlgImportPK::ImportClick));
}

bool TdlgImportPK::Execute(TKeyRow& Row) {
  edFile->clear();
  mmKey->clear();
  // Clearing an already empty file field emits no signal, so the button state is set explicitly
  // before the dialog appears.
  UpdateImport();
  if (exec() != QDialog::Accepted) return false;
  // Row is left alone on cancel, even if an earlier attempt has touched FRow.
  Row = FRow;
  return true;
}

bool TdlgImportPK::FileNamed() const {
  const QString Name = edFile->text().trimmed();
  // A directory or a path that does not exist does not count as a named file, so the pasted text
  // is used instead.
  return !Name.isEmpty() && QFileInfo(Name).isFile();
}

void TdlgImportPK::UpdateImport() {
  // A mistyped path with an empty text field leaves the button off; the same path with some pasted
  // text turns it on. Whether the key is valid is found out only on import.
  btnImport->setEnabled(FileNamed() || !mmKey->toPlainText().trimmed().isEmpty());
}

void TdlgImportPK::ChooseFile() {
  QFileDialog Dialog(this, QStringLiteral("Select Public-Key File to import..."));
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setNameFilters(NameFilters(QLatin1String(PublicKeyFilter)));
  Dialog.setDefaultSuffix(QStringLiteral("ppk"));
  if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()) {
    // Setting the text emits textChanged, which refreshes the button. A cancelled file dialog
    // leaves the earlier path in place.
    edFile->setText(Dialog.selectedFiles().front());
  }
}

void TdlgImportPK::ImportClick() {
  // The file is looked up again at the click, since it may have disappeared after the button was
  // enabled.
  if (FileNamed()) {
    if (!ImportPublicKeyFile(edFile->text().trimmed().toStdString(), FRow)) {
      WarningBox(this, QStringLiteral("The file you specified does not appear to contain a valid public key"));
      // A named file that fails to import does not fall back to the pasted text; the dialog stays
      // open for a correction.
      return;
    }
  } else if (!ImportPublicKeyText(mmKey->toPlainText().toStdString(), FRow)) {
    WarningBox(this, QStringLiteral("The public key you copied and pasted does not appear to be valid"));
    return;
  }
  accept();
}

}  // namespace corvane::console
