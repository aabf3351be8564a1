// The key pair made on the server for an end user: the private key goes into a file for the
// end user, the public key into the account's key row.
#pragma once

#include <QDialog>

#include "console/KeyPair.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace corvane::console {

class TMemTable;

// Writes Key into row Row of a key table (KeyBits, KeySHA, ActualKey).
void FillKeyRow(TMemTable& Table, int Row, const TKeyRow& Key);

class TdlgKeyGen : public QDialog {
  Q_OBJECT
public:
  explicit TdlgKeyGen(QWidget* Parent = nullptr);

  // Shows the dialog emptied; true with the new key's row when a pair was generated.
  bool Execute(TKeyRow& Row);

  QComboBox* cbBits;
  QLineEdit* edPassword;
  QLineEdit* edFile;
  QToolButton* btnFile;
  QPushButton* btnGenerate;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ChooseFile();
  void GenerateClick();

  TKeyRow FRow;
};

}  // namespace corvane::console
