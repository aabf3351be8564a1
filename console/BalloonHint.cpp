/*
 * Shows a frameless tooltip window drawn as a rounded panel with a triangular pointer on its top
 * edge. The constructor stacks the two labels and keeps a strip above them free for the pointer;
 * ShowAt fills them, sizes the window and places it, and paintEvent draws the outline. The layout
 * margins, the position and the painting share the pointer constants, so a change to one of these
 * constants moves all three together.
 */
#include "console/BalloonHint.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "console/skin/CorvaneBlack.h"

namespace corvane::console {

namespace {

constexpr int PointerHeight = 10;
constexpr int PointerOffset = 22;  // from the left edge to the pointer's tip
constexpr int Radius = 6;

}  // namespace

TBalloonHint::TBalloonHint(QWidget* Owner) : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("BalloonHint"));
  // Lets the area beside the pointer and outside the rounded corners stay see-through instead of
  // filling the whole rectangle.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(14, 10 + PointerHeight, 14, 12);
  Layout->setSpacing(4);
  FCaption = new QLabel(this);
  QFont Bold = FCaption->font();
  Bold.setBold(true);
  FCaption->setFont(Bold);
  FText = new QLabel(this);
  FText->setWordWrap(true);
  for (QLabel* Label : {FCaption, FText}) {
    QPalette Colors = Label->palette();
    Colors.setColor(QPalette::WindowText, TSkinColors::TextColor);
    Label->setPalette(Colors);
    Layout->addWidget(Label);
  }
}

void TBalloonHint::ShowAt(const QPoint& Tip, const QString& Caption, const QString& Text, int MaxWidth) {
  FCaption->setText(Caption);
  FText->setText(Text);
  const QMargins Margins = layout()->contentsMargins();
  // The width must be fixed before adjustSize, which derives the height from the wrapped text; a
  // MaxWidth of 300 leaves 300 - 14 - 14 = 272 pixels.
  FText->setFixedWidth(MaxWidth - Margins.left() - Margins.right());
  adjustSize();
  // The pointer's tip is 22 pixels from the left edge, so a Tip of (500, 300) puts the window at
  // (478, 300).
  move(Tip - QPoint(PointerOffset, 0));
  show();
  raise();
}

QString TBalloonHint::Caption() const { return FCaption->text(); }

QString TBalloonHint::Text() const { return FText->text(); }

void TBalloonHint::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
  // window.
  const QRectF Body = QRectF(rect()).adjusted(0.5, PointerHeight + 0.5, -0.5, -0.5);
  QPainterPath Shape;
  Shape.addRoundedRect(Body, Radius, Radius);
  QPainterPath Pointer;
  // The pointer's base reaches one pixel into the body, so that united() merges the two into one
  // outline without a line between them.
  Pointer.moveTo(PointerOffset - 8, Body.top() + 1);
  Pointer.lineTo(PointerOffset, 0.5);
  Pointer.lineTo(PointerOffset + 8, Body.top() + 1);
  Pointer.closeSubpath();
  Shape = Shape.united(Pointer);
  Painter.setPen(QPen(TSkinColors::SelectionColor, 1));
  Painter.setBrush(TSkinColors::PanelColor);
  Painter.drawPath(Shape);
}

void TBalloonHint::mousePressEvent(QMouseEvent*) { hide(); }

}  // namespace corvane::console
