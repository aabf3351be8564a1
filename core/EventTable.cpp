/*
 * Translates events to display numbers by indexing the table with the ordinal, and numbers back to
 * events by scanning the rows of offered events.
 */
#include "core/EventTable.h"

#include "platform/Exceptions.h"

namespace corvane::core {

int32_t EventPosition(TEventHandlerType EvtType) { return EventTable.at(EvtType).Position; }

TEventHandlerType EventFromPosition(int32_t Position) {
  for (const TEventRec& Rec : EventTable) {
    if (EventEnabled(Rec.EvtType) && Rec.Position == Position) return Rec.EvtType;
  }
  throw platform::EConvertError(platform::FormatText("No event has the number %d", Position));
}

}  // namespace corvane::core
