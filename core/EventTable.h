// The 23 points of a session at which event scripts run, with their display names and the
// display numbers under which the tools list them. The handler table stores the ordinal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane::core {

enum TEventHandlerType : uint8_t {
  htOnClientConnection,
  htBeforeSendSoftwareID,
  htOnAuthPassword,
  htOnAuthPKI,
  htOnAuthInteractive,
  htBeforeOpenSFTP,
  htBeforeMakeDir,
  htBeforeListDir,
  htBeforeDelDir,
  htBeforeRenDir,
  htBeforeDelFile,
  htBeforeRenFile,
  htBeforeModFile,
  htBeforeGetFile,
  htBeforePutFile,
  htAfterFileUploaded,
  htAfterFileDownloaded,
  htOnSFTPClosed,
  htBeforeOpenShell,
  htBeforeOpenCmd,
  htBeforeOpenClientFwd,
  htBeforeOpenServerFwd,
  htAfterAttrChanged,
};

inline constexpr int32_t EventTypeCount = 23;

struct TEventRec {
  TEventHandlerType EvtType;
  std::string_view EvtName;
  int32_t Position;
};

// One row per member, in ordinal order.
inline constexpr std::array<TEventRec, EventTypeCount> EventTable{{
    {htOnClientConnection, "on client connection", 10},
    {htBeforeSendSoftwareID, "before sending software-id", 20},
    {htOnAuthPassword, "on password auth", 30},
    {htOnAuthPKI, "on PKI auth", 40},
    {htOnAuthInteractive, "on interactive auth", 50},
    {htBeforeOpenSFTP, "before opening SFTP", 100},
    {htBeforeMakeDir, "before making a directory", 110},
    {htBeforeListDir, "before listing a diretcory", 120},
    {htBeforeDelDir, "before deleting a directory", 130},
    {htBeforeRenDir, "before renaming a directory", 140},
    {htBeforeDelFile, "before deleting a file", 150},
    {htBeforeRenFile, "before renaming a file", 160},
    {htBeforeModFile, "before modifying a file", 170},
    {htBeforeGetFile, "before downloading a file", 180},
    {htBeforePutFile, "before uploading a file", 190},
    {htAfterFileUploaded, "after a file is uploaded", 200},
    {htAfterFileDownloaded, "after a file is downloaded", 210},
    {htOnSFTPClosed, "on SFTP closed", 230},
    {htBeforeOpenShell, "before opening a shell", 70},
    {htBeforeOpenCmd, "before executing a command", 60},
    {htBeforeOpenClientFwd, "before opening client forwarding", 80},
    {htBeforeOpenServerFwd, "before open a server forwarding", 90},
    {htAfterAttrChanged, "after changing file attributes", 220},
}};

// The offered events, one bit per ordinal: all of them.
inline constexpr uint32_t EnabledEventTypes = 0x7FFFFF;

constexpr bool EventEnabled(TEventHandlerType EvtType) noexcept { return (EnabledEventTypes >> EvtType) & 1u; }

int32_t EventPosition(TEventHandlerType EvtType);
// The first offered event with that display number; raises EConvertError for a number that no
// offered event carries.
TEventHandlerType EventFromPosition(int32_t Position);

}  // namespace corvane::core
