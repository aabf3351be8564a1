/*
 * Edits a key's name in a line edit whose two buttons each run a dialog that yields a TKeyRow.
 * When the dialog succeeds, Fill writes that row to the key table at once, while the typed name is
 * committed by the base class.
 */
#include "console/KeyNameDelegate.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QIcon>
#include <QLineEdit>

#include "console/GuardedSlot.h"
#include "console/dlgImportPK.h"
#include "console/dlgKeyGen.h"

namespace corvane::console {

TKeyNameDelegate::TKeyNameDelegate(TMemTable& Keys, QObject* Parent) : QStyledItemDelegate(Parent), FKeys(Keys) {}

QWidget* TKeyNameDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const {
  auto* Edit = new QLineEdit(Parent);
  Edit->setFrame(false);
  QAction* Generate = Edit->addAction(QIcon(QStringLiteral(":/console/images/key-new.svg")), QLineEdit::TrailingPosition);
  Generate->setToolTip(QStringLiteral("Generate a new key-pair..."));
  QAction* Import = Edit->addAction(QIcon(QStringLiteral(":/console/images/browse.svg")), QLineEdit::TrailingPosition);
  Import->setToolTip(QStringLiteral("Import a public key..."));
  // The dialogs run their own event loop, in which the model may change. A persistent index
  // follows its row and turns invalid when the row is removed.
  const QPersistentModelIndex Row(Index);
  connect(Generate, &QAction::triggered, this, [this, Edit, Row] {
    RunGuarded(Edit->window(), [&] {
      TdlgKeyGen Dialog(Edit->window());
      TKeyRow Key;
      if (Dialog.Execute(Key)) Fill(Row, Key);
    });
  });
  connect(Import, &QAction::triggered, this, [this, Edit, Row] {
    RunGuarded(Edit->window(), [&] {
      TdlgImportPK Dialog(Edit->window());
      TKeyRow Key;
      if (Dialog.Execute(Key)) Fill(Row, Key);
    });
  });
  return Edit;
}

void TKeyNameDelegate::Fill(const QModelIndex& Index, const TKeyRow& Key) const {
  // The row went away while the dialog was open, so there is nothing to fill.
  if (!Index.isValid()) return;
  QModelIndex Source = Index;
  while (const auto* Proxy = qobject_cast<const QAbstractProxyModel*>(Source.model())) Source = Proxy->mapToSource(Source);
  // The loop above has passed through however many proxies lie over the table, so this is a row of
  // FKeys: row 0 of a sorted view may be row 3 here.
  FillKeyRow(FKeys, Source.row(), Key);
}

}  // namespace corvane::console
