// CVImporter: converts the old version's configuration files in the data folder into the
// configuration database, once. It takes no arguments.
#include <iostream>

#include "core/Helpers.h"
#include "tools/importer/ConfigImporter.h"

int main() { return corvane::importer::RunImporter(corvane::core::GetDataFolder(), std::cout, std::cerr); }
