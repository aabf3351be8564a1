// The Tarpit page: the refused client addresses in a grid with its navigator. The list loads
// and saves with the rest of the configuration; Refresh reloads it and Empty Tarpit deletes
// every entry at once, both leaving the modified flag as it was.
#pragma once

#include <QObject>

#include "console/ConfigSection.h"

namespace corvane::console {

class TDBGrid;
class TMainForm;

class TTarpitView : public QObject, public TConfigSection {
  Q_OBJECT
public:
  // Fills the form's Tarpit page and wires its Refresh and Empty Tarpit actions.
  explicit TTarpitView(TMainForm& Form);

  void LoadConf(core::TCVDBObj& DBO) override;
  void PostEdits() override;
  void SaveConf(core::TCVDBObj& DBO) override;

  void Refresh();
  void EmptyTarpit();

  TDBGrid* TarpitGrid;

private:
  TMainForm& FForm;
};

}  // namespace corvane::console
