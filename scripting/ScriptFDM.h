// The host of one script run: the interpreter with the language chosen by the file's
// extension, and the names every run registers (enumerations, ObjectName, the record classes,
// the Session object and the function library). Made anew for every run.
#pragma once

#include <string>
#include <string_view>

#include "core/SSHSession.h"
#include "platform/script/Script.h"

namespace corvane::scripting {

class TScriptFDM {
public:
  // "PascalScript" unless the language is chosen.
  script::TScript fsScript;

  // ".pas" PascalScript, ".js" JScript, ".bas" BasicScript, ".cpp" C++Script (in any letter
  // case); any other extension PascalScript.
  static std::string_view SyntaxForFile(std::string_view Path);

  // The script file's text, its language, and where its include directives may read: the
  // script's own folder and the data folder's Scripts folder, with their sub-folders.
  void LoadFile(const std::string& Path);

  // TAccountStatus, TLogDetail, ObjectName, the record classes and Session.
  void RegisterNames(core::TSSHSession& Session, const std::string& ObjectName);
  // The function library, every declaration bound to the one dispatcher.
  void AddFunctions();
};

}  // namespace corvane::scripting
