// Include directives in the four languages: files found relative to the including file, read
// once however often they are named, their main parts run first; and the refusals: a file
// outside the scripts' folders (also through a symbolic link), a missing one, a cycle, nesting
// too deep, a directive after the first statement, and a script that has no folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "platform/script/Script.h"

namespace corvane::script {
namespace {

namespace fs = std::filesystem;

struct TLanguage {
  const char* Name;
  const char* Extension;
  const char* Directive;  // an include of the file named %
  // common: Loaded counts its main part's runs, Twice doubles; lib/shared uses common as
  // "../common" and defines Greet; main includes lib/shared and common, and sets R.
  const char* Common;
  const char* Shared;
  const char* Main;
  const char* LateDirective;  // an include after a statement, on line 2
};

const TLanguage Languages[] = {
    {"PascalScript", ".pas", "uses '%';",
     "var Loaded: Integer;\nfunction Twice(X: Integer): Integer; begin Result := X * 2 end;\nbegin\n  Loaded := Loaded + 1\nend.",
     "uses '../common.pas';\nfunction Greet(S: string): string; begin Result := 'hi ' + S + IntToStr(Twice(2)) end;",
     "uses 'lib/shared.pas', 'common.pas';\nvar R: string;\nbegin\n  R := Greet('x') + ' ' + IntToStr(Loaded)\nend.",
     "var R: string;\nuses 'common.pas';\nbegin end."},
    {"JScript", ".js", "import \"%\";",
     "var Loaded = 0;\nfunction Twice(x) { return x * 2; }\nLoaded = Loaded + 1;",
     "import \"../common.js\";\nfunction Greet(s) { return 'hi ' + s + Twice(2); }",
     "import \"lib/shared.js\", \"common.js\";\nvar R = Greet('x') + ' ' + Loaded;",
     "var R = 1;\nimport \"common.js\";"},
    {"BasicScript", ".bas", "Imports \"%\"",
     "Dim Loaded\nFunction Twice(X)\n  Twice = X * 2\nEnd Function\nLoaded = Loaded + 1",
     "Imports \"../common.bas\"\nFunction Greet(S)\n  Greet = \"hi \" & S & Twice(2)\nEnd Function",
     "Imports \"lib/shared.bas\", \"common.bas\"\nDim R\nR = Greet(\"x\") & \" \" & Loaded",
     "Dim R\nImports \"common.bas\""},
    {"C++Script", ".cpp", "#include \"%\"",
     "int Loaded;\nint Twice(int x) { return x * 2; }\nLoaded = Loaded + 1;",
     "#include \"../common.cpp\"\nstring Greet(string s) { return \"hi \" + s + IntToStr(Twice(2)); }",
     "#include \"lib/shared.cpp\"\n#include \"common.cpp\"\nstring R = Greet(\"x\") + \" \" + IntToStr(Loaded);",
     "int R;\n#include \"common.cpp\""},
};

class ScriptIncludes : public ::testing::TestWithParam<TLanguage> {
protected:
  ScriptIncludes() : Folder(fs::temp_directory_path() / ("corvane-include-" + std::to_string(getpid()))) {
    fs::remove_all(Folder);
    fs::create_directories(Root / "lib");
  }
  ~ScriptIncludes() override { fs::remove_all(Folder); }

  std::string Ext() const { return GetParam().Extension; }
  std::string Directive(const std::string& Name) const {
    std::string Text = GetParam().Directive;
    return Text.replace(Text.find('%'), 1, Name);
  }
  void Write(const fs::path& Path, const std::string& Text) { std::ofstream(Path) << Text; }

  // Compiles and runs Root/main (with Text) with Root as its folder: R, or the error and its place.
  std::string Run(const std::string& Text, std::vector<std::string> Folders = {}) {
    const fs::path Main = Root / ("main" + Ext());
    Write(Main, Text);
    TScript Script;
    Script.SetSyntaxType(GetParam().Name);
    Script.SetFileName(Main.string());
    Script.SetIncludeFolders(Folders.empty() ? std::vector<std::string>{Root.string()} : std::move(Folders));
    Script.Lines().LoadFromFile(Main.string());
    try {
      Script.Execute();
    } catch (const EScriptError&) {
      return Script.ErrorMsg() + " at " + Script.ErrorPos();
    }
    return Script.Variable("R").AsString();
  }

  const fs::path Folder;
  const fs::path Root = Folder / "scripts";
};

TEST_P(ScriptIncludes, FilesAreFoundFromTheIncludingFileAndReadOnce) {
  Write(Root / ("common" + Ext()), GetParam().Common);
  Write(Root / "lib" / ("shared" + Ext()), GetParam().Shared);
  EXPECT_EQ(Run(GetParam().Main), "hi x4 1");
}

TEST_P(ScriptIncludes, RefusedIncludesNameTheirFileAndPlace) {
  Write(Folder / ("outside" + Ext()), GetParam().Common);
  fs::create_symlink(Folder / ("outside" + Ext()), Root / ("link" + Ext()));
  Write(Root / ("cycle" + Ext()), Directive("lib/back" + Ext()));
  Write(Root / "lib" / ("back" + Ext()), Directive("../cycle" + Ext()));
  Write(Root / ("broken" + Ext()), "\n@@@");
  for (int I = 0; I < 20; ++I) Write(Root / ("d" + std::to_string(I) + Ext()), Directive("d" + std::to_string(I + 1) + Ext()));
  const std::string Column = std::to_string(std::string(GetParam().Directive).find('%'));
  const auto At = [&](const std::string& File) { return " at " + File + "1:" + Column; };
  EXPECT_EQ(Run(Directive("../outside" + Ext())), "Include file outside the scripts' folders: '../outside" + Ext() + "'" + At(""));
  EXPECT_EQ(Run(Directive("link" + Ext())), "Include file outside the scripts' folders: 'link" + Ext() + "'" + At(""));
  EXPECT_EQ(Run(Directive("/etc/passwd")), "Include file outside the scripts' folders: '/etc/passwd'" + At(""));
  EXPECT_EQ(Run(Directive("missing" + Ext())), "Include file not found: 'missing" + Ext() + "'" + At(""));
  EXPECT_EQ(Run(Directive("cycle" + Ext())), "Circular include: '../cycle" + Ext() + "'" + At("lib/back" + Ext() + ":"));
  EXPECT_EQ(Run(Directive("main" + Ext())), "Circular include: 'main" + Ext() + "'" + At(""));
  const std::string Broken = Run(Directive("broken" + Ext()));
  EXPECT_EQ(Broken.substr(Broken.find(" at ")), " at broken" + Ext() + ":2:1");
  EXPECT_EQ(Run(Directive("d0" + Ext())), "Includes nested too deeply: 'd16" + Ext() + "'" + At("d15" + Ext() + ":"));
  EXPECT_EQ(Run(GetParam().LateDirective), "Include directives must come before the script's declarations and statements at 2:1");
  // A script whose text did not come from a file in the scripts' folders includes nothing.
  EXPECT_EQ(Run(Directive("common" + Ext()), {"/nonexistent"}).substr(0, 42), "Include file outside the scripts' folders:");
}

INSTANTIATE_TEST_SUITE_P(Languages, ScriptIncludes, ::testing::ValuesIn(Languages),
                         [](const auto& Info) { return std::string(Info.param.Extension + 1); });

TEST(ScriptIncludesPositions, ARunTimeErrorInAnIncludedFileNamesIt) {
  const fs::path Folder = fs::temp_directory_path() / ("corvane-include-rt-" + std::to_string(getpid()));
  fs::create_directories(Folder);
  std::ofstream(Folder / "lib.pas") << "procedure Check;\nbegin\n  StrToInt('x')\nend;";
  TScript Script;
  Script.SetFileName((Folder / "main.pas").string());
  Script.SetIncludeFolders({Folder.string()});
  Script.Lines().SetText("uses 'lib.pas';\nbegin\n  Check\nend.");
  EXPECT_THROW(Script.Execute(), EScriptRuntimeError);
  EXPECT_EQ(Script.ErrorMsg() + " at " + Script.ErrorPos(), "'x' is not a valid integer value at lib.pas:3:3");
  fs::remove_all(Folder);
}

}  // namespace
}  // namespace corvane::script
