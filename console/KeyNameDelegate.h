// The key-name cell of an account's key grid: the name typed in place, with two buttons that
// fill the row's key, one generating a key pair for the end user, one importing a public key.
#pragma once

#include <QStyledItemDelegate>

namespace corvane::console {

class TMemTable;
struct TKeyRow;

class TKeyNameDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TKeyNameDelegate(TMemTable& Keys, QObject* Parent = nullptr);

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  void Fill(const QModelIndex& Index, const TKeyRow& Key) const;

  TMemTable& FKeys;
};

}  // namespace corvane::console
