// The standard library every script sees below the host's registrations: string, number,
// date/time and Variant functions, and the classes TObject, TPersistent, TCollection,
// TCollectionItem, TStrings, TStringList, TStream, TMemoryStream, TFileStream, TIniFile and
// Exception. Built once on first use; read-only afterwards, so all threads share it.
#pragma once

#include "platform/script/Registry.h"

namespace corvane::script {

const TScriptRegistry& GlobalUnit();

}  // namespace corvane::script
