/*
 * Sets up a grid over a handler table and gives each column the editor that fits its value: a
 * checked file name, an event looked up by key, and a number from 1 upward.
 */
#include "console/HandlerGrid.h"

#include "console/GridDelegates.h"
#include "console/LocDM.h"

namespace corvane::console {

namespace {

constexpr int EventDropDownWidth = 225;
constexpr int MinimumPriority = 1;

}  // namespace

THandlerGrid::THandlerGrid(TMemTable& Handlers, TMemTable& Events, QWidget* Parent)
    : TDBGrid(Handlers, Parent, true) {
  // Kept in a member so that ScriptDelegate can hand it out, for instance to replace its
  // ChooseFile.
  FScriptDelegate = new TFileNameDelegate(QString::fromLatin1(ScriptFileFilter), QStringLiteral("pas"),
                                          QStringLiteral("The script file cannot be empty"),
                                          QStringLiteral("The script file could not be found"));
  AddColumn(fields::ScriptFile, 0, FScriptDelegate);
  // The cell stores EvtID and shows EvtName; Events must live as long as this delegate.
  AddColumn(fields::Event, 280, new TLookupDelegate(Events, fields::EvtID, fields::EvtName, EventDropDownWidth));
  AddColumn(fields::Priority, 90, new TSpinDelegate(MinimumPriority));
  SortBy({fields::Event, fields::Priority});
  // A new row starts with its script, whose button is then at hand.
  InsertFocusField = fields::ScriptFile;
}

}  // namespace corvane::console
