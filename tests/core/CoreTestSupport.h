// Shared helpers of the core tests: environment variables set for one test and put back after,
// the text forms of identifiers and hashes, a log target that keeps what the core logs, and a
// data folder of its own per test.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/CoreLog.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::core {

// Hexadecimal digits only, upper or lower case as asked.
inline bool IsHexText(std::string_view Text, bool Upper) {
  const std::string_view Letters = Upper ? "ABCDEF" : "abcdef";
  for (const char C : Text) {
    if (!(C >= '0' && C <= '9') && Letters.find(C) == std::string_view::npos) return false;
  }
  return true;
}

// "{" 8-4-4-4-12 upper-case hex digits "}".
inline bool IsGUIDText(std::string_view Text) {
  if (Text.size() != 38 || Text.front() != '{' || Text.back() != '}') return false;
  for (const size_t Hyphen : {9u, 14u, 19u, 24u}) {
    if (Text[Hyphen] != '-') return false;
  }
  std::string Digits(Text.substr(1, 36));
  std::erase(Digits, '-');
  return Digits.size() == 32 && IsHexText(Digits, true);
}

// The public-key text of Key as the account tables store it.
inline std::string PublicKeyText(ssh::TSSHKey& Key) {
  int32_t Result = 0;
  return platform::StringOf(ssh::test::SavePublic(Key, Result));
}

// A new RSA key's public-key text.
inline std::string NewPublicKey() {
  ssh::TSSHKey Key;
  EXPECT_EQ(Key.Generate(ssh::SSH_KEY_ALG_RSA, 1024), ssh::SSH_KEY_OK);
  return PublicKeyText(Key);
}

class TEnvironment {
public:
  TEnvironment() = default;
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;
  ~TEnvironment() {
    for (const auto& [Name, Value] : FSaved) Apply(Name, Value ? Value->c_str() : nullptr);
  }

  // Value null: unset.
  void Set(const std::string& Name, const char* Value) {
    if (!FSaved.contains(Name)) {
      const char* Old = std::getenv(Name.c_str());
      FSaved[Name] = Old != nullptr ? std::optional<std::string>(Old) : std::nullopt;
    }
    Apply(Name, Value);
  }

private:
  static void Apply(const std::string& Name, const char* Value) {
    if (Value != nullptr) {
      ::setenv(Name.c_str(), Value, 1);
    } else {
      ::unsetenv(Name.c_str());
    }
  }

  std::map<std::string, std::optional<std::string>> FSaved;
};

// Keeps the lines and settings that the core hands to the logging module while it exists.
class TCapturedLog : public TCoreLogTarget {
public:
  struct TSettings {
    int32_t dest;
    int32_t dpth;
    std::string folder;
    std::string SysLogHost;
  };

  TCapturedLog() { SetCoreLogTarget(this); }
  ~TCapturedLog() override { SetCoreLogTarget(nullptr); }
  TCapturedLog(const TCapturedLog&) = delete;
  TCapturedLog& operator=(const TCapturedLog&) = delete;

  void Log(uint32_t, uint32_t, uint32_t iCode, const std::string& LogLine, bool) override {
    Lines.push_back(FormatLogLine(0, iCode, LogLine));
  }
  void SetParams(int32_t dest, int32_t dpth, const std::string& folder, const std::string& SysLogHost) override {
    Settings.push_back({dest, dpth, folder, SysLogHost});
  }

  // Some line holds Text.
  bool Holds(std::string_view Text) const {
    for (const std::string& Line : Lines) {
      if (Line.find(Text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> Lines;
  std::vector<TSettings> Settings;
};

// Points the data folder at a fresh temporary folder for the test.
class TDataFolderTest : public ::testing::Test {
protected:
  TDataFolderTest() { Env.Set("CORVANE_DATA_DIR", DataFolder().c_str()); }

  std::string DataFolder() const { return Temp.File("Corvane") + "/"; }
  std::string DatabaseFile() const { return DataFolder() + std::string(ConfigDatabaseName); }

  // The tables and the global account, without a first start (which makes a host key).
  static void MakeTables(TCVDBObj& Database) {
    CreateSchema(Database.DBObj);
    Database.DBObj.Prepare("INSERT INTO USERS (CUSERID) VALUES (?)").Bind(GlobalID).Execute();
  }

  ssh::test::TTempDir Temp;
  TEnvironment Env;
};

}  // namespace corvane::core
