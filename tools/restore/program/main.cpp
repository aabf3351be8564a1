// CVRestore: puts a console backup back in place. Its one parameter is the backup archive's
// path; without it, or with more, the program ends at once.
#include <QApplication>

#include "console/skin/CorvaneBlack.h"
#include "tools/restore/URestoreProg.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane DB Restorer"));
  QApplication::setApplicationDisplayName(QStringLiteral("Corvane DB Restorer"));
  corvane::console::RegisterSkinPainters(Application);
  corvane::restore::TdlgRProg dlgRProg(QApplication::arguments().mid(1));
  dlgRProg.show();
  return QApplication::exec();
}
