// What one connection exposes to its event scripts, and the state the session thread keeps.
// The session thread and its SFTP channel thread share one record; script runs on it take
// turns under its script lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/Permissions.h"
#include "core/SSHCollections.h"
#include "platform/StringList.h"

namespace corvane::core {

enum TSSHServerState : uint8_t { ssConnecting, ssSecuring, ssAuthenticating, ssActive, ssDisconnected };

class TSSHSession : public platform::TPersistent {
public:
  TSSHSession() = default;
  TSSHSession(const TSSHSession&) = delete;
  TSSHSession& operator=(const TSSHSession&) = delete;

  const std::string& ClientIP() const noexcept { return FClientIP; }
  void SetClientIP(std::string Value) { FClientIP = std::move(Value); }
  const std::string& ClientSoftware() const noexcept { return FClientSoftware; }
  void SetClientSoftware(std::string Value) { FClientSoftware = std::move(Value); }
  // Not filled by the server; free for scripts.
  const std::string& ClientKey() const noexcept { return FClientKey; }
  void SetClientKey(std::string Value) { FClientKey = std::move(Value); }
  // The SFTP vendor identification.
  const std::string& SID_ProductName() const noexcept { return FSID_ProductName; }
  void SetSID_ProductName(std::string Value) { FSID_ProductName = std::move(Value); }
  const std::string& SID_VendorID() const noexcept { return FSID_VendorID; }
  void SetSID_VendorID(std::string Value) { FSID_VendorID = std::move(Value); }
  const std::string& SID_Version() const noexcept { return FSID_Version; }
  void SetSID_Version(std::string Value) { FSID_Version = std::move(Value); }
  int64_t SID_BuildNo() const noexcept { return FSID_BuildNo; }
  void SetSID_BuildNo(int64_t Value) noexcept { FSID_BuildNo = Value; }
  bool UserAuthenticated() const noexcept { return FUserAuthenticated; }
  void SetUserAuthenticated(bool Value) noexcept { FUserAuthenticated = Value; }
  // A script sets it false to refuse the pending operation.
  bool AllowNextOperation() const noexcept { return FAllowNextOperation; }
  void SetAllowNextOperation(bool Value) noexcept { FAllowNextOperation = Value; }
  // Free for scripts, kept for the whole session.
  const std::string& CustomData() const noexcept { return FCustomData; }
  void SetCustomData(std::string Value) { FCustomData = std::move(Value); }
  platform::TStringList& CustomDataEx() noexcept { return FCustomDataEx; }
  void SetCustomDataEx(const platform::TStrings& Value) { FCustomDataEx.Assign(&Value); }
  const std::string& ReqUsername() const noexcept { return FReqUsername; }
  void SetReqUsername(std::string Value) { FReqUsername = std::move(Value); }
  const std::string& ReqPassword() const noexcept { return FReqPassword; }
  void SetReqPassword(std::string Value) { FReqPassword = std::move(Value); }
  const std::string& UserID() const noexcept { return FUserID; }
  void SetUserID(std::string Value) { FUserID = std::move(Value); }
  // The rights of the path mapped last.
  TPermissions& Permissions() noexcept { return FPermissions; }
  void SetPermissions(const TPermissions& Value) noexcept { FPermissions.Assign(&Value); }
  const std::string& HomeDir() const noexcept { return FHomeDir; }
  void SetHomeDir(std::string Value) { FHomeDir = std::move(Value); }
  // The account's rights in its home folder, loaded at authentication.
  TPermissions& HomeDirPermissions() noexcept { return FHomeDirPermissions; }
  void SetHomeDirPermissions(const TPermissions& Value) noexcept { FHomeDirPermissions.Assign(&Value); }
  TSSHFolderCollection& VirtualFolders() noexcept { return FVirtualFolders; }
  void SetVirtualFolders(const TSSHFolderCollection& Value) { FVirtualFolders.Assign(Value); }

  // Held across a whole script run and by callers around setting a flag, running the event's
  // scripts and reading the flag back, so the threads of one session never interleave there.
  std::recursive_mutex& ScriptLock() const noexcept { return FScriptLock; }

private:
  std::string FClientIP;
  std::string FClientSoftware;
  std::string FClientKey;
  std::string FSID_ProductName;
  std::string FSID_VendorID;
  std::string FSID_Version;
  int64_t FSID_BuildNo = 0;
  bool FUserAuthenticated = false;
  bool FAllowNextOperation = false;
  std::string FCustomData;
  platform::TStringList FCustomDataEx;
  std::string FReqUsername;
  std::string FReqPassword;
  std::string FUserID;
  TPermissions FPermissions;
  std::string FHomeDir;
  TPermissions FHomeDirPermissions;
  TSSHFolderCollection FVirtualFolders;
  mutable std::recursive_mutex FScriptLock;
};

}  // namespace corvane::core
