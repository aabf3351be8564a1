// Completion proposals attached to an editor: a list of entries to insert (kind ctCode) or a
// parameter hint (kind ctParams). A proposal opens on its shortcut at once, or a moment after
// one of its trigger characters was typed, and only when its OnExecute handler allows it; the
// handler fills the entries, the title and the marked parameter. While the list is open the
// editor keeps the focus: typing narrows the list to the entries that begin with what was
// typed since the list opened, Up/Down/Page keys choose, Enter or Tab or an end-of-token
// character inserts the chosen entry, Escape closes. A parameter hint follows the caret,
// asking its handler again at every move, and closes when the handler refuses.
#pragma once

#include <QColor>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QKeyEvent;

namespace corvane::editor {

class TSynEdit;
class TProposalForm;

enum class TSynCompletionType { ctCode, ctParams };

class TSynCompletionProposal : public QObject {
  Q_OBJECT
public:
  // The editor must outlive the proposal.
  TSynCompletionProposal(TSynCompletionType Kind, TSynEdit& Editor);
  ~TSynCompletionProposal() override;

  TSynCompletionType Kind() const noexcept { return FKind; }
  TSynEdit& Editor() const noexcept { return FEditor; }

  // Settings.
  void SetShortCut(const QKeySequence& ShortCut) { FShortCut = ShortCut; }
  void SetTriggerChars(const QString& Chars) { FTriggerChars = Chars; }
  void SetTimerInterval(int Milliseconds) { FTimer.setInterval(Milliseconds); }
  void SetEndOfTokenChr(const QString& Chars) { FEndOfTokenChr = Chars; }
  // The list's first column is as wide as Word.
  void SetColumnWidthFor(const QString& Word) { FColumnWord = Word; }
  void SetBackground(const QColor& Color) { FBackground = Color; }

  // What the handler fills. Entries are formatted text; InsertList holds the text inserted for
  // the entry of the same index (the entry's plain text when it has none).
  QString Title;
  QStringList ItemList;
  QStringList InsertList;
  // ctParams: the parameter marked, from 0.
  int CurrentIndex = 0;
  // Answers whether the proposal may open.
  std::function<bool(TSynCompletionProposal&)> OnExecute;

  // Asks the handler and opens when it allows.
  void Execute();
  void Deactivate();
  bool Active() const;

  // What is shown: the matching entries' plain text, the chosen one, the typed filter, the
  // hint with its marked parameter.
  QStringList VisibleItems() const;
  int ItemIndex() const;
  QString CurrentString() const;
  QString HintText() const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  friend class TProposalForm;

  bool EditorKey(QKeyEvent* Event);
  void CaretMoved();
  void Refilter();
  void Complete();
  void Show();
  int FirstColumnWidth() const;

  TSynCompletionType FKind;
  TSynEdit& FEditor;
  QKeySequence FShortCut;
  QString FTriggerChars;
  QString FEndOfTokenChr;
  QString FColumnWord;
  QColor FBackground;
  QTimer FTimer;
  std::unique_ptr<TProposalForm> FForm;
  int FStartX = 0;  // the column where the filter text begins
  int FLine = 0;
  QList<int> FVisible;  // indexes into ItemList
  int FSelected = 0;
  bool FExecuting = false;
};

}  // namespace corvane::editor
