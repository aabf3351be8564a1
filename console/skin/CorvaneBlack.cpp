/*
 * Gives the application a dark look on top of Qt's Fusion style. The colours of TSkinColors feed
 * both a style sheet, in which named placeholders are replaced, and a palette for the controls
 * that Fusion still draws itself. The proxy style adds what neither can express: its own check
 * boxes, a larger small icon and centred marks in grid cells without text. RegisterSkinPainters
 * installs style, palette, font and sheet together.
 */
#include "console/skin/CorvaneBlack.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QStyleFactory>

#include <algorithm>

namespace corvane::console {

namespace {

// "@Name" in the style sheet stands for the skin colour of that name.
constexpr char StyleSheet[] = R"QSS(
QToolTip { background: @Panel; color: @Text; border: 1px solid @Border; padding: 4px; }

/* Ribbon */
#RibbonTabRow { background: @TabRow; }
QToolButton#RibbonAppButton {
  background: @Accent; color: white; font-weight: bold; border: none;
  padding: 5px 20px; margin: 0px 6px 0px 0px;
}
QToolButton#RibbonAppButton:hover { background: @AccentHot; }
QToolButton#RibbonAppButton:checked { background: @AccentDark; }
QTabBar#RibbonTabs { background: transparent; }
QTabBar#RibbonTabs::tab {
  background: transparent; color: @Muted; padding: 6px 18px; margin: 3px 1px 0px 1px;
  border: 1px solid transparent; border-bottom: none;
}
QTabBar#RibbonTabs::tab:hover:!selected { color: @Text; }
QTabBar#RibbonTabs::tab:selected {
  background: @Panel; color: @Text; border-color: @Border; border-top: 2px solid @Accent;
}
QStackedWidget#RibbonPanel { background: @Panel; border-top: 1px solid @Border; border-bottom: 1px solid @Border; }
QFrame#RibbonGroup { border: none; border-right: 1px solid @Border; }
QLabel#RibbonGroupCaption { color: @Muted; font-size: 8pt; }
QToolButton#RibbonButton, QToolButton#RibbonSmallButton {
  background: transparent; color: @Text; border: 1px solid transparent; border-radius: 3px; padding: 3px 6px;
}
QToolButton#RibbonSmallButton { padding: 2px; }
QToolButton#RibbonButton:hover, QToolButton#RibbonSmallButton:hover { background: @Hot; border-color: @Border; }
QToolButton#RibbonButton:pressed, QToolButton#RibbonSmallButton:pressed { background: @Pressed; }
QToolButton#RibbonButton:disabled, QToolButton#RibbonSmallButton:disabled { color: @Disabled; }

/* Backstage view */
#BackstageNav { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @AccentDark, stop:1 @AccentDeep); }
QToolButton#BackstageTab, QToolButton#BackstageButton {
  background: transparent; color: white; border: none; padding: 9px 22px; text-align: left; font-size: 10pt;
}
QToolButton#BackstageTab:hover, QToolButton#BackstageButton:hover { background: rgba(255, 255, 255, 30); }
QToolButton#BackstageTab:checked { background: @Content; color: @Text; font-weight: bold; }
#BackstageContent { background: @Content; }
QLabel[heading="true"] {
  color: @AccentLight; font-size: 15pt; padding-bottom: 4px; border-bottom: 1px solid @Border;
}
QLabel[caption="true"] { color: @Muted; }
QLabel[note="true"] {
  background: @Edit; color: @Muted; border: 1px solid @Border; border-left: 3px solid @Accent;
  border-radius: 3px; padding: 8px 10px;
}
QLabel[warning="true"] { color: @Warning; }

/* Editors and buttons (spin boxes, drop-downs and date fields keep Fusion's drawing, in the
   skin's palette, so their arrows stay) */
QLineEdit, QPlainTextEdit, QTextEdit, QListWidget {
  background: @Edit; color: @Text; border: 1px solid @Border; border-radius: 3px;
  selection-background-color: @Accent; selection-color: white;
}
QLineEdit { padding: 3px 5px; }
QListWidget::item { padding: 2px 4px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QListWidget:focus { border-color: @Accent; }
QLineEdit:disabled { color: @Disabled; background: @Content; }
QLineEdit:read-only { background: @Content; }
QPushButton {
  background: @Button; color: @Text; border: 1px solid @Border; border-radius: 3px;
  padding: 5px 18px; min-width: 64px;
}
QPushButton:hover { background: @Hot; }
QPushButton:pressed { background: @Panel; }
QPushButton:default { border-color: @Accent; }
QPushButton:disabled { color: @Disabled; border-color: @Panel; }
QCheckBox, QRadioButton { spacing: 6px; }

/* Pages, groups and grids */
QTabWidget::pane { border: 1px solid @Border; background: @Panel; top: -1px; }
QTabBar::tab {
  background: @Content; color: @Muted; border: 1px solid @Border; padding: 6px 14px; margin-right: -1px;
}
QTabBar::tab:selected { background: @Panel; color: @Text; border-bottom-color: @Panel; }
QTabBar::tab:hover:!selected { color: @Text; }
QGroupBox {
  border: 1px solid @Border; border-radius: 4px; margin-top: 12px; padding: 10px 8px 8px 8px;
}
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0px 4px; color: @AccentLight; }
QTableView {
  background: @Edit; alternate-background-color: @Alternate; color: @Text; gridline-color: @Border;
  border: 1px solid @Border; selection-background-color: @Accent; selection-color: white;
}
QHeaderView::section {
  background: @Header; color: @Text; padding: 5px 3px; border: none;
  border-right: 1px solid @Border; border-bottom: 1px solid @Border;
}
QTableCornerButton::section { background: @Header; border: none; }
QToolButton#NavigatorButton { background: transparent; border: 1px solid transparent; border-radius: 3px; padding: 2px; }
QToolButton#NavigatorButton:hover { background: @Hot; border-color: @Border; }

/* Status bar */
QStatusBar { background: @Header; border-top: 1px solid @Border; color: @Muted; }
QStatusBar::item { border: none; }
QToolButton#StatusLink { background: transparent; color: @Muted; border: none; padding: 2px 8px; }
QToolButton#StatusLink:hover { color: @Text; }
)QSS";

// Produces the final style sheet by plain text replacement. A placeholder used in the sheet needs
// a row in this table, otherwise it stays in the text as it is and Qt cannot read it as a colour.
// Shades are derived from a few base colours: lighter(140) multiplies the HSV value by 1.4 and
// darker(170) divides it by 1.7, so a value of 170 becomes 100. Changing a base colour therefore
// moves its hover and pressed shades along with it.
QString SkinStyleSheet() {
  const std::pair<const char*, QColor> Colors[] = {
      // Longer names first, so "@AccentDark" is not taken as "@Accent" followed by "Dark".
      {"@AccentLight", TSkinColors::SelectionColor.lighter(140)},
      {"@AccentDeep", TSkinColors::SelectionColor.darker(260)},
      {"@AccentDark", TSkinColors::SelectionColor.darker(170)},
      {"@AccentHot", TSkinColors::SelectionColor.lighter(115)},
      {"@Accent", TSkinColors::SelectionColor},
      {"@Alternate", TSkinColors::AlternateColor},
      {"@Border", TSkinColors::BorderColor},
      {"@Button", TSkinColors::HotColor.darker(112)},
      {"@Content", TSkinColors::ContentColor},
      {"@Disabled", TSkinColors::DisabledTextColor},
      {"@Edit", TSkinColors::EditColor},
      {"@Header", TSkinColors::HeaderBackgroundColor},
      {"@Hot", TSkinColors::HotColor},
      {"@Muted", TSkinColors::MutedTextColor},
      {"@Panel", TSkinColors::PanelColor},
      {"@Pressed", TSkinColors::HotColor.lighter(125)},
      {"@TabRow", TSkinColors::EditColor},
      {"@Text", TSkinColors::TextColor},
      {"@Warning", TSkinColors::WarningColor},
  };
  QString Sheet = QString::fromLatin1(StyleSheet);
  // Each pass replaces all occurrences of one name, and name() yields the "#rrggbb" form that
  // style sheets accept.
  for (const auto& [Name, Color] : Colors) Sheet.replace(QLatin1String(Name), Color.name());
  return Sheet;
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style created here and forwards to it whatever this
// class does not override.
TdxSkinCorvane_BlackPainter::TdxSkinCorvane_BlackPainter() : QProxyStyle(QStyleFactory::create("Fusion")) {
  setObjectName(LookAndFeelName());
}

QPalette TdxSkinCorvane_BlackPainter::standardPalette() const {
  QPalette Palette;
  // Sets a role for all colour groups and then overrides the disabled one. The order matters:
  // writing All last would wipe out the disabled colour. WindowText, for example, ends up as
  // TextColor when active or inactive and as DisabledTextColor when disabled.
  const auto Set = [&Palette](QPalette::ColorRole Role, const QColor& Color, const QColor& Disabled) {
    Palette.setColor(QPalette::All, Role, Color);
    Palette.setColor(QPalette::Disabled, Role, Disabled);
  };
  using C = TSkinColors;
  Set(QPalette::Window, C::ContentColor, C::ContentColor);
  Set(QPalette::WindowText, C::TextColor, C::DisabledTextColor);
  Set(QPalette::Base, C::EditColor, C::ContentColor);
  Set(QPalette::AlternateBase, C::AlternateColor, C::AlternateColor);
  Set(QPalette::Text, C::TextColor, C::DisabledTextColor);
  Set(QPalette::PlaceholderText, C::DisabledTextColor, C::DisabledTextColor);
  Set(QPalette::Button, C::PanelColor, C::ContentColor);
  Set(QPalette::ButtonText, C::TextColor, C::DisabledTextColor);
  Set(QPalette::BrightText, Qt::white, Qt::white);
  // A selection in a disabled view falls back to the border colour, so it stays visible without
  // looking active.
  Set(QPalette::Highlight, C::SelectionColor, C::BorderColor);
  Set(QPalette::HighlightedText, Qt::white, C::DisabledTextColor);
  Set(QPalette::ToolTipBase, C::PanelColor, C::PanelColor);
  Set(QPalette::ToolTipText, C::TextColor, C::TextColor);
  Set(QPalette::Link, C::SelectionColor.lighter(140), C::DisabledTextColor);
  Set(QPalette::LinkVisited, C::SelectionColor.lighter(120), C::DisabledTextColor);
  // The roles from Light to Shadow are the ones styles use for bevels and edges; they are set too,
  // so that no default light shades show up in the dark skin.
  Set(QPalette::Light, C::BorderColor.lighter(120), C::BorderColor);
  Set(QPalette::Midlight, C::BorderColor, C::BorderColor);
  Set(QPalette::Mid, C::HeaderBackgroundColor, C::HeaderBackgroundColor);
  Set(QPalette::Dark, C::EditColor.darker(130), C::EditColor.darker(130));
  Set(QPalette::Shadow, QColor(0, 0, 0), QColor(0, 0, 0));
  return Palette;
}

int TdxSkinCorvane_BlackPainter::pixelMetric(PixelMetric Metric, const QStyleOption* Option,
                                              const QWidget* Widget) const {
  // Fusion's default small icons look cramped beside the skin's padding.
  if (Metric == PM_SmallIconSize) return 18;
  // All other metrics stay as Fusion defines them.
  return QProxyStyle::pixelMetric(Metric, Option, Widget);
}

// Draws the check indicator of check boxes and of item views in one look, as a rounded box with a
// tick, a dash or nothing; every other primitive goes to Fusion. The state flags choose the
// colours first, and then box and mark are painted in sizes relative to the box, so the picture
// scales with the rectangle it is given.
void TdxSkinCorvane_BlackPainter::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option,
                                                QPainter* Painter, const QWidget* Widget) const {
  if (Element != PE_IndicatorCheckBox && Element != PE_IndicatorItemViewItemCheck) {
    QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
    return;
  }
  using C = TSkinColors;
  const bool Enabled = Option->state & State_Enabled;
  const bool On = Option->state & State_On;
  const bool Partly = Option->state & State_NoChange;
  // The box is at most 14 pixels wide and keeps a margin of one pixel on each side: an 18 by 18
  // rectangle gives min(18, 18, 16) - 2 = 14, a 13 by 13 one gives 11.
  const int Side = std::min({Option->rect.width(), Option->rect.height(), 16}) - 2;
  QRectF Box(0, 0, Side, Side);
  // The centre is taken in floating point, because QRect::center() rounds down: for 18 pixels from
  // 0 it returns 8, while QRectF returns 9 and the 14 pixel box then spans 2 to 16.
  Box.moveCenter(QRectF(Option->rect).center());
  QColor Border = C::BorderColor.lighter(150);
  QColor Fill = C::EditColor;
  // A ticked and a partly ticked box are both filled with the accent colour; the mark alone tells
  // them apart.
  if (On || Partly) Fill = Border = C::SelectionColor;
  if (Enabled && (Option->state & State_MouseOver)) Border = C::SelectionColor.lighter(130);
  // Comes last so that it replaces the accent colours set above. A disabled box still shows by its
  // fill whether it is ticked.
  if (!Enabled) {
    Border = C::BorderColor;
    Fill = (On || Partly) ? C::DisabledTextColor : C::ContentColor;
  }
  // The painter belongs to the caller and is used for further drawing, so pen, brush and render
  // hint are restored at the end.
  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing);
  Painter->setPen(QPen(Border, 1));
  Painter->setBrush(Fill);
  // A one pixel pen is centred on its path, so insetting by half a pixel makes the border cover
  // whole pixels. For a box from 2 to 16 the path runs from 2.5 to 15.5 and the border stays sharp
  // and inside the box.
  Painter->drawRoundedRect(Box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  Painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The tick has priority should both flags be set; with neither, the box stays empty.
  if (On) {
    QPainterPath Mark;
    // The three points are fractions of the side. With a side of 14 they lie about (3.4, 7.3),
    // (6.0, 10.1) and (10.8, 4.2) from the top left corner: a short stroke down, then a long one
    // up.
    Mark.moveTo(Box.left() + Side * 0.24, Box.top() + Side * 0.52);
    Mark.lineTo(Box.left() + Side * 0.43, Box.top() + Side * 0.72);
    Mark.lineTo(Box.left() + Side * 0.77, Box.top() + Side * 0.30);
    // drawPath would otherwise also fill the area between the strokes with the brush of the box.
    Painter->setBrush(Qt::NoBrush);
    Painter->drawPath(Mark);
  } else if (Partly) {
    // The dash leaves 28 percent free on either side, so in a 14 pixel box it is about 6 pixels
    // long.
    Painter->drawLine(QPointF(Box.left() + Side * 0.28, Box.center().y()),
                      QPointF(Box.right() - Side * 0.28, Box.center().y()));
  }
  Painter->restore();
}

// Centres a check mark or an image that stands alone in an item, where Fusion would place it as if
// text followed. Views use this rectangle for painting, and Qt's standard delegate also uses it to
// recognise clicks on the check box, so the mark and its clickable area move together.
QRect TdxSkinCorvane_BlackPainter::subElementRect(SubElement Element, const QStyleOption* Option,
                                                  const QWidget* Widget) const {
  QRect Rect = QProxyStyle::subElementRect(Element, Option, Widget);
  const auto* Item = qstyleoption_cast<const QStyleOptionViewItem*>(Option);
  // The cast yields null for options that do not describe a view item; those, and items with text,
  // keep Fusion's layout.
  if (Item == nullptr || !Item->text.isEmpty()) return Rect;
  const bool Check = Item->features & QStyleOptionViewItem::HasCheckIndicator;
  const bool Image = Item->features & QStyleOptionViewItem::HasDecoration;
  // An item with both a check mark and an image is left alone, since centring both would put one
  // over the other.
  if ((Element == SE_ItemViewItemCheckIndicator && !Image) || (Element == SE_ItemViewItemDecoration && !Check)) {
    // Only the position changes, not the size: an 18 pixel wide box in an 80 pixel wide cell
    // starting at 0 moves to pixels 31 to 48.
    Rect.moveCenter(Item->rect.center());
  }
  return Rect;
}

void RegisterSkinPainters(QApplication& Application) {
  // The application owns its style from here on.
  auto* Style = new TdxSkinCorvane_BlackPainter();
  QApplication::setStyle(Style);
  // The palette is set explicitly from the style, so controls the sheet does not cover, such as
  // spin boxes and drop-downs, get the same colours.
  QApplication::setPalette(Style->standardPalette());
  QFont Font = QApplication::font();
  // Qt takes the first of these families that is installed, and the later ones also serve
  // characters missing from it.
  Font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  // A fractional size needs the F variant, as setPointSize takes whole points. Rules in the sheet
  // with a font-size of their own override it.
  Font.setPointSizeF(9.5);
  QApplication::setFont(Font);
  Application.setStyleSheet(SkinStyleSheet());
}

}  // namespace corvane::console
