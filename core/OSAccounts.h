// The operating system's accounts as authentication sees them: the groups an account belongs to
// (NSS, so local and directory groups alike) and a password logon (PAM). Authentication reaches
// them through TOSAccounts, so tests can stand in for the system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

class TOSAccounts {
public:
  virtual ~TOSAccounts() = default;
  // The names of the groups Account belongs to, its primary group included, as the system
  // spells them; nothing when the account is unknown or the lookup failed.
  virtual std::optional<std::vector<std::string>> Groups(const std::string& Account) = 0;
  // Whether Password logs Account on and the account may log on now.
  virtual bool Logon(const std::string& Account, const std::string& Password) = 0;
};

// The PAM service of the server's logons.
inline constexpr char PAMServiceName[] = "corvane";

// Groups from NSS, logons through PAM (authentication and the account check; an account whose
// stored password is empty never logs on). Names and passwords holding a NUL byte are refused:
// the C interfaces would see them cut short.
class TSystemAccounts final : public TOSAccounts {
public:
  // ConfDir: a folder of PAM service files to read instead of the system's (tests); empty: the
  // system's.
  explicit TSystemAccounts(std::string Service = PAMServiceName, std::string ConfDir = {});

  std::optional<std::vector<std::string>> Groups(const std::string& Account) override;
  bool Logon(const std::string& Account, const std::string& Password) override;

private:
  std::string FService;
  std::string FConfDir;
};

// The system's accounts under the service "corvane"; what the configuration database object
// asks unless it is given another source.
TOSAccounts& SystemAccounts();

}  // namespace corvane::core
