/*
 * Loads the completion word lists and works out, from one line of text and the caret column, which
 * members or which function parameter a proposal shows. The constructor reads three lists from the
 * folder; the lookups then search them, and MemberCompletion reads two more files for the type it
 * finds. Both lookups turn the caret column, counted from 1, into a string index counted from 0
 * and scan to the left.
 */
#include "editor/CompletionData.h"

#include <QFile>
#include <QFileInfo>

#include "editor/synedit/SynEditLines.h"
#include "editor/synedit/SynPasSyn.h"
#include "platform/Exceptions.h"

namespace corvane::editor {

namespace {

bool IsIdent(const QString& Line, qsizetype Index) {
  return Index >= 0 && Index < Line.size() && TSynPasSyn::IsIdentChar(Line[Index]);
}

// The identifier that covers Index (from 0) and where it starts.
QString WordAt(const QString& Line, qsizetype Index, qsizetype* Start = nullptr) {
  if (!IsIdent(Line, Index)) return {};
  qsizetype First = Index;
  while (IsIdent(Line, First - 1)) --First;
  qsizetype End = Index;
  while (IsIdent(Line, End)) ++End;
  if (Start != nullptr) *Start = First;
  return Line.mid(First, End - First);
}

}  // namespace

// The first match wins, so a later pair of the same name is hidden. A pair with an empty type
// looks the same as no pair.
QString AssocValue(const TAssocList& List, const QString& Name) {
  for (const auto& [Variable, Type] : List) {
    if (Variable.compare(Name, Qt::CaseInsensitive) == 0) return Type;
  }
  return {};
}

QStringList ReadListFile(const QString& FileName) {
  try {
    return LoadLines(FileName);
  } catch (const platform::EBaseError&) {
    return {};
  }
}

// Members are initialised in declaration order, so FFolder is ready when the three file names are
// built from it.
TCompletionData::TCompletionData(QString Folder)
    : FFolder(std::move(Folder)),
      FObjLookupList(ReadListFile(FFolder + QStringLiteral("objnames.lul"))),
      FLookupList(ReadListFile(FFolder + QStringLiteral("funcnames.lul"))),
      FInsertList(ReadListFile(FFolder + QStringLiteral("funcparams.lul"))) {}

int TCompletionData::FunctionIndex(const QString& Name) const {
  // Without this test an empty name would match a blank line of the list.
  if (Name.isEmpty()) return -1;
  for (int Index = 0; Index < FLookupList.size(); ++Index) {
    if (FLookupList[Index].compare(Name, Qt::CaseInsensitive) == 0) return Index;
  }
  return -1;
}

std::optional<TMemberCompletion> MemberCompletion(const TCompletionData& Data, const TAssocList& Assoc,
                                                  const QString& Line, int CaretX) {
  if (CaretX <= 1) return std::nullopt;
  // The word before the caret: back over what is not an identifier, then to the word's start.
  qsizetype Index = std::min<qsizetype>(CaretX - 2, Line.size() - 1);
  while (Index >= 0 && !IsIdent(Line, Index)) --Index;
  qsizetype Start = 0;
  QString Word = WordAt(Line, Index, &Start);
  if (Word.isEmpty()) return std::nullopt;
  QString ListEnding = QStringLiteral(".lul");
  QString InsertEnding = QStringLiteral(".met");
  // In "Form.Memo." with the caret at the end, Memo starts at 5; if it has no known type, index 3
  // gives Form and the other pair of file endings is used.
  if (AssocValue(Assoc, Word).isEmpty() && Start > 0) {
    // A member of a member: the word two columns left of this one (before its dot).
    Word = WordAt(Line, Start - 2);
    ListEnding = QStringLiteral(".sublul");
    InsertEnding = QStringLiteral(".submet");
  }
  if (Word.isEmpty()) return std::nullopt;
  const QString Variable = AssocValue(Assoc, Word);
  // An object name serves as its own type and goes before a variable of the same name.
  const QString Type = Data.IsObjectName(Word) ? Word : Variable;
  if (Type.isEmpty()) return std::nullopt;
  const QString Items = Data.Folder() + Type + ListEnding;
  const QString Inserts = Data.Folder() + Type + InsertEnding;
  if (!QFileInfo::exists(Items) || !QFileInfo::exists(Inserts)) return std::nullopt;
  return TMemberCompletion{Word + QStringLiteral(" (instance of ") + (Data.IsObjectName(Word) ? QString() : Variable) +
                               QStringLiteral(")"),
                           ReadListFile(Items), ReadListFile(Inserts)};
}

std::optional<TParameterHint> FindParameterHint(const TCompletionData& Data, const QString& Line, int CaretX) {
  // In "Foo(a, Bar(1, 2), " with the caret at the end, the parentheses after Bar are skipped with
  // their comma, two commas are counted, and the hint is parameter 2 of Foo.
  qsizetype Index = std::min<qsizetype>(CaretX - 2, Line.size() - 1);
  int Count = 0;
  while (Index >= 0) {
    const QChar C = Line[Index];
    if (C == u',') {
      ++Count;
    } else if (C == u')') {
      int Depth = 1;
      // Without a matching "(" Index runs down to -1, which ends the outer loop too, so there is
      // no hint.
      while (--Index >= 0 && Depth > 0) {
        if (Line[Index] == u')') ++Depth;
        if (Line[Index] == u'(') --Depth;
      }
      // Index is now one left of the matching parenthesis.
      continue;
    } else if (C == u'(') {
      qsizetype End = Index - 1;
      while (End >= 0 && !IsIdent(Line, End)) --End;
      const int Function = Data.FunctionIndex(WordAt(Line, End));
      if (Function >= 0) return TParameterHint{Function, Count};
    }
    --Index;
  }
  return std::nullopt;
}

}  // namespace corvane::editor
