/*
 * Builds a two-tab dialog for the margins, options, header and footer of a TSynEditPrint and
 * carries the values both ways. SetValues copies the settings into FMargins and the widgets, and
 * GetValues reads the widgets back into a print object; accept only checks the margin fields and
 * stores nothing. The six header and footer boxes share one toolbar, whose commands act on
 * FEditor, the box that last took the focus. FInternalCall is true while the unit box is changed
 * by code or a unit change is being handled, so that UnitsChanged does not start again inside
 * itself.
 */
#include "editor/DPageSetup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/synedit/SynEditPrint.h"

namespace corvane::editor {

namespace {

using M = TSynEditPrintMargins;

// The fields in the dialog's order, with their captions.
constexpr std::pair<M::TMargin, const char*> FieldCaptions[] = {
    {M::mLeft, "Left:"},     {M::mRight, "Right:"},   {M::mTop, "Top:"},
    {M::mBottom, "Bottom:"}, {M::mGutter, "Gutter"},  {M::mHeader, "Header:"},
    {M::mFooter, "Footer:"}, {M::mHFInternalMargin, "HFInternalMargin:"},
    {M::mLeftHFTextIndent, "LeftHFTextIndent:"}, {M::mRightHFTextIndent, "RightHFTextIndent:"},
};

// The order in which the fields are read.
constexpr M::TMargin ReadOrder[] = {M::mLeft,   M::mRight,  M::mTop,           M::mBottom,
                                    M::mGutter, M::mHeader, M::mFooter,        M::mLeftHFTextIndent,
                                    M::mRightHFTextIndent,  M::mHFInternalMargin};

// The first five toolbar commands insert the macro of the same index. Hints and captions go on
// with Font, Bold, Italic and Underline at 5 to 8, so the three arrays must keep one order.
constexpr const char* Macros[] = {"$PAGENUM$", "$PAGECOUNT$", "$TIME$", "$DATE$", "$TITLE$"};
constexpr const char* CommandHints[] = {"Page number", "Num. pages", "Time", "Date", "Title",
                                        "Font",        "Bold",       "Italic", "Underline"};
constexpr const char* CommandCaptions[] = {"Page #", "Pages", "Time", "Date", "Title", "Font", "B", "I", "U"};

// The colour is kept in a dynamic property of the button; the icon is only its picture.
QColor SwatchColor(const QToolButton* Swatch) { return Swatch->property("color").value<QColor>(); }

void SetSwatchColor(QToolButton* Swatch, const QColor& Color) {
  Swatch->setProperty("color", Color);
  QPixmap Fill(28, 16);
  Fill.fill(Color);
  QPainter Frame(&Fill);
  Frame.setPen(Qt::black);
  // drawRect with a one-pixel pen covers one pixel more than the width and height given, so the 28
  // by 16 picture needs a rectangle of 27 by 15 to show its right and bottom edges.
  Frame.drawRect(Fill.rect().adjusted(0, 0, -1, -1));
  Swatch->setIcon(Fill);
}

// The format of a line: that of its first character.
QTextCharFormat LineFormat(const QTextBlock& Block) {
  // The length counts the block's separator, so 1 means an empty line. Its format is the block's
  // own, which FormatLine sets as well.
  if (Block.length() <= 1) return Block.charFormat();
  QTextCursor Cursor(Block);
  // A cursor reports the format of the character before it, so it has to stand after the first
  // one.
  Cursor.movePosition(QTextCursor::NextCharacter);
  return Cursor.charFormat();
}

}  // namespace

TPageSetupDlg::TPageSetupDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Page Setup"));
  // ReadMargins reports a bad number through this function.
  OnError = [](QWidget* Owner, const QString& Text) { QMessageBox::critical(Owner, QString(), Text, QMessageBox::Ok); };
  auto* Layout = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  // The doubled "&&" shows as one "&"; a single one would mark a shortcut letter.
  FPages->addTab(MakeMarginsPage(), QStringLiteral("Margins && Options"));
  FHeaderFooterPage = MakeHeaderFooterPage();
  FPages->addTab(FHeaderFooterPage, QStringLiteral("Header && Footer"));
  Layout->addWidget(FPages);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(Buttons, &QDialogButtonBox::accepted, this, &TPageSetupDlg::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &TPageSetupDlg::reject);
  Layout->addWidget(Buttons);
  setSizeGripEnabled(false);
  // Holds the dialog at the size its layout asks for, so the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  connect(FPages, &QTabWidget::currentChanged, this, [this] { UpdateCommands(); });
  // The event filter sits on the text boxes alone. This connection also catches the focus going to
  // another widget of the page, such as a check box, and then disables the commands.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
    if (Now != nullptr && FHeaderFooterPage->isAncestorOf(Now)) UpdateCommands();
  });
  // The boxes exist only once the header and footer page is made, so this cannot come earlier.
  SetCurrentBox(FBoxes[hLeft]);
  UpdateCommands();
}

QWidget* TPageSetupDlg::MakeMarginsPage() {
  auto* Page = new QWidget(this);
  auto* Layout = new QHBoxLayout(Page);
  auto* Fields = new QFormLayout();
  FUnits = new QComboBox(Page);
  FUnits->setMaximumWidth(220);
  // The order must match the values of TUnitSystem, because the index is cast to that type and
  // back.
  FUnits->addItems({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("Inches"),
                    QStringLiteral("Thousandths Of Inches")});
  Fields->addRow(QStringLiteral("Units:"), FUnits);
  // FFields is indexed by the margin, not by the row, so the rows can be reordered without
  // touching the code that reads or shows them.
  for (const auto& [Margin, Caption] : FieldCaptions) {
    auto* Field = new QLineEdit(Page);
    Field->setObjectName(QString::fromLatin1(Caption).remove(u':'));
    Field->setMaximumWidth(120);
    Fields->addRow(QString::fromLatin1(Caption), Field);
    FFields[Margin] = Field;
  }
  Layout->addLayout(Fields);
  auto* Options = new QVBoxLayout();
  const auto Check = [Page, Options](const char* Caption) {
    auto* Box = new QCheckBox(QString::fromLatin1(Caption), Page);
    Options->addWidget(Box);
    return Box;
  };
  FMirrorMargins = Check("Mirror margins");
  FLineNumbers = Check("Line numbers");
  FLineNumbersInMargin = Check("Print line numbers in margin");
  FSyntaxPrint = Check("Syntax print");
  FUseColors = Check("Use colors");
  FWrapLines = Check("Wrap lines");
  Options->addStretch(1);
  Layout->addSpacing(32);
  Layout->addLayout(Options);
  Layout->addStretch(1);
  // Connected last: adding the first items selects index 0, and UnitsChanged would then run before
  // the fields exist.
  connect(FUnits, &QComboBox::currentIndexChanged, this, &TPageSetupDlg::UnitsChanged);
  return Page;
}

QToolButton* TPageSetupDlg::MakeSwatch(QWidget* Parent) {
  auto* Swatch = new QToolButton(Parent);
  Swatch->setIconSize(QSize(28, 16));
  Swatch->setAutoRaise(true);
  // Without focus of its own, a clicked swatch does not take it from the text box being edited.
  Swatch->setFocusPolicy(Qt::NoFocus);
  SetSwatchColor(Swatch, Qt::gray);
  connect(Swatch, &QToolButton::clicked, this, [this, Swatch] {
    const QColor Chosen = QColorDialog::getColor(SwatchColor(Swatch), this);
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    if (Chosen.isValid()) SetSwatchColor(Swatch, Chosen);
  });
  return Swatch;
}

// Builds the boxes and appearance controls of the header or the footer. First is the part's left
// box; the centre and right boxes take the next two places in FBoxes, the order that FillPart and
// ReadPart rely on. The controls are handed back through Appearance.
QWidget* TPageSetupDlg::MakePartGroup(const QString& Caption, TBox First, TAppearance& Appearance,
                                      const QString& LineCaption) {
  auto* Group = new QGroupBox(Caption, this);
  auto* Row = new QHBoxLayout(Group);
  auto* Layout = new QGridLayout();
  Layout->setVerticalSpacing(2);
  Layout->setRowStretch(2, 1);
  Row->addLayout(Layout);
  const char* BoxCaptions[] = {"Left", "Center", "Right"};
  const Qt::Alignment Alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  for (int Index = 0; Index < 3; ++Index) {
    Layout->addWidget(new QLabel(QString::fromLatin1(BoxCaptions[Index]), Group), 0, Index);
    auto* Box = new QTextEdit(Group);
    Box->setAcceptRichText(true);
    Box->setFixedSize(200, 64);
    Box->setLineWrapMode(QTextEdit::NoWrap);
    // The alignment is the document's default and not a format of the text. ReadPart accordingly
    // takes it from the box's place, not from its lines.
    QTextOption Option = Box->document()->defaultTextOption();
    Option.setAlignment(Alignments[Index]);
    Box->document()->setDefaultTextOption(Option);
    Box->installEventFilter(this);
    connect(Box, &QTextEdit::cursorPositionChanged, this, [this, Box] {
      // Only the current box may move CharPos, which holds the column in x and the line in y, both
      // from 0. Filling another box also moves that box's cursor.
      if (Box != FEditor) return;
      const QTextCursor Cursor = Box->textCursor();
      CharPos = QPoint(Cursor.positionInBlock(), Cursor.blockNumber());
    });
    Layout->addWidget(Box, 1, Index);
    FBoxes[First + Index] = Box;
  }
  auto* Look = new QGroupBox(QStringLiteral("Appearance"), Group);
  auto* LookLayout = new QGridLayout(Look);
  Appearance.Line = new QCheckBox(LineCaption, Look);
  Appearance.Box = new QCheckBox(QStringLiteral("Box"), Look);
  Appearance.Shadow = new QCheckBox(QStringLiteral("Shadow"), Look);
  LookLayout->addWidget(Appearance.Line, 0, 0);
  LookLayout->addWidget(Appearance.Box, 1, 0);
  LookLayout->addWidget(Appearance.Shadow, 2, 0);
  Appearance.LineColor = MakeSwatch(Look);
  Appearance.ShadowColor = MakeSwatch(Look);
  auto* LineButton = new QPushButton(QStringLiteral("Line color"), Look);
  auto* ShadowButton = new QPushButton(QStringLiteral("Shadow color"), Look);
  // The button passes its click to the swatch, so both open the same colour dialog.
  connect(LineButton, &QPushButton::clicked, Appearance.LineColor, &QToolButton::click);
  connect(ShadowButton, &QPushButton::clicked, Appearance.ShadowColor, &QToolButton::click);
  LookLayout->addWidget(Appearance.LineColor, 0, 1);
  LookLayout->addWidget(LineButton, 0, 2);
  LookLayout->addWidget(Appearance.ShadowColor, 1, 1);
  LookLayout->addWidget(ShadowButton, 1, 2);
  Appearance.Mirror = new QCheckBox(QStringLiteral("Mirror position"), Look);
  LookLayout->addWidget(Appearance.Mirror, 2, 1, 1, 2);
  Row->addWidget(Look);
  return Group;
}

QWidget* TPageSetupDlg::MakeHeaderFooterPage() {
  auto* Page = new QWidget(this);
  auto* Layout = new QVBoxLayout(Page);
  auto* Tools = new QToolBar(Page);
  Tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (int Index = 0; Index < 9; ++Index) {
    QAction* Command = Tools->addAction(QString::fromLatin1(CommandCaptions[Index]));
    Command->setToolTip(QString::fromLatin1(CommandHints[Index]));
    if (Index >= 6) {  // B, I and U show what they do
      QFont Face = Command->font();
      Face.setBold(Index == 6);
      Face.setItalic(Index == 7);
      Face.setUnderline(Index == 8);
      Command->setFont(Face);
    }
    FCommands[static_cast<size_t>(Index)] = Command;
    if (Index == 4) Tools->addSeparator();
  }
  for (int Index = 0; Index < 5; ++Index) {
    connect(FCommands[static_cast<size_t>(Index)], &QAction::triggered, this,
            [this, Index] { InsertMacro(QString::fromLatin1(Macros[Index])); });
  }
  connect(FCommands[5], &QAction::triggered, this, &TPageSetupDlg::ChooseFont);
  // The three toggles look at the line's first character and set one property for the whole line:
  // if "Hi" has a bold H and a normal i, Bold makes both normal.
  connect(FCommands[6], &QAction::triggered, this, [this] {
    FormatLine([](QTextCharFormat& Change, const QTextCharFormat& Now) {
      Change.setFontWeight(Now.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
    });
  });
  connect(FCommands[7], &QAction::triggered, this, [this] {
    FormatLine([](QTextCharFormat& Change, const QTextCharFormat& Now) { Change.setFontItalic(!Now.fontItalic()); });
  });
  connect(FCommands[8], &QAction::triggered, this, [this] {
    FormatLine([](QTextCharFormat& Change, const QTextCharFormat& Now) { Change.setFontUnderline(!Now.fontUnderline()); });
  });
  Layout->addWidget(Tools);
  Layout->addWidget(MakePartGroup(QStringLiteral("Header"), hLeft, FHeaderLook, QStringLiteral("Line under")));
  Layout->addWidget(MakePartGroup(QStringLiteral("Footer"), fLeft, FFooterLook, QStringLiteral("Line above")));
  return Page;
}

void TPageSetupDlg::ShowMargins(const TSynEditPrintMargins& Margins) {
  // UnitsChanged calls this with the flag already true, so the earlier value is put back instead
  // of false.
  const bool Internal = FInternalCall;
  FInternalCall = true;
  FUnits->setCurrentIndex(static_cast<int>(Margins.UnitSystem()));
  FInternalCall = Internal;
  const QLocale Locale = QLocale::system();
  for (const auto& [Margin, Caption] : FieldCaptions) {
    // The shortest form that reads back as the same number, so showing and reading a margin does
    // not change it. ReadMargins uses the same system locale, which settles the decimal sign.
    FFields[Margin]->setText(Locale.toString(Margins.Value(Margin), 'g', QLocale::FloatingPointShortest));
  }
  FMirrorMargins->setChecked(Margins.MirrorMargins());
}

bool TPageSetupDlg::ReadMargins(TSynEditPrintMargins& Margins, bool ShowError) const {
  // During a unit change the combo box already shows the new unit while the fields still hold
  // numbers in the old one, so the unit of Margins is left alone. Otherwise it is set first,
  // because the values that follow are given in it.
  if (!FInternalCall) Margins.SetUnitSystem(static_cast<TUnitSystem>(FUnits->currentIndex()));
  Margins.SetMirrorMargins(FMirrorMargins->isChecked());
  const QLocale Locale = QLocale::system();
  for (const M::TMargin Margin : ReadOrder) {
    bool Valid = false;
    const double Value = Locale.toDouble(FFields[Margin]->text().trimmed(), &Valid);
    // Reading stops at the first bad field, and the margins before it in ReadOrder are already
    // stored: a bad Top leaves new Left and Right values in Margins. A caller that must not see a
    // partial result passes a copy, as accept does.
    if (!Valid) {
      if (ShowError) {
        OnError(const_cast<TPageSetupDlg*>(this), QStringLiteral("Invalid number!"));
        FFields[Margin]->setFocus();
      }
      return false;
    }
    Margins.SetValue(Margin, Value);
  }
  return true;
}

void TPageSetupDlg::UnitsChanged(int Unit) {
  if (FInternalCall) return;
  FInternalCall = true;
  // The fields still show the old unit: read them in it, then show them in the new one.
  const bool Read = ReadMargins(FMargins, true);
  if (Read) FMargins.SetUnitSystem(static_cast<TUnitSystem>(Unit));
  // After a failed read this puts the combo box back on the old unit, and the bad field and those
  // read after it show their stored values again.
  ShowMargins(FMargins);
  FInternalCall = false;
}

void TPageSetupDlg::accept() {
  // The check works on a copy, so FMargins stays as it was. With a bad number the dialog stays
  // open.
  TSynEditPrintMargins Check = FMargins;
  if (!ReadMargins(Check, true)) return;
  QDialog::accept();
}

// Shows the items of a header or footer in three boxes. Boxes points to the left one of three
// neighbours in FBoxes. The work is done on a copy, because FixLines may not be called on the
// constant Source.
void TPageSetupDlg::FillPart(const THeaderFooter& Source, QTextEdit* const* Boxes) {
  THeaderFooter Part = Source;
  Part.FixLines();
  QTextCharFormat Default;
  Default.setFont(Part.DefaultFont);
  Default.setForeground(Part.DefaultFontColor);
  for (int Index = 0; Index < 3; ++Index) {
    Boxes[Index]->clear();
    Boxes[Index]->document()->setDefaultFont(Part.DefaultFont);
    // Set after the clearing, so that typing into a box that stays empty starts with the part's
    // default font and colour.
    Boxes[Index]->setCurrentCharFormat(Default);
  }
  // Left items go to box 0, centred ones to box 1 and right ones to box 2. Within a box they are
  // appended in the part's order, with a new block for an item that follows other text.
  for (int Index = 0; Index < Part.Count(); ++Index) {
    const THeaderFooterItem& Item = Part.Item(Index);
    // Boxes by alignment: left 0, right 1, centre 2.
    QTextEdit* Box = Boxes[Item.Alignment == TSynHeaderAlign::hfaLeft    ? 0
                           : Item.Alignment == TSynHeaderAlign::hfaRight ? 2
                                                                          : 1];
    QTextCharFormat Format;
    Format.setFont(Item.Font);
    // An item without a valid colour is shown in black.
    Format.setForeground(Item.Color.isValid() ? Item.Color : QColor(Qt::black));
    QTextCursor Cursor(Box->document());
    Cursor.movePosition(QTextCursor::End);
    if (!Box->document()->isEmpty()) Cursor.insertBlock();
    Cursor.insertText(Item.Text, Format);
  }
}

void TPageSetupDlg::ReadPart(THeaderFooter& Part, const QTextEdit* const* Boxes) {
  Part.Clear();
  const TSynHeaderAlign Alignments[] = {TSynHeaderAlign::hfaLeft, TSynHeaderAlign::hfaCenter, TSynHeaderAlign::hfaRight};
  for (int Index = 0; Index < 3; ++Index) {
    const QTextDocument* Document = Boxes[Index]->document();
    if (Document->isEmpty()) continue;
    int Line = 1;
    for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next(), ++Line) {
      // A final empty line is only the end of the box's text.
      if (!Block.next().isValid() && Block.text().isEmpty()) break;
      const QTextCharFormat Format = LineFormat(Block);
      const QBrush Color = Format.foreground();
      // Text without a foreground of its own is stored with an invalid colour, which FillPart
      // shows as black.
      Part.Add(Block.text(), Format.font(), Color.style() == Qt::NoBrush ? QColor() : Color.color(), Alignments[Index],
               Line);
    }
  }
}

void TPageSetupDlg::ShowAppearance(const THeaderFooter& Part, const TAppearance& Appearance) {
  Appearance.Line->setChecked(Part.FrameTypes & ftLine);
  Appearance.Box->setChecked(Part.FrameTypes & ftBox);
  Appearance.Shadow->setChecked(Part.FrameTypes & ftShadow);
  SetSwatchColor(Appearance.LineColor, Part.LineColor);
  SetSwatchColor(Appearance.ShadowColor, Part.ShadowColor);
  Appearance.Mirror->setChecked(Part.MirrorPosition);
}

void TPageSetupDlg::ReadAppearance(THeaderFooter& Part, const TAppearance& Appearance, bool) {
  // The flags are built up from zero, so a box that is no longer checked loses its bit.
  Part.FrameTypes = 0;
  if (Appearance.Line->isChecked()) Part.FrameTypes |= ftLine;
  if (Appearance.Box->isChecked()) Part.FrameTypes |= ftBox;
  if (Appearance.Shadow->isChecked()) Part.FrameTypes |= ftShadow;
  Part.LineColor = SwatchColor(Appearance.LineColor);
  Part.ShadowColor = SwatchColor(Appearance.ShadowColor);
  Part.MirrorPosition = Appearance.Mirror->isChecked();
}

void TPageSetupDlg::SetValues(const TSynEditPrint& Print) {
  // This copy is the base for later unit changes and for the check in accept; Print itself is not
  // changed here.
  FMargins = Print.Margins;
  ShowMargins(FMargins);
  FLineNumbers->setChecked(Print.LineNumbers);
  FLineNumbersInMargin->setChecked(Print.LineNumbersInMargin);
  FSyntaxPrint->setChecked(Print.Highlight);
  FUseColors->setChecked(Print.Colors);
  FWrapLines->setChecked(Print.Wrap);
  ShowAppearance(Print.Header, FHeaderLook);
  ShowAppearance(Print.Footer, FFooterLook);
  FillPart(Print.Header, &FBoxes[hLeft]);
  FillPart(Print.Footer, &FBoxes[fLeft]);
}

void TPageSetupDlg::GetValues(TSynEditPrint& Print) const {
  // Reads without a message, since accept has already checked the same fields when the dialog
  // closes with OK.
  ReadMargins(Print.Margins, false);
  Print.LineNumbers = FLineNumbers->isChecked();
  Print.LineNumbersInMargin = FLineNumbersInMargin->isChecked();
  Print.Highlight = FSyntaxPrint->isChecked();
  Print.Colors = FUseColors->isChecked();
  Print.Wrap = FWrapLines->isChecked();
  ReadAppearance(Print.Header, FHeaderLook, true);
  ReadAppearance(Print.Footer, FFooterLook, false);
  // The address of the left box stands for all three boxes of the part.
  ReadPart(Print.Header, &FBoxes[hLeft]);
  ReadPart(Print.Footer, &FBoxes[fLeft]);
}

void TPageSetupDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Each time the dialog is shown it starts on the first tab, with the left header box as the
  // target of the commands.
  SetCurrentBox(FBoxes[hLeft]);
  FPages->setCurrentIndex(0);
  const QTextCursor Cursor = FEditor->textCursor();
  // Making a box current does not move its cursor, so no signal updates CharPos and it is set
  // here.
  CharPos = QPoint(Cursor.positionInBlock(), Cursor.blockNumber());
  UpdateCommands();
}

bool TPageSetupDlg::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusIn) {
    for (QTextEdit* Box : FBoxes) {
      // The box must be current before UpdateCommands runs, which asks FEditor whether it has the
      // focus. The event itself is passed on, so the box still handles it.
      if (Watched == Box) SetCurrentBox(Box);
    }
    UpdateCommands();
  }
  return QDialog::eventFilter(Watched, Event);
}

// FEditor is not cleared when the box loses the focus, so a command that opens a dialog still
// knows its box afterwards.
void TPageSetupDlg::SetCurrentBox(QTextEdit* Box) { FEditor = Box; }

void TPageSetupDlg::UpdateCommands() {
  const bool Enabled = FEditor != nullptr && FEditor->hasFocus();
  for (QAction* Command : FCommands) Command->setEnabled(Enabled);
}

void TPageSetupDlg::InsertMacro(const QString& Macro) {
  if (FEditor == nullptr) return;
  // textCursor returns a copy, but the insertion goes into the shared document and replaces any
  // selected text.
  FEditor->textCursor().insertText(Macro);
  FEditor->setFocus();
}

// Applies a change to the whole line that holds the cursor, even if the selection covers several
// lines or only part of one. Change gets an empty format to fill and the line's present one; since
// the result is merged, properties it does not set keep their values on each character.
void TPageSetupDlg::FormatLine(const std::function<void(QTextCharFormat&, const QTextCharFormat&)>& Change) {
  if (FEditor == nullptr) return;
  const int OldStart = FEditor->textCursor().position();
  QTextCursor Line = FEditor->textCursor();
  // Moving without KeepAnchor drops the selection from this copy, so the next move selects exactly
  // the line.
  Line.movePosition(QTextCursor::StartOfBlock);
  Line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat Format;
  Change(Format, LineFormat(Line.block()));
  Line.mergeCharFormat(Format);
  QTextCursor Empty(Line.block());  // an empty line keeps the format for what is typed next
  Empty.mergeBlockCharFormat(Format);
  // The cursor returns to its old position, but a selection is not restored.
  QTextCursor Back(FEditor->document());
  Back.setPosition(OldStart);
  FEditor->setTextCursor(Back);
  FEditor->setFocus();
}

void TPageSetupDlg::ChooseFont() {
  if (FEditor == nullptr) return;
  const QFont Current = LineFormat(FEditor->textCursor().block()).font();
  bool Confirmed = false;
  const QFont Chosen = QFontDialog::getFont(&Confirmed, Current, this);
  if (!Confirmed) return;
  // The font dialog started from the line's first character, but the chosen font goes to the whole
  // line. Text colour is not part of a font and stays.
  FormatLine([&Chosen](QTextCharFormat& Change, const QTextCharFormat&) { Change.setFont(Chosen); });
}

}  // namespace corvane::editor
