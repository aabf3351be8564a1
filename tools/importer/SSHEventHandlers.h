// The old version's script lists: one list of script paths per server event.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/StringList.h"
#include "tools/importer/PublishedProperties.h"

namespace corvane::importer {

// The lists in declaration (and stored) order.
enum THandlerList : uint8_t {
  hlOnClientConnection,
  hlOnSftpBeforeSendSoftwareID,
  hlOnAuthPKI,
  hlOnAuthPwd,
  hlOnAuthKbd,
  hlOnBeforeOpenSftp,
  hlOnSftpBeforeMakeDir,
  hlOnSftpBeforeListDir,
  hlOnSftpBeforeDelDir,
  hlOnSftpBeforeRenDir,
  hlOnSftpBeforeDelFile,
  hlOnSftpBeforeRenFile,
  hlOnSftpBeforeModFile,
  hlOnSftpBeforeGetFile,
  hlOnSftpBeforePutFile,
  hlOnFileUploaded,
  hlOnFileDownloaded,
  hlOnSftpClosed,
  hlOnBeforeOpenShell,
  hlOnBeforeOpenCmd,
  hlOnBeforeOpenClientFwd,
  hlOnBeforeOpenServerFwd,
};
inline constexpr size_t HandlerListCount = 22;

// The published names of the lists, by THandlerList.
inline constexpr std::array<std::string_view, HandlerListCount> HandlerListNames = {
    "OnClientConnection",    "OnSftpBeforeSendSoftwareID", "OnAuthPKI",           "OnAuthPwd",
    "OnAuthKbd",             "OnBeforeOpenSftp",           "OnSftpBeforeMakeDir", "OnSftpBeforeListDir",
    "OnSftpBeforeDelDir",    "OnSftpBeforeRenDir",         "OnSftpBeforeDelFile", "OnSftpBeforeRenFile",
    "OnSftpBeforeModFile",   "OnSftpBeforeGetFile",        "OnSftpBeforePutFile", "OnFileUploaded",
    "OnFileDownloaded",      "OnSftpClosed",               "OnBeforeOpenShell",   "OnBeforeOpenCmd",
    "OnBeforeOpenClientFwd", "OnBeforeOpenServerFwd",
};

class TSSHEventHandlers final : public platform::TPersistent, public TPublishedObject {
public:
  // Every list empty.
  TSSHEventHandlers() = default;
  TSSHEventHandlers(const TSSHEventHandlers&) = delete;
  TSSHEventHandlers& operator=(const TSSHEventHandlers&) = delete;

  platform::TStringList& List(THandlerList Index) { return FLists[Index]; }
  const platform::TStringList& List(THandlerList Index) const { return FLists[Index]; }

  // Empties every list.
  void ClearAll();
  // From another instance: copies every list; from anything else the base refuses.
  void Assign(const platform::TPersistent* Source) override;

  std::string_view ClassName() const override { return "TSSHEventHandlers"; }
  std::span<const TPropertyInfo> PublishedProperties() const override;

private:
  std::array<platform::TStringList, HandlerListCount> FLists;
};

}  // namespace corvane::importer
