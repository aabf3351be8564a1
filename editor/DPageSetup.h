// The page setup dialog: margins in a chosen unit and the print options on one page; the
// header and footer on the other, each as three rich-text boxes (left, centre, right) whose
// lines are the items of that alignment, one font per line, with macro and formatting commands,
// frame choices, colours and mirroring. SetValues fills it from a print component, GetValues
// writes it back. Margins are numbers in the system's locale, checked before the dialog closes.
#pragma once

#include <QColor>
#include <QDialog>

#include <array>
#include <functional>

#include "editor/synedit/SynEditPrintMargins.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;
class QAction;
class QTextCharFormat;

namespace corvane::editor {

class TSynEditPrint;
class THeaderFooter;

class TPageSetupDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPageSetupDlg(QWidget* Parent = nullptr);

  void SetValues(const TSynEditPrint& Print);
  void GetValues(TSynEditPrint& Print) const;

  // Shows "Invalid number!"; tests answer it without a box.
  std::function<void(QWidget* Parent, const QString& Text)> OnError;

  // The controls, for the window's tests.
  enum TBox { hLeft, hCenter, hRight, fLeft, fCenter, fRight };
  QTextEdit* Box(TBox Which) const { return FBoxes[Which]; }
  QLineEdit* MarginField(TSynEditPrintMargins::TMargin Margin) const { return FFields[Margin]; }
  QComboBox* Units() const noexcept { return FUnits; }
  QTabWidget* Pages() const noexcept { return FPages; }
  // The nine header and footer commands in their tool bar order.
  QAction* Command(int Index) const { return FCommands[static_cast<size_t>(Index)]; }
  QTextEdit* CurrentBox() const noexcept { return FEditor; }

  // Checks every margin; OK closes only when they all read as numbers.
  void accept() override;

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TAppearance {
    QCheckBox* Line;
    QCheckBox* Box;
    QCheckBox* Shadow;
    QToolButton* LineColor;
    QToolButton* ShadowColor;
    QCheckBox* Mirror;
  };

  QWidget* MakeMarginsPage();
  QWidget* MakeHeaderFooterPage();
  QWidget* MakePartGroup(const QString& Caption, TBox First, TAppearance& Appearance, const QString& LineCaption);
  QToolButton* MakeSwatch(QWidget* Parent);

  void ShowMargins(const TSynEditPrintMargins& Margins);
  // Reads the fields into Margins; false (and the error shown, the field focused) at the first
  // field that is not a number.
  bool ReadMargins(TSynEditPrintMargins& Margins, bool ShowError) const;
  void UnitsChanged(int Unit);

  void SetCurrentBox(QTextEdit* Box);
  void UpdateCommands();
  void InsertMacro(const QString& Macro);
  // Selects the caret's line, applies Change to its format, puts the caret back.
  void FormatLine(const std::function<void(QTextCharFormat&, const QTextCharFormat& Current)>& Change);
  void ChooseFont();

  static void FillPart(const THeaderFooter& Part, QTextEdit* const* Boxes);
  static void ReadPart(THeaderFooter& Part, const QTextEdit* const* Boxes);
  static void ShowAppearance(const THeaderFooter& Part, const TAppearance& Appearance);
  static void ReadAppearance(THeaderFooter& Part, const TAppearance& Appearance, bool Header);

  QTabWidget* FPages;
  QComboBox* FUnits;
  std::array<QLineEdit*, TSynEditPrintMargins::MarginCount> FFields{};
  QCheckBox* FMirrorMargins;
  QCheckBox* FLineNumbers;
  QCheckBox* FLineNumbersInMargin;
  QCheckBox* FSyntaxPrint;
  QCheckBox* FUseColors;
  QCheckBox* FWrapLines;
  std::array<QTextEdit*, 6> FBoxes{};
  TAppearance FHeaderLook{};
  TAppearance FFooterLook{};
  std::array<QAction*, 9> FCommands{};
  QWidget* FHeaderFooterPage = nullptr;

  QTextEdit* FEditor = nullptr;  // the current box
  QPoint CharPos;                // column and line of the caret in it
  TSynEditPrintMargins FMargins;  // the shown margins, converted on a unit change
  bool FInternalCall = false;
};

}  // namespace corvane::editor
