// The find and replace dialogs: modeless, they stay open while the user searches and ask the
// window to find or replace with their current choices.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace corvane::editor {

struct TSearchOptions {
  QString Text;
  QString Replacement;
  bool MatchCase = false;
  bool WholeWord = false;
  bool Backwards = false;
  bool ReplaceAll = false;
};

class TFindDialog : public QDialog {
  Q_OBJECT
public:
  // With Replace, the dialog also offers a replacement text, Replace and Replace All.
  TFindDialog(bool Replace, QWidget* Parent);

  TSearchOptions Options() const;
  void SetSearchText(const QString& Text);

  std::function<void(const TSearchOptions&)> OnFind;
  std::function<void(const TSearchOptions&)> OnReplace;

private:
  QLineEdit* FText;
  QLineEdit* FReplacement = nullptr;
  QCheckBox* FMatchCase;
  QCheckBox* FWholeWord;
  QRadioButton* FUp;
};

}  // namespace corvane::editor
