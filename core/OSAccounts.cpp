/*
 * Answers two questions about system accounts: which groups one belongs to, and whether a password
 * logs it on. The group path resolves the account to its passwd entry, collects the group IDs and
 * turns each ID into a name. The logon path runs one PAM transaction from start to end, with the
 * password supplied by a callback. Both refuse empty text and text holding a NUL before any system
 * call, and they share only the service name and folder set at construction.
 */
#include "core/OSAccounts.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/CoreLog.h"

namespace corvane::core {

namespace {

constexpr uint32_t LogonFailureCode = 999;
constexpr uint32_t AccountRefusedCode = 132;

// Directory groups can list thousands of members; beyond this an entry counts as unreadable.
constexpr size_t MaxEntryBuffer = size_t{1} << 24;
// The ID list starts at 64 entries; a need beyond this limit makes the whole group lookup fail.
constexpr size_t MaxGroupCount = 65536;

bool Usable(const std::string& Text) { return !Text.empty() && Text.find('\0') == std::string::npos; }

// Runs a reentrant NSS lookup, growing the buffer while the lookup asks for more.
template <class TEntry, class TLookup>
bool LookUp(TEntry& Entry, std::vector<char>& Buffer, TLookup Lookup) {
  if (Buffer.empty()) Buffer.resize(4096);
  for (;;) {
    TEntry* Found = nullptr;
    const int Error = Lookup(&Entry, Buffer.data(), Buffer.size(), &Found);
    // ERANGE means that the entry did not fit. Twelve doublings take 4096 bytes to the
    // 16777216-byte limit; ERANGE at that size falls through and counts as a failure.
    if (Error == ERANGE && Buffer.size() < MaxEntryBuffer) {
      Buffer.resize(Buffer.size() * 2);
      continue;
    }
    // An unknown entry can return 0 with Found null, so both are checked. The strings of a found
    // Entry point into Buffer, which must stay unchanged while they are used.
    return Error == 0 && Found != nullptr;
  }
}

std::optional<std::vector<gid_t>> GroupIDs(const char* User, gid_t Primary) {
  std::vector<gid_t> IDs(64);
  for (;;) {
    int Count = static_cast<int>(IDs.size());
    if (::getgrouplist(User, Primary, IDs.data(), &Count) >= 0) {
      IDs.resize(static_cast<size_t>(Count));
      return IDs;
    }
    // Takes the count that the call reported, but at least doubles so that each retry makes
    // progress: from 64 entries, a Count of 200 gives 200, a Count of 64 gives 128.
    const size_t Needed = std::max(static_cast<size_t>(std::max(Count, 0)), IDs.size() * 2);
    if (Needed > MaxGroupCount) return std::nullopt;
    IDs.resize(Needed);
  }
}

// Answers PAM's questions: the password for every hidden prompt; messages need no answer. Any
// other question (a second factor, a visible prompt) ends the conversation: there is nobody to
// ask. PAM takes the answers over and releases them with free().
int AnswerWithPassword(int Count, const pam_message** Messages, pam_response** Responses, void* Data) {
  if (Count <= 0 || Count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  const std::string& Password = *static_cast<const std::string*>(Data);
  // Zeroed, so messages without an answer keep a null resp, and Discard can tell which entries
  // hold a copy.
  auto* Answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(Count), sizeof(pam_response)));
  if (Answers == nullptr) return PAM_BUF_ERR;
  // PAM takes the answers over only on success, so a failure must wipe and free them here. Filled
  // counts the entries already handled: failing at index 2 releases entries 0 and 1.
  const auto Discard = [&](int Filled, int Result) {
    for (int I = 0; I < Filled; ++I) {
      if (Answers[I].resp != nullptr) {
        ::explicit_bzero(Answers[I].resp, std::strlen(Answers[I].resp));
        std::free(Answers[I].resp);
      }
    }
    std::free(Answers);
    return Result;
  };
  for (int I = 0; I < Count; ++I) {
    switch (Messages[I]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        Answers[I].resp = ::strdup(Password.c_str());
        if (Answers[I].resp == nullptr) return Discard(I, PAM_BUF_ERR);
        break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO:
        break;
      default:
        return Discard(I, PAM_CONV_ERR);
    }
  }
  *Responses = Answers;
  return PAM_SUCCESS;
}

// Results that refuse this account or password, as opposed to a failure of the system.
bool IsRefusal(int Status) {
  switch (Status) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
    case PAM_ACCT_EXPIRED:
    // An expired password refuses the logon, as nobody can be asked for a new one.
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_PERM_DENIED:
      return true;
    default:
      return false;
  }
}

}  // namespace

TSystemAccounts::TSystemAccounts(std::string Service, std::string ConfDir)
    : FService(std::move(Service)), FConfDir(std::move(ConfDir)) {}

std::optional<std::vector<std::string>> TSystemAccounts::Groups(const std::string& Account) {
  if (!Usable(Account)) return std::nullopt;
  passwd User{};
  std::vector<char> UserBuffer;
  if (!LookUp(User, UserBuffer, [&](passwd* Entry, char* Buffer, size_t Size, passwd** Found) {
        return ::getpwnam_r(Account.c_str(), Entry, Buffer, Size, Found);
      })) {
    return std::nullopt;
  }
  const auto IDs = GroupIDs(User.pw_name, User.pw_gid);
  if (!IDs) return std::nullopt;

  std::vector<std::string> Names;
  std::vector<char> GroupBuffer;
  for (const gid_t ID : *IDs) {
    group Group{};
    // An ID whose name cannot be found is left out and the others still count. Each name is copied
    // before the next round reuses GroupBuffer.
    if (LookUp(Group, GroupBuffer, [&](group* Entry, char* Buffer, size_t Size, group** Found) {
          return ::getgrgid_r(ID, Entry, Buffer, Size, Found);
        })) {
      Names.emplace_back(Group.gr_name);
    }
  }
  return Names;
}

bool TSystemAccounts::Logon(const std::string& Account, const std::string& Password) {
  if (!Usable(Account) || !Usable(Password)) return false;
  const pam_conv Conversation{AnswerWithPassword, const_cast<std::string*>(&Password)};
  pam_handle_t* Handle = nullptr;
  int Status = FConfDir.empty()
                   ? ::pam_start(FService.c_str(), Account.c_str(), &Conversation, &Handle)
                   : ::pam_start_confdir(FService.c_str(), Account.c_str(), &Conversation, FConfDir.c_str(), &Handle);
  if (Status != PAM_SUCCESS) {
    CoreLog(0, LogonFailureCode,
            "OS logon: PAM service \"" + FService + "\" did not start: " + ::pam_strerror(Handle, Status));
    if (Handle != nullptr) ::pam_end(Handle, Status);
    return false;
  }

  // The flag keeps an account whose stored password is empty out, whatever the modules allow.
  constexpr int Flags = PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK;
  bool Authenticated = false;
  Status = ::pam_authenticate(Handle, Flags);
  // The account check runs only after the password proved right, and its result replaces Status.
  // Authenticated then tells a barred account, which is logged, from a wrong password, which
  // writes no line here.
  if (Status == PAM_SUCCESS) {
    Authenticated = true;
    Status = ::pam_acct_mgmt(Handle, Flags);
  }
  if (Status != PAM_SUCCESS) {
    const std::string Reason = ::pam_strerror(Handle, Status);
    if (!IsRefusal(Status)) {
      CoreLog(0, LogonFailureCode, "OS logon of " + Account + " through PAM service \"" + FService + "\" failed: " + Reason);
    } else if (Authenticated) {
      CoreLog(1, AccountRefusedCode, "OS account " + Account + " may not log on now: " + Reason);
    }
  }
  ::pam_end(Handle, Status);
  return Status == PAM_SUCCESS;
}

TOSAccounts& SystemAccounts() {
  static TSystemAccounts Accounts;
  return Accounts;
}

}  // namespace corvane::core
