/*
 * Builds one dialog in two forms, find or replace, chosen once in the constructor. A button click
 * gathers the controls into a TSearchOptions through Options and hands it to OnFind or OnReplace;
 * the search itself is the callback's work. The dialog stays open after a click, and Cancel only
 * hides it, so the texts and choices are still there when it is shown again.
 */
#include "editor/FindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace corvane::editor {

TFindDialog::TFindDialog(bool Replace, QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(Replace ? tr("Replace") : tr("Find"));
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout();
  auto* Fields = new QFormLayout();
  FText = new QLineEdit(this);
  Fields->addRow(tr("Find what:"), FText);
  // FReplacement stays null in the find form; Options relies on that to tell the two forms apart.
  if (Replace) {
    FReplacement = new QLineEdit(this);
    Fields->addRow(tr("Replace with:"), FReplacement);
  }
  Left->addLayout(Fields);
  auto* Choices = new QHBoxLayout();
  auto* Checks = new QVBoxLayout();
  FWholeWord = new QCheckBox(tr("Match whole word only"), this);
  FMatchCase = new QCheckBox(tr("Match case"), this);
  Checks->addWidget(FWholeWord);
  Checks->addWidget(FMatchCase);
  Choices->addLayout(Checks);
  auto* Direction = new QGroupBox(tr("Direction"), this);
  auto* DirectionLayout = new QHBoxLayout(Direction);
  FUp = new QRadioButton(tr("Up"), Direction);
  auto* Down = new QRadioButton(tr("Down"), Direction);
  // Radio buttons with the same parent exclude each other, so checking Down is enough to make
  // forward the starting direction.
  Down->setChecked(true);
  DirectionLayout->addWidget(FUp);
  DirectionLayout->addWidget(Down);
  // Replacing has no direction. The group is only hidden, so FUp exists in both forms.
  Direction->setVisible(!Replace);
  Choices->addWidget(Direction);
  Left->addLayout(Choices);
  Layout->addLayout(Left, 1);

  auto* Buttons = new QDialogButtonBox(Qt::Vertical, this);
  QPushButton* FindNext = Buttons->addButton(tr("Find Next"), QDialogButtonBox::ActionRole);
  FindNext->setDefault(true);
  // ActionRole buttons don't close the dialog, so the user can press this repeatedly. An unset
  // callback makes the click do nothing.
  connect(FindNext, &QPushButton::clicked, this, [this] {
    if (OnFind) OnFind(Options());
  });
  if (Replace) {
    QPushButton* ReplaceOne = Buttons->addButton(tr("Replace"), QDialogButtonBox::ActionRole);
    QPushButton* ReplaceAll = Buttons->addButton(tr("Replace All"), QDialogButtonBox::ActionRole);
    connect(ReplaceOne, &QPushButton::clicked, this, [this] {
      if (OnReplace) OnReplace(Options());
    });
    connect(ReplaceAll, &QPushButton::clicked, this, [this] {
      // Options leaves ReplaceAll false; setting it here is the only difference from the Replace
      // button.
      TSearchOptions All = Options();
      All.ReplaceAll = true;
      if (OnReplace) OnReplace(All);
    });
  }
  Buttons->addButton(QDialogButtonBox::Cancel);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  Layout->addWidget(Buttons);
}

TSearchOptions TFindDialog::Options() const {
  TSearchOptions Result;
  Result.Text = FText->text();
  Result.Replacement = FReplacement != nullptr ? FReplacement->text() : QString();
  Result.MatchCase = FMatchCase->isChecked();
  Result.WholeWord = FWholeWord->isChecked();
  // The replace form searches forwards whatever the hidden radio button holds.
  Result.Backwards = FReplacement == nullptr && FUp->isChecked();
  return Result;
}

void TFindDialog::SetSearchText(const QString& Text) {
  FText->setText(Text);
  // With the text selected, typing replaces it at once.
  FText->selectAll();
}

}  // namespace corvane::editor
