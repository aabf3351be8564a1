// Printing: the print settings the window starts with, the page setup dialog reading and
// writing them, and printed pages read back from a PDF file with pdftotext and pdffonts.
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

#include "EditorTestSupport.h"
#include "editor/DPageSetup.h"
#include "console/Backstage.h"
#include "editor/UMainForm.h"
#include "editor/synedit/SynEdit.h"
#include "editor/synedit/SynEditPrint.h"

namespace corvane::editor::test {

namespace {

// The text of a PDF file, pages separated by form feeds; bounded in time.
QString PdfText(const QString& File) {
  QProcess Tool;
  // The -layout switch keeps what stands on one printed row in one text line, which the header
  // tests count on; "-" sends the text to standard output.
  Tool.start("pdftotext", {"-layout", File, "-"});
  // waitForFinished also gives false when the tool could not be started, so a missing pdftotext
  // ends here too. The second wait lets the killed process end before QProcess is destroyed. The
  // caller sees an empty string.
  if (!Tool.waitForFinished(20000)) {
    Tool.kill();
    Tool.waitForFinished(2000);
    return {};
  }
  return QString::fromUtf8(Tool.readAllStandardOutput());
}

// Reads the table pdffonts prints, a row per font with its name, under the same time limit as
// PdfText and with the same empty result on failure.
QString PdfFonts(const QString& File) {
  QProcess Tool;
  Tool.start("pdffonts", {File});
  if (!Tool.waitForFinished(20000)) {
    Tool.kill();
    Tool.waitForFinished(2000);
    return {};
  }
  return QString::fromUtf8(Tool.readAllStandardOutput());
}

// The lines of Text holding a run of at least twenty x.
qsizetype RowsOfX(const QString& Text) {
  const QStringList Lines = Text.split('\n');
  // A longer run counts as well, but a row counts once however many x it holds. The minimum of
  // twenty keeps ordinary words with an x out of the count.
  return std::count_if(Lines.begin(), Lines.end(), [](const QString& Line) { return Line.contains(QString(20, 'x')); });
}

// Splitting an empty text would give a list with one empty string, so an empty box is caught first
// and gives an empty list.
QStringList BoxLines(const QTextEdit* Box) {
  return Box->document()->isEmpty() ? QStringList() : Box->toPlainText().split('\n');
}

}  // namespace

// Runs a shown main form whose dialogs are answered by a script. Tests move values with SetValues
// and GetValues on the page setup dialog, and print with PrintToPdf, which goes through the form's
// own print action.
class Printing : public TEditorFixture {
protected:
  void SetUp() override {
    TEditorFixture::SetUp();
    auto Owned = std::make_unique<TScriptedDialogs>();
    // The raw pointer is taken before the move, as the form owns the object from then on. It may
    // be used only while Form lives.
    Dialogs = Owned.get();
    Form = std::make_unique<TMainForm>(std::move(Owned));
    Form->show();
    Dialog = Form->PageSetupDlg();
    // Error texts are collected instead of shown, so a test can compare them.
    Dialog->OnError = [this](QWidget*, const QString& Text) { Errors << Text; };
  }
  void TearDown() override {
    // The form goes before the base fixture is taken down, the reverse of the order in SetUp.
    // Dialogs must not be used after this.
    Form.reset();
    TEditorFixture::TearDown();
  }

  // Prints the editor's text through the print action into a PDF file; returns its text.
  QString PrintToPdf(const QString& Name) {
    // The path has to be set before the action runs, and the file is read as soon as trigger()
    // returns, so printing must be complete by then.
    Dialogs->PdfFile = Path(Name);
    Form->Action("actPrint")->trigger();
    return PdfText(Dialogs->PdfFile);
  }

  // Not owned: it points into the object that was moved into Form.
  TScriptedDialogs* Dialogs = nullptr;
  std::unique_ptr<TMainForm> Form;
  TPageSetupDlg* Dialog = nullptr;
  QStringList Errors;
};

TEST_F(Printing, PrintsEveryPageWithHeaderAndFooterThroughThePrintDialogPath) {
  QStringList Lines{"begin"};
  // With "begin" and "end." this makes 122 lines, enough to need a second page.
  for (int Index = 1; Index <= 120; ++Index) Lines << QString("  AddToLog('line %1');").arg(Index);
  Lines << "end.";
  Form->Editor()->SetLines(Lines);
  const QString Text = PrintToPdf("script.pdf");
  ASSERT_FALSE(Text.isEmpty()) << "pdftotext gave nothing";
  // pdftotext ends pages with a form feed, the last one too, so the empty part behind it is
  // dropped to make the sizes comparable.
  const QStringList Pages = Text.split('\f', Qt::SkipEmptyParts);
  // The count is taken for the form's own printer, since the number of pages depends on its paper
  // and resolution.
  const int Count = Form->SynEditPrint().PageCount(Form->Printer());
  ASSERT_GE(Count, 2);
  ASSERT_EQ(Pages.size(), Count);
  for (int Page = 0; Page < Count; ++Page) {
    EXPECT_TRUE(Pages[Page].contains("[Untitled Script]")) << Page;
    EXPECT_TRUE(Pages[Page].contains("Printed on:")) << Page;
    // Pages are numbered from 1 in print: with three pages, index 0 must show "1/3" and index 2
    // "3/3".
    EXPECT_TRUE(Pages[Page].contains(QString("%1/%2").arg(Page + 1).arg(Count))) << Page;
    EXPECT_TRUE(Pages[Page].contains("Corvane Script Editor")) << Page;
  }
  EXPECT_TRUE(Pages.first().contains("begin"));
  EXPECT_TRUE(Text.contains("AddToLog('line 120');"));
  EXPECT_TRUE(Pages.last().contains("end."));
  EXPECT_EQ(Text.count("AddToLog("), 120);  // nothing lost or doubled between pages
}

TEST_F(Printing, OkWithoutChangesKeepsTheFourItemsInTheirBoxes) {
  Dialog->SetValues(Form->SynEditPrint());
  // The boxes hold the macros as written. They are replaced only in print, where $TITLE$ comes out
  // as "[Untitled Script]".
  EXPECT_EQ(BoxLines(Dialog->Box(TPageSetupDlg::hLeft)), QStringList{"$TITLE$"});
  EXPECT_EQ(BoxLines(Dialog->Box(TPageSetupDlg::hRight)), QStringList{"Printed on: $DATE$ $TIME$"});
  EXPECT_EQ(BoxLines(Dialog->Box(TPageSetupDlg::fRight)), QStringList{"$PAGENUM$/$PAGECOUNT$"});
  EXPECT_EQ(BoxLines(Dialog->Box(TPageSetupDlg::fLeft)), QStringList{"Corvane Script Editor"});
  EXPECT_TRUE(BoxLines(Dialog->Box(TPageSetupDlg::hCenter)).isEmpty());
  Dialog->accept();
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  Dialog->GetValues(Form->SynEditPrint());
  const THeaderFooter& Header = Form->SynEditPrint().Header;
  // An empty box yields no item, so the three header boxes give two items, left before right.
  ASSERT_EQ(Header.Count(), 2);
  EXPECT_EQ(Header.Item(0).Text, "$TITLE$");
  EXPECT_EQ(Header.Item(0).Alignment, TSynHeaderAlign::hfaLeft);
  EXPECT_EQ(Header.Item(1).Alignment, TSynHeaderAlign::hfaRight);
  EXPECT_DOUBLE_EQ(Header.Item(1).Font.pointSizeF(), 6);
  EXPECT_EQ(Form->SynEditPrint().Footer.Count(), 2);
  EXPECT_DOUBLE_EQ(Form->SynEditPrint().Margins.Millimetres(TSynEditPrintMargins::mLeft), 25);
}

TEST_F(Printing, UnitChangeConvertsTheShownMarginsAndBadNumbersKeepTheDialogOpen) {
  Dialog->SetValues(Form->SynEditPrint());
  QLineEdit* Left = Dialog->MarginField(TSynEditPrintMargins::mLeft);
  // The field is written in the system's number form, so the expected text is built the same way.
  // The shortest form gives "25" and, in a locale with a decimal comma, "2,5" for 2.5.
  EXPECT_EQ(Left->text(), QLocale::system().toString(25.0, 'g', QLocale::FloatingPointShortest));
  Dialog->Units()->setCurrentIndex(1);  // cm
  EXPECT_EQ(Left->text(), QLocale::system().toString(2.5, 'g', QLocale::FloatingPointShortest));

  // A number in another locale's form does not read: the box, and OK does not close.
  Dialog->show();
  // The trailing x makes this unreadable whether the locale uses a comma or a point.
  Dialog->MarginField(TSynEditPrintMargins::mTop)->setText("2,5x");
  Dialog->accept();
  EXPECT_EQ(Errors, QStringList{"Invalid number!"});
  EXPECT_TRUE(Dialog->isVisible());
  // The unit is still cm, so 3 has to arrive as 30 mm below.
  Dialog->MarginField(TSynEditPrintMargins::mTop)->setText(QLocale::system().toString(3.0));
  Dialog->accept();
  EXPECT_FALSE(Dialog->isVisible());
  Dialog->GetValues(Form->SynEditPrint());
  EXPECT_EQ(Form->SynEditPrint().Margins.UnitSystem(), TUnitSystem::usCM);
  EXPECT_DOUBLE_EQ(Form->SynEditPrint().Margins.Millimetres(TSynEditPrintMargins::mTop), 30);
  // The untouched margin went from 25 mm to 2.5 cm on screen and back without a change.
  EXPECT_DOUBLE_EQ(Form->SynEditPrint().Margins.Millimetres(TSynEditPrintMargins::mLeft), 25);
}

TEST_F(Printing, HeaderLinesPrintInLineOrderWithEachLinesOwnFont) {
  Dialog->SetValues(Form->SynEditPrint());
  Dialog->show();
  // A widget reports focus only inside the active window, and the change may arrive with a later
  // event, hence the wait below.
  QApplication::setActiveWindow(Dialog);
  QTextEdit* Left = Dialog->Box(TPageSetupDlg::hLeft);
  Left->setFocus();
  ASSERT_TRUE(WaitFor([Left] { return Left->hasFocus(); }));
  // This cursor edits the document apart from the widget's own caret, so it is handed to the box
  // afterwards. The new block is what becomes line number 2.
  QTextCursor End(Left->document());
  End.movePosition(QTextCursor::End);
  End.insertBlock();
  End.insertText("Second left");
  Left->setTextCursor(End);
  ASSERT_TRUE(Dialog->Command(6)->isEnabled());  // Bold, while a box has the focus
  // Nothing is selected here, so the command has to act on the caret's whole line: the second item
  // ends up bold and the first does not.
  Dialog->Command(6)->trigger();
  EXPECT_EQ(Left->textCursor().position(), End.position());  // the caret is back, no selection
  EXPECT_FALSE(Left->textCursor().hasSelection());
  Dialog->Box(TPageSetupDlg::hRight)->setPlainText("Right item");
  Dialog->accept();
  Dialog->GetValues(Form->SynEditPrint());
  const THeaderFooter& Header = Form->SynEditPrint().Header;
  // Items come box by box, the two left lines first. Line numbers start again in each box, so the
  // right item has number 1 although it is the third.
  ASSERT_EQ(Header.Count(), 3);
  EXPECT_EQ(Header.Item(0).Text, "$TITLE$");
  EXPECT_EQ(Header.Item(0).LineNumber, 1);
  EXPECT_FALSE(Header.Item(0).Font.bold());
  EXPECT_EQ(Header.Item(1).Text, "Second left");
  EXPECT_EQ(Header.Item(1).LineNumber, 2);
  EXPECT_TRUE(Header.Item(1).Font.bold());
  EXPECT_EQ(Header.Item(2).Alignment, TSynHeaderAlign::hfaRight);
  EXPECT_EQ(Header.Item(2).LineNumber, 1);

  // Printed after GetValues, which is what puts the changed header into the print settings.
  const QStringList Lines = PrintToPdf("header.pdf").split('\n');
  // Line 1 holds the first left item and the right one; line 2 the second left item.
  const auto First = std::find_if(Lines.begin(), Lines.end(), [](const QString& L) { return L.contains("[Untitled Script]"); });
  // Both this check and the one on First + 1 must stop the test, as the iterators are dereferenced
  // next.
  ASSERT_NE(First, Lines.end());
  EXPECT_TRUE(First->contains("Right item"));
  ASSERT_NE(First + 1, Lines.end());
  EXPECT_TRUE((First + 1)->contains("Second left"));
  // A bold face is recognised by its font name in the PDF.
  EXPECT_TRUE(PdfFonts(Dialogs->PdfFile).contains("Bold"));
}

TEST_F(Printing, PreviewShowsTheScriptAndZooms) {
  Form->Editor()->SetLines({"begin", "end."});
  Form->ShowBackstage();
  // The preview is on the second tab, so it is opened before its pages are counted.
  Form->Backstage()->SetActiveTab(1);
  QPrintPreviewWidget* Preview = Form->Preview();
  EXPECT_EQ(Form->SynEditPrint().Title, "[Untitled Script]");
  EXPECT_EQ(Preview->pageCount(), 1);
  EXPECT_EQ(Preview->zoomMode(), QPrintPreviewWidget::FitInView);
  // Above zero the slider's value is the zoom factor itself; zero means fitting the page into the
  // view.
  Form->ZoomBar()->setValue(3);
  EXPECT_EQ(Preview->zoomMode(), QPrintPreviewWidget::CustomZoom);
  EXPECT_DOUBLE_EQ(Preview->zoomFactor(), 3.0);
  Form->ZoomBar()->setValue(0);
  EXPECT_EQ(Preview->zoomMode(), QPrintPreviewWidget::FitInView);
}

TEST(SynEditPrint, LinesWrapOrAreCutAndLineNumbersCount) {
  Application();
  QTemporaryDir Temp;
  TSynEditPrint Print;
  // The long line has no blank, so wrapping has to break inside the word.
  Print.Lines = {QString(400, 'x'), "short"};
  Print.LineNumbers = true;
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(Temp.path() + "/wrap.pdf");
  // Print returns the number of pages, and both lines fit on one.
  ASSERT_EQ(Print.Print(Printer), 1);
  const QString Wrapped = PdfText(Temp.path() + "/wrap.pdf");
  // No character may be lost where rows break. The count works because nothing else on the page
  // contains an x.
  EXPECT_EQ(Wrapped.count('x'), 400);
  EXPECT_GE(RowsOfX(Wrapped), 3);  // over several rows
  // Numbers count script lines, not printed rows: "short" is 2 although the line above it fills
  // three rows or more.
  EXPECT_TRUE(Wrapped.contains(QRegularExpression("\\b2\\s+short")));

  Print.Wrap = false;
  // A new file name for the same printer keeps this output apart from the wrapped one.
  Printer.setOutputFileName(Temp.path() + "/cut.pdf");
  Print.Print(Printer);
  const QString Cut = PdfText(Temp.path() + "/cut.pdf");
  EXPECT_EQ(RowsOfX(Cut), 1);
  // What does not fit in the one row is dropped, not moved to the next.
  EXPECT_LT(Cut.count('x'), 400);
}

}  // namespace corvane::editor::test
