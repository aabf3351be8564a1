// File dialog filters as the console writes them ("Description|*.a;*.b|..."), turned into Qt's
// name filters.
#pragma once

#include <QStringList>

namespace corvane::console {

// One Qt name filter per description and pattern pair: "Description (*.a *.b)"; "*.*" means
// every file, as it does where the filters come from.
QStringList NameFilters(const QString& Filter);

}  // namespace corvane::console
