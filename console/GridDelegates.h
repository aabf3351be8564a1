// Cell editors of the console's grids: a drop-down that stores a key and shows the name looked
// up in a list table, a spin edit with a lower bound, and a file name with a button that opens
// a file dialog and checks that the file exists.
#pragma once

#include <QStyledItemDelegate>

namespace corvane::console {

class TMemTable;

class TLookupDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  // The cell holds a value of KeyField of List and shows ListField of that row; the drop-down
  // lists the rows sorted by key, with the key and the name as columns.
  TLookupDelegate(TMemTable& List, const QString& KeyField, const QString& ListField, int DropDownWidth,
                  QObject* Parent = nullptr);

  QString displayText(const QVariant& Value, const QLocale& Locale) const override;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

private:
  TMemTable& FList;
  int FKey;
  int FName;
  int FDropDownWidth;
};

class TSpinDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TSpinDelegate(int Minimum, QObject* Parent = nullptr);
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  int FMinimum;
};

// A file that must exist; an empty or missing name is refused with EmptyText or MissingText.
class TFileNameDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  TFileNameDelegate(QString Filter, QString DefaultSuffix, QString EmptyText, QString MissingText,
                    QObject* Parent = nullptr);

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

  // The file dialog; replaced by tests. Returns the chosen file, empty when cancelled.
  std::function<QString(QWidget* Parent, const QString& Current)> ChooseFile;

private:
  QString FFilter;
  QString FDefaultSuffix;
  QString FEmptyText;
  QString FMissingText;
};

// A folder name with a button that opens the folder browser; a chosen folder is stored with a
// trailing separator.
class TFolderDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TFolderDelegate(QObject* Parent = nullptr);
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

  // The folder browser; replaced by tests. Returns the chosen folder, empty when cancelled.
  std::function<QString(QWidget* Parent, const QString& Current)> ChooseFolder;
};

}  // namespace corvane::console
