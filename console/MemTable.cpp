/*
 * Holds each row as a vector of QVariant and allows at most one pending row: SetValue and Append
 * open it, Post and Cancel close it, and opening another row posts the first. Because KeepRow may
 * reject a posted row, row numbers can shift during a call, and PostOther corrects them. Values
 * are converted to the field's type on their way in, so a stored value either has that type or is
 * empty. Edits made in a grid arrive through setData and take the same path as programmatic ones.
 */
#include "console/MemTable.h"

#include "platform/Exceptions.h"

namespace corvane::console {

namespace {

// A value in the form its field keeps; an empty value stays empty.
QVariant AsFieldValue(const QVariant& Value, TFieldType Type) {
  if (Value.isNull() || !Value.isValid()) return {};
  switch (Type) {
    case TFieldType::ftInteger: {
      bool Valid = false;
      const int Number = Value.toInt(&Valid);
      // Text that does not convert becomes empty rather than 0, so bad input cannot pass for a
      // real number.
      return Valid ? QVariant(Number) : QVariant();
    }
    case TFieldType::ftBoolean:
      return Value.toBool();
    // Date-times are stored as day numbers, so they convert just like plain floats.
    case TFieldType::ftDateTime:
    case TFieldType::ftFloat: {
      bool Valid = false;
      const double Number = Value.toDouble(&Valid);
      return Valid ? QVariant(Number) : QVariant();
    }
    case TFieldType::ftString:
      return Value.toString();
  }
  return {};
}

constexpr char DefaultDateTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

}  // namespace

QDateTime ToQDateTime(platform::TDateTime Value) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  platform::DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
  return QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second, Millisecond));
}

QString DateTimeText(const QVariant& Value, const QString& Format) {
  // Without this test an empty value would convert to 0 and be shown as a date.
  if (Value.isNull() || !Value.isValid()) return {};
  return ToQDateTime(Value.toDouble()).toString(Format);
}

TMemTable::TMemTable(QString Name, std::vector<TFieldDef> Fields, QObject* Parent)
    : QAbstractTableModel(Parent), FName(std::move(Name)), FFields(std::move(Fields)) {}

int TMemTable::FieldIndex(const QString& FieldName) const {
  for (size_t Field = 0; Field < FFields.size(); ++Field) {
    if (FFields[Field].Name == FieldName) return static_cast<int>(Field);
  }
  throw platform::EBaseError(QStringLiteral("%1: Field '%2' not found").arg(FName, FieldName).toStdString());
}

void TMemTable::CheckPosition(int Row, int Field) const {
  if (Row < 0 || Row >= RecordCount() || Field < 0 || Field >= columnCount()) {
    throw platform::EBaseError(QStringLiteral("%1: no row %2, field %3").arg(FName).arg(Row).arg(Field).toStdString());
  }
}

QVariant TMemTable::Value(int Row, int Field) const {
  CheckPosition(Row, Field);
  return FRows[Row][Field];
}

void TMemTable::SetValue(int Row, int Field, const QVariant& NewValue) {
  CheckPosition(Row, Field);
  // Only the first write to a browsed row opens an edit. Later writes skip this block, so
  // FOldValues keeps the values from before the first change, and a freshly appended row never
  // runs OnBeforeEdit.
  if (Row != FPending) {
    Row = PostOther(Row);
    if (OnBeforeEdit) OnBeforeEdit(*this);
    FOldValues = FRows[Row];
    SetState(TDataSetState::dsEdit, Row);
  }
  FRows[Row][Field] = AsFieldValue(NewValue, FFields[Field].Type);
  // The whole row: sorted views re-sort a row only when the change spans their sort column.
  emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
}

int TMemTable::Append() {
  Post();
  // Counted only after Post, which may have removed the row that was pending.
  const int Row = RecordCount();
  beginInsertRows({}, Row, Row);
  FRows.emplace_back(FFields.size());
  endInsertRows();
  // The insert state is set before OnNewRecord runs, so defaults the handler writes with SetValue
  // land in the pending row instead of starting an edit.
  SetState(TDataSetState::dsInsert, Row);
  if (OnNewRecord) OnNewRecord(*this, Row);
  return Row;
}

bool TMemTable::AppendRecord(std::initializer_list<std::pair<QString, QVariant>> Values) {
  const int Row = Append();
  for (const auto& [FieldName, NewValue] : Values) SetValue(Row, FieldName, NewValue);
  Post();
  // Row was the last index, so a rejected row leaves the count equal to it: with 3 rows before,
  // Row is 3, and the count is 4 when kept and 3 when dropped.
  return Row < RecordCount();
}

void TMemTable::Post() {
  if (FState == TDataSetState::dsBrowse) return;
  // SetState resets FPending, so the row number is saved first. The table is already browsing when
  // OnAfterPost runs, so a nested Post does nothing. OnAfterPost also runs for a row that KeepRow
  // then rejects.
  const int Row = FPending;
  FOldValues.clear();
  SetState(TDataSetState::dsBrowse, -1);
  if (OnAfterPost) OnAfterPost(*this);
  // The other rows passed this test when they were posted, so only this one needs it.
  if (KeepRow && !KeepRow(*this, Row)) RemoveRow(Row);
}

void TMemTable::Cancel() {
  const int Row = FPending;
  switch (FState) {
    case TDataSetState::dsBrowse:
      return;
    case TDataSetState::dsInsert:
      // The pending mark goes first, so FPending does not point at a removed row while views react
      // to the removal.
      SetState(TDataSetState::dsBrowse, -1);
      RemoveRow(Row);
      return;
    case TDataSetState::dsEdit:
      // The old values return before StateChanged is emitted, so its listeners already see the
      // restored row.
      FRows[Row] = std::move(FOldValues);
      FOldValues.clear();
      SetState(TDataSetState::dsBrowse, -1);
      emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
      return;
  }
}

void TMemTable::Delete(int Row) {
  CheckPosition(Row, 0);
  // A pending row is dropped without being posted, so neither OnAfterPost nor KeepRow runs for it.
  if (Row == FPending) {
    const bool Inserted = FState == TDataSetState::dsInsert;
    FOldValues.clear();
    SetState(TDataSetState::dsBrowse, -1);
    RemoveRow(Row);
    // A row that was never posted was never part of the table.
    if (!Inserted && OnAfterDelete) OnAfterDelete(*this);
    return;
  }
  Row = PostOther(Row);
  RemoveRow(Row);
  if (OnAfterDelete) OnAfterDelete(*this);
}

void TMemTable::EmptyTable() {
  // A pending edit is discarded, not posted. The model reset makes attached views forget their
  // indexes into the old rows.
  beginResetModel();
  FRows.clear();
  FOldValues.clear();
  FState = TDataSetState::dsBrowse;
  FPending = -1;
  endResetModel();
  emit StateChanged();
}

void TMemTable::SetState(TDataSetState NewState, int Pending) {
  FState = NewState;
  FPending = Pending;
  emit StateChanged();
}

int TMemTable::PostOther(int Row) {
  const int Posted = FPending;
  const int Before = RecordCount();
  Post();
  // A row moves up only when the rejected row stood before it: with row 2 pending and rejected,
  // row 5 becomes 4, while row 1 stays 1.
  return RecordCount() < Before && Posted < Row ? Row - 1 : Row;
}

void TMemTable::RemoveRow(int Row) {
  beginRemoveRows({}, Row, Row);
  FRows.erase(FRows.begin() + Row);
  endRemoveRows();
}

int TMemTable::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : RecordCount(); }

int TMemTable::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FFields.size());
}

QVariant TMemTable::DisplayValue(int Row, int Field) const {
  const TFieldDef& Def = FFields[Field];
  const QVariant& Stored = FRows[Row][Field];
  switch (Def.Type) {
    case TFieldType::ftBoolean:
      // A boolean has no text, because the check box drawn from CheckStateRole shows it.
      return {};
    case TFieldType::ftDateTime:
      return DateTimeText(Stored, Def.DisplayFormat.isEmpty() ? QString::fromLatin1(DefaultDateTimeFormat)
                                                              : Def.DisplayFormat);
    default:
      return Stored;
  }
}

QVariant TMemTable::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= RecordCount() || Index.column() >= columnCount()) return {};
  const int Row = Index.row();
  const int Field = Index.column();
  if (OnGetData) {
    QVariant Extra = OnGetData(*this, Row, Field, Role);
    if (Extra.isValid()) return Extra;
  }
  switch (Role) {
    case Qt::DisplayRole:
      return DisplayValue(Row, Field);
    case Qt::EditRole:
      return FRows[Row][Field];
    case Qt::CheckStateRole:
      if (FFields[Field].Type != TFieldType::ftBoolean) return {};
      // An empty boolean converts to false and shows as unchecked.
      return FRows[Row][Field].toBool() ? Qt::Checked : Qt::Unchecked;
    default:
      return {};
  }
}

bool TMemTable::setData(const QModelIndex& Index, const QVariant& NewValue, int Role) {
  if (!Index.isValid() || !(flags(Index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
  const bool Check = FFields[Index.column()].Type == TFieldType::ftBoolean;
  // A boolean column accepts only check box changes and other columns only editor input, so a
  // write with the wrong role is refused before it can open an edit.
  if (Role != (Check ? Qt::CheckStateRole : Qt::EditRole)) return false;
  try {
    SetValue(Index.row(), Index.column(),
             Check ? QVariant(NewValue.toInt() == Qt::Checked) : NewValue);
    return true;
  } catch (const std::exception&) {
    return false;  // a row that went away under the editor
  }
}

Qt::ItemFlags TMemTable::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const TFieldDef& Def = FFields[Index.column()];
  if (ReadOnly || Def.ReadOnly) return Flags;
  return Flags | (Def.Type == TFieldType::ftBoolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant TMemTable::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || (Role != Qt::DisplayRole && Role != Qt::ToolTipRole) || Section < 0 ||
      Section >= columnCount()) {
    return QAbstractTableModel::headerData(Section, Orientation, Role);
  }
  const TFieldDef& Def = FFields[Section];
  if (Role == Qt::ToolTipRole) return Def.Hint.isEmpty() ? QVariant() : QVariant(Def.Hint);
  return Def.Caption.isEmpty() ? Def.Name : Def.Caption;
}

}  // namespace corvane::console
