// Script text into the compiler of every language (PascalScript, JScript, BasicScript,
// C++Script) and, with small step, depth, size and memory bounds, into the interpreter: every
// input must end in a program or a clean error, never a crash or a hang. The text stands in a
// folder of small files it may include, in every language, so include directives reach real
// files (nested, repeated and circular ones).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/script/Lexer.h"
#include "platform/script/Script.h"

namespace {

namespace fs = std::filesystem;

// The folder of the includable files, one for all fuzzing processes (left for the next run);
// each file is written whole under another name and renamed, so no process reads half of one.
const fs::path& IncludeFolder() {
  static const fs::path Folder = [] {
    const fs::path Path = fs::temp_directory_path() / "corvane-fuzz-script";
    fs::create_directories(Path / "sub");
    const auto Write = [&](const char* Name, const char* Text) {
      const fs::path Part = Path / (std::string(Name) + "." + std::to_string(getpid()));
      std::ofstream(Part) << Text;
      fs::rename(Part, Path / Name);
    };
    Write("u.pas", "uses 'sub/v.pas';\ntype TP = record X: Integer end;\nvar U: Integer;\n"
                   "function Twice(N: Integer): Integer; begin Result := N * 2 end;\nbegin U := Twice(V) end.");
    Write("sub/v.pas", "var V: Integer;\nbegin V := 1 end.");
    Write("self.pas", "uses 'self.pas';");
    Write("u.js", "import \"sub/v.js\";\nvar U = V * 2;\nfunction Twice(n) { return n * 2; }");
    Write("sub/v.js", "var V = 1;");
    Write("u.bas", "Imports \"sub/v.bas\"\nDim U\nU = V * 2 // doubled\nFunction Twice(N)\n  Twice = N * 2\nEnd Function");
    Write("sub/v.bas", "Dim V\nV = 1");
    Write("u.cpp", "#include \"sub/v.cpp\"\nint U = V * 2;\nint Twice(int n) { return n * 2; }");
    Write("sub/v.cpp", "int V = 1;");
    return Path;
  }();
  return Folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace corvane::script;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  // The standard library reads and writes files; programs that could name one only compile.
  const std::string Upper = UpperCaseAscii(Text);
  const bool MayTouchFiles = Upper.find("FILE") != std::string::npos || Upper.find("INI") != std::string::npos;
  for (const char* Language : {"PascalScript", "JScript", "BasicScript", "C++Script"}) {
    TScript Script;
    Script.SetSyntaxType(Language);
    Script.SetFileName((IncludeFolder() / "main").string());
    Script.SetIncludeFolders({IncludeFolder().string()});
    Script.Lines().SetText(Text);
    if (!Script.Compile() || MayTouchFiles) continue;
    (void)Script.ErrorPos();
    Script.SetLimits({2000, 64, 65536, 32 << 20});
    try {
      Script.Execute();
    } catch (const EScriptError&) {
      (void)Script.ErrorPos();
    }
  }
  return 0;
}
