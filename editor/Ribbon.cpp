/*
 * Builds the ribbon and the backstage view from standard Qt widgets whose object names select
 * their style. In both, a tab's index is also the index of its page in a stacked widget, so tabs
 * and pages must be added together, as the AddTab methods do. Groups and buttons are inserted
 * relative to a stretch in their layout, which keeps them packed to one side. Buttons take their
 * text, icon and state from the actions given to them.
 */
#include "editor/Ribbon.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::editor {

namespace {

constexpr int LargeIcon = 32;

// Gives the buttons of AddAction and AddMenu the same look; the caller supplies the action or menu
// and places the button.
QToolButton* LargeButton(QWidget* Parent) {
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(QStringLiteral("RibbonButton"));
  Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Button->setIconSize(QSize(LargeIcon, LargeIcon));
  Button->setMinimumWidth(58);
  Button->setAutoRaise(true);
  return Button;
}

}  // namespace

TRibbonGroup::TRibbonGroup(const QString& Caption, QWidget* Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("RibbonGroup"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 2, 4, 2);
  Layout->setSpacing(0);
  FButtons = new QHBoxLayout();
  FButtons->setSpacing(2);
  // The stretch factor gives spare height to the buttons, which keeps the caption at the bottom.
  Layout->addLayout(FButtons, 1);
  auto* Label = new QLabel(Caption, this);
  Label->setObjectName(QStringLiteral("RibbonGroupCaption"));
  Label->setAlignment(Qt::AlignCenter);
  Layout->addWidget(Label);
}

QToolButton* TRibbonGroup::AddAction(QAction* Action) {
  QToolButton* Button = LargeButton(this);
  Button->setDefaultAction(Action);
  FButtons->addWidget(Button);
  return Button;
}

QToolButton* TRibbonGroup::AddMenu(QMenu* Menu, QAction* Action, const QString& Caption) {
  QToolButton* Button = LargeButton(this);
  // The button doesn't take ownership of Menu, so the caller must keep it alive as long as the
  // button.
  Button->setMenu(Menu);
  // With an action the button is split: the main part triggers Action and the arrow opens Menu.
  // Without one, the whole button opens Menu, and Caption and the menu's icon stand in for what
  // the action would supply. Caption is unused when there is an action.
  if (Action != nullptr) {
    Button->setDefaultAction(Action);
    Button->setPopupMode(QToolButton::MenuButtonPopup);
    // The split part is a thin arrow beside the button, not a block of its own.
    Button->setStyleSheet(QStringLiteral("QToolButton::menu-button { border: none; background: transparent; width: 12px; }"));
  } else {
    Button->setText(Caption);
    Button->setIcon(Menu->icon());
    Button->setPopupMode(QToolButton::InstantPopup);
  }
  FButtons->addWidget(Button);
  return Button;
}

TRibbon::TRibbon(QWidget* Parent) : QWidget(Parent) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  auto* Row = new QWidget(this);
  Row->setObjectName(QStringLiteral("RibbonTabRow"));
  // A plain QWidget paints a style sheet background only with this attribute.
  Row->setAttribute(Qt::WA_StyledBackground);
  FTabRow = new QHBoxLayout(Row);
  FTabRow->setContentsMargins(0, 0, 6, 0);
  FTabRow->setSpacing(0);
  FAppButton = new QToolButton(Row);
  FAppButton->setObjectName(QStringLiteral("RibbonAppButton"));
  FAppButton->setText(tr("File"));
  connect(FAppButton, &QToolButton::clicked, this, &TRibbon::ApplicationButtonClicked);
  FTabRow->addWidget(FAppButton);
  FTabs = new QTabBar(Row);
  FTabs->setObjectName(QStringLiteral("RibbonTabs"));
  FTabs->setDrawBase(false);
  FTabs->setExpanding(false);
  FTabRow->addWidget(FTabs);
  FTabRow->addStretch(1);
  Layout->addWidget(Row);
  FPanel = new QStackedWidget(this);
  FPanel->setObjectName(QStringLiteral("RibbonPanel"));
  Layout->addWidget(FPanel);
  // The tab bar drives the panel by index alone, so page N must belong to tab N.
  connect(FTabs, &QTabBar::currentChanged, FPanel, &QStackedWidget::setCurrentIndex);
}

int TRibbon::AddTab(const QString& Caption) {
  auto* Page = new QWidget(FPanel);
  auto* Layout = new QHBoxLayout(Page);
  Layout->setContentsMargins(4, 3, 4, 3);
  Layout->setSpacing(2);
  // This stretch stays the last item of the page and pushes the groups to the left; AddGroup
  // counts on it.
  Layout->addStretch(1);
  // The page goes in before its tab, because adding the first tab already reports it as current.
  FPanel->addWidget(Page);
  return FTabs->addTab(Caption);
}

// Tab must be an index returned by AddTab: the page and its layout type are taken as given.
TRibbonGroup* TRibbon::AddGroup(int Tab, const QString& Caption) {
  QWidget* Page = FPanel->widget(Tab);
  auto* Layout = static_cast<QHBoxLayout*>(Page->layout());
  auto* Group = new TRibbonGroup(Caption, Page);
  // Inserts just before the stretch: with two groups the layout counts 3 items, so the new group
  // goes to position 2.
  Layout->insertWidget(Layout->count() - 1, Group);
  return Group;
}

QToolButton* TRibbon::AddQuickAccessAction(QAction* Action) {
  auto* Button = new QToolButton(this);
  Button->setObjectName(QStringLiteral("RibbonSmallButton"));
  Button->setDefaultAction(Action);
  Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  Button->setIconSize(QSize(16, 16));
  Button->setAutoRaise(true);
  // After the tabs' stretch: the quick-access bar sits at the right of the tab row.
  FTabRow->addWidget(Button);
  return Button;
}

TBackstageView::TBackstageView(QWidget* Parent) : QWidget(Parent) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  auto* Navigation = new QWidget(this);
  Navigation->setObjectName(QStringLiteral("BackstageNav"));
  Navigation->setAttribute(Qt::WA_StyledBackground);
  Navigation->setFixedWidth(190);
  FNavigation = new QVBoxLayout(Navigation);
  FNavigation->setContentsMargins(0, 12, 0, 12);
  FNavigation->setSpacing(0);
  FNavigation->addStretch(1);
  Layout->addWidget(Navigation);
  FPages = new QStackedWidget(this);
  FPages->setObjectName(QStringLiteral("BackstageContent"));
  Layout->addWidget(FPages, 1);
  FTabs = new QButtonGroup(this);
  FTabs->setExclusive(true);
  // idClicked reports user clicks only, so the setChecked call in SetActiveTab doesn't lead back
  // here.
  connect(FTabs, &QButtonGroup::idClicked, this, &TBackstageView::SetActiveTab);
}

int TBackstageView::AddTab(const QString& Caption, QWidget* Page) {
  auto* Button = new QToolButton(this);
  Button->setObjectName(QStringLiteral("BackstageTab"));
  Button->setText(Caption);
  Button->setCheckable(true);
  Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // One number serves as page index, button id and position in the column, so tabs always fill the
  // first positions. The stacked widget takes ownership of Page.
  const int Index = FPages->addWidget(Page);
  FTabs->addButton(Button, Index);
  FNavigation->insertWidget(Index, Button);
  // FButtonsAt is the position after the last tab and button. With two tabs it is 2; AddButton
  // inserts there and makes it 3. A third tab then goes in at 2, moves that button to 3, and the
  // next button goes to 4.
  ++FButtonsAt;
  // The stacked widget shows its first page by itself, without SetActiveTab, so the button is
  // checked here and TabChanged isn't emitted.
  if (Index == 0) Button->setChecked(true);
  return Index;
}

QToolButton* TBackstageView::AddButton(QAction* Action) {
  auto* Button = new QToolButton(this);
  Button->setObjectName(QStringLiteral("BackstageButton"));
  Button->setDefaultAction(Action);
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FNavigation->insertWidget(FButtonsAt++, Button);
  return Button;
}

void TBackstageView::SetActiveTab(int Tab) {
  // A click has already checked the button; this is for calls from code.
  if (QAbstractButton* Button = FTabs->button(Tab)) Button->setChecked(true);
  // Choosing the page already shown emits no signal.
  if (FPages->currentIndex() == Tab) return;
  FPages->setCurrentIndex(Tab);
  emit TabChanged(Tab);
}

int TBackstageView::ActiveTab() const { return FPages->currentIndex(); }

}  // namespace corvane::editor
