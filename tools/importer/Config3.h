// The old version's server settings (sshdconf.xml) with the global script lists, and the
// whole-file helpers that the old configuration files are read and written with.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "tools/importer/PublishedProperties.h"
#include "tools/importer/SSHEventHandlers.h"

namespace corvane::importer {

// A file that cannot be created or written.
using platform::EStreamError;
CORVANE_DECLARE_EXCEPTION(EFCreateError, EStreamError);

enum TLogDetail : uint8_t { ldStandard, ldVerbose, ldDebug };

class TSSHDConfig final : public platform::TPersistent, public TPublishedObject {
public:
  // The defaults of the property table; empty script lists.
  TSSHDConfig();
  TSSHDConfig(const TSSHDConfig&) = delete;
  TSSHDConfig& operator=(const TSSHDConfig&) = delete;

  // The host key's file content; the importer fills it, the document does not hold it.
  std::string ServerKey;

  // The settings document (UTF-8).
  std::string AsXML();
  // Empties the script lists, then reads the document; true. Raises as ReadObjectDocument.
  bool SetFromXML(std::string_view Text);
  // False when the file does not exist; else its bytes, taken in the ANSI code page, go to
  // SetFromXML.
  bool LoadFromFile(const std::string& FileName);
  // AsXML in the ANSI code page (as the old version kept these files).
  void SaveToFile(const std::string& FileName);

  // Properties, in stored order. The writers of Port, MaxConn, MaxSubConn, ConnDelay, MaxTries
  // and TarpitDelay keep their values in range.
  std::string BindIP() const { return Read(FBindIP); }
  void SetBindIP(std::string Value) { Write(FBindIP, std::move(Value)); }
  int32_t Port() const { return Read(FPort); }
  // Taken only from 1 to 65535.
  void SetPort(int32_t Value);
  int32_t Timeout() const { return Read(FTimeout); }
  void SetTimeout(int32_t Value) { Write(FTimeout, Value); }
  bool OverrideTimeout() const { return Read(FOverrideTimeout); }
  void SetOverrideTimeout(bool Value) { Write(FOverrideTimeout, Value); }
  std::string Banner() const { return Read(FBanner); }
  void SetBanner(std::string Value) { Write(FBanner, std::move(Value)); }
  std::string LogPath() const { return Read(FLogPath); }
  void SetLogPath(std::string Value) { Write(FLogPath, std::move(Value)); }
  std::string ServerKeyFile() const { return Read(FServerKeyFile); }
  void SetServerKeyFile(std::string Value) { Write(FServerKeyFile, std::move(Value)); }
  TLogDetail LogDetail() const { return Read(FLogDetail); }
  void SetLogDetail(TLogDetail Value) { Write(FLogDetail, Value); }
  int32_t MaxConn() const { return Read(FMaxConn); }
  // 0 or less means no limit (2147483647).
  void SetMaxConn(int32_t Value) { Write(FMaxConn, Unlimited(Value)); }
  int32_t MaxSubConn() const { return Read(FMaxSubConn); }
  void SetMaxSubConn(int32_t Value) { Write(FMaxSubConn, Unlimited(Value)); }
  std::string AllowedIPs() const { return Read(FAllowedIPs); }
  void SetAllowedIPs(std::string Value) { Write(FAllowedIPs, std::move(Value)); }
  float ConnDelay() const { return Read(FConnDelay); }
  // Outside 0 to 120 seconds becomes 0.2.
  void SetConnDelay(float Value);
  int32_t MaxTries() const { return Read(FMaxTries); }
  // 0 or less becomes 5.
  void SetMaxTries(int32_t Value) { Write(FMaxTries, Value <= 0 ? DefaultMaxTries : Value); }
  int32_t TarpitDelay() const { return Read(FTarpitDelay); }
  // Negative becomes 10.
  void SetTarpitDelay(int32_t Value) { Write(FTarpitDelay, Value < 0 ? DefaultTarpitDelay : Value); }
  std::string AllowedFwd() const { return Read(FAllowedFwd); }
  void SetAllowedFwd(std::string Value) { Write(FAllowedFwd, std::move(Value)); }
  // Plain fields, read and written without the lock.
  int32_t ConfigFileGeneration() const noexcept { return FConfigFileGeneration; }
  void SetConfigFileGeneration(int32_t Value) noexcept { FConfigFileGeneration = Value; }
  std::string AdminIP() const { return FAdminIP; }
  void SetAdminIP(std::string Value) { FAdminIP = std::move(Value); }
  int32_t AdminPort() const noexcept { return FAdminPort; }
  void SetAdminPort(int32_t Value) noexcept { FAdminPort = Value; }
  std::string AdminPassHash() const { return FAdminPassHash; }
  void SetAdminPassHash(std::string Value) { FAdminPassHash = std::move(Value); }
  bool ZCompress() const noexcept { return FZCompress; }
  void SetZCompress(bool Value) noexcept { FZCompress = Value; }
  std::string SFTPVerList() const { return Read(FSFTPVerList); }
  void SetSFTPVerList(std::string Value) { Write(FSFTPVerList, std::move(Value)); }
  std::string AuthList() const { return Read(FAuthList); }
  void SetAuthList(std::string Value) { Write(FAuthList, std::move(Value)); }
  std::string MacList() const { return Read(FMacList); }
  void SetMacList(std::string Value) { Write(FMacList, std::move(Value)); }
  std::string CryptoList() const { return Read(FCryptoList); }
  void SetCryptoList(std::string Value) { Write(FCryptoList, std::move(Value)); }
  bool ForceUTF8() const { return Read(FForceUTF8); }
  void SetForceUTF8(bool Value) { Write(FForceUTF8, Value); }
  std::string SMTPHost() const { return Read(FSMTPHost); }
  void SetSMTPHost(std::string Value) { Write(FSMTPHost, std::move(Value)); }
  int32_t SMTPPort() const { return Read(FSMTPPort); }
  void SetSMTPPort(int32_t Value) { Write(FSMTPPort, Value); }
  std::string SMTPSender() const { return Read(FSMTPSender); }
  void SetSMTPSender(std::string Value) { Write(FSMTPSender, std::move(Value)); }
  std::string SMTPUser() const { return Read(FSMTPUser); }
  void SetSMTPUser(std::string Value) { Write(FSMTPUser, std::move(Value)); }
  // The mail password in the clear, as the old file keeps it.
  std::string SMTPPass() const { return Read(FSMTPPass); }
  void SetSMTPPass(std::string Value) { Write(FSMTPPass, std::move(Value)); }
  // Owned; read in place.
  TSSHEventHandlers& EventHandlers() {
    std::lock_guard Guard(FLock);
    return FEventHandlers;
  }

  std::string_view ClassName() const override { return "TSSHDConfig"; }
  std::span<const TPropertyInfo> PublishedProperties() const override;

  static constexpr int32_t DefaultMaxTries = 5;
  static constexpr int32_t DefaultTarpitDelay = 10;
  static constexpr float DefaultConnDelay = 0.2f;

private:
  static constexpr int32_t Unlimited(int32_t Value) noexcept { return Value <= 0 ? INT32_MAX : Value; }
  template <class T>
  T Read(const T& Field) const {
    std::lock_guard Guard(FLock);
    return Field;
  }
  template <class T>
  void Write(T& Field, T Value) {
    std::lock_guard Guard(FLock);
    Field = std::move(Value);
  }

  mutable std::mutex FLock;
  std::string FBindIP;
  int32_t FPort = 0;
  int32_t FTimeout = 0;
  bool FOverrideTimeout = false;
  std::string FBanner;
  std::string FLogPath;
  std::string FServerKeyFile;
  TLogDetail FLogDetail = ldStandard;
  int32_t FMaxConn = 0;
  int32_t FMaxSubConn = 0;
  std::string FAllowedIPs;
  float FConnDelay = 0;
  int32_t FMaxTries = 0;
  int32_t FTarpitDelay = 0;
  std::string FAllowedFwd;
  int32_t FConfigFileGeneration = 0;
  std::string FAdminIP;
  int32_t FAdminPort = 0;
  std::string FAdminPassHash;
  bool FZCompress = false;
  std::string FSFTPVerList;
  std::string FAuthList;
  std::string FMacList;
  std::string FCryptoList;
  bool FForceUTF8 = false;
  std::string FSMTPHost;
  int32_t FSMTPPort = 0;
  std::string FSMTPSender;
  std::string FSMTPUser;
  std::string FSMTPPass;
  TSSHEventHandlers FEventHandlers;
};

// Replaces the file's content with Data, one writer of the process at a time. The bytes go to
// a new file beside it that then takes its name, so a failure never leaves the file half
// written; EFCreateError when that cannot be done.
void SaveStringToFile(std::string_view Data, const std::string& FileName);
// The file's whole content; empty when it does not exist. EFOpenError when it cannot be read.
std::string LoadStringFromFile(const std::string& FileName);

// The text of an old text file as UTF-8: after a byte-order mark of UTF-8 or UTF-16 (either
// byte order) in that encoding, else in the ANSI code page.
std::string DecodeTextFile(std::string_view Bytes);
// A document (UTF-8) in the ANSI code page. A character that the code page lacks becomes a
// character reference, so the document keeps it where a plain conversion would leave a '?'.
std::string DocumentToAnsi(std::string_view Text);

// An old configuration document file as UTF-8 text (DecodeTextFile); nothing when the file
// does not exist.
std::optional<std::string> LoadDocumentFile(const std::string& FileName);
// Text (UTF-8) into an old configuration document file (DocumentToAnsi).
void SaveDocumentFile(std::string_view Text, const std::string& FileName);

}  // namespace corvane::importer
