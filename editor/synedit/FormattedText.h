// The formatted-text mode of the completion lists: lines may carry the commands
// \color{...} (a colour name such as clNavy, $BBGGRR or #RRGGBB), \style{+B-I~U} (switch bold,
// italic, underline on, off or over) and \column{} (continue in the next column). A
// parameter hint is a list of parameters each written between double quotes; the marked one
// is shown bold.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QPainter;
class QRect;

namespace corvane::editor {

struct TFormattedRun {
  QString Text;
  QColor Color;  // invalid: the default colour
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  int Column = 0;
};

QList<TFormattedRun> ParseFormattedText(const QString& Line);
// The text without its commands.
QString PlainFormattedText(const QString& Line);
// The hint line with parameter Index (from 0) bold; a line without quoted parameters as it is.
QString FormatParameterHint(const QString& Line, int Index);

// Paints the runs from Rect's left edge, column n > 0 starting ColumnWidth * n further right,
// in the runs' colours or, with RunColors false (a selected list entry), all in DefaultColor;
// returns the width used.
int PaintFormattedText(QPainter& Painter, const QRect& Rect, const QString& Line, const QFont& Font,
                       const QColor& DefaultColor, int ColumnWidth, bool RunColors = true);
int FormattedTextWidth(const QString& Line, const QFont& Font, int ColumnWidth);

}  // namespace corvane::editor
