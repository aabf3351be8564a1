// The Tarpit page: the refused client addresses in a grid with its navigator. The list loads
// and saves with the rest of the configuration; Refresh reloads it and Empty Tarpit deletes
// every entry at once, both leaving the modified flag as it was. The server keeps adding
// entries while the grid is open: Save keeps those it never showed, so an address the
// administrator never saw is never let out of the tarpit.
#pragma once

#include <QObject>

#include <vector>

#include "console/ConfigSection.h"
#include "core/CVDBObject.h"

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
  // Shows what Save wrote, the server's newer entries included.
  void Saved() override;

  void Refresh();
  void EmptyTarpit();

  TDBGrid* TarpitGrid;

private:
  void Show(std::vector<core::TTarpitRow> Rows);

  TMainForm& FForm;
  // The database's rows as the grid was last loaded with them, and the rows Save wrote.
  std::vector<core::TTarpitRow> FShown;
  std::vector<core::TTarpitRow> FWritten;
};

}  // namespace corvane::console
