// Shared helpers of the core tests: environment variables set for one test and put back after,
// and the text forms of identifiers and hashes.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace corvane::core
