// A grid on an in-memory table: chosen fields as columns, rows sorted by fields, an optional
// navigator (add, delete, post, cancel), and the table's pending row posted as soon as the
// focus moves to another row, as a data-aware grid does.
#pragma once

#include <QSortFilterProxyModel>
#include <QTableView>
#include <QWidget>

#include <initializer_list>
#include <vector>

class QAbstractItemDelegate;
class QToolButton;
class QVBoxLayout;

namespace corvane::console {

class TBandHeader;
class TMemTable;

// Sorts by a list of fields, each ascending, texts without regard to case; rows with equal
// keys keep the table's order.
class TSortProxy : public QSortFilterProxyModel {
  Q_OBJECT
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetSortFields(std::vector<int> Fields);

protected:
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  std::vector<int> FFields;
};

// The grid's view; it can hand an open editor's value to the model before a post.
class TGridView : public QTableView {
  Q_OBJECT
public:
  using QTableView::QTableView;
  void CommitEditor();
};

class TDBGrid : public QWidget {
  Q_OBJECT
public:
  TDBGrid(TMemTable& Table, QWidget* Parent, bool WithNavigator = false);

  TMemTable& Table() const noexcept { return FTable; }
  TGridView* View() const noexcept { return FView; }
  TSortProxy* Proxy() const noexcept { return FProxy; }

  // Shows a field as the next column, Width pixels wide (0: it takes the free width). The grid
  // owns Delegate.
  void AddColumn(const QString& Field, int Width = 0, QAbstractItemDelegate* Delegate = nullptr);
  void SortBy(std::initializer_list<QString> Fields);
  // Adds a band over the given fields' columns in a row of bands above the column header.
  void AddBand(const QString& Caption, std::initializer_list<QString> Fields);
  // The row of bands; null until the first band.
  TBandHeader* Bands() const noexcept { return FBands; }

  // The table row that has the focus; -1 for none.
  int CurrentRow() const;
  void SetCurrentRow(int Row);
  // The value of a field in the focused row; empty without one.
  QVariant CurrentValue(const QString& Field) const;

  // Adds a row and starts editing its focus field (the table's, unless InsertFocusField is set).
  void AppendRow();
  // Hands an open editor's value to the table and posts the pending row.
  void PostEdits();

  QString InsertFocusField;
  // The navigator's buttons; null without a navigator.
  QToolButton* btnAppend = nullptr;
  QToolButton* btnDelete = nullptr;
  QToolButton* btnPost = nullptr;
  QToolButton* btnCancel = nullptr;

signals:
  void CurrentRowChanged(int Row);

private:
  void CreateNavigator(QWidget* Bar);
  void UpdateNavigator();

  TMemTable& FTable;
  TSortProxy* FProxy;
  TGridView* FView;
  QVBoxLayout* FViewBox;
  TBandHeader* FBands = nullptr;
  int FShownColumns = 0;
};

}  // namespace corvane::console
