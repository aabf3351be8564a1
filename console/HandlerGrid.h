// The grid of an event-handler table (the server-wide handlers on the Event Handling page, an
// account's handlers in the user dialog): the script file with a button that opens it, the
// event chosen from the offered events, and the priority; rows sorted by event, then priority.
#pragma once

#include "console/DBGrid.h"

namespace corvane::console {

class TFileNameDelegate;

inline constexpr char ScriptFileFilter[] =
    "All known Script files|*.pas;*.js;*.cpp;*.bas|Pascal Scripts (*.pas)|*.pas|JavaScript (*.js)|*.js|"
    "C++ Scripts (*.cpp)|*.cpp|Basic Scripts (*.bas)|*.bas|All Files|*.*";

class THandlerGrid : public TDBGrid {
  Q_OBJECT
public:
  THandlerGrid(TMemTable& Handlers, TMemTable& Events, QWidget* Parent);

  TFileNameDelegate* ScriptDelegate() const noexcept { return FScriptDelegate; }

private:
  TFileNameDelegate* FScriptDelegate;
};

}  // namespace corvane::console
