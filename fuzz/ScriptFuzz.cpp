// Script text into the compiler of every language (PascalScript, JScript, BasicScript,
// C++Script) and, with small step, depth and size bounds, into the interpreter: every input
// must end in a program or a clean error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/script/Lexer.h"
#include "platform/script/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace corvane::script;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  // The standard library reads and writes files; programs that could name one only compile.
  const std::string Upper = UpperCaseAscii(Text);
  const bool MayTouchFiles = Upper.find("FILE") != std::string::npos || Upper.find("INI") != std::string::npos;
  for (const char* Language : {"PascalScript", "JScript", "BasicScript", "C++Script"}) {
    TScript Script;
    Script.SetSyntaxType(Language);
    Script.Lines().SetText(Text);
    if (!Script.Compile() || MayTouchFiles) continue;
    Script.SetLimits({2000, 64, 65536, 32 << 20});
    try {
      Script.Execute();
    } catch (const EScriptError&) {
    }
  }
  return 0;
}
