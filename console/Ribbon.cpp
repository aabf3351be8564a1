/*
 * Builds the ribbon from a tab bar above a stack of pages and keeps the two in step by index: tab
 * N shows page N. Callers add a tab first, then groups to that tab, then actions to a group. A tab
 * change flows from the tab bar to the stack and on to listeners through ActiveTabChanged. Whether
 * the panel shows at all is decided in UpdatePanel alone.
 */
#include "console/Ribbon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::console {

namespace {

constexpr int LargeIconSize = 32;
constexpr int SmallIconSize = 18;

QToolButton* ActionButton(QAction* Action, QWidget* Parent, const char* Name) {
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(QLatin1String(Name));
  // The button takes its text, icon and enabled state from the action and triggers it when
  // clicked.
  Button->setDefaultAction(Action);
  Button->setAutoRaise(true);
  // Without a focus policy a click leaves the keyboard focus in the field being edited.
  Button->setFocusPolicy(Qt::NoFocus);
  return Button;
}

}  // namespace

TRibbonGroup::TRibbonGroup(const QString& Caption, QWidget* Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("RibbonGroup"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(6, 4, 6, 2);
  Layout->setSpacing(2);
  FButtons = new QHBoxLayout();
  FButtons->setSpacing(2);
  Layout->addLayout(FButtons, 1);
  auto* Label = new QLabel(Caption, this);
  Label->setObjectName(QStringLiteral("RibbonGroupCaption"));
  Label->setAlignment(Qt::AlignCenter);
  Layout->addWidget(Label);
}

QToolButton* TRibbonGroup::AddAction(QAction* Action) {
  QToolButton* Button = ActionButton(Action, this, "RibbonButton");
  Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Button->setIconSize(QSize(LargeIconSize, LargeIconSize));
  Button->setMinimumWidth(58);
  Button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  FButtons->addWidget(Button);
  return Button;
}

TRibbon::TRibbon(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Ribbon"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  auto* TabRow = new QWidget(this);
  TabRow->setObjectName(QStringLiteral("RibbonTabRow"));
  // Lets a style sheet paint the background of this plain QWidget.
  TabRow->setAttribute(Qt::WA_StyledBackground);
  auto* RowLayout = new QHBoxLayout(TabRow);
  RowLayout->setContentsMargins(0, 0, 4, 0);
  RowLayout->setSpacing(0);
  FAppButton = new QToolButton(TabRow);
  FAppButton->setObjectName(QStringLiteral("RibbonAppButton"));
  FAppButton->setCheckable(true);
  FAppButton->setFocusPolicy(Qt::NoFocus);
  FAppButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  connect(FAppButton, &QToolButton::clicked, this, &TRibbon::ApplicationButtonClicked);
  RowLayout->addWidget(FAppButton);
  FTabs = new QTabBar(TabRow);
  FTabs->setObjectName(QStringLiteral("RibbonTabs"));
  FTabs->setDrawBase(false);
  FTabs->setExpanding(false);
  FTabs->setFocusPolicy(Qt::NoFocus);
  RowLayout->addWidget(FTabs, 0, Qt::AlignBottom);
  RowLayout->addStretch(1);
  FTabRowEnd = new QHBoxLayout();
  FTabRowEnd->setSpacing(2);
  RowLayout->addLayout(FTabRowEnd);
  Layout->addWidget(TabRow);

  FPanel = new QStackedWidget(this);
  FPanel->setObjectName(QStringLiteral("RibbonPanel"));
  FPanel->setFixedHeight(96);
  Layout->addWidget(FPanel);

  connect(FTabs, &QTabBar::currentChanged, this, [this](int Tab) {
    // Tab is -1 when the bar has no current tab; the stack then keeps its page, but listeners
    // still get the -1.
    if (Tab >= 0) FPanel->setCurrentIndex(Tab);
    UpdatePanel();
    emit ActiveTabChanged(Tab);
  });
}

int TRibbon::AddTab(const QString& Caption) {
  auto* Page = new QWidget(FPanel);
  auto* PageLayout = new QHBoxLayout(Page);
  PageLayout->setContentsMargins(4, 0, 4, 0);
  PageLayout->setSpacing(0);
  PageLayout->addStretch(1);
  // Page and tab are both appended, which keeps their indexes equal. The page goes first, so it
  // exists before its tab does.
  FPanel->addWidget(Page);
  const QSignalBlocker Quiet(FTabs);  // the first tab becomes current without a change
  const int Tab = FTabs->addTab(Caption);
  UpdatePanel();
  return Tab;
}

TRibbonGroup* TRibbon::AddGroup(int Tab, const QString& Caption) {
  QWidget* Page = FPanel->widget(Tab);
  auto* Group = new TRibbonGroup(Caption, Page);
  auto* PageLayout = static_cast<QHBoxLayout*>(Page->layout());
  // An empty page holds only the stretch, so count() is 1 and the first group goes to 0; with two
  // groups count() is 3 and the third goes to 2. Groups thus stand left to right in the order they
  // are added.
  PageLayout->insertWidget(PageLayout->count() - 1, Group);  // before the closing stretch
  return Group;
}

void TRibbon::SetTabVisible(int Tab, bool Visible) {
  FTabs->setTabVisible(Tab, Visible);
  UpdatePanel();
}

bool TRibbon::IsTabVisible(int Tab) const { return FTabs->isTabVisible(Tab); }

QString TRibbon::TabCaption(int Tab) const { return FTabs->tabText(Tab); }

int TRibbon::ActiveTab() const { return FTabs->currentIndex(); }

void TRibbon::SetActiveTab(int Tab) { FTabs->setCurrentIndex(Tab); }

QToolButton* TRibbon::AddQuickAccessAction(QAction* Action) {
  QToolButton* Button = ActionButton(Action, this, "RibbonSmallButton");
  Button->setIconSize(QSize(SmallIconSize, SmallIconSize));
  // Inserting at the front puts the newest button leftmost and keeps the help button, which is
  // appended, at the right end: adding A, then B, then help gives B, A, help.
  FTabRowEnd->insertWidget(0, Button);
  return Button;
}

QToolButton* TRibbon::SetHelpAction(QAction* Action) {
  QToolButton* Button = ActionButton(Action, this, "RibbonSmallButton");
  Button->setIconSize(QSize(SmallIconSize, SmallIconSize));
  FTabRowEnd->addWidget(Button);
  return Button;
}

void TRibbon::SetPanelVisible(bool Visible) {
  // The wish is kept apart from the actual visibility, so it survives a time when all tabs are
  // hidden.
  FPanelWanted = Visible;
  UpdatePanel();
}

// Must run after each change to the tabs or to FPanelWanted. With no visible tab the panel hides
// even if it is wanted, and it comes back once a tab is shown again.
void TRibbon::UpdatePanel() {
  bool AnyTab = false;
  for (int Tab = 0; Tab < FTabs->count(); ++Tab) AnyTab = AnyTab || FTabs->isTabVisible(Tab);
  FPanel->setVisible(FPanelWanted && AnyTab);
}

}  // namespace corvane::console
