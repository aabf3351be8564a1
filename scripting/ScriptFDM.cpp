/*
 * Prepares the interpreter for one run: text, language and include folders come from the script's
 * path, then the types, the session and the function library are added. Compiling and running are
 * left to the user of fsScript.
 */
#include "scripting/ScriptFDM.h"

#include <filesystem>

#include "core/Helpers.h"
#include "platform/Text.h"
#include "scripting/ScriptClasses.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

std::string_view TScriptFDM::SyntaxForFile(std::string_view Path) {
  const std::string Extension = platform::LowerCaseASCII(ExtractFileExt(Path));
  if (Extension == ".js") return "JScript";
  if (Extension == ".bas") return "BasicScript";
  if (Extension == ".cpp") return "C++Script";
  return "PascalScript";
}

void TScriptFDM::LoadFile(const std::string& Path) {
  fsScript.Lines().LoadFromFile(Path);
  fsScript.SetSyntaxType(SyntaxForFile(Path));
  fsScript.SetFileName(Path);
  fsScript.SetIncludeFolders({std::filesystem::path(Path).parent_path().string(), core::GetDataFolder() + "Scripts"});
}

void TScriptFDM::RegisterNames(core::TSSHSession& Session, const std::string& ObjectName) {
  // Added ahead of the record classes, because the account class uses TAccountStatus as a property
  // type.
  fsScript.AddEnum("TAccountStatus", "asEnabled, asDisabled");
  fsScript.AddEnum("TLogDetail", "ldStandard, ldVerbose");
  fsScript.AddVariable("ObjectName", "string", script::TValue(ObjectName));
  RegisterRecordClasses(fsScript);
  // Passed by address: scripts change the caller's session itself, which must outlive the run.
  fsScript.AddObject("Session", &Session);
}

void TScriptFDM::AddFunctions() {
  for (const std::string_view Declaration : FunctionDeclarations()) fsScript.AddMethod(Declaration, CallMethod);
}

}  // namespace corvane::scripting
