// Shared helpers of the scripting tests: a log target that keeps every line with its depth,
// code and live-monitor flag, and a data folder with the configuration tables.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/CoreLog.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::scripting::test {

struct TLogLine {
  uint32_t Depth;
  uint32_t Code;
  std::string Text;
  bool AlsoRTM;
};

class TLogCapture : public core::TCoreLogTarget {
public:
  TLogCapture() { core::SetCoreLogTarget(this); }
  ~TLogCapture() override { core::SetCoreLogTarget(nullptr); }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  void Log(uint32_t Depth, uint32_t, uint32_t iCode, const std::string& LogLine, bool AlsoRTM) override {
    const std::lock_guard Guard(FLock);
    FLines.push_back({Depth, iCode, LogLine, AlsoRTM});
  }
  void SetParams(int32_t, int32_t, const std::string&, const std::string&) override {}

  std::vector<TLogLine> Lines() const {
    const std::lock_guard Guard(FLock);
    return FLines;
  }
  // "code text" of the lines at depth 0, in order.
  std::vector<std::string> Standard() const {
    std::vector<std::string> Result;
    for (const TLogLine& Line : Lines())
      if (Line.Depth == 0) Result.push_back(std::to_string(Line.Code) + " " + Line.Text);
    return Result;
  }
  void Clear() {
    const std::lock_guard Guard(FLock);
    FLines.clear();
  }

private:
  mutable std::mutex FLock;
  std::vector<TLogLine> FLines;
};

// A data folder whose configuration database has the tables and the global account.
class TScriptDataTest : public core::TDataFolderTest {
protected:
  TScriptDataTest() {
    MakeTables(*Database);
  }

  // A script file of the test folder.
  std::string Script(const std::string& Name, const std::string& Text) const { return Temp.Write(Name, Text); }

  std::unique_ptr<core::TCVDBObj> Database = std::make_unique<core::TCVDBObj>();
};

}  // namespace corvane::scripting::test

#include "scripting/ScriptFDM.h"

namespace corvane::scripting::test {

// Compiles and runs a PascalScript text with the names of a script run on Session; the error
// message, or empty when it ran to its end.
inline std::string RunPascal(core::TSSHSession& Session, const std::string& Text, const std::string& ObjectName = "") {
  TScriptFDM Form;
  Form.fsScript.Lines().SetText(Text);
  Form.RegisterNames(Session, ObjectName);
  Form.AddFunctions();
  if (!Form.fsScript.Compile()) return "compile: " + Form.fsScript.ErrorMsg() + " [" + Form.fsScript.ErrorPos() + "]";
  try {
    Form.fsScript.Execute();
  } catch (const std::exception& Error) {
    return std::string("run: ") + Error.what() + " [" + Form.fsScript.ErrorPos() + "]";
  }
  return {};
}

}  // namespace corvane::scripting::test
