// Script text into the PascalScript compiler and, with small step, depth and size bounds,
// into the interpreter: every input must end in a program or a clean error, never a crash
// or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/script/Lexer.h"
#include "platform/script/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace corvane::script;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TScript Script;
  Script.Lines().SetText(Text);
  if (!Script.Compile()) return 0;
  // The standard library reads and writes files; programs that could name one only compile.
  const std::string Upper = UpperCaseAscii(Text);
  if (Upper.find("FILE") != std::string::npos || Upper.find("INI") != std::string::npos) return 0;
  Script.SetLimits({2000, 64, 65536});
  try {
    Script.Execute();
  } catch (const EScriptError&) {
  }
  return 0;
}
