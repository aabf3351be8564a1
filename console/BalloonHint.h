// A balloon hint: a small window with a caption and a text whose pointer touches a point of
// the screen. It hides when clicked or when its owner hides it.
#pragma once

#include <QWidget>

class QLabel;

namespace corvane::console {

class TBalloonHint : public QWidget {
  Q_OBJECT
public:
  explicit TBalloonHint(QWidget* Owner);

  // Shows the hint with its pointer on Tip (global coordinates); Text wraps at MaxWidth.
  void ShowAt(const QPoint& Tip, const QString& Caption, const QString& Text, int MaxWidth);
  QString Caption() const;
  QString Text() const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  QLabel* FCaption;
  QLabel* FText;
};

}  // namespace corvane::console
