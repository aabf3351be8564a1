// What the editor's completion proposals know: the object, function and parameter-hint lists
// read from the data folder's "MetaData" files, the per-type member files, and the two lookups
// that decide what a proposal shows at the caret (members after a dot, the parameters of the
// function whose parenthesis the caret is in).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace corvane::editor {

// Variable name = type name pairs found by the keyword scan, as the script writes them.
using TAssocList = QList<std::pair<QString, QString>>;
// The type of Name (letter case ignored); empty when the list has none.
QString AssocValue(const TAssocList& List, const QString& Name);

// A text file's lines; none when it cannot be read.
QStringList ReadListFile(const QString& FileName);

class TCompletionData {
public:
  TCompletionData() = default;
  // Reads "objnames.lul", "funcnames.lul" and "funcparams.lul" from Folder (with a trailing
  // "/"); a missing file is an empty list.
  explicit TCompletionData(QString Folder);

  const QString& Folder() const noexcept { return FFolder; }
  const QStringList& ObjLookupList() const noexcept { return FObjLookupList; }
  const QStringList& LookupList() const noexcept { return FLookupList; }
  const QStringList& InsertList() const noexcept { return FInsertList; }

  bool IsObjectName(const QString& Name) const { return FObjLookupList.contains(Name, Qt::CaseInsensitive); }
  // The line of Name in the function list; -1 when it has none.
  int FunctionIndex(const QString& Name) const;

private:
  QString FFolder;
  QStringList FObjLookupList;
  QStringList FLookupList;
  QStringList FInsertList;
};

struct TMemberCompletion {
  QString Title;
  QStringList Items;    // shown, formatted text
  QStringList Inserts;  // inserted for the item of the same index
};

// The member list for the caret at column CaretX (from 1) of Line: the members of the variable
// or object before the caret, or of a member one level deeper; none when the word is neither
// a known variable nor an object name, or when its type's two files are not both there.
std::optional<TMemberCompletion> MemberCompletion(const TCompletionData& Data, const TAssocList& Assoc,
                                                  const QString& Line, int CaretX);

struct TParameterHint {
  int Function;   // the line in the function list
  int Parameter;  // the parameter the caret is in, from 0
};

// Walks left from the caret through Line to the opening parenthesis of a known function,
// counting the commas of its arguments; nested pairs of parentheses are skipped.
std::optional<TParameterHint> FindParameterHint(const TCompletionData& Data, const QString& Line, int CaretX);

}  // namespace corvane::editor
