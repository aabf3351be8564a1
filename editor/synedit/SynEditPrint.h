// Prints a script's lines on pages: margins, header and footer, optional line numbers (in the
// text column or in the left margin), wrapping of long lines, and the highlighter's colours
// and styles. It paints on any printer (a real one, a PDF file, the print preview); the
// layout follows the printer's page size and resolution.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QStringList>

#include "editor/synedit/SynEditPrintHeaderFooter.h"
#include "editor/synedit/SynEditPrintMargins.h"

class QPainter;
class QPrinter;

namespace corvane::editor {

class TSynPasSyn;

class TSynEditPrint {
public:
  TSynEditPrint();

  QStringList Lines;
  QString Title;
  QFont Font;
  THeaderFooter Header{true};
  THeaderFooter Footer{false};
  TSynEditPrintMargins Margins;
  int Copies = 1;
  int TabWidth = 2;
  bool LineNumbers = false;
  bool LineNumbersInMargin = false;
  bool Highlight = true;  // syntax print
  bool Colors = true;
  bool Wrap = true;
  QColor Background = Qt::white;
  // Not owned; none prints plain text.
  TSynPasSyn* Highlighter = nullptr;

  // Lays the pages out for Printer and paints every page (each copy) on it; returns the number
  // of pages. The printer is put into full-page mode, as the margins count from the paper's edges.
  int Print(QPrinter& Printer) const;
  // The number of pages the text takes on Printer.
  int PageCount(QPrinter& Printer) const;

private:
  struct TRow {
    int Line;    // from 0
    int Start;   // first character of the row in the expanded line
    int Length;
  };
  struct TLayout;

  TLayout LayOut(QPrinter& Printer) const;
  void PaintPage(QPainter& Painter, const TLayout& Layout, int Page, const QDateTime& Printed) const;
  void PaintHeaderFooter(QPainter& Painter, const TLayout& Layout, const THeaderFooter& Part,
                         const TPageMacros& Macros) const;
  void PaintRow(QPainter& Painter, const TLayout& Layout, const TRow& Row, double Left, double Top) const;
};

}  // namespace corvane::editor
