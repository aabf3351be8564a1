// Completion data and the two lookups behind the member list and the parameter hint, and the
// background keyword scan that finds the variables' types.
#include <QObject>

#include "EditorTestSupport.h"
#include "editor/CompletionData.h"
#include "editor/ScanKeywordThread.h"
#include "platform/script/Script.h"
#include "scripting/ScriptClasses.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::editor::test {

using CompletionData = TEditorFixture;

TEST_F(CompletionData, ReadsTheListsAndTreatsMissingFilesAsEmpty) {
  const TCompletionData Data(FData + "MetaData/");
  EXPECT_EQ(Data.ObjLookupList(), (QStringList{"TCorvaneUser", "TStringList", "Session"}));
  EXPECT_EQ(Data.FunctionIndex("format"), 4);
  EXPECT_EQ(Data.InsertList().value(4), "\"Fmt: string\", \"Args: array of const\", \"Extra: integer\"");
  EXPECT_TRUE(Data.IsObjectName("tcorvaneuser"));

  const TCompletionData Missing(FData + "Nowhere/");
  EXPECT_TRUE(Missing.ObjLookupList().isEmpty());
  EXPECT_EQ(Missing.FunctionIndex("Format"), -1);
  EXPECT_FALSE(FindParameterHint(Missing, "Format(", 8));
}

TEST_F(CompletionData, MemberListFollowsTheVariablesTypeOrTheObjectName) {
  const TCompletionData Data(FData + "MetaData/");
  const TAssocList Assoc{{"User", "TCorvaneUser"}, {"List", "TStringList"}};

  const auto Members = MemberCompletion(Data, Assoc, "  user.", 8);
  ASSERT_TRUE(Members);
  EXPECT_EQ(Members->Title, "user (instance of TCorvaneUser)");
  EXPECT_EQ(Members->Inserts, (QStringList{"LoadFromDB", "SaveChanges", "Username"}));
  EXPECT_EQ(Members->Items.size(), 3);

  const auto Typed = MemberCompletion(Data, {}, "TCorvaneUser.", 14);  // an object name itself
  ASSERT_TRUE(Typed);
  EXPECT_EQ(Typed->Title, "TCorvaneUser (instance of )");

  // One level deeper: the word before the caret is no variable, the one before its dot is.
  const auto Deeper = MemberCompletion(Data, {}, "Session.Permissions.", 21);
  ASSERT_TRUE(Deeper);
  EXPECT_EQ(Deeper->Inserts, (QStringList{"canGetFile", "canPutFile"}));

  EXPECT_FALSE(MemberCompletion(Data, Assoc, "Unknown.", 9));  // neither variable nor object
  EXPECT_FALSE(MemberCompletion(Data, Assoc, "List.", 6));     // its .met file is missing
  EXPECT_FALSE(MemberCompletion(Data, Assoc, "User.", 1));     // caret in column 1
  EXPECT_FALSE(MemberCompletion(Data, Assoc, "...", 4));
}

TEST_F(CompletionData, ParameterHintCountsCommasAndSkipsNestedCalls) {
  const TCompletionData Data(FData + "MetaData/");
  const struct {
    QString Line;
    int CaretX;
    int Function;  // -1: no hint
    int Parameter;
  } Cases[] = {
      {"  Format(", 10, 4, 0},
      {"  Format('%d %s', [1, 2], ", 27, 4, 3},  // the commas inside brackets count too
      {"Format(a, FileExists(b), ", 26, 4, 2},    // a closed call is skipped with its commas
      {"Format(a, FileExists(b, ", 25, 1, 1},     // the innermost open call
      {"x := Unknown(a, ", 17, -1, 0},
      {"FileCopy (a, b", 15, 2, 1},              // blanks before the parenthesis
      {"FileCopy(a, b)  ", 40, -1, 0},            // caret beyond the end, after the call
      {"Unknown(FileExists(", 20, 1, 0},
  };
  for (const auto& Case : Cases) {
    const auto Hint = FindParameterHint(Data, Case.Line, Case.CaretX);
    if (Case.Function < 0) {
      EXPECT_FALSE(Hint) << Case.Line.toStdString();
      continue;
    }
    ASSERT_TRUE(Hint) << Case.Line.toStdString();
    EXPECT_EQ(Hint->Function, Case.Function) << Case.Line.toStdString();
    EXPECT_EQ(Hint->Parameter, Case.Parameter) << Case.Line.toStdString();
  }
}

class KeywordScan : public TEditorFixture {
protected:
  // Runs a scan of Text and waits for its pairs.
  TAssocList ScanOnce(const QString& Text) {
    QObject Owner;
    TAssocList Published;
    bool Done = false;
    TScanKeywordThread Thread(Owner, true, {"TCorvaneUser", "TStringList"}, [&] { return Text; },
                              [&](const TAssocList& Pairs) {
                                Published = Pairs;
                                Done = true;
                              });
    Thread.SetModified();
    EXPECT_TRUE(WaitFor([&] { return Done; }));
    EXPECT_EQ(Thread.LastPercent(), 100);
    return Published;
  }
};

TEST_F(KeywordScan, FindsDeclarationsAndConstructions) {
  EXPECT_EQ(ScanOnce("var x: TStringList;\nbegin end."), (TAssocList{{"x", "TStringList"}}));
  EXPECT_EQ(ScanOnce("var\n  User: TCorvaneUser;\n  L, M: TStringList;\nbegin\n  u := tcorvaneuser.Create;\nend."),
            (TAssocList{{"User", "TCorvaneUser"}, {"M", "TStringList"}, {"u", "tcorvaneuser"}}));
  // Comments, strings and keywords are not identifiers; a later pair replaces an earlier one.
  EXPECT_EQ(ScanOnce("{ a: TStringList } s := 'b: TStringList'; var a: TStringList; a: TCorvaneUser;"),
            (TAssocList{{"a", "TCorvaneUser"}}));
  EXPECT_TRUE(ScanOnce("begin end.").isEmpty());
}

TEST_F(KeywordScan, ScansAgainAfterEveryChangeAndPublishesOnlyFinishedScans) {
  QObject Owner;
  QString Text = "var a: TStringList;";
  QList<TAssocList> Published;
  int Fetches = 0;
  TScanKeywordThread Thread(Owner, true, {"TStringList"}, [&] {
    ++Fetches;
    return Text;
  }, [&](const TAssocList& Pairs) { Published << Pairs; });
  Thread.SetModified();
  ASSERT_TRUE(WaitFor([&] { return Published.size() == 1; }));
  Text = "var b: TStringList;";
  Thread.SetModified();
  ASSERT_TRUE(WaitFor([&] { return Published.size() == 2; }));
  EXPECT_EQ(Published.last(), (TAssocList{{"b", "TStringList"}}));
  EXPECT_EQ(Fetches, 2);
  // Shut down: later changes are neither fetched nor published.
  Thread.Shutdown();
  Thread.SetModified();
  QTest::qWait(100);
  EXPECT_EQ(Published.size(), 2);
}

TEST_F(KeywordScan, WithoutAHighlighterEndsAtTheFirstSignal) {
  QObject Owner;
  bool Fetched = false;
  bool Published = false;
  TScanKeywordThread Thread(Owner, false, {"TStringList"}, [&] {
    Fetched = true;
    return QString("var a: TStringList;");
  }, [&](const TAssocList&) { Published = true; });
  Thread.SetModified();
  QTest::qWait(100);
  EXPECT_FALSE(Fetched);
  EXPECT_FALSE(Published);
}

TEST_F(KeywordScan, StopsPromptlyWhileWaitingForTheMainThread) {
  // The main thread never gets to deliver the text: destroying the scan must not hang.
  QObject Owner;
  auto Thread = std::make_unique<TScanKeywordThread>(Owner, true, QStringList{"TStringList"},
                                                     [] { return QString("x"); }, [](const TAssocList&) {});
  Thread->SetModified();
  Thread.reset();
  SUCCEED();
}

}  // namespace corvane::editor::test

namespace corvane::editor::test {

// The completion data that ships with the editor: every object name has its member files with
// one inserted text per shown line, and every function its parameter hint.
TEST(ShippedCompletionData, IsCompleteAndConsistent) {
  const QString Folder = CORVANE_EDITOR_DATA_DIR "/MetaData/";
  const TCompletionData Data(Folder);
  ASSERT_FALSE(Data.ObjLookupList().isEmpty());
  ASSERT_EQ(Data.LookupList().size(), Data.InsertList().size());
  EXPECT_GE(Data.FunctionIndex("AddToLog"), 0);
  EXPECT_GE(Data.FunctionIndex("HttpGet"), 0);
  for (const QString& Hint : Data.InsertList()) EXPECT_TRUE(Hint.startsWith('"')) << Hint.toStdString();
  for (const QString& Type : Data.ObjLookupList()) {
    for (const auto& [Shown, Inserted] : {std::pair{".lul", ".met"}, std::pair{".sublul", ".submet"}}) {
      const QStringList Lines = ReadListFile(Folder + Type + Shown);
      EXPECT_EQ(Lines.size(), ReadListFile(Folder + Type + Inserted).size()) << (Type + Shown).toStdString();
      if (QLatin1String(Shown) == QLatin1String(".lul")) {
        EXPECT_FALSE(Lines.isEmpty()) << Type.toStdString();
      }
    }
  }
  const auto Members = MemberCompletion(Data, {{"User", "TCorvaneUser"}}, "User.", 6);
  ASSERT_TRUE(Members);
  EXPECT_TRUE(Members->Inserts.contains("LoadFromDB"));
  EXPECT_TRUE(Members->Inserts.contains("SaveChanges"));
}

}  // namespace corvane::editor::test

namespace corvane::editor::test {

namespace {

// "function Name(A, B: string; var C: integer = 5): boolean" -> Name and "A", "B", "var C".
std::pair<QString, QStringList> ParseDeclaration(const QString& Declaration) {
  const QString Heading = Declaration.section(u' ', 1);
  const qsizetype Open = Heading.indexOf(u'(');
  QString Name = Open < 0 ? Heading.section(u':', 0, 0) : Heading.left(Open);
  QStringList Parameters;
  if (Open >= 0) {
    const QString List = Heading.mid(Open + 1, Heading.lastIndexOf(u')') - Open - 1);
    for (QString Group : List.split(u';')) {
      Group = Group.trimmed();
      QString Modifier;
      for (const char* Word : {"var ", "const "}) {
        if (Group.startsWith(QLatin1String(Word))) {
          Modifier = QLatin1String(Word);
          Group = Group.mid(Modifier.size());
        }
      }
      for (const QString& Identifier : Group.section(u':', 0, 0).split(u',')) Parameters << Modifier + Identifier.trimmed();
    }
  }
  return {Name.trimmed(), Parameters};
}

}  // namespace

// The completion data offers what the script host registers: its functions with their
// parameters, in its order, and no member that a script could not use.
TEST(ShippedCompletionData, MatchesTheScriptHostsRegistrations) {
  const QString Folder = CORVANE_EDITOR_DATA_DIR "/MetaData/";
  const TCompletionData Data(Folder);
  QStringList Names;
  QStringList Hints;
  for (const std::string_view Declaration : scripting::FunctionDeclarations()) {
    const auto [Name, Parameters] = ParseDeclaration(QString::fromUtf8(Declaration.data(), Declaration.size()));
    Names << Name;
    Hints << Parameters.join(u',');
  }
  EXPECT_EQ(Data.LookupList(), Names);
  for (int Index = 0; Index < Data.InsertList().size() && Index < Hints.size(); ++Index) {
    QStringList Shown;
    for (const QString& Parameter : Data.InsertList()[Index].split(QStringLiteral("\", \""))) {
      Shown << Parameter.section(u':', 0, 0).remove(u'"').trimmed();
    }
    EXPECT_EQ(Shown.join(u','), Hints[Index]) << Names[Index].toStdString();
  }

  script::TScript Script;
  scripting::RegisterRecordClasses(Script);
  for (const QString& Type : Data.ObjLookupList()) {
    // "Session" is the object of the session record's class.
    const QString ClassName = Type == QLatin1String("Session") ? QStringLiteral("TSSHSession") : Type;
    const script::TScriptClass* Class = Script.Registry().FindClass(ClassName.toStdString());
    ASSERT_NE(Class, nullptr) << Type.toStdString();
    for (const QString& Member : ReadListFile(Folder + Type + ".met")) {
      if (Member == QLatin1String("Free")) continue;  // the interpreter's own on every object
      const std::string Upper = Member.toUpper().toStdString();
      EXPECT_TRUE(Class->FindProperty(Upper) != nullptr || Class->FindMethod(Upper) != nullptr)
          << Type.toStdString() << "." << Member.toStdString();
    }
  }
}

}  // namespace corvane::editor::test
