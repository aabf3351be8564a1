// The bit-length choice for a new server key, and the four bit lengths that the key dialogs
// share.
#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;
class QPushButton;

namespace corvane::console {

// Fills Choice with "512 (fast)" ... "4096 (paranoid)", each carrying its bit length;
// "1024 (normal)" chosen.
void AddBitLengthChoices(QComboBox& Choice);
int32_t ChosenBitLength(const QComboBox& Choice);

class TdlgKeyBits : public QDialog {
  Q_OBJECT
public:
  explicit TdlgKeyBits(QWidget* Parent = nullptr);

  // Shows a new dialog modally; true with the chosen bit length when it closed with OK.
  static bool Execute(QWidget* Parent, int32_t& Bits);

  QComboBox* cbBits;
  QPushButton* btnGenerate;
};

}  // namespace corvane::console
