/*
 * Fills in page macros in a text and holds the items that one header or footer prints. Items may
 * be added in any line order; FixLines sorts them by line afterwards, while LineCount scans the
 * whole list and so gives the right answer before or after sorting.
 */
#include "editor/synedit/SynEditPrintHeaderFooter.h"

#include <QLocale>

#include <algorithm>

namespace corvane::editor {

QString ExpandMacros(const QString& Text, const TPageMacros& Macros) {
  // Text without a dollar sign holds no macro, so it skips the locale lookup and the replacements.
  if (!Text.contains(u'$')) return Text;
  const QLocale Locale = QLocale::system();
  QString Result = Text;
  Result.replace(QLatin1String("$PAGENUM$"), QString::number(Macros.PageNumber), Qt::CaseInsensitive);
  Result.replace(QLatin1String("$PAGECOUNT$"), QString::number(Macros.PageCount), Qt::CaseInsensitive);
  Result.replace(QLatin1String("$DATE$"), Locale.toString(Macros.Printed.date(), QLocale::ShortFormat),
                 Qt::CaseInsensitive);
  Result.replace(QLatin1String("$TIME$"), Locale.toString(Macros.Printed.time(), QLocale::ShortFormat),
                 Qt::CaseInsensitive);
  // The title last, so a title that holds a macro name prints as it is.
  Result.replace(QLatin1String("$TITLE$"), Macros.Title, Qt::CaseInsensitive);
  return Result;
}

THeaderFooter::THeaderFooter(bool IsHeader) : FIsHeader(IsHeader) {}

void THeaderFooter::Add(const QString& Text, const QFont& Font, const QColor& Color, TSynHeaderAlign Alignment,
                        int LineNumber) {
  // Line numbers below 1 become 1, so LineCount gives 0 only for an empty list.
  FItems.append({Text, Font, Color, std::max(LineNumber, 1), Alignment});
}

void THeaderFooter::FixLines() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const THeaderFooterItem& A, const THeaderFooterItem& B) { return A.LineNumber < B.LineNumber; });
}

int THeaderFooter::LineCount() const {
  int Lines = 0;
  for (const THeaderFooterItem& Item : FItems) Lines = std::max(Lines, Item.LineNumber);
  return Lines;
}

}  // namespace corvane::editor
