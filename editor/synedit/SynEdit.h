// The script editing control: a plain-text editor with a line-number gutter, a highlighted
// active line, an optional Pascal highlighter, and the editing behaviour scripts are written
// with: tab width 2 with tabs turned into spaces, smart tabs and smart tab delete, automatic
// indent, the enhanced End key, insert/overwrite on the Insert key, block indent and
// unindent, dropped files reported instead of inserted, and the top line shown while the
// scroll bar is dragged. Positions are counted from 1, as the status bar shows them.
#pragma once

#include <QPlainTextEdit>
#include <QPoint>

#include <memory>

class QMenu;

namespace corvane::editor {

class TSynPasSyn;
class TSynEditHighlight;

class TSynEdit : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr int TabWidth = 2;

  explicit TSynEdit(QWidget* Parent = nullptr);
  ~TSynEdit() override;

  // Null switches highlighting off. The highlighter must outlive its use here.
  void SetHighlighter(TSynPasSyn* Highlighter);
  TSynPasSyn* Highlighter() const noexcept { return FHighlighter; }

  bool Modified() const { return document()->isModified(); }
  void SetModified(bool Value) { document()->setModified(Value); }

  // Caret column and line, from 1.
  int CaretX() const;
  int CaretY() const;
  void SetCaretXY(int X, int Y);
  QString LineText(int Y) const;
  bool SelAvail() const { return textCursor().hasSelection(); }
  bool CanPaste() const { return canPaste(); }
  bool CanUndo() const { return document()->isUndoAvailable(); }
  bool CanRedo() const { return document()->isRedoAvailable(); }
  bool InsertMode() const { return !overwriteMode(); }

  // The identifier that covers column X of line Y (empty when none does), and the column
  // where it begins.
  QString GetWordAtRowCol(int X, int Y, int* WordStart = nullptr) const;

  // The lines as the file holds them; loading clears the undo history.
  QStringList Lines() const;
  void SetLines(const QStringList& Lines);
  void LoadFromFile(const QString& FileName);
  void SaveToFile(const QString& FileName) const;

  // Indents or unindents the lines that the selection touches by the tab width.
  void BlockIndent();
  void BlockUnindent();

  // The menu shown on a right click.
  void SetPopupMenu(QMenu* Menu) noexcept { FPopupMenu = Menu; }

signals:
  // The caret, the selection, the modified flag or the insert mode changed.
  void StatusChange();
  // Local files were dropped on the editor (they are not inserted).
  void DropFiles(const QStringList& Files);

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  friend class TGutter;

  int GutterWidth() const;
  void PaintGutter(QPaintEvent* Event);
  void UpdateGutter(const QRect& Rect, int DY);
  void HighlightActiveLine();
  void InsertTab();
  bool SmartTabDelete();
  void NewLineWithIndent();
  void EnhancedEnd(bool Select);
  void ShiftLines(bool Indent);

  QWidget* FGutter;
  TSynPasSyn* FHighlighter = nullptr;
  std::unique_ptr<TSynEditHighlight> FHighlight;
  QMenu* FPopupMenu = nullptr;
};

}  // namespace corvane::editor
