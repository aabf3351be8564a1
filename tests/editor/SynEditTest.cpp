// The editing control's parts that stand alone: the Pascal tokenizer, script files as lines,
// the formatted text of the completion lists, the print margins, and the control's keys.
#include <QClipboard>
#include <QTest>

#include "EditorTestSupport.h"
#include "editor/synedit/FormattedText.h"
#include "editor/synedit/SynEdit.h"
#include "editor/synedit/SynEditLines.h"
#include "editor/synedit/SynEditPrintMargins.h"
#include "editor/synedit/SynPasSyn.h"
#include "platform/Exceptions.h"

namespace corvane::editor::test {

namespace {

// "kind:token" for every token but blanks, walking Lines one by one with the range carried.
QStringList Tokens(const QStringList& Lines) {
  // One highlighter serves all lines: each line starts in the range the line before ended in,
  // which is how an open comment reaches the next line.
  QStringList Result;
  TSynPasSyn Highlighter;
  TSynPasSyn::TRange Range = 0;
  // Indexed by the number of the token kind, so the names must stand in the order of TtkTokenKind.
  // A kind added in the middle would shift the names behind it.
  static const char* const Names[] = {"space", "comment", "directive", "ident", "key", "number",
                                      "float", "hex",     "string",    "symbol", "asm"};
  for (const QString& Line : Lines) {
    // SetLine already stands on the first token, so the body runs before the first Next. An empty
    // line is at its end at once and adds nothing.
    for (Highlighter.SetLine(Line, Range); !Highlighter.GetEol(); Highlighter.Next()) {
      if (Highlighter.GetTokenKind() == TtkTokenKind::tkSpace) continue;
      Result << QString::fromLatin1(Names[static_cast<int>(Highlighter.GetTokenKind())]) + u':' +
                    Highlighter.GetToken().toString();
    }
    Range = Highlighter.GetRange();
  }
  return Result;
}

}  // namespace

// Some results are easy to misread. ":=" comes as two symbols, ":" and "=". "1..5" is a number,
// two points and a number, not a float "1.". A quoted text with a doubled quote is one string, as
// is "#13#$0A". An unterminated string ends with its line, so the next line starts afresh, while
// an open comment goes on.
TEST(SynPasSyn, TokenizesScriptsWithRangesCarriedAcrossLines) {
  const struct {
    QStringList Lines;
    QStringList Expected;
  } Cases[] = {
      {{"var x: TStringList;"}, {"key:var", "ident:x", "symbol::", "ident:TStringList", "symbol:;"}},
      {{"Begin END"}, {"key:Begin", "key:END"}},
      {{"x := 'it''s' + #13#$0A;"}, {"ident:x", "symbol::", "symbol:=", "string:'it''s'", "symbol:+", "string:#13#$0A", "symbol:;"}},
      {{"1 2.5 1e3 $FF 1..5"}, {"number:1", "float:2.5", "float:1e3", "hex:$FF", "number:1", "symbol:.", "symbol:.", "number:5"}},
      {{"{ open", "still } x"}, {"comment:{ open", "comment:still }", "ident:x"}},
      {{"(* a", "b *) y // rest"}, {"comment:(* a", "comment:b *)", "ident:y", "comment:// rest"}},
      {{"{$I file} z"}, {"directive:{$I file}", "ident:z"}},
      {{"'unterminated", "next"}, {"string:'unterminated", "ident:next"}},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Tokens(Case.Lines), Case.Expected) << Case.Lines.join('|').toStdString();
}

TEST(SynPasSyn, WholeScriptAsOnePieceTreatsLineBreaksAsBlanks) {
  // Both kinds of line break occur, one of them inside a comment. The words in that comment must
  // not appear among the identifiers, nor must the keywords.
  const QString Script = "var\r\n  User: TCorvaneUser; { a\ncomment }\nbegin end.";
  TSynPasSyn Highlighter;
  QStringList Identifiers;
  for (Highlighter.SetLine(Script); !Highlighter.GetEol(); Highlighter.Next()) {
    if (Highlighter.GetTokenKind() == TtkTokenKind::tkIdentifier) Identifiers << Highlighter.GetToken().toString();
  }
  EXPECT_EQ(Identifiers, (QStringList{"User", "TCorvaneUser"}));
}

TEST(SynEditLines, ReadsByteOrderMarksAndLineBreaksAndWritesUtf8) {
  QTemporaryDir Temp;
  // The UTF-16 cases give their length because a C string would end at the first zero byte: FF FE,
  // 61 00, 0A 00, 62 00 reads as "a" and "b". A final line break closes its line and opens no
  // other, so "a\n" is one line and "a\n\n" is two.
  const struct {
    QByteArray Bytes;
    QStringList Lines;
  } Cases[] = {
      {"", {}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\xEF\xBB\xBF\xC3\xA4x", {"\u00E4x"}},
      {QByteArray("\xFF\xFE" "a\0\n\0b\0", 8), {"a", "b"}},
      {QByteArray("\xFE\xFF\0a", 4), {"a"}},
      {"caf\xE9", {"caf\u00E9"}},  // not UTF-8: the ANSI code page
  };
  for (const auto& Case : Cases) {
    const QString File = Temp.path() + "/s.pas";
    WriteFile(File, Case.Bytes);
    // The bytes are reported in hex, as many of them are not printable.
    EXPECT_EQ(LoadLines(File), Case.Lines) << Case.Bytes.toHex().toStdString();
  }
  SaveLines(Temp.path() + "/out.pas", {"begin", "  \u00E4", "end."});
  // Written without a byte order mark and with a break behind the last line too. By the rule
  // above, reading it back gives the same three lines.
  EXPECT_EQ(ReadFile(Temp.path() + "/out.pas"), QByteArray("begin\n  \xC3\xA4\nend.\n"));
  EXPECT_THROW(LoadLines(Temp.path() + "/missing.pas"), platform::EFOpenError);
  // A missing folder is not created; saving fails just as loading a missing file does.
  EXPECT_THROW(SaveLines(Temp.path() + "/no/such/folder/x.pas", {"x"}), platform::EFOpenError);
}

TEST(FormattedText, ParsesCommandsAndMarksTheCurrentParameter) {
  const QList<TFormattedRun> Runs = ParseFormattedText("\\color{clNavy}property\\column{}\\style{+B}Name\\style{-B}: string");
  // A new run starts where the style or column changes: "property", then "Name" in bold, then ":
  // string".
  ASSERT_EQ(Runs.size(), 3);
  EXPECT_EQ(Runs[0].Text, "property");
  EXPECT_EQ(Runs[0].Color, QColor(0, 0, 0x80));
  EXPECT_TRUE(Runs[1].Bold);
  EXPECT_EQ(Runs[1].Column, 1);
  EXPECT_FALSE(Runs[2].Bold);
  // As plain text a column step becomes one blank, and a doubled backslash stands for a single
  // one.
  EXPECT_EQ(PlainFormattedText("\\color{clNavy}property\\column{}Name"), "property Name");
  EXPECT_EQ(PlainFormattedText("a\\\\b"), "a\\b");
  // The parameter index counts from 0, so 1 marks B. The quotes around each parameter are dropped;
  // a text without quotes passes unchanged.
  EXPECT_EQ(FormatParameterHint("\"A: string\", \"B: integer\"", 1), "A: string, \\style{+B}B: integer\\style{-B}");
  EXPECT_EQ(FormatParameterHint("no parameters", 0), "no parameters");
}

TEST(SynEditPrintMargins, ShowsTheSameMarginsInEveryUnit) {
  TSynEditPrintMargins Margins;
  EXPECT_DOUBLE_EQ(Margins.Value(TSynEditPrintMargins::mLeft), 25);
  Margins.SetUnitSystem(TUnitSystem::usCM);
  EXPECT_DOUBLE_EQ(Margins.Value(TSynEditPrintMargins::mLeft), 2.5);
  // Set as 3 cm, which is 30 mm. A change of unit only converts what is shown: 30 / 25.4 is about
  // 1.181 inches, or 1181 thousandths.
  Margins.SetValue(TSynEditPrintMargins::mLeft, 3);
  Margins.SetUnitSystem(TUnitSystem::usInch);
  EXPECT_NEAR(Margins.Value(TSynEditPrintMargins::mLeft), 30 / 25.4, 1e-12);
  Margins.SetUnitSystem(TUnitSystem::muThousandthsOfInches);
  EXPECT_NEAR(Margins.Value(TSynEditPrintMargins::mLeft), 30 / 0.0254, 1e-9);
}

TEST(SynEdit, EditsWithIndentTabsAndBlockShifts) {
  Application();
  TSynEdit Editor;
  Editor.SetLines({"begin", "  x := 1;", "end."});
  // Rows and columns count from 1. The line has nine characters, so column 10 is behind its last
  // one.
  Editor.SetCaretXY(10, 2);
  QTest::keyClick(&Editor, Qt::Key_Return);
  EXPECT_EQ(Editor.Lines()[2], "  ");  // automatic indent
  EXPECT_EQ(Editor.CaretX(), 3);
  // One key press takes both blanks away, not one of them.
  QTest::keyClick(&Editor, Qt::Key_Backspace);
  EXPECT_EQ(Editor.Lines()[2], "");  // smart tab delete: back to the indent of a line above
  QTest::keyClick(&Editor, Qt::Key_Tab);
  EXPECT_EQ(Editor.Lines()[2], "  ");  // smart tab: under the next word above, as spaces

  Editor.SetCaretXY(1, 1);
  QTextCursor Cursor = Editor.textCursor();
  Cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
  Editor.setTextCursor(Cursor);
  Editor.BlockIndent();  // a selection that ends at a line's start leaves that line alone
  EXPECT_EQ(Editor.Lines().mid(0, 2), (QStringList{"  begin", "  x := 1;"}));
  Editor.BlockUnindent();
  Cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  Editor.setTextCursor(Cursor);
  Editor.BlockIndent();
  EXPECT_EQ(Editor.Lines().mid(0, 2), (QStringList{"  begin", "    x := 1;"}));
  Editor.BlockUnindent();
  // The second shift finds nothing to remove before "begin" and leaves it alone, while "x" loses
  // its last two blanks.
  Editor.BlockUnindent();
  EXPECT_EQ(Editor.Lines().mid(0, 2), (QStringList{"begin", "x := 1;"}));

  Editor.SetCaretXY(1, 2);
  QTest::keyClick(&Editor, Qt::Key_End);
  EXPECT_EQ(Editor.CaretX(), 8);
  EXPECT_EQ(Editor.GetWordAtRowCol(2, 1), "begin");
  int Start = 0;
  // Start receives the column where the word begins, counted from 1.
  EXPECT_EQ(Editor.GetWordAtRowCol(1, 2, &Start), "x");
  // Column 3 holds the colon, which is no word. This call gets no pointer, so Start keeps the 1
  // from the call before.
  EXPECT_EQ(Editor.GetWordAtRowCol(3, 2), "");
  EXPECT_EQ(Start, 1);
  EXPECT_TRUE(Editor.InsertMode());
  QTest::keyClick(&Editor, Qt::Key_Insert);
  EXPECT_FALSE(Editor.InsertMode());
}

}  // namespace corvane::editor::test
