// A public key for an account, from a file or pasted text.
#pragma once

#include <QDialog>

#include "console/KeyPair.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace corvane::console {

class TdlgImportPK : public QDialog {
  Q_OBJECT
public:
  explicit TdlgImportPK(QWidget* Parent = nullptr);

  // Shows the dialog emptied; true with the key's row when a key was imported.
  bool Execute(TKeyRow& Row);

  QLineEdit* edFile;
  QToolButton* btnFile;
  QPlainTextEdit* mmKey;
  QPushButton* btnImport;

private:
  bool FileNamed() const;
  void UpdateImport();
  void ChooseFile();
  void ImportClick();

  TKeyRow FRow;
};

}  // namespace corvane::console
