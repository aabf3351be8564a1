// An address list of the settings pages and the user dialog: the entries, "Add IP/Subnet"
// (the address dialog; an entry the list already holds, compared without regard to case, is
// not added again) and "Delete selected". Stored as a line list: each entry followed by CR LF.
#pragma once

#include <QWidget>

#include <functional>

class QListWidget;
class QPushButton;

namespace corvane::console {

class TAddressList : public QWidget {
  Q_OBJECT
public:
  explicit TAddressList(QWidget* Parent);

  QString Text() const;
  // Splits at line breaks; empty lines are no entries.
  void SetText(const QString& Text);
  QStringList Entries() const;

  QListWidget* List;
  QPushButton* btnAdd;
  QPushButton* btnDelete;

  // Asks for a new entry; the address dialog unless replaced (tests). False when cancelled.
  std::function<bool(QWidget* Parent, QString& Entry)> AskEntry;

signals:
  // An entry was added, or "Delete selected" changed the number of entries.
  void Changed();

private:
  void AddClick();
  void DeleteClick();
};

}  // namespace corvane::console
