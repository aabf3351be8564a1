#include "editor/synedit/SynCompletionProposal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QWheelEvent>

#include "editor/synedit/FormattedText.h"
#include "editor/synedit/SynEdit.h"
#include "editor/synedit/SynPasSyn.h"

namespace corvane::editor {

namespace {

constexpr int VisibleRows = 8;
constexpr int Padding = 4;
const QColor TitleColor(0xE4, 0xE8, 0xEE);
const QColor SelectionColor(0x33, 0x99, 0xFF);
const QColor BorderColor(0x80, 0x80, 0x80);

}  // namespace

// The window of a proposal: a titled list or a one-line hint, shown without taking the focus
// from the editor.
class TProposalForm : public QWidget {
public:
  explicit TProposalForm(TSynCompletionProposal& Owner)
      : QWidget(&Owner.FEditor, Qt::ToolTip | Qt::FramelessWindowHint), FOwner(Owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(Owner.FEditor.font());
  }

  int RowHeight() const { return fontMetrics().height() + 2; }
  int TitleHeight() const { return FOwner.FKind == TSynCompletionType::ctCode ? RowHeight() + 2 : 0; }

  void Fit() {
    const int Column = FOwner.FirstColumnWidth();
    int Width = 0;
    if (FOwner.FKind == TSynCompletionType::ctCode) {
      QFont Bold = font();
      Bold.setBold(true);
      Width = QFontMetrics(Bold).horizontalAdvance(FOwner.Title);
      for (const int Index : FOwner.FVisible) {
        Width = std::max(Width, FormattedTextWidth(FOwner.ItemList[Index], font(), Column));
      }
      Width = std::max(Width + 3 * Padding, 260);
      const int Rows = std::clamp(static_cast<int>(FOwner.FVisible.size()), 1, VisibleRows);
      resize(Width, TitleHeight() + Rows * RowHeight() + 2);
    } else {
      Width = FormattedTextWidth(FOwner.HintText(), font(), Column) + 2 * Padding + 2;
      resize(Width, RowHeight() + 2 * Padding);
    }
    FTop = std::clamp(FTop, 0, std::max(0, static_cast<int>(FOwner.FVisible.size()) - VisibleRows));
    if (FOwner.FSelected < FTop) FTop = FOwner.FSelected;
    if (FOwner.FSelected >= FTop + VisibleRows) FTop = FOwner.FSelected - VisibleRows + 1;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    const QColor Background = FOwner.FBackground.isValid() ? FOwner.FBackground : QColor(Qt::white);
    Painter.fillRect(rect(), Background);
    const int Column = FOwner.FirstColumnWidth();
    if (FOwner.FKind == TSynCompletionType::ctParams) {
      PaintFormattedText(Painter, rect().adjusted(Padding + 1, 0, 0, 0), FOwner.HintText(), font(), Qt::black, Column);
    } else {
      const QRect TitleRect(1, 1, width() - 2, TitleHeight() - 1);
      Painter.fillRect(TitleRect, TitleColor);
      QFont Bold = font();
      Bold.setBold(true);
      Painter.setFont(Bold);
      Painter.setPen(Qt::black);
      Painter.drawText(TitleRect.adjusted(Padding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, FOwner.Title);
      for (int Row = 0; Row < VisibleRows && FTop + Row < FOwner.FVisible.size(); ++Row) {
        const QRect RowRect(1, TitleHeight() + Row * RowHeight(), width() - 2, RowHeight());
        const bool Selected = FTop + Row == FOwner.FSelected;
        if (Selected) Painter.fillRect(RowRect, SelectionColor);
        PaintFormattedText(Painter, RowRect.adjusted(Padding, 0, 0, 0), FOwner.ItemList[FOwner.FVisible[FTop + Row]],
                           font(), Selected ? QColor(Qt::white) : QColor(Qt::black), Column, !Selected);
      }
    }
    Painter.setPen(BorderColor);
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

  void mousePressEvent(QMouseEvent* Event) override {
    const int Row = RowAt(Event->position().toPoint());
    if (Row < 0) return;
    FOwner.FSelected = Row;
    update();
  }

  void mouseDoubleClickEvent(QMouseEvent* Event) override {
    if (RowAt(Event->position().toPoint()) >= 0) FOwner.Complete();
  }

  void wheelEvent(QWheelEvent* Event) override {
    const int Steps = Event->angleDelta().y() > 0 ? -1 : 1;
    FTop = std::clamp(FTop + Steps, 0, std::max(0, static_cast<int>(FOwner.FVisible.size()) - VisibleRows));
    update();
  }

private:
  int RowAt(QPoint Point) const {
    if (FOwner.FKind != TSynCompletionType::ctCode || Point.y() < TitleHeight()) return -1;
    const int Row = FTop + (Point.y() - TitleHeight()) / RowHeight();
    return Row < FOwner.FVisible.size() ? Row : -1;
  }

  TSynCompletionProposal& FOwner;
  int FTop = 0;
};

TSynCompletionProposal::TSynCompletionProposal(TSynCompletionType Kind, TSynEdit& Editor)
    : FKind(Kind), FEditor(Editor) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(750);
  connect(&FTimer, &QTimer::timeout, this, &TSynCompletionProposal::Execute);
  connect(&FEditor, &QPlainTextEdit::cursorPositionChanged, this, &TSynCompletionProposal::CaretMoved);
  FEditor.installEventFilter(this);
}

TSynCompletionProposal::~TSynCompletionProposal() { FEditor.removeEventFilter(this); }

bool TSynCompletionProposal::Active() const { return FForm != nullptr && FForm->isVisible(); }

void TSynCompletionProposal::Execute() {
  FTimer.stop();
  if (!OnExecute) return;
  FLine = FEditor.CaretY();
  FStartX = FEditor.CaretX();
  if (FKind == TSynCompletionType::ctCode) {
    const QString Line = FEditor.LineText(FLine);
    while (FStartX > 1 && TSynPasSyn::IsIdentChar(Line[FStartX - 2])) --FStartX;
  }
  FExecuting = true;
  const bool CanExecute = OnExecute(*this);
  FExecuting = false;
  if (!CanExecute) return Deactivate();
  FSelected = 0;
  Refilter();
  Show();
}

void TSynCompletionProposal::Deactivate() {
  FTimer.stop();
  if (FForm != nullptr) FForm->hide();
}

QString TSynCompletionProposal::CurrentString() const {
  if (FKind != TSynCompletionType::ctCode) return {};
  return FEditor.LineText(FLine).mid(FStartX - 1, FEditor.CaretX() - FStartX);
}

QStringList TSynCompletionProposal::VisibleItems() const {
  QStringList Items;
  for (const int Index : FVisible) Items << PlainFormattedText(ItemList[Index]);
  return Items;
}

int TSynCompletionProposal::ItemIndex() const { return FVisible.isEmpty() ? -1 : FSelected; }

QString TSynCompletionProposal::HintText() const {
  return ItemList.isEmpty() ? QString() : FormatParameterHint(ItemList.first(), CurrentIndex);
}

int TSynCompletionProposal::FirstColumnWidth() const {
  return FColumnWord.isEmpty() ? 0 : FEditor.fontMetrics().horizontalAdvance(FColumnWord + QLatin1String("  "));
}

void TSynCompletionProposal::Refilter() {
  FVisible.clear();
  const QString Typed = CurrentString();
  for (int Index = 0; Index < ItemList.size(); ++Index) {
    const QString Insert = Index < InsertList.size() ? InsertList[Index] : PlainFormattedText(ItemList[Index]);
    if (Insert.startsWith(Typed, Qt::CaseInsensitive)) FVisible << Index;
  }
  FSelected = std::clamp(FSelected, 0, std::max(0, static_cast<int>(FVisible.size()) - 1));
  if (FForm != nullptr) FForm->Fit();
}

void TSynCompletionProposal::Show() {
  if (FForm == nullptr) FForm = std::make_unique<TProposalForm>(*this);
  FForm->Fit();
  const QRect Caret = FEditor.cursorRect();
  QPoint Where = FEditor.viewport()->mapToGlobal(
      FKind == TSynCompletionType::ctCode ? Caret.bottomLeft() + QPoint(0, 2) : Caret.topLeft() - QPoint(0, FForm->height() + 2));
  if (const QScreen* Screen = FEditor.screen()) {
    const QRect Area = Screen->availableGeometry();
    Where.setX(std::clamp(Where.x(), Area.left(), std::max(Area.left(), Area.right() - FForm->width())));
    Where.setY(std::clamp(Where.y(), Area.top(), std::max(Area.top(), Area.bottom() - FForm->height())));
  }
  FForm->move(Where);
  FForm->show();
  FForm->raise();
}

void TSynCompletionProposal::Complete() {
  if (FKind != TSynCompletionType::ctCode || FVisible.isEmpty()) return Deactivate();
  const int Index = FVisible[FSelected];
  const QString Insert = Index < InsertList.size() ? InsertList[Index] : PlainFormattedText(ItemList[Index]);
  Deactivate();
  QTextCursor Cursor = FEditor.textCursor();
  const int LineStart = FEditor.document()->findBlockByNumber(FLine - 1).position();
  Cursor.setPosition(LineStart + FStartX - 1);
  Cursor.setPosition(FEditor.textCursor().position(), QTextCursor::KeepAnchor);
  Cursor.insertText(Insert);
  FEditor.setTextCursor(Cursor);
}

void TSynCompletionProposal::CaretMoved() {
  if (!Active() || FExecuting) return;
  if (FKind == TSynCompletionType::ctParams) {
    FExecuting = true;
    const bool Still = OnExecute && OnExecute(*this);
    FExecuting = false;
    if (!Still) return Deactivate();
    FForm->Fit();
    return;
  }
  if (FEditor.CaretY() != FLine || FEditor.CaretX() < FStartX) return Deactivate();
  Refilter();
}

bool TSynCompletionProposal::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &FEditor) {
    if (Event->type() == QEvent::KeyPress) return EditorKey(static_cast<QKeyEvent*>(Event));
    if (Event->type() == QEvent::FocusOut || Event->type() == QEvent::Hide) Deactivate();
  }
  return QObject::eventFilter(Watched, Event);
}

bool TSynCompletionProposal::EditorKey(QKeyEvent* Event) {
  const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
  if (!FShortCut.isEmpty() && QKeyCombination(Mods, Qt::Key(Event->key())) == FShortCut[0]) {
    Execute();
    return true;
  }
  if (Active()) {
    switch (Event->key()) {
      case Qt::Key_Escape:
        Deactivate();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown: {
        if (FKind != TSynCompletionType::ctCode) break;
        const int Step = Event->key() == Qt::Key_Up ? -1 : Event->key() == Qt::Key_Down ? 1
                         : Event->key() == Qt::Key_PageUp ? -VisibleRows : VisibleRows;
        FSelected = std::clamp(FSelected + Step, 0, std::max(0, static_cast<int>(FVisible.size()) - 1));
        FForm->Fit();
        return true;
      }
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
        if (FKind != TSynCompletionType::ctCode || Mods != Qt::NoModifier) break;
        Complete();
        return true;
      default:
        if (FKind == TSynCompletionType::ctCode && Event->text().size() == 1 && FEndOfTokenChr.contains(Event->text())) {
          Complete();  // and the character is typed after the inserted entry
        }
        break;
    }
  }
  // A trigger character opens the proposal a moment after it was typed; any other key
  // cancels the pending opening.
  if (Event->text().size() == 1 && FTriggerChars.contains(Event->text())) {
    FTimer.start();
  } else if (!Event->text().isEmpty()) {
    FTimer.stop();
  }
  return false;
}

}  // namespace corvane::editor
