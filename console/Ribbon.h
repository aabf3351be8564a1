// The ribbon of the console's windows: an application button that opens the backstage view, a
// row of tabs, one panel of button groups per tab, a quick-access bar and a help button.
#pragma once

#include <QFrame>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace corvane::console {

// One captioned group of large buttons on a ribbon tab.
class TRibbonGroup : public QFrame {
  Q_OBJECT
public:
  TRibbonGroup(const QString& Caption, QWidget* Parent);
  // A large button (icon above the text) that triggers Action and follows its state.
  QToolButton* AddAction(QAction* Action);

private:
  QHBoxLayout* FButtons;
};

class TRibbon : public QWidget {
  Q_OBJECT
public:
  explicit TRibbon(QWidget* Parent);

  // Adds a tab with an empty panel; returns its index.
  int AddTab(const QString& Caption);
  TRibbonGroup* AddGroup(int Tab, const QString& Caption);
  void SetTabVisible(int Tab, bool Visible);
  bool IsTabVisible(int Tab) const;
  QString TabCaption(int Tab) const;
  int ActiveTab() const;
  // Makes Tab active (ActiveTabChanged follows when it changes).
  void SetActiveTab(int Tab);

  QToolButton* ApplicationButton() const noexcept { return FAppButton; }
  // A small button on the quick-access bar.
  QToolButton* AddQuickAccessAction(QAction* Action);
  // The help button at the right end of the tab row.
  QToolButton* SetHelpAction(QAction* Action);
  // Shows or hides the panel of the active tab (the tab row stays).
  void SetPanelVisible(bool Visible);

signals:
  void ActiveTabChanged(int Tab);
  void ApplicationButtonClicked();

private:
  void UpdatePanel();

  QToolButton* FAppButton;
  QTabBar* FTabs;
  QHBoxLayout* FTabRowEnd;
  QStackedWidget* FPanel;
  bool FPanelWanted = true;
};

}  // namespace corvane::console
