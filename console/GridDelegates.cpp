/*
 * Builds the in-place editors of grid cells and carries values between them and the grid's model.
 * A lookup cell keeps a key and searches the list table whenever its text is needed, while its
 * editor shows the same table through a sorting proxy, so rows are matched by key and not by
 * position. Number cells leave the transfer to Qt's default handling. File and folder cells put
 * the result of a dialog into a line edit and emit commitData, on which the view calls
 * setModelData while the editor is still open.
 */
#include "console/GridDelegates.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <climits>

#include "console/DBGrid.h"
#include "console/FileDialogs.h"
#include "console/MemTable.h"
#include "console/MessageBoxes.h"

namespace corvane::console {

namespace {

// In pixels. The name column gets the remaining width, because the last visible section stretches.
constexpr int KeyColumnWidth = 36;

}  // namespace

// The field names are resolved to column numbers once, and List is held by reference, so it must
// outlive the delegate and keep its columns.
TLookupDelegate::TLookupDelegate(TMemTable& List, const QString& KeyField, const QString& ListField,
                                 int DropDownWidth, QObject* Parent)
    : QStyledItemDelegate(Parent),
      FList(List),
      FKey(List.FieldIndex(KeyField)),
      FName(List.FieldIndex(ListField)),
      FDropDownWidth(DropDownWidth) {}

// A linear search that ends at the first row with an equal key. Null and unknown keys give an
// empty text, so a cell whose key is not in the list looks blank although it still holds that key.
QString TLookupDelegate::displayText(const QVariant& Value, const QLocale&) const {
  if (Value.isNull() || !Value.isValid()) return {};
  for (int Row = 0; Row < FList.RecordCount(); ++Row) {
    if (FList.Value(Row, FKey) == Value) return FList.Value(Row, FName).toString();
  }
  return {};
}

QWidget* TLookupDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* Combo = new QComboBox(Parent);
  auto* Sorted = new TSortProxy(Combo);
  Sorted->setSourceModel(&FList);
  // The sorted order can differ from the row order of FList, which is why the methods below read
  // keys through the combo box's own model.
  Sorted->SetSortFields({FKey});
  Combo->setModel(Sorted);
  Combo->setModelColumn(FName);
  auto* List = new QTableView(Combo);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->verticalHeader()->hide();
  List->setShowGrid(false);
  List->horizontalHeader()->setStretchLastSection(true);
  List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Combo->setView(List);
  // The model exposes every column of the list table, so all but the key and the name are hidden.
  // This needs setView to have run, since that call gives the view its model.
  for (int Field = 0; Field < FList.columnCount(); ++Field) List->setColumnHidden(Field, Field != FKey && Field != FName);
  // Moves the key to the front on screen only; its logical number stays FKey, which the next call
  // relies on.
  List->horizontalHeader()->moveSection(List->horizontalHeader()->visualIndex(FKey), 0);
  List->setColumnWidth(FKey, KeyColumnWidth);
  List->setMinimumWidth(FDropDownWidth);
  // A choice is taken at once, as a drop-down cell does.
  connect(Combo, &QComboBox::activated, this, [this, Combo] {
    // createEditor is const, so this is a pointer to const here, while commitData is a non-const
    // signal.
    emit const_cast<TLookupDelegate*>(this)->commitData(Combo);
  });
  return Combo;
}

// Selects the row with the cell's key. An unknown key selects nothing, and setModelData then
// leaves the cell as it was.
void TLookupDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  auto* Combo = static_cast<QComboBox*>(Editor);
  const QVariant Key = Index.data(Qt::EditRole);
  const QAbstractItemModel* Items = Combo->model();
  for (int Row = 0; Row < Items->rowCount(); ++Row) {
    if (Items->index(Row, FKey).data(Qt::EditRole) == Key) {
      Combo->setCurrentIndex(Row);
      return;
    }
  }
  Combo->setCurrentIndex(-1);
}

void TLookupDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  auto* Combo = static_cast<QComboBox*>(Editor);
  if (Combo->currentIndex() < 0) return;
  // The row number belongs to the sorted order, so the key has to come from the combo box's model.
  // If keys 5, 2, 9 are listed as 2, 5, 9, choosing row 1 stores 5, whereas row 1 of the table
  // holds 2.
  Model->setData(Index, Combo->model()->index(Combo->currentIndex(), FKey).data(Qt::EditRole), Qt::EditRole);
}

TSpinDelegate::TSpinDelegate(int Minimum, QObject* Parent) : QStyledItemDelegate(Parent), FMinimum(Minimum) {}

// No transfer methods are needed: the base class reads and writes the spin box through its user
// property, value.
QWidget* TSpinDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* Spin = new QSpinBox(Parent);
  // A stored number below the minimum is raised when it is loaded: with a minimum of 1, a stored 0
  // opens as 1.
  Spin->setRange(FMinimum, INT_MAX);
  Spin->setFrame(false);
  return Spin;
}

TFileNameDelegate::TFileNameDelegate(QString Filter, QString DefaultSuffix, QString EmptyText, QString MissingText,
                                     QObject* Parent)
    : QStyledItemDelegate(Parent),
      FFilter(std::move(Filter)),
      FDefaultSuffix(std::move(DefaultSuffix)),
      FEmptyText(std::move(EmptyText)),
      FMissingText(std::move(MissingText)) {
  // The lambda reads FFilter and FDefaultSuffix through this, so a copy of it must not outlive the
  // delegate.
  ChooseFile = [this](QWidget* Owner, const QString& Current) {
    QFileDialog Dialog(Owner);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilters(NameFilters(FFilter));
    Dialog.setDefaultSuffix(FDefaultSuffix);
    if (!Current.isEmpty()) Dialog.selectFile(Current);
    return Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty() ? Dialog.selectedFiles().front()
                                                                                   : QString();
  };
}

QWidget* TFileNameDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* Edit = new QLineEdit(Parent);
  Edit->setFrame(false);
  QAction* Browse = Edit->addAction(QIcon(QStringLiteral(":/console/images/browse.svg")), QLineEdit::TrailingPosition);
  Browse->setToolTip(QStringLiteral("Browse..."));
  connect(Browse, &QAction::triggered, this, [this, Edit] {
    const QString File = ChooseFile(Edit->window(), Edit->text());
    if (File.isEmpty()) return;
    Edit->setText(File);
    // The view answers with setModelData, so a file picked in the dialog passes the same check as
    // a typed name.
    emit const_cast<TFileNameDelegate*>(this)->commitData(Edit);
  });
  return Edit;
}

void TFileNameDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  const QString File = static_cast<QLineEdit*>(Editor)->text();
  // Emptiness is tested first to give it its own message. A folder's name counts as missing,
  // because isFile is false for it. After a refusal the model is not touched and the cell keeps
  // its old value.
  const QString Refusal = File.isEmpty() ? FEmptyText : (QFileInfo(File).isFile() ? QString() : FMissingText);
  if (Refusal.isEmpty()) {
    Model->setData(Index, File, Qt::EditRole);
    return;
  }
  // The box opens once the editor has finished handing over, never inside that step.
  QPointer<QWidget> Owner = Editor->window();
  // The window is also the timer's context object: if it is destroyed first, the call is dropped.
  QTimer::singleShot(0, Owner, [Owner, Refusal] { WarningBox(Owner.data(), Refusal); });
}

TFolderDelegate::TFolderDelegate(QObject* Parent) : QStyledItemDelegate(Parent) {
  ChooseFolder = [](QWidget* Owner, const QString& Current) {
    return QFileDialog::getExistingDirectory(Owner, QStringLiteral("Select User's Home Directory"),
                                             QDir(Current).exists() ? Current : QString());
  };
}

QWidget* TFolderDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* Edit = new QLineEdit(Parent);
  Edit->setFrame(false);
  QAction* Browse = Edit->addAction(QIcon(QStringLiteral(":/console/images/browse.svg")), QLineEdit::TrailingPosition);
  Browse->setToolTip(QStringLiteral("Browse..."));
  connect(Browse, &QAction::triggered, this, [this, Edit] {
    QString Folder = ChooseFolder(Edit->window(), Edit->text());
    if (Folder.isEmpty()) return;
    // A chosen "/srv/data" is stored as "/srv/data/", and the root "/" stays as it is. Text typed
    // by hand goes through the base class's setModelData and gets no separator.
    if (!Folder.endsWith(QLatin1Char('/'))) Folder += QLatin1Char('/');
    Edit->setText(Folder);
    emit const_cast<TFolderDelegate*>(this)->commitData(Edit);
  });
  return Edit;
}

}  // namespace corvane::console
