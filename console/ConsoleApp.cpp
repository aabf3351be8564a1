/*
 * Claims the single-instance name before building the main window, then runs the event loop; a
 * start that cannot claim it activates the running console and ends.
 */
#include "console/ConsoleApp.h"

#include <QApplication>

#include "console/MainForm.h"
#include "console/SingleInstance.h"
#include "console/skin/CorvaneBlack.h"

namespace corvane::console {

int RunConsole(int argc, char** argv) {
  QApplication Application(argc, argv);
  QApplication::setApplicationName(QLatin1String(ConsoleInstanceName));
  TSingleInstance Instance{QLatin1String(ConsoleInstanceName)};
  if (!Instance.Claim()) {
    Instance.ActivateRunning();
    return 0;
  }
  RegisterSkinPainters(Application);
  TMainForm MainForm;
  // Connected before the event loop starts, so later activations reach the window.
  QObject::connect(&Instance, &TSingleInstance::Activated, &MainForm, &TMainForm::ActivateFromOtherStart);
  MainForm.show();
  return QApplication::exec();
}

}  // namespace corvane::console
