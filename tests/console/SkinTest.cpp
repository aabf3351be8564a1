// The skin "Corvane_Black": the application's palette once registered, and grid cells that hold
// only a check box or an image showing it centred.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "console/skin/CorvaneBlack.h"

namespace corvane::console {
namespace {

// Relies on the test environment, which registers the skin with the application before the first
// test.
TEST(Skin, IsTheApplicationsLook) {
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), TSkinColors::ContentColor);
  EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), TSkinColors::SelectionColor);
}

TEST(Skin, LoneCheckBoxesAndImagesOfGridCellsAreCentred) {
  QTableView View;
  // Placed off the origin so that ignoring the cell's position shows. A 16 by 16 image centred
  // here spans x 124 to 139 and y 25 to 40, and its centre (131, 32) equals the cell's.
  const QRect Cell(100, 20, 64, 26);
  const struct {
    QStyle::SubElement Element;
    QStyleOptionViewItem::ViewItemFeatures Features;
    QString Text;
    // True just for a cell with one element and no text.
    bool Centred;
  } Cases[] = {
      {QStyle::SE_ItemViewItemCheckIndicator, QStyleOptionViewItem::HasCheckIndicator, {}, true},
      {QStyle::SE_ItemViewItemDecoration, QStyleOptionViewItem::HasDecoration, {}, true},
      {QStyle::SE_ItemViewItemCheckIndicator, QStyleOptionViewItem::HasCheckIndicator, QStringLiteral("text"), false},
      {QStyle::SE_ItemViewItemCheckIndicator,
       QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration, {}, false},
  };
  for (const auto& Case : Cases) {
    QStyleOptionViewItem Option;
    Option.initFrom(&View);
    // Set after initFrom, which fills rect with the view's own.
    Option.rect = Cell;
    Option.features = Case.Features;
    Option.text = Case.Text;
    Option.decorationSize = QSize(16, 16);
    const QRect Rect = View.style()->subElementRect(Case.Element, &Option, &View);
    // Keeps an empty rectangle from passing as "not centred".
    EXPECT_FALSE(Rect.isEmpty());
    EXPECT_EQ(Rect.center() == Cell.center(), Case.Centred) << Case.Element << " " << Case.Text.toStdString();
  }
}

}  // namespace
}  // namespace corvane::console
