/*
 * Builds a column of buttons beside a stack of pages and keeps the two in step. A tab's button id
 * in FTabs equals its page index in FPages, so a click passes straight to setCurrentIndex, and the
 * stack's currentChanged is passed on as TabChanged.
 */
#include "console/Backstage.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::console {

namespace {

QToolButton* NavigationButton(QWidget* Parent, const char* Name) {
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(QLatin1String(Name));
  Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Button->setIconSize(QSize(18, 18));
  Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Button->setFocusPolicy(Qt::NoFocus);
  return Button;
}

}  // namespace

TBackstageView::TBackstageView(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Backstage"));
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  auto* Navigation = new QWidget(this);
  Navigation->setObjectName(QStringLiteral("BackstageNav"));
  Navigation->setAttribute(Qt::WA_StyledBackground);
  Navigation->setFixedWidth(168);
  FNavigation = new QVBoxLayout(Navigation);
  FNavigation->setContentsMargins(0, 16, 0, 16);
  FNavigation->setSpacing(2);
  // This stretch stays the last item and pushes the buttons to the top; AddButton counts on it
  // being there.
  FNavigation->addStretch(1);
  Layout->addWidget(Navigation);

  FPages = new QStackedWidget(this);
  FPages->setObjectName(QStringLiteral("BackstageContent"));
  FPages->setAttribute(Qt::WA_StyledBackground);
  Layout->addWidget(FPages, 1);

  FTabs = new QButtonGroup(this);
  FTabs->setExclusive(true);
  connect(FTabs, &QButtonGroup::idClicked, FPages, &QStackedWidget::setCurrentIndex);
  connect(FPages, &QStackedWidget::currentChanged, this, &TBackstageView::TabChanged);
}

int TBackstageView::AddTab(const QString& Caption, QWidget* Page) {
  const int Tab = FPages->addWidget(Page);
  QToolButton* Button = NavigationButton(this, "BackstageTab");
  Button->setText(Caption);
  Button->setCheckable(true);
  // The stack shows its first page by itself, so the first button is checked to match.
  Button->setChecked(Tab == 0);
  FTabs->addButton(Button, Tab);
  // FButtonsAt counts the tabs so far. With two tabs and one action button present, a third tab
  // goes in at index 2, ahead of that button.
  FNavigation->insertWidget(FButtonsAt++, Button);
  return Tab;
}

QToolButton* TBackstageView::AddButton(QAction* Action) {
  QToolButton* Button = NavigationButton(this, "BackstageButton");
  Button->setDefaultAction(Action);
  FNavigation->insertWidget(FNavigation->count() - 1, Button);  // before the closing stretch
  return Button;
}

void TBackstageView::SetActiveTab(int Tab) {
  // setChecked does not emit idClicked, so the page has to be switched separately. An unknown
  // index finds no button, and the stack ignores it too.
  if (QAbstractButton* Button = FTabs->button(Tab)) Button->setChecked(true);
  FPages->setCurrentIndex(Tab);
}

int TBackstageView::ActiveTab() const { return FPages->currentIndex(); }

}  // namespace corvane::console
