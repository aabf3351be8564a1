// A row of bands above a grid's column header: each band names a run of neighbouring columns
// and spans them, following their widths, their order and the horizontal scrolling. It is a
// header itself, so the skin draws its bands as it draws column headers.
#pragma once

#include <QHeaderView>
#include <QString>

#include <vector>

class QTableView;

namespace corvane::console {

class TBandHeader : public QHeaderView {
  Q_OBJECT
public:
  TBandHeader(QTableView& View, QWidget* Parent);

  // A band over the given columns of the view's model (logical indexes).
  void AddBand(const QString& Caption, std::vector<int> Columns);
  int BandCount() const noexcept { return static_cast<int>(FBands.size()); }
  const QString& BandCaption(int Band) const { return FBands.at(static_cast<size_t>(Band)).Caption; }
  // Where the band is drawn, in this header's coordinates; empty while none of its columns shows.
  QRect BandRect(int Band) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  struct TBand {
    QString Caption;
    std::vector<int> Columns;
  };

  QTableView& FView;
  std::vector<TBand> FBands;
};

}  // namespace corvane::console
