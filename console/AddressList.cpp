/*
 * Keeps a list of addresses in a list widget and converts it from and to text. The rows are the
 * only copy of the data: Entries reads them, and both Text and the duplicate check build on
 * Entries. Changed comes from the two button handlers alone, so filling the list with SetText does
 * not look like an edit by the user.
 */
#include "console/AddressList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "console/GuardedSlot.h"
#include "console/dlgIPSub.h"

namespace corvane::console {

namespace {

constexpr char LineEnd[] = "\r\n";

}  // namespace

TAddressList::TAddressList(QWidget* Parent) : QWidget(Parent) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(6);
  List = new QListWidget(this);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Layout->addWidget(List, 1);
  auto* Buttons = new QHBoxLayout();
  btnAdd = new QPushButton(QStringLiteral("Add IP/Subnet"), this);
  btnDelete = new QPushButton(QStringLiteral("Delete selected"), this);
  Buttons->addWidget(btnAdd);
  Buttons->addWidget(btnDelete);
  Buttons->addStretch(1);
  Layout->addLayout(Buttons);

  AskEntry = [](QWidget* Owner, QString& Entry) { return TdlgIPSub(Owner).Execute(Entry); };
  connect(btnAdd, &QPushButton::clicked, this, GuardedSlot(this, &TAddressList::AddClick));
  connect(btnDelete, &QPushButton::clicked, this, GuardedSlot(this, &TAddressList::DeleteClick));
}

QStringList TAddressList::Entries() const {
  QStringList Shown;
  for (int Row = 0; Row < List->count(); ++Row) Shown.append(List->item(Row)->text());
  return Shown;
}

QString TAddressList::Text() const {
  QString Joined;
  for (const QString& Entry : Entries()) Joined += Entry + QLatin1String(LineEnd);
  return Joined;
}

void TAddressList::SetText(const QString& Text) {
  List->clear();
  // A run of line breaks is one separator, so "a\r\n\r\nb\r\n" gives a and b; the empty piece
  // after the last break is skipped.
  List->addItems(Text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts));
}

void TAddressList::AddClick() {
  QString Entry;
  if (!AskEntry(window(), Entry) || Entry.isEmpty()) return;
  if (Entries().contains(Entry, Qt::CaseInsensitive)) return;
  List->addItem(Entry);
  emit Changed();
}

void TAddressList::DeleteClick() {
  const int Before = List->count();
  // Deleting a QListWidgetItem also takes it out of its list. With nothing selected the count
  // stays the same and no signal is sent.
  qDeleteAll(List->selectedItems());
  if (List->count() != Before) emit Changed();
}

}  // namespace corvane::console
