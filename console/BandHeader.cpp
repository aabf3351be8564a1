/*
 * Paints captions over groups of a table view's columns. No band geometry is stored: BandRect
 * works it out from the view's column header whenever it is asked, and the signals connected in
 * the constructor just request a repaint. The view is held by reference and has to outlive this
 * header's use of it.
 */
#include "console/BandHeader.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace corvane::console {

TBandHeader::TBandHeader(QTableView& View, QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent), FView(View) {
  setSectionsClickable(false);
  setSectionsMovable(false);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QHeaderView* Columns = View.horizontalHeader();
  const auto Follow = [this] { viewport()->update(); };
  connect(Columns, &QHeaderView::sectionResized, this, Follow);
  connect(Columns, &QHeaderView::sectionMoved, this, Follow);
  connect(Columns, &QHeaderView::geometriesChanged, this, Follow);
  connect(View.horizontalScrollBar(), &QScrollBar::valueChanged, this, Follow);
}

void TBandHeader::AddBand(const QString& Caption, std::vector<int> Columns) {
  FBands.push_back({Caption, std::move(Columns)});
  viewport()->update();
}

QRect TBandHeader::BandRect(int Band) const {
  const QHeaderView* Columns = FView.horizontalHeader();
  // The column header sits inside the view, after its frame and any row header.
  const int Offset = Columns->viewport()->mapTo(window(), QPoint()).x() - viewport()->mapTo(window(), QPoint()).x();
  int Left = 0;
  // Right below Left marks that no visible column was found yet. The first one replaces both
  // values; taking the minimum with the initial 0 instead would stretch the band to the left edge.
  int Right = -1;
  for (const int Column : FBands.at(static_cast<size_t>(Band)).Columns) {
    if (Columns->isSectionHidden(Column)) continue;
    // With an Offset of 1, columns at 0 and 100 that are 100 and 50 wide span 1 to 101 and 101 to
    // 151, which gives a band at 1 with a width of 150.
    const int Start = Offset + Columns->sectionViewportPosition(Column);
    const int End = Start + Columns->sectionSize(Column);
    if (Right < Left) {
      Left = Start;
      Right = End;
    } else {
      // Minimum and maximum are needed because columns may be shown in another order than the band
      // lists them.
      Left = std::min(Left, Start);
      Right = std::max(Right, End);
    }
  }
  return Right < Left ? QRect() : QRect(Left, 0, Right - Left, viewport()->height());
}

// The width is left to the expanding size policy; the height follows the column header.
QSize TBandHeader::sizeHint() const { return {0, FView.horizontalHeader()->sizeHint().height()}; }

void TBandHeader::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  for (int Band = 0; Band < BandCount(); ++Band) {
    const QRect Area = BandRect(Band);
    if (Area.isEmpty()) continue;
    QStyleOptionHeader Option;
    initStyleOption(&Option);
    Option.rect = Area;
    Option.text = FBands[static_cast<size_t>(Band)].Caption;
    Option.textAlignment = Qt::AlignCenter;
    Option.section = Band;
    Option.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_Header, &Option, &Painter, this);
  }
}

}  // namespace corvane::console
