// Pictures of the editor's windows for people to look at: taken only when
// CORVANE_SCREENSHOT_DIR names a folder (scripts/screenshots.sh sets it).
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QTabWidget>

#include "EditorTestSupport.h"
#include "console/skin/CorvaneBlack.h"
#include "editor/DPageSetup.h"
#include "console/Backstage.h"
#include "editor/UMainForm.h"
#include "editor/synedit/SynCompletionProposal.h"
#include "editor/synedit/SynEdit.h"

namespace corvane::editor::test {

namespace {

// The screen where Window is, so pop-ups over it are in the picture too.
void Save(QWidget& Window, const QString& Name) {
  // qWait keeps handling events, so the window and its pop-ups get painted before the picture is
  // taken.
  QTest::qWait(200);
  const QRect Frame = Window.frameGeometry();
  QPixmap Picture = Window.screen()->grabWindow(0, Frame.x(), Frame.y(), Frame.width(), Frame.height());
  // A null picture means the platform did not let the screen be read. The widget is then drawn by
  // itself, and separate pop-up windows are absent from the picture.
  if (Picture.isNull()) Picture = Window.grab();
  const QString Folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
  EXPECT_TRUE(Picture.save(Folder + "/editor-" + Name + ".png")) << Name.toStdString();
}

}  // namespace

using Screenshots = TEditorFixture;

TEST_F(Screenshots, EditorPreviewAndPageSetup) {
  // The skip comes before anything is changed, so an ordinary test run costs nothing here.
  if (qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOT_DIR")) GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
  console::RegisterSkinPainters(Application());
  // The completion data that ships with the editor.
  QDir(FData + "MetaData").removeRecursively();
  // QFile::copy does not overwrite, so the folder was removed first and is made anew. FData has to
  // end with a separator, as the names are simply appended.
  QDir().mkpath(FData + "MetaData");
  for (const QString& Name : QDir(CORVANE_EDITOR_DATA_DIR "/MetaData").entryList(QDir::Files)) {
    QFile::copy(CORVANE_EDITOR_DATA_DIR "/MetaData/" + Name, FData + "MetaData/" + Name);
  }
  const QString Script = Path("UploadGuard.pas");
  // The script has comments in both styles, keywords, strings and a hex number, so the picture
  // shows how each of them is coloured.
  WriteFile(Script,
            "// Refuses uploads of program files and records who tried.\n"
            "var\n"
            "  User: TCorvaneUser;\n"
            "  Ext: string;\n"
            "begin\n"
            "  Ext := LowerCase(ExtractFileExt(ObjectName));\n"
            "  if (Ext = '.exe') or (Ext = '.sh') then\n"
            "  begin\n"
            "    Session.AllowNextOperation := False;\n"
            "    { remember the attempt on the account }\n"
            "    User := TCorvaneUser.Create;\n"
            "    try\n"
            "      if User.LoadFromDB(Session.UserID) then\n"
            "        AddToLog('Refused ' + ObjectName + ' for ' + User.Username + ', size ' + IntToStr($FF));\n"
            "    finally\n"
            "      User.Free;\n"
            "    end;\n"
            "  end;\n"
            "end.\n");
  auto Owned = std::make_unique<TScriptedDialogs>();
  TScriptedDialogs* Dialogs = Owned.get();
  TMainForm Form(std::move(Owned));
  Form.resize(1100, 720);
  // A fixed size and place keep the pictures comparable from run to run.
  Form.move(0, 0);
  Form.show();
  QApplication::setActiveWindow(&Form);
  // The scripted answer must be in place before the action asks for a file.
  Dialogs->FileAnswers = {Script};
  Form.Action("actOpen")->trigger();
  // The picture must not be taken while the association list is still empty.
  ASSERT_TRUE(WaitFor([&] { return !Form.AssocList().isEmpty(); }));
  TSynEdit& Editor = *Form.Editor();
  Editor.setFocus();
  // Row 17 is the "    end;" that closes the try block. Its eight characters put column 9 behind
  // the semicolon, so Return opens a new line with the same indent.
  Editor.SetCaretXY(9, 17);
  QTest::keyClick(&Editor, Qt::Key_Return);
  QTest::keyClicks(&Editor, "User.");
  // The picture has to show the member list open, so the test waits for it after the typed point.
  ASSERT_TRUE(WaitFor([&] { return Form.MemberProposal()->Active(); }));
  Save(Form, "editor");
  // Closes the list, so that the keys typed next go into the text and not into a choice.
  QTest::keyClick(&Editor, Qt::Key_Escape);

  QTest::keyClicks(&Editor, "SaveChanges;");
  QTest::keyClick(&Editor, Qt::Key_Return);
  QTest::keyClicks(&Editor, "FileCopy(");
  ASSERT_TRUE(WaitFor([&] { return Form.ParamsProposal()->Active(); }));
  // Typed past the first comma, so the hint is pictured with the caret in the second argument.
  QTest::keyClicks(&Editor, "ObjectName, ");
  Save(Form, "parameter-hint");

  Form.ShowBackstage();
  Save(Form, "recent-files");
  Form.Backstage()->SetActiveTab(1);
  Save(Form, "preview");

  TPageSetupDlg& Dialog = *Form.PageSetupDlg();
  // The fields are filled before the dialog is shown, as they take their values from the print
  // settings.
  Dialog.SetValues(Form.SynEditPrint());
  Dialog.move(40, 40);
  Dialog.show();
  Save(Dialog, "page-setup-margins");
  Dialog.Pages()->setCurrentIndex(1);
  Save(Dialog, "page-setup-header");
  // Closes the dialog without GetValues, so the print settings stay as they were.
  Dialog.reject();
}

}  // namespace corvane::editor::test
