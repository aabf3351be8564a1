// An in-memory table behind a grid: typed fields, rows that are inserted or edited and then
// posted or cancelled one at a time, and the events through which the console applies its rules
// (defaults of a new row, "configuration modified", rows that may not stay). It is a Qt table
// model, so grids show and edit it directly.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace corvane::console {

enum class TFieldType { ftInteger, ftString, ftBoolean, ftDateTime, ftFloat };

struct TFieldDef {
  QString Name;
  TFieldType Type = TFieldType::ftString;
  // Column header; the name when empty.
  QString Caption = {};
  // Not editable in a grid (programmatic writes still pass).
  bool ReadOnly = false;
  // Date-times: the QDateTime format a grid shows them in.
  QString DisplayFormat = {};
  // The column header's tool tip.
  QString Hint = {};
};

enum class TDataSetState { dsBrowse, dsEdit, dsInsert };

class TMemTable : public QAbstractTableModel {
  Q_OBJECT
public:
  TMemTable(QString Name, std::vector<TFieldDef> Fields, QObject* Parent = nullptr);

  const QString& Name() const noexcept { return FName; }
  const std::vector<TFieldDef>& Fields() const noexcept { return FFields; }
  // The position of a field; raises EBaseError for a name the table does not have.
  int FieldIndex(const QString& FieldName) const;

  int RecordCount() const noexcept { return static_cast<int>(FRows.size()); }
  QVariant Value(int Row, int Field) const;
  QVariant Value(int Row, const QString& FieldName) const { return Value(Row, FieldIndex(FieldName)); }
  // Changes a value; a browsed row goes into editing first (posting another pending row).
  void SetValue(int Row, int Field, const QVariant& NewValue);
  void SetValue(int Row, const QString& FieldName, const QVariant& NewValue) {
    SetValue(Row, FieldIndex(FieldName), NewValue);
  }

  TDataSetState State() const noexcept { return FState; }
  // The row being edited or inserted; -1 while browsing.
  int PendingRow() const noexcept { return FPending; }

  // Posts a pending row, then appends an empty row in insert state; returns its index.
  int Append();
  // Appends a row with the given values and posts it, as filling the table from the database
  // does; the row's rules run as for any other post. Returns false when the row was not kept.
  bool AppendRecord(std::initializer_list<std::pair<QString, QVariant>> Values);
  // Ends the pending edit or insert: OnAfterPost runs, then the row is removed unless KeepRow
  // accepts it. Nothing happens while browsing.
  void Post();
  // Drops the pending edit (the old values come back) or the inserted row.
  void Cancel();
  // Deletes a row (a pending edit of another row is posted first).
  void Delete(int Row);
  // Removes every row at once, without row events.
  void EmptyTable();

  // Events of the table, as the data module's rules use them.
  std::function<void(TMemTable&, int Row)> OnNewRecord;
  std::function<void(TMemTable&)> OnBeforeEdit;
  std::function<void(TMemTable&)> OnAfterPost;
  std::function<void(TMemTable&)> OnAfterDelete;
  // After a post: whether the posted row may stay.
  std::function<bool(const TMemTable&, int Row)> KeepRow;
  // Display extras (icons, colours, tool tips): an invalid result leaves the default.
  std::function<QVariant(const TMemTable&, int Row, int Field, int Role)> OnGetData;

  // Not editable in grids.
  bool ReadOnly = false;
  // The field a grid puts the focus in when it adds a row; none when empty.
  QString InsertFocusField;

  // Qt's table model.
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& NewValue, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

signals:
  // The state or the pending row changed (navigator buttons follow it).
  void StateChanged();

private:
  using TRow = std::vector<QVariant>;

  // Raises EBaseError for a position outside the table.
  void CheckPosition(int Row, int Field) const;
  void SetState(TDataSetState NewState, int Pending);
  // Posts the pending row; returns the index that Row has afterwards (the post may remove the
  // pending row).
  int PostOther(int Row);
  void RemoveRow(int Row);
  QVariant DisplayValue(int Row, int Field) const;

  QString FName;
  std::vector<TFieldDef> FFields;
  std::vector<TRow> FRows;
  TDataSetState FState = TDataSetState::dsBrowse;
  int FPending = -1;
  TRow FOldValues;
};

// A day number shown in a Qt date-time format; empty for an empty value.
QString DateTimeText(const QVariant& Value, const QString& Format);
QDateTime ToQDateTime(platform::TDateTime Value);

}  // namespace corvane::console
