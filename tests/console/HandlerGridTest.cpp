// The grids of the console's tables: the handler grid's script cell, its navigator and sorting,
// and the file dialog filters of its script button.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include "console/FileDialogs.h"
#include "console/GridDelegates.h"
#include "console/HandlerGrid.h"
#include "console/LocDM.h"
#include "tests/console/ConsoleTestSupport.h"

namespace corvane::console {
namespace {

using test::TModalHandler;

// Tests the handler grid on a live TLocDM: the checks of the script cell, its file button, the
// navigator, the sorting and the conversion of dialog filters. The fixture creates a script file
// in a temporary folder and gives the table one row with event 10 before each test. Changes go in
// through the delegate, the editor, the buttons or the table itself, and results are read from the
// table or from the sorted proxy.
class HandlerGridTest : public ::testing::Test {
protected:
  HandlerGridTest() {
    Script = Folder.filePath(QStringLiteral("audit.pas"));
    // Opening for writing creates the empty file, which must exist because the script cell refuses
    // a path without one.
    QFile(Script).open(QIODevice::WriteOnly);
    LocDM.dxEvtHandlers->AppendRecord({{fields::ScriptFile, Script}, {fields::Event, 10}});
  }

  // Hands Text over from the script cell's editor of the first row, as leaving the cell does.
  void CommitScript(const QString& Text) {
    // The refusal box belongs to the editor's window, which must outlive the hand-over.
    QLineEdit Editor(&Grid);
    Editor.setText(Text);
    Grid.ScriptDelegate()->setModelData(&Editor, Grid.Proxy(), Grid.Proxy()->index(0, 0));
  }

  QTemporaryDir Folder;
  QString Script;
  int Modified = 0;
  TLocDM LocDM{[this] { ++Modified; }};
  // Declared after LocDM, whose tables it refers to, so that it is destroyed before them.
  THandlerGrid Grid{*LocDM.dxEvtHandlers, *LocDM.dxEvents, nullptr};
};

TEST_F(HandlerGridTest, ScriptCellRefusesEmptyAndMissingFiles) {
  const struct {
    QString Text;
    const char* Refusal;
  } Cases[] = {{QString(), "The script file cannot be empty"},
               {QStringLiteral("/nonexistent/x.pas"), "The script file could not be found"}};
  for (const auto& Case : Cases) {
    QString Text;
    TModalHandler Box;
    Box.Answer(QMessageBox::Ok, &Text);
    CommitScript(Case.Text);
    // The wait covers a box that opens only after the hand-over has returned; Text means nothing
    // until the step has run.
    ASSERT_TRUE(test::WaitFor([&] { return Box.Done(); }));
    EXPECT_EQ(Text, QLatin1String(Case.Refusal));
    EXPECT_EQ(LocDM.dxEvtHandlers->Value(0, fields::ScriptFile).toString(), Script);
  }
  const QString Other = Folder.filePath(QStringLiteral("other.js"));
  QFile(Other).open(QIODevice::WriteOnly);
  CommitScript(Other);
  EXPECT_EQ(LocDM.dxEvtHandlers->Value(0, fields::ScriptFile).toString(), Other);
  // An accepted script starts an edit but does not post it, so the row is still pending here.
  EXPECT_EQ(LocDM.dxEvtHandlers->State(), TDataSetState::dsEdit);
}

TEST_F(HandlerGridTest, ScriptButtonPutsTheChosenFileIntoTheRow) {
  const QString Chosen = Folder.filePath(QStringLiteral("chosen.bas"));
  QFile(Chosen).open(QIODevice::WriteOnly);
  // Replacing the chooser keeps a real file dialog out of the test and shows which path it is
  // given.
  Grid.ScriptDelegate()->ChooseFile = [&](QWidget*, const QString& Current) {
    EXPECT_EQ(Current, Script);
    return Chosen;
  };
  Grid.View()->edit(Grid.Proxy()->index(0, 0));
  auto* Editor = Grid.View()->findChild<QLineEdit*>();
  ASSERT_NE(Editor, nullptr);
  ASSERT_FALSE(Editor->actions().isEmpty());
  // The script button is the editor's first action. Triggering it must reach the table without the
  // cell being left.
  Editor->actions().front()->trigger();
  EXPECT_EQ(LocDM.dxEvtHandlers->Value(0, fields::ScriptFile).toString(), Chosen);
}

TEST_F(HandlerGridTest, NavigatorAddsPostsAndSortsByEventThenPriority) {
  LocDM.dxEvtHandlers->AppendRecord({{fields::ScriptFile, Script}, {fields::Event, 230}, {fields::Priority, 1}});
  LocDM.dxEvtHandlers->AppendRecord({{fields::ScriptFile, Script}, {fields::Event, 10}, {fields::Priority, 5}});
  const auto ShownEvents = [&] {
    std::vector<std::pair<int, int>> Shown;
    for (int Row = 0; Row < Grid.Proxy()->rowCount(); ++Row) {
      Shown.emplace_back(Grid.Proxy()->index(Row, 1).data(Qt::EditRole).toInt(),
                         Grid.Proxy()->index(Row, 2).data(Qt::EditRole).toInt());
    }
    return Shown;
  };
  // The fixture's row sets no priority and shows 10, so the later row with event 10 and priority 5
  // comes before it.
  EXPECT_EQ(ShownEvents(), (std::vector<std::pair<int, int>>{{10, 5}, {10, 10}, {230, 1}}));

  EXPECT_FALSE(Grid.btnPost->isEnabled());
  Modified = 0;
  LocDM.dxEvtHandlers->Append();
  EXPECT_TRUE(Grid.btnPost->isEnabled());
  EXPECT_TRUE(Grid.btnCancel->isEnabled());
  Grid.btnCancel->click();
  EXPECT_EQ(LocDM.dxEvtHandlers->RecordCount(), 3);
  EXPECT_FALSE(Grid.btnPost->isEnabled());
  EXPECT_EQ(Modified, 1) << "the insert counted; its cancel adds nothing";
}

TEST(FileDialogs, FiltersBecomeQtNameFilters) {
  EXPECT_EQ(NameFilters(QLatin1String(ScriptFileFilter)),
            (QStringList{QStringLiteral("All known Script files (*.pas *.js *.cpp *.bas)"),
                         QStringLiteral("Pascal Scripts (*.pas)"), QStringLiteral("JavaScript (*.js)"),
                         QStringLiteral("C++ Scripts (*.cpp)"), QStringLiteral("Basic Scripts (*.bas)"),
                         QStringLiteral("All Files (*)")}));
  // A filter pairs a label with a pattern after the bar. Qt takes the pattern from the label's
  // parentheses, so one pair gives one entry.
  EXPECT_EQ(NameFilters(QStringLiteral("Corvane Backup Files (*.cbak)|*.cbak")),
            QStringList{QStringLiteral("Corvane Backup Files (*.cbak)")});
}

}  // namespace
}  // namespace corvane::console
