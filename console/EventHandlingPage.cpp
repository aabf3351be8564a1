/*
 * Links the server-wide event handlers in the configuration database with an editable grid.
 * LoadConf reads the rows stored under GlobalID into the dxEvtHandlers table that the grid works
 * on, and SaveConf writes that table back under the same ID. PostEdits has to come before
 * SaveConf, which reads the table and not the grid's open editor.
 */
#include "console/EventHandlingPage.h"

#include <QVBoxLayout>

#include "console/HandlerGrid.h"
#include "console/LocDM.h"
#include "core/CVDBSchema.h"
#include "platform/Exceptions.h"

namespace corvane::console {

TEventHandlingPage::TEventHandlingPage(TLocDM& LocDM, QWidget* Parent) : QWidget(Parent), FLocDM(LocDM) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(12, 12, 12, 12);
  EventView = new THandlerGrid(*LocDM.dxEvtHandlers, *LocDM.dxEvents, this);
  Layout->addWidget(EventView);
}

void TEventHandlingPage::LoadConf(core::TCVDBObj& DBO) {
  std::vector<core::THandlerListRow> Rows;
  // Throwing here leaves the table's present rows untouched.
  if (!DBO.GetAllScripts(std::string(core::GlobalID), Rows)) {
    throw platform::EBaseError("The server-wide event handlers could not be read from the configuration database");
  }
  TLocDM::LoadHandlers(*FLocDM.dxEvtHandlers, Rows);
}

void TEventHandlingPage::PostEdits() { EventView->PostEdits(); }

void TEventHandlingPage::SaveConf(core::TCVDBObj& DBO) {
  if (!DBO.SetAllScripts(std::string(core::GlobalID), TLocDM::HandlerRows(*FLocDM.dxEvtHandlers))) {
    throw platform::EBaseError("The server-wide event handlers could not be saved to the configuration database");
  }
}

}  // namespace corvane::console
