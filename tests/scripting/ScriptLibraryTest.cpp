// The function library as scripts see it: every declaration registers, and calls reach the
// functions with their arguments and results converted.
#include <gtest/gtest.h>

#include <set>

#include "platform/script/Registry.h"
#include "scripting/ScriptFunctions.h"
#include "tests/scripting/ScriptTestSupport.h"

namespace corvane::scripting {
namespace {

// Checks the function library from two sides: the declarations must parse to the expected number
// of distinct names, and a compiled Pascal script must get the expected results from calling the
// functions. The script gathers its yes-or-no checks in one flag and leaves its text results in
// Session.CustomData, where the test reads them.
TEST(ScriptLibrary, TwentyNineDeclarationsEachWithAFunction) {
  std::set<std::string> Names;
  for (const std::string_view Declaration : FunctionDeclarations()) {
    const script::TSignature Signature = script::ParseSignature(Declaration);
    Names.insert(Signature.Name);
  }
  // The set drops repeats, so one name declared twice in place of another would give 28.
  EXPECT_EQ(Names.size(), 29u);
  std::vector<script::TValue> None;
  // An unknown name yields an empty value instead of an exception.
  EXPECT_TRUE(CallMethod("NOSUCHFUNCTION", None).IsEmpty());
}

TEST(ScriptLibrary, ScriptsCallTheFunctions) {
  ssh::test::TTempDir Temp;
  core::TSSHSession Session;
  const std::string Folder = Temp.File("");
  // The size of 7 is counted in bytes: é takes two in UTF-8, so héllo has 6 and the appended mark
  // makes 7. If a check fails, the script overwrites CustomData with 'failed'.
  const std::string Error = test::RunPascal(
      Session,
      "var F: string; Ok: Boolean; D: TDateTime;\n"
      "begin\n"
      "  F := '" + Folder + "/sub/' + ExtractFileName(ObjectName);\n"
      "  Ok := ForceDirectories(ExtractFilePath(F)) and not FileExists(F);\n"
      "  StringToFile('héllo', F);\n"
      "  AppendStringToFile('!', F);\n"
      "  Ok := Ok and FileExists(F) and DirectoryExists(ExtractFilePath(F)) and (FileSize(F) = 7);\n"
      "  D := FileLastModifiedDT(F);\n"
      "  Ok := Ok and (D > 40000) and (FileCreationDT(F + '.none') = -1);\n"
      "  Ok := Ok and FileCopy(F, ChangeFileExt(F, '.bak')) and FileRename(ChangeFileExt(F, '.bak'), F + '2');\n"
      "  Session.CustomData := FileToString(F) + ' ' + FileReadAsHex(F + '2', 1, 2) + ' ' + ExtractFileExt(F) + ' ' +\n"
      "    HttpEnc('a b') + ' ' + HTMLDecode('&lt;i&gt;');\n"
      "  Ok := Ok and FileDelete(ExtractFilePath(F) + '*');\n"
      "  if not Ok or FileExists(F) then Session.CustomData := 'failed';\n"
      "end.\n",
      "/upload/Report.TXT");
  EXPECT_EQ(Error, "");
  // C3A9 is the two bytes read from offset 1, which counts from zero and so skips the h.
  EXPECT_EQ(Session.CustomData(), "héllo! C3A9 .TXT a%20b <i>");
}

}  // namespace
}  // namespace corvane::scripting
