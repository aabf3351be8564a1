/*
 * Keeps the recent paths in memory between Load and Save, newest first, without empty entries.
 */
#include "editor/MruList.h"

#include <QSettings>

namespace corvane::editor {

namespace {

constexpr char Group[] = "ScriptEditor/MRU";
constexpr char Key[] = "Items";

}  // namespace

void TMruList::Load() {
  QSettings Settings(QStringLiteral("Tavrix"), QStringLiteral("Corvane"));
  Settings.beginGroup(QLatin1String(Group));
  FItems = Settings.value(QLatin1String(Key)).toStringList();
  FItems.removeAll(QString());
  // The stored list may be longer than the limit; the oldest entries, at the end, go.
  if (FItems.size() > MaxItems) FItems.resize(MaxItems);
}

void TMruList::Save() const {
  QSettings Settings(QStringLiteral("Tavrix"), QStringLiteral("Corvane"));
  Settings.beginGroup(QLatin1String(Group));
  Settings.setValue(QLatin1String(Key), FItems);
}

void TMruList::AddString(const QString& Path) {
  if (Path.isEmpty()) return;
  // Removing before prepending prevents duplicates: adding C to A, B, C gives C, A, B. The
  // comparison is case-sensitive.
  FItems.removeAll(Path);
  FItems.prepend(Path);
  if (FItems.size() > MaxItems) FItems.resize(MaxItems);
}

QString TMruList::HtmlCaption() const {
  QString Caption;
  for (const QString& Path : FItems) {
    // Quotes are escaped too, so a path can't end the href attribute early.
    const QString Escaped = Path.toHtmlEscaped();
    Caption += QStringLiteral("<a href=\"") + Escaped + QStringLiteral("\">") + Escaped + QStringLiteral("</a><br>");
  }
  return Caption;
}

}  // namespace corvane::editor
