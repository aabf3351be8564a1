#include "console/TarpitView.h"

#include <QAction>
#include <QLayout>

#include "console/DBGrid.h"
#include "console/GridDelegates.h"
#include "console/GuardedSlot.h"
#include "console/LocDM.h"
#include "console/MainForm.h"
#include "core/CVDBObject.h"
#include "platform/Exceptions.h"

namespace corvane::console {

namespace {
constexpr int TypeDropDownWidth = 220;
}  // namespace

TTarpitView::TTarpitView(TMainForm& Form) : QObject(&Form), FForm(Form) {
  TLocDM& LocDM = Form.LocDM();
  TarpitGrid = new TDBGrid(*LocDM.dxTarpit, Form.tsTarpit, true);
  TarpitGrid->setObjectName(QStringLiteral("TarpitGrid"));
  TarpitGrid->AddColumn(fields::CIPADDR, 260);
  TarpitGrid->AddColumn(fields::DTSTAMP, 200);
  TarpitGrid->AddColumn(fields::ITYPE, 0,
                        new TLookupDelegate(*LocDM.dxTarpitTypes, fields::ITYPE, fields::VCTYPE, TypeDropDownWidth));
  TarpitGrid->SortBy({fields::DTSTAMP});
  Form.tsTarpit->layout()->addWidget(TarpitGrid);

  connect(Form.actRefresh, &QAction::triggered, this, [this] { RunGuarded(&FForm, [this] { Refresh(); }); });
  connect(Form.actEmptyTarpit, &QAction::triggered, this, [this] { RunGuarded(&FForm, [this] { EmptyTarpit(); }); });
  connect(&Form, &TMainForm::TarpitActivated, this, [this] { RunGuarded(&FForm, [this] { Refresh(); }); });
}

void TTarpitView::LoadConf(core::TCVDBObj& DBO) {
  std::vector<core::TTarpitRow> Rows;
  if (!DBO.GetAllTarpit(Rows)) throw platform::EBaseError("The tarpit could not be read from the configuration database");
  FForm.LocDM().LoadTarpit(Rows);
}

void TTarpitView::PostEdits() { TarpitGrid->PostEdits(); }

void TTarpitView::SaveConf(core::TCVDBObj& DBO) {
  if (!DBO.SetAllTarpit(FForm.LocDM().TarpitRows())) {
    throw platform::EBaseError("The tarpit could not be written to the configuration database");
  }
}

void TTarpitView::Refresh() {
  if (FForm.DBO() != nullptr) LoadConf(*FForm.DBO());
}

void TTarpitView::EmptyTarpit() {
  if (FForm.DBO() == nullptr || !FForm.DBO()->SetAllTarpit({})) {
    throw platform::EBaseError("The tarpit could not be emptied");
  }
  FForm.LocDM().LoadTarpit({});
}

}  // namespace corvane::console
