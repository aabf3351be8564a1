// CorvScriptEditor: the window program in which administrators write event scripts. The first
// command-line parameter, when given, names a script to open at start.
#include <QApplication>

#include "console/skin/CorvaneBlack.h"
#include "editor/UMainForm.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Corvane Script Editor"));
  QApplication::setApplicationName(QStringLiteral("Corvane Script Editor"));
  corvane::console::RegisterSkinPainters(Application);
  const QStringList Arguments = QApplication::arguments();
  corvane::editor::TMainForm MainForm(nullptr, Arguments.size() > 1 ? Arguments[1] : QString());
  MainForm.show();
  return QApplication::exec();
}
