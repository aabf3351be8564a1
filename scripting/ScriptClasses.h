// The record classes that event scripts see: the session record, rights, virtual folders,
// public keys and the account class with its methods.
#pragma once

#include <string>

#include "platform/script/Script.h"

namespace corvane::scripting {

// Registers TPermissions, the folder and key collections with their items, TSSHSession and
// TCorvaneUser (with the enumeration TAccountStatus) on a script.
void RegisterRecordClasses(script::TScript& Script);

// The call handler of the account class: "CREATE", "SETPASSWORD", "LOADFROMDB", "CLONE",
// "SAVECHANGES" ("DESTROY" is the interpreter's own: it frees what the script owns). Accounts
// that a script creates or clones are the script's.
script::TValue CallUserMethod(platform::TObject* Instance, const script::TScriptClass& Class, const std::string& Name,
                              script::TArgs Args);

}  // namespace corvane::scripting
