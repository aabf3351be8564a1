/*
 * Fills the tarpit grid from the database and, on saving, merges the grid's rows with those that
 * reached the table meanwhile. Show is the one way into the grid: it keeps the rows as the
 * baseline FShown and loads the same rows into the grid's table. SaveConf compares a fresh read
 * with that baseline and leaves its result in FWritten, which Saved turns into the next baseline,
 * so Saved belongs after a SaveConf that succeeded.
 */
#include "console/TarpitView.h"

#include <QAction>
#include <QLayout>

#include <map>
#include <tuple>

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

using TRowKey = std::tuple<std::string, platform::TDateTime, int32_t>;

TRowKey KeyOf(const core::TTarpitRow& Row) { return {Row.CIPADDR, Row.DTSTAMP, Row.ITYPE}; }

// The rows of Current that Shown does not hold: the entries added since the grid was loaded.
// The table has no key and an address may be listed more than once, so equal rows are
// matched one for one.
std::vector<core::TTarpitRow> AddedSince(const std::vector<core::TTarpitRow>& Shown,
                                         const std::vector<core::TTarpitRow>& Current) {
  // Counts instead of a set keep duplicates right: with a row twice in Shown and three times in
  // Current, the count goes 2, 1, 0 and the third copy is returned as added.
  std::map<TRowKey, int> Unmatched;
  for (const core::TTarpitRow& Row : Shown) ++Unmatched[KeyOf(Row)];
  std::vector<core::TTarpitRow> Added;
  for (const core::TTarpitRow& Row : Current) {
    const auto Found = Unmatched.find(KeyOf(Row));
    if (Found != Unmatched.end() && Found->second > 0) {
      --Found->second;
    } else {
      Added.push_back(Row);
    }
  }
  return Added;
}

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
  Show(std::move(Rows));
}

void TTarpitView::Show(std::vector<core::TTarpitRow> Rows) {
  FShown = std::move(Rows);
  FForm.LocDM().LoadTarpit(FShown);
}

void TTarpitView::PostEdits() { TarpitGrid->PostEdits(); }

void TTarpitView::SaveConf(core::TCVDBObj& DBO) {
  std::vector<core::TTarpitRow> Current;
  if (!DBO.GetAllTarpit(Current)) throw platform::EBaseError("The tarpit could not be read from the configuration database");
  std::vector<core::TTarpitRow> Rows = FForm.LocDM().TarpitRows();
  // A row deleted in the grid is still in FShown, so it is matched here and stays deleted; only
  // rows missing from the baseline are appended.
  for (core::TTarpitRow& Added : AddedSince(FShown, Current)) Rows.push_back(std::move(Added));
  if (!DBO.SetAllTarpit(Rows)) throw platform::EBaseError("The tarpit could not be written to the configuration database");
  // Reached only after the write succeeded; a throw above leaves FShown and FWritten as they were.
  FWritten = std::move(Rows);
}

void TTarpitView::Saved() { Show(std::move(FWritten)); }

void TTarpitView::Refresh() {
  if (FForm.DBO() != nullptr) LoadConf(*FForm.DBO());
}

void TTarpitView::EmptyTarpit() {
  if (FForm.DBO() == nullptr || !FForm.DBO()->SetAllTarpit({})) {
    throw platform::EBaseError("The tarpit could not be emptied");
  }
  Show({});
}

}  // namespace corvane::console
