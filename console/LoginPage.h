// The backstage page "Corvane" of the main window: the administrator login (a notebook of the
// pages "Default", with the user name and password fields and the Login button, and
// "LoggedIn", with the name logged in), the version information, the logo in the bottom-right
// corner and the watermark at the top-right edge.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace corvane::console {

class TLoginPage : public QWidget {
  Q_OBJECT
public:
  explicit TLoginPage(QWidget* Parent);

  enum TLoginNotebookPage { lpDefault = 0, lpLoggedIn = 1 };

  QStackedWidget* nbLogin;
  QLineEdit* edUsername;
  QLineEdit* edPassword;
  QPushButton* btnLogin;
  QLabel* lblLoggedUser;
  QLabel* lblVersion;
  QLabel* imgLogo;
  QLabel* imgWatermark;

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void PlaceImages();
};

}  // namespace corvane::console
