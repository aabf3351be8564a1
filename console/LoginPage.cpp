/*
 * Builds the login page of the console's backstage and keeps its two images in place. The
 * constructor creates the widgets and leaves those that others need in public members, but it
 * connects no signals: the main window does that, and it turns nbLogin to its second page after a
 * login. The logo and the watermark lie outside the layout, so resizeEvent calls PlaceImages to
 * position them again whenever the page changes size.
 */
#include "console/LoginPage.h"

#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvane::console {

namespace {

constexpr int ImageMargin = 8;  // at 96 pixels per inch
constexpr int FieldWidth = 260;

// The dynamic property lets a style sheet select these labels without a class of their own.
QLabel* Heading(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  Label->setProperty("heading", true);
  return Label;
}

QLabel* Caption(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  Label->setProperty("caption", true);
  return Label;
}

QLabel* Image(const QString& Resource, QSize Size, QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  Label->setPixmap(QIcon(Resource).pixmap(Size));
  Label->setFixedSize(Size);
  // The images overlap the page outside its layout, so they must let clicks through to the widgets
  // beneath.
  Label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return Label;
}

}  // namespace

TLoginPage::TLoginPage(QWidget* Parent) : QWidget(Parent) {
  // Behind everything else on the page.
  imgWatermark = Image(QStringLiteral(":/console/images/watermark.svg"), QSize(360, 360), this);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(40, 28, 40, 28);
  Layout->setSpacing(14);
  Layout->addWidget(Heading(QStringLiteral("Administrator Login"), this));

  nbLogin = new QStackedWidget(this);
  auto* Default = new QWidget(nbLogin);
  auto* DefaultLayout = new QFormLayout(Default);
  DefaultLayout->setContentsMargins(0, 6, 0, 0);
  DefaultLayout->setHorizontalSpacing(16);
  DefaultLayout->setVerticalSpacing(10);
  DefaultLayout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  edUsername = new QLineEdit(Default);
  edUsername->setFixedWidth(FieldWidth);
  edPassword = new QLineEdit(Default);
  edPassword->setFixedWidth(FieldWidth);
  edPassword->setEchoMode(QLineEdit::Password);
  btnLogin = new QPushButton(QIcon(QStringLiteral(":/console/images/login.svg")), QStringLiteral("Login"), Default);
  DefaultLayout->addRow(Caption(QStringLiteral("Username:"), Default), edUsername);
  DefaultLayout->addRow(Caption(QStringLiteral("Password:"), Default), edPassword);
  DefaultLayout->addRow(QString(), btnLogin);
  // The order of the two addWidget calls gives the page indexes and must match TLoginNotebookPage:
  // this page is 0, the logged-in page is 1.
  nbLogin->addWidget(Default);

  auto* LoggedIn = new QWidget(nbLogin);
  auto* LoggedInLayout = new QFormLayout(LoggedIn);
  LoggedInLayout->setContentsMargins(0, 6, 0, 0);
  LoggedInLayout->setHorizontalSpacing(16);
  lblLoggedUser = new QLabel(LoggedIn);
  QFont Bold = lblLoggedUser->font();
  Bold.setBold(true);
  lblLoggedUser->setFont(Bold);
  LoggedInLayout->addRow(Caption(QStringLiteral("Logged in as:"), LoggedIn), lblLoggedUser);
  nbLogin->addWidget(LoggedIn);
  // Maximum keeps the notebook no taller than its size hint; the stretch at the end of the layout
  // takes the spare height.
  nbLogin->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  Layout->addWidget(nbLogin);

  Layout->addSpacing(18);
  Layout->addWidget(Heading(QStringLiteral("Version Information"), this));
  auto* Version = new QFormLayout();
  Version->setContentsMargins(0, 6, 0, 0);
  Version->setHorizontalSpacing(16);
  lblVersion = new QLabel(this);
  lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Version->addRow(Caption(QStringLiteral("Corvane Version:"), this), lblVersion);
  Layout->addLayout(Version);
  Layout->addStretch(1);

  imgLogo = Image(QStringLiteral(":/console/images/logo.svg"), QSize(220, 64), this);
}

void TLoginPage::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceImages();
}

void TLoginPage::PlaceImages() {
  // Scales with the logical resolution in whole pixels: 8 at 96 pixels per inch, 12 at 144.
  const int Margin = ImageMargin * logicalDpiX() / 96;
  imgLogo->move(width() - imgLogo->width() - Margin, height() - imgLogo->height() - Margin);
  imgWatermark->move(width() - imgWatermark->width(), 0);
  imgWatermark->lower();
}

}  // namespace corvane::console
