/*
 * Fills one registry on the first call and returns that same one ever after; the initialiser of a
 * local static runs once, even when several threads arrive together.
 */
#include "platform/script/Library.h"

#include "platform/script/library/LibraryUnits.h"

namespace corvane::script {

const TScriptRegistry& GlobalUnit() {
  static const TScriptRegistry* const Unit = [] {
    static TScriptRegistry Instance;
    library::RegisterClasses(Instance);  // first: the other parts name its classes
    library::RegisterVariants(Instance);
    library::RegisterStrings(Instance);
    library::RegisterMath(Instance);
    library::RegisterDates(Instance);
    library::RegisterStreams(Instance);
    return &Instance;
  }();
  return *Unit;
}

}  // namespace corvane::script
