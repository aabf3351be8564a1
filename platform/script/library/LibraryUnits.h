// The parts of the standard library, each registering its names into the global unit, and
// the text helpers they share.
#pragma once

#include <string>
#include <string_view>

#include "platform/script/Registry.h"

namespace corvane::script::library {

void RegisterStrings(TScriptRegistry& Unit);
void RegisterMath(TScriptRegistry& Unit);
void RegisterDates(TScriptRegistry& Unit);
void RegisterVariants(TScriptRegistry& Unit);
void RegisterClasses(TScriptRegistry& Unit);
void RegisterStreams(TScriptRegistry& Unit);

// Raises the EConvertError that scripts see.
[[noreturn]] void ConvertError(const std::string& Message);

// Delphi's Format over script values: %[index:][-][width][.precision]type with d, u, x, e, f,
// g, n, m, s, p and %%.
std::string FormatValues(std::string_view Format, const TValue& Args);
// FormatDateTime's pattern language (yyyy, mm, dd, hh, nn, ss, zzz, am/pm, quoted text ...).
std::string FormatDateTimeText(std::string_view Format, double DateTime);
// FormatFloat's pattern language (0, #, ., ",", E+, sections separated by ';').
std::string FormatFloatText(std::string_view Format, double Value);

}  // namespace corvane::script::library
