/*
 * Asks each of the editor's questions with one modal Qt dialog and turns the outcome into a plain
 * value. The three file dialogs take their filter through QtFileFilter and return the first
 * selected path, or an empty string when cancelled, so a caller needs no separate flag. Nothing is
 * kept between calls.
 */
#include "editor/EditorDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>

namespace corvane::editor {

// Parts come in pairs of caption and pattern, so "Text|*.txt|All (*.*)|*.*" becomes "Text
// (*.txt);;All (*.*)". A last part without a partner is dropped, and an empty filter gives an
// empty result.
QString QtFileFilter(const QString& Filter) {
  const QStringList Parts = Filter.split(u'|');
  QStringList Filters;
  for (qsizetype Index = 0; Index + 1 < Parts.size(); Index += 2) {
    // The caption already shows the pattern: "Files (*.pas)" with the pattern "*.pas".
    const QString Caption = Parts[Index];
    Filters << (Caption.contains(u'(') ? Caption : Caption + QStringLiteral(" (") + Parts[Index + 1] + u')');
  }
  return Filters.join(QStringLiteral(";;"));
}

QMessageBox::StandardButton TEditorDialogs::AskSave(QWidget* Parent) {
  // Yes is the default, so Enter saves; Escape or closing the box counts as Cancel.
  return QMessageBox::warning(Parent, QApplication::applicationDisplayName(),
                              QStringLiteral("The script file has been modified. If you don't save it, the latest "
                                             "changes will be lost. Do you want to save it now?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

QString TEditorDialogs::OpenFileName(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix) {
  QFileDialog Dialog(Parent, QString(), QString(), QtFileFilter(Filter));
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setDefaultSuffix(DefaultSuffix);
  // value(0) yields an empty string if the list is empty, where an index would assert.
  return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles().value(0) : QString();
}

QString TEditorDialogs::SaveFileName(QWidget* Parent, const QString& Start, const QString& Filter,
                                     const QString& DefaultSuffix) {
  QFileDialog Dialog(Parent, QString(), QString(), QtFileFilter(Filter));
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setDefaultSuffix(DefaultSuffix);
  // Start may carry a folder: a full path also moves the dialog to that directory.
  Dialog.selectFile(Start);
  return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles().value(0) : QString();
}

QString TEditorDialogs::TemplateFileName(QWidget* Parent, const QString& Folder, const QString& Filter) {
  QFileDialog Dialog(Parent, QStringLiteral("Select template script..."), Folder, QtFileFilter(Filter));
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles().value(0) : QString();
}

void TEditorDialogs::Information(QWidget* Parent, const QString& Text) {
  QMessageBox::information(Parent, QApplication::applicationDisplayName(), Text);
}

void TEditorDialogs::Error(QWidget* Parent, const QString& Text) {
  QMessageBox::critical(Parent, QApplication::applicationDisplayName(), Text);
}

bool TEditorDialogs::ConfirmPrint(QWidget* Parent, QPrinter& Printer) {
  // The dialog works on the caller's printer, so the accepted choices are already in Printer on
  // return.
  QPrintDialog Dialog(&Printer, Parent);
  return Dialog.exec() == QDialog::Accepted;
}

void TEditorDialogs::Beep() { QApplication::beep(); }

}  // namespace corvane::editor
