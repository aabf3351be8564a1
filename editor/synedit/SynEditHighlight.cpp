/*
 * Feeds each text block to the shared tokenizer and turns its token kinds into character formats.
 * The range left open at a block's end is stored as block state, where the next block picks it up.
 */
#include "editor/synedit/SynEditHighlight.h"

namespace corvane::editor {

QTextCharFormat TokenFormat(const TSynHighlighterAttributes& Attributes) {
  QTextCharFormat Format;
  if (Attributes.Foreground.isValid()) Format.setForeground(Attributes.Foreground);
  if (Attributes.Bold) Format.setFontWeight(QFont::Bold);
  if (Attributes.Italic) Format.setFontItalic(true);
  return Format;
}

TSynEditHighlight::TSynEditHighlight(TSynPasSyn& Highlighter, QTextDocument* Document)
    : QSyntaxHighlighter(Document), FHighlighter(Highlighter) {}

void TSynEditHighlight::highlightBlock(const QString& Text) {
  // Qt reports -1 before the first block, which becomes range 0.
  FHighlighter.SetLine(Text, std::max(previousBlockState(), 0));
  for (; !FHighlighter.GetEol(); FHighlighter.Next()) {
    const TtkTokenKind Kind = FHighlighter.GetTokenKind();
    if (Kind == TtkTokenKind::tkSpace || Kind == TtkTokenKind::tkIdentifier) continue;
    setFormat(static_cast<int>(FHighlighter.GetTokenPos()), static_cast<int>(FHighlighter.GetToken().size()),
              TokenFormat(FHighlighter.Attribute(Kind)));
  }
  // When this value changes, Qt highlights the following block again, so an opened range spreads
  // downwards.
  setCurrentBlockState(FHighlighter.GetRange());
}

}  // namespace corvane::editor
