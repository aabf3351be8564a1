/*
 * Cuts script lines into rows, groups the rows into pages and paints them in the printer's own
 * dots. LayOut does the measuring for both PageCount and Print, so the two agree for the same
 * settings and printer. Print then hands the finished layout to PaintPage, which draws header,
 * footer and numbers and leaves the text to PaintRow. A row is a slice of a tab-expanded line, and
 * the tokenizer range kept for each line lets a row be coloured without scanning the script from
 * its top.
 */
#include "editor/synedit/SynEditPrint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/synedit/SynPasSyn.h"

namespace corvane::editor {

namespace {

// Fonts given in pixels are pixels of a 96 dpi screen; the printer gets the same size.
QFont PrinterFont(QFont Font) {
  // A size set in points has pixel size -1 and passes unchanged; 17 pixels become 17 * 72 / 96 =
  // 12.75 points.
  if (Font.pixelSize() > 0) Font.setPointSizeF(Font.pixelSize() * 72.0 / 96.0);
  return Font;
}

QString ExpandTabs(const QString& Line, int TabWidth) {
  if (!Line.contains(u'\t')) return Line;
  QString Result;
  for (const QChar C : Line) {
    if (C == u'\t') {
      // Counts from the expanded text, so earlier tabs are included: at width 2 a tab after one
      // character adds 1 blank, after two characters 2.
      Result += QString(TabWidth - static_cast<int>(Result.size()) % TabWidth, u' ');
    } else {
      Result += C;
    }
  }
  return Result;
}

// The number of characters of Text from Start that fit in Width, at least one; AtBlank breaks
// after the last blank that fits when there is one.
int FittingLength(const QFontMetricsF& Metrics, const QString& Text, int Start, double Width, bool AtBlank = true) {
  const int Rest = static_cast<int>(Text.size()) - Start;
  if (Metrics.horizontalAdvance(Text.mid(Start)) <= Width) return Rest;
  int Fits = 0;
  double Used = 0;
  while (Fits < Rest) {
    Used += Metrics.horizontalAdvance(Text[Start + Fits]);
    if (Used > Width) break;
    ++Fits;
  }
  // The wrapping loop in LayOut advances by this result, so 0 would keep it from ending.
  Fits = std::max(Fits, 1);
  if (!AtBlank) return Fits;
  // With "begin end" and 7 characters fitting, the search steps back from 7 to 6: the blank stays
  // at the row's end and "end" starts the next row. Without a blank the word itself is split.
  for (int Blank = Fits; Blank > 0; --Blank) {
    if (Text[Start + Blank - 1] == u' ') return Blank;
  }
  return Fits;
}

}  // namespace

// The measured result that the painting methods share; lengths are in printer dots. Ranges is
// either empty, which means plain text, or has one entry for each entry of Lines.
struct TSynEditPrint::TLayout {
  double PaperWidth = 0;
  double PaperHeight = 0;
  double DotsPerMM = 0;
  QFont Font;
  double LineHeight = 0;
  double Ascent = 0;
  double NumberWidth = 0;  // the line-number column inside the text area; 0 without one
  QStringList Lines;       // tabs expanded
  std::vector<TSynPasSyn::TRange> Ranges;  // the highlighter's range at each line's start
  std::vector<std::vector<TRow>> Pages;

  double MM(double Millimetres) const { return Millimetres * DotsPerMM; }
};

TSynEditPrint::TSynEditPrint() {
  Font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  Font.setPixelSize(17);
  QFont HeaderFont;
  HeaderFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  HeaderFont.setPixelSize(13);
  Header.DefaultFont = HeaderFont;
  Footer.DefaultFont = HeaderFont;
}

TSynEditPrint::TLayout TSynEditPrint::LayOut(QPrinter& Printer) const {
  Printer.setFullPage(true);
  TLayout Layout;
  const QRectF Paper = Printer.paperRect(QPrinter::DevicePixel);
  Layout.PaperWidth = Paper.width();
  Layout.PaperHeight = Paper.height();
  Layout.DotsPerMM = Printer.resolution() / 25.4;
  Layout.Font = PrinterFont(Font);
  // Measuring against the printer gives widths in its dots rather than the screen's.
  const QFontMetricsF Metrics(Layout.Font, &Printer);
  Layout.LineHeight = Metrics.lineSpacing();
  Layout.Ascent = Metrics.ascent();
  // Expanded before anything is measured or tokenized, because row starts and token positions both
  // index this text.
  for (const QString& Line : Lines) Layout.Lines << ExpandTabs(Line, TabWidth);
  if (LineNumbers && !LineNumbersInMargin) {
    // Sized for the largest number plus two blanks, so 250 lines reserve the width of "250  ".
    Layout.NumberWidth = Metrics.horizontalAdvance(QString::number(std::max<qsizetype>(Lines.size(), 1)) + QStringLiteral("  "));
  }

  if (Highlight && Highlighter != nullptr) {
    // Works on a copy, so scanning here does not move the position of the caller's highlighter.
    TSynPasSyn Tokens = *Highlighter;
    TSynPasSyn::TRange Range = 0;
    for (const QString& Line : Layout.Lines) {
      Layout.Ranges.push_back(Range);
      // The tokens themselves are not needed; the scan runs to the line's end just to learn the
      // range it leaves for the next line.
      for (Tokens.SetLine(Line, Range); !Tokens.GetEol(); Tokens.Next()) {
      }
      Range = Tokens.GetRange();
    }
  }

  // Held to at least one line height, in case the margins use up the paper's width.
  const double TextWidth = std::max(Layout.PaperWidth - Layout.MM(Margins.Millimetres(TSynEditPrintMargins::mLeft)) -
                                        Layout.MM(Margins.Millimetres(TSynEditPrintMargins::mRight)) -
                                        Layout.MM(Margins.Millimetres(TSynEditPrintMargins::mGutter)) -
                                        Layout.NumberWidth,
                                    Layout.LineHeight);
  const double BodyHeight = Layout.PaperHeight - Layout.MM(Margins.Millimetres(TSynEditPrintMargins::mTop)) -
                            Layout.MM(Margins.Millimetres(TSynEditPrintMargins::mBottom));
  // Counts whole rows: a body of 1000 dots with 48-dot lines takes 20. The minimum of 1 also keeps
  // the page loop below moving.
  const size_t RowsPerPage = std::max<size_t>(1, static_cast<size_t>(std::floor(BodyHeight / Layout.LineHeight)));

  std::vector<TRow> Rows;
  for (int Line = 0; Line < Layout.Lines.size(); ++Line) {
    const QString& Text = Layout.Lines[Line];
    if (Text.isEmpty()) {
      // The wrapping loop would give an empty line no row, and the line would vanish from the
      // page.
      Rows.push_back({Line, 0, 0});
      continue;
    }
    if (!Wrap) {  // what does not fit is cut off at the right margin
      Rows.push_back({Line, 0, FittingLength(Metrics, Text, 0, TextWidth, false)});
      continue;
    }
    for (int Start = 0; Start < Text.size();) {
      const int Length = FittingLength(Metrics, Text, Start, TextWidth);
      Rows.push_back({Line, Start, Length});
      Start += Length;
    }
  }
  for (size_t First = 0; First < Rows.size(); First += RowsPerPage) {
    const auto From = Rows.begin() + static_cast<ptrdiff_t>(First);
    // The last page takes what is left: 45 rows at 20 a page give 20, 20 and 5.
    Layout.Pages.emplace_back(From, From + static_cast<ptrdiff_t>(std::min(RowsPerPage, Rows.size() - First)));
  }
  if (Layout.Pages.empty()) Layout.Pages.emplace_back();  // an empty script prints one empty page
  return Layout;
}

// Does the full layout without painting, and so also switches the printer to full-page mode.
int TSynEditPrint::PageCount(QPrinter& Printer) const { return static_cast<int>(LayOut(Printer).Pages.size()); }

int TSynEditPrint::Print(QPrinter& Printer) const {
  const TLayout Layout = LayOut(Printer);
  // Printer settings such as this one and the full-page mode in LayOut have to be made before the
  // painter begins.
  Printer.setCopyCount(std::max(Copies, 1));
  QPainter Painter;
  if (!Painter.begin(&Printer)) return 0;
  // Taken once, so that every page carries the same time even if printing runs on.
  const QDateTime Printed = QDateTime::currentDateTime();
  for (int Page = 0; Page < static_cast<int>(Layout.Pages.size()); ++Page) {
    // Beginning the painter already opened the first page.
    if (Page > 0) Printer.newPage();
    PaintPage(Painter, Layout, Page, Printed);
  }
  Painter.end();
  // Counts the pages of one copy, whatever Copies says.
  return static_cast<int>(Layout.Pages.size());
}

void TSynEditPrint::PaintPage(QPainter& Painter, const TLayout& Layout, int Page, const QDateTime& Printed) const {
  using M = TSynEditPrintMargins;
  if (Colors) Painter.fillRect(QRectF(0, 0, Layout.PaperWidth, Layout.PaperHeight), Background);
  // Mirrored margins swap sides on even pages, so the gutter stays at the binding.
  const bool Even = (Page + 1) % 2 == 0;
  const bool Swap = Margins.MirrorMargins() && Even;
  // With left 20, right 15 and gutter 10 mm, text starts at 30 mm on odd pages and at 15 mm on
  // mirrored even ones. The text width is the same on both, so one layout serves all pages.
  const double Left = Layout.MM(Margins.Millimetres(Swap ? M::mRight : M::mLeft)) +
                      (Swap ? 0 : Layout.MM(Margins.Millimetres(M::mGutter)));
  const double Top = Layout.MM(Margins.Millimetres(M::mTop));

  const TPageMacros Macros{Page + 1, static_cast<int>(Layout.Pages.size()), Title, Printed};
  PaintHeaderFooter(Painter, Layout, Header, Macros);
  PaintHeaderFooter(Painter, Layout, Footer, Macros);

  Painter.setFont(Layout.Font);
  double Y = Top;
  for (const TRow& Row : Layout.Pages[Page]) {
    // Rows that continue a wrapped line start past 0 and get no number.
    if (LineNumbers && Row.Start == 0) {
      const QString Number = QString::number(Row.Line + 1);
      // PaintRow may have left a bold or italic font from the row before.
      Painter.setFont(Layout.Font);
      Painter.setPen(Colors ? QColor(Qt::gray) : QColor(Qt::black));
      // Numbers are right-aligned, ending 1 mm before the text in both modes.
      const double Right = LineNumbersInMargin ? Left - Layout.MM(1) : Left + Layout.NumberWidth - Layout.MM(1);
      const double Width = QFontMetricsF(Layout.Font, Painter.device()).horizontalAdvance(Number);
      Painter.drawText(QPointF(Right - Width, Y + Layout.Ascent), Number);
    }
    PaintRow(Painter, Layout, Row, Left + Layout.NumberWidth, Y);
    Y += Layout.LineHeight;
  }
}

void TSynEditPrint::PaintRow(QPainter& Painter, const TLayout& Layout, const TRow& Row, double Left, double Top) const {
  const QString& Line = Layout.Lines[Row.Line];
  const double Baseline = Top + Layout.Ascent;
  // LayOut fills Ranges only with a highlighter set, so past this point Highlighter is not null,
  // provided it was not changed since the layout.
  if (Layout.Ranges.empty()) {
    Painter.setFont(Layout.Font);
    Painter.setPen(Qt::black);
    Painter.drawText(QPointF(Left, Baseline), Line.mid(Row.Start, Row.Length));
    return;
  }
  TSynPasSyn Tokens = *Highlighter;
  double X = Left;
  const int End = Row.Start + Row.Length;
  // Starts at the beginning of the line even for a later row, since the recorded range holds only
  // there and a token may reach across the wrap.
  for (Tokens.SetLine(Line, Layout.Ranges[static_cast<size_t>(Row.Line)]); !Tokens.GetEol(); Tokens.Next()) {
    const int TokenStart = static_cast<int>(Tokens.GetTokenPos());
    const int TokenEnd = TokenStart + static_cast<int>(Tokens.GetToken().size());
    if (TokenEnd <= Row.Start) continue;
    if (TokenStart >= End) break;
    // Clips the token to the row: for a row covering 6 to 12, a token from 4 to 9 prints its
    // characters 6 to 8.
    const int From = std::max(TokenStart, Row.Start);
    const QString Piece = Line.mid(From, std::min(TokenEnd, End) - From);
    const TSynHighlighterAttributes& Attributes = Tokens.Attribute(Tokens.GetTokenKind());
    QFont Face = Layout.Font;
    Face.setBold(Attributes.Bold);
    Face.setItalic(Attributes.Italic);
    Painter.setFont(Face);
    // Without colours the text turns black but keeps its bold and italic styles.
    Painter.setPen(Colors && Attributes.Foreground.isValid() ? Attributes.Foreground : QColor(Qt::black));
    Painter.drawText(QPointF(X, Baseline), Piece);
    // Measured in the token's own face, as bold text can be wider than the plain font.
    X += QFontMetricsF(Face, Painter.device()).horizontalAdvance(Piece);
  }
}

void TSynEditPrint::PaintHeaderFooter(QPainter& Painter, const TLayout& Layout, const THeaderFooter& Part,
                                      const TPageMacros& Macros) const {
  using M = TSynEditPrintMargins;
  const int LineCount = Part.LineCount();
  // Without lines no frame or shadow is drawn either.
  if (LineCount == 0) return;
  const bool Even = Macros.PageNumber % 2 == 0;
  const bool Swap = Margins.MirrorMargins() && Even;
  const double BodyLeft = Layout.MM(Margins.Millimetres(Swap ? M::mRight : M::mLeft)) +
                          (Swap ? 0 : Layout.MM(Margins.Millimetres(M::mGutter)));
  const double BodyRight = Layout.PaperWidth - Layout.MM(Margins.Millimetres(Swap ? M::mLeft : M::mRight)) -
                           (Swap ? Layout.MM(Margins.Millimetres(M::mGutter)) : 0);
  const double TextLeft = BodyLeft + Layout.MM(Margins.Millimetres(M::mLeftHFTextIndent));
  const double TextRight = BodyRight - Layout.MM(Margins.Millimetres(M::mRightHFTextIndent));
  const double Internal = Layout.MM(Margins.Millimetres(M::mHFInternalMargin));

  // The height of each line: its tallest item.
  std::vector<double> Heights(static_cast<size_t>(LineCount), 0);
  for (int Index = 0; Index < Part.Count(); ++Index) {
    const THeaderFooterItem& Item = Part.Item(Index);
    const double Height = QFontMetricsF(PrinterFont(Item.Font), Painter.device()).lineSpacing();
    // LineNumber counts from 1 and must not exceed LineCount, as it indexes Heights directly.
    Heights[static_cast<size_t>(Item.LineNumber - 1)] = std::max(Heights[static_cast<size_t>(Item.LineNumber - 1)], Height);
  }
  const double EmptyHeight = QFontMetricsF(PrinterFont(Part.DefaultFont), Painter.device()).lineSpacing();
  double Total = 0;
  for (double& Height : Heights) {
    // A height still at 0 marks a line number that no item uses; it takes the default font's
    // height.
    if (Height == 0) Height = EmptyHeight;
    Total += Height;
  }
  // The header grows down from its margin, the footer up from its own: on 297 mm paper, a 15 mm
  // footer margin and 10 mm of text put Top at 272 mm.
  const double Top = Part.IsHeader() ? Layout.MM(Margins.Millimetres(M::mHeader))
                                     : Layout.PaperHeight - Layout.MM(Margins.Millimetres(M::mFooter)) - Total;
  // The internal margin is added outside the text, so it widens the frame without moving the text.
  const QRectF Frame(BodyLeft, Top - Internal, BodyRight - BodyLeft, Total + 2 * Internal);

  // Painted first so that the frame covers it, leaving a 1 mm edge at the right and bottom.
  // Without a box, a plain fill does the covering.
  if (Part.FrameTypes & ftShadow) {
    const double Offset = Layout.MM(1);
    Painter.fillRect(Frame.translated(Offset, Offset), Part.ShadowColor);
    if (!(Part.FrameTypes & ftBox)) Painter.fillRect(Frame, Colors ? Background : QColor(Qt::white));
  }
  // At least one dot wide: 0.2 mm is about 4.7 dots at 600 dpi but under one at 96.
  Painter.setPen(QPen(Part.LineColor, std::max(1.0, Layout.MM(0.2))));
  if (Part.FrameTypes & ftBox) {
    Painter.setBrush(Colors ? Background : QColor(Qt::white));
    Painter.drawRect(Frame);
    Painter.setBrush(Qt::NoBrush);
  } else if (Part.FrameTypes & ftLine) {
    // The single line runs on the side facing the script text.
    const double Y = Part.IsHeader() ? Frame.bottom() : Frame.top();
    Painter.drawLine(QPointF(Frame.left(), Y), QPointF(Frame.right(), Y));
  }

  double LineTop = Top;
  for (int Line = 1; Line <= LineCount; ++Line) {
    for (int Index = 0; Index < Part.Count(); ++Index) {
      const THeaderFooterItem& Item = Part.Item(Index);
      // Picking items by line number here means they need not be stored in line order.
      if (Item.LineNumber != Line) continue;
      const QFont Face = PrinterFont(Item.Font);
      const QFontMetricsF Metrics(Face, Painter.device());
      const QString Text = ExpandMacros(Item.Text, Macros);
      const double Width = Metrics.horizontalAdvance(Text);
      TSynHeaderAlign Alignment = Item.Alignment;
      // This swap depends on MirrorPosition alone, not on mirrored margins; centred items stay
      // where they are.
      if (Part.MirrorPosition && Even && Alignment != TSynHeaderAlign::hfaCenter) {
        Alignment = Alignment == TSynHeaderAlign::hfaLeft ? TSynHeaderAlign::hfaRight : TSynHeaderAlign::hfaLeft;
      }
      const double X = Alignment == TSynHeaderAlign::hfaLeft    ? TextLeft
                       : Alignment == TSynHeaderAlign::hfaRight ? TextRight - Width
                                                                : (TextLeft + TextRight - Width) / 2;
      Painter.setFont(Face);
      Painter.setPen(Colors && Item.Color.isValid() ? Item.Color : QColor(Qt::black));
      // Descenders end at the line's bottom, so items of different sizes line up there: height 60
      // and descent 12 put the baseline 48 below LineTop.
      Painter.drawText(QPointF(X, LineTop + Heights[static_cast<size_t>(Line - 1)] - Metrics.descent()), Text);
    }
    LineTop += Heights[static_cast<size_t>(Line - 1)];
  }
}

}  // namespace corvane::editor
