// Paints a document with a Pascal highlighter: each block is tokenized from the range that the
// block before it left open.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "editor/synedit/SynPasSyn.h"

namespace corvane::editor {

// The character format of one token kind.
QTextCharFormat TokenFormat(const TSynHighlighterAttributes& Attributes);

class TSynEditHighlight : public QSyntaxHighlighter {
public:
  TSynEditHighlight(TSynPasSyn& Highlighter, QTextDocument* Document);

protected:
  void highlightBlock(const QString& Text) override;

private:
  TSynPasSyn& FHighlighter;
};

}  // namespace corvane::editor
