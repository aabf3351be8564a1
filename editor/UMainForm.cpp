/*
 * Runs the script editor's main window: one editor page and a backstage with recent files, print
 * and about pages, stacked in FWorkArea. Menus, ribbon, shortcuts and popup share the same QAction
 * objects, found by object name, so CreateActions has to run before whatever looks them up. The
 * file commands pass CheckSaveIfMod first when they would replace the text, and run inside
 * Guarded, which turns exceptions into an error box. Text changes restart the keyword scan, whose
 * result in FAssocList feeds member completion. Printing and its preview both draw from FPrint,
 * which is refilled from the editor before use.
 */
#include "editor/UMainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/Backstage.h"
#include "console/Ribbon.h"
#include "core/Helpers.h"
#include "editor/DPageSetup.h"
#include "editor/FindDialog.h"
#include "editor/ScanKeywordThread.h"
#include "editor/synedit/SynCompletionProposal.h"
#include "editor/synedit/SynEdit.h"
#include "editor/synedit/SynEditLines.h"

namespace corvane::editor {

namespace {

// Serves the open dialog and the save dialogs alike.
const QString OpenFilter = QStringLiteral("Corvane Script Files (*.pas)|*.pas|All Files (*.*)|*.*");
const QString NewScriptName = QStringLiteral("NewScript.tkrb");
const QString UntitledTitle = QStringLiteral("[Untitled Script]");

// Builds a Qt resource path from the bare name: "new" becomes ":/editor/new.svg".
QIcon EditorIcon(const char* Name) { return QIcon(QStringLiteral(":/editor/") + QLatin1String(Name) + QStringLiteral(".svg")); }

// The folder of the installation's shipped data (completion data, templates) beside the program.
QString SharedDataFolder() {
  // cleanPath resolves ".." parts and drops a trailing slash, so the slash is put back for callers
  // that append a name directly. With the program in /opt/app/bin and a relative part of
  // "../share" the result is "/opt/app/share/".
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + QStringLiteral(CORVANE_EDITOR_SHARED_DATA)) + u'/';
}

// The data folder's "MetaData" folder when it holds the completion data, else the shipped one.
QString MetaDataFolder(const QString& ConfPath) {
  // The name is appended without a separator, so ConfPath must already end in a slash.
  const QString Own = ConfPath + QStringLiteral("MetaData/");
  // This one file decides for the whole folder; nothing else in it is checked. When neither place
  // has it, the user's own path is returned, so the result may name a folder that does not exist.
  if (QFileInfo::exists(Own + QStringLiteral("objnames.lul"))) return Own;
  const QString Shipped = SharedDataFolder() + QStringLiteral("MetaData/");
  return QFileInfo::exists(Shipped + QStringLiteral("objnames.lul")) ? Shipped : Own;
}

// Prefers the user's own folder, like MetaDataFolder, but here the folder only has to exist: an
// empty "Scripts" folder of the user's still hides the shipped templates.
QString TemplateFolder(const QString& ConfPath) {
  const QString Own = ConfPath + QStringLiteral("Scripts/");
  if (QFileInfo(Own).isDir()) return Own;
  const QString Shipped = SharedDataFolder() + QStringLiteral("Scripts/");
  return QFileInfo(Shipped).isDir() ? Shipped : Own;
}

// The direction is a parameter of its own because DoReplace searches forwards whatever
// Options.Backwards says.
QTextDocument::FindFlags FindFlags(const TSearchOptions& Options, bool Backwards) {
  QTextDocument::FindFlags Flags;
  if (Options.MatchCase) Flags |= QTextDocument::FindCaseSensitively;
  if (Options.WholeWord) Flags |= QTextDocument::FindWholeWords;
  if (Backwards) Flags |= QTextDocument::FindBackward;
  return Flags;
}

}  // namespace

// Builds the window in dependency order: editor and actions first, then the pages that show them,
// then the status labels, and the signal connections last. A null Dialogs selects the default
// dialogs. FileName is only stored here; FormShow opens it.
TMainForm::TMainForm(std::unique_ptr<TEditorDialogs> Dialogs, QString FileName)
    : FDialogs(Dialogs ? std::move(Dialogs) : std::make_unique<TEditorDialogs>()), FStartFile(std::move(FileName)) {
  setWindowTitle(QStringLiteral("Corvane Script Editor"));
  setObjectName(QStringLiteral("MainForm"));
  // The data folder may be read-only for this user: the editor then works without creating it.
  FConfPath = QString::fromStdString(core::GetDataFolder());
  core::ForceDataFolder();
  // Loaded once for the life of the window; SetupHighlighter takes the scan's object names from it
  // and both completion handlers read it.
  FData = TCompletionData(MetaDataFolder(FConfPath));

  FEditor = new TSynEdit(this);
  FEditor->SetHighlighter(&FHighlighter);
  // Has to come before CreateRibbon and CreatePrintPage, which look the actions up by name and
  // would get null.
  CreateActions();

  FWorkArea = new QStackedWidget(this);
  auto* EditorPage = new QWidget(FWorkArea);
  auto* Layout = new QVBoxLayout(EditorPage);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  CreateRibbon(EditorPage);
  Layout->addWidget(FRibbon);
  // The editor was created as a child of the window so that the actions could use it; it moves to
  // its page now. This page is added to FWorkArea first and so has index 0, which HideBackstage
  // relies on.
  FEditor->setParent(EditorPage);
  Layout->addWidget(FEditor, 1);
  FWorkArea->addWidget(EditorPage);

  FBackstage = new console::TBackstageView(FWorkArea);
  auto* Back = new QAction(QStringLiteral("\u2190  Back"), this);
  connect(Back, &QAction::triggered, this, &TMainForm::HideBackstage);
  FBackstage->AddButton(Back);
  FBackstage->AddTab(QStringLiteral("Open Recent..."), CreateRecentPage());
  // The index is kept because the preview is rebuilt only when this tab is shown.
  FPrintTab = FBackstage->AddTab(QStringLiteral("Print"), CreatePrintPage());
  FBackstage->AddTab(QStringLiteral("About..."), CreateAboutPage());
  connect(FBackstage, &console::TBackstageView::TabChanged, this, &TMainForm::BackstageTabChanged);
  FWorkArea->addWidget(FBackstage);
  setCentralWidget(FWorkArea);

  CreateStatusBar();
  CreateCompletion();
  SetupPrint();
  FPageSetupDlg = std::make_unique<TPageSetupDlg>(this);

  // Connected after CreateStatusBar because EditorStatusChange writes to its labels. The scan
  // thread may be absent, as it is until SetupHighlighter runs, so the text handler tests for it.
  connect(FEditor, &TSynEdit::StatusChange, this, &TMainForm::EditorStatusChange);
  connect(FEditor, &QPlainTextEdit::textChanged, this, [this] {
    if (fScanThread) fScanThread->SetModified();
    UpdateActions();
  });
  connect(FEditor, &TSynEdit::DropFiles, this, &TMainForm::EditorDropFiles);
  // Copying in another program can also change whether Paste is possible, so the clipboard is
  // watched as well as the editor.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::UpdateActions);
  resize(1000, 700);
}

TMainForm::~TMainForm() {
  // The scan reads the editor through this window: stop it and wait before anything goes.
  fScanThread.reset();
  // The child widgets outlive this part of the window; what they signal must not reach it.
  FEditor->disconnect(this);
  // The clipboard belongs to the application and outlives this window.
  QApplication::clipboard()->disconnect(this);
  scpDemo.reset();
  scpParams.reset();
}

// Searches the window's children by object name and gives null for an unknown one. Callers use the
// result unchecked, so renaming an action in CreateActions means changing each place that names
// it.
QAction* TMainForm::Action(const QString& Name) const { return findChild<QAction*>(Name); }

// Creates every action that is looked up by name, then the editor's popup menu. The file actions
// run inside Guarded because reading and writing files may throw; the plain editing actions call
// the editor directly.
void TMainForm::CreateActions() {
  const auto Make = [this](const char* Name, const char* Caption, const char* Category, const char* Icon,
                           const QKeySequence& Keys, auto Slot) {
    auto* Item = new QAction(EditorIcon(Icon), QString::fromLatin1(Caption), this);
    Item->setObjectName(QString::fromLatin1(Name));
    Item->setProperty("category", QString::fromLatin1(Category));
    // An empty key sequence, written {} in the calls below, leaves the action without a shortcut.
    if (!Keys.isEmpty()) Item->setShortcut(Keys);
    connect(Item, &QAction::triggered, this, Slot);
    // A shortcut works only while its action belongs to a widget. Adding it to the window keeps
    // the keys working independently of the ribbon and the backstage that also show the action.
    addAction(Item);
    return Item;
  };
  Make("actNew", "New", "File", "new", QKeySequence::New, [this] { Guarded([this] { actNewExecute(); }); });
  Make("actWizard", "New (from Template)", "File", "template", {}, [this] { Guarded([this] { actWizardExecute(); }); });
  Make("actOpen", "Open", "File", "open", QKeySequence::Open, [this] { Guarded([this] { actOpenExecute(); }); });
  Make("actSave", "Save", "File", "save", QKeySequence::Save, [this] { Guarded([this] { actSaveExecute(); }); });
  Make("actSaveAs", "Save As...", "File", "saveas", QKeySequence::SaveAs, [this] { Guarded([this] { actSaveAsExecute(); }); });
  Make("actPaste", "Paste", "Clipboard", "paste", {}, [this] { FEditor->paste(); });
  Make("actCut", "Cut", "Clipboard", "cut", {}, [this] { FEditor->cut(); });
  Make("actCopy", "Copy", "Clipboard", "copy", {}, [this] { FEditor->copy(); });
  Make("actSelAll", "Select All", "Clipboard", "selectall", {}, [this] { FEditor->selectAll(); });
  Make("actIndent", "Indent", "Edit", "indent", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), [this] { FEditor->BlockIndent(); });
  Make("actUnindent", "Unindent", "Edit", "unindent", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U),
       [this] { FEditor->BlockUnindent(); });
  Make("actUndo", "Undo", "Edit", "undo", {}, [this] { FEditor->undo(); });
  Make("actRedo", "Redo", "Edit", "redo", {}, [this] { FEditor->redo(); });
  Make("actSearch", "Search", "Edit", "search", QKeySequence::Find, [this] {
    // The dialog is created at first use and then kept, so its callback is set once. The search
    // text is refreshed from the selection at each call.
    if (FFindDialog == nullptr) {
      FFindDialog = new TFindDialog(false, this);
      FFindDialog->OnFind = [this](const TSearchOptions& Options) { DoFind(Options); };
    }
    FFindDialog->SetSearchText(FEditor->textCursor().selectedText());
    FFindDialog->show();
    FFindDialog->raise();
  });
  Make("actReplace", "Replace", "Edit", "replace", QKeySequence::Replace, [this] {
    if (FReplaceDialog == nullptr) {
      // Separate from the search dialog, so each keeps its own state; finding goes through the
      // same DoFind.
      FReplaceDialog = new TFindDialog(true, this);
      FReplaceDialog->OnFind = [this](const TSearchOptions& Options) { DoFind(Options); };
      FReplaceDialog->OnReplace = [this](const TSearchOptions& Options) { DoReplace(Options); };
    }
    FReplaceDialog->SetSearchText(FEditor->textCursor().selectedText());
    FReplaceDialog->show();
    FReplaceDialog->raise();
  });
  Make("actUserVarDec", "Insert user variable declaration", "Helpers", "variable", {},
       [this] { InsertText(QStringLiteral("User: TCorvaneUser;")); });
  Make("actUsrObj", "Insert user object code snippet", "Helpers", "snippet", {}, [this] {
    static const char* const Snippet[] = {"User := TCorvaneUser.Create;", "if User.LoadFromDB('user-name-or-id') then",
                                          "try", "  // add your code here", "  User.SaveChanges;", "finally",
                                          "  User.Free;", "end;"};
    // Every line after the first lines up under the first.
    const QString Indent(FEditor->CaretX() - 1, u' ');
    // With the caret in column 5 the indent is 4 spaces, put before the seven lines after the
    // first; the first starts at the caret itself. Each line ends in a newline, so text that
    // followed the caret moves to a line of its own.
    QString Text;
    for (const char* Line : Snippet) {
      if (!Text.isEmpty()) Text += Indent;
      Text += QString::fromLatin1(Line) + u'\n';
    }
    InsertText(Text);
  });
  Make("actPFirst", "First Page", "Print", "first", {}, [this] { FPreview->setCurrentPage(1); });
  // Preview pages count from 1. The limits keep the target in range: on page 1 the previous page
  // is max(1, 0) = 1, and Next stops at the page count in the same way.
  Make("actPPrev", "Previous Page", "Print", "previous", {},
       [this] { FPreview->setCurrentPage(std::max(1, FPreview->currentPage() - 1)); });
  Make("actPNext", "Next Page", "Print", "next", {},
       [this] { FPreview->setCurrentPage(std::min(FPreview->pageCount(), FPreview->currentPage() + 1)); });
  Make("actPLast", "Last Page", "Print", "last", {}, [this] { FPreview->setCurrentPage(FPreview->pageCount()); });
  Make("actPageSetup", "Page Setup", "Print", "pagesetup", {}, [this] { actPageSetupExecute(); });
  Make("actPrint", "Print", "Print", "print", QKeySequence::Print, [this] { actPrintExecute(); });

  // The popup holds the same action objects as the ribbon, so UpdateActions enables and disables
  // both at once.
  auto* Popup = new QMenu(FEditor);
  for (const char* Name : {"actCopy", "actCut", "actPaste", "actSelAll"}) Popup->addAction(Action(QLatin1String(Name)));
  Popup->addSeparator();
  Popup->addAction(Action(QStringLiteral("actIndent")));
  Popup->addAction(Action(QStringLiteral("actUnindent")));
  FEditor->SetPopupMenu(Popup);
}

void TMainForm::CreateRibbon(QWidget* Parent) {
  FRibbon = new console::TRibbon(Parent);
  FRibbon->ApplicationButton()->setText(QStringLiteral("File"));
  connect(FRibbon, &console::TRibbon::ApplicationButtonClicked, this, &TMainForm::ShowBackstage);
  // Each is put first on the bar: added last to first.
  for (const char* Name : {"actSave", "actOpen", "actNew"}) FRibbon->AddQuickAccessAction(Action(QLatin1String(Name)));
  const int Tab = FRibbon->AddTab(QStringLiteral("Editor"));

  console::TRibbonGroup* File = FRibbon->AddGroup(Tab, QStringLiteral("Script File"));
  // The button has two parts: a click on the face runs actNew, and the arrow opens this menu with
  // both ways to start a script.
  auto* NewMenu = new QMenu(this);
  NewMenu->addAction(Action(QStringLiteral("actNew")));
  NewMenu->addAction(Action(QStringLiteral("actWizard")));
  QToolButton* New = File->AddAction(Action(QStringLiteral("actNew")));
  New->setMenu(NewMenu);
  New->setPopupMode(QToolButton::MenuButtonPopup);
  // The split part is a thin arrow beside the button, not a block of its own.
  New->setStyleSheet(QStringLiteral("QToolButton::menu-button { border: none; background: transparent; width: 12px; }"));
  for (const char* Name : {"actOpen", "actSave", "actSaveAs"}) File->AddAction(Action(QLatin1String(Name)));

  console::TRibbonGroup* Clipboard = FRibbon->AddGroup(Tab, QStringLiteral("Clipboard"));
  for (const char* Name : {"actPaste", "actCut", "actCopy", "actSelAll"}) Clipboard->AddAction(Action(QLatin1String(Name)));

  console::TRibbonGroup* Edit = FRibbon->AddGroup(Tab, QStringLiteral("Edit"));
  for (const char* Name : {"actUndo", "actRedo", "actUnindent", "actIndent", "actSearch", "actReplace"}) {
    Edit->AddAction(Action(QLatin1String(Name)));
  }
  auto* Helpers = new QMenu(this);
  Helpers->addAction(Action(QStringLiteral("actUserVarDec")));
  Helpers->addAction(Action(QStringLiteral("actUsrObj")));
  // This action has no slot of its own. It only carries the menu, and InstantPopup opens that on a
  // plain click.
  auto* HelpersAction = new QAction(EditorIcon("helpers"), QStringLiteral("Helpers"), this);
  HelpersAction->setMenu(Helpers);
  Edit->AddAction(HelpersAction)->setPopupMode(QToolButton::InstantPopup);
}

QWidget* TMainForm::CreateRecentPage() {
  auto* Page = new QWidget(this);
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(32, 24, 32, 24);
  auto* Heading = new QLabel(QStringLiteral("Recent Script Files"), Page);
  Heading->setProperty("heading", true);
  Layout->addWidget(Heading);
  // Left empty here; ShowBackstage fills it each time, so the list is current whenever the page is
  // seen.
  FRecentLabel = new QLabel(Page);
  FRecentLabel->setTextFormat(Qt::RichText);
  // Links can be followed by mouse or keyboard. They arrive at lbMRULinkClick as the link's
  // target, which is used there as a file path.
  FRecentLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  FRecentLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  FRecentLabel->setStyleSheet(QStringLiteral("QLabel { line-height: 150%; padding-top: 8px; }"));
  connect(FRecentLabel, &QLabel::linkActivated, this, &TMainForm::lbMRULinkClick);
  Layout->addWidget(FRecentLabel, 1);
  return Page;
}

QWidget* TMainForm::CreatePrintPage() {
  auto* Page = new QWidget(this);
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  auto* Tools = new QToolBar(Page);
  Tools->setObjectName(QStringLiteral("PreviewToolBar"));
  Tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Tools->setIconSize(QSize(20, 20));
  for (const char* Name : {"actPFirst", "actPPrev", "actPNext", "actPLast"}) Tools->addAction(Action(QLatin1String(Name)));
  Tools->addSeparator();
  Tools->addWidget(new QLabel(QStringLiteral(" Zoom "), Tools));
  FZoom = new QSlider(Qt::Horizontal, Tools);
  // Position 0 fits the page into the view and 1 to 4 are whole zoom factors; ZoomChanged depends
  // on this range.
  FZoom->setRange(0, 4);
  FZoom->setPageStep(1);
  FZoom->setTickPosition(QSlider::TicksBelow);
  FZoom->setFixedWidth(120);
  FZoom->setToolTip(QStringLiteral("Zoom"));
  connect(FZoom, &QSlider::valueChanged, this, &TMainForm::ZoomChanged);
  Tools->addWidget(FZoom);
  Tools->addSeparator();
  Tools->addAction(Action(QStringLiteral("actPageSetup")));
  Tools->addAction(Action(QStringLiteral("actPrint")));
  Layout->addWidget(Tools);
  FPreview = new QPrintPreviewWidget(&FPrinter, Page);
  FPreview->setViewMode(QPrintPreviewWidget::SinglePageView);
  FPreview->fitInView();
  // The preview asks for its pages through this signal. FPrint draws what was last put into its
  // Lines and Title, so those must be set before the preview is updated.
  connect(FPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* Target) { FPrint.Print(*Target); });
  Layout->addWidget(FPreview, 1);
  return Page;
}

QWidget* TMainForm::CreateAboutPage() {
  auto* Page = new QWidget(this);
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(32, 24, 32, 24);
  auto* Heading = new QLabel(QStringLiteral("Version Information"), Page);
  Heading->setProperty("heading", true);
  Layout->addWidget(Heading);
  auto* Row = new QHBoxLayout();
  auto* Caption = new QLabel(QStringLiteral("Corvane Version:"), Page);
  Caption->setProperty("caption", true);
  Row->addWidget(Caption);
  FVersionLabel = new QLabel(QString::fromStdString(core::GetFileVersion()) + QStringLiteral(" (64 bit)"), Page);
  Row->addWidget(FVersionLabel);
  Row->addStretch(1);
  Layout->addLayout(Row);
  Layout->addStretch(1);
  // The logo keeps to the lower right corner, 8 pixels (at 96 dpi) from both edges.
  auto* LogoRow = new QHBoxLayout();
  LogoRow->addStretch(1);
  auto* Logo = new QLabel(Page);
  Logo->setPixmap(EditorIcon("logo").pixmap(QSize(96, 96)));
  LogoRow->addWidget(Logo);
  Layout->addLayout(LogoRow);
  // Scales with the screen: at 96 dpi the edge is 8 pixels, at 144 dpi it is 8 * 144 / 96 = 12.
  // Only the right and bottom margins differ from those set at the top.
  const int Edge = 8 * logicalDpiX() / 96;
  Layout->setContentsMargins(32, 24, Edge, Edge);
  return Page;
}

void TMainForm::CreateStatusBar() {
  // These panels sit on the left in the order they are made. The insert mode label is added as a
  // permanent widget instead, which keeps it at the right end, where temporary messages do not
  // cover it.
  const auto Panel = [this](int MinimumWidth) {
    auto* Label = new QLabel(this);
    Label->setMinimumWidth(MinimumWidth);
    statusBar()->addWidget(Label);
    return Label;
  };
  FRowLabel = Panel(80);
  FColLabel = Panel(80);
  FModifiedLabel = Panel(80);
  FInsertLabel = new QLabel(this);
  statusBar()->addPermanentWidget(FInsertLabel);
}

// Sets up two proposals on the same editor: member names after a dot and parameter hints after an
// opening parenthesis, each also with its own shortcut. Their content is worked out at the moment
// of asking, by scpDemoExecute and scpParamsExecute.
void TMainForm::CreateCompletion() {
  scpDemo = std::make_unique<TSynCompletionProposal>(TSynCompletionType::ctCode, *FEditor);
  scpDemo->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_Space));
  scpDemo->SetTriggerChars(QStringLiteral("."));
  scpDemo->SetTimerInterval(750);
  scpDemo->SetEndOfTokenChr(QStringLiteral("()[]. "));
  scpDemo->SetColumnWidthFor(QStringLiteral("constructor"));
  scpDemo->Title = QStringLiteral("Methods");
  scpDemo->OnExecute = [this](TSynCompletionProposal& Proposal) { return scpDemoExecute(Proposal); };

  scpParams = std::make_unique<TSynCompletionProposal>(TSynCompletionType::ctParams, *FEditor);
  scpParams->SetShortCut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
  scpParams->SetTriggerChars(QStringLiteral("("));
  scpParams->SetTimerInterval(750);
  scpParams->SetEndOfTokenChr(QStringLiteral("()[]. "));
  // Lightness runs from 0 to 255. A tool tip colour below 128 is replaced by a fixed pale yellow;
  // a lighter one is used as it is.
  scpParams->SetBackground(QApplication::palette().color(QPalette::Inactive, QPalette::ToolTipBase).lightness() < 128
                               ? QColor(0xFF, 0xFF, 0xE1)
                               : QApplication::palette().color(QPalette::ToolTipBase));
  scpParams->OnExecute = [this](TSynCompletionProposal& Proposal) { return scpParamsExecute(Proposal); };
}

// Sets the fixed print options; the header and footer texts follow in FormShow. FPrint keeps a
// pointer to the window's own highlighter, and takes the editor's tab width so that columns line
// up as on screen.
void TMainForm::SetupPrint() {
  FPrint.Copies = 1;
  FPrint.Highlighter = &FHighlighter;
  FPrint.TabWidth = TSynEdit::TabWidth;
  FPrint.Colors = true;
  FPrint.Background = Qt::white;
  FPrint.Header.LineColor = Qt::gray;
  FPrint.Footer.LineColor = Qt::gray;
}

// Show events come again after the window was hidden or minimized. FormShow may run only once, as
// it would otherwise add the header and footer lines again and reopen the start file.
void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TMainForm::FormShow() {
  QSettings Settings(QStringLiteral("Tavrix"), QStringLiteral("Corvane"));
  // Empty when nothing has been stored yet; the size set in the constructor then stays.
  const QByteArray Placement = Settings.value(QStringLiteral("ScriptEditor/MainForm/Geometry")).toByteArray();
  if (!Placement.isEmpty()) restoreGeometry(Placement);
  // Loaded before the start file is opened, because OpenDocument adds that file to the list.
  FMru.Load();
  FEditor->SetModified(false);
  EditorStatusChange();

  // A copy, so the smaller size affects only the date line and not the default font that the title
  // uses.
  QFont Small = FPrint.Header.DefaultFont;
  Small.setPointSizeF(6);
  FPrint.Header.Add(QStringLiteral("$TITLE$"), FPrint.Header.DefaultFont, FPrint.Header.DefaultFontColor,
                    TSynHeaderAlign::hfaLeft, 1);
  FPrint.Header.Add(QStringLiteral("Printed on: $DATE$ $TIME$"), Small, FPrint.Header.DefaultFontColor,
                    TSynHeaderAlign::hfaRight, 1);
  QFont FooterSmall = FPrint.Footer.DefaultFont;
  FooterSmall.setPointSizeF(6);
  FPrint.Footer.Add(QStringLiteral("$PAGENUM$/$PAGECOUNT$"), FPrint.Footer.DefaultFont, FPrint.Footer.DefaultFontColor,
                    TSynHeaderAlign::hfaRight, 1);
  FPrint.Footer.Add(QStringLiteral("Corvane Script Editor"), FooterSmall, FPrint.Footer.DefaultFontColor,
                    TSynHeaderAlign::hfaLeft, 1);

  // The highlighter is on from the start; opening a file here starts no keyword scan.
  if (!FStartFile.isEmpty()) Guarded([this] { OpenDocument(QFileInfo(FStartFile).absoluteFilePath()); });
  UpdateActions();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // A save that fails keeps the window open, so the text is not lost.
  bool Stay = true;
  // Stay starts as true and is changed only when CheckSaveIfMod returns. If it throws, Guarded
  // shows the error and the assignment is skipped, so the close is refused just as after Cancel.
  Guarded([&] { Stay = CheckSaveIfMod() == QMessageBox::Cancel; });
  if (Stay) return Event->ignore();
  // The recent files and the window placement are written only once the close is certain.
  FMru.Save();
  QSettings Settings(QStringLiteral("Tavrix"), QStringLiteral("Corvane"));
  Settings.setValue(QStringLiteral("ScriptEditor/MainForm/Geometry"), saveGeometry());
  Event->accept();
}

// Joins the panel texts with single spaces, for example "Row: 3 Col: 7 Modified INS". The empty
// modified label is left out, as it would give two spaces in a row.
QString TMainForm::StatusText() const {
  QStringList Parts{FRowLabel->text(), FColLabel->text()};
  if (!FModifiedLabel->text().isEmpty()) Parts << FModifiedLabel->text();
  Parts << FInsertLabel->text();
  return Parts.join(u' ');
}

void TMainForm::EditorStatusChange() {
  FRowLabel->setText(QStringLiteral("Row: %1").arg(FEditor->CaretY()));
  FColLabel->setText(QStringLiteral("Col: %1").arg(FEditor->CaretX()));
  FModifiedLabel->setText(FEditor->Modified() ? QStringLiteral("Modified") : QString());
  FInsertLabel->setText(FEditor->InsertMode() ? QStringLiteral("INS") : QStringLiteral("OVR"));
  UpdateActions();
}

// Counts every character up to code 32, so spaces, tabs, line breaks and other control characters,
// as blank. An empty text is blank too, since all_of is true for an empty range.
bool TMainForm::Blank() const {
  const QString Text = FEditor->toPlainText();
  return std::all_of(Text.begin(), Text.end(), [](QChar C) { return C.unicode() <= 32; });
}

// Derives each state afresh from the editor, so it can be called at any time and in any order. It
// runs on every text, caret and clipboard change and Blank copies the whole text, so keep
// additions here cheap.
void TMainForm::UpdateActions() {
  const bool IsBlank = Blank();
  const bool Selection = FEditor->SelAvail();
  Action(QStringLiteral("actSave"))->setEnabled(FEditor->Modified() && !IsBlank);
  Action(QStringLiteral("actSaveAs"))->setEnabled(!IsBlank);
  Action(QStringLiteral("actPaste"))->setEnabled(FEditor->CanPaste());
  Action(QStringLiteral("actCut"))->setEnabled(Selection);
  Action(QStringLiteral("actCopy"))->setEnabled(Selection);
  Action(QStringLiteral("actSelAll"))->setEnabled(!IsBlank);
  Action(QStringLiteral("actIndent"))->setEnabled(Selection);
  Action(QStringLiteral("actUnindent"))->setEnabled(Selection);
  Action(QStringLiteral("actUndo"))->setEnabled(FEditor->CanUndo());
  Action(QStringLiteral("actRedo"))->setEnabled(FEditor->CanRedo());
}

// Runs the operation at once, so callers may capture locals by reference. An exception ends the
// operation at the point where it was thrown, with the later steps skipped, and does not travel on
// into Qt's event handling. Only types derived from std::exception are caught.
void TMainForm::Guarded(const std::function<void()>& Operation) {
  try {
    Operation();
  } catch (const std::exception& Error) {
    FDialogs->Error(this, QString::fromUtf8(Error.what()));
  }
}

// Asks about unsaved changes before the text is replaced or the window closed. An unmodified text
// gives No without a question. Callers stop on Cancel alone; an exception from saving passes
// through to their Guarded call and stops them as well.
QMessageBox::StandardButton TMainForm::CheckSaveIfMod() {
  if (!FEditor->Modified()) return QMessageBox::No;
  const QMessageBox::StandardButton Answer = FDialogs->AskSave(this);
  if (Answer != QMessageBox::Yes) return Answer;
  if (!FDocumentName.isEmpty()) {
    FEditor->SaveToFile(FDocumentName);  // the modified flag stays as it is
  } else {
    const QString Path = FDialogs->SaveFileName(this, NewScriptName, OpenFilter, QStringLiteral("tkrb"));
    if (!Path.isEmpty()) {
      FEditor->SaveToFile(Path);
      FDocumentName = Path;
      FMru.AddString(Path);
    }
  }
  return Answer;
}

// Turns highlighting on and starts a new scan, or turns highlighting off when there is no name at
// all. A blank FileName falls back to FDocumentName. The name is only tested for being empty; its
// extension plays no part.
void TMainForm::SetupHighlighter(const QString& FileName) {
  // Ends the old thread and waits for it before a new one is made, so two scans do not run side by
  // side. FAssocList keeps its old pairs until the new scan publishes.
  fScanThread.reset();
  const QString Name = FileName.trimmed().isEmpty() ? FDocumentName : FileName;
  if (Name.isEmpty()) {
    FEditor->SetHighlighter(nullptr);
    return;
  }
  FEditor->SetHighlighter(&FHighlighter);
  // Both callbacks run on this window's thread, so they may touch the editor and FAssocList
  // without a lock. The published list replaces the former one as a whole.
  fScanThread = std::make_unique<TScanKeywordThread>(
      *this, true, FData.ObjLookupList(), [this] { return FEditor->toPlainText(); },
      [this](const TAssocList& Pairs) { FAssocList = Pairs; });
  // The text is already in the editor and brings no further change signal, so the first scan has
  // to be requested here.
  fScanThread->SetModified();
}

// Loads first and records the name afterwards: if loading throws, FDocumentName and the recent
// list still describe the previous document. Highlighter and scan are left to the caller.
void TMainForm::OpenDocument(const QString& Path) {
  FEditor->LoadFromFile(Path);
  FEditor->SetModified(false);
  FDocumentName = Path;
  FMru.AddString(Path);
  EditorStatusChange();
}

// Same order as OpenDocument: name, modified flag and recent list change only after the file has
// been written.
void TMainForm::SaveDocument(const QString& Path) {
  FEditor->SaveToFile(Path);
  FDocumentName = Path;
  FEditor->SetModified(false);
  FMru.AddString(Path);
}

QStringList TMainForm::MakeEmptyScript() {
  const QString Slashes(80, u'/');
  return {Slashes,
          QStringLiteral("//"),
          QStringLiteral("// This empty script has been automatically generated for you. Now you need to"),
          QStringLiteral("// write your code to be executed when the script is run."),
          QStringLiteral("//"),
          QStringLiteral("// IMPORTANT NOTE:"),
          QStringLiteral("// When writing a script, it is essential to keep in mind WHEN it should be run,"),
          QStringLiteral("// that is, to which \"event-handler\" you are going to associate it. For instance,"),
          QStringLiteral("// if the script calls the AddToZip function, it would not make sense to run it"),
          QStringLiteral("// from within the \"on PKI auth\" event-handler, because at that stage the "),
          QStringLiteral("// ObjectName variable would be empty. Be always aware of the execution context."),
          QStringLiteral("//"),
          QStringLiteral("// QUICK REFERENCE:"),
          QStringLiteral("// - Session: this object represents the user session and is persistent among all"),
          QStringLiteral("//            scripts run in the same session (from connection to disconnection)"),
          QStringLiteral("// - ObjectName: this string variable contains the file/directory name being"),
          QStringLiteral("//               processed, and is available only if the script is associated to"),
          QStringLiteral("//               certain event-handlers (see help file for more details)"),
          Slashes,
          QString(),
          QStringLiteral("begin"),
          QString(),
          QStringLiteral("  {------------------------------------------"),
          QStringLiteral("  | TO DO: Add your custom commands here... |"),
          QStringLiteral("  ------------------------------------------}"),
          QString(),
          QStringLiteral("end.")};
}

// Starts a script from the built-in text. The modified flag is cleared after SetLines, so an
// untouched new script can be replaced or closed without a question.
void TMainForm::actNewExecute() {
  if (CheckSaveIfMod() == QMessageBox::Cancel) return;
  FEditor->clear();
  FEditor->SetLines(MakeEmptyScript());
  FEditor->SetModified(false);
  FDocumentName.clear();
  // FDocumentName is empty by now, so a made-up name is passed; with an empty one SetupHighlighter
  // would switch highlighting off.
  SetupHighlighter(QStringLiteral("template.pas"));
  EditorStatusChange();
}

void TMainForm::actWizardExecute() {
  if (CheckSaveIfMod() == QMessageBox::Cancel) return;
  FEditor->clear();
  // The last template chosen in this session decides where the dialog opens; before the first
  // choice it is the user's or the shipped template folder.
  const QString Folder = FTemplateFile.isEmpty() ? TemplateFolder(FConfPath) : QFileInfo(FTemplateFile).absolutePath();
  const QString Chosen = FDialogs->TemplateFileName(this, Folder, TSynPasSyn::DefaultFilter());
  if (!Chosen.isEmpty()) {
    FTemplateFile = Chosen;
    const QString Path = QFileInfo(Chosen).absoluteFilePath();
    // The new text is a comment line with the template's path, an empty line and then the
    // template's own lines.
    FEditor->SetLines(QStringList{QStringLiteral("// Initialized from template: ") + Path, QString()} + LoadLines(Path));
  } else {
    FEditor->SetLines(MakeEmptyScript());
  }
  FEditor->SetModified(false);
  // The script is a new document: with no name set, saving asks for one and does not write over
  // the template.
  FDocumentName.clear();
  SetupHighlighter(FTemplateFile);
  EditorStatusChange();
}

void TMainForm::actOpenExecute() {
  if (CheckSaveIfMod() == QMessageBox::Cancel) return;
  const QString Path = FDialogs->OpenFileName(this, OpenFilter, QStringLiteral("pas"));
  if (Path.isEmpty()) return;
  OpenDocument(Path);
  // OpenDocument has just set the name, so this switches highlighting on and starts a scan of the
  // loaded text.
  SetupHighlighter(FDocumentName);
}

// Writes straight to the known file, or asks for a name when there is none yet. A cancelled dialog
// gives an empty path and changes nothing, so the text stays modified.
void TMainForm::actSaveExecute() {
  if (!FDocumentName.isEmpty()) {
    FEditor->SaveToFile(FDocumentName);
    FEditor->SetModified(false);
    return;
  }
  const QString Path = FDialogs->SaveFileName(this, NewScriptName, OpenFilter, QStringLiteral("tkrb"));
  if (!Path.isEmpty()) SaveDocument(Path);
}

void TMainForm::actSaveAsExecute() {
  const QString Start = FDocumentName.isEmpty() ? NewScriptName : FDocumentName;
  const QString Path = FDialogs->SaveFileName(this, Start, OpenFilter, QStringLiteral("tkrb"));
  if (!Path.isEmpty()) SaveDocument(Path);
}

// The window holds one document, so only the first of several dropped files is opened.
void TMainForm::EditorDropFiles(const QStringList& Files) {
  if (Files.isEmpty()) return;
  Guarded([&] {
    if (CheckSaveIfMod() != QMessageBox::Cancel) OpenDocument(Files.first());
  });
}

void TMainForm::ShowBackstage() {
  FRecentLabel->setText(FMru.HtmlCaption());
  FRibbon->ApplicationButton()->setChecked(true);
  FWorkArea->setCurrentWidget(FBackstage);
  // The text may have been edited since the print tab was last seen. When the backstage opens with
  // that tab still active, the preview is rebuilt here without waiting for a tab change.
  if (FBackstage->ActiveTab() == FPrintTab) BackstageTabChanged(FPrintTab);
}

void TMainForm::HideBackstage() {
  FRibbon->ApplicationButton()->setChecked(false);
  FWorkArea->setCurrentIndex(0);
}

// The path comes from the recent list itself and is not added again. The backstage closes as the
// last step, so after Cancel or a failed load the list is still there for another choice.
void TMainForm::lbMRULinkClick(const QString& Link) {
  Guarded([&] {
    if (CheckSaveIfMod() == QMessageBox::Cancel) return;
    FEditor->LoadFromFile(Link);
    FEditor->SetModified(false);
    FDocumentName = Link;
    EditorStatusChange();
    HideBackstage();
  });
}

// Text that is selected is replaced by the insertion, as with typing. The focus goes back to the
// editor so that the user can type on.
void TMainForm::InsertText(const QString& Text) {
  // Straight into the document: the clipboard is the user's and stays as it is.
  FEditor->textCursor().insertText(Text);
  FEditor->setFocus();
}

void TMainForm::DoFind(const TSearchOptions& Options) {
  if (Options.Text.isEmpty()) return FDialogs->Beep();
  // The search starts after the current selection, so repeating it moves on from the match just
  // found. It does not wrap round: past the last match the result is null and only the beep
  // follows.
  const QTextCursor Found = FEditor->document()->find(Options.Text, FEditor->textCursor(),
                                                      FindFlags(Options, Options.Backwards));
  if (Found.isNull()) return FDialogs->Beep();
  FEditor->setTextCursor(Found);
}

// Replaces the next match, or all matches from the caret to the end of the text; text before the
// starting point is not searched.
void TMainForm::DoReplace(const TSearchOptions& Options) {
  if (Options.Text.isEmpty()) return FDialogs->Beep();
  QTextCursor From = FEditor->textCursor();
  // Drops the selection and goes to its start. A match that DoFind has just selected is therefore
  // the first one replaced; a search with the selection kept would begin behind it.
  From.setPosition(From.selectionStart());
  int Count = 0;
  // An edit block counts for the whole document, so the insertions made through Found below fall
  // into it and one undo takes all of them back. Each way out of the loop has to reach
  // endEditBlock.
  QTextCursor Edit(FEditor->document());
  Edit.beginEditBlock();
  for (;;) {
    QTextCursor Found = FEditor->document()->find(Options.Text, From, FindFlags(Options, false));
    if (Found.isNull()) break;
    Found.insertText(Options.Replacement);
    ++Count;
    // The cursor now stands behind the inserted text, so a replacement is not searched again.
    // Replacing "a" with "aa" would otherwise never end.
    From = Found;
    if (!Options.ReplaceAll) {
      // Puts the caret behind the replacement, so the next call goes on with the following match.
      FEditor->setTextCursor(Found);
      break;
    }
  }
  Edit.endEditBlock();
  if (Count == 0) return FDialogs->Beep();
  if (Options.ReplaceAll) {
    // Both texts are filled in by one arg call, in a single pass. With separate calls, a search
    // text that contains "%3" would itself be replaced by the replacement text.
    FDialogs->Information(this, QStringLiteral("%1 occurrences of \"%2\" were replaced with \"%3\"")
                                    .arg(Count)
                                    .arg(Options.Text, Options.Replacement));
  }
}

void TMainForm::BackstageTabChanged(int Tab) {
  if (Tab != FPrintTab) return;
  RefreshPreview();
  // Each visit to the print tab starts at the first page, fitted to the view.
  FPreview->setCurrentPage(1);
  // The slider signals only a real change of value. When it already stands at 0, ZoomChanged does
  // not run, so fitInView is called directly as well.
  FZoom->setValue(0);
  FPreview->fitInView();
  if (auto* Tools = findChild<QToolBar*>(QStringLiteral("PreviewToolBar"))) Tools->setFocus();
}

void TMainForm::RefreshPreview() {
  // Lines and Title must be in place before updatePreview, which makes the preview request its
  // pages from FPrint.
  FPrint.Lines = FEditor->Lines();
  FPrint.Title = FDocumentName.isEmpty() ? UntitledTitle : FDocumentName;
  FPreview->updatePreview();
}

void TMainForm::ZoomChanged(int Position) {
  if (Position == 0) return FPreview->fitInView();
  FPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
  // The position is the factor itself: 1 shows the page at 100 percent, 4 at 400 percent.
  FPreview->setZoomFactor(Position);
}

void TMainForm::actPageSetupExecute() {
  // The dialog object is reused, so it is loaded with the current settings each time. Unless it is
  // accepted, FPrint stays untouched and the preview is not rebuilt.
  FPageSetupDlg->SetValues(FPrint);
  if (FPageSetupDlg->exec() != QDialog::Accepted) return;
  FPageSetupDlg->GetValues(FPrint);
  RefreshPreview();
}

void TMainForm::actPrintExecute() {
  if (!FDialogs->ConfirmPrint(this, FPrinter)) return;
  // The print shortcut also works from the editor, where the preview may be out of date or never
  // shown, so text and title are taken afresh.
  FPrint.Lines = FEditor->Lines();
  FPrint.Title = FDocumentName.isEmpty() ? UntitledTitle : FDocumentName;
  FPreview->print();
}

// Looks up members for the caret's line, using the variable types of the last finished scan; a
// variable typed a moment ago may not be known yet. Without a match it returns false and leaves
// the proposal's lists as they were.
bool TMainForm::scpDemoExecute(TSynCompletionProposal& Proposal) {
  const std::optional<TMemberCompletion> Members =
      MemberCompletion(FData, FAssocList, FEditor->LineText(FEditor->CaretY()), FEditor->CaretX());
  if (!Members) return false;
  Proposal.ItemList = Members->Items;
  Proposal.InsertList = Members->Inserts;
  Proposal.Title = Members->Title;
  return true;
}

bool TMainForm::scpParamsExecute(TSynCompletionProposal& Proposal) {
  const std::optional<TParameterHint> Hint =
      FindParameterHint(FData, FEditor->LineText(FEditor->CaretY()), FEditor->CaretX());
  if (!Hint) {
    Proposal.ItemList.clear();
    // Forgets the function, so that the next hint builds its list again.
    FParamsFunction = -1;
    return false;
  }
  // Set at every call, while the list below changes only with the function. Moving from the first
  // to the second parameter of one call therefore changes just this index.
  Proposal.CurrentIndex = Hint->Parameter;
  if (Hint->Function != FParamsFunction || Proposal.ItemList.isEmpty()) {
    FParamsFunction = Hint->Function;
    // value() gives an empty string for an index outside the list, where direct indexing would be
    // invalid.
    Proposal.ItemList = QStringList{FData.InsertList().value(Hint->Function)};
  }
  return true;
}

}  // namespace corvane::editor
