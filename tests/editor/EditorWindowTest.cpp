// The editor's window driven as a user would: files, the save question, recent files, the
// insertions, find and replace, and the two completion proposals.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include "EditorTestSupport.h"
#include "editor/ScanKeywordThread.h"
#include "editor/UMainForm.h"
#include "editor/FindDialog.h"
#include "editor/synedit/SynCompletionProposal.h"
#include "editor/synedit/SynEdit.h"

namespace corvane::editor::test {

// Each test drives a real TMainForm whose dialogs are answered by TScriptedDialogs. A test queues
// its answers first and then triggers an action by name, because the dialog call takes its answer
// from the queue while the action runs. Settings and data live in the fixture's temporary folder,
// so the recent files start out empty for each test.
class EditorWindow : public TEditorFixture {
protected:
  // The base runs first: it sets CORVANE_DATA_DIR and the settings path, which have to be in place
  // before the form is built.
  void SetUp() override {
    TEditorFixture::SetUp();
    auto Owned = std::make_unique<TScriptedDialogs>();
    // The raw pointer is taken before the move, since Owned is null afterwards. The form owns the
    // dialogs, so Dialogs is valid only as long as that form lives.
    Dialogs = Owned.get();
    Form = std::make_unique<TMainForm>(std::move(Owned), StartFile);
    Form->show();
  }
  // The form goes before the base unsets CORVANE_DATA_DIR, so its destruction still runs in the
  // environment it was built in.
  void TearDown() override {
    Form.reset();
    TEditorFixture::TearDown();
  }

  void Trigger(const char* Name) { Form->Action(QLatin1String(Name))->trigger(); }
  bool Enabled(const char* Name) { return Form->Action(QLatin1String(Name))->isEnabled(); }
  TSynEdit& Editor() { return *Form->Editor(); }
  // Sends one key event per character, so the text takes the same path as a user's typing,
  // including completion and the modified state. SetLines replaces the text directly instead.
  void Type(const QString& Text) { QTest::keyClicks(&Editor(), Text); }

  // Empty here, which means no file at start. A derived fixture must fill it before the form is
  // constructed.
  QString StartFile;
  TScriptedDialogs* Dialogs = nullptr;
  std::unique_ptr<TMainForm> Form;
};

TEST_F(EditorWindow, OpensEditsSavesAndListsRecentFiles) {
  const QString File = Path("a.pas");
  WriteFile(File, "begin\r\nend.\r\n");
  Dialogs->FileAnswers = {File};
  Trigger("actOpen");
  EXPECT_EQ(Editor().Lines(), (QStringList{"begin", "end."}));
  EXPECT_EQ(Form->DocumentName(), File);
  EXPECT_FALSE(Editor().Modified());
  EXPECT_FALSE(Enabled("actSave"));
  EXPECT_NE(Form->ScanThread(), nullptr);  // Open starts a keyword scan

  // Arguments are column, then row, both from 1. Column 6 is just behind the five letters of
  // "begin"; the eight typed characters move the caret to column 14, which the status text shows.
  Editor().SetCaretXY(6, 1);
  Type(" x := 1;");
  EXPECT_TRUE(Editor().Modified());
  EXPECT_TRUE(Enabled("actSave"));
  EXPECT_EQ(Form->StatusText(), "Row: 1 Col: 14 Modified INS");
  Trigger("actSave");
  // The file was written with CRLF, but saving writes plain LF and keeps the final line break.
  EXPECT_EQ(ReadFile(File), "begin x := 1;\nend.\n");
  EXPECT_FALSE(Editor().Modified());

  const QString Other = Path("b.pas");
  Dialogs->FileAnswers = {Other};
  Trigger("actSaveAs");
  EXPECT_EQ(Dialogs->Asked.last(), "Save:" + File);  // starts with the document's own name
  EXPECT_EQ(Form->DocumentName(), Other);
  EXPECT_EQ(Form->Mru().Items(), (QStringList{Other, File}));

  // Written back when the window closes, read when the next one is shown.
  EXPECT_TRUE(Form->close());
  // The new form is built before the assignment destroys the old one, so the list must already
  // have been stored by close(). The old dialogs go with the old form, and Dialogs must not be
  // used from here on.
  Form = std::make_unique<TMainForm>(std::make_unique<TScriptedDialogs>());
  Form->show();
  EXPECT_EQ(Form->Mru().Items(), (QStringList{Other, File}));
}

TEST_F(EditorWindow, NewAsksToSaveAndCancelKeepsEverything) {
  Type("x");
  Dialogs->SaveAnswers = {QMessageBox::Cancel};
  Trigger("actNew");
  EXPECT_EQ(Editor().Lines(), QStringList{"x"});
  // Cancel ends the action before a scan is started, so there is still no thread.
  EXPECT_EQ(Form->ScanThread(), nullptr);

  Dialogs->SaveAnswers = {QMessageBox::No};
  Trigger("actNew");
  EXPECT_EQ(Editor().Lines(), TMainForm::MakeEmptyScript());
  EXPECT_EQ(TMainForm::MakeEmptyScript().size(), 27);
  EXPECT_FALSE(Editor().Modified());
  EXPECT_TRUE(Form->DocumentName().isEmpty());
  EXPECT_NE(Form->ScanThread(), nullptr);  // highlighting on and a scan for the unnamed script
  EXPECT_NE(Editor().Highlighter(), nullptr);

  // Yes for an unnamed script proposes NewScript.tkrb; cancelling that goes on without saving.
  Type("y");
  // FileAnswers is empty at this point, so the file dialog that follows Yes returns an empty name,
  // which stands for a cancelled dialog.
  Dialogs->SaveAnswers = {QMessageBox::Yes};
  Trigger("actNew");
  EXPECT_EQ(Dialogs->Asked.last(), "Save:NewScript.tkrb");
  EXPECT_EQ(Editor().Lines(), TMainForm::MakeEmptyScript());
}

TEST_F(EditorWindow, SaveNeedsAModifiedTextThatIsNotBlank) {
  // A space, a tab and a line break modify the document but leave it blank. The actions therefore
  // depend on the content as well as on Modified().
  Type(" ");
  QTest::keyClick(&Editor(), Qt::Key_Tab);
  QTest::keyClick(&Editor(), Qt::Key_Return);
  EXPECT_TRUE(Editor().Modified());
  EXPECT_FALSE(Enabled("actSave"));
  EXPECT_FALSE(Enabled("actSaveAs"));
  EXPECT_FALSE(Enabled("actSelAll"));
  Type("end.");
  EXPECT_TRUE(Enabled("actSave"));
  const QString File = Path("new.tkrb");
  Dialogs->FileAnswers = {File};
  Trigger("actSave");
  EXPECT_EQ(Dialogs->Asked.last(), "Save:NewScript.tkrb");
  EXPECT_EQ(Form->DocumentName(), File);
  EXPECT_TRUE(QFileInfo::exists(File));
  EXPECT_EQ(Form->Mru().Items(), QStringList{File});
}

TEST_F(EditorWindow, TemplatesStartInTheDataFolderAndCancelGivesTheSkeletonWithoutHighlighting) {
  // One queued empty name is a cancelled dialog.
  Dialogs->FileAnswers = {QString()};
  Trigger("actWizard");
  EXPECT_EQ(Dialogs->Asked.last(), "Template:" + Form->ConfPath() + "Scripts/");
  EXPECT_EQ(Editor().Lines(), TMainForm::MakeEmptyScript());
  EXPECT_EQ(Editor().Highlighter(), nullptr);
  EXPECT_EQ(Form->ScanThread(), nullptr);

  const QString Template = Path("templates/Log.pas");
  WriteFile(Template, "begin\n  AddToLog('x');\nend.\n");
  Dialogs->FileAnswers = {Template};
  Trigger("actWizard");
  // The template's text follows a line naming its source and an empty line. The document itself
  // stays unnamed, so a later save asks for a name instead of writing over the template.
  EXPECT_EQ(Editor().Lines(), (QStringList{"// Initialized from template: " + Template, "", "begin", "  AddToLog('x');",
                                           "end."}));
  EXPECT_TRUE(Form->DocumentName().isEmpty());
  EXPECT_NE(Form->ScanThread(), nullptr);
  Dialogs->FileAnswers = {QString()};
  // SaveAnswers is empty, so a save question at this point would fail the test.
  Trigger("actWizard");
  EXPECT_EQ(Dialogs->Asked.last(), "Template:" + Path("templates"));  // the last choice's folder
}

TEST_F(EditorWindow, DroppedFilesOpenOnlyTheFirst) {
  WriteFile(Path("1.pas"), "one\n");
  WriteFile(Path("2.pas"), "two\n");
  WriteFile(Path("3.pas"), "three\n");
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(Path("1.pas")), QUrl::fromLocalFile(Path("2.pas")), QUrl::fromLocalFile(Path("3.pas"))});
  // A drop reaches the widget that accepted the drag's entry.
  QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  // Drag events are sent to the viewport because that is the child widget in which a scroll area
  // receives them. The events hold only a pointer to Data, which must outlive both calls.
  QApplication::sendEvent(Editor().viewport(), &Enter);
  ASSERT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Editor().viewport(), &Drop);
  EXPECT_EQ(Editor().Lines(), QStringList{"one"});
  EXPECT_EQ(Form->DocumentName(), Path("1.pas"));
  EXPECT_EQ(Form->Mru().Items(), QStringList{Path("1.pas")});
  EXPECT_EQ(Form->ScanThread(), nullptr);  // a drop starts no scan
}

TEST_F(EditorWindow, RecentFilesKeepFifteenMostRecentFirstAndLinksEscapePaths) {
  QStringList Files;
  // Two more files than the list holds: f0 and f1 fall out, which leaves f16 first and f2 last.
  for (int Index = 0; Index < 17; ++Index) {
    Files << Path(QString("f%1.pas").arg(Index));
    WriteFile(Files.last(), "x\n");
    Dialogs->FileAnswers = {Files.last()};
    Trigger("actOpen");
  }
  ASSERT_EQ(Form->Mru().Items().size(), 15);
  EXPECT_EQ(Form->Mru().Items().first(), Files[16]);
  EXPECT_EQ(Form->Mru().Items().last(), Files[2]);
  // f5 is still in the list, so opening it again moves it to the front and the count stays at 15
  // instead of gaining a duplicate.
  Dialogs->FileAnswers = {Files[5]};
  Trigger("actOpen");
  EXPECT_EQ(Form->Mru().Items().first(), Files[5]);
  EXPECT_EQ(Form->Mru().Items().size(), 15);

  // A path with markup in it is one link that opens exactly that file.
  const QString Odd = Path("a\"b<i>&amp;.pas");
  WriteFile(Odd, "odd\n");
  Dialogs->FileAnswers = {Odd};
  Trigger("actOpen");
  Form->ShowBackstage();
  const QString Caption = Form->RecentFilesLabel()->text();
  EXPECT_FALSE(Caption.contains("<i>"));
  EXPECT_TRUE(Caption.startsWith("<a href=\"" + Odd.toHtmlEscaped() + "\">"));
  // Parsing the caption yields the address a click would deliver. The literal "&amp;" in the file
  // name shows why the ampersand needs escaping too: unescaped, it would come back as "&" and name
  // another file.
  QTextDocument Parsed;
  Parsed.setHtml(Caption);
  const QString Href = Parsed.begin().begin().fragment().charFormat().anchorHref();
  EXPECT_EQ(Href, Odd);
  // Another file is opened first, so that the click has to change the text and the odd path is no
  // longer at the front of the list.
  Dialogs->FileAnswers = {Files[7]};
  Trigger("actOpen");
  Form->lbMRULinkClick(Href);
  EXPECT_EQ(Editor().Lines(), QStringList{"odd"});
  EXPECT_EQ(Form->Mru().Items().first(), Files[7]);  // the entry keeps its place
}

TEST_F(EditorWindow, InsertionsGoIntoTheDocumentAndLeaveTheClipboardAlone) {
  // An image is used because an insertion that went through the clipboard as text would replace
  // it.
  QImage Picture(4, 4, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  QApplication::clipboard()->setImage(Picture);
  Editor().SetLines({"begin", "end."});
  Editor().SetCaretXY(3, 2);
  Trigger("actUserVarDec");
  // The declaration goes in at the caret, between "en" and "d.", without a line of its own.
  EXPECT_EQ(Editor().LineText(2), "enUser: TCorvaneUser;d.");
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());

  QApplication::clipboard()->setText("kept");
  Editor().SetLines({"begin", "  ", "end."});
  Editor().SetCaretXY(3, 2);
  Trigger("actUsrObj");
  // The first line is indented by the two blanks already before the caret. The inserted text ends
  // in a line break, which leaves the empty line above "end.".
  EXPECT_EQ(Editor().Lines(), (QStringList{"begin", "  User := TCorvaneUser.Create;",
                                           "  if User.LoadFromDB('user-name-or-id') then", "  try",
                                           "    // add your code here", "    User.SaveChanges;", "  finally",
                                           "    User.Free;", "  end;", "", "end."}));
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(EditorWindow, FindAndReplaceReportWhatTheyDid) {
  Editor().SetLines({"a := Foo; foo := FOO;", "food"});
  Editor().SetCaretXY(1, 1);
  // With the third value set the search respects case: it passes "Foo" at column 6 and selects
  // "foo" at columns 11 to 13, leaving the caret at 14.
  Form->DoFind({"foo", {}, true, false, false, false});
  EXPECT_EQ(Editor().textCursor().selectedText(), "foo");
  EXPECT_EQ(Editor().CaretX(), 14);
  Form->DoFind({"", {}, false, false, false, false});
  Form->DoFind({"bar", {}, false, false, false, false});
  // One beep for the empty search text and one for the text that is not found. The counter is
  // never reset, so the failed replacement below brings it to 3.
  EXPECT_EQ(Dialogs->Beeps, 2);

  Editor().SetCaretXY(1, 1);
  // The fourth value limits matches to whole words, which spares "food"; the last one replaces all
  // matches instead of one. Case is ignored, so Foo, foo and FOO make three.
  Form->DoReplace({"foo", "Bar", false, true, false, true});
  EXPECT_EQ(Editor().Lines(), (QStringList{"a := Bar; Bar := Bar;", "food"}));
  EXPECT_EQ(Dialogs->Messages, QStringList{"3 occurrences of \"foo\" were replaced with \"Bar\""});
  Form->DoReplace({"zzz", "y", false, false, false, true});
  EXPECT_EQ(Dialogs->Beeps, 3);
  Editor().SetCaretXY(1, 2);
  Form->DoReplace({"food", "meal", false, false, false, false});
  EXPECT_EQ(Editor().LineText(2), "meal");
  EXPECT_EQ(Dialogs->Messages.size(), 1);  // a single replacement reports nothing
}

TEST_F(EditorWindow, MemberListOpensAfterADotOnAScannedVariable) {
  Dialogs->SaveAnswers = {QMessageBox::No};
  // A fresh window has no scan thread. New starts one, and the text set next is then scanned as a
  // change.
  Trigger("actNew");
  Editor().SetLines({"var User: TCorvaneUser;", "begin", "  ", "end."});
  // The scan delivers its pairs through the main thread, so the wait has to process events; a
  // plain sleep would never see them.
  ASSERT_TRUE(WaitFor([&] { return !Form->AssocList().isEmpty(); }));
  EXPECT_EQ(Form->AssocList(), (TAssocList{{"User", "TCorvaneUser"}}));

  Editor().SetCaretXY(3, 3);
  Type("User.");
  TSynCompletionProposal& Members = *Form->MemberProposal();
  ASSERT_TRUE(WaitFor([&] { return Members.Active(); }));
  EXPECT_EQ(Members.Title, "User (instance of TCorvaneUser)");
  // The shown lines come from the .lul file without their style marks, while the text inserted
  // below comes from the matching .met line.
  EXPECT_EQ(Members.VisibleItems(), (QStringList{"LoadFromDB(uid: string): boolean", "SaveChanges", "Username"}));
  Type("sa");
  EXPECT_EQ(Members.VisibleItems(), QStringList{"SaveChanges"});
  // While the list is open, Return accepts the entry and replaces the typed "sa" instead of
  // breaking the line. The same key further down, with the list closed, starts a new line.
  QTest::keyClick(&Editor(), Qt::Key_Return);
  EXPECT_FALSE(Members.Active());
  EXPECT_EQ(Editor().LineText(3), "  User.SaveChanges");

  // A word that is neither a variable nor an object name opens nothing.
  Type(";");
  QTest::keyClick(&Editor(), Qt::Key_Return);
  Type("Other.");
  // That nothing opens cannot be waited for as a condition, so a fixed time passes with events
  // processed. A pause shorter than the list's opening delay would prove nothing.
  QTest::qWait(900);
  EXPECT_FALSE(Members.Active());
}

TEST_F(EditorWindow, ParameterHintMarksTheArgumentTheCaretIsIn) {
  Editor().SetLines({"begin", "  ", "end."});
  Editor().SetCaretXY(3, 2);
  Type("Format(");
  TSynCompletionProposal& Hint = *Form->ParamsProposal();
  ASSERT_TRUE(WaitFor([&] { return Hint.Active(); }));
  EXPECT_EQ(Hint.CurrentIndex, 0);
  EXPECT_EQ(Hint.ItemList, QStringList{"\"Fmt: string\", \"Args: array of const\", \"Extra: integer\""});
  // The quotes around each parameter are dropped and the current one is set in bold.
  EXPECT_EQ(Hint.HintText(), "\\style{+B}Fmt: string\\style{-B}, Args: array of const, Extra: integer");
  Type("'%d', ");
  EXPECT_EQ(Hint.CurrentIndex, 1);
  // The index is the number of commas before the caret within the call. Commas inside brackets
  // count as well, so "[1, 2], " would give 3 here instead of 2.
  Type("[1], ");
  EXPECT_EQ(Hint.CurrentIndex, 2);
  Type("3)");
  EXPECT_FALSE(Hint.Active());
}

TEST_F(EditorWindow, ClosingAsksToSaveAndCancelKeepsTheWindow) {
  Type("x");
  Dialogs->SaveAnswers = {QMessageBox::Cancel};
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Form->isVisible());
  Dialogs->SaveAnswers = {QMessageBox::No};
  EXPECT_TRUE(Form->close());
}

TEST_F(EditorWindow, FileErrorsAreReportedAndStopTheOperation) {
  Dialogs->FileAnswers = {Path("missing.pas")};
  Trigger("actOpen");
  ASSERT_EQ(Dialogs->Messages.size(), 1);
  EXPECT_TRUE(Dialogs->Messages[0].startsWith("Error: Cannot open file")) << Dialogs->Messages[0].toStdString();
  EXPECT_TRUE(Form->DocumentName().isEmpty());
}

TEST_F(EditorWindow, AFailedSaveOnClosingKeepsTheWindowAndTheText) {
  const QString File = Path("gone/a.pas");
  WriteFile(File, "begin\n");
  Dialogs->FileAnswers = {File};
  Trigger("actOpen");
  Type("x");
  // Without its folder the file cannot be created, so the Yes below leads to a failed save. Unlike
  // a cancelled file name under New, this stops the operation and keeps the text modified.
  QDir(Path("gone")).removeRecursively();  // the document's folder went away
  Dialogs->SaveAnswers = {QMessageBox::Yes};
  EXPECT_FALSE(Form->close());
  ASSERT_EQ(Dialogs->Messages.size(), 1);
  EXPECT_TRUE(Dialogs->Messages[0].startsWith("Error: Cannot create file")) << Dialogs->Messages[0].toStdString();
  EXPECT_TRUE(Editor().Modified());
  EXPECT_EQ(Editor().Lines(), QStringList{"xbegin"});
  Dialogs->SaveAnswers = {QMessageBox::No};
  EXPECT_TRUE(Form->close());
}

using EditorDataFolder = TEditorFixture;

// Uses the plain fixture because the form may only be built after the variable has been changed.
// Nobody, not even root, can create a folder under /proc, so the result does not depend on the
// user running the test.
TEST_F(EditorDataFolder, RunsWithoutWriteAccessToTheDataFolder) {
  // A data folder that cannot be made: no completion data, no error box, editing works.
  qputenv("CORVANE_DATA_DIR", "/proc/corvane-editor-test/");
  auto Owned = std::make_unique<TScriptedDialogs>();
  TScriptedDialogs& Dialogs = *Owned;
  TMainForm Form(std::move(Owned));
  Form.show();
  EXPECT_FALSE(QFileInfo::exists("/proc/corvane-editor-test"));
  EXPECT_TRUE(Form.CompletionData().ObjLookupList().isEmpty());
  Dialogs.SaveAnswers = {QMessageBox::No};
  Form.Action("actNew")->trigger();
  EXPECT_EQ(Form.Editor()->Lines(), TMainForm::MakeEmptyScript());
  EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

class EditorWindowWithFile : public EditorWindow {
protected:
  // Calls the base fixture directly and skips EditorWindow::SetUp, which would build the form
  // before the start file is written. TearDown is inherited unchanged.
  void SetUp() override {
    TEditorFixture::SetUp();
    StartFile = Path("start.pas");
    WriteFile(StartFile, "begin\nend.\n");
    auto Owned = std::make_unique<TScriptedDialogs>();
    Dialogs = Owned.get();
    Form = std::make_unique<TMainForm>(std::move(Owned), StartFile);
    Form->show();
  }
};

TEST_F(EditorWindowWithFile, OpensTheFileGivenAtStartWithoutAScan) {
  EXPECT_EQ(Editor().Lines(), (QStringList{"begin", "end."}));
  EXPECT_FALSE(Editor().Modified());
  EXPECT_EQ(Form->DocumentName(), StartFile);
  EXPECT_EQ(Form->Mru().Items().first(), StartFile);
  EXPECT_NE(Editor().Highlighter(), nullptr);
  // The start file gets highlighting but no scan, as opposed to a file opened with actOpen.
  EXPECT_EQ(Form->ScanThread(), nullptr);
}

}  // namespace corvane::editor::test
