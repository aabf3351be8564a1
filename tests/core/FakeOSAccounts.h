// A stand-in for the system's accounts: groups and passwords from tables, and a record of every
// question asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/OSAccounts.h"

namespace corvane::core {

class TFakeOSAccounts : public TOSAccounts {
public:
  std::optional<std::vector<std::string>> Groups(const std::string& Account) override {
    GroupQueries.push_back(Account);
    const auto Found = Members.find(Account);
    if (Found == Members.end()) return std::nullopt;
    return Found->second;
  }

  bool Logon(const std::string& Account, const std::string& Password) override {
    Logons.push_back(Account);
    const auto Found = Passwords.find(Account);
    return Found != Passwords.end() && Found->second == Password;
  }

  // Account -> its groups; an account missing here is unknown.
  std::map<std::string, std::vector<std::string>> Members;
  // Account -> its password.
  std::map<std::string, std::string> Passwords;
  std::vector<std::string> GroupQueries;
  std::vector<std::string> Logons;
};

}  // namespace corvane::core
