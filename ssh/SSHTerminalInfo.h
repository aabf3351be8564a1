// TTerminalInfo, the record of a channel's pseudo-terminal as a "pty-req" asks for it: the
// terminal type, its size in characters and pixels, and the terminal modes (RFC 4254 section
// 8 opcodes). Interested objects register change notifications. DecodeTerminalModes reads the
// encoded-modes string of the request into it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ssh/SSHUtils.h"

namespace corvane::ssh {

CORVANE_DECLARE_EXCEPTION(ETerminalException, EBaseError);

// Opcodes are 1 to 159; TTY_OP_END (0) ends the encoded modes.
using TTerminalOpCode = int32_t;
inline constexpr TTerminalOpCode TerminalOpCodeFirst = 1;
inline constexpr TTerminalOpCode TerminalOpCodeLast = 159;
// The value of an opcode that is not set.
inline constexpr int16_t TerminalOpCodeNotSet = -32768;

class TTerminalInfo;

// A change notification: Code is called with Data and the terminal record. Two notifications
// are the same when both Code and Data are.
struct TTerminalChangeNotification {
  void (*Code)(void* Data, TTerminalInfo& Sender) = nullptr;
  void* Data = nullptr;
  bool operator==(const TTerminalChangeNotification&) const = default;
};

class TTerminalInfo {
public:
  // 80 x 24 characters, no pixel size, the default modes, type "vt100".
  TTerminalInfo();
  // A copy takes the settings, never the notifications.
  TTerminalInfo(const TTerminalInfo& Other);
  TTerminalInfo& operator=(const TTerminalInfo& Other);

  int32_t Cols() const noexcept { return FCols; }
  int32_t Rows() const noexcept { return FRows; }
  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }
  // Each setter notifies unless an update is running.
  void SetCols(int32_t Value);
  void SetRows(int32_t Value);
  void SetWidth(int32_t Value);
  void SetHeight(int32_t Value);
  // The type's bytes as the client sent them ("xterm-256color"). The setter notifies, also
  // while an update is running.
  const std::string& TerminalType() const noexcept { return FTerminalType; }
  void SetTerminalType(std::string_view Value);

  // The value of an opcode; TerminalOpCodeNotSet outside 1..159.
  int16_t GetOpcodes(int32_t Index) const noexcept;
  // Stores the low 16 bits of Value; an index outside 1..159 raises ETerminalException
  // "Invalid OPCODE index". No notification.
  void SetOpcodes(int32_t Index, int32_t Value);
  // Every opcode not set. No notification.
  void ClearOpcodes() noexcept;
  // The default modes. No notification.
  void SetDefaultOpcodes() noexcept;

  // No notifications until EndUpdate, which notifies once (no nesting).
  void BeginUpdate() noexcept { FUpdating = true; }
  void EndUpdate();

  // A notification without Code is ignored; the same one may be added twice and is then
  // called twice. Remove takes out the first equal entry.
  void AddChangeNotification(TTerminalChangeNotification Callback);
  void RemoveChangeNotification(TTerminalChangeNotification Callback);

private:
  void Notify();

  int32_t FCols = 80;
  int32_t FWidth = 0;
  int32_t FRows = 24;
  int32_t FHeight = 0;
  std::array<int16_t, TerminalOpCodeLast + 1> FOpcodes{};  // index 0 unused
  bool FUpdating = false;
  std::vector<TTerminalChangeNotification> FChangeNotifications;
  std::string FTerminalType = "vt100";
};

// Reads the encoded terminal modes of a "pty-req" into Info: every opcode is cleared first,
// then records of one opcode byte and a uint32 value are stored until TTY_OP_END, an opcode of
// 160 or above, or a record cut short.
void DecodeTerminalModes(std::span<const uint8_t> Modes, TTerminalInfo& Info);

}  // namespace corvane::ssh
