// The questions and answers the editor's window asks of the user: the save question, the file
// dialogs, message boxes, the print dialog and the beep. The window asks them through this
// object, so tests give answers without showing a dialog.
#pragma once

#include <QMessageBox>
#include <QString>

class QPrinter;
class QWidget;

namespace corvane::editor {

class TEditorDialogs {
public:
  virtual ~TEditorDialogs() = default;

  // The save question: Yes, No or Cancel.
  virtual QMessageBox::StandardButton AskSave(QWidget* Parent);
  // The path chosen, or empty when cancelled. Start is a file name or a full path.
  virtual QString OpenFileName(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix);
  virtual QString SaveFileName(QWidget* Parent, const QString& Start, const QString& Filter,
                               const QString& DefaultSuffix);
  // The template dialog: the chosen file must exist.
  virtual QString TemplateFileName(QWidget* Parent, const QString& Folder, const QString& Filter);
  virtual void Information(QWidget* Parent, const QString& Text);
  virtual void Error(QWidget* Parent, const QString& Text);
  // The system's print dialog; true when confirmed.
  virtual bool ConfirmPrint(QWidget* Parent, QPrinter& Printer);
  virtual void Beep();
};

// "Corvane PascalScript Files (*.pas)|*.pas|All Files (*.*)|*.*" as Qt's dialogs write filters.
QString QtFileFilter(const QString& Filter);

}  // namespace corvane::editor
