// The editor's recent-file list: up to 15 paths, most recent first, kept in the current user's
// settings under "Tavrix/Corvane" in the group "ScriptEditor/MRU"; read when the window is
// shown, written back when it closes.
#pragma once

#include <QString>
#include <QStringList>

namespace corvane::editor {

class TMruList {
public:
  static constexpr int MaxItems = 15;

  void Load();
  void Save() const;

  // Puts Path first; an entry already in the list moves up, the oldest beyond the limit goes.
  void AddString(const QString& Path);
  const QStringList& Items() const noexcept { return FItems; }

  // The backstage list's caption: one link per entry, the path escaped in the link and its text.
  QString HtmlCaption() const;

private:
  QStringList FItems;
};

}  // namespace corvane::editor
