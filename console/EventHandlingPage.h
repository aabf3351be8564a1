// The settings page "Event Handling": the server-wide event handlers (account "{0}") in a
// grid, loaded with the settings and written back by Save.
#pragma once

#include <QWidget>

#include "console/ConfigSection.h"

namespace corvane::console {

class THandlerGrid;
class TLocDM;

class TEventHandlingPage : public QWidget, public TConfigSection {
  Q_OBJECT
public:
  TEventHandlingPage(TLocDM& LocDM, QWidget* Parent);

  THandlerGrid* EventView;

  void LoadConf(core::TCVDBObj& DBO) override;
  void PostEdits() override;
  void SaveConf(core::TCVDBObj& DBO) override;

private:
  TLocDM& FLocDM;
};

}  // namespace corvane::console
