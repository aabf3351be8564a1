#include "editor/synedit/SynEdit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include "editor/synedit/SynEditHighlight.h"
#include "editor/synedit/SynEditLines.h"
#include "editor/synedit/SynPasSyn.h"

namespace corvane::editor {

namespace {

const QColor GutterColor(0xF0, 0xF0, 0xF0);
const QColor GutterTextColor(0x80, 0x80, 0x80);
const QColor ActiveLineColor(0xE8, 0xF0, 0xFE);

int Indentation(const QString& Line) {
  int Count = 0;
  while (Count < Line.size() && Line[Count] == u' ') ++Count;
  return Count;
}

QStringList LocalFiles(const QMimeData* Data) {
  QStringList Files;
  if (Data == nullptr || !Data->hasUrls()) return Files;
  for (const QUrl& Url : Data->urls()) {
    if (Url.isLocalFile()) Files << Url.toLocalFile();
  }
  return Files;
}

}  // namespace

class TGutter : public QWidget {
public:
  explicit TGutter(TSynEdit& Editor) : QWidget(&Editor), FEditor(Editor) {}
  QSize sizeHint() const override { return {FEditor.GutterWidth(), 0}; }

protected:
  void paintEvent(QPaintEvent* Event) override { FEditor.PaintGutter(Event); }

private:
  TSynEdit& FEditor;
};

TSynEdit::TSynEdit(QWidget* Parent) : QPlainTextEdit(Parent), FGutter(new TGutter(*this)) {
  QFont Font;
  Font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
  Font.setStyleHint(QFont::Monospace);
  Font.setFixedPitch(true);
  Font.setPixelSize(12);
  setFont(Font);
  setTabStopDistance(QFontMetricsF(Font).horizontalAdvance(u' ') * TabWidth);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // The script is edited on white, as it prints, whatever the window's skin.
  QPalette Colors = palette();
  Colors.setColor(QPalette::Base, Qt::white);
  Colors.setColor(QPalette::Text, Qt::black);
  Colors.setColor(QPalette::Highlight, QColor(0x33, 0x99, 0xFF));
  Colors.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(Colors);
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; border: none; }"));

  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TSynEdit::UpdateGutter);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TSynEdit::HighlightActiveLine);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TSynEdit::StatusChange);
  connect(this, &QPlainTextEdit::selectionChanged, this, &TSynEdit::StatusChange);
  connect(this, &QPlainTextEdit::modificationChanged, this, &TSynEdit::StatusChange);
  connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int) {
    const int TopLine = firstVisibleBlock().blockNumber() + 1;
    QToolTip::showText(QCursor::pos(), QStringLiteral("Top Line: %1").arg(TopLine), this);
  });
  setViewportMargins(GutterWidth(), 0, 0, 0);
  HighlightActiveLine();
}

TSynEdit::~TSynEdit() = default;

void TSynEdit::SetHighlighter(TSynPasSyn* Highlighter) {
  if (Highlighter == FHighlighter) return;
  FHighlight.reset();
  FHighlighter = Highlighter;
  if (Highlighter != nullptr) FHighlight = std::make_unique<TSynEditHighlight>(*Highlighter, document());
}

int TSynEdit::CaretX() const { return textCursor().positionInBlock() + 1; }

int TSynEdit::CaretY() const { return textCursor().blockNumber() + 1; }

void TSynEdit::SetCaretXY(int X, int Y) {
  const QTextBlock Block = document()->findBlockByNumber(std::clamp(Y, 1, blockCount()) - 1);
  QTextCursor Cursor(Block);
  Cursor.setPosition(Block.position() + std::clamp(X - 1, 0, Block.length() - 1));
  setTextCursor(Cursor);
}

QString TSynEdit::LineText(int Y) const {
  const QTextBlock Block = document()->findBlockByNumber(Y - 1);
  return Block.isValid() ? Block.text() : QString();
}

QString TSynEdit::GetWordAtRowCol(int X, int Y, int* WordStart) const {
  const QString Line = LineText(Y);
  qsizetype Index = X - 1;
  if (Index < 0 || Index >= Line.size() || !TSynPasSyn::IsIdentChar(Line[Index])) {
    if (WordStart != nullptr) *WordStart = X;
    return {};
  }
  qsizetype Start = Index;
  while (Start > 0 && TSynPasSyn::IsIdentChar(Line[Start - 1])) --Start;
  qsizetype End = Index;
  while (End < Line.size() && TSynPasSyn::IsIdentChar(Line[End])) ++End;
  if (WordStart != nullptr) *WordStart = static_cast<int>(Start) + 1;
  return Line.mid(Start, End - Start);
}

QStringList TSynEdit::Lines() const {
  QStringList Result;
  // An empty text has no lines at all, as an empty file has none.
  if (document()->isEmpty()) return Result;
  for (QTextBlock Block = document()->begin(); Block.isValid(); Block = Block.next()) Result << Block.text();
  return Result;
}

void TSynEdit::SetLines(const QStringList& Lines) { setPlainText(Lines.join(u'\n')); }

void TSynEdit::LoadFromFile(const QString& FileName) { SetLines(LoadLines(FileName)); }

void TSynEdit::SaveToFile(const QString& FileName) const { SaveLines(FileName, Lines()); }

void TSynEdit::BlockIndent() { ShiftLines(true); }

void TSynEdit::BlockUnindent() { ShiftLines(false); }

void TSynEdit::ShiftLines(bool Indent) {
  QTextCursor Cursor = textCursor();
  const int First = document()->findBlock(Cursor.selectionStart()).blockNumber();
  int Last = document()->findBlock(Cursor.selectionEnd()).blockNumber();
  // A selection that ends at the start of a line does not take that line.
  if (Cursor.hasSelection() && Last > First && document()->findBlock(Cursor.selectionEnd()).position() == Cursor.selectionEnd()) {
    --Last;
  }
  Cursor.beginEditBlock();
  for (int Number = First; Number <= Last; ++Number) {
    const QTextBlock Block = document()->findBlockByNumber(Number);
    QTextCursor Edit(Block);
    if (Indent) {
      Edit.insertText(QString(TabWidth, u' '));
    } else {
      const int Remove = std::min(Indentation(Block.text()), TabWidth);
      Edit.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, Remove);
      Edit.removeSelectedText();
    }
  }
  Cursor.endEditBlock();
}

void TSynEdit::keyPressEvent(QKeyEvent* Event) {
  const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
  switch (Event->key()) {
    case Qt::Key_Tab:
      if (Mods == Qt::NoModifier) return InsertTab();
      break;
    case Qt::Key_Backspace:
      if (Mods == Qt::NoModifier && SmartTabDelete()) return;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Mods == Qt::NoModifier) return NewLineWithIndent();
      break;
    case Qt::Key_End:
      if (Mods == Qt::NoModifier || Mods == Qt::ShiftModifier) return EnhancedEnd(Mods == Qt::ShiftModifier);
      break;
    case Qt::Key_Insert:
      if (Mods == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        emit StatusChange();
        return;
      }
      break;
    default:
      break;
  }
  QPlainTextEdit::keyPressEvent(Event);
}

// Spaces up to the next word start of the nearest non-empty line above, or to the next tab
// stop when that line ends before the caret.
void TSynEdit::InsertTab() {
  QTextCursor Cursor = textCursor();
  const int Column = Cursor.positionInBlock();
  int Target = (Column / TabWidth + 1) * TabWidth;
  for (QTextBlock Above = Cursor.block().previous(); Above.isValid(); Above = Above.previous()) {
    const QString Line = Above.text();
    if (Line.trimmed().isEmpty()) continue;
    qsizetype Index = Column;
    while (Index < Line.size() && Line[Index] != u' ') ++Index;  // the rest of the word under the caret
    while (Index < Line.size() && Line[Index] == u' ') ++Index;  // the blanks after it
    if (Index < Line.size()) Target = static_cast<int>(Index);
    break;
  }
  Cursor.insertText(QString(Target - Column, u' '));
  setTextCursor(Cursor);
}

// Backspace in a line's leading blanks goes back to the indentation of the nearest line above
// that is indented less.
bool TSynEdit::SmartTabDelete() {
  QTextCursor Cursor = textCursor();
  if (Cursor.hasSelection()) return false;
  const int Column = Cursor.positionInBlock();
  const QString Line = Cursor.block().text();
  if (Column == 0 || Indentation(Line) < Column) return false;
  int Target = 0;
  for (QTextBlock Above = Cursor.block().previous(); Above.isValid(); Above = Above.previous()) {
    if (Above.text().trimmed().isEmpty()) continue;
    const int Indent = Indentation(Above.text());
    if (Indent < Column) {
      Target = Indent;
      break;
    }
  }
  Cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, Column - Target);
  Cursor.removeSelectedText();
  setTextCursor(Cursor);
  return true;
}

void TSynEdit::NewLineWithIndent() {
  QTextCursor Cursor = textCursor();
  const QString Line = Cursor.block().text();
  const int Indent = std::min(Indentation(Line), Cursor.positionInBlock());
  Cursor.beginEditBlock();
  Cursor.insertBlock();
  Cursor.insertText(QString(Indent, u' '));
  Cursor.endEditBlock();
  setTextCursor(Cursor);
  ensureCursorVisible();
}

// End goes to the last non-blank character; pressed there, to the end of the line.
void TSynEdit::EnhancedEnd(bool Select) {
  QTextCursor Cursor = textCursor();
  const QString Line = Cursor.block().text();
  qsizetype LastChar = Line.size();
  while (LastChar > 0 && Line[LastChar - 1].isSpace()) --LastChar;
  const qsizetype Target = Cursor.positionInBlock() == LastChar ? Line.size() : LastChar;
  Cursor.setPosition(Cursor.block().position() + static_cast<int>(Target),
                     Select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(Cursor);
}

void TSynEdit::resizeEvent(QResizeEvent* Event) {
  QPlainTextEdit::resizeEvent(Event);
  const QRect Area = contentsRect();
  FGutter->setGeometry(QRect(Area.left(), Area.top(), GutterWidth(), Area.height()));
}

void TSynEdit::contextMenuEvent(QContextMenuEvent* Event) {
  if (FPopupMenu == nullptr) return QPlainTextEdit::contextMenuEvent(Event);
  FPopupMenu->exec(Event->globalPos());
}

void TSynEdit::dragEnterEvent(QDragEnterEvent* Event) {
  if (!LocalFiles(Event->mimeData()).isEmpty()) return Event->acceptProposedAction();
  QPlainTextEdit::dragEnterEvent(Event);
}

void TSynEdit::dragMoveEvent(QDragMoveEvent* Event) {
  if (!LocalFiles(Event->mimeData()).isEmpty()) return Event->acceptProposedAction();
  QPlainTextEdit::dragMoveEvent(Event);
}

void TSynEdit::dropEvent(QDropEvent* Event) {
  const QStringList Files = LocalFiles(Event->mimeData());
  if (Files.isEmpty()) return QPlainTextEdit::dropEvent(Event);
  Event->acceptProposedAction();
  emit DropFiles(Files);
}

int TSynEdit::GutterWidth() const {
  int Digits = 1;
  for (int Count = std::max(1, blockCount()); Count >= 10; Count /= 10) ++Digits;
  return 14 + fontMetrics().horizontalAdvance(u'9') * std::max(Digits, 2);
}

void TSynEdit::UpdateGutter(const QRect& Rect, int DY) {
  if (DY != 0) {
    FGutter->scroll(0, DY);
  } else {
    FGutter->update(0, Rect.y(), FGutter->width(), Rect.height());
  }
}

void TSynEdit::PaintGutter(QPaintEvent* Event) {
  QPainter Painter(FGutter);
  Painter.fillRect(Event->rect(), GutterColor);
  Painter.setPen(QColor(0xD8, 0xD8, 0xD8));
  Painter.drawLine(FGutter->width() - 1, Event->rect().top(), FGutter->width() - 1, Event->rect().bottom());
  Painter.setFont(font());
  const int Current = textCursor().blockNumber();
  QTextBlock Block = firstVisibleBlock();
  qreal Top = blockBoundingGeometry(Block).translated(contentOffset()).top();
  while (Block.isValid() && Top <= Event->rect().bottom()) {
    const qreal Height = blockBoundingRect(Block).height();
    if (Block.isVisible() && Top + Height >= Event->rect().top()) {
      Painter.setPen(Block.blockNumber() == Current ? QColor(0x30, 0x30, 0x30) : GutterTextColor);
      Painter.drawText(QRectF(0, Top, FGutter->width() - 8, Height), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(Block.blockNumber() + 1));
    }
    Top += Height;
    Block = Block.next();
  }
}

void TSynEdit::HighlightActiveLine() {
  QTextEdit::ExtraSelection Line;
  Line.format.setBackground(ActiveLineColor);
  Line.format.setProperty(QTextFormat::FullWidthSelection, true);
  Line.cursor = textCursor();
  Line.cursor.clearSelection();
  setExtraSelections({Line});
  FGutter->update();
}

}  // namespace corvane::editor
