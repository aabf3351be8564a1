// The ribbon of the editor's window and its backstage view, drawn by the shared skin through
// the object names it styles: an application button, a row of tabs with a quick-access bar,
// one panel of captioned button groups per tab; the backstage view is a column of tabs on the
// left and the chosen tab's page on the right.
#pragma once

#include <QFrame>
#include <QWidget>

class QAction;
class QButtonGroup;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace corvane::editor {

class TRibbonGroup : public QFrame {
  Q_OBJECT
public:
  TRibbonGroup(const QString& Caption, QWidget* Parent);
  // A large button (icon above the text) that triggers Action and follows its state.
  QToolButton* AddAction(QAction* Action);
  // A large button that opens Menu; with Action it also triggers Action when clicked.
  QToolButton* AddMenu(QMenu* Menu, QAction* Action, const QString& Caption = {});

private:
  QHBoxLayout* FButtons;
};

class TRibbon : public QWidget {
  Q_OBJECT
public:
  explicit TRibbon(QWidget* Parent);

  int AddTab(const QString& Caption);
  TRibbonGroup* AddGroup(int Tab, const QString& Caption);
  QToolButton* AddQuickAccessAction(QAction* Action);
  QToolButton* ApplicationButton() const noexcept { return FAppButton; }

signals:
  void ApplicationButtonClicked();

private:
  QToolButton* FAppButton;
  QHBoxLayout* FTabRow;
  QTabBar* FTabs;
  QStackedWidget* FPanel;
};

class TBackstageView : public QWidget {
  Q_OBJECT
public:
  explicit TBackstageView(QWidget* Parent);

  int AddTab(const QString& Caption, QWidget* Page);
  // A button after the tabs (the way back to the editor).
  QToolButton* AddButton(QAction* Action);
  void SetActiveTab(int Tab);
  int ActiveTab() const;

signals:
  void TabChanged(int Tab);

private:
  QVBoxLayout* FNavigation;
  QButtonGroup* FTabs;
  QStackedWidget* FPages;
  int FButtonsAt = 0;
};

}  // namespace corvane::editor
