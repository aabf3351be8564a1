// The script editor's main window: a ribbon with the "Editor" tab, the editing area with
// highlighting and the two completion proposals, a status bar, and a backstage view with the
// recent files, the print preview and the version. It edits plain script files; the keyword
// scan runs on a thread of its own while a script is edited after New, New from a template or
// Open.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPrinter>

#include <memory>

#include "editor/CompletionData.h"
#include "editor/EditorDialogs.h"
#include "editor/MruList.h"
#include "editor/synedit/SynEditPrint.h"
#include "editor/synedit/SynPasSyn.h"

class QLabel;
class QPrintPreviewWidget;
class QSlider;
class QStackedWidget;

namespace corvane::console {
class TBackstageView;
class TRibbon;
}  // namespace corvane::console

namespace corvane::editor {

class TFindDialog;
class TPageSetupDlg;
class TScanKeywordThread;
class TSynCompletionProposal;
class TSynEdit;
struct TSearchOptions;

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  // Dialogs answers the window's questions (the real dialogs when none is given). FileName,
  // when not empty, is opened when the window is first shown.
  explicit TMainForm(std::unique_ptr<TEditorDialogs> Dialogs = nullptr, QString FileName = {});
  ~TMainForm() override;

  // The skeleton script of New.
  static QStringList MakeEmptyScript();

  // The actions, by their names.
  QAction* Action(const QString& Name) const;
  TSynEdit* Editor() const noexcept { return FEditor; }
  TSynCompletionProposal* MemberProposal() const noexcept { return scpDemo.get(); }
  TSynCompletionProposal* ParamsProposal() const noexcept { return scpParams.get(); }
  TPageSetupDlg* PageSetupDlg() const noexcept { return FPageSetupDlg.get(); }
  console::TBackstageView* Backstage() const noexcept { return FBackstage; }
  QPrintPreviewWidget* Preview() const noexcept { return FPreview; }
  QSlider* ZoomBar() const noexcept { return FZoom; }
  QPrinter& Printer() noexcept { return FPrinter; }
  TSynEditPrint& SynEditPrint() noexcept { return FPrint; }
  const TMruList& Mru() const noexcept { return FMru; }
  QLabel* RecentFilesLabel() const noexcept { return FRecentLabel; }
  QString StatusText() const;

  const QString& ConfPath() const noexcept { return FConfPath; }
  const TCompletionData& CompletionData() const noexcept { return FData; }
  const TAssocList& AssocList() const noexcept { return FAssocList; }
  const QString& DocumentName() const noexcept { return FDocumentName; }
  // The running keyword scan; none before the first New or Open.
  TScanKeywordThread* ScanThread() const noexcept { return fScanThread.get(); }

  // The window's operations, as the actions and events run them.
  void InsertText(const QString& Text);
  void DoFind(const TSearchOptions& Options);
  void DoReplace(const TSearchOptions& Options);
  void EditorDropFiles(const QStringList& Files);
  void lbMRULinkClick(const QString& Link);
  // Shows the backstage view with the recent files rebuilt.
  void ShowBackstage();
  void HideBackstage();

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void CreateActions();
  void CreateRibbon(QWidget* Parent);
  QWidget* CreateRecentPage();
  QWidget* CreatePrintPage();
  QWidget* CreateAboutPage();
  void CreateStatusBar();
  void CreateCompletion();
  void SetupPrint();

  void FormShow();
  void EditorStatusChange();
  void UpdateActions();
  bool Blank() const;

  QMessageBox::StandardButton CheckSaveIfMod();
  void SetupHighlighter(const QString& FileName);
  // Loads Path as the named document (not modified) and lists it first in the recent files.
  void OpenDocument(const QString& Path);
  void SaveDocument(const QString& Path);
  // Runs an operation; a file error is reported in the error box and stops it.
  void Guarded(const std::function<void()>& Operation);

  void actNewExecute();
  void actWizardExecute();
  void actOpenExecute();
  void actSaveExecute();
  void actSaveAsExecute();
  void actPageSetupExecute();
  void actPrintExecute();
  void BackstageTabChanged(int Tab);
  void RefreshPreview();
  void ZoomChanged(int Position);

  bool scpDemoExecute(TSynCompletionProposal& Proposal);
  bool scpParamsExecute(TSynCompletionProposal& Proposal);

  std::unique_ptr<TEditorDialogs> FDialogs;
  QString FStartFile;
  bool FShown = false;

  QString FConfPath;
  TCompletionData FData;
  TAssocList FAssocList;
  TSynPasSyn FHighlighter;
  QString FDocumentName;
  QString FTemplateFile;  // the template dialog's last choice in this run
  TMruList FMru;
  TSynEditPrint FPrint;
  QPrinter FPrinter{QPrinter::HighResolution};
  std::unique_ptr<TPageSetupDlg> FPageSetupDlg;

  QStackedWidget* FWorkArea = nullptr;
  console::TRibbon* FRibbon = nullptr;
  TSynEdit* FEditor = nullptr;
  // Attached to the editor, and gone before it.
  std::unique_ptr<TSynCompletionProposal> scpDemo;
  std::unique_ptr<TSynCompletionProposal> scpParams;
  int FParamsFunction = -1;  // the function whose hint scpParams showed last
  console::TBackstageView* FBackstage = nullptr;
  int FPrintTab = -1;
  QLabel* FRecentLabel = nullptr;
  QPrintPreviewWidget* FPreview = nullptr;
  QSlider* FZoom = nullptr;
  QLabel* FVersionLabel = nullptr;
  QLabel* FRowLabel = nullptr;
  QLabel* FColLabel = nullptr;
  QLabel* FModifiedLabel = nullptr;
  QLabel* FInsertLabel = nullptr;
  TFindDialog* FFindDialog = nullptr;
  TFindDialog* FReplaceDialog = nullptr;

  // Declared last: stopped and waited for before anything it reads goes.
  std::unique_ptr<TScanKeywordThread> fScanThread;
};

}  // namespace corvane::editor
