/*
 * Shows an in-memory table through a sorting proxy and controls when edits reach the table. The
 * view counts rows in sorted order while the public methods use table rows, so positions are
 * mapped through the proxy at that border. An edit travels in two steps: the cell editor's value
 * goes into the pending row, then Post completes that row. Moving to another row, the navigator's
 * Post button and PostEdits all lead to Post. Fields start as hidden columns, and AddColumn
 * reveals them from left to right.
 */
#include "console/DBGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/BandHeader.h"
#include "console/GuardedSlot.h"
#include "console/MemTable.h"

namespace corvane::console {

namespace {

// Negative, zero or positive as A sorts before, with or after B.
int CompareValues(const QVariant& A, const QVariant& B) {
  const bool AEmpty = A.isNull() || !A.isValid();
  const bool BEmpty = B.isNull() || !B.isValid();
  // An empty value sorts before a filled one: with just A empty this gives 0 - 1 = -1, and with
  // both empty 1 - 1 = 0.
  if (AEmpty || BEmpty) return static_cast<int>(BEmpty) - static_cast<int>(AEmpty);
  // One text is enough to compare both as texts, so "10" comes before "9"; two numbers compare by
  // value, 9 before 10.
  if (A.typeId() == QMetaType::QString || B.typeId() == QMetaType::QString) {
    return QString::compare(A.toString(), B.toString(), Qt::CaseInsensitive);
  }
  const double X = A.toDouble();
  const double Y = B.toDouble();
  return X < Y ? -1 : (Y < X ? 1 : 0);
}

}  // namespace

void TSortProxy::SetSortFields(std::vector<int> Fields) {
  FFields = std::move(Fields);
  setDynamicSortFilter(true);
  // Needed when the fields change later: sort(0) returns at once if the proxy is already sorted
  // dynamically by column 0, and would leave the old order.
  invalidate();
  // The column number carries no meaning, as lessThan looks at FFields instead; the call switches
  // the sorting on, since a proxy without a sort column keeps the source order.
  sort(0);
}

bool TSortProxy::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  const QAbstractItemModel* Source = sourceModel();
  for (const int Field : FFields) {
    const int Order = CompareValues(Source->index(Left.row(), Field).data(Qt::EditRole),
                                    Source->index(Right.row(), Field).data(Qt::EditRole));
    if (Order != 0) return Order < 0;
  }
  // Both rows are source rows, so this tie-break gives equal keys the table's order.
  return Left.row() < Right.row();
}

void TGridView::CommitEditor() {
  if (state() != EditingState) return;
  // The open editor is the focused widget or holds it, and lives on the viewport.
  QWidget* Editor = QApplication::focusWidget();
  while (Editor != nullptr && Editor->parentWidget() != viewport()) Editor = Editor->parentWidget();
  // The focus is outside the viewport, so no editor can be identified and nothing is committed.
  if (Editor == nullptr) return;
  // The value has to be committed first, because closing the editor alone would discard it. NoHint
  // keeps the view from opening a neighbouring cell afterwards.
  commitData(Editor);
  closeEditor(Editor, QAbstractItemDelegate::NoHint);
}

TDBGrid::TDBGrid(TMemTable& Table, QWidget* Parent, bool WithNavigator) : QWidget(Parent), FTable(Table) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(4);

  FProxy = new TSortProxy(this);
  FProxy->setSourceModel(&Table);
  FView = new TGridView(this);
  FView->setModel(FProxy);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setAlternatingRowColors(true);
  FView->setShowGrid(false);
  FView->setWordWrap(false);
  FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  FView->verticalHeader()->hide();
  FView->verticalHeader()->setDefaultSectionSize(26);
  FView->horizontalHeader()->setHighlightSections(false);
  FView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int Field = 0; Field < Table.columnCount(); ++Field) FView->setColumnHidden(Field, true);
  // Bands, when the grid gets any, sit right on top of the column header.
  FViewBox = new QVBoxLayout();
  FViewBox->setSpacing(0);
  FViewBox->addWidget(FView, 1);
  Layout->addLayout(FViewBox, 1);

  connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current) {
            RunGuarded(this, [&] {
              // Mapped to a table row because PendingRow counts in the table, where the same
              // record may have another position than in the sorted view.
              const int Row = Current.isValid() ? FProxy->mapToSource(Current).row() : -1;
              // Losing the current row gives -1, which also differs from a pending row and posts
              // it. If Post throws, the update and the signal below are skipped.
              if (FTable.PendingRow() >= 0 && FTable.PendingRow() != Row) FTable.Post();
              UpdateNavigator();
              emit CurrentRowChanged(CurrentRow());
            });
          });

  if (WithNavigator) {
    auto* Bar = new QWidget(this);
    CreateNavigator(Bar);
    Layout->addWidget(Bar);
    // The buttons depend on the table's state as well as on the focused row, so changes made to
    // the table without moving the focus must refresh them too.
    connect(&Table, &TMemTable::StateChanged, this, &TDBGrid::UpdateNavigator);
    connect(&Table, &QAbstractItemModel::rowsInserted, this, &TDBGrid::UpdateNavigator);
    connect(&Table, &QAbstractItemModel::rowsRemoved, this, &TDBGrid::UpdateNavigator);
    connect(&Table, &QAbstractItemModel::modelReset, this, &TDBGrid::UpdateNavigator);
    UpdateNavigator();
  }
}

void TDBGrid::CreateNavigator(QWidget* Bar) {
  auto* Layout = new QHBoxLayout(Bar);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(2);
  const auto Button = [&](const char* Icon, const QString& Hint, auto Slot) {
    auto* Tool = new QToolButton(Bar);
    Tool->setObjectName(QStringLiteral("NavigatorButton"));
    Tool->setIcon(QIcon(QStringLiteral(":/console/images/%1.svg").arg(QLatin1String(Icon))));
    Tool->setIconSize(QSize(16, 16));
    Tool->setToolTip(Hint);
    // Taking the focus makes an open cell editor hand over its value first.
    Tool->setFocusPolicy(Qt::ClickFocus);
    // Slot is captured by value, since clicks arrive after CreateNavigator has returned and its
    // locals are gone.
    connect(Tool, &QToolButton::clicked, this, [this, Slot] { RunGuarded(this, Slot); });
    Layout->addWidget(Tool);
    return Tool;
  };
  btnAppend = Button("nav-append", QStringLiteral("Append"), [this] { AppendRow(); });
  btnDelete = Button("nav-delete", QStringLiteral("Delete"), [this] {
    if (const int Row = CurrentRow(); Row >= 0) FTable.Delete(Row);
  });
  btnPost = Button("nav-post", QStringLiteral("Post"), [this] { PostEdits(); });
  btnCancel = Button("nav-cancel", QStringLiteral("Cancel"), [this] { FTable.Cancel(); });
  Layout->addStretch(1);
}

void TDBGrid::UpdateNavigator() {
  // The row change handler calls this for grids without a navigator too, where the buttons are
  // null.
  if (btnAppend == nullptr) return;
  const bool Pending = FTable.State() != TDataSetState::dsBrowse;
  btnDelete->setEnabled(CurrentRow() >= 0);
  btnPost->setEnabled(Pending);
  btnCancel->setEnabled(Pending);
}

void TDBGrid::AddColumn(const QString& Field, int Width, QAbstractItemDelegate* Delegate) {
  const int Column = FTable.FieldIndex(Field);
  FView->setColumnHidden(Column, false);
  QHeaderView* Header = FView->horizontalHeader();
  // Moves the column to the next free visual place while its logical index stays the field's
  // index. If fields 4 and 2 are added first, they appear at places 0 and 1.
  Header->moveSection(Header->visualIndex(Column), FShownColumns++);
  if (Width > 0) {
    Header->setSectionResizeMode(Column, QHeaderView::Interactive);
    Header->resizeSection(Column, Width);
  } else {
    Header->setSectionResizeMode(Column, QHeaderView::Stretch);
  }
  if (Delegate != nullptr) {
    // The view does not take ownership of a column delegate, so the grid becomes its parent.
    Delegate->setParent(this);
    FView->setItemDelegateForColumn(Column, Delegate);
  }
}

void TDBGrid::SortBy(std::initializer_list<QString> Fields) {
  std::vector<int> Columns;
  for (const QString& Field : Fields) Columns.push_back(FTable.FieldIndex(Field));
  FProxy->SetSortFields(std::move(Columns));
}

void TDBGrid::AddBand(const QString& Caption, std::initializer_list<QString> Fields) {
  // Created with the first band, so that grids without bands have no empty strip above the header.
  if (FBands == nullptr) {
    FBands = new TBandHeader(*FView, this);
    FViewBox->insertWidget(0, FBands);
  }
  std::vector<int> Columns;
  for (const QString& Field : Fields) Columns.push_back(FTable.FieldIndex(Field));
  FBands->AddBand(Caption, std::move(Columns));
}

int TDBGrid::CurrentRow() const {
  const QModelIndex Current = FView->currentIndex();
  return Current.isValid() ? FProxy->mapToSource(Current).row() : -1;
}

void TDBGrid::SetCurrentRow(int Row) {
  // A row outside 0 to RecordCount() - 1 clears the current cell, after which CurrentRow gives -1.
  if (Row < 0 || Row >= FTable.RecordCount()) {
    FView->setCurrentIndex({});
    return;
  }
  const QModelIndex Current = FView->currentIndex();
  // Keeps the focused column when there is one. Otherwise visual place 0 is used, which holds the
  // first column that AddColumn showed.
  const int Column = Current.isValid() ? Current.column() : FView->horizontalHeader()->logicalIndex(0);
  FView->setCurrentIndex(FProxy->mapFromSource(FTable.index(Row, Column)));
}

QVariant TDBGrid::CurrentValue(const QString& Field) const {
  const int Row = CurrentRow();
  return Row >= 0 ? FTable.Value(Row, Field) : QVariant();
}

void TDBGrid::AppendRow() {
  // The open editor's value must reach its own row before the new one is added.
  FView->CommitEditor();
  const int Row = FTable.Append();
  // The grid's own field takes precedence over the table's. If both are empty, the first shown
  // column becomes current and no editor is opened.
  const QString Focus = InsertFocusField.isEmpty() ? FTable.InsertFocusField : InsertFocusField;
  const int Column = Focus.isEmpty() ? FView->horizontalHeader()->logicalIndex(0) : FTable.FieldIndex(Focus);
  // Sorting may put the new row anywhere in the view, so its cell is looked up from the table row.
  const QModelIndex Cell = FProxy->mapFromSource(FTable.index(Row, Column));
  FView->setCurrentIndex(Cell);
  FView->setFocus();
  if (!Focus.isEmpty()) FView->edit(Cell);
}

void TDBGrid::PostEdits() {
  // Without this step first, Post would miss a value still held by the open editor.
  FView->CommitEditor();
  FTable.Post();
}

}  // namespace corvane::console
