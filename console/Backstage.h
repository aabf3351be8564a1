// The backstage view of a ribbon window: a coloured column of tabs and buttons on the left, the
// page of the chosen tab on the right. It covers the window's working area while it is shown.
#pragma once

#include <QWidget>

class QAction;
class QButtonGroup;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace corvane::console {

class TBackstageView : public QWidget {
  Q_OBJECT
public:
  explicit TBackstageView(QWidget* Parent);

  // A tab showing Page; returns its index. The first tab is active.
  int AddTab(const QString& Caption, QWidget* Page);
  // A button placed after the tabs.
  QToolButton* AddButton(QAction* Action);
  void SetActiveTab(int Tab);
  int ActiveTab() const;

signals:
  // Another tab's page is shown (by a click or SetActiveTab).
  void TabChanged(int Tab);

private:
  QVBoxLayout* FNavigation;
  QButtonGroup* FTabs;
  QStackedWidget* FPages;
  int FButtonsAt = 0;
};

}  // namespace corvane::console
